#pragma once

#include "platform/SpeechRecognizer.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace parvane::detail {

/// Shared by the capture threads that push audio and the analyzer worker that takes it.
struct SpeechInputState {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::vector<std::int16_t>> buffers;
    int capacity = 150;
    int dropped = 0;
    bool finished = false;
    bool cancelled = false; ///< set by the analyzer to wake its worker for a stop

    void push(std::vector<std::int16_t> samples);
    void finish();
    void cancel();

    enum class Take { buffer, finished, cancelled, timeout };
    /// Waits up to `timeout` for a buffer; `finished` once the stream is finished and drained.
    Take take(std::vector<std::int16_t>& out, std::chrono::milliseconds timeout);
};

/// Results from a worker thread to the thread that owns `SpeechResults`.
struct SpeechResultChannel {
    mutable std::mutex lock;
    std::deque<SpeechResult> queue;
    bool ended = false;
    std::optional<SpeechError> failure;
    SpeechWakeup* signal = nullptr; ///< cleared, under `lock`, before it is deleted

    void push(SpeechResult result);
    /// Ends the sequence; with an error it ends as failed. Later pushes are ignored.
    void end(std::optional<SpeechError> error = std::nullopt);

private:
    void wake(); // with `lock` held
};

} // namespace parvane::detail
