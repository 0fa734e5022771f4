/*
 * Speaks queued utterances one after another on a worker thread. `speak` stamps each utterance
 * with the current generation and queues it; the worker takes it, renders it completely with
 * espeak-ng and then writes the samples to the PulseAudio stream. `stopSpeaking` empties the queue
 * and raises the generation, which makes the running utterance's `keepGoing` turn false at its
 * next check.
 */
#include "platform/SynthesisEngine.h"

#include "platform/SynthesisEspeak.h"
#include "platform/SynthesisPulseStream.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace parvane {

struct SynthesisEngine::State {
    explicit State(QString streamName) : stream(std::move(streamName)) {}

    std::mutex mutex;
    std::condition_variable wakeup;
    std::deque<std::pair<quint64, SynthesisUtterance>> queue;
    bool shuttingDown = false;
    bool busy = false;
    std::atomic<quint64> generation{0}; // moves on at every stop; older work is dropped
    SynthesisPulseStream stream;

    void run() {
        for (;;) {
            std::pair<quint64, SynthesisUtterance> next;
            {
                std::unique_lock lock(mutex);
                // `busy` changes under the same lock as the queue, so `isSpeaking` cannot catch an
                // utterance that has left the queue but is not yet counted as busy.
                busy = false;
                wakeup.wait(lock, [&] { return shuttingDown || !queue.empty(); });
                if (shuttingDown)
                    return;
                next = std::move(queue.front());
                queue.pop_front();
                busy = true;
            }
            const quint64 mine = next.first;
            const auto keepGoing = [this, mine] {
                // An utterance stamped 0 ends once a stop moves the generation to 1. `stopping()`
                // takes `mutex`, so this must not be called with it held.
                return generation.load() == mine && !stopping();
            };
            read(next.second, keepGoing);
        }
    }

    bool stopping() {
        std::lock_guard lock(mutex);
        return shuttingDown;
    }

    void read(const SynthesisUtterance& utterance, const std::function<bool()>& keepGoing) {
        std::optional<SynthesisVoice> voice = utterance.voice;
        if (!voice)
            voice = SynthesisVoices::forLanguage(QStringLiteral("en"));
        if (!voice)
            return;
        std::vector<qint16> samples;
        int rate = 0;
        {
            // The block ends before playback, so the process-wide espeak-ng lock is not held while
            // the stream is being written.
            SynthesisEspeak::Session session = SynthesisEspeak::lock();
            if (!SynthesisEspeak::synthesize(session, voice->identifier, utterance.text,
                                             SynthesisEspeak::wordsPerMinute(utterance.rate),
                                             samples, keepGoing))
                return;
            rate = session.sampleRate;
        }
        if (samples.empty() || !keepGoing())
            return;
        if (stream.write(samples.data(), samples.size(), rate, keepGoing))
            stream.finishUtterance();
    }
};

SynthesisEngine::SynthesisEngine(QString streamName)
    : state_(std::make_shared<State>(std::move(streamName))) {
    // The thread holds its own reference to the state and does not touch the engine object.
    thread_ = std::thread([state = state_] { state->run(); });
}

// The order matters: the flag is set before both wakeups, since the worker may be waiting either
// for the queue or for room in the stream. Each wait checks the flag again after waking, and
// `join` then waits for `run` to return.
SynthesisEngine::~SynthesisEngine() {
    stopSpeaking();
    {
        std::lock_guard lock(state_->mutex);
        state_->shuttingDown = true;
    }
    state_->wakeup.notify_all();
    state_->stream.wake();
    thread_.join();
}

void SynthesisEngine::speak(SynthesisUtterance utterance) {
    if (utterance.text.isEmpty())
        return;
    {
        std::lock_guard lock(state_->mutex);
        state_->queue.emplace_back(state_->generation.load(), std::move(utterance));
    }
    state_->wakeup.notify_one();
}

void SynthesisEngine::stopSpeaking() {
    {
        std::lock_guard lock(state_->mutex);
        state_->queue.clear();
        ++state_->generation;
    }
    // Called after `mutex` is released: `write` asks `keepGoing` with the mainloop lock held, and
    // that takes `mutex`. Flushing with `mutex` held would take the two locks in the opposite
    // order and could deadlock.
    state_->stream.flush();
}

bool SynthesisEngine::isSpeaking() const {
    std::lock_guard lock(state_->mutex);
    return state_->busy || !state_->queue.empty();
}

} // namespace parvane
