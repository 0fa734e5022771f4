#include "app/Tallowmere.h"

#include "app/AccountRoot.h"
#include "widgets/DesktopFolderOpener.h"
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
    // Folders ("Open the records folder") open in the desktop's file manager.
    FolderOpener::install(std::make_shared<DesktopFolderOpener>());
    const std::unique_ptr<QWidget> window = makeWindow();
    window->show();
    QApplication::exec();
    return 0;
}

} // namespace parvane::Tallowmere
