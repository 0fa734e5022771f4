#include "audio/PlaybackEchoPath.h"

#include "audio/AudioTap.h"
#include "audio/EchoDump.h"
#include "audio/PlaybackEchoReducer.h"
#include "platform/Clock.h"

#include <QCoroTask>
#include <QObject>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace parvane {

namespace {
constexpr Clock::Duration hold{45};
// On a busy machine the computer's sound can reach the worker later than the microphone that
// heard it. A held block whose reference at the seated delay has not arrived waits up to this
// much longer for it, rather than passing its echo through uncancelled.
constexpr Clock::Duration lateReference{50};
} // namespace

/// The worker thread and everything it owns. Work reaches it as queued calls on `context`,
/// which lives on the worker thread.
struct PlaybackEchoPath::Worker {
    QThread thread;
    std::unique_ptr<QObject> context;
    AudioStreamContinuation continuation;
    std::unique_ptr<AudioTap> output;
    std::unique_ptr<EchoDump> dump;

    // Touched only on the worker thread.
    PlaybackEchoReducer reducer;
    int generation = 0;
    bool stopped = false;
    /// End (one past the last sample) of the newest reference block.
    std::optional<int64_t> referenceEnd;
    struct Pending {
        std::vector<float> samples;
        int64_t position;
        bool held = true;    // its 45 ms hold is still running
        bool waiting = true; // it may still wait for a late reference
    };
    std::deque<Pending> pending;

    // The held timers: they may wake on another thread (a test's clock), so they post back
    // through `context` under this lock, which is cleared when the worker ends.
    std::mutex timersMutex;
    std::condition_variable timersDone;
    QObject* timerTarget = nullptr;
    int runningTimers = 0;

    template <typename Work> void post(Work work) {
        QMetaObject::invokeMethod(context.get(), std::move(work), Qt::QueuedConnection);
    }

    void acceptMicrophone(std::vector<float> samples, int64_t position,
                          const std::shared_ptr<Worker>& self) {
        if (stopped)
            return;
        pending.push_back({std::move(samples), position});
        {
            std::lock_guard lock(timersMutex);
            ++runningTimers;
        }
        holdThenEmit(self, generation, position, hold, true);
    }

    /// After `duration`, ends the hold of the block at `position` (`first`) or its wait for a
    /// late reference, and emits what is ready.
    static QCoro::Task<> holdThenEmit(std::shared_ptr<Worker> self, int generation,
                                      int64_t position, Clock::Duration duration, bool first) {
        std::weak_ptr<Worker> weak = self;
        self.reset(); // the timer must not keep the worker alive
        const std::shared_ptr<Clock> clock = Clock::current();
        co_await clock->sleep(duration);
        if (auto worker = weak.lock()) {
            std::lock_guard lock(worker->timersMutex);
            if (worker->timerTarget) {
                Worker* raw = worker.get();
                QMetaObject::invokeMethod(
                    worker->timerTarget,
                    [raw, weak, generation, position, first] {
                        if (!raw->stopped && raw->generation == generation)
                            raw->timerEnded(position, first, weak);
                    },
                    Qt::QueuedConnection);
            }
            --worker->runningTimers;
            worker->timersDone.notify_all();
        }
    }

    void timerEnded(int64_t position, bool first, const std::weak_ptr<Worker>& weak) {
        for (Pending& entry : pending) {
            if (entry.position != position)
                continue;
            if (first) {
                entry.held = false;
                if (!referenceArrived(entry)) {
                    if (auto self = weak.lock()) {
                        {
                            std::lock_guard lock(timersMutex);
                            ++runningTimers;
                        }
                        holdThenEmit(self, generation, position, lateReference, false);
                    } else {
                        entry.waiting = false;
                    }
                }
            } else {
                entry.waiting = false;
            }
            break;
        }
        emitReady();
    }

    /// Whether the reference the seated canceller needs for the whole block has arrived (always
    /// so while the canceller is not seated: the delay search copes with a short reference).
    bool referenceArrived(const Pending& entry) const {
        if (!reducer.adaptiveDelay)
            return true;
        const int64_t needed =
            entry.position + int64_t(entry.samples.size()) - *reducer.adaptiveDelay;
        return referenceEnd && *referenceEnd >= needed;
    }

    /// Emits, in order, the held blocks whose hold has ended and whose reference has arrived
    /// or that waited for it long enough; the first one that must still wait stops the rest.
    void emitReady() {
        while (!pending.empty()) {
            Pending& front = pending.front();
            if (front.held || (front.waiting && !referenceArrived(front)))
                return;
            Pending entry = std::move(front);
            pending.pop_front();
            emitBlock(entry.samples, entry.position);
        }
    }

    void acceptReference(const std::vector<float>& samples, int64_t at) {
        if (stopped)
            return;
        reducer.reference(samples, at);
        const int64_t end = at + int64_t(samples.size());
        if (!referenceEnd || end > *referenceEnd)
            referenceEnd = end;
        emitReady();
    }

    void emitBlock(const std::vector<float>& samples, int64_t position) {
        std::vector<float> cleaned = reducer.microphoneBlock(samples, position);
        if (dump)
            dump->write(samples, reducer.lastReference(), cleaned);
        if (cleaned.empty())
            return;
        AudioBuffer buffer = AudioBuffer::fromFloats(PlaybackEchoPath::format(), cleaned.data(),
                                                     qsizetype(cleaned.size()));
        if (output) {
            auto converted = output->convert(buffer);
            if (!converted)
                return;
            continuation.yield(std::move(*converted));
        } else {
            continuation.yield(std::move(buffer));
        }
    }

    void flush() {
        if (stopped)
            return;
        ++generation;
        while (!pending.empty()) {
            Pending entry = std::move(pending.front());
            pending.pop_front();
            emitBlock(entry.samples, entry.position);
        }
        stopped = true;
    }
};

std::shared_ptr<PlaybackEchoPath> PlaybackEchoPath::make(const AudioFormat& outputFormat,
                                                         AudioStreamContinuation microphone) {
    std::unique_ptr<AudioTap> output;
    if (outputFormat != format()) {
        output = AudioTap::make(format(), outputFormat);
        if (!output)
            return nullptr;
    }
    std::shared_ptr<PlaybackEchoPath> path(new PlaybackEchoPath);
    auto worker = std::make_shared<Worker>();
    worker->continuation = std::move(microphone);
    worker->output = std::move(output);
    worker->dump = EchoDump::fromEnvironment();
    worker->thread.setObjectName("local.parvane.audio.playback-reference");
    worker->context = std::make_unique<QObject>();
    worker->context->moveToThread(&worker->thread);
    worker->timerTarget = worker->context.get();
    worker->thread.start(QThread::HighPriority);
    path->worker_ = std::move(worker);
    return path;
}

PlaybackEchoPath::~PlaybackEchoPath() {
    Worker& worker = *worker_;
    {
        // Held timers of the system clock wake within 45 + 50 ms; let them finish so none is
        // left suspended on a thread that has ended.
        std::unique_lock lock(worker.timersMutex);
        worker.timersDone.wait_for(lock, std::chrono::milliseconds(150),
                                   [&] { return worker.runningTimers == 0; });
        worker.timerTarget = nullptr;
    }
    worker.thread.quit();
    worker.thread.wait();
    worker.context.reset();
}

int64_t PlaybackEchoPath::position(uint64_t hostTime) {
    // hostTime ns × 16000 / 1e9 = hostTime × 2 / 125000, rounded half up (positive only).
    return int64_t((hostTime * 2 + 62500) / 125000);
}

namespace {
std::vector<float> copyChannel0(const AudioBuffer& buffer) {
    if (buffer.format().sampleFormat != SampleFormat::float32 || buffer.isEmpty() ||
        buffer.format().channels < 1)
        return {};
    const int channels = buffer.format().channels;
    std::vector<float> samples(size_t(buffer.frameLength()));
    const float* data = buffer.floatData();
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = data[i * channels];
    return samples;
}
} // namespace

void PlaybackEchoPath::reference(const AudioBuffer& buffer, uint64_t hostTime) {
    std::vector<float> samples = copyChannel0(buffer);
    if (samples.empty())
        return;
    const int64_t at = position(hostTime);
    Worker* worker = worker_.get();
    worker->post(
        [worker, samples = std::move(samples), at] { worker->acceptReference(samples, at); });
}

void PlaybackEchoPath::microphone(const AudioBuffer& buffer, uint64_t hostTime) {
    std::vector<float> samples = copyChannel0(buffer);
    if (samples.empty())
        return;
    const int64_t at = position(hostTime);
    Worker* worker = worker_.get();
    std::weak_ptr<Worker> weak = worker_;
    worker->post([worker, weak, samples = std::move(samples), at]() mutable {
        if (auto self = weak.lock())
            worker->acceptMicrophone(std::move(samples), at, self);
    });
}

void PlaybackEchoPath::stop() {
    Worker* worker = worker_.get();
    QMetaObject::invokeMethod(
        worker->context.get(), [worker] { worker->flush(); }, Qt::BlockingQueuedConnection);
}

void PlaybackEchoPath::waitUntilQueued() {
    QMetaObject::invokeMethod(
        worker_->context.get(), [] {}, Qt::BlockingQueuedConnection);
}

} // namespace parvane
