// Benchmarks of the live session engine, run by hand:
//   relay pacing: a relay client streams to a loopback WebSocket server for 60 s (set
//   PARVANE_BENCH_SECONDS to change) while every core is kept busy; reported are the median and
//   the 99th percentile of |interval − 80 ms| between frame arrivals.
//   caption intake: the cost of accepting one caption into a lesson of 100, 1,000, 10,000 and
//   50,000 captions; before each caption the lesson is set back to that length (untimed), so
//   every iteration of a row files into a lesson of the same length.
// The program's preferences and records live in a temporary home of the run's own.
#include "engine/CaptionModel.h"
#include "engine/ProfessionalClient.h"
#include "engine/WebSocketRelayTransport.h"
#include "support/SessionFakes.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using namespace parvane;

namespace {

// The real WebSocket transport, noting when each audio frame is handed to the socket.
class TimedTransport final : public RelayTransport {
public:
    explicit TimedTransport(std::vector<double>* sends) : sends_(sends) {}
    void open(const QUrl& address, qint64 maxIncoming) override {
        inner_.attach(context(), handlers());
        inner_.open(address, maxIncoming);
    }
    quint64 sendBinary(const QByteArray& bytes) override {
        sends_->push_back(std::chrono::duration<double, std::milli>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
        return inner_.sendBinary(bytes);
    }
    quint64 sendText(const QString& text) override { return inner_.sendText(text); }
    void cancel() override { inner_.cancel(); }

private:
    WebSocketRelayTransport inner_;
    std::vector<double>* sends_;
};

std::vector<double> deviations(const std::vector<double>& times) {
    std::vector<double> result;
    for (size_t i = 1; i < times.size(); ++i)
        result.push_back(std::abs(times[i] - times[i - 1] - 80.0));
    return result;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index =
        std::min(values.size() - 1, size_t(std::ceil(p * double(values.size()))) - 1);
    return values[index];
}

void RelayPacingUnderLoad(benchmark::State& state) {
    const int seconds = qEnvironmentVariableIsSet("PARVANE_BENCH_SECONDS")
                            ? qEnvironmentVariableIntValue("PARVANE_BENCH_SECONDS")
                            : 60;
    for (auto _ : state) {
        QWebSocketServer server("bench-relay", QWebSocketServer::NonSecureMode);
        server.listen(QHostAddress::LocalHost, 0);
        std::vector<double> arrivals;
        QObject::connect(&server, &QWebSocketServer::newConnection, [&] {
            QWebSocket* socket = server.nextPendingConnection();
            QObject::connect(socket, &QWebSocket::binaryMessageReceived, [&](const QByteArray&) {
                arrivals.push_back(std::chrono::duration<double, std::milli>(
                                       std::chrono::steady_clock::now().time_since_epoch())
                                       .count());
            });
            socket->sendTextMessage(R"({"t":"ready"})");
        });
        qputenv("PARVANE_RELAY_URL",
                QString("ws://127.0.0.1:%1/ws/relay").arg(server.serverPort()).toUtf8());

        // Keep every core busy for the whole run.
        std::atomic<bool> loaded{true};
        std::vector<std::thread> load;
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
            load.emplace_back([&loaded] {
                volatile double x = 1.0;
                while (loaded.load(std::memory_order_relaxed))
                    x = x * 1.0000001 + 1e-9;
            });

        std::vector<double> sends; // written on the client's thread, read after it stopped
        auto client =
            std::make_unique<ProfessionalClient>("bench", std::make_unique<TimedTransport>(&sends));
        // Audio arrives from a "capture thread" in 10 ms blocks, as the microphone delivers it.
        std::atomic<bool> capturing{true};
        std::thread capture([&] {
            const QByteArray block(320, '\x01');
            auto next = std::chrono::steady_clock::now();
            while (capturing.load()) {
                client->send(block);
                next += std::chrono::milliseconds(10);
                std::this_thread::sleep_until(next);
            }
        });
        client->start();
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        capturing = false;
        capture.join();
        loaded = false;
        for (std::thread& thread : load)
            thread.join();

        client.reset();
        const std::vector<double> sent = deviations(sends);
        const std::vector<double> arrived = deviations(arrivals);
        state.counters["frames"] = double(sends.size());
        state.counters["send_median_dev_ms"] = percentile(sent, 0.5);
        state.counters["send_p99_dev_ms"] = percentile(sent, 0.99);
        state.counters["send_max_dev_ms"] = percentile(sent, 1.0);
        state.counters["arrival_median_dev_ms"] = percentile(arrived, 0.5);
        state.counters["arrival_p99_dev_ms"] = percentile(arrived, 0.99);
    }
}
BENCHMARK(RelayPacingUnderLoad)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void CaptionIntoLesson(benchmark::State& state) {
    QTemporaryDir dir;
    CaptionModel model(dir.path() + "/records", std::nullopt,
                       std::make_shared<support::NullCapture>(),
                       std::make_shared<support::SilentReader>());
    Lesson lesson = Lesson::make("Bench", QString::fromUtf8("英式英语 → 简体中文"));
    const Date start = Date::now();
    for (int i = 0; i < state.range(0); ++i) {
        Caption caption = Caption::make(
            QString("Sentence number %1 of the lesson, about as long as a spoken one.").arg(i),
            QString::fromUtf8("这是本课的第 %1 句话，长度和口语中的一句差不多。").arg(i));
        caption.time = start.addingSeconds(i * 3.0);
        caption.source = CaptionSource::microphone;
        caption.engine = QStringLiteral("professional");
        caption.sourceLanguage = QStringLiteral("en");
        caption.targetLanguage = QStringLiteral("zh");
        lesson.captions.append(caption);
    }
    model.store().writeLesson(lesson);
    model.prepareRecording(lesson);
    const int next = int(state.range(0));
    SessionRequest request;
    request.label = lesson.direction;
    for (auto _ : state) {
        state.PauseTiming();
        model.prepareRecording(lesson);
        Caption caption = Caption::make("One more sentence.", QString::fromUtf8("再来一句。"));
        caption.time = start.addingSeconds(next * 3.0);
        state.ResumeTiming();
        model.acceptCaption(caption, request);
    }
    if (!model.saveError().isEmpty())
        state.SkipWithError(model.saveError().toStdString().c_str());
}
BENCHMARK(CaptionIntoLesson)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Preferences and records of the run's own, never the user's.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/data"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/config"));
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
