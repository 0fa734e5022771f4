// A whole on-device session with the real parts: an English sentence spoken by espeak-ng is
// played into a private PulseAudio server whose fake microphone hears it, pocketsphinx
// recognizes it (under a small grammar, so the words are certain), Apertium translates it into
// Spanish, and the caption lands in a lesson file with both texts.
#include "SpokenSpeech.h"
#include "audio/CaptureInputs.h"
#include "engine/CaptionModel.h"
#include "platform/SpeechPocketsphinx.h"
#include "platform/TranslationApertium.h"
#include "support/PulseServer.h"
#include "support/TemporaryHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

using namespace parvane;
using parvane::support::PulseServer;
using parvane::support::TemporaryHome;

namespace {

const QString sentence = QStringLiteral("the cat is on the table");

using support::runProgram;
using support::SilentReader;
using support::waitFor;

/// A temporary home with a private PulseAudio server, and a caption model on the home's
/// records folder that the tests run on-device (English to Spanish) from the microphone.
class OnDeviceSession : public ::testing::Test {
protected:
    OnDeviceSession()
        : files(server.folder()), folder(home.path() + QStringLiteral("/字幕记录")),
          model(folder, std::nullopt, std::make_shared<CaptureInputs>(),
                std::make_shared<SilentReader>()) {}
    ~OnDeviceSession() override {
        run.reset();
        SpeechRecognizer::install(nullptr);
    }

    void SetUp() override { ASSERT_TRUE(server.running()) << server.error().toStdString(); }

    /// espeak-ng saying `text` into the server's folder as `name`.
    bool speak(const QString& text, const QString& name, QString* output) const {
        return runProgram(QStringLiteral("espeak-ng"),
                          {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-s"),
                           QStringLiteral("140"), QStringLiteral("-w"), files.filePath(name), text},
                          output);
    }

    /// The recognizer, under a grammar of these sentences alone so that the words are certain.
    void recognizeOnly(const QStringList& sentences) {
        const QString grammar = files.filePath(QStringLiteral("lesson.gram"));
        QFile file(grammar);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#JSGF V1.0;\ngrammar lesson;\npublic <sentence> = " +
                   sentences.join(QStringLiteral(" | ")).toUtf8() + ";\n");
        file.close();
        PocketsphinxOptions options;
        options.grammarFile = grammar;
        SpeechRecognizer::install(std::make_shared<PocketsphinxRecognizer>(options));
    }

    /// Starts the on-device run and waits until it listens.
    void listen() {
        std::shared_ptr<TranslationSession> session(TranslationService::current()->makeSession(
            QStringLiteral("en-US"), QStringLiteral("es")));
        SessionRequest request;
        request.source = QStringLiteral("en-US");
        request.target = QStringLiteral("es");
        request.capture = CaptureOptions{true, false, {}};
        run.emplace(model.runLocal(session, request));
        ASSERT_TRUE(waitFor([&] { return model.listening() || run->isReady(); }));
        ASSERT_TRUE(model.listening()) << model.error().toStdString();
    }

    /// Stops the run and waits for its end.
    void stop() {
        model.stop();
        ASSERT_TRUE(waitFor([&] { return run->isReady(); }));
    }

    /// The one lesson file of the records folder, read back.
    std::optional<Lesson> onlyLesson() const {
        const QStringList lessonFiles =
            QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files);
        EXPECT_EQ(lessonFiles.size(), 1);
        if (lessonFiles.size() != 1)
            return std::nullopt;
        QFile file(QDir(folder).filePath(lessonFiles.first()));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return Lesson::decode(file.readAll());
    }

    TemporaryHome home;
    PulseServer server;
    const QDir files;
    const QString folder;
    CaptionModel model;
    std::optional<QCoro::Task<>> run;
};

} // namespace

TEST_F(OnDeviceSession, ASpokenSentenceBecomesABilingualCaptionInALesson) {
    // The speech: espeak-ng's voice, as the recognizer reads it (16 kHz mono), with silence
    // around it so that the speech detector opens and closes the utterance.
    QString output;
    const QString spoken = files.filePath(QStringLiteral("spoken.wav"));
    const QString speech = files.filePath(QStringLiteral("speech.wav"));
    ASSERT_TRUE(speak(sentence, QStringLiteral("spoken.wav"), &output)) << output.toStdString();
    ASSERT_TRUE(runProgram(QStringLiteral("sox"),
                           {spoken, QStringLiteral("-r"), QStringLiteral("16000"),
                            QStringLiteral("-c"), QStringLiteral("1"), speech,
                            QStringLiteral("pad"), QStringLiteral("0.5"), QStringLiteral("1.5")},
                           &output))
        << output.toStdString();

    // A grammar of two sentences: the recognizer must still pick the spoken one.
    ASSERT_NO_FATAL_FAILURE(recognizeOnly({sentence, QStringLiteral("the dog is in the garden")}));

    QStringList provisional;
    QObject::connect(&model, &CaptionFeed::changed, [&] {
        const auto drafts = model.drafts();
        const auto draft = drafts.constFind(CaptionSource::microphone);
        if (draft != drafts.constEnd() && draft->engine &&
            (provisional.isEmpty() || provisional.last() != draft->original))
            provisional.append(draft->original);
    });

    ASSERT_NO_FATAL_FAILURE(listen());

    const std::unique_ptr<QProcess> player = server.play(speech);
    ASSERT_TRUE(waitFor([&] { return !model.captions().isEmpty(); }))
        << "heard: " << provisional.join(QStringLiteral(" / ")).toStdString()
        << " error: " << model.error().toStdString();
    ASSERT_NO_FATAL_FAILURE(stop());
    player->waitForFinished(2000);

    EXPECT_TRUE(model.error().isEmpty()) << model.error().toStdString();
    EXPECT_FALSE(provisional.isEmpty()); // volatile results came before the final
    ASSERT_EQ(model.captions().size(), 1);
    const Caption caption = model.captions().first();
    EXPECT_EQ(caption.original, sentence);
    EXPECT_TRUE(caption.translation.contains(QStringLiteral("gato"), Qt::CaseInsensitive))
        << caption.translation.toStdString();
    EXPECT_EQ(caption.engine, QStringLiteral("local"));
    EXPECT_EQ(caption.source, CaptionSource::microphone);

    // The lesson file holds both texts.
    const std::optional<Lesson> lesson = onlyLesson();
    ASSERT_TRUE(lesson);
    ASSERT_EQ(lesson->captions.size(), 1);
    EXPECT_EQ(lesson->captions.first().original, sentence);
    EXPECT_EQ(lesson->captions.first().translation, caption.translation);
}

// Utterances played into the microphone at known offsets from the start of capture are filed
// at those offsets: the recognizer's result times and the run's time base agree with the audio.
TEST_F(OnDeviceSession, CaptionTimesFollowTheAudio) {
    // Three sentences with silence between them, the first starting 2 s into the recording,
    // the others at 12 s and 22 s.
    const QStringList sentences = {QStringLiteral("the cat is on the table"),
                                   QStringLiteral("the dog is in the garden"),
                                   QStringLiteral("the bird is in the tree")};
    const double offsets[] = {2.0, 12.0, 22.0};
    QStringList pieces;
    double end = 0;
    for (int i = 0; i < 3; ++i) {
        QString output;
        const QString name = QStringLiteral("spoken%1.wav").arg(i);
        const QString spoken = files.filePath(name);
        const QString piece = files.filePath(QStringLiteral("piece%1.wav").arg(i));
        ASSERT_TRUE(speak(sentences[i], name, &output)) << output.toStdString();
        // Trimmed to the voice, then padded so that it begins at its offset.
        ASSERT_TRUE(
            runProgram(QStringLiteral("sox"),
                       {spoken, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                        QStringLiteral("1"), piece, QStringLiteral("silence"), QStringLiteral("1"),
                        QStringLiteral("0.01"), QStringLiteral("0.5%"), QStringLiteral("pad"),
                        QString::number(offsets[i] - end)},
                       &output))
            << output.toStdString();
        ASSERT_TRUE(runProgram(QStringLiteral("soxi"), {QStringLiteral("-D"), piece}, &output));
        end += output.trimmed().toDouble();
        ASSERT_LT(end, offsets[i] + 4.5) << "a sentence reaches into the next";
        pieces << piece;
    }
    const QString speech = files.filePath(QStringLiteral("lesson.wav"));
    QString output;
    ASSERT_TRUE(runProgram(QStringLiteral("sox"),
                           QStringList(pieces) << speech << QStringLiteral("pad")
                                               << QStringLiteral("0") << QStringLiteral("2"),
                           &output))
        << output.toStdString();

    ASSERT_NO_FATAL_FAILURE(recognizeOnly(sentences));
    ASSERT_NO_FATAL_FAILURE(listen());

    // The recording starts when the player does; the server's own latency is small against
    // the tolerance.
    const Date played = Date::now();
    const std::unique_ptr<QProcess> player = server.play(speech);
    ASSERT_TRUE(waitFor([&] { return model.captions().size() == 3; }))
        << "captions: " << model.captions().size() << " error: " << model.error().toStdString();
    ASSERT_NO_FATAL_FAILURE(stop());
    player->waitForFinished(5000);

    const std::optional<Lesson> lesson = onlyLesson();
    ASSERT_TRUE(lesson);
    ASSERT_EQ(lesson->captions.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const Caption& caption = lesson->captions[i];
        SCOPED_TRACE(sentences[i].toStdString());
        // The words may come out short (the grammar holds whole sentences only, and the first
        // utterance after the stream opens is sometimes cut); the times are what is tested.
        EXPECT_FALSE(caption.original.isEmpty());
        EXPECT_TRUE(sentences[i].startsWith(caption.original)) << caption.original.toStdString();
        EXPECT_NEAR(caption.time.secondsSince(played), offsets[i], 0.15);
    }
}
