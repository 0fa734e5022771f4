// A whole professional session against the simulator's relay with the real parts: an English
// sentence spoken by espeak-ng is played into a private PulseAudio server whose fake microphone
// hears it, the run streams it over a real WebSocket, the relay recognizes it with pocketsphinx
// (under a small grammar, so the words are certain) and answers with the simulator's own target
// text, and the caption lands in a lesson file.
#include "RelaySim.h"
#include "SpeechRelay.h"
#include "SpokenSpeech.h"
#include "audio/CaptureInputs.h"
#include "engine/CaptionModel.h"
#include "platform/SpeechPocketsphinx.h"
#include "support/PulseServer.h"
#include "support/TemporaryHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

using namespace parvane;
using parvane::support::PulseServer;
using parvane::support::runProgram;
using parvane::support::SilentReader;
using parvane::support::TemporaryHome;
using parvane::support::waitFor;

namespace {

const QString sentence = QStringLiteral("the cat is on the table");

struct Case {
    const char* name;
    const char* source;
    const char* target;
    /// The caption's translation for the spoken sentence; empty: the relay refuses the pair.
    std::function<bool(const QString&)> translation;
};

class SimulatedRelay : public ::testing::TestWithParam<Case> {
protected:
    SimulatedRelay()
        : files(server.folder()), folder(home.path() + QStringLiteral("/字幕记录")),
          model(folder, std::nullopt, std::make_shared<CaptureInputs>(),
                std::make_shared<SilentReader>()),
          relay([](const QString& ticket) { return ticket == QLatin1String("T"); }) {}
    ~SimulatedRelay() override {
        run.reset();
        SpeechRecognizer::install(nullptr);
        qunsetenv("PARVANE_RELAY_URL");
    }

    void SetUp() override {
        ASSERT_TRUE(server.running()) << server.error().toStdString();
        ASSERT_TRUE(relay.listen());
        qputenv("PARVANE_RELAY_URL", relay.url().toString().toUtf8());
        const Case& c = GetParam();
        relay.setAnswerers([c](const QString&, std::function<void(const QJsonObject&)> send) {
            return std::make_unique<sim::SpeechRelay>(
                QString::fromLatin1(c.source), QString::fromLatin1(c.target), std::move(send));
        });
        // The recognizer, under a grammar of two sentences: it must pick the spoken one.
        const QString grammar = files.filePath(QStringLiteral("relay.gram"));
        QFile file(grammar);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#JSGF V1.0;\ngrammar relay;\npublic <sentence> = " + sentence.toUtf8() +
                   " | the dog is in the garden;\n");
        file.close();
        PocketsphinxOptions options;
        options.grammarFile = grammar;
        SpeechRecognizer::install(std::make_shared<PocketsphinxRecognizer>(options));
    }

    /// espeak-ng saying the sentence, as 16 kHz mono with silence around it.
    QString speech() const {
        QString output;
        const QString spoken = files.filePath(QStringLiteral("spoken.wav"));
        const QString padded = files.filePath(QStringLiteral("speech.wav"));
        EXPECT_TRUE(runProgram(QStringLiteral("espeak-ng"),
                               {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-s"),
                                QStringLiteral("140"), QStringLiteral("-w"), spoken, sentence},
                               &output))
            << output.toStdString();
        EXPECT_TRUE(
            runProgram(QStringLiteral("sox"),
                       {spoken, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                        QStringLiteral("1"), padded, QStringLiteral("pad"), QStringLiteral("0.5"),
                        QStringLiteral("1.5")},
                       &output))
            << output.toStdString();
        return padded;
    }

    void start() {
        const Case& c = GetParam();
        SessionRequest request;
        request.source = QString::fromLatin1(c.source);
        request.target = QString::fromLatin1(c.target);
        request.label = QStringLiteral("relay test");
        request.capture = CaptureOptions{true, false, {}};
        ProfessionalRun::TicketOperation ticket =
            [](CancellationToken) -> QCoro::Task<ServiceResult<QString>> {
            co_return ServiceResult<QString>(QStringLiteral("T"));
        };
        run.emplace(model.runProfessional(request, ticket));
    }

    QStringList lessonFiles() const {
        return QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files);
    }

    TemporaryHome home;
    PulseServer server;
    const QDir files;
    const QString folder;
    CaptionModel model;
    sim::RelaySim relay;
    std::optional<QCoro::Task<>> run;
};

TEST_P(SimulatedRelay, AnswersTheSpokenSentenceAndEndsAtOnceOnAStop) {
    const Case& c = GetParam();
    const QString wav = speech();
    start();
    ASSERT_TRUE(waitFor([&] { return model.listening() || run->isReady(); }));
    if (!c.translation) {
        // No recognizer serves the source: once the session listens the relay says so, and
        // the session ends with its words.
        ASSERT_TRUE(waitFor([&] { return run->isReady(); }));
        EXPECT_TRUE(model.error().contains(QStringLiteral("no speech recognizer")))
            << model.error().toStdString();
        EXPECT_TRUE(lessonFiles().isEmpty());
        return;
    }
    ASSERT_TRUE(model.listening()) << model.error().toStdString();

    QStringList provisional;
    QObject::connect(&model, &CaptionFeed::changed, [&] {
        const auto drafts = model.drafts();
        const auto draft = drafts.constFind(CaptionSource::microphone);
        if (draft != drafts.constEnd() &&
            (provisional.isEmpty() || provisional.last() != draft->original))
            provisional.append(draft->original);
    });
    const std::unique_ptr<QProcess> player = server.play(wav);
    ASSERT_TRUE(waitFor([&] { return !model.captions().isEmpty(); }))
        << "heard: " << provisional.join(QStringLiteral(" / ")).toStdString()
        << " error: " << model.error().toStdString();
    player->waitForFinished(5000);

    // The relay answers the finish with "done" once it has recognised what was left, so the
    // stop does not wait out the drain's bound.
    QElapsedTimer stopping;
    stopping.start();
    model.stop();
    ASSERT_TRUE(waitFor([&] { return run->isReady(); }));
    EXPECT_LT(stopping.elapsed(), 3000) << "the drain waited for no reply";

    EXPECT_TRUE(model.error().isEmpty()) << model.error().toStdString();
    EXPECT_FALSE(provisional.isEmpty()) << "growing text came before the final";
    ASSERT_EQ(model.captions().size(), 1);
    const Caption caption = model.captions().first();
    EXPECT_EQ(caption.original, sentence);
    EXPECT_TRUE(c.translation(caption.translation)) << caption.translation.toStdString();
    EXPECT_EQ(caption.engine, QStringLiteral("professional"));
    EXPECT_TRUE(model.savedToHistory());

    const QStringList stored = lessonFiles();
    ASSERT_EQ(stored.size(), 1);
    QFile file(QDir(folder).filePath(stored.first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::optional<Lesson> lesson = Lesson::decode(file.readAll());
    ASSERT_TRUE(lesson);
    ASSERT_EQ(lesson->captions.size(), 1);
    EXPECT_EQ(lesson->captions.first().translation, caption.translation);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, SimulatedRelay,
    ::testing::Values(Case{"EnglishToSpanish", "en", "es",
                           [](const QString& text) {
                               return text.startsWith(sim::SpeechRelay::translatedMark()) &&
                                      text.contains(QStringLiteral("gato"), Qt::CaseInsensitive);
                           }},
                      Case{"EnglishToChinese", "en", "zh-Hans",
                           [](const QString& text) {
                               return text == sim::SpeechRelay::untranslatedMark() + sentence;
                           }},
                      Case{"ChineseToEnglish", "zh-Hans", "en", {}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
