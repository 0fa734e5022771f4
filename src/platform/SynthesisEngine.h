#pragma once

#include "platform/SynthesisReader.h"

#include <memory>
#include <thread>

namespace parvane {

/// The product's speech synthesizer: espeak-ng renders each utterance to samples on the
/// engine's own thread, and the samples play on the program's own PulseAudio stream. Without a
/// sound server, speech is dropped silently and the next utterance tries to connect again.
///
/// Threads: construct, `speak`, `stopSpeaking` and destroy on one thread (the main thread);
/// synthesis and playback run on the engine's thread.
class SynthesisEngine final : public SynthesisReader {
public:
    /// `streamName` names the playback stream in the system's sound settings.
    explicit SynthesisEngine(QString streamName);
    /// Stops speech at once and ends the engine's thread.
    ~SynthesisEngine() override;

    void speak(SynthesisUtterance utterance) override;
    void stopSpeaking() override;

    /// Whether an utterance is queued or being played (for tests and the sample button).
    bool isSpeaking() const;

    struct State;

private:
    std::shared_ptr<State> state_;
    std::thread thread_;
};

} // namespace parvane
