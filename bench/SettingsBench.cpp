// Main-thread cost of changing a preference from the settings page until the main window and
// the desktop caption panel have redrawn.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARVANE_BENCH=ON
//   cmake --build build-bench --target SettingsBench
//   QT_QPA_PLATFORM=offscreen build-bench/bench/SettingsBench
//
// The main window of a signed-out workspace holds 2,000 captions in its live transcript and has
// the desktop panel open; the change is made from the settings page (as a user makes it) or,
// for comparison, with the live page on screen. Each iteration writes one preference the way the
// settings controls do (through the settings model into the account's store) and then runs
// the event loop until nothing is pending, which delivers the store's change signal to the
// window, the transcript and the panel, and their relayout and paint. The time is the main
// thread's CPU time.
#include "WindowTiming.h"
#include "account/AccountSession.h"
#include "app/ContentView.h"
#include "app/live/LivePage.h"
#include "engine/CaptionModel.h"
#include "workspace/AccountWorkspace.h"
#include "workspace/SettingsModel.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <ctime>

namespace {

using namespace parvane;
using bench::PaintCounter;
using bench::settle;
using bench::threadCpuSeconds;

/// The main window with the session's captions on the live page and the panel open.
struct Window {
    AccountSession session;
    std::unique_ptr<ContentView> view;
    SettingsModel settings{AccountWorkspace::defaults()};

    Window(int captions, bool fromSettings) {
        Preferences::write(settings.store(), Preferences::keepHistory, false);
        view = std::make_unique<ContentView>(session);
        view->resize(1040, 720);
        view->show();
        for (int i = 0; i < captions; ++i) {
            Caption caption;
            caption.id = QUuid::createUuid();
            caption.time = Date{double(i)};
            caption.original =
                QStringLiteral("Sentence %1 about the light reactions of photosynthesis.").arg(i);
            caption.translation = QStringLiteral("第 %1 句，关于光合作用的光反应。").arg(i);
            caption.sourceLanguage = QStringLiteral("en");
            caption.targetLanguage = QStringLiteral("zh");
            SessionRequest request;
            request.label = QStringLiteral("英语 → 中文");
            request.keepHistory = false;
            view->model().acceptCaption(caption, request);
        }
        view->livePage()->openDesktopPanel();
        // As the user changes it: on the settings page, the transcript behind it in the window.
        if (fromSettings)
            view->setPage(Page::settings);
        settle();
    }
};

/// Argument 0: the captions in the transcript; argument 1: 1 when the change is made from the
/// settings page (the transcript's page hidden), 0 with the live page itself on screen.
template <typename Change> void measure(benchmark::State& state, Change change) {
    Window window(int(state.range(0)), state.range(1) != 0);
    PaintCounter counter;
    int n = 0;
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        change(window.settings, n++);
        settle();
        state.SetIterationTime(threadCpuSeconds() - start);
    }
    state.counters["paints"] =
        benchmark::Counter(double(counter.paints), benchmark::Counter::kAvgIterations);
}

void BM_AccentChange(benchmark::State& state) {
    measure(state, [](SettingsModel& settings, int n) {
        settings.setChoice(Preferences::accentChoice,
                           n % 2 ? AccentChoice::blue : AccentChoice::rose);
    });
}
void BM_CaptionSizeChange(benchmark::State& state) {
    measure(state, [](SettingsModel& settings, int n) {
        settings.setNumber(Preferences::captionSize, n % 2 ? 21 : 22);
    });
}
void BM_DesktopFontSizeChange(benchmark::State& state) {
    measure(state, [](SettingsModel& settings, int n) {
        settings.setNumber(Preferences::desktopFontSize, n % 2 ? 21 : 22);
    });
}
BENCHMARK(BM_AccentChange)
    ->Args({2000, 1})
    ->Args({2000, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptionSizeChange)
    ->Args({2000, 1})
    ->Args({2000, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DesktopFontSizeChange)
    ->Args({2000, 1})
    ->Args({2000, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A private home, so the benchmark never touches the user's own preferences.
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(name, home.path().toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
