/*
 * Puts a SummarySheetModel on screen as a dialog and turns button clicks into calls on it. The
 * constructor builds the widgets without text, then relabel() fills in the wording and ends in
 * refresh(), which copies the model's state into visibility, enabled states and messages. From
 * then on the model's changed signal runs refresh() again, so click handlers don't update the
 * widgets themselves. The report view is rebuilt only when the model's report differs from the
 * copy held in shown_. The confirmation box and the follow-up sheet open without blocking and are
 * tracked by guarded pointers that become null once they are deleted.
 */
#include "ai/views/SummarySheet.h"

#include "ai/views/SummaryFollowUp.h"
#include "ai/views/SummaryReportView.h"
#include "widgets/Clipboard.h"
#include "widgets/SecondaryText.h"
#include "widgets/SymbolIcon.h"
#include "widgets/TextStyle.h"
#include "workspace/InterfaceText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace parvane {
namespace {

// Scales from the widget's own font, so a 10-point font gives a 14-point title.
QFont titleFont(const QWidget* widget) {
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setBold(true);
    return font;
}

} // namespace

// The model is a child of the dialog and dies with it. build() must come before relabel(), which
// writes to the widgets through pointers that are null until then. The accent is the palette's
// highlight colour until setAccent() replaces it.
SummarySheet::SummarySheet(QString transcript, SummarySheetModel::SaveReport saveReport,
                           FollowUpStore followUpStore, std::optional<SummaryReport> report,
                           bool allowsRefresh, std::optional<QUuid> conversationID, QWidget* parent)
    : QDialog(parent), model_(new SummarySheetModel(std::move(transcript), std::move(saveReport),
                                                    std::move(followUpStore), std::move(report),
                                                    allowsRefresh, conversationID, this)),
      accent_(palette().color(QPalette::Highlight)) {
    setObjectName(QStringLiteral("summarySheet"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(600);
    build();
    relabel();
    connect(model_, &SummarySheetModel::changed, this, &SummarySheet::refresh);
}

void SummarySheet::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);
    // The dialog takes its size from the layout, so it grows and shrinks as refresh() shows and
    // hides rows.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto* header = new QHBoxLayout;
    title_ = new QLabel(this);
    title_->setFont(titleFont(title_));
    close_ = new QPushButton(this);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // this one. The other buttons get the same setting, leaving generate_ as the default.
    close_->setAutoDefault(false);
    connect(close_, &QPushButton::clicked, this, &SummarySheet::reject);
    header->addWidget(title_);
    header->addStretch(1);
    header->addWidget(close_);
    column->addLayout(header);

    progressRow_ = new QWidget(this);
    auto* progress = new QHBoxLayout(progressRow_);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(8);
    progress->addWidget(TextStyle::spinner(progressRow_));
    progress_ = new QLabel(progressRow_);
    progress_->setTextFormat(Qt::PlainText);
    TextStyle::caption(progress_, false);
    useSecondaryText(progress_);
    progress->addWidget(progress_, 1);
    column->addWidget(progressRow_);

    reportArea_ = new QScrollArea(this);
    reportArea_->setObjectName(QStringLiteral("report"));
    reportArea_->setWidgetResizable(true);
    reportArea_->setFrameShape(QFrame::NoFrame);
    reportArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An always present bar keeps the text width the same for short and long reports; showReport()
    // subtracts the bar's width on that basis.
    reportArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The dialog's width less the 22-point margins on both sides: 556.
    reportArea_->setFixedWidth(600 - 44);
    column->addWidget(reportArea_);

    note_ = new QLabel(this);
    note_->setTextFormat(Qt::PlainText);
    note_->setWordWrap(true);
    note_->setFixedWidth(600 - 44);
    useSecondaryText(note_);
    column->addWidget(note_);

    leftOut_ = new QLabel(this);
    leftOut_->setTextFormat(Qt::PlainText);
    leftOut_->setWordWrap(true);
    leftOut_->setFixedWidth(600 - 44);
    leftOut_->hide();
    column->addWidget(leftOut_);

    error_ = new QLabel(this);
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    error_->setFixedWidth(600 - 44);
    QPalette red = error_->palette();
    red.setColor(QPalette::WindowText, QColor(0xd7, 0x26, 0x1e));
    error_->setPalette(red);
    column->addWidget(error_);

    reportButtons_ = new QWidget(this);
    auto* buttons = new QHBoxLayout(reportButtons_);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    copy_ = new QPushButton(reportButtons_);
    followUp_ = new QPushButton(reportButtons_);
    refresh_ = new QPushButton(reportButtons_);
    for (QPushButton* button : {copy_, followUp_, refresh_}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    // The text is asked of the model at the click, so a regenerated report is copied without
    // reconnecting anything.
    connect(copy_, &QPushButton::clicked, this,
            [this] { Clipboard::current()->setText(model_->copyText()); });
    connect(followUp_, &QPushButton::clicked, this, &SummarySheet::openFollowUp);
    connect(refresh_, &QPushButton::clicked, this, &SummarySheet::confirmRefresh);
    column->addWidget(reportButtons_);

    generateRow_ = new QWidget(this);
    auto* generateRow = new QHBoxLayout(generateRow_);
    generateRow->setContentsMargins(0, 0, 0, 0);
    generate_ = new QPushButton(generateRow_);
    generate_->setAutoDefault(false);
    generate_->setDefault(true);
    connect(generate_, &QPushButton::clicked, model_, &SummarySheetModel::generate);
    generateRow->addWidget(generate_);
    generateRow->addStretch(1);
    column->addWidget(generateRow_);
}

// Runs again on a language or palette change: the icons are drawn in the palette's button text
// colour, so they need remaking as much as the words do. The left-out line is formatted again from
// the stored count.
void SummarySheet::relabel() {
    setWindowTitle(L("摘要报告"));
    title_->setText(L("摘要报告"));
    close_->setText(L("关闭"));
    note_->setText(L("生成摘要时会把本次选中的字幕文本发送至管理员配置的 AI 服务。"));
    leftOut_->setText(L("已无法读取、没有包含在摘要里的记录：{0} 条", leftOutRecords_));
    const QColor text = palette().color(QPalette::ButtonText);
    copy_->setText(L("复制报告"));
    copy_->setIcon(symbolIcon(QStringLiteral("doc.on.doc"), text));
    followUp_->setText(L("追问"));
    followUp_->setIcon(symbolIcon(QStringLiteral("bubble.left.and.bubble.right"), text));
    followUp_->setToolTip(L("继续追问，或开启联网搜索"));
    refresh_->setText(L("重新生成"));
    generate_->setText(L("生成摘要"));
    if (confirmation_)
        confirmation_->setText(L("是否使用 AI 进行摘要？"));
    refresh();
}

// A count of zero hides the line. The number is kept so that relabel() can write the sentence
// again in another language.
void SummarySheet::setLeftOut(int records) {
    leftOutRecords_ = records;
    leftOut_->setText(L("已无法读取、没有包含在摘要里的记录：{0} 条", records));
    leftOut_->setVisible(records > 0);
}

// Reaches a follow-up sheet that is already open; one opened later takes the stored colour in
// openFollowUp().
void SummarySheet::setAccent(const QColor& accent) {
    accent_ = accent;
    if (followUpSheet_)
        followUpSheet_->setAccent(accent);
}

void SummarySheet::refresh() {
    const SummarySheetModel& m = *model_;
    progressRow_->setVisible(m.generating());
    progress_->setText(m.generationProgress());
    const bool hasReport = m.report().has_value();
    // Without this comparison each progress update would rebuild the view, losing the user's
    // selection and scroll position.
    if (m.report() != shown_)
        showReport();
    reportArea_->setVisible(hasReport);
    reportButtons_->setVisible(hasReport);
    note_->setVisible(!hasReport);
    generateRow_->setVisible(!hasReport);
    error_->setText(m.error());
    error_->setVisible(!m.error().isEmpty());
    followUp_->setEnabled(m.canFollowUp());
    refresh_->setVisible(m.allowsRefresh());
    refresh_->setEnabled(m.canRefresh());
    generate_->setEnabled(m.canGenerate());
}

// Deleting the content widget deletes the report view inside it, so both pointers are cleared
// before the early return for an absent report. shown_ is updated first, so the next refresh()
// finds no difference and leaves the view alone.
void SummarySheet::showReport() {
    shown_ = model_->report();
    delete reportContent_;
    reportContent_ = nullptr;
    reportView_ = nullptr;
    if (!shown_)
        return;
    auto* content = new QWidget(reportArea_);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 12, 0);
    column->setSpacing(0);
    auto* view = new SummaryReportView(SummaryReportView::Look{}, content);
    view->setReport(*shown_);
    column->addWidget(view);
    column->addStretch(1);
    reportArea_->setWidget(content);
    reportContent_ = content;
    reportView_ = view;
    // At least 240 and ideally 350 points high; a longer report scrolls.
    const int inside = reportArea_->width() - reportArea_->verticalScrollBar()->sizeHint().width();
    // The height comes from the layout at the width left beside the scroll bar, because the
    // wrapped text's height depends on its width. With a 16-point bar that is 540, of which the
    // view gets 528 after the right margin.
    const int natural = content->layout()->heightForWidth(inside);
    // A natural height of 100 gives 240, 300 stays 300, and 900 gives 350 with scrolling.
    reportArea_->setFixedHeight(std::clamp(natural, 240, 350));
}

// Does nothing while a confirmation box still exists, so repeated clicks can't stack several.
void SummarySheet::confirmRefresh() {
    if (!model_->canRefresh() || confirmation_)
        return;
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("refreshConfirmation"));
    box->setIcon(QMessageBox::Question);
    box->setTextFormat(Qt::PlainText);
    box->setText(L("是否使用 AI 进行摘要？"));
    QPushButton* again = box->addButton(L("重新生成摘要"), QMessageBox::AcceptRole);
    // Escape counts as the cancel button, so dismissing the box doesn't start a generation.
    box->setEscapeButton(box->addButton(L("取消"), QMessageBox::RejectRole));
    box->setWindowModality(Qt::WindowModal);
    connect(box, &QMessageBox::finished, this, [this, box, again] {
        const bool chosen = box->clickedButton() == again;
        // The box is still emitting finished here, so its deletion waits for the event loop;
        // confirmation_ becomes null only then.
        box->deleteLater();
        if (chosen)
            model_->generate();
    });
    confirmation_ = box;
    box->open();
}

// The report and the conversation ID are dereferenced below. Only the report has its own check, so
// canFollowUp() must be false when there is no ID.
void SummarySheet::openFollowUp() {
    if (!model_->canFollowUp() || !model_->report() || followUpSheet_)
        return;
    auto* sheet = new SummaryFollowUp(*model_->report(), model_->transcript(),
                                      *model_->conversationID(), model_->followUpStore(), this);
    // Closing the sheet deletes it, which clears followUpSheet_ and lets another be opened.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setAccent(accent_);
    followUpSheet_ = sheet;
    sheet->open();
}

// accept() and reject() both end here, and Escape and the close button arrive through reject().
// The cancellation comes before the base class hides the dialog and emits finished.
void SummarySheet::done(int result) {
    // Whatever closes the sheet ends a running generation quietly.
    model_->cancel();
    QDialog::done(result);
}

void SummarySheet::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        relabel();
}

} // namespace parvane
