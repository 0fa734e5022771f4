// Main-thread cost of the live transcript while a draft changes, of opening a stored lesson in
// a transcript column and scrolling it, and line-fitting cost of the desktop panel. The
// preferences are those of a temporary home of the run's own.
//
// A draft update is measured the way the application pays for it: the feed announces the
// change, then the event loop runs until nothing is pending, which delivers the layout and the
// paint the change caused and flushes the window to its backing store. The CPU column is the
// main thread's time.
#include "MainThreadWatchdog.h"
#include "WindowTiming.h"
#include "display/LiveTranscript.h"
#include "display/views/CaptionFonts.h"
#include "display/views/DesktopCaptionView.h"
#include "display/views/LiveTranscriptView.h"
#include "display/views/TextLayoutMeasurer.h"
#include "display/views/TranscriptColumn.h"
#include "records/TranscriptText.h"
#include "workspace/AccountWorkspace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <ctime>

namespace {

using namespace parvane;
using bench::PaintCounter;

bench::MainThreadWatchdog& watchdog() {
    static bench::MainThreadWatchdog watch;
    return watch;
}

// The longest stall of the watches of one benchmark, and the main thread's CPU time in it.
struct Stalls {
    double longest = 0;
    double cpu = 0;
    double work = 0;
    void stop() {
        if (const double stall = watchdog().stop(); stall > longest) {
            longest = stall;
            cpu = watchdog().longestCpu();
        }
        work = std::max(work, watchdog().longestWork());
    }
    void report(benchmark::State& state) const {
        state.counters["block_ms"] = longest;
        state.counters["block_cpu_ms"] = cpu;
        state.counters["work_ms"] = work;
    }
};
using bench::settle;
using bench::threadCpuSeconds;

// A feed with confirmed captions whose microphone draft the benchmark rewrites. Like the
// session model it hands out its own list, so an unchanged transcript is the same shared list.
class BenchFeed final : public CaptionFeed {
public:
    QList<Caption> list;
    QMap<CaptionSource, Caption> draftMap;
    QString draftOriginal;
    QString draftTranslation;
    QList<Caption> captions() const override { return list; }
    QMap<CaptionSource, Caption> drafts() const override { return draftMap; }
    QString original() const override { return draftOriginal; }
    QString translation() const override { return draftTranslation; }
    bool busy() const override { return true; }
    bool listening() const override { return true; }
    bool paused() const override { return false; }
    bool stopRequested() const override { return false; }
    QString status() const override { return {}; }
    QString error() const override { return {}; }
    bool dualTrack() const override { return false; }
    bool hideLiveTranscript() const override { return false; }
    void emitChanged() { emit changed(); }
};

Caption make(double time, const QString& original, const QString& translation,
             CaptionSource source = CaptionSource::microphone) {
    Caption c;
    c.id = QUuid::createUuid();
    c.time = Date{time};
    c.original = original;
    c.translation = translation;
    c.source = source;
    return c;
}

void fill(BenchFeed& feed, int count, bool twoSources) {
    for (int i = 0; i < count; ++i)
        feed.list.append(make(
            i, QStringLiteral("Sentence %1 about the light reactions of photosynthesis.").arg(i),
            QStringLiteral("第 %1 句，关于光合作用的光反应。").arg(i),
            twoSources && i % 2 ? CaptionSource::playback : CaptionSource::microphone));
}

// The draft as recognition revises it: it grows by a word per update (so now and then it
// wraps onto another line and the rows below the fold move) and starts over after 30 words.
class GrowingDraft {
public:
    explicit GrowingDraft(BenchFeed& feed) : feed_(feed), id_(QUuid::createUuid()) {}
    void next() {
        ++n_;
        const int words = n_ % 30 + 1;
        QString original = QStringLiteral("and the draft");
        QString translation = QStringLiteral("草稿");
        for (int i = 0; i < words; ++i) {
            original += QStringLiteral(" word%1").arg(i);
            translation += QStringLiteral("词%1").arg(i);
        }
        Caption draft = make(1e6, original, translation);
        draft.id = id_;
        feed_.draftMap.insert(CaptionSource::microphone, draft);
        feed_.draftOriginal = original;
        feed_.draftTranslation = translation;
        feed_.emitChanged();
    }

private:
    BenchFeed& feed_;
    QUuid id_;
    int n_ = 0;
};

struct Transcript {
    Transcript(TranscriptLayout layout, int count, bool twoSources) {
        fill(feed, count, twoSources);
        store.setString(QStringLiteral("transcriptLayout"), rawValue(layout));
        view = std::make_unique<LiveTranscriptView>(&feed, store);
        view->setSeparateSources(twoSources);
        view->resize(900, 700);
        view->show();
        settle();
    }
    BenchFeed feed;
    Defaults store = AccountWorkspace::defaults();
    std::unique_ptr<LiveTranscriptView> view;
};

// One draft update: the change, its layout, its paint.
void draftUpdate(benchmark::State& state, TranscriptLayout layout, bool twoSources) {
    Transcript t(layout, int(state.range(0)), twoSources);
    GrowingDraft draft(t.feed);
    PaintCounter counter;
    for (auto _ : state) {
        draft.next();
        settle();
    }
    state.counters["paints"] =
        benchmark::Counter(double(counter.paints), benchmark::Counter::kAvgIterations);
}

void BM_DraftUpdateBubbles(benchmark::State& s) {
    draftUpdate(s, TranscriptLayout::bubbles, false);
}
void BM_DraftUpdateFullText(benchmark::State& s) {
    draftUpdate(s, TranscriptLayout::full, false);
}
void BM_DraftUpdateBubblesTwoSources(benchmark::State& s) {
    draftUpdate(s, TranscriptLayout::bubbles, true);
}
void BM_DraftUpdateFullTextTwoSources(benchmark::State& s) {
    draftUpdate(s, TranscriptLayout::full, true);
}
BENCHMARK(BM_DraftUpdateBubbles)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DraftUpdateFullText)
    ->Arg(200)
    ->Arg(2000)
    ->Arg(20000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DraftUpdateBubblesTwoSources)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DraftUpdateFullTextTwoSources)->Arg(2000)->Unit(benchmark::kMillisecond);

// A full redraw of everything visible (as after the window is uncovered), with the draft
// changing in between.
void fullRedraw(benchmark::State& state, TranscriptLayout layout) {
    Transcript t(layout, int(state.range(0)), false);
    GrowingDraft draft(t.feed);
    for (auto _ : state) {
        state.PauseTiming();
        draft.next();
        settle();
        state.ResumeTiming();
        t.view->repaint();
    }
}
void BM_FullRedrawBubbles(benchmark::State& s) {
    fullRedraw(s, TranscriptLayout::bubbles);
}
void BM_FullRedrawFullText(benchmark::State& s) {
    fullRedraw(s, TranscriptLayout::full);
}
BENCHMARK(BM_FullRedrawBubbles)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRedrawFullText)->Arg(2000)->Unit(benchmark::kMillisecond);

// One second of live captioning: the draft changes 20 times, on a timer, while the event loop
// runs as in the application. Real time is about one second per iteration; the CPU column is
// the main thread's busy time in that second, and "busy" its share.
void drafting(benchmark::State& state, TranscriptLayout layout) {
    Transcript t(layout, int(state.range(0)), false);
    GrowingDraft draft(t.feed);
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(50);
    QEventLoop loop;
    int updates = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        draft.next();
        if (++updates % 20 == 0)
            loop.quit();
    });
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const double cpuStart = threadCpuSeconds();
        QElapsedTimer elapsed;
        elapsed.start();
        timer.start();
        loop.exec();
        timer.stop();
        settle();
        cpu += threadCpuSeconds() - cpuStart;
        wall += elapsed.nsecsElapsed() / 1e9;
    }
    state.counters["busy_pct"] = 100 * cpu / wall;
    state.counters["ms_per_update"] = 1000 * cpu / (20.0 * double(state.iterations()));
}
void BM_DraftingAt20HzBubbles(benchmark::State& s) {
    drafting(s, TranscriptLayout::bubbles);
}
void BM_DraftingAt20HzFullText(benchmark::State& s) {
    drafting(s, TranscriptLayout::full);
}
BENCHMARK(BM_DraftingAt20HzBubbles)
    ->Arg(2000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DraftingAt20HzFullText)
    ->Arg(2000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A stored lesson in a transcript column as the history page shows it: from its start, its
// heights estimated, rows at most 640 points wide, engine tags on.
struct StoredLesson {
    StoredLesson(TranscriptLayout layout, int count) {
        BenchFeed feed;
        fill(feed, count, false);
        captions = feed.list;
        style.layout = layout;
        style.autoFollow = false;
        style.engineTags = true;
        style.bubbleWidth = 640;
        style.waitingRow = false;
        style.accent = QColor::fromRgbF(0.2, 0.37, 0.72);
        column.viewport()->setEstimatesHeights(true);
        column.viewport()->setOffersReturn(false);
        column.resize(700, 620);
        column.show();
        settle();
    }
    LiveTranscript::Lane lane() const {
        LiveTranscript::Lane lane;
        lane.captions = captions;
        if (style.layout == TranscriptLayout::full) {
            lane.text =
                TranscriptText::paragraph(captions, direction, TranscriptLanguage::translated);
            lane.settledText = lane.text;
        }
        return lane;
    }
    const QString direction = QString::fromUtf8("英式英语 → 简体中文");
    QList<Caption> captions;
    ColumnStyle style;
    TranscriptColumn column;
};

// Opening the lesson: its paragraph joined (full text), its rows set, the first frame drawn.
// The main thread's CPU time.
void openLesson(benchmark::State& state, TranscriptLayout layout) {
    StoredLesson lesson(layout, int(state.range(0)));
    Stalls stalls;
    for (auto _ : state) {
        lesson.column.setLane({}, lesson.style);
        settle();
        watchdog().start();
        const double start = threadCpuSeconds();
        lesson.column.setLane(lesson.lane(), lesson.style);
        lesson.column.repaint();
        settle();
        state.SetIterationTime(threadCpuSeconds() - start);
        stalls.stop();
    }
    state.counters["rows"] = lesson.column.rowCount();
    stalls.report(state);
}
void BM_OpenLessonBubbles(benchmark::State& s) {
    openLesson(s, TranscriptLayout::bubbles);
}
void BM_OpenLessonFullText(benchmark::State& s) {
    openLesson(s, TranscriptLayout::full);
}
BENCHMARK(BM_OpenLessonBubbles)
    ->Arg(10000)
    ->Arg(50000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenLessonFullText)
    ->Arg(10000)
    ->Arg(50000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One wheel step (three lines of the scroll bar) through a 50,000-caption lesson in full text,
// at its start, in its middle and at its end; the argument is the position in percent.
void BM_ScrollFullText(benchmark::State& state) {
    StoredLesson lesson(TranscriptLayout::full, 50000);
    lesson.column.setLane(lesson.lane(), lesson.style);
    settle();
    QScrollBar* bar = lesson.column.viewport()->verticalScrollBar();
    bench::sweepScrollBar(state, bar);
}
BENCHMARK(BM_ScrollFullText)
    ->Arg(0)
    ->Arg(50)
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The first jump into a 50,000-caption lesson opened in full text: the scroll bar dragged to
// the given per cent (first argument), until the rows there are drawn, at once after the open
// (second argument 0) or after two seconds of the event loop (1). At once after the open only
// the rows there are laid out, from the piece before them; they take the text's own line ends
// when the lines found between events reach them. After two seconds those are known.
void BM_JumpIntoFullText(benchmark::State& state) {
    StoredLesson lesson(TranscriptLayout::full, 50000);
    Stalls stalls;
    for (auto _ : state) {
        lesson.column.setLane({}, lesson.style);
        settle();
        lesson.column.setLane(lesson.lane(), lesson.style);
        settle();
        if (state.range(1) != 0) {
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < 2000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        QScrollBar* bar = lesson.column.viewport()->verticalScrollBar();
        watchdog().start();
        const double start = threadCpuSeconds();
        bar->setValue(int(bar->maximum() * (state.range(0) / 100.0)));
        settle();
        state.SetIterationTime(threadCpuSeconds() - start);
        stalls.stop();
    }
    stalls.report(state);
}
BENCHMARK(BM_JumpIntoFullText)
    ->ArgsProduct({{50, 100}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Line fitting alone: the six texts of three rows fitted to a 680-point panel.
void BM_PanelLineFitting(benchmark::State& state) {
    QString text;
    while (text.size() < state.range(0))
        text += QStringLiteral("The light reactions take place in the thylakoid membranes, and ");
    const QString chinese = QString(text.size() / 3, QChar(0x5149));
    const QFont primary = nativeFont(CaptionTypeface::system, 20, true);
    const QFont original = nativeFont(CaptionTypeface::system, 13.6, false);
    for (auto _ : state) {
        for (int row = 0; row < 3; ++row) {
            benchmark::DoNotOptimize(
                recentLines(row == 2 ? chinese : text, 642, primary, row == 2 ? 2 : 1));
            benchmark::DoNotOptimize(recentLines(text, 642, original, 1));
        }
    }
}
BENCHMARK(BM_PanelLineFitting)->Arg(200)->Arg(5000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// One update of the desktop panel with its newest caption as long as the argument: the rows
// rebuilt from the feed, their lines fitted, and the panel painted.
void BM_PanelUpdate(benchmark::State& state) {
    BenchFeed feed;
    fill(feed, 2000, false);
    QString longest;
    while (longest.size() < state.range(0))
        longest +=
            QStringLiteral("The light reactions take place in the thylakoid membranes, and ");
    feed.list.append(make(3000, longest, QString(longest.size() / 3, QChar(0x5149))));
    GrowingDraft draft(feed);
    DesktopCaptionView panel(&feed, AccountWorkspace::defaults(), {});
    panel.resize(680, 190);
    panel.show();
    settle();
    for (auto _ : state) {
        draft.next();
        settle();
    }
}
BENCHMARK(BM_PanelUpdate)->Arg(200)->Arg(5000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Preferences of the run's own, never the user's.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/data"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/config"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
