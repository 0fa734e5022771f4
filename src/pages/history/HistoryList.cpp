/*
 * Shows grouped history rows in a list view, reports selection and menu requests by record id, and
 * describes the rows on screen to assistive technology. New rows enter through show, which takes a
 * short list at once and has a worker prepare the shapes of a long one; both paths end in take,
 * which swaps the model's rows and restores scroll position and selection without emitting
 * recordSelected. Accessible objects are keyed by model row, while events and child lookups count
 * from the first row on screen. For that reason scrolling, resizing, showing, hiding and resets
 * all pass through shownRowsMoved.
 */
#include "pages/history/HistoryList.h"

#include "pages/history/HistoryRowAccessible.h"
#include "pages/history/HistoryRowModel.h"
#include "widgets/AccessibleFactory.h"
#include "widgets/MenuAccessible.h"
#include "widgets/SecondaryText.h"
#include "widgets/TextLines.h"
#include "workspace/InterfaceText.h"

#include <QAccessible>
#include <QEvent>
#include <QFuture>
#include <QFutureWatcher>
#include <QHash>
#include <QMenu>
#include <QPainter>
#include <QPromise>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QThreadPool>
#include <cmath>
#include <optional>
#include <utility>

namespace parvane {
namespace {

// Draws headers, empty notes and two-line records. The sizes are cached by shape, so a list of
// thousands of records measures its text once per distinct shape rather than once per row.
class RowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The cached heights hold for one font. They are cleared before anything is looked up, so
        // no height from the old font is mixed in.
        if (!font_ || option.font != *font_) {
            font_ = option.font;
            heights_.clear();
            body_ = QFontMetrics(option.font).height();
        }
        const int shape = index.data(HistoryRowModel::shapeRole).toInt();
        if (shape == HistoryRowModel::headerShape)
            return {0, body_ + 10};
        if (shape == HistoryRowModel::emptyShape)
            return {0, body_ + 8};
        auto found = heights_.constFind(shape);
        // The first record met of a shape is measured for all others that share it, so records of
        // one shape must need the same height. The width of 0 leaves the row's width to the view.
        if (found == heights_.constEnd())
            found = heights_.insert(shape, recordHeight(option.font, index));
        return {0, *found};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& given,
               const QModelIndex& index) const override {
        QStyleOptionViewItem option = given;
        initStyleOption(&option, index);
        const int kind = index.data(HistoryList::kindRole).toInt();
        const QRect box = option.rect.adjusted(8, 0, -8, 0);
        painter->save();
        // Only records get the selection background; headers and empty notes are drawn the same
        // whatever their state.
        if (kind == HistoryList::record && (option.state & QStyle::State_Selected)) {
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(option.palette.color(QPalette::Highlight));
            painter->drawRoundedRect(option.rect.adjusted(2, 1, -2, -1), 6, 6);
        }
        const bool selected =
            kind == HistoryList::record && (option.state & QStyle::State_Selected);
        const QColor text = selected ? option.palette.color(QPalette::HighlightedText)
                                     : option.palette.color(QPalette::Text);
        const QColor muted = selected ? text : secondaryColor(option.palette);
        const QString name = index.data(Qt::DisplayRole).toString();
        if (kind == HistoryList::header) {
            QFont font = option.font;
            font.setWeight(QFont::DemiBold);
            font.setPointSizeF(font.pointSizeF() * 0.9);
            painter->setFont(font);
            painter->setPen(muted);
            painter->drawText(box, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
                              QFontMetrics(font).elidedText(name, Qt::ElideRight, box.width()));
        } else if (kind == HistoryList::empty) {
            painter->setFont(option.font);
            painter->setPen(muted);
            painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
        } else {
            const int width = box.width();
            const TextLines title = TextLines::layOut(name, option.font, width, 1);
            const QFont small = detailFont(option.font);
            const TextLines detail =
                TextLines::layOut(index.data(HistoryList::detailRole).toString(), small, width, 1);
            // The same minimum as in recordHeight, so the detail line starts where the measured
            // height expects it, even if the name is empty or its glyphs are low.
            const qreal titleHeight =
                std::max(title.height, qreal(QFontMetrics(option.font).height()));
            painter->setPen(text);
            title.draw(painter, QPointF(box.left(), box.top() + 6), option.font);
            painter->setPen(muted);
            detail.draw(painter, QPointF(box.left(), box.top() + 6 + titleHeight + 3), small);
        }
        painter->restore();
    }

private:
    // A record's two lines, each as tall as the fonts it is drawn in (a Chinese run falls back
    // to a taller font than a Latin one). The name is laid out whole, on one wide line, so a
    // tall glyph past the row's end still counts: the rows of its shape are never too short.
    static int recordHeight(const QFont& font, const QModelIndex& index) {
        // 8192 pixels, far wider than a usual row, so the glyphs beyond the visible part are
        // measured too.
        constexpr int wide = 1 << 13;
        const TextLines name =
            TextLines::layOut(index.data(Qt::DisplayRole).toString(), font, wide, 1);
        const QFont small = detailFont(font);
        const TextLines detail =
            TextLines::layOut(index.data(HistoryList::detailRole).toString(), small, wide, 1);
        // Each line counts at least its font's height, and the sum is rounded up so nothing is
        // cut. The 22 covers 6 above the name, 3 between the lines and 13 below: lines of 20 and
        // 17 give a row of 59, with the detail drawn from 29 to 46.
        return int(std::ceil(std::max(name.height, qreal(QFontMetrics(font).height())) +
                             std::max(detail.height, qreal(QFontMetrics(small).height())))) +
               22;
    }
    static QFont detailFont(const QFont& base) {
        QFont font = base;
        font.setPointSizeF(base.pointSizeF() * 0.85);
        return font;
    }

    // Heights of the record shapes in `font_`; a change of font measures them anew.
    mutable std::optional<QFont> font_;
    // Height of one line in `font_`, from which the header and empty rows get their fixed heights.
    mutable int body_ = 0;
    mutable QHash<int, int> heights_;
};

} // namespace

HistoryList::HistoryList(QWidget* parent) : QListView(parent), model_(new HistoryRowModel(this)) {
    setObjectName(QStringLiteral("historyList"));
    installAccessible<HistoryList, PaintedItemsAccessible>();
    // Has to come before the connections below, because setting the model creates the selection
    // model they listen to.
    setModel(model_);
    setItemDelegate(new RowDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(false);
    setFrameShape(QFrame::NoFrame);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Scrolling by pixel makes the scroll bar's value a distance, which take saves and puts back
    // when the rows are replaced.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Set while take puts new rows and their selection in place; the caller already knows that
        // selection, so it is not reported back.
        if (showing_)
            return;
        const QModelIndexList selected = selectionModel()->selectedIndexes();
        if (selected.isEmpty())
            emit recordSelected(std::nullopt);
        else
            emit recordSelected(QUuid(selected.first().data(idRole).toString()));
    });
    // New rows are new objects to assistive technology; the old ones go.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { shownRowsMoved(true); });
    // The point comes in viewport coordinates, as indexAt expects. Headers, empty notes and the
    // space below the rows ask for no menu.
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        const QModelIndex index = indexAt(point);
        if (index.isValid() && index.data(kindRole).toInt() == record)
            emit menuRequested(QUuid(index.data(idRole).toString()),
                               viewport()->mapToGlobal(point));
    });
}

HistoryList::~HistoryList() {
    // The row objects name no object of their own, so nothing else would drop them.
    PaintedItemAccessible::drop(rowAccessibles_);
}

// Three cases: the same rows are already being prepared, so just the selection to apply is
// replaced; the rows are shown or few, so they are taken now; or a worker measures the shapes
// first. Until that is done the list keeps its present rows. The lessons are compared by the
// address of their shared data, which is quick but treats an equal copy held elsewhere as
// different.
void HistoryList::show(const HistoryRows& rows, const std::optional<QUuid>& selected) {
    if (pending_ && pending_->rows.rows == rows.rows && pending_->rows.showDate == rows.showDate &&
        pending_->rows.lessons.constData() == rows.lessons.constData()) {
        pending_->selected = selected;
        return;
    }
    if (model_->shows(rows) || rows.rows.size() < preparedApart) {
        // Forgets a preparation still under way, so its late result cannot replace these newer
        // rows.
        pending_.reset();
        take(rows, {}, selected);
        return;
    }
    // Every row's shape reads its record's name: for a long list (twenty thousand records
    // arriving) that is done on a worker, and the rows then taken in at once.
    const quint64 serial = ++preparations_;
    pending_ = Pending{rows, selected, serial};
    // A QPromise can be moved but not copied; the shared pointer lets a copyable lambda carry it
    // to the worker.
    auto promise = std::make_shared<QPromise<QList<int>>>();
    QFuture<QList<int>> future = promise->future();
    promise->start();
    auto* watcher = new QFutureWatcher<QList<int>>(this);
    // Runs on the list's own thread. With the list as context and as the watcher's parent, nothing
    // is called once the list is gone.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, serial] {
        watcher->deleteLater();
        // A later show has either cleared the pending rows or given them a new serial: if request
        // 4 ends after request 5 began, its shapes are dropped here. A promise that ended without
        // a result is also passed over.
        if (!pending_ || pending_->serial != serial || watcher->future().resultCount() == 0)
            return;
        // Emptied before the rows are taken, so a call to show that take might lead to does not
        // find a finished preparation.
        const Pending pending = *std::exchange(pending_, std::nullopt);
        take(pending.rows, watcher->future().takeResult(), pending.selected);
    });
    watcher->setFuture(future);
    // The worker has its own copy of the rows and touches no widget. The fixed name is worded
    // here, before the start, so the interface language is not read on the worker.
    QThreadPool::globalInstance()->start(
        [promise, rows, unscheduled = displayLessonName(QStringLiteral("未排课"))] {
            promise->addResult(HistoryRowModel::shapesOf(rows, unscheduled));
            promise->finish();
        });
}

void HistoryList::take(const HistoryRows& rows, QList<int> shapes,
                       const std::optional<QUuid>& selected) {
    showing_ = true;
    if (!model_->shows(rows)) {
        // Read before the rows are replaced, as the reset makes the view lay itself out anew.
        const int scroll = verticalScrollBar()->value();
        model_->setRows(rows, std::move(shapes));
        // A list on screen is laid out now, so it keeps its place; a hidden one when shown.
        if (isVisible()) {
            // The scroll bar limits its value to the range of the last layout, so the layout has
            // to run before the old value is put back. If the new rows scroll no further than 900,
            // an old value of 1200 ends at 900.
            executeDelayedItemsLayout();
            verticalScrollBar()->setValue(scroll);
        }
    }
    // Comes after the new rows, since a model reset clears the selection and the id must be looked
    // up among the rows now shown.
    select(selected);
    showing_ = false;
}

// Changes the selection only if it differs, so repeated calls send no events. An id that is not in
// the list clears it. The current row is left as it is, so the view does not scroll to the
// selection.
void HistoryList::select(const std::optional<QUuid>& selected) {
    const QModelIndex wanted = selected ? indexOf(*selected) : QModelIndex();
    const QModelIndexList current = selectionModel()->selectedIndexes();
    if (wanted.isValid() && (current.size() != 1 || current.first() != wanted))
        selectionModel()->select(wanted, QItemSelectionModel::ClearAndSelect);
    else if (!wanted.isValid() && !current.isEmpty())
        selectionModel()->clearSelection();
}

int HistoryList::count() const {
    return model_->rowCount();
}

QModelIndex HistoryList::indexOf(const QUuid& id) const {
    const int row = model_->rowOf(id);
    return row < 0 ? QModelIndex() : model_->index(row);
}

// Gives the first row on screen and the number of rows, found by asking which rows lie at the top
// and bottom edges: rows 12 to 20 give {12, 9}. A hidden or empty list gives {0, 0}, a range that
// holds no row, so callers need no special case.
std::pair<int, int> HistoryList::shownRows() const {
    const int rows = model_->rowCount();
    if (!isVisible() || rows == 0)
        return {0, 0};
    // The rows' places are known once a pending layout has run (it runs before the next paint
    // anyway).
    const_cast<HistoryList*>(this)->executeDelayedItemsLayout();
    const QRect area = viewport()->rect();
    const QModelIndex top = indexAt(QPoint(area.center().x(), area.top()));
    if (!top.isValid())
        return {0, 0};
    const QModelIndex bottom = indexAt(QPoint(area.center().x(), area.bottom()));
    // With nothing at the bottom edge the rows end above it, so the last row of the model is the
    // last one shown.
    const int last = bottom.isValid() ? bottom.row() : rows - 1;
    return {top.row(), last - top.row() + 1};
}

int HistoryList::accessibleItemAt(const QPoint& point) const {
    // The point is relative to the list, while indexAt wants it relative to the viewport. The
    // answer is a model row, the same key the row objects are stored under.
    const QModelIndex index = indexAt(viewport()->mapFrom(this, point));
    return index.isValid() ? index.row() : -1;
}

int HistoryList::accessibleFocusItem() const {
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

PaintedItemAccessible* HistoryList::makeAccessibleItem(int key) {
    return makeHistoryRowAccessible(this, key);
}

// Does for assistive technology what a click does: showing_ is not set, so a change of selection
// is reported through recordSelected. Other kinds of row do nothing.
void HistoryList::press(int row) {
    const QModelIndex index = model_->index(row);
    if (index.isValid() && index.data(kindRole).toInt() == record)
        setCurrentIndex(index); // a single-selection list selects its current row
}

void HistoryList::openMenu(int row) {
    const QModelIndex index = model_->index(row);
    // Without a pointer position to go by, the menu is asked for at the middle of the row.
    if (index.isValid() && index.data(kindRole).toInt() == record)
        emit menuRequested(QUuid(index.data(idRole).toString()),
                           viewport()->mapToGlobal(visualRect(index).center()));
}

void HistoryList::holdMenu(QMenu* menu, const QUuid& id) {
    // One menu is held at a time, so an earlier one is closed before its record is replaced.
    if (menu_ && menu_ != menu)
        menu_->close();
    menu_ = menu;
    menuRecord_ = id;
    // The callback keeps a guarded pointer, as it may be called after the list is gone, and the
    // record's id rather than its row, which may change while the menu is open.
    MenuAccessible::holdAsContextMenu(menu, [list = QPointer<HistoryList>(this), id] {
        if (!list)
            return static_cast<QAccessibleInterface*>(nullptr);
        const std::pair<int, int> shown = list->shownRows();
        const int row = list->model_->rowOf(id);
        if (row < shown.first || row >= shown.first + shown.second)
            return static_cast<QAccessibleInterface*>(nullptr);
        // Children count from the first row on screen: with rows from 12 shown, row 15 is child 3.
        return QAccessible::queryAccessibleInterface(list)->child(row - shown.first);
    });
    // The row's one child comes and goes with the menu.
    const auto reordered = [this, id] {
        if (QAccessible::isActive())
            sendRowEvent(QAccessible::ObjectReorder, model_->rowOf(id));
    };
    connect(menu, &QMenu::aboutToShow, this, reordered);
    connect(menu, &QMenu::aboutToHide, this, reordered);
}

QMenu* HistoryList::menuOf(int row) const {
    // The record is looked up again on each call, so the answer holds after rows have moved. A
    // hidden menu counts as none.
    return menu_ && menu_->isVisible() && model_->rowOf(menuRecord_) == row ? menu_.data()
                                                                            : nullptr;
}

// Brings the row objects in line with what is on screen. When the rows themselves changed, every
// object goes, because its key, a row number, may now mean another record.
void HistoryList::shownRowsMoved(bool rowsChanged) {
    if (rowsChanged)
        PaintedItemAccessible::drop(rowAccessibles_);
    // A context menu stands beside its row: it goes when the row leaves the screen.
    if (menu_ && menu_->isVisible()) {
        const std::pair<int, int> shown = shownRows();
        const int row = model_->rowOf(menuRecord_);
        if (row < shown.first || row >= shown.first + shown.second)
            menu_->close();
    }
    // The objects of rows that left the screen go whether or not a screen reader listens now.
    const std::pair<int, int> shown = shownRows();
    // A small scroll that shows the same rows ends here, so assistive technology is not told of a
    // change that did not happen.
    if (!rowsChanged && shown == announced_)
        return;
    announced_ = shown;
    // Objects of rows that are still on screen are kept, so a screen reader can hold on to them
    // while the list scrolls.
    PaintedItemAccessible::drop(rowAccessibles_, [&](int row) {
        return row < shown.first || row >= shown.first + shown.second;
    });
    if (QAccessible::isActive()) {
        QAccessibleEvent reordered(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&reordered);
    }
}

void HistoryList::sendRowEvent(QAccessible::Event type, int row) {
    if (!QAccessible::isActive())
        return;
    const std::pair<int, int> shown = shownRows();
    // A row off the screen has no child number, and a row of -1 for a record no longer listed is
    // below any range, so both send nothing.
    if (row < shown.first || row >= shown.first + shown.second)
        return;
    QAccessibleEvent event(this, type);
    event.setChild(row - shown.first);
    QAccessible::updateAccessibility(&event);
}

void HistoryList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // QListView's own would name the row by its place in the model; the base scrolls the row
    // into view, then it is told as the row on screen it has become.
    QAbstractItemView::currentChanged(current, previous);
    if (current.isValid() && hasFocus()) {
        // Updates the shown range first, since the event's child number is counted from it and the
        // base call may just have scrolled.
        shownRowsMoved();
        sendRowEvent(QAccessible::Focus, current.row());
    }
}

void HistoryList::selectionChanged(const QItemSelection& selected,
                                   const QItemSelection& deselected) {
    // Calls past QListView on purpose, as in currentChanged: its own version would send these
    // events with model rows as child numbers.
    QAbstractItemView::selectionChanged(selected, deselected);
    shownRowsMoved();
    // value(0) gives an invalid index for an empty list, so a selection made from nothing sends no
    // removal and a cleared one no addition.
    if (const QModelIndex added = selected.indexes().value(0); added.isValid())
        sendRowEvent(QAccessible::SelectionAdd, added.row());
    if (const QModelIndex removed = deselected.indexes().value(0); removed.isValid())
        sendRowEvent(QAccessible::SelectionRemove, removed.row());
}

void HistoryList::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    shownRowsMoved();
}

void HistoryList::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    shownRowsMoved();
}

void HistoryList::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    shownRowsMoved();
}

// A hidden list has no rows on screen, so this drops the row objects and closes a menu still open
// beside a row.
void HistoryList::hideEvent(QHideEvent* event) {
    QListView::hideEvent(event);
    shownRowsMoved();
}

void HistoryList::changeEvent(QEvent* event) {
    // The headers and fixed names are worded in the interface language, and may change shape.
    if (event->type() == QEvent::LanguageChange)
        model_->reread();
    QListView::changeEvent(event);
}

} // namespace parvane
