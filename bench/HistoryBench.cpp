// Main-thread cost of the history page over a full records folder: 1,000 lessons of 300
// captions and one lesson of 10,000. Measured: switching to the page until it is drawn,
// changing the selected day, opening the long lesson in the detail until its first frame, and
// one scroll step in it. Each figure is the main thread's CPU time (manual time) of the change
// and the event-loop passes that deliver its layout, paint and flush. The page switch of the
// window also reloads the records from disk (the window does that on every arrival at the
// page); that reload is measured on its own.
#include "SampleLessons.h"
#include "audio/AudioCapturing.h"
#include "display/views/TranscriptColumn.h"
#include "display/views/TranscriptViewport.h"
#include "engine/CaptionModel.h"
#include "pages/history/HistoryPage.h"
#include "pages/history/RecordDetail.h"
#include "platform/SynthesisReader.h"
#include "records/RecordStore.h"
#include "records/SchoolCalendar.h"
#include "workspace/AccountWorkspace.h"

#include <QApplication>
#include <QEventLoop>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>

namespace {

using namespace parvane;

class NoCapture final : public AudioCapturing {
public:
    using AudioCapturing::start;
    QStringList start(const CaptureOptions&, const AudioFormat&, AudioStreamContinuation,
                      AudioStreamContinuation, AudioSink) override {
        return {};
    }
    void stop() override {}
};

class Mute final : public SynthesisReader {
public:
    void speak(SynthesisUtterance) override {}
    void stopSpeaking() override {}
};

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

constexpr int lessonCount = 1000;
constexpr int longCaptions = 10000;

// The folder is written once for all benchmarks.
struct Folder {
    Folder() {
        RecordStore store(dir.path(), std::nullopt);
        for (int i = 0; i < lessonCount; ++i)
            store.writeLesson(bench::makeLesson(i));
        longLesson = bench::makeLesson(lessonCount, longCaptions);
        longLesson.name = QStringLiteral("Long lesson");
        store.writeLesson(longLesson);
    }
    QTemporaryDir dir;
    Lesson longLesson;
};

Folder& folder() {
    static Folder made;
    return made;
}

struct Window {
    Window() {
        model =
            std::make_unique<CaptionModel>(folder().dir.path(), std::nullopt,
                                           std::make_shared<NoCapture>(), std::make_shared<Mute>());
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
        stack->resize(1040, 720);
        stack->show();
        settle();
    }
    std::unique_ptr<CaptionModel> model;
    std::unique_ptr<QStackedWidget> stack;
    QWidget* other;
    HistoryPage* page;
};

void BM_SwitchToHistory(benchmark::State& state) {
    Window window;
    for (auto _ : state) {
        window.stack->setCurrentWidget(window.other);
        settle();
        const double start = threadCpuSeconds();
        window.stack->setCurrentWidget(window.page);
        window.page->repaint();
        settle();
        state.SetIterationTime(threadCpuSeconds() - start);
    }
}
BENCHMARK(BM_SwitchToHistory)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReloadRecords(benchmark::State& state) {
    Window window;
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        window.model->store().reload();
        settle();
        state.SetIterationTime(threadCpuSeconds() - start);
    }
}
BENCHMARK(BM_ReloadRecords)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ChangeDay(benchmark::State& state) {
    Window window;
    window.stack->setCurrentWidget(window.page);
    settle();
    const QList<Lesson>& lessons = window.model->lessons();
    int i = 0;
    for (auto _ : state) {
        const Date day = SchoolCalendar::startOfDay(lessons[(i++ * 37) % lessons.size()].date);
        const double start = threadCpuSeconds();
        window.page->browser().pickDay(day);
        settle();
        state.SetIterationTime(threadCpuSeconds() - start);
    }
}
BENCHMARK(BM_ChangeDay)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_OpenLongLesson(benchmark::State& state) {
    Window window;
    window.stack->setCurrentWidget(window.page);
    settle();
    const QUuid id = folder().longLesson.id;
    for (auto _ : state) {
        window.page->browser().select(std::nullopt);
        settle();
        const double start = threadCpuSeconds();
        window.page->browser().select(id);
        window.page->repaint();
        settle();
        state.SetIterationTime(threadCpuSeconds() - start);
    }
    state.counters["rows"] = window.page->detail()->transcript()->rowCount();
}
BENCHMARK(BM_OpenLongLesson)->UseManualTime()->Unit(benchmark::kMillisecond);

// One wheel step (three lines of the scroll bar) through the long lesson, at its start and
// deep inside it, so a cost that grew with the position would show.
void BM_ScrollStep(benchmark::State& state) {
    Window window;
    window.stack->setCurrentWidget(window.page);
    window.page->browser().select(folder().longLesson.id);
    settle();
    QScrollBar* bar = window.page->detail()->transcript()->viewport()->verticalScrollBar();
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
BENCHMARK(BM_ScrollStep)->Arg(0)->Arg(50)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
