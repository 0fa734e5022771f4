/*
 * Presents the list's rows on screen as accessible children and passes a row's actions back to the
 * list. Child positions count from the first shown row, while a row object stores its row in the
 * model, so shownRows() supplies the offset between the two. Row objects are made on demand and
 * registered with Qt, and their ids sit in a table the list owns, so a row keeps answering with
 * the same object until its id is dropped. A row object caches no text, geometry or state; it
 * reads them from the list at each call.
 */
#include "pages/history/HistoryListAccessible.h"

#include "pages/history/HistoryList.h"
#include "pages/history/HistoryRowModel.h"

#include <QItemSelectionModel>
#include <QWidget>
#include <QWindow>

namespace parvane {
namespace {

QAccessibleInterface* makeListInterface(const QString& className, QObject* object) {
    // Qt passes the class name as the meta-object has it, namespace included. Returning nullptr
    // for other names lets Qt go on to its other factories.
    if (className == QLatin1String("parvane::HistoryList") && object && object->isWidgetType())
        return new HistoryListAccessible(static_cast<HistoryList*>(object));
    return nullptr;
}

} // namespace

HistoryListAccessible::HistoryListAccessible(HistoryList* list)
    : QAccessibleWidget(list, QAccessible::List) {}

void HistoryListAccessible::install() {
    // The initialiser of a local static runs once, so repeated calls leave one factory installed.
    static const bool installed = [] {
        QAccessible::installFactory(makeListInterface);
        return true;
    }();
    (void)installed;
}

HistoryList* HistoryListAccessible::list() const {
    return static_cast<HistoryList*>(widget());
}

int HistoryListAccessible::childCount() const {
    return list()->shownRows().second;
}

// With shownRows() at {40, 12}, index 3 is model row 43 and index 12 is out of range.
QAccessibleInterface* HistoryListAccessible::child(int index) const {
    HistoryList* rows = list();
    const auto [first, count] = rows->shownRows();
    if (index < 0 || index >= count)
        return nullptr;
    const int row = first + index;
    QHash<int, unsigned>& made = rows->rowAccessibles();
    // An id whose interface Qt no longer knows falls through; the insert below then replaces the
    // stale id.
    if (const auto found = made.constFind(row); found != made.constEnd())
        if (QAccessibleInterface* known = QAccessible::accessibleInterface(*found))
            return known;
    auto* created = new HistoryRowAccessible(rows, row);
    made.insert(row, QAccessible::registerAccessibleInterface(created));
    return created;
}

// The reverse of child(): with {40, 12} shown, row 43 gives 3 and row 52 gives -1. Role and parent
// are checked before the cast to the row type.
int HistoryListAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (!child || child->role() != QAccessible::ListItem || child->parent() != this)
        return -1;
    const auto [first, count] = list()->shownRows();
    const int row = static_cast<const HistoryRowAccessible*>(child)->row();
    return row >= first && row < first + count ? row - first : -1;
}

QAccessibleInterface* HistoryListAccessible::childAt(int x, int y) const {
    HistoryList* rows = list();
    const QModelIndex index = rows->indexAt(rows->viewport()->mapFromGlobal(QPoint(x, y)));
    const auto [first, count] = rows->shownRows();
    if (!index.isValid() || index.row() < first || index.row() >= first + count)
        return nullptr;
    return child(index.row() - first);
}

QAccessibleInterface* HistoryListAccessible::focusChild() const {
    HistoryList* rows = list();
    const QModelIndex current = rows->currentIndex();
    const auto [first, count] = rows->shownRows();
    if (!rows->hasFocus() || !current.isValid() || current.row() < first ||
        current.row() >= first + count)
        return nullptr;
    return child(current.row() - first);
}

// The guarded pointer turns null when the list is destroyed, and the upper bound catches a model
// that has become shorter than this row.
bool HistoryRowAccessible::isValid() const {
    return list_ && row_ >= 0 && row_ < list_->count();
}

bool HistoryRowAccessible::isRecord() const {
    return isValid() &&
           list_->rows()->index(row_).data(HistoryList::kindRole).toInt() == HistoryList::record;
}

QWindow* HistoryRowAccessible::window() const {
    return list_ ? list_->window()->windowHandle() : nullptr;
}

QAccessibleInterface* HistoryRowAccessible::parent() const {
    return list_ ? QAccessible::queryAccessibleInterface(list_.data()) : nullptr;
}

QString HistoryRowAccessible::text(QAccessible::Text t) const {
    if (!isValid())
        return {};
    const QModelIndex index = list_->rows()->index(row_);
    if (t == QAccessible::Name)
        return index.data(Qt::DisplayRole).toString();
    if (t == QAccessible::Description)
        return index.data(HistoryList::detailRole).toString();
    return {};
}

QRect HistoryRowAccessible::rect() const {
    if (!isValid())
        return {};
    // visualRect() is in viewport coordinates, so the corner is mapped to the screen; the size
    // needs no mapping.
    const QRect row = list_->visualRect(list_->rows()->index(row_));
    return QRect(list_->viewport()->mapToGlobal(row.topLeft()), row.size());
}

QAccessible::State HistoryRowAccessible::state() const {
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    state.invisible = !list_->isVisible();
    // Headers and empty rows stop here: they are reported as neither focusable nor selectable.
    if (!isRecord())
        return state;
    const QModelIndex index = list_->rows()->index(row_);
    state.focusable = true;
    state.selectable = true;
    state.selected = list_->selectionModel()->isSelected(index);
    state.focused = list_->hasFocus() && list_->currentIndex() == index;
    return state;
}

void* HistoryRowAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The class has two bases, so the pointer must be converted to the action base before it
    // becomes a void pointer.
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
}

QStringList HistoryRowAccessible::actionNames() const {
    if (!isRecord())
        return {};
    return {pressAction(), showMenuAction()};
}

void HistoryRowAccessible::doAction(const QString& actionName) {
    if (!isRecord())
        return;
    if (actionName == pressAction())
        list_->press(row_);
    else if (actionName == showMenuAction())
        list_->openMenu(row_);
}

} // namespace parvane
