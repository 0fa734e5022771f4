/*
 * Turns a change of one stored preference key into a LanguageChange event for each top-level
 * widget; changes of other keys are ignored.
 */
#include "widgets/LanguageChangeRelay.h"

#include "workspace/Preferences.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace parvane {

LanguageChangeRelay::LanguageChangeRelay(Defaults store, QObject* parent)
    : QObject(parent), store_(std::move(store)) {
    // With `this` as context, the connection ends when the relay is destroyed.
    connect(store_.notifier(), &DefaultsNotifier::changed, this, [](const QString& key) {
        if (Preferences::interfaceLanguage.is(key))
            broadcast();
    });
}

void LanguageChangeRelay::broadcast() {
    // A window may close while another relabels itself; guard each one.
    QList<QPointer<QWidget>> windows;
    for (QWidget* top : QApplication::topLevelWidgets())
        windows.append(top);
    for (const QPointer<QWidget>& top : windows) {
        if (!top)
            continue;
        // sendEvent delivers before it returns and takes no ownership, so the event can live on
        // the stack.
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(top, &change);
    }
}

} // namespace parvane
