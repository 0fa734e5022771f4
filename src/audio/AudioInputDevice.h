#pragma once

#include <QString>
#include <cstdint>

namespace parvane {

/// One microphone as the sound server lists it. The main window keeps the chosen `id` as the
/// preference "captureMicrophoneUID".
struct AudioInputDevice {
    /// The PulseAudio source name, stable across restarts (the device's UID).
    QString id;
    /// The source's description as the sound server gives it.
    QString name;
    /// The source's index on the server at the time of listing.
    uint32_t object = 0;

    bool operator==(const AudioInputDevice&) const = default;
};

} // namespace parvane
