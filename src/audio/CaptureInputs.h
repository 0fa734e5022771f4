#pragma once

#include "audio/AudioCapturing.h"

#include <memory>
#include <vector>

namespace parvane {

class MicrophoneEngine;
class PlaybackEchoPath;
class SystemAudioTap;

/// The capture of the session model: one running microphone, the computer's sound
/// (SystemAudioTap) and, while both are captured, the echo path that removes the computer's
/// sound from the microphone. Which sources are captured is decided by the streams passed to
/// `start`; of the options only `deviceUID` is read.
///
/// Threads: made, started, stopped and destroyed on the main thread. `stop()` blocks until the
/// echo path's worker has emitted the held microphone blocks.
class CaptureInputs final : public AudioCapturing {
public:
    CaptureInputs();
    ~CaptureInputs() override;

    using AudioCapturing::start;
    QStringList start(const CaptureOptions& options, const AudioFormat& format,
                      AudioStreamContinuation microphone, AudioStreamContinuation playback,
                      AudioSink sink) override;
    void stop() override;

    /// Whether the microphone currently goes through the echo path (for tests).
    bool reducesEcho() const { return bool(echoPath_); }

private:
    std::vector<std::unique_ptr<MicrophoneEngine>> engines_;
    std::unique_ptr<SystemAudioTap> systemTap_;
    std::shared_ptr<PlaybackEchoPath> echoPath_;
};

} // namespace parvane
