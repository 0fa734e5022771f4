#pragma once

#include <QString>
#include <memory>

namespace parvane {

/// Opens a folder in the desktop's file manager. The desktop application installs the one that
/// asks the desktop services (`DesktopFolderOpener`, which needs the GUI); tests install a
/// stand-in that records what it was asked and answers as told. Main thread only.
class FolderOpener {
public:
    virtual ~FolderOpener() = default;

    /// Asks the desktop to show the folder; false when the folder is missing or the desktop
    /// refused it.
    virtual bool open(const QString& folder) = 0;

    /// The opener in force; none in a process that installed none (one without a desktop
    /// session, which cannot show a folder).
    static std::shared_ptr<FolderOpener> current();
    /// Installs an opener for the whole process; nullptr removes it.
    static void install(std::shared_ptr<FolderOpener> opener);
};

} // namespace parvane
