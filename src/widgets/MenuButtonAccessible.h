#pragma once

#include <QAccessibleWidget>

class QMenu;

namespace parvane {

class MenuButton;

/// What assistive technology sees of a `MenuButton`: a menu button named by its accessible name
/// or its text, with a popup, expanded while its menu is open; its one child is the menu (Qt's
/// own popup menu interface, with the items and their checked states). Its press and show-menu
/// actions open the menu after the request is answered. Main thread only.
class MenuButtonAccessible : public QAccessibleWidget {
public:
    explicit MenuButtonAccessible(MenuButton* button);

    /// Installs the interface factory for menu buttons (once per process).
    static void install();

    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

private:
    MenuButton* button() const;
    QMenu* menu() const;
};

} // namespace parvane
