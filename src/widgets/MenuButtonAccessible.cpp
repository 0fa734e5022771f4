/*
 * Answers assistive technology's questions about a `MenuButton` from the live widget: each reading
 * asks the button for its menu again, so a menu given or taken away later is seen at once. Without
 * a menu there is no child and no popup state. Requests to act go the other way, to the button's
 * `openMenuLater`, which returns before the menu opens.
 */
#include "widgets/MenuButtonAccessible.h"

#include "widgets/AccessibleFactory.h"
#include "widgets/MenuButton.h"

#include <QMenu>

namespace parvane {

MenuButtonAccessible::MenuButtonAccessible(MenuButton* button)
    : QAccessibleWidget(button, QAccessible::ButtonMenu) {}

void MenuButtonAccessible::install() {
    installAccessible<MenuButton, MenuButtonAccessible>();
}

MenuButton* MenuButtonAccessible::button() const {
    return static_cast<MenuButton*>(widget());
}

QMenu* MenuButtonAccessible::menu() const {
    return button()->menu();
}

QAccessible::Role MenuButtonAccessible::role() const {
    return QAccessible::ButtonMenu;
}

QAccessible::State MenuButtonAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    if (button()->isDown())
        state.pressed = true;
    // Expanded and collapsed are set as opposites from the menu's visibility; a button without a
    // menu sets neither, nor is it expandable.
    if (QMenu* shown = menu()) {
        state.hasPopup = true;
        state.expandable = true;
        state.expanded = shown->isVisible();
        state.collapsed = !shown->isVisible();
    }
    return state;
}

QString MenuButtonAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Name) {
        QString name = button()->accessibleName();
        // The mark of the shortcut letter is not read out: "&View" is named "View". With both
        // texts empty, the base class chooses the name.
        if (name.isEmpty())
            name = button()->text().remove(QLatin1Char('&'));
        if (!name.isEmpty())
            return name;
    }
    return QAccessibleWidget::text(t);
}

int MenuButtonAccessible::childCount() const {
    return menu() ? 1 : 0;
}

QAccessibleInterface* MenuButtonAccessible::child(int index) const {
    return index == 0 && menu() ? QAccessible::queryAccessibleInterface(menu()) : nullptr;
}

int MenuButtonAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // Compared by the object behind the interface, so it matches whichever interface stands for
    // the menu.
    return child && menu() && child->object() == menu() ? 0 : -1;
}

QStringList MenuButtonAccessible::actionNames() const {
    QStringList names;
    if (button()->isEnabled() && menu())
        names << showMenuAction() << pressAction();
    return names + QAccessibleWidget::actionNames();
}

void MenuButtonAccessible::doAction(const QString& actionName) {
    // Enabled state and menu are not checked here: `openMenuLater` checks them when its timer
    // fires, as either may change in between.
    if (actionName == showMenuAction() || actionName == pressAction())
        button()->openMenuLater();
    else
        QAccessibleWidget::doAction(actionName);
}

QStringList MenuButtonAccessible::keyBindingsForAction(const QString& actionName) const {
    if (actionName == showMenuAction() || actionName == pressAction())
        return {QKeySequence(Qt::Key_Space).toString(QKeySequence::NativeText)};
    return QAccessibleWidget::keyBindingsForAction(actionName);
}

} // namespace parvane
