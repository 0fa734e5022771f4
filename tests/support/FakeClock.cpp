/*
 * Runs timed waits and delayed calls on a time moved by hand. Both kinds go into one list, from
 * which `advance` takes one entry at a time, sets the two clocks to its deadline and then resumes
 * or calls it. The mutex is let go before that, because woken code may itself read the time or add
 * an entry.
 */
#include "support/FakeClock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <algorithm>

namespace parvane::support {

namespace {
// Several passes, because handling one event may post another. Without an application object it
// does nothing.
void giveEventLoopATurn() {
    if (QCoreApplication::instance())
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
}
} // namespace

struct FakeClock::Awaiter {
    FakeClock* clock;
    Duration deadline;
    // Even a zero wait suspends, and ends at the next `advance`.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        clock->add(Sleeper{deadline, 0, handle, {}, {}});
    }
    void await_resume() const noexcept {}
};

FakeClock::FakeClock(Date start) : now_(start) {}

Date FakeClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

Clock::Duration FakeClock::uptime() const {
    std::lock_guard lock(mutex_);
    return uptime_;
}

void FakeClock::setNow(Date date) {
    std::lock_guard lock(mutex_);
    now_ = date;
}

int FakeClock::sleepers() const {
    std::lock_guard lock(mutex_);
    return int(waiting_.size());
}

void FakeClock::add(Sleeper sleeper) {
    std::lock_guard lock(mutex_);
    // Numbered under the lock, so entries with equal deadlines wake in the order they were added.
    sleeper.order = nextOrder_++;
    waiting_.push_back(std::move(sleeper));
}

QCoro::Task<> FakeClock::sleep(Duration duration) {
    co_await Awaiter{this, uptime() + std::max(duration, Duration(0))};
}

void FakeClock::callAfter(Duration duration, QObject* context, std::function<void()> work) {
    add(Sleeper{uptime() + std::max(duration, Duration(0)), 0, {}, context, std::move(work)});
}

void FakeClock::advance(Duration step) {
    const Duration target = uptime() + step;
    giveEventLoopATurn();
    for (;;) {
        Sleeper sleeper;
        {
            std::lock_guard lock(mutex_);
            auto next = std::min_element(
                waiting_.begin(), waiting_.end(), [](const Sleeper& a, const Sleeper& b) {
                    return a.deadline != b.deadline ? a.deadline < b.deadline : a.order < b.order;
                });
            // The list is searched afresh each round, so entries added by woken code count too: in
            // a step from 0 to 100 ms, one woken at 30 that sleeps 50 more wakes again at 80.
            if (next == waiting_.end() || next->deadline > target)
                break;
            sleeper = std::move(*next);
            waiting_.erase(next);
            // Needs the old `uptime_`, so it comes before the assignment below.
            now_ = now_.addingSeconds(double((sleeper.deadline - uptime_).count()) / 1000.0);
            uptime_ = sleeper.deadline;
        }
        // A call whose context is null by now is dropped.
        if (sleeper.handle) {
            sleeper.handle.resume();
        } else if (QObject* context = sleeper.context.data()) {
            // A blocking queued call to the current thread would deadlock, hence the direct call.
            if (context->thread() == QThread::currentThread())
                sleeper.work();
            else
                QMetaObject::invokeMethod(context, std::move(sleeper.work),
                                          Qt::BlockingQueuedConnection);
        }
        giveEventLoopATurn();
    }
    {
        std::lock_guard lock(mutex_);
        now_ = now_.addingSeconds(double((target - uptime_).count()) / 1000.0);
        uptime_ = target;
    }
    giveEventLoopATurn();
}

void FakeClock::advanceSeconds(double seconds) {
    // Rounds to the nearest millisecond: 0.0016 s gives 2.1, cut to 2.
    advance(Duration(static_cast<long long>(seconds * 1000.0 + 0.5)));
}

FakeClock::Installed::Installed() : clock(std::make_shared<FakeClock>()) {
    Clock::install(clock);
}
FakeClock::Installed::~Installed() {
    Clock::install(nullptr);
}

} // namespace parvane::support
