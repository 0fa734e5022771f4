#include "app/Tallowmere.h"

#include "app/AccountRoot.h"
#include "app/ProgramQuit.h"
#include "platform/SingleInstance.h"
#include "widgets/DesktopFolderOpener.h"
#include "workspace/AccountWorkspace.h"
#include "workspace/InterfaceText.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QVBoxLayout>
#include <mutex>

namespace parvane::Tallowmere {
namespace {

constexpr char windowName[] = "captions";

// A plain widget reads as a filler to assistive tools, even as a top-level window; the
// program's window reads as a window (a frame), so screen readers announce it and list it
// among the desktop's windows.
QAccessibleInterface* windowInterface(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (className != QLatin1String("QWidget") || !widget || !widget->isWindow() ||
        widget->objectName() != QLatin1String(windowName))
        return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Window);
}

// Shows the window over the others, restored from the task bar, with the keyboard's focus.
void bringToFront(QWidget* window) {
    window->show();
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->raise();
    window->activateWindow();
}

} // namespace

std::unique_ptr<QWidget> makeWindow() {
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(windowInterface); });
    auto window = std::make_unique<QWidget>();
    window->setObjectName(QLatin1String(windowName));
    window->setWindowTitle(LL(QStringLiteral("Parvane")));
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AccountRoot(window.get()));
    window->resize(1040, 720);
    return window;
}

AccountRoot* root(QWidget* window) {
    return window ? window->findChild<AccountRoot*>() : nullptr;
}

int run() {
    // One program per data home: a second launch brings the running window to the front and
    // ends before it reads or writes anything.
    SingleInstance instance(AccountWorkspace::applicationSupport());
    if (!instance.first()) {
        (void)instance.activateRunning(std::chrono::seconds(10));
        return 0;
    }
    // Folders ("Open the records folder") open in the desktop's file manager.
    FolderOpener::install(std::make_shared<DesktopFolderOpener>());
    const std::unique_ptr<QWidget> window = makeWindow();
    QObject::connect(&instance, &SingleInstance::activationRequested, window.get(),
                     [shown = window.get()] { bringToFront(shown); });
    // A termination signal ends the program as closing the window does; the window goes after
    // the loop, and with it the records write their journals into the lesson files.
    const ProgramQuit quit(*window);
    window->show();
    QApplication::exec();
    return 0;
}

} // namespace parvane::Tallowmere
