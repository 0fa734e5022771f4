#include "app/Tallowmere.h"

#include "app/AccountRoot.h"
#include "widgets/DesktopFolderOpener.h"
#include "workspace/InterfaceText.h"

#include <QApplication>
#include <QVBoxLayout>

namespace parvane::Tallowmere {

std::unique_ptr<QWidget> makeWindow() {
    auto window = std::make_unique<QWidget>();
    window->setObjectName(QStringLiteral("captions"));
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
