/*
 * Shows the follow-up conversation about one summary in a fixed-size dialog. FollowUpConversation
 * holds the state: input is passed to it by direct calls, and its signals bring changes back to
 * refresh, rebuildTurns and refreshStreaming. build makes the lasting widgets once, and relabel
 * fills in their texts. Finished turns are separate widgets, remade as a group in front of the
 * lasting rows for the submitted question, the streaming answer and the spinner. Closing asks the
 * conversation first, and it can keep the dialog open.
 */
#include "ai/views/SummaryFollowUp.h"

#include "ai/FollowUpFormatting.h"
#include "ai/views/MessageRow.h"
#include "widgets/SecondaryText.h"
#include "widgets/StyledTextView.h"
#include "widgets/SymbolIcon.h"
#include "widgets/TextStyle.h"
#include "workspace/InterfaceText.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

namespace parvane {
namespace {

QString aiLabel() {
    return QStringLiteral("AI"); // the same in every language
}

} // namespace

SummaryFollowUp::SummaryFollowUp(SummaryReport report, QString transcript, QUuid id,
                                 FollowUpStore store, QWidget* parent)
    : QDialog(parent), conversation_(new FollowUpConversation(
                           std::move(report), std::move(transcript), id, std::move(store), this)),
      accent_(palette().color(QPalette::Highlight)),
      opener_([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
    setObjectName(QStringLiteral("summaryFollowUp"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(590, 520);
    build();
    // Needs the widgets from build. It also runs rebuildTurns and refresh, so the dialog shows the
    // conversation's state before any signal arrives.
    relabel();
    connect(conversation_, &FollowUpConversation::changed, this, &SummaryFollowUp::refresh);
    connect(conversation_, &FollowUpConversation::turnsChanged, this,
            &SummaryFollowUp::rebuildTurns);
    connect(conversation_, &FollowUpConversation::streamingTextChanged, this,
            &SummaryFollowUp::refreshStreaming);
    connect(conversation_, &FollowUpConversation::questionReset, this, [this] {
        // Skips a text that is already there, because setPlainText would move the cursor and clear
        // the undo history.
        if (question_->toPlainText() == conversation_->question())
            return;
        // The flag stops the textChanged handler from sending the conversation's own text back to
        // it as if it had been typed.
        settingQuestion_ = true;
        question_->setPlainText(conversation_->question());
        settingQuestion_ = false;
    });
}

SummaryFollowUp::~SummaryFollowUp() {
    // Closing by any way cancels the request and tries once more to store an unsaved turn.
    disconnect(conversation_, nullptr, this, nullptr);
    conversation_->close();
}

void SummaryFollowUp::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    heading_ = new QLabel(this);
    QFont headingFont = heading_->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.25);
    headingFont.setBold(true);
    heading_->setFont(headingFont);
    close_ = new QPushButton(this);
    // Push buttons in a QDialog are auto-default, so without this Enter pressed on another
    // control, such as the checkbox, could click this one.
    close_->setAutoDefault(false);
    connect(close_, &QPushButton::clicked, this, &SummaryFollowUp::reject);
    header->addWidget(heading_);
    header->addStretch(1);
    header->addWidget(close_);
    column->addLayout(header);

    reportTitle_ = new QLabel(conversation_->report().title, this);
    reportTitle_->setTextFormat(Qt::PlainText);
    reportTitle_->setWordWrap(true);
    TextStyle::callout(reportTitle_);
    useSecondaryText(reportTitle_);
    // Room for two lines: with a line spacing of 16 the limit is 34, and a longer title is cut off
    // there.
    reportTitle_->setMaximumHeight(reportTitle_->fontMetrics().lineSpacing() * 2 + 2);
    column->addWidget(reportTitle_);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    column->addWidget(divider);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("conversation"));
    // Makes the content follow the width of the view, so messages wrap instead of running out to
    // the side.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always there keeps the view's width constant, so messages do not wrap anew
    // when the content first grows past the view.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget(scroll_);
    content->setAutoFillBackground(false);
    messages_ = new QVBoxLayout(content);
    messages_->setContentsMargins(0, 0, 6, 0);
    messages_->setSpacing(12);
    submittedRow_ = new MessageRow(QString(), true, content);
    // The answer being received: shown only while it has text.
    streamingRow_ = new MessageRow(aiLabel(), false, content);
    streamingRow_->hide();
    waiting_ = new QWidget(content);
    auto* waitingRow = new QHBoxLayout(waiting_);
    waitingRow->setContentsMargins(0, 0, 0, 0);
    waitingRow->addWidget(TextStyle::spinner(waiting_));
    waitingText_ = new QLabel(waiting_);
    TextStyle::caption(waitingText_, false);
    useSecondaryText(waitingText_);
    waitingRow->addWidget(waitingText_);
    waitingRow->addStretch(1);
    messages_->addWidget(submittedRow_);
    messages_->addWidget(streamingRow_);
    messages_->addWidget(waiting_);
    // Takes up the spare height, so a short conversation stays at the top instead of being spread
    // over the view.
    messages_->addStretch(1);
    auto* latest = new QWidget(content);
    latest->setObjectName(QStringLiteral("latest"));
    latest->setFixedHeight(1);
    messages_->addWidget(latest);
    scroll_->setWidget(content);
    column->addWidget(scroll_, 1);
    // Keep the bottom in view as the content grows.
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this](int, int maximum) { scroll_->verticalScrollBar()->setValue(maximum); });

    status_ = new QLabel(this);
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    TextStyle::callout(status_);
    QPalette red = status_->palette();
    // A label draws its text in the WindowText role, so changing that role in its own palette
    // colours this line alone.
    red.setColor(QPalette::WindowText, QColor(0xd7, 0x26, 0x1e));
    status_->setPalette(red);
    column->addWidget(status_);

    retry_ = new QPushButton(this);
    retry_->setAutoDefault(false);
    connect(retry_, &QPushButton::clicked, conversation_, &FollowUpConversation::persistAnswer);
    auto* retryRow = new QHBoxLayout;
    retryRow->addWidget(retry_);
    retryRow->addStretch(1);
    column->addLayout(retryRow);

    webSearch_ = new QCheckBox(this);
    connect(webSearch_, &QCheckBox::toggled, conversation_, &FollowUpConversation::setWebSearch);
    column->addWidget(webSearch_);

    auto* input = new QHBoxLayout;
    input->setSpacing(8);
    question_ = new QPlainTextEdit(this);
    // Tab moves on to the next control instead of typing a tab character into the question.
    question_->setTabChangesFocus(true);
    question_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    question_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const auto fitQuestion = [this] {
        // The layout of a QPlainTextEdit document gives its height in lines, wrapped ones
        // included, and not in pixels.
        const int written = int(question_->document()->size().height());
        // Keeps the field between one and four lines: 3 stays 3, and 7 becomes 4.
        const int lines = std::clamp(written, 1, 4);
        const int line = question_->fontMetrics().lineSpacing();
        const int frame =
            question_->frameWidth() * 2 + int(question_->document()->documentMargin() * 2);
        // With 3 lines of 16, a frame width of 1 and a document margin of 4, the height is 48 + 2
        // + 8 = 58.
        question_->setFixedHeight(lines * line + frame);
        // The field grows to four lines; only a longer question scrolls, so a shorter one shows
        // no scroll bar (at one line, its arrows alone, read as a spin box's).
        question_->setVerticalScrollBarPolicy(written > 4 ? Qt::ScrollBarAsNeeded
                                                          : Qt::ScrollBarAlwaysOff);
    };
    fitQuestion();
    connect(question_, &QPlainTextEdit::textChanged, this, [this, fitQuestion] {
        // Fits the field for texts set by the program too; only the report to the conversation
        // depends on the flag.
        fitQuestion();
        if (!settingQuestion_)
            conversation_->setQuestion(question_->toPlainText());
    });
    send_ = new QPushButton(this);
    send_->setDefault(false);
    send_->setAutoDefault(false);
    connect(send_, &QPushButton::clicked, this, [this] {
        conversation_->send();
        // The send button is disabled until the answer is in: the focus goes back to the field
        // rather than on to the next button (the close button).
        question_->setFocus(Qt::OtherFocusReason);
    });
    input->addWidget(question_, 1, Qt::AlignBottom);
    input->addWidget(send_, 0, Qt::AlignBottom);
    column->addLayout(input);

    note_ = new QLabel(this);
    note_->setWordWrap(true);
    note_->setTextFormat(Qt::PlainText);
    TextStyle::caption(note_, false);
    useSecondaryText(note_);
    column->addWidget(note_);
}

// Writes the texts again for a new language and redraws the icons for a new palette, since their
// colour is fixed when they are drawn. It can run at any time after build.
void SummaryFollowUp::relabel() {
    setWindowTitle(L("追问"));
    heading_->setText(L("追问"));
    close_->setText(L("关闭"));
    waitingText_->setText(L("AI 正在回复…"));
    retry_->setText(L("重试保存"));
    webSearch_->setText(L("联网搜索"));
    webSearch_->setIcon(symbolIcon(QStringLiteral("globe"), palette().color(QPalette::WindowText)));
    question_->setPlaceholderText(L("输入想弄懂的问题"));
    // Named by its placeholder, which a screen reader would not read once text is typed.
    question_->setAccessibleName(question_->placeholderText());
    send_->setText(L("发送"));
    send_->setIcon(
        symbolIcon(QStringLiteral("arrow.up.circle.fill"), palette().color(QPalette::ButtonText)));
    // Tells the user what goes out with a question: without a transcript only the summary and the
    // earlier conversation are named.
    note_->setText(conversation_->transcript().isEmpty()
                       ? L("发送时会附上摘要和此前对话。此记录没有可读取的原文。")
                       : L("发送时会附上摘要、完整原文和此前对话。对话记录保存在本机。"));
    submittedRow_->setLabel(L("你"));
    // Sender names, the line under a cut answer and the sources heading are fixed when a turn's
    // widgets are made, so a language change has to make them anew.
    rebuildTurns();
    refresh();
}

void SummaryFollowUp::setAccent(const QColor& accent) {
    // Kept for rows made later; the loop reaches those that exist now, including the submitted and
    // streaming rows.
    accent_ = accent;
    for (MessageRow* row : findChildren<MessageRow*>())
        row->setAccent(accent);
}

void SummaryFollowUp::setLinkOpener(std::function<void(const QUrl&)> opener) {
    // Links look up opener_ when they are clicked, so a new opener also applies to messages
    // already on screen.
    opener_ = std::move(opener);
}

void SummaryFollowUp::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog can be shown more than once, for example after being hidden, but the conversation
    // is told of its appearance only the first time.
    if (!appeared_) {
        appeared_ = true;
        conversation_->appear();
    }
}

void SummaryFollowUp::reject() {
    // The close button and Escape both arrive here. When close gives false, the dialog stays open
    // with the conversation in view.
    if (conversation_->close())
        QDialog::reject();
}

// Copies the conversation's state into the lasting widgets and leaves the finished turns alone. It
// can be repeated freely, since it only sets values.
void SummaryFollowUp::refresh() {
    const FollowUpConversation& c = *conversation_;
    status_->setText(c.status());
    status_->setVisible(!c.status().isEmpty());
    retry_->setVisible(c.unsaved().has_value());
    webSearch_->setEnabled(!c.requesting());
    if (webSearch_->isChecked() != c.webSearch()) {
        // Without the blocker, setting the box from the conversation would emit toggled and call
        // setWebSearch in return.
        const QSignalBlocker blocker(webSearch_);
        webSearch_->setChecked(c.webSearch());
    }
    // Read-only while the answer comes, not disabled: the focus stays in the field after a
    // question is sent, ready for the next one.
    question_->setReadOnly(c.requesting());
    send_->setEnabled(c.canSend());
    submittedRow_->setText(StyledText::plainText(c.submitted()));
    submittedRow_->setVisible(!c.submitted().isEmpty());
    streamingRow_->setVisible(!c.streamingText().isEmpty());
    // The spinner fills the time between sending and the first text: a running request with no
    // text shows it, and the first piece of the answer replaces it with the streaming row.
    waiting_->setVisible(c.streamingText().isEmpty() && c.requesting());
}

// Makes a row inside the scrolled content but does not place it; rebuildTurns puts it into the
// layout. Only AI text goes through the answer formatting, so signs typed by the user appear as
// written.
MessageRow* SummaryFollowUp::addMessage(const QString& label, const QString& text, bool fromUser,
                                        bool ai) {
    auto* row = new MessageRow(label, fromUser, messages_->parentWidget());
    row->setAccent(accent_);
    row->setText(ai ? FollowUpFormatting::answer(text) : StyledText::plainText(text));
    row->textView()->setLinkOpener([this](const QUrl& url) { opener_(url); });
    return row;
}

// Under an answer the conversation cut to fit: says that only its beginning is shown.
QWidget* SummaryFollowUp::cutLine() {
    auto* line = new QLabel(L("这条回答太长，只显示了开头部分。"), messages_->parentWidget());
    line->setObjectName(QStringLiteral("cutAnswerLine"));
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    TextStyle::caption(line, false);
    useSecondaryText(line);
    return line;
}

QWidget* SummaryFollowUp::citations(const QList<FollowUpCitation>& sources) {
    auto* block = new QWidget(messages_->parentWidget());
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    auto* title = new QLabel(L("来源"), block);
    TextStyle::caption(title, false);
    useSecondaryText(title);
    column->addWidget(title);
    for (const FollowUpCitation& source : sources) {
        auto* link = new StyledTextView(block);
        StyledText text;
        // The title is the visible text and the address travels with it as the link's target.
        text.append(source.title, StyledText::plain, source.url);
        link->setStyledText(text);
        QFont font = link->font();
        font.setPointSizeF(font.pointSizeF() * 0.95);
        link->setFont(font);
        // The same two-line limit as for the report title, measured after the smaller font is set
        // so that it fits that font.
        link->setMaximumHeight(link->fontMetrics().lineSpacing() * 2 + 2);
        link->setLinkOpener([this](const QUrl& url) { opener_(url); });
        column->addWidget(link);
    }
    return block;
}

// Remakes the widgets of the finished turns from the conversation: question, answer, then the cut
// line and the sources where they apply. Pointers to these widgets must not be kept elsewhere,
// since each call deletes them.
void SummaryFollowUp::rebuildTurns() {
    for (QWidget* widget : turnWidgets_)
        delete widget;
    turnWidgets_.clear();
    const FollowUpConversation& c = *conversation_;
    QList<QWidget*> made;
    for (qsizetype i = 0; i < c.turns().size(); ++i) {
        const FollowUpTurn& turn = c.turns()[i];
        made << addMessage(L("你"), turn.question, true, false);
        made << addMessage(aiLabel(), turn.answer, false, true);
        if (c.answerCut(i))
            made << cutLine();
        if (!turn.citations.isEmpty())
            made << citations(turn.citations);
    }
    // A turn that is not stored yet is shown after the stored ones and looks the same; the retry
    // button in refresh is what marks it.
    if (c.unsaved()) {
        made << addMessage(L("你"), c.unsaved()->question, true, false);
        made << addMessage(aiLabel(), c.unsaved()->answer, false, true);
    }
    // Before the submitted question, the streaming answer and the progress row.
    for (int i = 0; i < made.size(); ++i) {
        // Two turns, the second with sources, give five widgets at positions 0 to 4, and the
        // submitted row moves to position 5.
        messages_->insertWidget(i, made[i]);
        // A child made after its parent is on screen starts hidden.
        made[i]->show();
    }
    turnWidgets_ = made;
    scrollToLatest();
}

void SummaryFollowUp::refreshStreaming() {
    const QString& text = conversation_->streamingText();
    if (!text.isEmpty()) {
        // streamed_ keeps its state between updates of one answer, which is why the empty text
        // that ends or precedes an answer clears it below.
        streamingRow_->setText(streamed_.update(text));
    } else {
        streamed_.clear();
        streamingRow_->setText(StyledText());
    }
    // The same visibility rules as in refresh, repeated because new text arrives through its own
    // signal.
    streamingRow_->setVisible(!text.isEmpty());
    waiting_->setVisible(text.isEmpty() && conversation_->requesting());
    scrollToLatest();
}

void SummaryFollowUp::scrollToLatest() {
    QScrollBar* bar = scroll_->verticalScrollBar();
    // Uses the range known now. When the layout grows afterwards, the rangeChanged handler set up
    // in build moves the bar again.
    bar->setValue(bar->maximum());
}

void SummaryFollowUp::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        relabel();
}

} // namespace parvane
