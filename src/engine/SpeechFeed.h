#pragma once

#include "audio/AudioStream.h"
#include "platform/SpeechRecognizer.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace parvane {

/// Carries one source's captured audio into its analyzer: the capture yields buffers into
/// `stream`, and every buffer goes on at once, on the capture thread, into `input` (which keeps
/// only the newest buffers when the analyzer falls behind). A stream the capture finishes (its
/// source failed to start) finishes the input.
struct SpeechFeed {
    explicit SpeechFeed(SpeechInput input) : input(std::move(input)) {}

    AudioStream stream;
    SpeechInput input;
    std::mutex lock; ///< one reader of `stream` at a time, whichever capture thread calls

    /// A buffer's samples as 16-bit integers.
    static std::vector<std::int16_t> samples(const AudioBuffer& buffer);
    /// Moves every waiting buffer into the input (any thread).
    void drain();
    /// A feed whose stream drains into `input` whenever a buffer arrives.
    static std::shared_ptr<SpeechFeed> make(SpeechInput input);
};

/// One capturing source's running speech analysis during an on-device run. The capture
/// yields into `feed`, whose buffers go on at once into `input`, the analyzer's input
/// stream; finishing `input` ends the analyzer's audio.
struct SpeechTrack {
    std::shared_ptr<SpeechAnalyzer> analyzer;
    SpeechInput input;
    std::shared_ptr<SpeechFeed> feed;
};

} // namespace parvane
