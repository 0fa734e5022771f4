#pragma once

#include "platform/Defaults.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace parvane {

/// The one process-wide active account and what follows from it: the account's workspace
/// folder and its preference store. Whatever is built or looked up after a switch belongs to
/// the new account. All members may be called from any thread.
namespace AccountWorkspace {

/// The user's data folder that stands for Application Support ($XDG_DATA_HOME).
QString applicationSupport();

/// The active account id, read under the workspace lock.
std::optional<QString> id();
/// Sets the active id; none clears it.
void activate(const std::optional<QString>& accountId);

/// The workspace folder of the account active now ("Parvane/Accounts/<id>", or
/// "Parvane/Unauthenticated" when none is active or the id cannot be one folder name).
/// Creates nothing on disk.
QString root();

/// The preference store of the account active now: the suite "Parvane.account.<id>", or the
/// standard store when none is active or the suite cannot be opened. A caller that keeps the
/// returned store keeps the account that was active when it asked.
Defaults defaults();

/// Activates the account and applies the store's one-time defaults (desktop panel size and
/// opacity once per store, caption size and line count once per store).
void configure(const QString& accountId);

} // namespace AccountWorkspace

} // namespace parvane
