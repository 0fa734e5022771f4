/*
 * Tests the speech engine by what reaches a sound server. The audio tests start a private server,
 * record its sink's monitor with `parecord`, let the engine speak and judge the loudness of the
 * samples. Stretches of sound are measured in recorded bytes rather than by the clock, so a slow
 * machine does not shorten them. The recorder needs the server's folder and has to run before the
 * engine speaks, hence the order of the declarations. The rate test needs no sound, and the last
 * one names a server that is not there.
 */
#include "platform/SynthesisEngine.h"

#include "platform/SynthesisEspeak.h"
#include "support/PulseServer.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <unistd.h>

namespace parvane {
namespace {

// Records the private server's sink monitor as raw 16-bit mono at 22,050 Hz.
struct MonitorRecording {
    QString path;
    QProcess process;
    explicit MonitorRecording(const QString& folder) : path(folder + "/monitor.raw") {
        process.start("parecord", {"--device=" + support::PulseServer::sinkName() + ".monitor",
                                   "--raw", "--format=s16le", "--rate=22050", "--channels=1",
                                   "--latency-msec=20", path});
        process.waitForStarted(support::workCeilingMs);
        // The record stream runs before anything plays: half a second of it is on disk.
        EXPECT_TRUE(recordFor(0.5)) << "the recorder never recorded";
    }
    /// The bytes recorded so far (the sink's silence included, as it comes).
    qint64 recorded() const { return QFileInfo(path).size(); }
    /// Waits until `seconds` more of the monitor have been recorded than now.
    bool recordFor(double seconds) {
        // The cast drops a part sample before doubling, so the goal is a whole number of 2-byte
        // samples: 0.5 s is 11,025 samples, or 22,050 bytes, on top of the present size.
        const qint64 goal = recorded() + qint64(seconds * 22050) * 2;
        return support::waitFor([&] { return recorded() >= goal; });
    }
    std::vector<qint16> samples() const {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        // The file may still be growing when it is read, and the division drops an odd last byte.
        // The copy below takes the bytes as they are, so `s16le` data needs a little-endian host.
        std::vector<qint16> samples(size_t(bytes.size() / 2));
        memcpy(samples.data(), bytes.constData(), samples.size() * 2);
        return samples;
    }
    // Waits for the recorder to exit before reading, so the file is no longer being written.
    std::vector<qint16> stop() {
        process.terminate();
        process.waitForFinished(support::workCeilingMs);
        return samples();
    }
};

// Root mean square of the samples in `[from, to)`, on the 16-bit scale, with `to` cut to the
// length. An empty range gives 0, which would pass for silence, so the tests check the sample
// count first.
double rms(const std::vector<qint16>& samples, size_t from, size_t to) {
    to = std::min(to, samples.size());
    if (from >= to)
        return 0;
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(to - from));
}

TEST(SynthesisEngine, TheRateScaleMapsOntoEspeaksWordsPerMinute) {
    // The values lie on two straight lines that meet at 0.5: 80 to 175 below it, 175 to 450 above.
    // A rate of 0.25 gives 80 + 95/2 = 127.5, rounded to 128, and 0.75 gives 175 + 275/2 = 312.5,
    // rounded to 313. Rates outside 0 to 1 take the nearer end; NaN compares with neither end and
    // takes the middle value.
    const struct {
        double rate;
        int wordsPerMinute;
    } cases[] = {
        {0.0, 80},  {0.25, 128}, {0.42, 160}, {0.5, 175},          {0.75, 313},
        {1.0, 450}, {-0.3, 80},  {1.7, 450},  {std::nan(""), 175},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SynthesisEspeak::wordsPerMinute(c.rate), c.wordsPerMinute) << c.rate;
    EXPECT_EQ(SynthesisEspeak::wordsPerMinute(SynthesisUtterance::normalRate), 175)
        << "an utterance that sets no rate speaks at espeak-ng's normal rate";
}

TEST(SynthesisEngine, SpeechPlaysOnTheProgramsOwnStream) {
    support::PulseServer server;
    ASSERT_TRUE(server.running()) << server.error().toStdString();
    MonitorRecording recording(server.folder());
    SynthesisEngine engine("Parvane read-aloud test");
    engine.speak({"Good morning, everyone. Today we look at forces.",
                  SynthesisVoices::forLanguage("en-GB")});
    engine.speak({"早上好。", SynthesisVoices::forLanguage("zh-CN")});

    // While it speaks, the stream is one of this process, so the system-audio capture skips it.
    std::optional<QString> inputs;
    // The lambda leaves the last listing in `inputs`, so the process id below is looked for in the
    // same listing that showed the stream.
    ASSERT_TRUE(support::waitFor([&] {
        inputs = server.pactl({"list", "sink-inputs"});
        return inputs && inputs->contains("Parvane read-aloud test");
    }));
    EXPECT_TRUE(inputs->contains(QString("application.process.id = \"%1\"").arg(::getpid())));

    ASSERT_TRUE(support::waitFor([&] { return !engine.isSpeaking(); }));
    ASSERT_TRUE(recording.recordFor(1.2)); // the end of the speech reaches the file
    const std::vector<qint16> samples = recording.stop();
    // The waits alone cover 0.5 s before the speech and 1.2 s after it, 37,485 samples, so a
    // shorter recording means that it broke off.
    ASSERT_GT(samples.size(), 22050u);
    // The mean runs over the silent stretches too, which is why the bound is low against a full
    // scale of 32,767.
    EXPECT_GT(rms(samples, 0, samples.size()), 300.0) << "speech reached the sink";
}

TEST(SynthesisEngine, StopSilencesAtOnceAndDropsTheQueue) {
    support::PulseServer server;
    ASSERT_TRUE(server.running()) << server.error().toStdString();
    MonitorRecording recording(server.folder());
    SynthesisEngine engine("Parvane read-aloud test");
    const auto voice = SynthesisVoices::forLanguage("en-GB");
    engine.speak({"This is a long sentence that would go on for several seconds if nobody "
                  "stopped it, and then it would go on a little more.",
                  voice});
    engine.speak({"A second sentence that must never be heard.", voice});
    // It has spoken a while: speech is in the recording.
    ASSERT_TRUE(support::waitFor([&] {
        // Each poll reads the whole file again; one sample beyond 1000 either way counts as
        // speech.
        const std::vector<qint16> heard = recording.samples();
        return std::any_of(heard.begin(), heard.end(),
                           [](qint16 sample) { return std::abs(sample) > 1000; });
    }));
    ASSERT_TRUE(recording.recordFor(0.4));
    // The first sentence is meant to be still playing and the second still queued, so the call has
    // both to deal with.
    engine.stopSpeaking();
    ASSERT_TRUE(recording.recordFor(1.5)); // well past the stop
    const std::vector<qint16> samples = recording.stop();
    // More than two seconds of samples also keeps the unsigned `end - 22050` below from wrapping
    // round.
    ASSERT_GT(samples.size(), 22050u * 2);
    // The last second of the recording lies well after the stop: silence.
    const size_t end = samples.size();
    // At least 1.5 s were recorded after the stop, so this window opens about half a second past
    // it, leaving time for sound already on its way to drain. The queued sentence, had it started,
    // would be heard here.
    EXPECT_LT(rms(samples, end - 22050, end), 30.0);
    EXPECT_GT(rms(samples, 0, end - 22050), 100.0) << "it did speak before the stop";
}

TEST(SynthesisEngine, WithoutASoundServerSpeechIsDroppedQuietly) {
    // `qgetenv` gives an empty array for an unset variable and for an empty one; both end up unset
    // below.
    const QByteArray saved = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/parvane/native");
    {
        // Has a block of its own, so the engine is destroyed before the variable is put back.
        SynthesisEngine engine("Parvane read-aloud test");
        engine.speak({"Nobody hears this.", SynthesisVoices::forLanguage("en-GB")});
        // Without a server the queue still has to run out; an engine that kept waiting for one
        // would hold `isSpeaking` true until the wait gives up.
        ASSERT_TRUE(support::waitFor([&] { return !engine.isSpeaking(); }));
    }
    if (saved.isEmpty())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", saved);
}

} // namespace
} // namespace parvane
