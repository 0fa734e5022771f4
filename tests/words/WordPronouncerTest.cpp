#include "display/WordPronouncer.h"

#include "platform/SynthesisEngine.h"
#include "support/PulseServer.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

using namespace parvane;

namespace {

struct RecordingReader : SynthesisReader {
    QStringList calls;
    void speak(SynthesisUtterance utterance) override {
        calls.append("speak " + utterance.text + " " +
                     (utterance.voice ? utterance.voice->language : QString("none")));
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
              (QStringList{"stop", "speak colour en-GB", "stop", "speak color en-US"}));

    // No voice of that region: a fallback to another variety is refused and speech goes on.
    reader->calls.clear();
    pronouncer.play("colour", "en-IE");
    EXPECT_EQ(pronouncer.error(), "请先安装此地区的 espeak-ng 语音。");
    EXPECT_TRUE(reader->calls.isEmpty());
    pronouncer.play("colour", "en-GB");
    EXPECT_TRUE(pronouncer.error().isEmpty()) << "the next good request clears the text";
}

TEST(WordPronouncer, TheWordIsHeardOnThePrivateSoundServer) {
    support::PulseServer server;
    ASSERT_TRUE(server.running()) << server.error().toStdString();
    const QString path = server.folder() + "/monitor.raw";
    QProcess recorder;
    recorder.start("parecord",
                   {"--device=" + support::PulseServer::sinkName() + ".monitor", "--raw",
                    "--format=s16le", "--rate=22050", "--channels=1", "--latency-msec=20", path});
    ASSERT_TRUE(recorder.waitForStarted());
    QTest::qWait(600);

    auto engine = std::make_shared<SynthesisEngine>("Parvane words test");
    WordPronouncer pronouncer(engine);
    pronouncer.play("photosynthesis", "en-US");
    ASSERT_TRUE(pronouncer.error().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->isSpeaking(); }, 2000) ||
                !engine->isSpeaking());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine->isSpeaking(); }, 10000));
    QTest::qWait(1000);
    recorder.terminate();
    recorder.waitForFinished(3000);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto* samples = reinterpret_cast<const qint16*>(bytes.constData());
    const qsizetype count = bytes.size() / 2;
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    ASSERT_GT(count, 22050);
    EXPECT_GT(std::sqrt(sum / double(count)), 200.0) << "the word reached the sink";
}
