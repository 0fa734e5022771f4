#pragma once

#include "audio/AudioBuffer.h"
#include "audio/AudioStream.h"
#include "audio/CaptureOptions.h"

#include <QStringList>

namespace parvane {

/// The capture protocol the session model holds. Both methods are called on the main thread:
/// `start` once per run, then `stop()` once (`stop()` may also be called when nothing was
/// started). `start` does not stop an earlier capture, so every `start` is paired with a `stop()`.
class AudioCapturing {
public:
    virtual ~AudioCapturing() = default;

    /// Starts every source whose continuation is given (empty = not wanted) and returns one
    /// warning text per source that could not be started (empty when all started). Every
    /// buffer yielded has `format`. `sink`, when set, gets every converted buffer on the capture
    /// thread first. A source that fails has its stream finished; a started source's stream is
    /// never finished by the capture layer (the caller does that after `stop()`).
    virtual QStringList start(const CaptureOptions& options, const AudioFormat& format,
                              AudioStreamContinuation microphone, AudioStreamContinuation playback,
                              AudioSink sink) = 0;
    /// Stops every source and releases what the last `start` made. When it returns, no capture
    /// thread delivers audio any more and the last microphone audio has been yielded.
    virtual void stop() = 0;

    /// `start` without a sink.
    QStringList start(const CaptureOptions& options, const AudioFormat& format,
                      AudioStreamContinuation microphone, AudioStreamContinuation playback) {
        return start(options, format, std::move(microphone), std::move(playback), AudioSink{});
    }
};

} // namespace parvane
