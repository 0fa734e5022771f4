#pragma once

#include "widgets/PaintedItemAccessible.h"

#include <QAccessibleWidget>
#include <QHash>
#include <utility>

namespace parvane {

/// What a widget that paints its items (rather than holding them as widgets) tells assistive
/// technology through `PaintedItemsAccessible`. Items are named by keys that run on by one.
class PaintsItems {
public:
    virtual ~PaintsItems() = default;
    /// The widget's role (a list, a group of buttons).
    virtual QAccessible::Role accessibleRole() const = 0;
    /// The items that are its children now: the first one's key and how many.
    virtual std::pair<int, int> accessibleItems() const = 0;
    /// The key of the item at a point of the widget; -1 for none.
    virtual int accessibleItemAt(const QPoint& point) const = 0;
    /// The key of the item the keys act on while the widget has focus; -1 for none.
    virtual int accessibleFocusItem() const = 0;
    /// The objects made so far by key, which the widget drops (`PaintedItemAccessible::drop`).
    virtual QHash<int, unsigned>& accessibleObjects() = 0;
    /// A new object for the item of `key`.
    virtual PaintedItemAccessible* makeAccessibleItem(int key) = 0;
};

/// The interface of a widget that `PaintsItems`: its children are the items it names, each
/// object made on first request and kept by the widget. Main thread only.
class PaintedItemsAccessible : public QAccessibleWidget {
public:
    /// `widget` also `PaintsItems`.
    explicit PaintedItemsAccessible(QWidget* widget);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

private:
    /// The child index of an item's key; -1 when it is not a child.
    int indexOfKey(int key) const;

    PaintsItems* items_;
};

} // namespace parvane
