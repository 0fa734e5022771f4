// Typing into the words page on the built databases: a 10-letter word, one key every 100 ms,
// and for each key the time until its own answer is drawn; meanwhile the longest stretch the
// main thread went without serving its event loop.
//
//   cmake -S . -B build -DPARVANE_BENCH=ON && cmake --build build --target WordsTypingBench
//   QT_QPA_PLATFORM=offscreen build/bench/WordsTypingBench --benchmark_repetitions=5
//
// Counters: median_ms and p95_ms (key to drawn answer: the end of the window's first paint after
// the answer arrived), max_block_ms (the longest gap between two ticks of a 1 ms timer on the
// main thread), max_block_cpu_ms (the most processor time the main thread spent between two
// ticks: the same stretch without the time other programs took from it).
//
// PARVANE_BENCH_TRACE=1 prints each key's latency and every event dispatch on the main thread
// that took 3 ms or more (PARVANE_BENCH_TRACE_MS=n: n ms), nested dispatches indented under the
// one that holds them.
#include "pages/words/LookupTab.h"
#include "pages/words/WordsPage.h"
#include "platform/SynthesisReader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QMetaEnum>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <functional>
#include <optional>

using namespace parvane;

namespace {

const QString database = QStringLiteral(PARVANE_BUILT_DICTIONARY "/ParvaneDictionary.sqlite");

const bool tracing = qEnvironmentVariableIsSet("PARVANE_BENCH_TRACE");

// Times every event dispatch while tracing; a long one is printed once its holder ends, so the
// lines of one stretch read from the outermost dispatch inwards.
class TracingApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (!tracing)
            return QApplication::notify(receiver, event);
        const QEvent::Type type = event->type();
        const Described described = pieces(receiver);
        const int depth = depth_++;
        const size_t mark = pending_.size();
        QElapsedTimer clock;
        clock.start();
        const bool handled = QApplication::notify(receiver, event);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        --depth_;
        if (ms >= threshold_) {
            const char* typeName = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
            pending_.insert(pending_.begin() + qsizetype(mark),
                            QString("%1%2 ms %3 → %4")
                                .arg(QString(depth * 2, QLatin1Char(' ')))
                                .arg(ms, 0, 'f', 1)
                                .arg(typeName ? typeName : QByteArray::number(type).constData())
                                .arg(describe(described)));
        }
        if (depth == 0) {
            for (const QString& line : pending_)
                fprintf(stderr, "  %s\n", qPrintable(line));
            pending_.clear();
        }
        return handled;
    }

private:
    // What names a receiver, taken before the dispatch (which may delete it) and cheap enough
    // to take for every event.
    struct Described {
        const char* className = nullptr;
        QString objectName;
        const char* parentClass = nullptr;
        std::optional<QSize> size;
    };

    static Described pieces(QObject* object) {
        Described described{object->metaObject()->className(), object->objectName(), nullptr,
                            std::nullopt};
        if (QObject* parent = object->parent())
            described.parentClass = parent->metaObject()->className();
        if (object->isWidgetType())
            described.size = static_cast<QWidget*>(object)->size();
        return described;
    }

    static QString describe(const Described& described) {
        QString text = QString::fromLatin1(described.className);
        if (!described.objectName.isEmpty())
            text += QLatin1Char('#') + described.objectName;
        if (described.parentClass)
            text += QStringLiteral(" in ") + QString::fromLatin1(described.parentClass);
        if (described.size)
            text +=
                QStringLiteral(" %1×%2").arg(described.size->width()).arg(described.size->height());
        return text;
    }

    const double threshold_ = qEnvironmentVariableIntValue("PARVANE_BENCH_TRACE_MS") > 0
                                  ? qEnvironmentVariableIntValue("PARVANE_BENCH_TRACE_MS")
                                  : 3.0;
    int depth_ = 0;
    std::vector<QString> pending_;
};

struct Silent : SynthesisReader {
    void speak(SynthesisUtterance) override {}
    void stopSpeaking() override {}
};

// Calls `painted` once the window has handled an update request, that is painted and flushed
// what changed.
class WindowPaints : public QObject {
public:
    WindowPaints(QWidget* window, std::function<void()> painted)
        : window_(window), painted_(std::move(painted)) {
        window_->installEventFilter(this);
    }
    ~WindowPaints() override { window_->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_ || event->type() != QEvent::UpdateRequest || inside_)
            return false;
        inside_ = true;
        QCoreApplication::sendEvent(window_, event);
        inside_ = false;
        painted_();
        return true;
    }

private:
    QWidget* window_;
    std::function<void()> painted_;
    bool inside_ = false;
};

// The main thread's own processor time: a stretch's work without the time the machine gave to
// other programs meanwhile, which on a shared machine can lengthen any stretch.
qint64 threadCpuNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void typing(benchmark::State& state) {
    if (!QFileInfo::exists(database)) {
        state.SkipWithError("the dictionary databases are not built");
        return;
    }
    const QString word = QStringLiteral("understand");
    std::vector<double> latencies;
    double maxBlock = 0;
    double maxBlockCpu = 0;
    double keyBlock = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        WordsModelOptions options;
        options.bookFile = dir.filePath("词条.json");
        options.useDefaultDictionary = false;
        options.dictionary = database;
        WordsPage page(options, std::make_shared<Silent>());
        page.resize(900, 700);
        page.show();
        // Typing starts once the window is on screen and its first paint is done.
        if (!QTest::qWaitForWindowExposed(&page)) {
            state.SkipWithError("the window was never shown");
            return;
        }
        QTest::qWait(50);

        // The main thread's responsiveness: the longest gap between ticks.
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.nsecsElapsed();
        qint64 lastCpu = threadCpuNanoseconds();
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            const qint64 nowCpu = threadCpuNanoseconds();
            maxBlock = std::max(maxBlock, double(now - last) / 1e6);
            maxBlockCpu = std::max(maxBlockCpu, double(nowCpu - lastCpu) / 1e6);
            keyBlock = std::max(keyBlock, double(now - last) / 1e6);
            last = now;
            lastCpu = nowCpu;
        });
        tick.start(1);

        QLineEdit* field = page.lookupTab()->field();
        for (int i = 0; i < word.size(); ++i) {
            const QString typed = word.left(i + 1);
            qint64 pressed = clock.nsecsElapsed();
            qint64 drawn = -1;
            bool answered = false;
            auto connection = QObject::connect(&page.model(), &WordsModel::changed, [&] {
                if (!page.model().loading() && page.model().searched() == typed)
                    answered = true;
            });
            // Drawn: the end of the window's first paint after its answer arrived, the paint
            // the program does anyway (no extra repaint of the bench's own).
            WindowPaints paints(&page, [&] {
                if (answered && drawn < 0)
                    drawn = clock.nsecsElapsed();
            });
            last = clock.nsecsElapsed();
            lastCpu = threadCpuNanoseconds();
            keyBlock = 0;
            QTest::keyClick(field, word.at(i).toLatin1());
            QElapsedTimer wait;
            wait.start();
            while (wait.elapsed() < 100)
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            QObject::disconnect(connection);
            // A key whose answer came after the next key would be superseded: count the wait.
            latencies.push_back(drawn < 0 ? 100.0 : double(drawn - pressed) / 1e6);
            if (tracing)
                fprintf(stderr, "key %d: %.1f ms, longest block %.1f ms\n", i, latencies.back(),
                        keyBlock);
        }
        tick.stop();
    }
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double q) {
        return latencies[std::min(latencies.size() - 1, size_t(q * double(latencies.size())))];
    };
    state.counters["median_ms"] = at(0.5);
    state.counters["p95_ms"] = at(0.95);
    state.counters["max_block_ms"] = maxBlock;
    state.counters["max_block_cpu_ms"] = maxBlockCpu;
}

} // namespace

BENCHMARK(typing)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    TracingApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
