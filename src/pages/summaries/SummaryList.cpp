/*
 * Lays out and paints each row as three stacked blocks of text, and makes the row as tall as those
 * blocks need. The texts travel as item data: they are stored when a row is added and read back by
 * the delegate, once to report a size and again to paint. Both passes use the same layout function
 * and the same width, which keeps the reported height and the drawn lines in step. A change of the
 * list's width schedules a new layout, because the wrapping and so the heights depend on it.
 */
#include "pages/summaries/SummaryList.h"

#include "widgets/SecondaryText.h"
#include "widgets/TextLines.h"

#include <QPainter>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <cmath>

namespace parvane {
namespace {

// Inside a row: 8 points beside the text, 4 + 4 above and below it, 5 between its lines.
constexpr int sideMargin = 8;
constexpr int topMargin = 8;
constexpr int spacing = 5;

QFont titleFont(const QFont& base) {
    QFont font = base;
    font.setWeight(QFont::Medium);
    return font;
}

// A font sized in pixels reports a point size of -1, which cannot be scaled, so such a font comes
// back unchanged.
QFont captionFont(const QFont& base) {
    QFont font = base;
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

struct RowLines {
    TextLines title, name, span;
    // Rounded up so that a fractional line is not clipped: blocks of 30.4, 15.2 and 13.1 sum to
    // 58.7, taken as 59, and with 10 of spacing and 16 of margins the row is 85 tall.
    int height() const {
        return int(std::ceil(title.height + name.height + span.height)) + 2 * spacing +
               2 * topMargin;
    }
};

// The fonts chosen here must be the ones paint() hands to draw(), or the text would no longer fit
// the lines measured for it.
RowLines rowLines(const QModelIndex& index, const QFont& font, int width) {
    return {TextLines::layOut(index.data(Qt::DisplayRole).toString(), titleFont(font), width, 2),
            TextLines::layOut(index.data(SummaryList::nameRole).toString(), font, width, 1),
            TextLines::layOut(index.data(SummaryList::spanRole).toString(), captionFont(font),
                              width, 1)};
}

class RowDelegate final : public QStyledItemDelegate {
public:
    explicit RowDelegate(QListWidget* list) : QStyledItemDelegate(list), list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The width can stay 0 because the view stretches the rows of a vertical list across its
        // viewport; only the height counts.
        return {0, rowLines(index, option.font, textWidth()).height()};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& given,
               const QModelIndex& index) const override {
        QStyleOptionViewItem option = given;
        initStyleOption(&option, index);
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        if (selected) {
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(option.palette.color(QPalette::Highlight));
            painter->drawRoundedRect(option.rect.adjusted(2, 1, -2, -1), 6, 6);
        }
        const QColor text =
            option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        const QColor muted = selected ? text : secondaryColor(option.palette);
        const RowLines lines = rowLines(index, option.font, textWidth());
        // `at` is the top left of the next block: in a row starting at y 100 the title begins at
        // 108, and if it is 30 tall the name begins at 108 + 30 + 5 = 143.
        QPointF at(option.rect.left() + sideMargin, option.rect.top() + topMargin);
        painter->setPen(text);
        lines.title.draw(painter, at, titleFont(option.font));
        at.ry() += lines.title.height + spacing;
        painter->setPen(muted);
        lines.name.draw(painter, at, option.font);
        at.ry() += lines.name.height + spacing;
        lines.span.draw(painter, at, captionFont(option.font));
        painter->restore();
    }

private:
    // Measures the viewport, not the list, so a visible scroll bar takes its share: 200 gives 184.
    // The floor of 1 keeps the width positive while the list is still tiny.
    int textWidth() const { return std::max(list_->viewport()->width() - 2 * sideMargin, 1); }

    QListWidget* list_;
};

} // namespace

SummaryList::SummaryList(QWidget* parent) : QListWidget(parent) {
    // The view does not take ownership of a delegate; being the list's child is what frees it.
    setItemDelegate(new RowDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    // With uniform sizes the view would give each row the first row's height, though titles take
    // one or two lines.
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);
}

QListWidgetItem* SummaryList::addRow(const QString& title, const QString& name,
                                     const QString& span) {
    // Constructing the item with the list as parent appends it and makes the list its owner, so
    // callers must not delete the returned item while it is in the list.
    auto* item = new QListWidgetItem(title, this);
    item->setData(nameRole, name);
    item->setData(spanRole, span);
    return item;
}

void SummaryList::resizeEvent(QResizeEvent* event) {
    QListWidget::resizeEvent(event);
    // A row's height follows the width its title wraps at.
    if (event->oldSize().width() != event->size().width())
        scheduleDelayedItemsLayout();
}

} // namespace parvane
