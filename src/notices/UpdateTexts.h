#pragma once

#include "platform/AppUpdates.h"
#include "platform/UpdateError.h"

#include <QString>

namespace parvane {

/// What the updater's window and the update card say, in the interface language of the
/// moment. Every refusal of the updater has its own line.
namespace UpdateTexts {

/// "Parvane " and the running display version.
QString versionLine();
/// The updater window's headline: "Parvane " and the version on offer while one is offered,
/// downloading or downloaded; the running version otherwise.
QString headline(const AppUpdates& updates);
/// The card's line under the running version while an update is offered, downloading or
/// downloaded: the version on offer; "" otherwise.
QString offerLine(const AppUpdates& updates);
/// The card's explanation of how updates work on this system.
QString cardNote();
/// The card's note on verification.
QString verificationNote();
/// The card's button.
QString checkButton();

/// The window's one status line for the updater's state.
QString status(const AppUpdates& updates);
/// The line of one refusal.
QString error(const UpdateError& error);

} // namespace UpdateTexts

} // namespace parvane
