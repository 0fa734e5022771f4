#pragma once

#include "platform/SynthesisVoice.h"

#include <QString>
#include <optional>

namespace parvane {

/// One text to read aloud, with the voice to read it in (none: the synthesizer's default) and
/// its speaking rate on a scale from 0 (the slowest) to 1 (the fastest), where 0.5 is the
/// synthesizer's normal rate.
struct SynthesisUtterance {
    static constexpr double normalRate = 0.5;

    QString text;
    std::optional<SynthesisVoice> voice;
    double rate = normalRate;
};

/// A speech synthesizer that reads utterances one after the other. Called from the main
/// thread; neither member waits for speech.
class SynthesisReader {
public:
    virtual ~SynthesisReader() = default;
    /// Queues the utterance behind any still being spoken.
    virtual void speak(SynthesisUtterance utterance) = 0;
    /// Stops at once, mid-word, and drops everything queued.
    virtual void stopSpeaking() = 0;
};

} // namespace parvane
