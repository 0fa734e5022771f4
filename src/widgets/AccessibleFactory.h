#pragma once

#include <QAccessible>
#include <QLatin1String>
#include <QObject>

namespace parvane {

/// Makes Qt build an `Interface` (constructed from a `Widget*`) as the accessible interface of
/// every `Widget`, subclasses included, from now on; once per process, whatever the calls.
template <typename Widget, typename Interface> void installAccessible() {
    static const bool installed = [] {
        QAccessible::installFactory(
            [](const QString& className, QObject* object) -> QAccessibleInterface* {
                if (className == QLatin1String(Widget::staticMetaObject.className()) && object &&
                    object->isWidgetType())
                    return new Interface(static_cast<Widget*>(object));
                return nullptr;
            });
        return true;
    }();
    (void)installed;
}

} // namespace parvane
