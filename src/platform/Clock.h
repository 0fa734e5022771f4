#pragma once

#include "platform/Date.h"

#include <QCoroTask>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

namespace parvane {

/// The time source of every timed rule. The product uses the system clock; tests install a
/// fake whose time only moves when the test advances it, so waits of seconds run instantly.
class Clock {
public:
    using Duration = std::chrono::milliseconds;

    virtual ~Clock() = default;

    /// Wall-clock time (what records store).
    virtual Date now() const = 0;
    /// Monotonic time since an arbitrary origin, for measuring intervals.
    virtual Duration uptime() const = 0;
    /// Completes after `duration` of this clock has passed. Must be awaited on a thread with
    /// an event loop (the main thread, or a worker's QThread).
    virtual QCoro::Task<> sleep(Duration duration) = 0;
    /// Calls `work` on `context`'s thread once `duration` of this clock has passed; nothing
    /// runs when `context` is destroyed first, so a thread can end with a call still pending.
    /// Called on `context`'s thread, which needs an event loop.
    virtual void callAfter(Duration duration, QObject* context, std::function<void()> work) = 0;

    /// The clock in force: the system clock unless a test installed another.
    static std::shared_ptr<Clock> current();
    /// Installs a clock for the whole process (tests only); nullptr restores the system clock.
    static void install(std::shared_ptr<Clock> clock);
};

/// Sleeps on the clock in force for `seconds` (a double).
QCoro::Task<> sleepSeconds(double seconds);

} // namespace parvane
