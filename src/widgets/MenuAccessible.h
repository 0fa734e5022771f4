#pragma once

#include <QAccessibleWidget>

class QMenu;

namespace parvane {

/// What assistive technology sees of the menu of a `MenuButton` and of its submenus: a popup
/// menu whose children are its items, each named by its text, checkable and checked as its
/// action is, disabled with it, with a press action (a show-menu action for a submenu's item,
/// whose one child is the submenu). Qt reads a popup menu as a child of the application that
/// the application does not list; this menu's parent is its button, and a submenu's is its
/// item, so the tree reads the same downwards and upwards. Main thread only.
class MenuAccessible : public QAccessibleWidget {
public:
    explicit MenuAccessible(QMenu* menu);

    /// Installs the interface factory for such menus and their items (once per process).
    static void install();
    /// Whether `menu` is read through this interface: the menu of a menu button, or a submenu
    /// of one.
    static bool covers(const QMenu* menu);
    /// Drops the interfaces made for `menu` and its items before it became a menu button's, so
    /// that they are made anew as this reads them.
    static void adopt(QMenu* menu);

    QAccessible::Role role() const override;
    QString text(QAccessible::Text t) const override;
    QAccessibleInterface* parent() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

private:
    QMenu* menu() const;
};

} // namespace parvane
