#pragma once

#include <QString>

namespace parvane {

/// The capture selection of a session: which sources the user chose and which microphone.
struct CaptureOptions {
    /// Capture a microphone.
    bool microphone = false;
    /// Capture the computer's own sound output (what other programs play).
    bool system = false;
    /// The PulseAudio source name of the microphone to use; "" means the default input.
    QString deviceUID;

    bool hasInput() const { return microphone || system; }
    bool operator==(const CaptureOptions&) const = default;
};

} // namespace parvane
