#pragma once

// How the window benchmarks time their work: by the main thread's own processor time (a busy
// machine lengthens the wall clock, not this), with the event loop run until an update has
// been laid out and drawn, and the paints counted so a figure shows that drawing was measured.
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <ctime>

namespace parvane::bench {

/// The main thread's processor time in seconds.
inline double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

/// Runs the event loop until nothing is pending: the relayout, paint and flush an update
/// caused. Widgets post their paint request, so one pass does not always reach it.
inline void settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

/// Counts the paint events the program's widgets get while it lives.
class PaintCounter final : public QObject {
public:
    PaintCounter() { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    qint64 paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

/// Times scrolling by three steps at a time, turning at either end, from the point
/// `state.range(0)` per cent down the bar: each iteration's time is the scroll and its drawing.
inline void sweepScrollBar(benchmark::State& state, QScrollBar* bar) {
    bar->setValue(int(bar->maximum() * (state.range(0) / 100.0)));
    settle();
    const int step = 3 * bar->singleStep();
    int direction = 1;
    for (auto _ : state) {
        if (bar->value() + step > bar->maximum() || bar->value() - step < 0)
            direction = -direction;
        const double start = threadCpuSeconds();
        bar->setValue(bar->value() + direction * step);
        settle();
        state.SetIterationTime(threadCpuSeconds() - start);
    }
}

} // namespace parvane::bench
