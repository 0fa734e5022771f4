#pragma once

#include "audio/AudioInputDevice.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

namespace parvane {

/// The sound server's view of the inputs.
namespace AudioInputs {

/// Name prefix of any device this program creates; such devices are never listed.
inline constexpr const char* ownDevicePrefix = "local.parvane.capture.";

/// The microphones: every source of the server that is not the monitor of an output and not
/// this program's own, sorted by name the way a file manager sorts file names (numbers inside
/// names by value; equal names keep the server's order). Never fails: no server or an
/// unreadable list gives an empty list. Main thread; it blocks briefly while it asks the server.
QList<AudioInputDevice> microphones();

/// Sorts devices by name as `microphones()` does.
void sortByName(QList<AudioInputDevice>& devices);

/// This process's id as the sound server records it on our streams
/// ("application.process.id"): how the system-audio capture recognises our own playback.
uint32_t processObject();

} // namespace AudioInputs

} // namespace parvane
