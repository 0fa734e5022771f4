#pragma once

#include "platform/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <coroutine>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace parvane::support {

/// A clock whose time moves only when the test advances it. Sleepers and pending calls are
/// woken in order of their deadlines, directly from `advance`, and the event loop is given a
/// turn after each so that work the sleeper queued runs before time moves on. A call pending
/// for a context on another thread runs on that thread while `advance` waits for it, so its
/// effect is there when the clock has moved (so that thread must keep its event loop running
/// and never wait for the thread that moves the clock). Any thread may read the time, sleep or
/// add a call; one thread moves the clock, and no context is destroyed while it does.
class FakeClock final : public Clock {
public:
    explicit FakeClock(Date start = Date{788918400.0}); // 2026-01-01 00:00:00 UTC

    Date now() const override;
    Duration uptime() const override;
    QCoro::Task<> sleep(Duration duration) override;
    void callAfter(Duration duration, QObject* context, std::function<void()> work) override;

    /// Moves time forward, waking every sleeper whose deadline falls inside the step; the wall
    /// clock moves with it.
    void advance(Duration step);
    void advanceSeconds(double seconds);
    /// Sets the wall-clock time without moving monotonic time or waking anyone.
    void setNow(Date date);
    /// How many sleepers and pending calls wait now.
    int sleepers() const;

    /// Installs a fresh fake clock for the process; the system clock returns when it ends.
    struct Installed {
        std::shared_ptr<FakeClock> clock;
        Installed();
        ~Installed();
        FakeClock* operator->() const { return clock.get(); }
    };

private:
    struct Sleeper {
        Duration deadline;
        unsigned long long order;
        std::coroutine_handle<> handle; // a sleeper, or else a call:
        QPointer<QObject> context;
        std::function<void()> work;
    };
    struct Awaiter;
    void add(Sleeper sleeper);

    mutable std::mutex mutex_; // guards the fields below; never held while waking anyone
    Date now_;
    Duration uptime_{0};
    unsigned long long nextOrder_ = 0;
    std::vector<Sleeper> waiting_;
};

/// Lets fake time run in 10 ms steps, and real time a little for other threads and sockets,
/// until `done` holds; false after `limitMs` of fake time.
template <typename Predicate>
bool runClockUntil(FakeClock& clock, Predicate done, int limitMs = 30000) {
    for (int elapsed = 0; elapsed <= limitMs; elapsed += 10) {
        QCoreApplication::processEvents();
        if (done())
            return true;
        QThread::usleep(300);
        QCoreApplication::processEvents();
        clock.advance(std::chrono::milliseconds(10));
    }
    return done();
}

/// Gives other threads and sockets `realMs` of real time, processing events, without moving
/// the fake clock.
inline void letRealTimePass(int realMs) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < realMs) {
        QCoreApplication::processEvents();
        QThread::usleep(500);
    }
}

} // namespace parvane::support
