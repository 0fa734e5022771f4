#include "platform/FolderOpener.h"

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

std::mutex openerMutex;

std::shared_ptr<FolderOpener>& installed() {
    static std::shared_ptr<FolderOpener> opener;
    return opener;
}

} // namespace

FolderOpener& FolderOpener::current() {
    static DesktopFolderOpener desktop;
    std::lock_guard lock(openerMutex);
    if (installed())
        return *installed();
    return desktop;
}

void FolderOpener::install(std::shared_ptr<FolderOpener> opener) {
    std::lock_guard lock(openerMutex);
    installed() = std::move(opener);
}

} // namespace parvane
