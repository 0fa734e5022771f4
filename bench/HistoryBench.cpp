// Main-thread cost of the history page over a full records folder: PARVANE_BENCH_LESSONS
// lessons (1,000 unless set, at most 50,000) of 300 captions and one lesson of 10,000.
// Measured: arriving at the page as the user does (the window reloads the records on every
// arrival, so the reload runs until the refreshed page is drawn), the reload on its own,
// changing the selected day, scrolling the list of every day, opening the long lesson in the
// detail until its first frame, one scroll step in it, captions filed into the lesson the page
// shows, and the whole list arriving on the shown page when the store starts without its lesson
// index. Each figure is the main thread's CPU time (manual time) of the change and the
// event-loop passes that deliver its layout, paint and flush; "wall_ms" is the time the user
// waits and "block_ms" the longest stall of the main thread, as a watchdog thread that keeps
// pinging the main thread's event loop saw it (after the first arrival, whose longest stall,
// the page's first show, is "first_block_ms"), "block_cpu_ms" the main thread's CPU time within
// that stall (on a loaded machine the difference is mostly time other processes had the core)
// and, where given, "work_ms" the most CPU time the main thread spent in any one stall, the
// stall its own work made whatever else the machine was doing.
// "heap_MiB" is the heap in use with the page shown. The figures with a screen reader (arg 1)
// mean what they say under an accessibility bus, where Qt tells assistive technology of every
// change (offscreen it tells no one), as in this one command:
//
//   QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 dbus-run-session -- xvfb-run -a
//       build-bench/bench/HistoryBench
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARVANE_BENCH=ON
//   cmake --build build-bench --target HistoryBench
//   PARVANE_BENCH_LESSONS=20000 build-bench/bench/HistoryBench
//
// Above `RecordStore::loadAtOnceLimit` lessons a store loads its folder on a worker; every
// window here waits for that load before it is measured, except where the arrival is the
// figure. The benchmark runs in a home of its own (data and preferences in a temporary folder).
#include "MainThreadWatchdog.h"
#include "SampleLessons.h"
#include "WindowTiming.h"
#include "display/views/TranscriptColumn.h"
#include "display/views/TranscriptViewport.h"
#include "engine/CaptionModel.h"
#include "pages/history/HistoryList.h"
#include "pages/history/HistoryPage.h"
#include "pages/history/RecordDetail.h"
#include "records/LessonIndex.h"
#include "records/RecordStore.h"
#include "records/SchoolCalendar.h"
#include "support/SessionFakes.h"
#include "workspace/AccountWorkspace.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThreadPool>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>

namespace {

using namespace parvane;
using bench::settle;
using bench::threadCpuSeconds;

const int lessonCount = bench::lessonCount();
constexpr int longCaptions = 10000;

bench::MainThreadWatchdog& watchdog() {
    static bench::MainThreadWatchdog watch;
    return watch;
}

// Reads every object below `node` (its name and state), as a screen reader's review of a window
// does; how many there were.
int readTree(QAccessibleInterface* node) {
    int count = 1;
    const int children = node->childCount();
    for (int i = 0; i < children; ++i)
        if (QAccessibleInterface* child = node->child(i)) {
            (void)child->text(QAccessible::Name);
            (void)child->state();
            count += readTree(child);
        }
    return count;
}

// With a screen reader (arg 1), assistive technology is on and the reader has read the page's
// whole tree before each change; the figure of the tree's size is "read_objects".
bool withReader(const benchmark::State& state) {
    const bool reader = state.range(0) != 0;
    QAccessible::setActive(reader);
    return reader;
}

// Runs the event loop until the store has its list (a load on a worker is done).
void waitForLoad(RecordStore& store) {
    while (store.loading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Runs the event loop until the history list shows the rows it was given (a long list has its
// rows prepared on a worker first) and they are drawn.
void settleList(HistoryPage* page) {
    settle();
    while (page->list()->preparing())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    settle();
}

// The folder is written once for all benchmarks, file by file as the program leaves them.
struct Folder {
    Folder() {
        for (int i = 0; i < lessonCount; ++i)
            bench::putLesson(dir.path(), bench::makeLesson(i));
        longLesson = bench::makeLesson(lessonCount, longCaptions);
        longLesson.name = QStringLiteral("Long lesson");
        bench::putLesson(dir.path(), longLesson);
        // The first load after the files were written reads them all (on a worker) and keeps
        // the index; the program does that once, on its first start with these files.
        RecordStore first(dir.path(), std::nullopt);
        waitForLoad(first);
    }
    QTemporaryDir dir;
    Lesson longLesson;
};

Folder& folder() {
    static Folder made;
    return made;
}

struct Window {
    enum Start { waitForStore, whileLoading };
    /// The window over the folder behind another page; with `whileLoading` it shows the history
    /// page at once and leaves a load on a worker running.
    explicit Window(Start start = waitForStore) {
        model = std::make_unique<CaptionModel>(folder().dir.path(), std::nullopt,
                                               std::make_shared<support::NullCapture>(),
                                               std::make_shared<support::SilentReader>());
        if (start == waitForStore)
            waitForLoad(model->store());
        HistoryContext context;
        context.model = model.get();
        context.store = AccountWorkspace::defaults();
        context.pending = [] { return false; };
        context.accent = [] { return QColor::fromRgbF(0.2, 0.37, 0.72); };
        context.dark = [] { return false; };
        stack = std::make_unique<QStackedWidget>();
        other = new QWidget(stack.get());
        stack->addWidget(other);
        page = new HistoryPage(context, stack.get());
        stack->addWidget(page);
        if (start == whileLoading)
            stack->setCurrentWidget(page);
        stack->resize(1040, 720);
        stack->show();
        settleList(page);
    }
    std::unique_ptr<CaptionModel> model;
    std::unique_ptr<QStackedWidget> stack;
    QWidget* other;
    HistoryPage* page;
};

// Arriving at the page: the window shows it and reloads the records (as ContentView does on
// every arrival); the figure runs until the reload's lists are drawn.
void BM_SwitchToHistory(benchmark::State& state) {
    const bool reader = withReader(state);
    Window window;
    RecordStore& store = window.model->store();
    int read = 0;
    double wall = 0;
    double block = 0;
    double blockCpu = 0;
    double firstBlock = -1;
    for (auto _ : state) {
        if (reader)
            read = readTree(QAccessible::queryAccessibleInterface(window.stack.get()));
        window.stack->setCurrentWidget(window.other);
        settle();
        bool reloaded = false;
        const QMetaObject::Connection done =
            QObject::connect(&store, &RecordStore::reloaded, [&] { reloaded = true; });
        QElapsedTimer clock;
        clock.start();
        watchdog().start();
        const double start = threadCpuSeconds();
        window.stack->setCurrentWidget(window.page);
        store.reloadInBackground();
        window.page->repaint();
        while (!reloaded)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        settle();
        state.SetIterationTime(threadCpuSeconds() - start);
        wall = std::max(wall, double(clock.nsecsElapsed()) / 1e6);
        const double longest = watchdog().stop();
        // The first arrival also shows the page for the first time (polish, fonts, layout).
        if (firstBlock < 0)
            firstBlock = longest;
        else if (longest > block) {
            block = longest;
            blockCpu = watchdog().longestCpu();
        }
        QObject::disconnect(done);
    }
    state.counters["lessons"] = double(window.model->lessons().size());
    state.counters["wall_ms"] = wall;
    state.counters["block_ms"] = block;
    state.counters["block_cpu_ms"] = blockCpu;
    state.counters["first_block_ms"] = firstBlock;
    state.counters["read_objects"] = read;
    // What the last reload replaced is freed on a worker; the figure is the heap after it.
    QThreadPool::globalInstance()->waitForDone();
    state.counters["heap_MiB"] = bench::heapMiB();
}
BENCHMARK(BM_SwitchToHistory)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The synchronous reload on its own (the one tests and the store's start use).
void BM_ReloadRecords(benchmark::State& state) {
    Window window;
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        window.model->store().reload();
        settle();
        state.SetIterationTime(threadCpuSeconds() - start);
    }
    state.counters["files_read"] = window.model->store().lastLoadReads();
}
BENCHMARK(BM_ReloadRecords)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Picking a day on the calendar: from the day shown (arg 0), or, with a screen reader (arg 1),
// from the list of every day, which the reader has read whole before each pick.
void BM_ChangeDay(benchmark::State& state) {
    const bool reader = withReader(state);
    Window window;
    window.stack->setCurrentWidget(window.page);
    settleList(window.page);
    const QList<Lesson>& lessons = window.model->lessons();
    if (lessons.isEmpty()) {
        state.SkipWithError("the window lists no lesson");
        return;
    }
    int i = 0;
    int read = 0;
    double block = 0;
    double blockCpu = 0;
    for (auto _ : state) {
        if (reader) {
            if (!window.page->browser().showAllHistory())
                window.page->browser().toggleDays();
            settleList(window.page);
            read = readTree(QAccessible::queryAccessibleInterface(window.stack.get()));
        }
        const Date day = SchoolCalendar::startOfDay(lessons[(i++ * 37) % lessons.size()].date);
        watchdog().start();
        const double start = threadCpuSeconds();
        window.page->browser().pickDay(day);
        settle();
        state.SetIterationTime(threadCpuSeconds() - start);
        const double longest = watchdog().stop();
        if (longest > block) {
            block = longest;
            blockCpu = watchdog().longestCpu();
        }
    }
    state.counters["block_ms"] = block;
    state.counters["block_cpu_ms"] = blockCpu;
    state.counters["read_objects"] = read;
}
BENCHMARK(BM_ChangeDay)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Scrolling the every-day list of all lessons: one wheel step (three lines) at a time from the
// top, the middle or the end of the list, turning at either end, without and with assistive
// technology on (second arg); each figure is the step and its drawing, and "block_ms" the longest
// stall of the main thread over all steps.
void BM_ScrollHistoryList(benchmark::State& state) {
    QAccessible::setActive(state.range(1) != 0);
    Window window;
    window.stack->setCurrentWidget(window.page);
    settle();
    QScrollBar* bar = window.page->list()->verticalScrollBar();
    watchdog().start();
    bench::sweepScrollBar(state, bar);
    state.counters["block_ms"] = watchdog().stop();
    state.counters["block_cpu_ms"] = watchdog().longestCpu();
    state.counters["rows"] = window.page->list()->count();
}
BENCHMARK(BM_ScrollHistoryList)
    ->ArgsProduct({{0, 50, 100}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One wheel step (three lines of the scroll bar) through the long lesson, at its start and
// deep inside it, so a cost that grew with the position would show.
void BM_ScrollStep(benchmark::State& state) {
    Window window;
    window.stack->setCurrentWidget(window.page);
    window.page->browser().select(folder().longLesson.id);
    settle();
    QScrollBar* bar = window.page->detail()->transcript()->viewport()->verticalScrollBar();
    bench::sweepScrollBar(state, bar);
}
BENCHMARK(BM_ScrollStep)->Arg(0)->Arg(50)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond);

// Continuing a lesson from the history page: captions filed into the lesson the page's detail
// shows, with the page on screen (arg 1) or behind the live page (arg 0), into a lesson of
// 3,000, 12,000 or 50,000 captions. Each figure is the main thread's CPU time of filing one
// caption and the event-loop passes it causes (the page's redraw included); "block_ms" the
// longest stall of the main thread over all of them. The figure the page's size should not
// change is that of a folder of many lessons (PARVANE_BENCH_LESSONS=20000).
void BM_CaptionIntoContinuedLesson(benchmark::State& state) {
    Window window;
    RecordStore& store = window.model->store();
    Lesson lesson = bench::makeLesson(lessonCount + 1, int(state.range(0)));
    lesson.name = QStringLiteral("Continued lesson");
    if (!store.writeLesson(lesson)) {
        state.SkipWithError("the lesson could not be written");
        return;
    }
    const bool shown = state.range(1) != 0;
    window.stack->setCurrentWidget(window.page);
    window.page->browser().select(lesson.id);
    settle();
    window.model->prepareRecording(*store.find(lesson.id));
    if (!shown)
        window.stack->setCurrentWidget(window.other);
    settle();
    SessionRequest request;
    request.label = lesson.direction;
    request.name = lesson.name;
    Date next = lesson.captions.last().time;
    int filed = 0;
    double block = 0;
    double blockCpu = 0;
    double work = 0;
    for (auto _ : state) {
        next = next.addingSeconds(3.0);
        Caption caption = Caption::make(QStringLiteral("One more sentence, number %1.").arg(filed),
                                        QString::fromUtf8("再来一句，第 %1 句。").arg(filed));
        caption.time = next;
        caption.source = CaptionSource::microphone;
        ++filed;
        watchdog().start();
        const double start = threadCpuSeconds();
        window.model->acceptCaption(caption, request);
        settle();
        state.SetIterationTime(threadCpuSeconds() - start);
        if (const double longest = watchdog().stop(); longest > block) {
            block = longest;
            blockCpu = watchdog().longestCpu();
        }
        work = std::max(work, watchdog().longestWork());
    }
    state.counters["block_ms"] = block;
    state.counters["block_cpu_ms"] = blockCpu;
    state.counters["work_ms"] = work;
    state.counters["lessons"] = double(window.model->lessons().size());
    if (!window.model->saveError().isEmpty())
        state.SkipWithError(window.model->saveError().toStdString().c_str());
    state.counters["shown_captions"] = double(window.page->detail()->captions().size());
    window.model->stop();
    store.compactJournals();
}
BENCHMARK(BM_CaptionIntoContinuedLesson)
    ->ArgsProduct({{3000, 12000, 50000}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

// The whole list arriving on the shown history page: the window starts over the folder without
// its lesson index (the first start after an upgrade, or a folder copied from another machine),
// so its store reads every lesson file on a worker while the page is on screen and hands the
// list over when it is done. The figure is the main thread's CPU time from the page's first
// frame until the list has arrived and is drawn; "block_ms" the longest stall of the main
// thread meanwhile (the reading and the arrival; the page's first show is not part of it). With
// a screen reader (arg 1) the reader has read the page's whole tree first.
void BM_ListArrival(benchmark::State& state) {
    const bool reader = withReader(state);
    const QString index = folder().dir.path() + QLatin1Char('/') + LessonIndex::fileName();
    double block = 0;
    double blockCpu = 0;
    double work = 0;
    double wall = 0;
    qsizetype listed = 0;
    int rows = 0;
    int read = 0;
    for (auto _ : state) {
        QFile::remove(index);
        Window window(Window::whileLoading);
        RecordStore& store = window.model->store();
        if (!store.loading()) {
            state.SkipWithError("the store read its folder at once");
            return;
        }
        if (reader)
            read = readTree(QAccessible::queryAccessibleInterface(window.stack.get()));
        bool arrived = false;
        QObject::connect(&store, &RecordStore::reloaded, [&] { arrived = true; });
        QElapsedTimer clock;
        clock.start();
        watchdog().start();
        const double start = threadCpuSeconds();
        while (!arrived)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        settleList(window.page);
        state.SetIterationTime(threadCpuSeconds() - start);
        wall = std::max(wall, double(clock.nsecsElapsed()) / 1e6);
        if (const double longest = watchdog().stop(); longest > block) {
            block = longest;
            blockCpu = watchdog().longestCpu();
        }
        work = std::max(work, watchdog().longestWork());
        listed = window.page->browser().lessons().size();
        rows = window.page->list()->count();
    }
    state.counters["lessons"] = double(listed);
    state.counters["rows"] = rows;
    state.counters["wall_ms"] = wall;
    state.counters["block_ms"] = block;
    state.counters["block_cpu_ms"] = blockCpu;
    state.counters["work_ms"] = work;
    state.counters["read_objects"] = read;
}
BENCHMARK(BM_ListArrival)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A home of its own: the page's preferences (layout, day, language) start as a new user's
    // and never touch the person's own.
    QTemporaryDir home;
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(name, (home.path() + QLatin1Char('/') + QLatin1String(name)).toLocal8Bit());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
