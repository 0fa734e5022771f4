/*
 * Keeps a scrolling column of clickable ticket rows in step with a feedback page model. The
 * model's changed signal leads to refresh, which sets the fixed texts and visibilities on every
 * call but rebuilds the rows only when forced or when a key of their contents and the selection
 * differs from the last one. Clicks go the other way: a row calls the model's select, the button
 * its loadMore, and the list alters nothing itself until changed arrives. The model is held by
 * reference, so it has to outlive the list.
 */
#include "pages/feedback/FeedbackTicketList.h"

#include "notices/FeedbackPageModel.h"
#include "platform/Date.h"
#include "platform/DateText.h"
#include "widgets/LineLimitedLabel.h"
#include "widgets/SecondaryText.h"
#include "widgets/TextStyle.h"
#include "workspace/InterfaceText.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace parvane {
namespace {

// One ticket: a flat button whose whole rectangle takes the click, tinted when selected.
class TicketRow : public QAbstractButton {
public:
    TicketRow(const FeedbackTicket& ticket, bool selected, QWidget* parent)
        : QAbstractButton(parent), selected_(selected) {
        setObjectName(QStringLiteral("feedbackTicketRow"));
        setCursor(Qt::PointingHandCursor);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(7);
        // At most two lines, wrapping at any character where the title has no break.
        auto* title = new LineLimitedLabel(ticket.title, 2, this);
        TextStyle::headline(title);
        layout->addWidget(title);
        auto* meta = new QHBoxLayout;
        auto* status = new QLabel(ticket.statusText(), this);
        // Plain text keeps a status that happens to contain markup from being drawn as rich text,
        // which QLabel would otherwise detect by itself.
        status->setTextFormat(Qt::PlainText);
        TextStyle::caption(status, true);
        const QDate day = Date::fromUnix(ticket.updated).toDateTime().date();
        auto* updated =
            new QLabel(DateText::day(day, "yMMMd", rawValue(currentInterfaceLanguage())), this);
        TextStyle::caption(updated, true);
        meta->addWidget(status);
        meta->addStretch(1);
        meta->addWidget(updated);
        layout->addLayout(meta);
        // Read as one button: the title, then its state and day.
        setAccessibleName(ticket.title);
        setAccessibleDescription(status->text() + QStringLiteral(" · ") + updated->text());
        // Makes the row itself the target of mouse events over its labels. This has to follow
        // their creation, since findChildren sees just the children that exist by now.
        for (QLabel* label : findChildren<QLabel*>())
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // QAbstractButton knows nothing of the layout inside it, so both hints are passed on from
    // there; with the fixed vertical policy, the hint is the row's height.
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }

protected:
    // An unselected row without the pointer over it paints nothing and shows the background. The
    // tint is the text colour at 9% when selected and 4% when hovered, so it follows the palette,
    // and selection wins when both hold.
    void paintEvent(QPaintEvent*) override {
        if (!selected_ && !underMouse())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(selected_ ? 0.09 : 0.04);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 9, 9);
        painter.fillPath(path, fill);
    }
    // The hover tint depends on underMouse, so entering and leaving each need a repaint; update
    // only schedules it, and the state is read when painting happens.
    void enterEvent(QEnterEvent* event) override {
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    // Fixed for the row's lifetime: another selection is shown by building new rows, as the
    // selected id is part of the refresh key.
    bool selected_;
};

} // namespace

FeedbackTicketList::FeedbackTicketList(FeedbackPageModel& model, QWidget* parent)
    : QScrollArea(parent), model_(model) {
    setObjectName(QStringLiteral("feedbackTicketList"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content_ = new QWidget;
    content_->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(content_);
    layout->setContentsMargins(0, 0, 4, 0);
    layout->setSpacing(6);
    empty_ = new QLabel(content_);
    empty_->setObjectName(QStringLiteral("feedbackEmpty"));
    empty_->setContentsMargins(12, 12, 12, 12);
    useSecondaryText(empty_);
    layout->addWidget(empty_);
    // The rows have a layout of their own, so refresh can take them out and append new ones while
    // the note above and the button below keep their places.
    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setSpacing(6);
    layout->addLayout(rowsLayout_);
    auto* moreRow = new QHBoxLayout;
    moreRow->setContentsMargins(10, 10, 10, 10);
    loadMore_ = new QPushButton(content_);
    loadMore_->setObjectName(QStringLiteral("feedbackLoadMore"));
    moreRow->addWidget(loadMore_);
    moreRow->addStretch(1);
    layout->addLayout(moreRow);
    // Takes up the spare height, so a short list stays at the top.
    layout->addStretch(1);
    setWidget(content_);
    viewport()->setAutoFillBackground(false);

    connect(loadMore_, &QPushButton::clicked, this, [this] { model_.loadMore(); });
    connect(&model_, &FeedbackPageModel::changed, this, [this] { refresh(); });
    refresh(true);
}

QList<QWidget*> FeedbackTicketList::rows() const {
    return rows_;
}

void FeedbackTicketList::changeEvent(QEvent* event) {
    // The key holds no interface wording, so a language change has to force new rows for their
    // dates to be worded again. A palette change sets just the texts and visibilities unless the
    // key differs too.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        refresh(event->type() == QEvent::LanguageChange);
    QScrollArea::changeEvent(event);
}

void FeedbackTicketList::refresh(bool force) {
    empty_->setText(A(QStringLiteral("还没有反馈。"), QStringLiteral("No feedback yet.")));
    loadMore_->setText(A(QStringLiteral("加载更多"), QStringLiteral("Load more")));
    empty_->setVisible(model_.tickets().isEmpty());
    loadMore_->setVisible(model_.hasMore());

    // One entry for the selection, then four per ticket, so two tickets give nine strings. The 'f'
    // format matters: the default one keeps six significant digits and would turn 1700000000 and
    // 1700000060 into the same text, hiding an update.
    QStringList key{model_.selected().value_or(QString())};
    for (const FeedbackTicket& ticket : model_.tickets())
        key << ticket.id << ticket.title << ticket.status << QString::number(ticket.updated, 'f');
    if (!force && key == shownKey_)
        return;
    shownKey_ = key;
    // A row may be the sender of the click that led here: it goes once the click is over.
    for (QWidget* row : rows_) {
        // deleteLater acts only after control is back in the event loop, so the old row is hidden
        // now and does not show among the new ones meanwhile.
        row->hide();
        rowsLayout_->removeWidget(row);
        row->deleteLater();
    }
    rows_.clear();
    for (const FeedbackTicket& ticket : model_.tickets()) {
        const bool selected = model_.selected() && *model_.selected() == ticket.id;
        auto* row = new TicketRow(ticket, selected, content_);
        // The click handler keeps its own copy of the id, because the ticket reference belongs to
        // a list the model may have replaced by then.
        const QString id = ticket.id;
        connect(row, &QAbstractButton::clicked, this, [this, id] { model_.select(id); });
        rowsLayout_->addWidget(row);
        rows_.append(row);
    }
}

} // namespace parvane
