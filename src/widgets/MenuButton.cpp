#include "widgets/MenuButton.h"

#include "widgets/MenuAccessible.h"
#include "widgets/MenuButtonAccessible.h"

#include <QActionEvent>
#include <QMenu>
#include <QPointer>
#include <QTimer>

namespace parvane {
MenuButton::MenuButton(QWidget* parent) : QToolButton(parent) {
    MenuButtonAccessible::install();
    MenuAccessible::install();
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
}

void MenuButton::openMenuLater() {
    QTimer::singleShot(0, this, [self = QPointer<MenuButton>(this)] {
        if (self && self->menu() && self->isEnabled() && !self->menu()->isVisible())
            self->showMenu();
    });
}

void MenuButton::actionEvent(QActionEvent* event) {
    QToolButton::actionEvent(event);
    // The button holds its menu as an action. The menu becomes the button's child, so that it is
    // read as the button's; an item triggered while the menu stays open (an accessible press does
    // not go through the menu's own mouse and key handling) closes it.
    if (event->type() == QEvent::ActionAdded && event->action()->menu() &&
        event->action()->menu() == menu()) {
        if (menu()->parentWidget() != this) {
            menu()->setParent(this, menu()->windowFlags());
            MenuAccessible::adopt(menu());
        }
        connect(menu(), &QMenu::triggered, this, &MenuButton::closeMenu, Qt::UniqueConnection);
    }
}

void MenuButton::closeMenu() {
    QMenu* shown = menu();
    if (!shown)
        return;
    // The submenus open below it too, as choosing an item with the pointer does.
    for (QMenu* submenu : shown->findChildren<QMenu*>())
        if (submenu->isVisible())
            submenu->hide();
    shown->hide();
}

} // namespace parvane
