/*
 * Keeps the process-wide opener in a function-local static whose default is a null pointer, so
 * asking before anything is installed gives null.
 */
#include "platform/FolderOpener.h"

#include "platform/Installed.h"

namespace parvane {
namespace {

Installed<FolderOpener>& installedOpener() {
    static Installed<FolderOpener> opener([] { return std::shared_ptr<FolderOpener>(); });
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
