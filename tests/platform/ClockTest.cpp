/*
 * Checks when and on which thread the calls handed to a clock run, first with the system clock and
 * real waiting, then with a fake clock moved forward by hand. The real-time test runs the event
 * loop of its own thread while it waits. The fake one keeps its calls on a worker thread with its
 * own event loop, because the main thread is held inside `advance` while they run. Both tests end
 * by destroying a context before its call is due.
 */
#include "platform/Clock.h"

#include "support/FakeClock.h"
#include "support/Wait.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <vector>

namespace parvane {
namespace {

using namespace std::chrono_literals;

TEST(Clock, SystemCallAfterWaitsItsTimeAndDiesWithItsContext) {
    const std::shared_ptr<Clock> clock = Clock::current();
    QObject context;
    QElapsedTimer elapsed;
    elapsed.start();
    std::atomic<qint64> calledAt = -1;
    clock->callAfter(40ms, &context, [&] { calledAt = elapsed.elapsed(); });
    auto gone = std::make_unique<QObject>();
    bool goneCalled = false;
    clock->callAfter(10ms, gone.get(), [&] { goneCalled = true; });
    // No event loop has run since the call was added, so it cannot have fired before its context
    // goes.
    gone.reset();
    ASSERT_TRUE(support::waitFor([&] { return calledAt >= 0; }));
    // `elapsed()` gives whole milliseconds, so one is allowed for rounding: 39.9 ms reads as 39.
    EXPECT_GE(calledAt, 39) << "not before its time";
    // At least 39 ms have gone already; these 20 more let a call that was not cancelled show
    // itself.
    QTest::qWait(20);
    EXPECT_FALSE(goneCalled) << "a destroyed context cancels the call";
}

// A worker thread with an event loop and an object living there.
struct Worker {
    QThread thread;
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    Worker() {
        // An object can only be moved by the thread it lives on, so this happens here and not in
        // the worker.
        context->moveToThread(&thread);
        thread.start();
    }
    // The object must die on its own thread while that thread's event loop still runs. The
    // blocking call makes `quit` wait for the deletion, and `wait` ends the thread before its
    // QThread is destroyed.
    ~Worker() {
        QObject* raw = context.release();
        QMetaObject::invokeMethod(
            raw, [raw] { delete raw; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
};

TEST(FakeClock, CallsRunOnTheirContextsThreadInDeadlineOrderBeforeAdvanceReturns) {
    support::FakeClock clock;
    Worker worker;
    std::mutex mutex;
    std::vector<std::pair<int, long long>> calls; // which call, at what uptime
    std::atomic<bool> onWorker = true;
    const auto record = [&](int which) {
        return [&, which] {
            if (QThread::currentThread() != &worker.thread)
                onWorker = false;
            std::lock_guard lock(mutex);
            calls.emplace_back(which, clock.uptime().count());
        };
    };
    // Added on the worker's thread, as a client re-arms its next tick from inside the last.
    QMetaObject::invokeMethod(
        worker.context.get(),
        [&] {
            // The inner call counts its 80 ms from the moment the outer one runs, so it is due at
            // 80 + 80 = 160.
            clock.callAfter(80ms, worker.context.get(), [&] {
                record(1)();
                clock.callAfter(80ms, worker.context.get(), record(3));
            });
            clock.callAfter(100ms, worker.context.get(), record(2));
        },
        Qt::BlockingQueuedConnection);
    EXPECT_EQ(clock.sleepers(), 2);
    // One millisecond short of the first deadline, so nothing may run yet.
    clock.advance(79ms);
    EXPECT_TRUE(calls.empty());
    // 79 + 81 = 160, just the deadline of the call that is added on the way, so this single step
    // must run all three.
    clock.advance(81ms);
    {
        std::lock_guard lock(mutex);
        const std::vector<std::pair<int, long long>> expected = {{1, 80}, {2, 100}, {3, 160}};
        EXPECT_EQ(calls, expected) << "a call added while the clock moves runs in the same step";
    }
    EXPECT_TRUE(onWorker) << "each call ran on its context's thread";

    auto gone = std::make_unique<QObject>();
    bool goneCalled = false;
    clock.callAfter(10ms, gone.get(), [&] { goneCalled = true; });
    gone.reset();
    // The clock goes from 160 to 180, past the cancelled call's deadline of 170.
    clock.advance(20ms);
    EXPECT_FALSE(goneCalled);
    EXPECT_EQ(clock.sleepers(), 0);
}

} // namespace
} // namespace parvane
