/*
 * Draws the model's selected feedback thread as a scrolling list of message blocks with a reply
 * box, or a placeholder when there is no thread. The model holds the data and the reply draft:
 * typing is pushed into it, and its changed signal runs refresh(), which pulls everything back
 * out. refresh() rebuilds the blocks only when their content differs from a remembered key. Before
 * a rebuild it decides where the view should rest, and the scroll bar handlers carry that out once
 * the new layout is known.
 */
#include "pages/feedback/FeedbackConversation.h"

#include "notices/FeedbackPageModel.h"
#include "platform/Date.h"
#include "platform/DateText.h"
#include "widgets/LineLimitedLabel.h"
#include "widgets/SecondaryText.h"
#include "widgets/SymbolIcon.h"
#include "widgets/TextStyle.h"
#include "workspace/InterfaceText.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace parvane {
namespace {

// A plain horizontal QFrame line is painted in the WindowText colour, so fading that role to 15
// percent opacity fades the line with it.
QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette palette = line->palette();
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.15);
    palette.setColor(QPalette::WindowText, color);
    line->setPalette(palette);
    return line;
}

// One message: author and time over the text; the user's own messages on a faint tint.
class MessageBlock : public QWidget {
public:
    // The block copies what it needs into labels and keeps no reference to the message. Its date
    // and time are formatted in the interface language of this moment, so a language switch needs
    // new blocks.
    MessageBlock(const FeedbackMessage& message, QWidget* parent)
        : QWidget(parent), own_(message.role == u"user") {
        setObjectName(QStringLiteral("feedbackMessage"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(6);
        auto* header = new QHBoxLayout;
        auto* author = new QLabel(message.author(), this);
        author->setTextFormat(Qt::PlainText);
        TextStyle::callout(author);
        QFont bold = author->font();
        bold.setWeight(QFont::DemiBold);
        author->setFont(bold);
        const QDateTime when = Date::fromUnix(message.created).toDateTime();
        const QString language = rawValue(currentInterfaceLanguage());
        auto* time = new QLabel(DateText::day(when.date(), "yMMMd", language) + QLatin1Char(' ') +
                                    parvane::locale(currentInterfaceLanguage())
                                        .toString(when.time(), QLocale::ShortFormat),
                                this);
        TextStyle::caption(time, true);
        header->addWidget(author);
        header->addWidget(time);
        header->addStretch(1);
        layout->addLayout(header);
        auto* text = new QLabel(message.text(), this);
        text->setObjectName(QStringLiteral("feedbackMessageText"));
        // Message text is typed by people, so it is shown literally; the default format would let
        // QLabel treat something that looks like markup as rich text.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(text);
    }

protected:
    // The tint is derived from the palette at each paint, at 6 percent opacity, so it follows a
    // switch between light and dark without a rebuild. Other messages paint nothing and show the
    // background behind them.
    void paintEvent(QPaintEvent*) override {
        if (!own_)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.06);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 9, 9);
        painter.fillPath(path, fill);
    }

private:
    bool own_;
};

} // namespace

FeedbackConversation::FeedbackConversation(FeedbackPageModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("feedbackConversation"));
    setMinimumWidth(330);
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);

    placeholder_ = new QWidget(this);
    auto* empty = new QVBoxLayout(placeholder_);
    empty->addStretch(1);
    placeholderIcon_ = new QLabel(placeholder_);
    placeholderIcon_->setAlignment(Qt::AlignCenter);
    placeholderTitle_ = new QLabel(placeholder_);
    placeholderTitle_->setAlignment(Qt::AlignCenter);
    QFont big = placeholderTitle_->font();
    big.setPixelSize(18);
    big.setWeight(QFont::DemiBold);
    placeholderTitle_->setFont(big);
    placeholderText_ = new QLabel(placeholder_);
    placeholderText_->setAlignment(Qt::AlignCenter);
    placeholderText_->setWordWrap(true);
    useSecondaryText(placeholderText_);
    useSecondaryText(placeholderTitle_);
    empty->addWidget(placeholderIcon_);
    empty->addWidget(placeholderTitle_);
    empty->addWidget(placeholderText_);
    empty->addStretch(1);
    stack_->addWidget(placeholder_);

    thread_ = new QWidget(this);
    auto* layout = new QVBoxLayout(thread_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* header = new QHBoxLayout;
    // A title wraps at any character where it has no break, so it never widens the pane; the
    // service's titles are short, and one that is not ends with "…" on its fourth line.
    title_ = new LineLimitedLabel(QString(), 4, thread_);
    title_->setObjectName(QStringLiteral("feedbackThreadTitle"));
    QFont heading = title_->font();
    heading.setPixelSize(16);
    heading.setWeight(QFont::DemiBold);
    title_->setFont(heading);
    status_ = new QLabel(thread_);
    TextStyle::caption(status_, true);
    header->addWidget(title_, 1);
    header->addWidget(status_);
    layout->addLayout(header);
    layout->addWidget(divider(thread_));

    scroll_ = new QScrollArea(thread_);
    scroll_->setObjectName(QStringLiteral("feedbackMessages"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because setWidget() below hands it to the scroll area, which then
    // owns it.
    list_ = new QWidget;
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 6, 0);
    listLayout_->setSpacing(18);
    scroll_->setWidget(list_);
    scroll_->viewport()->setAutoFillBackground(false);
    layout->addWidget(scroll_, 1);
    layout->addWidget(divider(thread_));

    reply_ = new QPlainTextEdit(thread_);
    reply_->setObjectName(QStringLiteral("feedbackReply"));
    // Tab moves on to the next control instead of putting a tab character into the reply, so
    // keyboard users can leave the box.
    reply_->setTabChangesFocus(true);
    layout->addWidget(reply_);
    // The box grows with its text from two lines to five, then scrolls.
    auto fitReply = [this] {
        // A plain text edit's document layout gives its height in lines, not pixels, hence the
        // multiplication. With a line spacing of 16, a margin of 4 and a frame of 1, three lines
        // give 3 * 16 + 8 + 2 = 58 pixels. One line is raised to two, and nine are cut to five.
        const int line = QFontMetrics(reply_->font()).lineSpacing();
        const double lines = reply_->document()->documentLayout()->documentSize().height();
        const int shown = std::clamp(int(std::ceil(lines)), 2, 5);
        reply_->setFixedHeight(shown * line + 2 * int(reply_->document()->documentMargin()) +
                               2 * reply_->frameWidth());
    };
    // The size signal also comes when a long line wraps or the pane gets narrower, which
    // textChanged would miss.
    connect(reply_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
            this, fitReply);
    fitReply();
    auto* sendRow = new QHBoxLayout;
    spinner_ = TextStyle::spinner(thread_);
    send_ = new QPushButton(thread_);
    send_->setObjectName(QStringLiteral("feedbackSend"));
    sendRow->addWidget(spinner_);
    sendRow->addStretch(1);
    sendRow->addWidget(send_);
    layout->addLayout(sendRow);
    stack_->addWidget(thread_);

    // The model has the last word on the draft. If it stored something other than what was typed,
    // the box takes over the stored text, with the cursor at the end because setPlainText() moves
    // it to the start. The blocker stops that write from entering this handler again; the height
    // still adjusts, since that signal comes from the document's layout object.
    connect(reply_, &QPlainTextEdit::textChanged, this, [this] {
        const QString typed = reply_->toPlainText();
        model_.setReply(typed);
        if (typed != model_.reply()) {
            const QSignalBlocker block(reply_);
            reply_->setPlainText(model_.reply());
            reply_->moveCursor(QTextCursor::End);
        }
    });
    // No text is passed, because the handler above has already put the draft into the model.
    connect(send_, &QPushButton::clicked, this, [this] { model_.sendReply(); });
    QScrollBar* bar = scroll_->verticalScrollBar();
    // New blocks get their height only when they are laid out, possibly in several steps, so the
    // wanted position is applied again on each change of range. With neither a pin nor a kept
    // value, the bar is left alone.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (pinBottom_)
            bar->setValue(maximum);
        else if (keepValue_ >= 0)
            bar->setValue(std::min(keepValue_, maximum));
    });
    // Qt emits actionTriggered for drags, wheel turns and steps, but not for setValue(). The
    // position set by the code above therefore does not cancel itself, while the first scroll by
    // the user does.
    connect(bar, &QAbstractSlider::actionTriggered, this, [this] {
        pinBottom_ = false;
        keepValue_ = -1;
    });
    connect(&model_, &FeedbackPageModel::changed, this, [this] { refresh(); });
    // Comes last because it ends in refresh(), which touches nearly all the widgets made above.
    relabel();
}

bool FeedbackConversation::showsThread() const {
    return stack_->currentWidget() == thread_;
}

int FeedbackConversation::messageCount() const {
    return int(list_->findChildren<MessageBlock*>(Qt::FindDirectChildrenOnly).size());
}

void FeedbackConversation::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        relabel();
    QWidget::changeEvent(event);
}

// Sets the fixed texts and the icons, which carry a palette colour and must be drawn again when it
// changes.
void FeedbackConversation::relabel() {
    placeholderIcon_->setPixmap(
        symbolIcon(QStringLiteral("bubble.left.and.bubble.right"), secondaryColor(palette()), 40)
            .pixmap(40, 40));
    placeholderTitle_->setText(
        A(QStringLiteral("反馈与回复"), QStringLiteral("Feedback and replies")));
    placeholderText_->setText(A(QStringLiteral("选择一条反馈查看对话，或提交新的意见。"),
                                QStringLiteral("Select feedback to read the conversation, or "
                                               "share something new.")));
    reply_->setPlaceholderText(
        A(QStringLiteral("补充信息或回复管理员…"), QStringLiteral("Add details or reply…")));
    // Named by its placeholder, which a screen reader would not read once text is typed.
    reply_->setAccessibleName(reply_->placeholderText());
    send_->setText(A(QStringLiteral("发送"), QStringLiteral("Send")));
    send_->setIcon(symbolIcon(QStringLiteral("arrow.up"), palette().color(QPalette::ButtonText)));
    // Forced because the key in refresh() knows nothing of the language: the messages would
    // compare as equal and keep their old dates and note.
    refresh(true);
}

// Runs on each model change, so the cheap parts are updated every time and the costly rebuild is
// skipped when the messages are the same. Pass force to rebuild regardless.
void FeedbackConversation::refresh(bool force) {
    const std::optional<FeedbackThread> thread = model_.shownThread();
    stack_->setCurrentWidget(thread ? thread_ : placeholder_);
    // While the user types, the two texts already agree and the box is left alone; writing it
    // anyway would move the cursor to the start. The blocker keeps a draft that came from the
    // model from being sent back to it.
    if (reply_->toPlainText() != model_.reply()) {
        const QSignalBlocker block(reply_);
        reply_->setPlainText(model_.reply());
    }
    spinner_->setVisible(model_.busy());
    send_->setEnabled(model_.canSend());
    // The old blocks and their key stay behind the placeholder, so the same thread coming back
    // unchanged needs no rebuild.
    if (!thread)
        return;
    // Set before the key is compared, because title and status are not part of it and may change
    // while the messages do not.
    title_->setText(thread->ticket.title);
    status_->setText(thread->ticket.statusText());

    // The key has two entries for the thread and three for each message, so a thread with two
    // messages gives eight. Including the body means that an edited message with the same id still
    // causes a rebuild.
    QStringList key{thread->ticket.id, thread->hasMore ? QStringLiteral("1") : QString()};
    for (const FeedbackMessage& message : thread->messages)
        key << message.id << message.role << message.body;
    if (!force && key == shownKey_)
        return;
    shownKey_ = key;
    const QString last = thread->messages.isEmpty() ? QString() : thread->messages.last().id;
    // Suppose the reader is at 340. If an earlier message's text changes, the last id is the same
    // and 340 is kept; if a new message arrives or another ticket is chosen, the view goes to the
    // bottom.
    const bool toBottom = thread->ticket.id != shownTicket_ || last != shownLastMessage_;
    // Must be read before rebuildMessages(), since emptying the list can shrink the range and pull
    // the value down with it.
    const int kept = scroll_->verticalScrollBar()->value();
    shownTicket_ = thread->ticket.id;
    shownLastMessage_ = last;
    // At most one of the two targets is active: pinning to the bottom clears the kept value, and
    // the other way round.
    pinBottom_ = toBottom;
    keepValue_ = toBottom ? -1 : kept;
    rebuildMessages();
    // Scrolled once the new blocks are laid out (the range changes), or now if it does not.
    QTimer::singleShot(0, this, [this] {
        // Reads the fields when the timer fires instead of capturing them, so a scroll by the user
        // in between still wins. A kept 340 with a new maximum of 300 ends at 300.
        QScrollBar* bar = scroll_->verticalScrollBar();
        if (pinBottom_)
            bar->setValue(bar->maximum());
        else if (keepValue_ >= 0)
            bar->setValue(std::min(keepValue_, bar->maximum()));
    });
}

// Replaces the whole list and leaves scrolling to the caller, which must have set the targets
// beforehand.
void FeedbackConversation::rebuildMessages() {
    const std::optional<FeedbackThread> thread = model_.shownThread();
    // takeAt() hands over the layout item but does not delete its widget, so both are deleted
    // here. The stretch at the end has no widget, and deleting its null pointer does nothing.
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!thread)
        return;
    if (thread->hasMore) {
        auto* note = new QLabel(A(QStringLiteral("这里显示最近 100 条消息。"),
                                  QStringLiteral("Showing the latest 100 messages.")),
                                list_);
        note->setObjectName(QStringLiteral("feedbackLatestNote"));
        TextStyle::caption(note, true);
        listLayout_->addWidget(note);
    }
    for (const FeedbackMessage& message : thread->messages)
        listLayout_->addWidget(new MessageBlock(message, list_));
    // Takes up the spare height, so a short conversation sits at the top with its blocks at their
    // natural size.
    listLayout_->addStretch(1);
}

} // namespace parvane
