// Resident memory of the main window through a one-hour live session.
//
//   cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARVANE_BENCH=ON
//   cmake --build build --target LiveMemoryBench
//   build/bench/LiveMemoryBench [minutes]        (offscreen without DISPLAY; or xvfb-run -a)
//
// A fresh process, in a temporary home, shows the main window of a signed-in account with the
// live page in the desktop mode (the desktop caption panel open) and runs a professional
// session through the real model, its relay client and its capture (a private PulseAudio
// server's silent microphone). The relay is a transport inside this program that answers at
// once: every 1.2 s of the session a sentence arrives as three growing drafts, 300 ms apart,
// of both its original and its translation, then as its final pair. Time is the fake clock's,
// moved 100 ms at a time, the event loop turning (and the window and panel drawing) after
// each step, so an hour of session passes in a few minutes.
//
// Each simulated minute the process samples its resident memory, the bytes malloc has handed
// out from its heap and the free bytes it keeps there (blocks mapped of their own, such as the
// large ones under the program's heap policy, count in neither). Reported: the figures at 5 and
// at 60 minutes and the growth in between (the goal is at most 10 MB). An argument sets a
// shorter session, in minutes (at least 6).
#include "PrivatePulse.h"
#include "WindowProgram.h"
#include "app/live/LivePage.h"
#include "engine/CaptionModel.h"
#include "engine/FakeRelayTransport.h"
#include "platform/DetachedTask.h"
#include "platform/HeapPolicy.h"
#include "support/FakeClock.h"
#include "support/PulseServer.h"
#include "workspace/DisplayOptions.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <mutex>

using namespace parvane;

namespace {

const QString account = QStringLiteral("B3A1C2D4-0000-4000-8000-000000000003");
constexpr int stepMs = 100;
constexpr int sentenceMs = 1200;
constexpr int draftMs = 300;

QByteArray message(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

/// The words of sentence `n`'s original and translation, `part` quarters of them (4 = all).
QString original(int n, int part) {
    const QStringList words =
        QStringLiteral("Sentence %1 of the lesson: the teacher explains how enzymes speed up "
                       "the reactions inside living cells")
            .arg(n)
            .split(QLatin1Char(' '));
    return words.mid(0, int(words.size()) * part / 4).join(QLatin1Char(' '));
}

QString translation(int n, int part) {
    const QString whole = QStringLiteral("第%1句：老师讲解酶如何加快活细胞中的化学反应。").arg(n);
    return whole.left(int(whole.size()) * part / 4);
}

void sendSentenceStep(support::FakeRelayTransport::Wire& wire, int sentence, int part,
                      qint64 startMs) {
    const bool final = part == 4;
    const qint64 endMs = startMs + qint64(part) * draftMs;
    wire.receive(message({{"t", "src"},
                          {"text", original(sentence, part)},
                          {"final", final},
                          {"segment", sentence},
                          {"start", startMs},
                          {"end", endMs}}));
    wire.receive(message({{"t", "dst"},
                          {"text", translation(sentence, part)},
                          {"final", final},
                          {"segment", sentence},
                          {"start", startMs}}));
}

struct Sample {
    long residentKiB = 0;
    long long heapKiB = 0; ///< handed out by malloc
    long long freeKiB = 0; ///< free inside malloc's arenas (kept from the system)
};

Sample sample() {
    const struct mallinfo2 info = mallinfo2();
    return {bench::residentKiB(), (long long)(info.uordblks / 1024),
            (long long)(info.fordblks / 1024)};
}

DetachedTask runSession(CaptionModel& model, SessionRequest request) {
    QPointer<CaptionModel> self(&model);
    CaptionModel::TicketOperation ticket =
        [](CancellationToken) -> QCoro::Task<ServiceResult<QString>> {
        co_return ServiceResult<QString>(QStringLiteral("T+bench"));
    };
    QCoro::Task<> running = model.runProfessional(std::move(request), std::move(ticket));
    co_await std::move(running);
}

int childSession(int argc, char** argv, int minutes) {
    returnLargeBlocksToSystem(); // as the program's main does
    QApplication app(argc, argv);
    const std::unique_ptr<support::PulseServer> pulse = bench::privatePulse();
    if (!pulse)
        return 1;
    qputenv("PARVANE_RELAY_URL", "ws://127.0.0.1:9/ws/relay");
    support::FakeClock::Installed clock;
    bench::MainWindow window(account);
    window.frame.show();
    QCoreApplication::processEvents();
    LivePage& page = *window.view->livePage();
    page.setMode(TranslationMode::desktop);
    CaptionModel& model = window.view->model();

    // The relay's end: every send completed at once and dropped; messages come from here.
    auto wire = std::make_shared<support::FakeRelayTransport::Wire>();
    wire->instant = true;
    model.setRelayTransportFactory(
        [wire] { return std::make_unique<support::FakeRelayTransport>(wire); });
    const auto connected = [&wire] {
        std::lock_guard lock(wire->mutex);
        return wire->transport != nullptr;
    };
    SessionRequest request;
    request.source = QStringLiteral("en");
    request.target = QStringLiteral("zh");
    request.label = QStringLiteral("英语 → 中文");
    request.capture = {true, false, {}};
    runSession(model, request);
    if (!QTest::qWaitFor(
            [&] {
                std::lock_guard lock(wire->mutex);
                return wire->opened;
            },
            10000)) {
        std::fprintf(stderr, "the relay client did not connect: %s\n", qPrintable(model.error()));
        return 1;
    }
    wire->receive(message({{"t", "ready"}, {"source", "en"}, {"target", "zh"}}));
    if (!support::runClockUntil(*clock.clock, [&] { return model.listening(); })) {
        std::fprintf(stderr, "the session did not start listening: %s\n",
                     qPrintable(model.error()));
        return 1;
    }

    QElapsedTimer wall;
    wall.start();
    QList<Sample> samples{sample()};
    const qint64 sessionMs = qint64(minutes) * 60000;
    int sentence = 1;
    for (qint64 at = 0; at < sessionMs;) {
        const qint64 inSentence = at % sentenceMs;
        if (inSentence % draftMs == 0)
            sendSentenceStep(*wire, sentence, int(inSentence / draftMs) + 1, at - inSentence);
        if (inSentence + stepMs >= sentenceMs)
            ++sentence;
        if (!connected() || !wire->flush()) {
            std::fprintf(stderr, "the relay client stopped: %s\n", qPrintable(model.error()));
            return 1;
        }
        QCoreApplication::processEvents();
        clock->advance(std::chrono::milliseconds(stepMs));
        QCoreApplication::processEvents();
        at += stepMs;
        if (at % 60000 == 0) {
            const Sample now = sample();
            samples << now;
            std::printf("minute %3lld resident-kib %ld heap-kib %lld free-kib %lld captions %lld\n",
                        at / 60000, now.residentKiB, now.heapKiB, now.freeKiB,
                        qint64(model.captions().size()));
            std::fflush(stdout);
        }
    }
    if (!model.error().isEmpty()) {
        std::fprintf(stderr, "session error: %s\n", qPrintable(model.error()));
        return 1;
    }
    const Sample five = samples.value(std::min(5, int(samples.size()) - 1));
    const Sample last = samples.last();
    std::printf("wall-seconds %.1f\n", double(wall.elapsed()) / 1000.0);
    std::printf("at 5 min: resident %.1f MiB, heap %.1f MiB\n", five.residentKiB / 1024.0,
                five.heapKiB / 1024.0);
    std::printf("at %d min: resident %.1f MiB, heap %.1f MiB\n", minutes, last.residentKiB / 1024.0,
                last.heapKiB / 1024.0);
    std::printf("growth after 5 min: resident %+.1f MB, heap %+.1f MB\n",
                (last.residentKiB - five.residentKiB) * 1024.0 / 1e6,
                (last.heapKiB - five.heapKiB) * 1024.0 / 1e6);
    std::fflush(stdout);
    model.stop();
    support::runClockUntil(
        *clock.clock, [&] { return !model.busy(); }, 5000);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && QByteArray(argv[1]) == "--session")
        return childSession(argc, argv, std::max(6, QByteArray(argv[2]).toInt()));

    QCoreApplication app(argc, argv);
    const int minutes = argc > 1 ? std::max(6, QByteArray(argv[1]).toInt()) : 60;
    QTemporaryDir home;
    QProcess child;
    child.setProcessEnvironment(bench::homeEnvironment(home.path()));
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--session"), QString::number(minutes)});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit)
        return 1;
    return child.exitCode();
}
