#pragma once

#include "audio/AudioCapturing.h"
#include "platform/SynthesisReader.h"

namespace parvane::support {

/// A capture that opens nothing and records its starts and stops.
class NullCapture final : public AudioCapturing {
public:
    using AudioCapturing::start;
    QStringList start(const CaptureOptions& options, const AudioFormat&, AudioStreamContinuation,
                      AudioStreamContinuation, AudioSink) override {
        ++starts;
        last = options;
        return {};
    }
    void stop() override { ++stops; }
    int starts = 0;
    int stops = 0;
    CaptureOptions last;
};

/// A reader that says nothing.
class SilentReader final : public SynthesisReader {
public:
    void speak(SynthesisUtterance) override {}
    void stopSpeaking() override {}
};

} // namespace parvane::support
