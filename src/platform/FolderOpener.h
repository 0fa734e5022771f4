#pragma once

#include <QString>
#include <memory>

namespace parvane {

/// Opens a folder in the desktop's file manager. The product uses xdg-open; tests install a
/// stand-in that records what it was asked and answers as told.
class FolderOpener {
public:
    virtual ~FolderOpener() = default;

    /// Asks the desktop to show the folder; false when that could not even be started.
    virtual bool open(const QString& folder) = 0;

    /// The opener in force: xdg-open unless another was installed.
    static std::shared_ptr<FolderOpener> current();
    /// Installs an opener for the whole process; nullptr restores xdg-open.
    static void install(std::shared_ptr<FolderOpener> opener);
};

} // namespace parvane
