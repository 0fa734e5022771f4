// Processor time of the whole program: the main window idle, and during a live on-device
// session, each for 30 s, in CPU seconds per second of wall time (1.0 is one whole core).
//
//   cmake -S . -B build -DPARVANE_BENCH=ON && cmake --build build --target CpuBench
//   xvfb-run -a build/bench/CpuBench
//
// Each scene runs in a fresh process of this program that shows the main window of an account
// in a temporary home, under the X server of DISPLAY; this process reads the child's user and
// system time from /proc before and after the 30 s (after 5 s for the window to settle), and
// the X server's as well when its process id is found (xvfb-run's Xvfb, which draws what the
// program asks for). The live scene starts a private PulseAudio server whose fake microphone
// hears a spoken English sentence played every 4 s, and an on-device session (pocketsphinx,
// Apertium English → Spanish) listening to it.
#include "PrivatePulse.h"
#include "WindowProgram.h"
#include "app/live/LivePage.h"
#include "engine/CaptionModel.h"
#include "engine/LiveSession.h"
#include "support/PulseServer.h"
#include "workspace/AccountWorkspace.h"
#include "workspace/Preferences.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace parvane;

namespace {

const QString account = QStringLiteral("B3A1C2D4-0000-4000-8000-000000000002");
constexpr int settleSeconds = 5;
constexpr int measuredSeconds = 30;

/// User plus system time of a process, in seconds; negative when it cannot be read.
double cpuSeconds(qint64 pid) {
    const QList<QByteArray> fields = bench::processStat(QString::number(pid));
    if (fields.isEmpty())
        return -1;
    // Fields 14 and 15 (utime, stime).
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) /
           double(sysconf(_SC_CLK_TCK));
}

long residentKiB(qint64 pid) {
    return bench::residentKiB(QString::number(pid));
}

/// The X server of DISPLAY: an Xvfb process whose command line names the display.
qint64 xServer() {
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return 0;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!command.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> arguments = command.readAll().split('\0');
        if (!arguments.isEmpty() && arguments.first().endsWith("Xvfb") &&
            arguments.contains(display))
            return pid;
    }
    return 0;
}

/// The main window of the benchmark account, shown.
struct Window : bench::MainWindow {
    Window() : bench::MainWindow(account) { frame.show(); }
};

void ready() {
    std::printf("ready\n");
    std::fflush(stdout);
}

int childIdle(int argc, char** argv) {
    QApplication app(argc, argv);
    Window window;
    ready();
    return app.exec();
}

int childLive(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::unique_ptr<support::PulseServer> pulse = bench::privatePulse();
    if (!pulse)
        return 1;
    const std::optional<QString> recorded = bench::spokenSentence(pulse->folder());
    if (!recorded)
        return 1;
    const QString speech = *recorded;

    Window window;
    bench::chooseOnDeviceEnglishToSpanish();
    CaptionModel& model = window.view->model();
    QTimer::singleShot(500, [&] { window.view->livePage()->session().start(); });

    std::unique_ptr<QProcess> player;
    QTimer speaker;
    QObject::connect(&speaker, &QTimer::timeout, [&] {
        if (!model.listening())
            return;
        player = pulse->play(speech);
    });
    speaker.start(4000);
    bool announced = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!announced && model.listening()) {
            announced = true;
            ready();
        }
        if (!model.error().isEmpty()) {
            std::fprintf(stderr, "session error: %s\n", qPrintable(model.error()));
            QCoreApplication::exit(1);
        }
    });
    watch.start(100);
    const int status = app.exec();
    std::fprintf(stderr, "captions %lld\n", qint64(model.captions().size()));
    return status;
}

/// Starts this program in `mode`, waits for it to say it is ready, lets it settle, and
/// measures it for 30 s.
bool measure(const QString& mode, const QString& home) {
    QProcess child;
    child.setProcessEnvironment(bench::homeEnvironment(home));
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {mode});
    if (!child.waitForStarted(10000))
        return false;
    QElapsedTimer waited;
    waited.start();
    while (!child.readAllStandardOutput().contains("ready")) {
        if (waited.elapsed() > 60000 || child.state() != QProcess::Running) {
            std::printf("%s: the program did not get ready\n", qPrintable(mode));
            child.kill();
            child.waitForFinished();
            return false;
        }
        child.waitForReadyRead(200);
    }
    QThread::sleep(settleSeconds);
    const qint64 pid = child.processId();
    const qint64 x = xServer();
    QElapsedTimer wall;
    const double before = cpuSeconds(pid);
    const double xBefore = x ? cpuSeconds(x) : 0;
    const long residentBefore = residentKiB(pid);
    wall.start();
    QThread::sleep(measuredSeconds);
    const double used = cpuSeconds(pid) - before;
    const double xUsed = x ? cpuSeconds(x) - xBefore : 0;
    const double seconds = double(wall.elapsed()) / 1000.0;
    const long residentAfter = residentKiB(pid);
    const bool alive = child.state() == QProcess::Running;
    child.terminate();
    if (!child.waitForFinished(10000)) {
        child.kill();
        child.waitForFinished();
    }
    if (!alive) {
        std::printf("%s: the program ended during the measurement\n", qPrintable(mode));
        return false;
    }
    std::printf("%-6s program %.3f CPU s per s", qPrintable(mode.mid(2)), used / seconds);
    if (x)
        std::printf(", X server %.3f", xUsed / seconds);
    std::printf(", resident %ld → %ld KiB over %.0f s\n", residentBefore, residentAfter, seconds);
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && QByteArray(argv[1]) == "--idle")
        return childIdle(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--live")
        return childLive(argc, argv);

    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("run under an X server: xvfb-run -a %s\n", argv[0]);
        return 1;
    }
    bool passed = true;
    for (const QString& mode : {QStringLiteral("--idle"), QStringLiteral("--live")}) {
        QTemporaryDir home;
        passed = measure(mode, home.path()) && passed;
    }
    return passed ? 0 : 1;
}
