/*
 * Passes audio buffers from producing threads to a consumer through one mutex-guarded queue. The
 * stream and its continuations share a `State`, so a continuation that outlives the stream still
 * has valid memory to write to. A yield or finish changes the state under the lock, then wakes a
 * waiting `next()` and runs the handler. The consumer reads with `next()` or `tryNext()` until
 * `atEnd()`.
 */
#include "audio/AudioStream.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace parvane {

struct AudioStream::State {
    std::optional<std::size_t> limit;
    mutable std::mutex mutex;
    std::condition_variable arrived;
    std::deque<AudioBuffer> buffers;
    bool finished = false;
    std::function<void()> handler;
};

AudioStream::AudioStream(std::optional<std::size_t> limit) : state_(std::make_shared<State>()) {
    state_->limit = limit;
}

AudioStream::~AudioStream() = default;

AudioStream::Continuation AudioStream::continuation() const {
    return Continuation(state_);
}

std::optional<AudioBuffer> AudioStream::tryNext() {
    std::lock_guard lock(state_->mutex);
    if (state_->buffers.empty())
        return std::nullopt;
    AudioBuffer buffer = std::move(state_->buffers.front());
    state_->buffers.pop_front();
    return buffer;
}

std::optional<AudioBuffer> AudioStream::next(std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    // The predicate covers spurious wake-ups and ends the wait at once if a buffer is there or the
    // stream is finished. Buffers kept at the finish are still handed out.
    state_->arrived.wait_for(lock, timeout,
                             [&] { return !state_->buffers.empty() || state_->finished; });
    if (state_->buffers.empty())
        return std::nullopt;
    AudioBuffer buffer = std::move(state_->buffers.front());
    state_->buffers.pop_front();
    return buffer;
}

bool AudioStream::atEnd() const {
    std::lock_guard lock(state_->mutex);
    return state_->finished && state_->buffers.empty();
}

bool AudioStream::isFinished() const {
    std::lock_guard lock(state_->mutex);
    return state_->finished;
}

std::size_t AudioStream::pending() const {
    std::lock_guard lock(state_->mutex);
    return state_->buffers.size();
}

void AudioStream::setAvailableHandler(std::function<void()> handler) {
    std::lock_guard lock(state_->mutex);
    state_->handler = std::move(handler);
}

void AudioStream::Continuation::yield(AudioBuffer buffer) const {
    if (!state_)
        return;
    // The handler is copied under the lock but called after its release, so it can itself call
    // `tryNext()` or `pending()` without deadlock.
    std::function<void()> handler;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->finished)
            return;
        state_->buffers.push_back(std::move(buffer));
        // With a limit of 2 and A, B waiting, yielding C drops A and keeps B, C.
        if (state_->limit)
            while (state_->buffers.size() > *state_->limit)
                state_->buffers.pop_front();
        handler = state_->handler;
    }
    state_->arrived.notify_all();
    if (handler)
        handler();
}

void AudioStream::Continuation::finish() const {
    if (!state_)
        return;
    std::function<void()> handler;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->finished)
            return;
        state_->finished = true;
        handler = state_->handler;
    }
    state_->arrived.notify_all();
    if (handler)
        handler();
}

} // namespace parvane
