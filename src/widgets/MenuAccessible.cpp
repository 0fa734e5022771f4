#include "widgets/MenuAccessible.h"

#include "widgets/MenuButton.h"

#include <QAccessibleActionInterface>
#include <QAction>
#include <QActionGroup>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <mutex>

namespace parvane {
namespace {

// The context menus read as children of what they were opened for, with the interface of that.
QHash<const QMenu*, std::function<QAccessibleInterface*()>>& heldMenus() {
    static QHash<const QMenu*, std::function<QAccessibleInterface*()>> held;
    return held;
}

QString withoutMnemonic(QString text) {
    // "&&" is a literal ampersand; a single "&" marks the mnemonic.
    text.replace(QStringLiteral("&&"), QString(QChar::ObjectReplacementCharacter));
    text.remove(QLatin1Char('&'));
    text.replace(QChar::ObjectReplacementCharacter, QLatin1Char('&'));
    return text;
}

// The menu of ours that holds `action`, if one does.
QMenu* ownerOf(const QAction* action) {
    for (QObject* holder : action->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(holder); menu && MenuAccessible::covers(menu))
            return menu;
    return nullptr;
}

// Whether `action` is one of several of which one is checked (a choice of its exclusive group).
bool isOneOfSeveral(const QAction* action) {
    const QActionGroup* group = action->actionGroup();
    return group && group->exclusionPolicy() != QActionGroup::ExclusionPolicy::None;
}

// One item of a menu: its action, read in the menu that holds it. A checkable item reads as a
// check box, one of an exclusive group as a radio button: a menu item with a checked state
// would read as a command while it is unchecked, since the accessibility bus is told of a
// checked state but not of a checkable one. A change of its checked state is told as it happens.
class MenuItemAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    MenuItemAccessible(QAction* action, QMenu* owner) : action_(action), owner_(owner) {
        QObject::connect(action, &QAction::toggled, action, [action] {
            QAccessible::State changed;
            changed.checked = true;
            QAccessibleStateChangeEvent event(action, changed);
            QAccessible::updateAccessibility(&event);
        });
    }

    bool isValid() const override { return action_ && owner_; }
    QObject* object() const override { return action_; }
    QWindow* window() const override {
        return owner_ && owner_->windowHandle() ? owner_->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(owner_.data());
    }
    int childCount() const override { return action_ && action_->menu() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 && childCount() == 1
                   ? QAccessible::queryAccessibleInterface(action_->menu())
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && childCount() == 1 && child->object() == action_->menu() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        QAccessibleInterface* submenu = child(0);
        return submenu && submenu->rect().contains(x, y) ? submenu : nullptr;
    }
    QString text(QAccessible::Text t) const override {
        if (!action_)
            return {};
        if (t == QAccessible::Name)
            return withoutMnemonic(action_->text());
        if (t == QAccessible::Accelerator && !action_->shortcut().isEmpty())
            return action_->shortcut().toString(QKeySequence::NativeText);
        if (t == QAccessible::Description)
            return action_->toolTip() == withoutMnemonic(action_->text()) ? QString()
                                                                          : action_->toolTip();
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid() || !owner_->isVisible())
            return {};
        const QRect area = owner_->actionGeometry(action_);
        return QRect(owner_->mapToGlobal(area.topLeft()), area.size());
    }
    QAccessible::Role role() const override {
        if (!action_)
            return QAccessible::MenuItem;
        if (action_->isSeparator())
            return QAccessible::Separator;
        if (action_->isCheckable() && !action_->menu())
            return isOneOfSeveral(action_) ? QAccessible::RadioButton : QAccessible::CheckBox;
        return QAccessible::MenuItem;
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid())
            return state;
        if (!owner_->isVisible() || !action_->isVisible())
            state.invisible = true;
        if (owner_->activeAction() == action_)
            state.focused = true;
        state.focusable = !action_->isSeparator();
        if (owner_->style()->styleHint(QStyle::SH_Menu_MouseTracking))
            state.hotTracked = true;
        if (action_->isSeparator() || !action_->isEnabled())
            state.disabled = true;
        if (action_->isCheckable())
            state.checkable = true;
        if (action_->isChecked())
            state.checked = true;
        if (action_->menu())
            state.hasPopup = true;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override {
        if (!action_ || action_->isSeparator() || !action_->isEnabled())
            return {};
        if (action_->menu())
            return {showMenuAction()};
        if (action_->isCheckable())
            return {pressAction(), toggleAction()};
        return {pressAction()};
    }
    void doAction(const QString& name) override {
        if (!isValid() || !action_->isEnabled())
            return;
        const bool toggles = name == toggleAction() && action_->isCheckable();
        if ((name == pressAction() || toggles) && !action_->menu()) {
            // Triggered as a click would: the menu's own signal tells its button to close it.
            action_->trigger();
        } else if (name == showMenuAction() && action_->menu()) {
            if (action_->menu()->isVisible())
                action_->menu()->hide();
            else
                owner_->setActiveAction(action_);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QAction> action_;
    QPointer<QMenu> owner_;
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (className == QLatin1String("QMenu")) {
        auto* menu = qobject_cast<QMenu*>(object);
        return menu && MenuAccessible::covers(menu) ? new MenuAccessible(menu) : nullptr;
    }
    if (className == QLatin1String("QAction")) {
        auto* action = qobject_cast<QAction*>(object);
        QMenu* owner = action ? ownerOf(action) : nullptr;
        return owner ? new MenuItemAccessible(action, owner) : nullptr;
    }
    return nullptr;
}

} // namespace

MenuAccessible::MenuAccessible(QMenu* menu) : QAccessibleWidget(menu, QAccessible::PopupMenu) {}

void MenuAccessible::install() {
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(factory); });
}

void MenuAccessible::holdAsContextMenu(QMenu* menu, std::function<QAccessibleInterface*()> holder) {
    install();
    if (!heldMenus().contains(menu)) {
        QObject::connect(menu, &QObject::destroyed, [menu] { heldMenus().remove(menu); });
        // An item triggered while the menu stays open (an accessible press does not go through
        // the menu's own mouse and key handling) closes it, submenus first, as a click does.
        QObject::connect(menu, &QMenu::triggered, menu, [menu] {
            for (QMenu* submenu : menu->findChildren<QMenu*>())
                if (submenu->isVisible())
                    submenu->hide();
            if (menu->isVisible())
                menu->close();
        });
    }
    heldMenus().insert(menu, std::move(holder));
    adopt(menu);
}

bool MenuAccessible::covers(const QMenu* menu) {
    if (heldMenus().contains(menu))
        return true;
    QWidget* holder = menu->parentWidget();
    if (auto* button = qobject_cast<MenuButton*>(holder))
        return button->menu() == menu;
    auto* above = qobject_cast<QMenu*>(holder);
    return above && above->actions().contains(menu->menuAction()) && covers(above);
}

void MenuAccessible::adopt(QMenu* menu) {
    // Qt makes an interface at the first change it tells of (a name or an action set), whether
    // or not a tool reads: one made before the menu was ours goes.
    const auto drop = [](QObject* object) {
        QAccessibleInterface* made = QAccessible::queryAccessibleInterface(object);
        if (made && !dynamic_cast<MenuAccessible*>(made) &&
            !dynamic_cast<MenuItemAccessible*>(made))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    };
    drop(menu);
    for (QAction* action : menu->actions()) {
        drop(action);
        if (action->menu())
            adopt(action->menu());
    }
}

QMenu* MenuAccessible::menu() const {
    return static_cast<QMenu*>(widget());
}

QAccessible::Role MenuAccessible::role() const {
    return QAccessible::PopupMenu;
}

QString MenuAccessible::text(QAccessible::Text t) const {
    QString text = QAccessibleWidget::text(t);
    if (text.isEmpty() && t == QAccessible::Name)
        text = withoutMnemonic(menu()->title());
    return text;
}

QAccessibleInterface* MenuAccessible::parent() const {
    if (const auto held = heldMenus().constFind(menu()); held != heldMenus().constEnd())
        if (QAccessibleInterface* holder = (*held)())
            return holder;
    QWidget* holder = menu()->parentWidget();
    if (qobject_cast<QMenu*>(holder))
        return QAccessible::queryAccessibleInterface(menu()->menuAction());
    return QAccessible::queryAccessibleInterface(holder);
}

int MenuAccessible::childCount() const {
    return int(menu()->actions().size());
}

QAccessibleInterface* MenuAccessible::child(int index) const {
    const QList<QAction*> actions = menu()->actions();
    return index >= 0 && index < actions.size()
               ? QAccessible::queryAccessibleInterface(actions[index])
               : nullptr;
}

int MenuAccessible::indexOfChild(const QAccessibleInterface* child) const {
    return child ? int(menu()->actions().indexOf(qobject_cast<QAction*>(child->object()))) : -1;
}

QAccessibleInterface* MenuAccessible::childAt(int x, int y) const {
    QAction* action = menu()->actionAt(menu()->mapFromGlobal(QPoint(x, y)));
    return action && !action->isSeparator() ? QAccessible::queryAccessibleInterface(action)
                                            : nullptr;
}

} // namespace parvane
