#pragma once

// A watchdog of the main thread's answers: while it watches, a thread of its own posts a ping to
// the main thread's event loop, waits for the answer and posts the next one a millisecond later.
// How long a ping waited is how long the main thread did not serve its event loop, whatever held
// it (a handler, a layout, a paint, a call made outside any event); the longest wait of a watch
// is the longest stall a user's click or key would have met then. On a machine busy with other
// work a wait also holds the time the main thread was not given a processor: the most processor
// time the main thread used within one wait (`longestWork`) is the stall its own work made.
#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <time.h>

namespace parvane::bench {

class MainThreadWatchdog {
public:
    /// Made on the main thread.
    MainThreadWatchdog() : state_(std::make_shared<State>()) {
        pthread_getcpuclockid(pthread_self(), &state_->mainClock);
        thread_ = std::thread([state = state_] { run(state); });
    }
    ~MainThreadWatchdog() {
        state_->alive = false;
        thread_.join();
    }
    MainThreadWatchdog(const MainThreadWatchdog&) = delete;
    MainThreadWatchdog& operator=(const MainThreadWatchdog&) = delete;

    /// Starts a watch: the longest wait so far is forgotten.
    void start() {
        std::lock_guard lock(state_->mutex);
        state_->longest = 0;
        state_->longestCpu = 0;
        state_->longestWork = 0;
        state_->sent = {}; // a ping of an earlier watch is not this one's
        state_->watching = true;
    }
    /// Ends the watch; the longest wait in ms (a ping still waiting counts with its wait so far).
    double stop() {
        std::lock_guard lock(state_->mutex);
        state_->watching = false;
        if (state_->sent.time_since_epoch().count() != 0)
            note(*state_, elapsedMs(state_->sent), cpuMs(*state_) - state_->sentCpu);
        return state_->longest;
    }
    /// The main thread's processor time within the longest wait of the last watch, in ms.
    double longestCpu() const {
        std::lock_guard lock(state_->mutex);
        return state_->longestCpu;
    }
    /// The most processor time the main thread used within one wait of the last watch, in ms.
    double longestWork() const {
        std::lock_guard lock(state_->mutex);
        return state_->longestWork;
    }

private:
    using Clock = std::chrono::steady_clock;
    struct State {
        std::mutex mutex;
        std::atomic<bool> alive{true};
        bool watching = false;
        Clock::time_point sent{}; ///< the waiting ping's sending; zero when none waits
        double sentCpu = 0;
        double longest = 0;
        double longestCpu = 0;
        double longestWork = 0;
        clockid_t mainClock{};
    };

    static double elapsedMs(Clock::time_point since) {
        return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
    }
    static double cpuMs(const State& state) {
        timespec ts{};
        clock_gettime(state.mainClock, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    }
    static void note(State& state, double ms, double cpu) {
        if (ms > state.longest) {
            state.longest = ms;
            state.longestCpu = cpu;
        }
        state.longestWork = std::max(state.longestWork, cpu);
    }

    static void run(const std::shared_ptr<State>& shared) {
        State& state = *shared;
        while (state.alive) {
            {
                std::lock_guard lock(state.mutex);
                if (state.watching && state.sent.time_since_epoch().count() == 0) {
                    state.sent = Clock::now();
                    state.sentCpu = cpuMs(state);
                    // The answer runs on the main thread, in its event loop.
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(),
                        [shared] {
                            State& state = *shared;
                            std::lock_guard answered(state.mutex);
                            if (state.sent.time_since_epoch().count() == 0)
                                return;
                            if (state.watching)
                                note(state, elapsedMs(state.sent), cpuMs(state) - state.sentCpu);
                            state.sent = {};
                        },
                        Qt::QueuedConnection);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::shared_ptr<State> state_;
    std::thread thread_;
};

} // namespace parvane::bench
