#pragma once

#include <QAccessibleWidget>
#include <functional>

class QMenu;

namespace parvane {

/// What assistive technology sees of the menu of a `MenuButton`, of a context menu held for what
/// it was opened on, and of their submenus: a popup menu whose children are its items, each
/// named by its text, disabled with its action, with a press action (a show-menu action for a
/// submenu's item, whose one child is the submenu). A checkable item is a check box, one of an
/// exclusive group a radio button, checked as its action is and told when that changes, with a
/// toggle action as well. Qt reads a popup menu as a child of the application that the
/// application does not list; this menu's parent is its button (or what its holder names), and
/// a submenu's is its item, so the tree reads the same downwards and upwards. Main thread only.
class MenuAccessible : public QAccessibleWidget {
public:
    explicit MenuAccessible(QMenu* menu);

    /// Installs the interface factory for such menus and their items (once per process).
    static void install();
    /// Makes `menu`, a context menu, read as a child of the object `holder` gives at each
    /// reading (a painted row, which may be made anew while the menu is open), for as long as
    /// the menu lives; that object lists the menu as its child while it is open. An item chosen
    /// through its accessible press action closes the menu, as a click on it does. Before the
    /// menu is shown.
    static void holdAsContextMenu(QMenu* menu, std::function<QAccessibleInterface*()> holder);
    /// Whether `menu` is read through this interface: the menu of a menu button, a held context
    /// menu, or a submenu of one.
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
