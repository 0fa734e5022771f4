// Capture against a private PulseAudio server: a null sink whose monitor, remapped, is the fake
// microphone, so a sound played into the sink reaches both the microphone and the computer's
// sound.
#include "audio/CaptureInputs.h"

#include "audio/AudioDeviceChanges.h"
#include "audio/AudioInputs.h"
#include "audio/PulseConnection.h"
#include "support/PulseServer.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace parvane;
using parvane::support::InProcessTone;
using parvane::support::PulseServer;
using namespace std::chrono_literals;

namespace {

const AudioFormat floatMono{SampleFormat::float32, 16000, 1};
const AudioFormat pcmMono{SampleFormat::int16, 16000, 1};

/// What a stream delivered within a time span, as float samples.
struct Received {
    std::vector<float> samples;
    int buffers = 0;
    bool allInFormat = true;
};

void take(AudioStream& stream, const AudioFormat& format, Received& into,
          std::chrono::milliseconds wait = 0ms) {
    while (auto buffer = wait.count() ? stream.next(wait) : stream.tryNext()) {
        ++into.buffers;
        into.allInFormat = into.allInFormat && buffer->format() == format;
        for (qsizetype i = 0; i < buffer->frameLength(); ++i)
            into.samples.push_back(format.sampleFormat == SampleFormat::float32
                                       ? buffer->floatData()[i]
                                       : buffer->int16Data()[i] / 32768.0f);
        wait = 0ms;
    }
}

/// Collects both streams for `duration`.
void collect(std::chrono::milliseconds duration,
             std::initializer_list<std::pair<AudioStream*, Received*>> streams,
             const AudioFormat& format) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < duration.count()) {
        for (auto [stream, received] : streams)
            take(*stream, format, *received);
        QThread::msleep(10);
    }
    for (auto [stream, received] : streams)
        take(*stream, format, *received);
}

double power(const std::vector<float>& samples, std::size_t from = 0) {
    double sum = 0;
    for (std::size_t i = from; i < samples.size(); ++i)
        sum += double(samples[i]) * samples[i];
    return samples.size() > from ? sum / double(samples.size() - from) : 0;
}

/// The part from the first to the last loud 10 ms.
std::vector<float> loudPart(const std::vector<float>& samples) {
    std::size_t first = samples.size(), last = 0;
    for (std::size_t at = 0; at + 160 <= samples.size(); at += 160) {
        double sum = 0;
        for (std::size_t i = at; i < at + 160; ++i)
            sum += double(samples[i]) * samples[i];
        if (sum / 160 > 0.001) {
            first = std::min(first, at);
            last = at + 160;
        }
    }
    return first < last ? std::vector<float>(samples.begin() + std::ptrdiff_t(first),
                                             samples.begin() + std::ptrdiff_t(last))
                        : std::vector<float>{};
}

/// The share of the loud part's power at `frequency` (Goertzel at 16 kHz), 0 … 1.
double toneShare(const std::vector<float>& all, double frequency) {
    const std::vector<float> samples = loudPart(all);
    if (samples.size() < 1600)
        return 0;
    const double w = 2 * std::numbers::pi * frequency / 16000;
    double s1 = 0, s2 = 0;
    for (float x : samples) {
        const double s = x + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double magnitude = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
    const double total = power(samples) * double(samples.size());
    return total > 0 ? 2 * magnitude / (double(samples.size()) * total) : 0;
}

/// Noise at 16 kHz with speech's spectral slope: white noise averaged over 8 samples (first null
/// at 2 kHz), scaled back to `level`. The delay search compares every 4th sample, so, as with
/// speech or music, neighbouring delays must correlate; white noise would be found only when
/// the echo's delay (set by the scheduling of the capture threads) happens to fall near a
/// multiple of 4.
std::vector<float> speechBandNoise(double seconds, float level) {
    const std::vector<float> white = PulseServer::noise(seconds, 16000, level, 1);
    std::vector<float> out(white.size(), 0.0f);
    const float scale = std::sqrt(8.0f) / 8;
    for (std::size_t i = 0; i < white.size(); ++i) {
        float sum = 0;
        for (std::size_t k = 0; k < 8 && k <= i; ++k)
            sum += white[i - k];
        out[i] = sum * scale;
    }
    return out;
}

class CaptureInputsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new PulseServer; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(server->running())
            << "no private PulseAudio server: " << server->error().toStdString();
    }
    QString wav(const QString& name, const std::vector<float>& samples, int rate = 48000) {
        const QString path = QDir(server->folder()).filePath(name);
        EXPECT_TRUE(PulseServer::writeWav(path, samples, rate));
        return path;
    }
    static PulseServer* server;
};
PulseServer* CaptureInputsTest::server = nullptr;

} // namespace

// A tone played into the sink arrives, at 16 kHz in the asked format, in the stream of the
// source that hears it; the default input ("") and a microphone chosen by its id both work.
TEST_F(CaptureInputsTest, AToneArrivesInTheRightStreamAt16k) {
    struct Case {
        const char* name;
        bool microphone;
        QString device;
        AudioFormat format;
    };
    const Case cases[] = {
        {"default microphone", true, "", floatMono},
        {"microphone by id", true, PulseServer::microphoneName(), pcmMono},
        {"computer sound", false, "", pcmMono},
    };
    const QString tone = wav("tone.wav", PulseServer::tone(1000, 1.0, 48000, 0.5f));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioStream microphone, playback;
        CaptureInputs capture;
        const QStringList warnings =
            capture.start({c.microphone, !c.microphone, c.device}, c.format,
                          c.microphone ? microphone.continuation() : AudioStreamContinuation(),
                          c.microphone ? AudioStreamContinuation() : playback.continuation());
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join("; ").toStdString();
        EXPECT_FALSE(capture.reducesEcho());
        QThread::msleep(200);
        auto player = server->play(tone);
        Received heard;
        collect(1200ms, {{c.microphone ? &microphone : &playback, &heard}}, c.format);
        player->waitForFinished(3000);
        capture.stop();
        EXPECT_TRUE(heard.allInFormat);
        EXPECT_GT(heard.samples.size(), 12000u);
        EXPECT_GT(toneShare(heard.samples, 1000), 0.8);
        EXPECT_EQ((c.microphone ? playback : microphone).pending(), 0u);
        EXPECT_FALSE(microphone.isFinished());
        EXPECT_FALSE(playback.isFinished());
    }
}

// With both sources the microphone goes through the echo path: what the computer plays, heard
// again by the microphone, is removed from it, while the computer's sound keeps its level. The
// echo debugging switch writes its three files.
TEST_F(CaptureInputsTest, WithBothSourcesTheMicrophoneLosesTheComputersSound) {
    const QString dump = QDir(server->folder()).filePath("dump");
    qputenv("PARVANE_ECHO_DUMP", dump.toUtf8());
    const QString noise = wav("noise.wav", speechBandNoise(4.5, 0.1f), 16000);
    AudioStream microphone, playback;
    CaptureInputs capture;
    EXPECT_TRUE(
        capture
            .start({true, true, ""}, floatMono, microphone.continuation(), playback.continuation())
            .isEmpty());
    qunsetenv("PARVANE_ECHO_DUMP");
    EXPECT_TRUE(capture.reducesEcho());
    QThread::msleep(300);
    auto player = server->play(noise);
    Received mic, computer;
    collect(4500ms, {{&microphone, &mic}, {&playback, &computer}}, floatMono);
    capture.stop();
    player->waitForFinished(3000);
    EXPECT_TRUE(mic.allInFormat);
    const std::size_t lastSecond = 16000;
    ASSERT_GT(mic.samples.size(), 3 * lastSecond);
    ASSERT_GT(computer.samples.size(), 3 * lastSecond);
    const double played = power(std::vector<float>(
        computer.samples.end() - 3 * lastSecond / 2 - 8000, computer.samples.end() - 8000));
    const double left = power(std::vector<float>(mic.samples.end() - 3 * lastSecond / 2 - 8000,
                                                 mic.samples.end() - 8000));
    EXPECT_GT(played, 0.005);
    EXPECT_LT(10 * std::log10(left / played), -10.0);

    const QStringList files = QDir(dump).entryList({"*.wav"}, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 3);
    for (const QString& file : files)
        EXPECT_GT(QFileInfo(QDir(dump).filePath(file)).size(), 44 + 2 * 16000);
}

// The computer's sound is what other programs play: this process's own playback and any
// stream marked as ours are left out.
TEST_F(CaptureInputsTest, OurOwnPlaybackIsNotTheComputersSound) {
    const QString tone = wav("tone700.wav", PulseServer::tone(700, 1.2, 48000, 0.5f));
    struct Case {
        const char* name;
        enum { inProcess, markedProcess, otherProcess } player;
        bool heard;
    };
    const Case cases[] = {{"a stream of this process", Case::inProcess, false},
                          {"another process marked as ours", Case::markedProcess, false},
                          {"another program", Case::otherProcess, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioStream playback;
        CaptureInputs capture;
        EXPECT_TRUE(
            capture.start({false, true, ""}, floatMono, {}, playback.continuation()).isEmpty());
        QThread::msleep(200);
        std::unique_ptr<InProcessTone> own;
        std::unique_ptr<QProcess> other;
        if (c.player == Case::inProcess) {
            own = std::make_unique<InProcessTone>(700, 0.5f);
            ASSERT_TRUE(own->playing());
        } else {
            other = server->play(tone, c.player == Case::markedProcess
                                           ? QStringList{QString("--property=") +
                                                         PulseConnection::ownStreamProperty + "=1"}
                                           : QStringList{});
        }
        Received heard;
        collect(1000ms, {{&playback, &heard}}, floatMono);
        capture.stop();
        own.reset();
        if (other)
            other->waitForFinished(3000);
        // The computer's sound runs on in silence while nothing of others plays.
        EXPECT_GT(heard.samples.size(), 12000u);
        EXPECT_EQ(power(heard.samples) > 0.01 && toneShare(heard.samples, 700) > 0.5, c.heard)
            << "power " << power(heard.samples);
    }
}

// When stop() returns, no capture thread delivers any more, and the streams are left open for
// their owner to finish.
TEST_F(CaptureInputsTest, NothingArrivesAfterStopReturns) {
    const QString noise = wav("noise2.wav", PulseServer::noise(3, 16000, 0.1f, 2), 16000);
    AudioStream microphone, playback;
    CaptureInputs capture;
    capture.start({true, true, ""}, floatMono, microphone.continuation(), playback.continuation());
    auto player = server->play(noise);
    QThread::msleep(1000);
    capture.stop();
    const std::size_t mic = microphone.pending(), computer = playback.pending();
    EXPECT_GT(mic, 0u);
    EXPECT_GT(computer, 0u);
    QThread::msleep(400);
    EXPECT_EQ(microphone.pending(), mic);
    EXPECT_EQ(playback.pending(), computer);
    EXPECT_FALSE(microphone.isFinished());
    capture.stop(); // a second stop does nothing
    player->kill();
    player->waitForFinished(3000);
}

// A microphone that is not listed fails the microphone alone, with its text; the computer's
// sound goes on.
TEST_F(CaptureInputsTest, AnUnknownMicrophoneFailsOnlyTheMicrophone) {
    AudioStream microphone, playback;
    CaptureInputs capture;
    const QStringList warnings = capture.start({true, true, "no-such-source"}, floatMono,
                                               microphone.continuation(), playback.continuation());
    EXPECT_EQ(warnings, QStringList{"麦克风 · 所选麦克风不可用，请重新选择。"});
    EXPECT_TRUE(microphone.isFinished());
    Received computer;
    collect(500ms, {{&playback, &computer}}, floatMono);
    capture.stop();
    EXPECT_GT(computer.buffers, 0);
    EXPECT_FALSE(playback.isFinished());
}

// The microphone list holds the fake microphone but no monitor and no device of our own.
TEST_F(CaptureInputsTest, ListsMicrophonesWithoutMonitorsOrOurOwnDevices) {
    const auto own = server->pactl({"load-module", "module-remap-source",
                                    "master=" + PulseServer::sinkName() + ".monitor",
                                    "source_name=" + QString(AudioInputs::ownDevicePrefix) + "test",
                                    "source_properties=device.description=Ours"});
    ASSERT_TRUE(own);
    const auto devices = AudioInputs::microphones();
    server->pactl({"unload-module", own->trimmed()});
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0].id, PulseServer::microphoneName());
    EXPECT_EQ(devices[0].name, "FakeMic");
}

// A new input is reported on the main thread; after stop() nothing is.
TEST_F(CaptureInputsTest, ReportsDeviceChangesUntilStopped) {
    int calls = 0;
    AudioDeviceChanges changes([&] {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        ++calls;
    });
    const auto first =
        server->pactl({"load-module", "module-remap-source",
                       "master=" + PulseServer::sinkName() + ".monitor", "source_name=extra_mic"});
    ASSERT_TRUE(first);
    EXPECT_TRUE(support::waitFor([&] { return calls > 0; }));
    changes.stop();
    calls = 0;
    server->pactl({"unload-module", first->trimmed()});
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(calls, 0);
    changes.stop();
}

// A change of an existing microphone (its name, its port, its state) is reported, so the
// picker lists it again; the sound server here can only change a source's state, which stands
// for the rest.
TEST_F(CaptureInputsTest, ReportsAChangedMicrophone) {
    int calls = 0;
    AudioDeviceChanges changes([&] { ++calls; });
    // Let the subscription settle, then forget what its start may have reported.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    calls = 0;
    ASSERT_TRUE(server->pactl({"set-source-mute", PulseServer::microphoneName(), "1"}));
    const bool reported = support::waitFor([&] { return calls > 0; });
    server->pactl({"set-source-mute", PulseServer::microphoneName(), "0"});
    EXPECT_TRUE(reported);
    changes.stop();
}

// Without a sound server both sources fail with clear texts and their streams end.
TEST(CaptureInputs, WithoutASoundServerBothSourcesFail) {
    const QByteArray saved = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/pulse/native");
    AudioStream microphone, playback;
    CaptureInputs capture;
    const QStringList warnings = capture.start({true, true, ""}, floatMono,
                                               microphone.continuation(), playback.continuation());
    const auto devices = AudioInputs::microphones();
    qputenv("PULSE_SERVER", saved);
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_TRUE(warnings[0].startsWith("电脑声音 · 无法采集电脑声音（代码 "))
        << warnings[0].toStdString();
    EXPECT_EQ(warnings[1], "麦克风 · " + pulseErrorText(PA_ERR_CONNECTIONREFUSED));
    EXPECT_TRUE(microphone.isFinished());
    EXPECT_TRUE(playback.isFinished());
    EXPECT_TRUE(devices.isEmpty());
    capture.stop();
}

TEST(CaptureInputs, StopWithNothingStartedDoesNothing) {
    CaptureInputs capture;
    capture.stop();
    capture.stop();
    EXPECT_FALSE(capture.reducesEcho());
}
