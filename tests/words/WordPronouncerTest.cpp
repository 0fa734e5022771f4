#include "display/WordPronouncer.h"

#include "display/LocalVoices.h"
#include "platform/SynthesisEngine.h"
#include "support/PulseServer.h"
#include "support/Wait.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

using namespace parvane;

namespace {

struct RecordingReader : SynthesisReader {
    QStringList calls;
    void speak(SynthesisUtterance utterance) override {
        calls.append("speak " + utterance.text + " " +
                     (utterance.voice ? utterance.voice->language : QString("none")) + " " +
                     QString::number(utterance.rate));
    }
    void stopSpeaking() override { calls.append("stop"); }
};

} // namespace

TEST(WordPronouncer, SpeaksInTheVoiceOfExactlyTheAskedVarietyAndCutsOffThePrevious) {
    auto reader = std::make_shared<RecordingReader>();
    WordPronouncer pronouncer(reader);
    pronouncer.play("colour", "en-GB");
    pronouncer.play("color", "en-US");
    EXPECT_TRUE(pronouncer.error().isEmpty());
    EXPECT_EQ(reader->calls,
              (QStringList{"stop", "speak colour en-GB 0.42", "stop", "speak color en-US 0.42"}));

    // No voice of that region: a fallback to another variety is refused and speech goes on.
    reader->calls.clear();
    pronouncer.play("colour", "en-IE");
    EXPECT_EQ(pronouncer.error(), "请先安装此地区的 espeak-ng 语音。");
    EXPECT_TRUE(reader->calls.isEmpty());
    pronouncer.play("colour", "en-GB");
    EXPECT_TRUE(pronouncer.error().isEmpty()) << "the next good request clears the text";
}

namespace {

// What the private server's sink plays while `speak` runs, as 16-bit mono at 22,050 Hz.
std::vector<qint16> heard(const support::PulseServer& server, SynthesisEngine& engine,
                          const std::function<void()>& speak) {
    const QString path = server.folder() + "/monitor.raw";
    QFile::remove(path);
    QProcess recorder;
    recorder.start("parecord",
                   {"--device=" + support::PulseServer::sinkName() + ".monitor", "--raw",
                    "--format=s16le", "--rate=22050", "--channels=1", "--latency-msec=20", path});
    if (!recorder.waitForStarted(support::workCeilingMs))
        return {};
    // The record stream runs before anything plays: half a second of it is on disk; at the
    // end, a second more than when the engine fell silent.
    const auto recordFor = [&](double seconds) {
        const qint64 goal = QFileInfo(path).size() + qint64(seconds * 22050) * 2;
        return support::waitFor([&] { return QFileInfo(path).size() >= goal; });
    };
    if (!recordFor(0.5))
        return {};
    speak();
    // An engine that never starts, or never ends, has played nothing to compare.
    if (!support::waitFor([&] { return engine.isSpeaking(); }) ||
        !support::waitFor([&] { return !engine.isSpeaking(); })) {
        recorder.terminate();
        recorder.waitForFinished(3000);
        return {};
    }
    recordFor(1.0);
    recorder.terminate();
    recorder.waitForFinished(3000);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    std::vector<qint16> samples(size_t(bytes.size() / 2));
    memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}

// The samples that carry sound; the silence before, after and in any gap of playback is left out.
qsizetype voiced(const std::vector<qint16>& samples) {
    return std::count_if(samples.begin(), samples.end(),
                         [](qint16 s) { return std::abs(s) > 300; });
}

} // namespace

TEST(WordPronouncer, TheWordIsHeardOnThePrivateSoundServerSlowerThanNormalSpeech) {
    support::PulseServer server;
    ASSERT_TRUE(server.running()) << server.error().toStdString();
    auto engine = std::make_shared<SynthesisEngine>("Parvane words test");
    WordPronouncer pronouncer(engine);
    const std::vector<qint16> word =
        heard(server, *engine, [&] { pronouncer.play("photosynthesis", "en-US"); });
    ASSERT_TRUE(pronouncer.error().isEmpty());
    ASSERT_GT(word.size(), 22050u);
    double sum = 0;
    for (qint16 sample : word)
        sum += double(sample) * sample;
    EXPECT_GT(std::sqrt(sum / double(word.size())), 200.0) << "the word reached the sink";

    // The same word in the same voice at the synthesizer's normal rate is over sooner.
    const std::vector<qint16> normal = heard(server, *engine, [&] {
        engine->speak({"photosynthesis", LocalVoices::select("en-US")});
    });
    ASSERT_GT(voiced(normal), 22050 / 4);
    EXPECT_GT(double(voiced(word)), double(voiced(normal)) * 1.04)
        << voiced(word) << " voiced samples at the words' rate, " << voiced(normal)
        << " at the normal rate";
}
