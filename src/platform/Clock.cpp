/*
 * Supplies the real clock, built on the steady clock and Qt's timers, and the process-wide holder
 * through which Clock::install can put another in its place. sleepSeconds asks for the current
 * clock and waits on it.
 */
#include "platform/Clock.h"

#include "platform/Installed.h"

#include <QCoroTimer>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <mutex>

namespace parvane {
namespace {

class SystemClock final : public Clock {
public:
    Date now() const override { return Date::now(); }
    Duration uptime() const override {
        return std::chrono::duration_cast<Duration>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
    QCoro::Task<> sleep(Duration duration) override {
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setSingleShot(true);
        timer.start(duration);
        co_await timer;
    }
    void callAfter(Duration duration, QObject* context, std::function<void()> work) override {
        QTimer::singleShot(duration, Qt::PreciseTimer, context, std::move(work));
    }
};

Installed<Clock>& installedClock() {
    static Installed<Clock> clock([] { return std::make_shared<SystemClock>(); });
    return clock;
}

} // namespace

std::shared_ptr<Clock> Clock::current() {
    return installedClock().get();
}

void Clock::install(std::shared_ptr<Clock> clock) {
    installedClock().install(std::move(clock));
}

QCoro::Task<> sleepSeconds(double seconds) {
    // Held in the coroutine's frame across the wait, so installing another clock meanwhile cannot
    // destroy the one being awaited.
    const std::shared_ptr<Clock> clock = Clock::current();
    // Rounded to the nearest whole millisecond: 0.0127 seconds becomes 13.
    const Clock::Duration duration(std::llround(seconds * 1000.0));
    co_await clock->sleep(duration);
}

} // namespace parvane
