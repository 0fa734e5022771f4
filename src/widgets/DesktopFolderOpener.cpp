/*
 * Turns a local path into a file URL for the desktop, once it proves to be a directory.
 */
#include "widgets/DesktopFolderOpener.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace parvane {

bool DesktopFolderOpener::open(const QString& folder) {
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace parvane
