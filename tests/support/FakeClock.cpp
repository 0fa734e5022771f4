#include "support/FakeClock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>

namespace parvane::support {

namespace {
void giveEventLoopATurn() {
    if (QCoreApplication::instance())
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
}
} // namespace

struct FakeClock::Awaiter {
    FakeClock* clock;
    Duration deadline;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        clock->waiting_.push_back(Sleeper{deadline, clock->nextOrder_++, handle});
    }
    void await_resume() const noexcept {}
};

FakeClock::FakeClock(Date start) : now_(start) {}

QCoro::Task<> FakeClock::sleep(Duration duration) {
    co_await Awaiter{this, uptime_ + std::max(duration, Duration(0))};
}

void FakeClock::advance(Duration step) {
    const Duration target = uptime_ + step;
    giveEventLoopATurn();
    for (;;) {
        auto next = std::min_element(
            waiting_.begin(), waiting_.end(), [](const Sleeper& a, const Sleeper& b) {
                return a.deadline != b.deadline ? a.deadline < b.deadline : a.order < b.order;
            });
        if (next == waiting_.end() || next->deadline > target)
            break;
        const Sleeper sleeper = *next;
        waiting_.erase(next);
        now_ = now_.addingSeconds(double((sleeper.deadline - uptime_).count()) / 1000.0);
        uptime_ = sleeper.deadline;
        sleeper.handle.resume();
        giveEventLoopATurn();
    }
    now_ = now_.addingSeconds(double((target - uptime_).count()) / 1000.0);
    uptime_ = target;
    giveEventLoopATurn();
}

void FakeClock::advanceSeconds(double seconds) {
    advance(Duration(static_cast<long long>(seconds * 1000.0 + 0.5)));
}

FakeClock::Installed::Installed() : clock(std::make_shared<FakeClock>()) {
    Clock::install(clock);
}
FakeClock::Installed::~Installed() {
    Clock::install(nullptr);
}

} // namespace parvane::support
