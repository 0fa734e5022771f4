#include "platform/FolderOpener.h"

#include "platform/Installed.h"

#include <QProcess>
#include <QStringList>
#include <mutex>

namespace parvane {
namespace {

// Hands the folder to the desktop's opener as one argument, never through a shell.
class DesktopFolderOpener final : public FolderOpener {
public:
    bool open(const QString& folder) override {
        return QProcess::startDetached(QStringLiteral("xdg-open"), QStringList{folder});
    }
};

Installed<FolderOpener>& installedOpener() {
    static Installed<FolderOpener> opener([] { return std::make_shared<DesktopFolderOpener>(); });
    return opener;
}

} // namespace

std::shared_ptr<FolderOpener> FolderOpener::current() {
    return installedOpener().get();
}

void FolderOpener::install(std::shared_ptr<FolderOpener> opener) {
    installedOpener().install(std::move(opener));
}

} // namespace parvane
