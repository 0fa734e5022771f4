#pragma once

#include "platform/FolderOpener.h"

namespace parvane {

/// Shows a folder through the desktop services (QDesktopServices), which hand a local folder to
/// the desktop's file manager: xdg-open on a plain session, the desktop portal inside a sandbox.
/// A missing folder is refused without asking the desktop. Main thread only.
class DesktopFolderOpener final : public FolderOpener {
public:
    bool open(const QString& folder) override;
};

} // namespace parvane
