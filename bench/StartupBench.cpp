// Start-up and session memory of the main window.
//
//   cmake -S . -B build-app -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARVANE_BENCH=ON
//   cmake --build build-app --target StartupBench
//   QT_QPA_PLATFORM=offscreen build-app/bench/StartupBench        (or under Xvfb with DISPLAY)
//
// First draw: a records folder of PARVANE_BENCH_LESSONS lessons (1,000 unless set, at most
// 50,000; 300 captions each) is written into a temporary home (its data and preferences are the
// benchmark's own) once. The first process started on it is the program's first start with
// these files; then, five times in each state of the folder (its index as the last start left
// it, no index, a damaged index, no index with the window on the history page) and for an
// account without lessons, a fresh process opens the main window of a signed-in account and
// reports the time from its own start (as the kernel records it) to the first paint of the
// window and the heap in use then; where the folder is read on a worker, also when every lesson
// was listed and the longest the main thread went without serving its events meanwhile, as the
// main-thread watchdog sees it, with the most CPU time its own work took in one such stall. The
// files come from the page cache, so the figures are the program's work, not the disk's.
//
// Session memory: a fresh process opens the main window on an empty workspace and files 3,000
// captions (an hour-long session, one caption every 1.2 s, kept in the history as the live
// intake does) while the window shows them, then reports its resident memory, and, after the
// stop, the bytes it wrote against the size of the lesson file they made.
#include "MainThreadWatchdog.h"
#include "SampleLessons.h"
#include "WindowProgram.h"
#include "records/Lesson.h"
#include "records/LessonIndex.h"
#include "records/RecordStore.h"
#include "workspace/AccountWorkspace.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <unistd.h>

using namespace parvane;

namespace {

const QString account = QStringLiteral("B3A1C2D4-0000-4000-8000-000000000001");
const int lessonCount = bench::lessonCount();
using bench::captionsPerLesson;
constexpr int sessionCaptions = 3000;

using bench::makeLesson;

/// Seconds since this process started, as the kernel counts them (10 ms resolution).
double secondsSinceProcessStart() {
    const QList<QByteArray> fields = bench::processStat();
    if (fields.isEmpty())
        return -1;
    // Field 22 (starttime).
    const double started = fields.value(19).toDouble() / double(sysconf(_SC_CLK_TCK));
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9 - started;
}

using bench::residentKiB;

/// The bytes this process has written so far (the kernel's "wchar": every write call, to any
/// file).
qint64 writtenBytes() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

/// The main window of the benchmark account, not yet shown.
struct Window : bench::MainWindow {
    Window() : bench::MainWindow(account) {}
};

// The longest the main thread went without serving its event loop while the folder was read,
// and from taking the list in on, as the main-thread watchdog sees them.
class StallWatch {
public:
    StallWatch() { watch.start(); }
    /// The list has been taken in: the reading's watch ends and the listing's begins.
    void listed() {
        longest = watch.stop();
        work = watch.longestWork();
        watch.start();
    }
    void stop() {
        longestAfter = watch.stop();
        work = std::max(work, watch.longestWork());
    }
    bench::MainThreadWatchdog watch;
    double longest = 0;      ///< milliseconds, while the folder was read
    double longestAfter = 0; ///< milliseconds, from taking the list in on
    double work = 0;         ///< the most CPU milliseconds of the main thread in one stall
};

class FirstPaint : public QObject {
public:
    explicit FirstPaint(ContentView* view) : view(view) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !done) {
            done = true;
            const double seconds = secondsSinceProcessStart();
            const qsizetype lessons = view->model().lessons().size();
            const double heap = bench::heapMiB();
            RecordStore* store = &view->model().store();
            QTimer::singleShot(0, [seconds, lessons, heap, store] {
                std::printf("first-draw %.3f\nlessons %lld\nheap-mib %.1f\n", seconds,
                            qint64(lessons), heap);
                std::fflush(stdout);
                if (!store->loading()) {
                    QApplication::quit();
                    return;
                }
                // A first start reads the folder on a worker: the program stays until every
                // lesson is listed (and the index kept), and half a second more, so the main
                // thread's longest stall includes taking the list in and drawing it.
                auto* stalls = new StallWatch;
                QObject::connect(store, &RecordStore::reloaded, [store, stalls] {
                    std::printf("all-listed %.3f\nlisted %lld\n", secondsSinceProcessStart(),
                                qint64(store->lessons().size()));
                    // The turn that took the list in counts from here on.
                    stalls->listed();
                    QTimer::singleShot(500, [stalls] {
                        stalls->stop();
                        std::printf("longest-stall-ms %.1f\nstall-reading-ms %.1f\n"
                                    "stall-listing-ms %.1f\nlongest-work-ms %.1f\n",
                                    std::max(stalls->longest, stalls->longestAfter),
                                    stalls->longest, stalls->longestAfter, stalls->work);
                        std::fflush(stdout);
                        QApplication::quit();
                    });
                });
            });
        }
        return false;
    }
    ContentView* view;
    bool done = false;
};

// With "history" after the mode, the window opens on the history page, which follows the
// list as it fills.
int childFirstDraw(int argc, char** argv) {
    QApplication app(argc, argv);
    Window window;
    if (argc > 2 && QByteArray(argv[2]) == "history")
        window.view->setPage(Page::history);
    FirstPaint watch(window.view);
    window.view->installEventFilter(&watch);
    window.frame.show();
    return app.exec();
}

// Opens the window on the account's folder, shows the history page two seconds later and
// stays for PARVANE_BENCH_STAY seconds (60 unless set), so the program can be looked at and
// watched: `StartupBench --stay` in a home that holds the account's records (`StartupBench
// --make-home FOLDER` writes them; HOME and the XDG folders as `bench::homeEnvironment` sets them).
int childStay(int argc, char** argv) {
    QApplication app(argc, argv);
    Window window;
    // With "history" after the mode, the window opens on the history page.
    if (argc > 2 && QByteArray(argv[2]) == "history")
        window.view->setPage(Page::history);
    window.frame.show();
    QTimer::singleShot(2000, [&] { window.view->setPage(Page::history); });
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("PARVANE_BENCH_STAY", &ok);
    QTimer::singleShot((ok ? seconds : 60) * 1000 + 2000, &app, &QApplication::quit);
    return app.exec();
}

int childSession(int argc, char** argv) {
    QApplication app(argc, argv);
    Window window;
    window.frame.show();
    QCoreApplication::processEvents();
    CaptionModel& model = window.view->model();
    const qint64 writtenAtStart = writtenBytes();
    const Date start = Date::now();
    SessionRequest request;
    request.label = QStringLiteral("英语 → 中文");
    for (int i = 0; i < sessionCaptions; ++i) {
        Caption caption = Caption::make(
            QStringLiteral("Sentence %1: the teacher explains how enzymes speed up reactions "
                           "in living cells.")
                .arg(i),
            QStringLiteral("第%1句：老师讲解酶如何加快活细胞中的反应。").arg(i));
        caption.time = start.addingSeconds(i * 1.2);
        caption.endTime = caption.time.addingSeconds(1.0);
        caption.source = CaptionSource::microphone;
        caption.engine = QStringLiteral("professional");
        caption.sourceLanguage = QStringLiteral("en");
        caption.targetLanguage = QStringLiteral("zh");
        model.acceptCaption(caption, request);
        if (i % 20 == 0)
            QCoreApplication::processEvents(); // the window redraws as the session goes
    }
    QCoreApplication::processEvents();
    window.frame.repaint();
    const long resident = residentKiB();
    // The stop writes each lesson file from its journal: its bytes count with the session's.
    model.stop();
    const qint64 written = writtenBytes() - writtenAtStart;
    qint64 lessonBytes = 0;
    for (const Lesson& lesson : model.store().withCaptions(model.sessionLessons()))
        lessonBytes += lesson.encode().size();
    std::printf("captions %lld\nresident-kib %ld\nwritten-bytes %lld\nlesson-bytes %lld\n",
                qint64(model.captions().size()), resident, written, lessonBytes);
    std::fflush(stdout);
    return 0;
}

QString runChild(const QString& program, const QString& mode, const QString& home) {
    QProcess child;
    child.setProcessEnvironment(bench::homeEnvironment(home));
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, {mode});
    if (!child.waitForFinished(600000))
        return {};
    return QString::fromLocal8Bit(child.readAllStandardOutput());
}

// One child's figures by name ("first-draw", "lessons", "heap-mib", and for a folder read on a
// worker "all-listed", "listed", "longest-stall-ms").
using Run = QHash<QString, QString>;

Run runFirstDraw(const QString& program, const QString& home, const QString& page = {}) {
    QStringList arguments{QStringLiteral("--first-draw")};
    if (!page.isEmpty())
        arguments << page;
    QProcess child;
    child.setProcessEnvironment(bench::homeEnvironment(home));
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, arguments);
    Run run;
    if (!child.waitForFinished(600000))
        return run;
    const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        if (space > 0)
            run.insert(line.left(space), line.mid(space + 1));
    }
    return run;
}

// How many lessons the window listed in the end: at the first draw, or when the worker was done.
int listedOf(const Run& run) {
    return run.contains(QStringLiteral("listed")) ? run.value(QStringLiteral("listed")).toInt()
                                                  : run.value(QStringLiteral("lessons")).toInt();
}

double median(QList<double> values) {
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One state's medians: the first draw and the heap then, and where the folder was read on a
// worker, when every lesson was listed and the main thread's longest stall (also the longest
// of all runs).
void report(QTextStream& out, const QString& state, const QList<Run>& runs) {
    QList<double> draws, heaps, listed, stalls, works;
    for (const Run& run : runs) {
        const auto add = [&run](QList<double>& to, const char* name) {
            if (run.contains(QLatin1String(name)))
                to << run.value(QLatin1String(name)).toDouble();
        };
        add(draws, "first-draw");
        add(heaps, "heap-mib");
        add(listed, "all-listed");
        add(stalls, "longest-stall-ms");
        add(works, "longest-work-ms");
    }
    out << state << ": first drawn window after " << QString::number(median(draws), 'f', 3)
        << " s (median of " << draws.size() << "), heap then "
        << QString::number(median(heaps), 'f', 1) << " MiB";
    if (!listed.isEmpty())
        out << "; every lesson listed after " << QString::number(median(listed), 'f', 3)
            << " s; longest main-thread stall " << QString::number(median(stalls), 'f', 1)
            << " ms (at most "
            << QString::number(*std::max_element(stalls.begin(), stalls.end()), 'f', 1) << ")";
    // The most the main thread's own work held it at once (a loaded machine lengthens the
    // stalls above by the time other processes had the core).
    if (!works.isEmpty())
        out << ", of its own work " << QString::number(median(works), 'f', 1) << " ms (at most "
            << QString::number(*std::max_element(works.begin(), works.end()), 'f', 1) << ")";
    out << Qt::endl;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && QByteArray(argv[1]) == "--first-draw")
        return childFirstDraw(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--session")
        return childSession(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--stay")
        return childStay(argc, argv);

    QCoreApplication app(argc, argv);
    const QString program = QCoreApplication::applicationFilePath();
    QTemporaryDir temporary;
    QTextStream out(stdout);
    // `--make-home FOLDER` only writes the account's records there, for `--stay` to look at.
    const bool makeHome = argc > 2 && QByteArray(argv[1]) == "--make-home";
    const QString home = makeHome ? QString::fromLocal8Bit(argv[2]) : temporary.path();

    // The records folder of the account, written once.
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toLocal8Bit());
    AccountWorkspace::activate(account);
    const QString folder = QDir(AccountWorkspace::root()).filePath(QStringLiteral("字幕记录"));
    QDir().mkpath(folder);
    qint64 bytes = 0;
    for (int i = 0; i < lessonCount; ++i) {
        const qint64 written = bench::putLesson(folder, makeLesson(i));
        if (written < 0)
            return 1;
        bytes += written;
    }
    out << "records folder: " << lessonCount << " lessons of " << captionsPerLesson << " captions, "
        << QString::number(bytes / 1048576.0, 'f', 1) << " MiB" << Qt::endl;
    if (makeHome)
        return 0;

    // The program's first start with these files (no index yet) also warms the page cache.
    const Run first = runFirstDraw(program, home);
    out << "first start, no index yet: window drawn after " << first.value("first-draw") << " s";
    if (first.contains(QStringLiteral("all-listed")))
        out << ", " << first.value("listed") << " lessons listed after "
            << first.value("all-listed") << " s";
    out << Qt::endl;

    // Then five starts in each state of the folder: its index as the last start left it, no
    // index (the first start after an upgrade, or a folder copied from another machine), a
    // damaged index (its checksum fails, so it counts for nothing), and no index with the
    // window opening on the history page, which takes the list in as it fills. The window's
    // store merges no legacy folder, so that state costs its start nothing.
    const QString indexPath = folder + QLatin1Char('/') + LessonIndex::fileName();
    const auto removeIndex = [&] { QFile::remove(indexPath); };
    const auto damageIndex = [&] {
        QFile index(indexPath);
        if (!index.open(QIODevice::ReadWrite) || index.size() < 64)
            return;
        char byte = 0;
        index.seek(index.size() / 2);
        index.getChar(&byte);
        index.seek(index.size() / 2);
        index.putChar(char(byte ^ 0x20));
    };
    struct State {
        QString name;
        std::function<void()> prepare;
        QString page;
    };
    const QList<State> states = {
        {QStringLiteral("indexed"), [] {}, {}},
        {QStringLiteral("no index"), removeIndex, {}},
        {QStringLiteral("damaged index"), damageIndex, {}},
        {QStringLiteral("no index, history page"), removeIndex, QStringLiteral("history")},
    };
    for (const State& state : states) {
        QList<Run> runs;
        for (int run = 0; run < 5; ++run) {
            state.prepare();
            runs << runFirstDraw(program, home, state.page);
            if (listedOf(runs.back()) != lessonCount) {
                out << state.name << ": the window listed " << listedOf(runs.back()) << " lessons"
                    << Qt::endl;
                return 1;
            }
        }
        report(out, state.name, runs);
    }
    // An account without lessons, for the comparison.
    QTemporaryDir emptyHome;
    {
        qputenv("XDG_DATA_HOME", (emptyHome.path() + QStringLiteral("/data")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (emptyHome.path() + QStringLiteral("/config")).toLocal8Bit());
        AccountWorkspace::activate(account);
        QDir().mkpath(QDir(AccountWorkspace::root()).filePath(QStringLiteral("字幕记录")));
        QList<Run> runs;
        for (int run = 0; run < 5; ++run)
            runs << runFirstDraw(program, emptyHome.path());
        report(out, QStringLiteral("empty account"), runs);
    }

    QTemporaryDir sessionHome;
    out << runChild(program, QStringLiteral("--session"), sessionHome.path());
    return 0;
}
