#include "platform/Clock.h"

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
};

std::mutex clockMutex;
std::shared_ptr<Clock> installed;

} // namespace

Clock& Clock::current() {
    static SystemClock system;
    std::lock_guard lock(clockMutex);
    return installed ? *installed : static_cast<Clock&>(system);
}

void Clock::install(std::shared_ptr<Clock> clock) {
    std::lock_guard lock(clockMutex);
    installed = std::move(clock);
}

QCoro::Task<> sleepSeconds(double seconds) {
    co_await Clock::current().sleep(Clock::Duration(std::llround(seconds * 1000.0)));
}

} // namespace parvane
