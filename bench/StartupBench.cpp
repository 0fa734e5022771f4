// Start-up and session memory of the main window.
//
//   cmake -S . -B build-app -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARVANE_BENCH=ON
//   cmake --build build-app --target StartupBench
//   QT_QPA_PLATFORM=offscreen build-app/bench/StartupBench        (or under Xvfb with DISPLAY)
//
// First draw: a records folder of PARVANE_BENCH_LESSONS lessons (1,000 unless set, at most
// 20,000; 300 captions each) is written into a temporary home (its data and preferences are the
// benchmark's own) once; then, five times, a fresh process is started that opens the main
// window of a signed-in account on that folder, and reports the time from its own start (as the
// kernel records it) to the first paint of the window, and the heap in use then. The files come
// from the page cache, so the figure is the program's work, not the disk's. The first process
// (not counted among the five) is the program's first start with these files: it reports when
// its window was drawn and when, the folder read on a worker, every lesson was listed.
//
// Session memory: a fresh process opens the main window on an empty workspace and files 3,000
// captions (an hour-long session, one caption every 1.2 s, kept in the history as the live
// intake does) while the window shows them, then reports its resident memory, and, after the
// stop, the bytes it wrote against the size of the lesson file they made.
#include "SampleLessons.h"
#include "WindowProgram.h"
#include "records/Lesson.h"
#include "records/RecordStore.h"
#include "workspace/AccountWorkspace.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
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
                // lesson is listed (and the index kept).
                QObject::connect(store, &RecordStore::reloaded, [store] {
                    std::printf("all-listed %.3f\nlisted %lld\n", secondsSinceProcessStart(),
                                qint64(store->lessons().size()));
                    std::fflush(stdout);
                    QApplication::quit();
                });
            });
        }
        return false;
    }
    ContentView* view;
    bool done = false;
};

int childFirstDraw(int argc, char** argv) {
    QApplication app(argc, argv);
    Window window;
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
    const QString first = runChild(program, QStringLiteral("--first-draw"), home);
    QString firstDraw, allListed, listed;
    for (const QString& line : first.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("first-draw ")))
            firstDraw = line.mid(11);
        if (line.startsWith(QStringLiteral("all-listed ")))
            allListed = line.mid(11);
        if (line.startsWith(QStringLiteral("listed ")))
            listed = line.mid(7);
    }
    out << "first start, no index yet: window drawn after " << firstDraw << " s";
    if (!allListed.isEmpty())
        out << ", " << listed << " lessons listed after " << allListed << " s";
    out << Qt::endl;
    QList<double> times;
    QList<double> heaps;
    for (int run = 0; run < 5; ++run) {
        const QString output = runChild(program, QStringLiteral("--first-draw"), home);
        for (const QString& line : output.split(QLatin1Char('\n'))) {
            if (line.startsWith(QStringLiteral("first-draw ")))
                times << line.mid(11).toDouble();
            if (line.startsWith(QStringLiteral("heap-mib ")))
                heaps << line.mid(9).toDouble();
            if (line.startsWith(QStringLiteral("lessons ")) && line.mid(8).toInt() != lessonCount) {
                out << "the window loaded " << line.mid(8) << " lessons" << Qt::endl;
                return 1;
            }
        }
    }
    if (times.isEmpty()) {
        out << "the window did not draw" << Qt::endl;
        return 1;
    }
    std::sort(times.begin(), times.end());
    out << "process start to first drawn main window (s):";
    for (double t : times)
        out << ' ' << QString::number(t, 'f', 2);
    out << "  median " << QString::number(times[times.size() / 2], 'f', 2) << Qt::endl;
    std::sort(heaps.begin(), heaps.end());
    if (!heaps.isEmpty())
        out << "heap in use at the first draw (MiB): median "
            << QString::number(heaps[heaps.size() / 2], 'f', 1) << Qt::endl;

    QTemporaryDir sessionHome;
    out << runChild(program, QStringLiteral("--session"), sessionHome.path());
    return 0;
}
