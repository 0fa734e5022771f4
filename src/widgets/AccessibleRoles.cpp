/*
 * Gives marked widgets their own reading for assistive technology. `readAs` and `readWithRole`
 * store the wanted role in a dynamic property of the widget, and one factory, installed once per
 * process, looks at that property when Qt asks for an accessible interface. Both functions install
 * the factory, then set the mark, then drop an interface that does not fit; that last step can
 * itself make Qt build one, so it has to follow the other two.
 */
#include "widgets/AccessibleRoles.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QSplitter>
#include <QVariant>
#include <functional>
#include <mutex>

namespace parvane {
namespace {

// The dynamic properties that mark a widget's reading; a property goes with its widget.
constexpr char buttonRoleProperty[] = "parvaneButtonRole";
constexpr char groupRoleProperty[] = "parvaneGroupRole";

// U+FFFC holds the place of a literal ampersand while the mnemonic marks are removed: "Save &&
// &Quit" loses its single "&" and ends as "Save & Quit".
QString withoutMnemonic(QString text) {
    // "&&" is a literal ampersand; a single "&" marks the mnemonic.
    text.replace(QStringLiteral("&&"), QString(QChar::ObjectReplacementCharacter));
    text.remove(QLatin1Char('&'));
    text.replace(QChar::ObjectReplacementCharacter, QLatin1Char('&'));
    return text;
}

class ButtonRoleAccessible final : public QAccessibleWidget {
public:
    ButtonRoleAccessible(QAbstractButton* button, ButtonRole role)
        : QAccessibleWidget(button, accessibleRole(role)), kind_(role) {}

    // Static because the constructor calls it to initialize the base class, before this object
    // exists in full.
    static QAccessible::Role accessibleRole(ButtonRole role) {
        switch (role) {
        case ButtonRole::choice:
            return QAccessible::RadioButton;
        case ButtonRole::pageTab:
            return QAccessible::PageTab;
        case ButtonRole::disclosure:
            break;
        }
        return QAccessible::Button;
    }

    // A button with neither accessible name nor text falls through to Qt's own answer. A tool tip
    // equal to the name gives an empty description, so the same words are not read twice.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            QString name = button()->accessibleName();
            if (name.isEmpty())
                name = withoutMnemonic(button()->text());
            if (!name.isEmpty())
                return name;
        }
        if (t == QAccessible::Description && button()->accessibleDescription().isEmpty()) {
            const QString tip = button()->toolTip();
            return tip == text(QAccessible::Name) ? QString() : tip;
        }
        return QAccessibleWidget::text(t);
    }

    // Read from the button at each call, so nothing here has to be kept in step with its check.
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (button()->isDown())
            state.pressed = true;
        const bool on = button()->isChecked();
        switch (kind_) {
        case ButtonRole::choice:
            state.checkable = true;
            state.checked = on;
            break;
        case ButtonRole::pageTab:
            state.selectable = true;
            state.selected = on;
            break;
        case ButtonRole::disclosure:
            state.expandable = true;
            state.expanded = on;
            state.collapsed = !on;
            break;
        }
        return state;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (button()->isEnabled()) {
            names << pressAction();
            if (kind_ == ButtonRole::choice)
                names << toggleAction();
        }
        return names + QAccessibleWidget::actionNames();
    }

    // The press action ends here even on a disabled button: it does nothing and is not passed on
    // to the base class.
    void doAction(const QString& actionName) override {
        if (actionName == pressAction() ||
            (kind_ == ButtonRole::choice && actionName == toggleAction())) {
            // A click, as the pointer gives: the button decides what its check becomes.
            if (button()->isEnabled())
                button()->click();
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

    QStringList keyBindingsForAction(const QString& actionName) const override {
        if (actionName == pressAction() || actionName == toggleAction())
            return {QKeySequence(Qt::Key_Space).toString(QKeySequence::NativeText)};
        return QAccessibleWidget::keyBindingsForAction(actionName);
    }

    // Lets `readAs` compare the kind itself; the Qt role would not do, since a disclosure reports
    // the same `Button` role as a plain push button.
    ButtonRole kind() const { return kind_; }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }

    ButtonRole kind_;
};

// The class name is ignored, as the mark alone decides. A button mark wins over a group mark, and
// a null return leaves the object to the other factories Qt asks.
QAccessibleInterface* factory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    const QVariant button = widget->property(buttonRoleProperty);
    if (button.isValid())
        if (auto* clickable = qobject_cast<QAbstractButton*>(widget))
            return new ButtonRoleAccessible(clickable, ButtonRole(button.toInt()));
    const QVariant group = widget->property(groupRoleProperty);
    if (group.isValid())
        return new QAccessibleWidget(widget, QAccessible::Role(group.toInt()));
    return nullptr;
}

void install() {
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(factory); });
}

// An interface made for `widget` before it was marked (or marked otherwise) is dropped, so the
// next reading makes the one of its mark. Qt makes one at the first change it tells of (a text
// set), whether or not a tool reads.
void dropMade(QWidget* widget, const std::function<bool(QAccessibleInterface*)>& fits) {
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
    if (made && !fits(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace

void readAs(QAbstractButton* button, ButtonRole role) {
    install();
    // Read before the property is set: a button marked a second time already has the connection
    // below, and another would tell each change twice.
    const bool marked = button->property(buttonRoleProperty).isValid();
    button->setProperty(buttonRoleProperty, int(role));
    dropMade(button, [role](QAccessibleInterface* made) {
        // The cast gives null for an interface of another class, such as Qt's own for a button, so
        // that one is dropped too.
        const auto* read = dynamic_cast<ButtonRoleAccessible*>(made);
        return read && read->kind() == role;
    });
    if (marked)
        return;
    // The button's own check tells of a checked state; a page tab's is told as its selection,
    // a disclosure's as its expansion.
    QObject::connect(button, &QAbstractButton::toggled, button, [button] {
        // The role is looked up at each toggle rather than captured, so the one connection stays
        // right after the button is marked otherwise.
        const ButtonRole now = ButtonRole(button->property(buttonRoleProperty).toInt());
        if (now == ButtonRole::pageTab) {
            QAccessibleEvent event(button, QAccessible::Selection);
            QAccessible::updateAccessibility(&event);
        } else if (now == ButtonRole::disclosure) {
            // These flags name what changed, not the new values: expanded and collapsed flip
            // together, so both are set whichever way the button went.
            QAccessible::State changed;
            changed.expanded = true;
            changed.collapsed = true;
            QAccessibleStateChangeEvent event(button, changed);
            QAccessible::updateAccessibility(&event);
        }
    });
}

void readWithRole(QWidget* widget, QAccessible::Role role) {
    install();
    widget->setProperty(groupRoleProperty, int(role));
    dropMade(widget, [role](QAccessibleInterface* made) { return made->role() == role; });
}

void readHandlesAsSeparators(QSplitter* splitter) {
    // A splitter has one handle per widget, so three widgets give handles 0 to 2; handle 0 stays
    // hidden but is marked like the rest.
    for (int i = 0; i < splitter->count(); ++i)
        readWithRole(splitter->handle(i), QAccessible::Separator);
}

} // namespace parvane
