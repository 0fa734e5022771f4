/*
 * Shows the weekly timetable as one section per day and turns button presses into calls on the
 * model. The model's change signal leads to a full rebuild of the list from the model's days, so
 * the handlers here do not patch rows themselves. Adding and editing both mark a period as being
 * edited in the model first and open the editor second; saving goes back to the model, and
 * rejecting ends the edit. While the pending callback returns true, a refresh leaves the import,
 * add, edit and remove buttons disabled. Changes of language, palette or accent set the texts and
 * icons again and end in the same rebuild.
 */
#include "pages/timetable/TimetablePage.h"

#include "pages/timetable/PeriodEditor.h"
#include "records/PeriodRules.h"
#include "records/SchoolCalendar.h"
#include "widgets/FailureLine.h"
#include "widgets/FileChooser.h"
#include "widgets/HeldSheet.h"
#include "widgets/SecondaryText.h"
#include "widgets/SheetHost.h"
#include "widgets/SymbolIcon.h"
#include "widgets/TextStyle.h"
#include "workspace/InterfaceText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace parvane {

TimetablePage::TimetablePage(Defaults store, std::function<bool()> pending, QWidget* parent)
    : QWidget(parent), model_(std::move(store)), pending_(std::move(pending)),
      title_(new QLabel(this)), import_(new QPushButton(this)), add_(new QPushButton(this)),
      subtitle_(new QLabel(this)), error_(failureLine(this)), replace_(new QPushButton(this)),
      content_(new QStackedWidget(this)), placeholder_(new QWidget(content_)),
      placeholderIcon_(new QLabel(placeholder_)), placeholderTitle_(new QLabel(placeholder_)),
      placeholderText_(new QLabel(placeholder_)), list_(new QScrollArea(content_)),
      help_(new QLabel(this)) {
    setObjectName(QStringLiteral("timetablePage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    auto* header = new QHBoxLayout;
    title_->setTextFormat(Qt::PlainText);
    QFont font = title_->font();
    font.setPointSizeF(20);
    font.setWeight(QFont::DemiBold);
    title_->setFont(font);
    header->addWidget(title_);
    header->addStretch(1);
    header->addWidget(import_);
    header->addWidget(add_);
    add_->setDefault(true);
    column->addLayout(header);
    subtitle_->setTextFormat(Qt::PlainText);
    subtitle_->setWordWrap(true);
    useSecondaryText(subtitle_);
    column->addWidget(subtitle_);
    auto* failure = new QHBoxLayout;
    // The message takes all the spare width, and the replace button stays level with its first
    // line when it wraps.
    failure->addWidget(error_, 1);
    failure->addWidget(replace_, 0, Qt::AlignTop);
    column->addLayout(failure);

    auto* placeholderColumn = new QVBoxLayout(placeholder_);
    placeholderColumn->addStretch(1);
    for (QLabel* label : {placeholderIcon_, placeholderTitle_, placeholderText_}) {
        label->setAlignment(Qt::AlignCenter);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        placeholderColumn->addWidget(label);
    }
    QFont placeholderFont = placeholderTitle_->font();
    placeholderFont.setPointSizeF(placeholderFont.pointSizeF() * 1.3);
    placeholderFont.setBold(true);
    placeholderTitle_->setFont(placeholderFont);
    useSecondaryText(placeholderText_);
    placeholderColumn->addStretch(1);
    // Lets the rows follow the viewport's width; otherwise the body would keep its own size and
    // the titles could not stretch.
    list_->setWidgetResizable(true);
    list_->setFrameShape(QFrame::NoFrame);
    content_->addWidget(placeholder_);
    content_->addWidget(list_);
    column->addWidget(content_, 1);
    help_->setTextFormat(Qt::PlainText);
    help_->setWordWrap(true);
    help_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    TextStyle::caption(help_, true);
    column->addWidget(help_);

    connect(import_, &QPushButton::clicked, this, &TimetablePage::importCsv);
    // beginAdd() must come first: openEditor() takes its period from the model and does nothing
    // when none is being edited.
    connect(add_, &QPushButton::clicked, this, [this] {
        model_.beginAdd();
        openEditor();
    });
    connect(replace_, &QPushButton::clicked, this, [this] { model_.confirmReplace(); });
    connect(&model_, &TimetableModel::changed, this, &TimetablePage::refresh);
    // Also fills the page for the first time, since relabel() ends in refresh().
    relabel();
}

// An invalid colour leaves the button's palette as it is. Lightness runs from 0 to 255 and is the
// mean of the largest and smallest channel: (0, 122, 255) gives 127 and white text, (200, 220,
// 240) gives 220 and black text. The closing relabel() is needed because the plus icon is drawn in
// the button's text colour and has to be made again.
void TimetablePage::setAccent(const QColor& accent) {
    accent_ = accent;
    if (accent.isValid()) {
        QPalette palette = add_->palette();
        palette.setColor(QPalette::Button, accent);
        palette.setColor(QPalette::ButtonText,
                         accent.lightness() > 150 ? QColor(Qt::black) : QColor(Qt::white));
        add_->setPalette(palette);
    }
    relabel();
}

void TimetablePage::relabel() {
    title_->setText(L("课程表"));
    import_->setText(L("导入 CSV"));
    add_->setText(L("添加课程"));
    // The icons are made in a fixed colour, so they do not follow a later palette by themselves.
    // The add button's icon uses that button's own palette, which setAccent() may have changed.
    const QColor ink = palette().color(QPalette::ButtonText);
    import_->setIcon(symbolIcon(QStringLiteral("square.and.arrow.down"), ink));
    add_->setIcon(symbolIcon(QStringLiteral("plus"), add_->palette().color(QPalette::ButtonText)));
    // Read on each call, so the subtitle names the zone the calendar reports at that moment.
    const QString zone = QString::fromUtf8(SchoolCalendar::zone().id());
    subtitle_->setText(A(QString::fromUtf8("每周重复 · 按电脑当前时区匹配字幕记录（") + zone +
                             QString::fromUtf8("）"),
                         QStringLiteral("Repeats weekly · ") + zone));
    replace_->setText(L("替换已存课表"));
    placeholderIcon_->setPixmap(
        symbolIcon(QStringLiteral("tablecells"), secondaryColor(palette()), 40).pixmap(40, 40));
    placeholderTitle_->setText(L("还没有课程"));
    placeholderText_->setText(L("添加一节课，或一次导入整周课表。"));
    help_->setText(L("CSV 每行格式：星期,开始,结束,课程。示例：周一,09:00,09:50,数学"));
    // The rows carry translated texts as well (weekday names, edit and remove), and building them
    // again is how they change language.
    refresh();
}

// Builds one line of the list and appends its two buttons to the page's button lists, which is how
// refreshControls() reaches them. The caller must have emptied those lists before the first row of
// a rebuild.
QWidget* TimetablePage::row(const Period& period, QWidget* parent) {
    auto* widget = new QWidget(parent);
    auto* line = new QHBoxLayout(widget);
    line->setContentsMargins(4, 4, 4, 4);
    line->setSpacing(16);
    auto* time = new QLabel(PeriodRules::clock(period.from) + QString::fromUtf8(" – ") +
                                PeriodRules::clock(period.to),
                            widget);
    time->setTextFormat(Qt::PlainText);
    QFont digits = time->font();
    time->setFont(digits);
    useSecondaryText(time);
    auto* title = new QLabel(period.title, widget);
    title->setTextFormat(Qt::PlainText);
    QFont medium = title->font();
    medium.setWeight(QFont::Medium);
    title->setFont(medium);
    auto* edit = new QPushButton(L("编辑"), widget);
    auto* remove = new QPushButton(L("移除"), widget);
    edit->setFlat(true);
    remove->setFlat(true);
    // Only this button's text colour is replaced; the rest of its palette stays as it was.
    QPalette destructive = remove->palette();
    destructive.setColor(QPalette::ButtonText, QColor(0xD7, 0x26, 0x1E));
    remove->setPalette(destructive);
    line->addWidget(time);
    line->addWidget(title, 1);
    line->addWidget(edit);
    line->addWidget(remove);
    const QUuid id = period.id;
    // Captures a copy of the period, because the list of days it comes from is gone once refresh()
    // returns. Removing needs only the id.
    connect(edit, &QPushButton::clicked, this, [this, period] {
        model_.beginEdit(period);
        openEditor();
    });
    connect(remove, &QPushButton::clicked, this, [this, id] { model_.remove(id); });
    editButtons_.append(edit);
    removeButtons_.append(remove);
    return widget;
}

// Rebuilds everything that depends on the model. The order matters: the button lists are emptied
// before the old rows are deleted, so they hold no dangling pointers, and the enabled state is
// applied last, to the new buttons.
void TimetablePage::refresh() {
    setFailure(error_, model_.scheduleError());
    // Offered only while the model reports the stored timetable as unreadable and replacing it has
    // not been confirmed yet.
    replace_->setVisible(model_.storedUnreadable() && !model_.replaceConfirmed());
    editButtons_.clear();
    removeButtons_.clear();
    const QList<TimetableModel::Day> days = model_.days();
    if (days.isEmpty()) {
        content_->setCurrentWidget(placeholder_);
        // takeWidget() hands ownership to the caller, so the old rows have to be deleted here. It
        // returns null when the list was already empty, and deleting null does nothing.
        delete list_->takeWidget();
    } else {
        // The new body is complete before the old one is taken out, so the scroll area does not
        // show a half-built list.
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        for (const TimetableModel::Day& day : days) {
            // Weekdays count from 1 and the names from 0: day 3 reads entry 2.
            auto* header = new QLabel(
                LL(QString::fromUtf8(SchoolCalendar::weekdays()[day.weekday - 1])), body);
            header->setTextFormat(Qt::PlainText);
            TextStyle::headline(header);
            header->setContentsMargins(4, 10, 4, 2);
            column->addWidget(header);
            for (const Period& period : day.periods)
                column->addWidget(row(period, body));
        }
        // Takes up the spare height, so a short timetable stays at the top instead of spreading
        // over the page.
        column->addStretch(1);
        delete list_->takeWidget();
        list_->setWidget(body);
        content_->setCurrentWidget(list_);
    }
    refreshControls();
}

// Without a callback nothing counts as pending. New buttons start enabled, so each rebuild has to
// end here.
void TimetablePage::refreshControls() {
    const bool pending = pending_ && pending_();
    import_->setEnabled(!pending);
    add_->setEnabled(!pending);
    for (QPushButton* button : editButtons_ + removeButtons_)
        button->setEnabled(!pending);
}

void TimetablePage::importCsv() {
    FileRequest request;
    request.title = L("导入 CSV");
    request.nameFilters = {L("CSV 或文本文件 (*.csv *.txt)"), L("所有文件 (*)")};
    // The answer may arrive after the page has been destroyed; the guarded pointer is then null
    // and the chosen path is ignored.
    const QPointer<TimetablePage> self(this);
    FileChooser::current()->openFile(SheetHost::of(this), request,
                                     [self](std::optional<QString> path) {
                                         if (self && path) // a cancelled dialog reports nothing
                                             self->model_.importFile(*path);
                                     });
}

// Opens the editor for the period the model has marked, and does nothing while an editor is
// already open, so a second press cannot stack another sheet.
void TimetablePage::openEditor() {
    if (editor_ || !model_.editingPeriod())
        return;
    // The editor gets the schedule by value, so its overlap check works on the periods as they
    // were when it opened.
    auto* editor = new PeriodEditor(
        *model_.editingPeriod(), model_.schedule(),
        [this](const Period& period) { model_.saveEdited(period); }, this);
    // Only rejection needs handling here: a saved period has already reached the model through the
    // callback by the time the dialog is accepted.
    connect(editor, &QDialog::rejected, this, [this] { model_.endEdit(); });
    openHeld(editor, editor_);
}

// A palette change needs the full relabel() because the icons and the placeholder picture were
// drawn in the old colours.
void TimetablePage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        relabel();
    QWidget::changeEvent(event);
}

} // namespace parvane
