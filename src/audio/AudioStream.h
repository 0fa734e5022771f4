#pragma once

#include "audio/AudioBuffer.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace parvane {

/// The per-source input stream of the capture layer. Its consumer (a recognizer, or the
/// professional run) creates it and hands the capture layer only its producing end, the
/// `AudioStreamContinuation`. Buffers are kept in arrival order; with a limit, only the newest
/// `limit` buffers are kept when the consumer lags (older ones are dropped).
///
/// Threads: `continuation()` and the reading methods are for the consumer's thread (any one
/// thread); the continuation may be used from any thread.
class AudioStream {
public:
    /// `limit`: how many buffers are kept at most; none = all.
    explicit AudioStream(std::optional<std::size_t> limit = std::nullopt);
    ~AudioStream();
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    class Continuation;
    /// The producing end; every copy feeds this stream.
    Continuation continuation() const;

    /// The oldest kept buffer, or none when nothing waits.
    std::optional<AudioBuffer> tryNext();
    /// Waits up to `timeout` for a buffer; none when the time ran out or the stream ended.
    std::optional<AudioBuffer> next(std::chrono::milliseconds timeout);
    /// The stream was finished and every kept buffer has been read.
    bool atEnd() const;
    bool isFinished() const;
    /// How many buffers wait now.
    std::size_t pending() const;
    /// Called on the producing thread after each yield and at finish; it must not block (post
    /// to the consumer's thread). Set it before capture starts.
    void setAvailableHandler(std::function<void()> handler);

    struct State;

private:
    std::shared_ptr<State> state_;
};

/// The producing end of an `AudioStream`. An empty continuation feeds nothing. `yield` never
/// waits for the consumer; yields after `finish` are ignored.
class AudioStream::Continuation {
public:
    Continuation() = default;
    explicit operator bool() const { return bool(state_); }

    void yield(AudioBuffer buffer) const;
    /// Ends the stream; the consumer sees its end after the kept buffers.
    void finish() const;

private:
    friend class AudioStream;
    explicit Continuation(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

using AudioStreamContinuation = AudioStream::Continuation;

/// The optional sink of a capture: called with every converted buffer on the capture thread
/// that produced it, before the buffer is yielded or handed to the echo path. It must not block.
using AudioSink = std::function<void(const AudioBuffer&)>;

} // namespace parvane
