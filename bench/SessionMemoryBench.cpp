// Resident memory of the whole program around three on-device sessions.
//
//   cmake -S . -B build -DPARVANE_BENCH=ON && cmake --build build --target SessionMemoryBench
//   xvfb-run -a -s "-screen 0 1400x900x24" build/bench/SessionMemoryBench [settle seconds]
//
// The program shows the main window of an account in a temporary home, under the X server of
// DISPLAY, with the program's heap policy, and runs three on-device sessions (pocketsphinx,
// Apertium English → Spanish) one after the other from the live page's own start and stop.
// A private PulseAudio server's fake microphone hears a spoken English sentence every 4 s for
// 24 s of each session. Reported, each in MiB: the resident size after the window has settled
// (the start level) and a minute (or the seconds given) after each stop, with the bytes malloc
// has handed out from its heap and the free bytes it keeps there at those moments. The goal is
// that each level after a session stays within 20 MiB of the start level.
#include "PrivatePulse.h"
#include "WindowProgram.h"
#include "app/live/LivePage.h"
#include "engine/CaptionModel.h"
#include "engine/LiveSession.h"
#include "platform/HeapPolicy.h"
#include "support/PulseServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <malloc.h>
#include <memory>

using namespace parvane;

namespace {

const QString account = QStringLiteral("B3A1C2D4-0000-4000-8000-000000000004");

// Turns the event loop for `ms` of real time.
void idle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

void report(const char* moment) {
    const struct mallinfo2 heap = mallinfo2();
    std::printf("%-22s resident %6.1f MiB   heap in use %6.1f MiB   heap free %6.1f MiB\n", moment,
                double(bench::residentKiB()) / 1024.0, double(heap.uordblks) / (1024.0 * 1024.0),
                double(heap.fordblks) / (1024.0 * 1024.0));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    returnLargeBlocksToSystem();
    // The account's folders lie in a temporary home, set before anything reads them.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toLocal8Bit());
    QApplication app(argc, argv);
    const int settleMs = (argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 60) * 1000;
    const std::unique_ptr<support::PulseServer> pulse = bench::privatePulse();
    if (!pulse)
        return 1;
    const std::optional<QString> recorded = bench::spokenSentence(pulse->folder());
    if (!recorded)
        return 1;
    const QString speech = *recorded;

    bench::MainWindow window(account);
    window.frame.show();
    bench::chooseOnDeviceEnglishToSpanish();
    CaptionModel& model = window.view->model();
    LiveSession& session = window.view->livePage()->session();
    idle(settleMs);
    report("start");
    for (int round = 1; round <= 3; ++round) {
        session.start();
        QElapsedTimer waited;
        waited.start();
        while (!model.listening() && waited.elapsed() < 20000)
            idle(50);
        if (!model.listening()) {
            std::fprintf(stderr, "session %d did not listen: %s\n", round,
                         qPrintable(model.error()));
            return 1;
        }
        for (int i = 0; i < 6; ++i) {
            const std::unique_ptr<QProcess> player = pulse->play(speech);
            idle(4000);
            player->waitForFinished(2000);
        }
        const qsizetype captions = model.captions().size();
        session.stopSession();
        waited.restart();
        while ((model.busy() || session.pending()) && waited.elapsed() < 20000)
            idle(50);
        idle(settleMs);
        const QByteArray moment = "after session " + QByteArray::number(round) + " (" +
                                  QByteArray::number(captions) + " cap.)";
        report(moment.constData());
    }
    return 0;
}
