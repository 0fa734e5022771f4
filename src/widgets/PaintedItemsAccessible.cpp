/*
 * Presents a widget's painted items as its accessible children, translating between child indexes,
 * the widget's keys and points on the screen. The range of items is read from the widget on each
 * call, so the same key may have another index once the range moves.
 */
#include "widgets/PaintedItemsAccessible.h"

namespace parvane {

PaintedItemsAccessible::PaintedItemsAccessible(QWidget* widget)
    : QAccessibleWidget(widget, dynamic_cast<PaintsItems*>(widget)->accessibleRole()),
      items_(dynamic_cast<PaintsItems*>(widget)) {}

int PaintedItemsAccessible::indexOfKey(int key) const {
    const auto [first, count] = items_->accessibleItems();
    // With a first key of 5 and 3 items, key 7 has index 2 and key 8 gives -1.
    return key >= first && key < first + count ? key - first : -1;
}

int PaintedItemsAccessible::childCount() const {
    return items_->accessibleItems().second;
}

QAccessibleInterface* PaintedItemsAccessible::child(int index) const {
    const auto [first, count] = items_->accessibleItems();
    if (index < 0 || index >= count)
        return nullptr;
    const int key = first + index;
    return PaintedItemAccessible::keep(items_->accessibleObjects(), key,
                                       [&] { return items_->makeAccessibleItem(key); });
}

int PaintedItemsAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // Painted items have no object, and their parent is this interface; both are checked before
    // the cast below, which checks nothing itself.
    if (!child || child->object() || child->parent() != this)
        return -1;
    return indexOfKey(static_cast<const PaintedItemAccessible*>(child)->key());
}

QAccessibleInterface* PaintedItemsAccessible::childAt(int x, int y) const {
    // No item at the point gives a negative index, which `child` turns into null.
    return child(indexOfKey(items_->accessibleItemAt(widget()->mapFromGlobal(QPoint(x, y)))));
}

QAccessibleInterface* PaintedItemsAccessible::focusChild() const {
    return widget()->hasFocus() ? child(indexOfKey(items_->accessibleFocusItem())) : nullptr;
}

} // namespace parvane
