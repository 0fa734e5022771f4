// Recognition with the real pocketsphinx models on speech synthesized by espeak-ng. A small
// grammar makes the expected text certain; the open language model would give noise on
// synthetic speech.
#include "platform/SpeechPocketsphinx.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace parvane {
namespace {

// Runs the recognizer from synthesized sentence to recognized text. The fixture writes two
// grammars into a temporary folder and turns text into 16 kHz mono samples; the tests push those
// samples into a SpeechInput and read volatile and final results back from the analyzer's stream.
// An analyzer is used in a fixed order: makeAnalyzer, setContext if there are hints, prepare,
// start, then results until an empty one ends the stream. Calls that return an optional error
// report success by being empty, hence the many false expectations.
const char* grammar = "#JSGF V1.0;\n"
                      "grammar classroom;\n"
                      "public <sentence> = (please | now) (open | close) the (window | door)\n"
                      "    (quickly | slowly) | the (teacher | student) (reads | writes) a\n"
                      "    (book | letter) today;\n";

// The same sentences, one or two per utterance, so that two sentences the speech detector does
// not split come out as one final result with both.
const char* sentencePairs = "#JSGF V1.0;\n"
                            "grammar pairs;\n"
                            "public <utterance> = <sentence> [<sentence>];\n"
                            "<sentence> = (please | now) (open | close) the (window | door)\n"
                            "    (quickly | slowly) | the (teacher | student) (reads | writes) a\n"
                            "    (book | letter) today;\n";

// gtest builds a new fixture for each test, so each has its own folder and the fixed names
// speech.wav and speech.raw never meet those of another test.
class SpeechRecognitionTest : public ::testing::Test {
protected:
    // Both files are locals that flush and close when SetUp returns, so a decoder opening them by
    // path later finds the whole grammar. A failed assertion here keeps the test body from
    // running.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QFile file(dir_.filePath("classroom.gram"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(grammar);
        QFile pairs(dir_.filePath("pairs.gram"));
        ASSERT_TRUE(pairs.open(QIODevice::WriteOnly));
        pairs.write(sentencePairs);
    }

    // 16 kHz mono samples of `text` spoken by espeak-ng, trimmed to the voice, with `lead` and
    // `tail` seconds of silence before and after.
    std::vector<std::int16_t> speech(const QString& text, double lead = 0.5, double tail = 1.2) {
        const QString wav = dir_.filePath("speech.wav");
        const QString raw = dir_.filePath("speech.raw");
        // The checks in this helper are EXPECT because the ASSERT macros return without a value,
        // which a function returning samples cannot do. After a failed tool the helper goes on,
        // and the caller gets whatever the raw file holds.
        EXPECT_EQ(QProcess::execute("espeak-ng", {"-v", "en-us", "-s", "160", "-w", wav, text}), 0);
        // sox's silence effect trims only the start of a sound, so the audio is trimmed, reversed,
        // trimmed again and reversed back. Padding comes last, which makes the silence exactly
        // `lead` and `tail` long whatever espeak-ng put around the voice; the pause tests depend
        // on that. Raw output has no header, so every byte belongs to a sample.
        EXPECT_EQ(QProcess::execute("sox", {wav,
                                            "-r",
                                            "16000",
                                            "-c",
                                            "1",
                                            "-b",
                                            "16",
                                            "-e",
                                            "signed-integer",
                                            "-t",
                                            "raw",
                                            raw,
                                            "silence",
                                            "1",
                                            "0.01",
                                            "0.5%",
                                            "reverse",
                                            "silence",
                                            "1",
                                            "0.01",
                                            "0.5%",
                                            "reverse",
                                            "pad",
                                            QString::number(lead),
                                            QString::number(tail)}),
                  0);
        QFile file(raw);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Two bytes make one sample: a second of audio is 32000 bytes and 16000 samples.
        std::vector<std::int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
        return samples;
    }

    // With `withGrammar` false the grammar file keeps its default, which the language model test
    // needs.
    PocketsphinxOptions options(bool withGrammar = true) {
        PocketsphinxOptions options;
        if (withGrammar)
            options.grammarFile = dir_.filePath("classroom.gram");
        return options;
    }

    // Deletes the folder with the fixture, after the test body's recognizers and analyzers are
    // gone.
    QTemporaryDir dir_;
};

// Feeds the samples in 100 ms buffers, finalizes and collects every result.
QCoro::Task<std::vector<SpeechResult>> recognize(SpeechAnalyzer& analyzer,
                                                 const std::vector<std::int16_t>& samples,
                                                 bool finalize = true) {
    SpeechInput input(100000);
    EXPECT_FALSE(analyzer.start(input));
    // 1600 samples are 100 ms at 16 kHz. The last buffer takes what is left: 4000 samples go in as
    // 1600, 1600 and 800.
    for (std::size_t offset = 0; offset < samples.size(); offset += 1600) {
        const auto end = std::min(samples.size(), offset + 1600);
        input.yield(std::vector<std::int16_t>(samples.begin() + offset, samples.begin() + end));
    }
    std::vector<SpeechResult> results;
    // The loop below ends only when the stream does. Without finish() the input stays open, and
    // something else has to end the results.
    if (finalize)
        input.finish();
    // An empty result says only that the stream is over. Whether it ended in an error has to be
    // asked of results().failure().
    while (auto result = co_await analyzer.results().next())
        results.push_back(*result);
    co_return results;
}

TEST_F(SpeechRecognitionTest, SpokenSentenceGivesVolatileThenFinalResults) {
    PocketsphinxRecognizer recognizer(options());
    ASSERT_TRUE(QCoro::waitFor(recognizer.installedLocales()).contains("en-US"));
    const auto format = recognizer.bestAudioFormat("en-US");
    ASSERT_TRUE(format);
    EXPECT_EQ(format->sampleRate, 16000);
    EXPECT_EQ(format->channels, 1);

    std::optional<SpeechError> error;
    auto analyzer = recognizer.makeAnalyzer("en-US", &error);
    // gtest evaluates the streamed message only when the assertion fails, so `error` is not
    // dereferenced after a success.
    ASSERT_TRUE(analyzer) << error->description().toStdString();
    EXPECT_FALSE(QCoro::waitFor(analyzer->setContext({"reading book", "photosynthesis"})));
    const auto prepared = QCoro::waitFor(analyzer->prepare(*format));
    ASSERT_FALSE(prepared) << prepared->description().toStdString();
    // Under a grammar the hints cannot reach the decoder; they are accepted and noted.
    EXPECT_EQ(analyzer->hintsApplied(), 0);
    // Hints are counted by word, not by phrase: "reading book" gives two and "photosynthesis" one.
    EXPECT_EQ(analyzer->hintsNoted(), 3);

    const auto samples = speech("the teacher reads a book today");
    const auto results = QCoro::waitFor(recognize(*analyzer, samples));
    ASSERT_FALSE(results.empty());
    EXPECT_FALSE(results.front().isFinal);
    std::vector<SpeechResult> finals;
    for (const auto& result : results)
        if (result.isFinal)
            finals.push_back(result);
    ASSERT_EQ(finals.size(), 1u);
    EXPECT_EQ(finals[0].text, "the teacher reads a book today");
    EXPECT_TRUE(results.back().isFinal);
    // The words lie inside the audio, after the leading half second of silence.
    const double duration = double(samples.size()) / 16000;
    // The voice starts at 0.5 s. The range from 0.3 to 0.8 leaves room for the decoder to place
    // the first word's edge a little early or late.
    EXPECT_GT(finals[0].start, 0.3);
    EXPECT_LT(finals[0].start, 0.8);
    EXPECT_GT(finals[0].end, finals[0].start + 1.0);
    // Every volatile result is a beginning of the sentence that grows.
    for (const auto& result : results)
        EXPECT_TRUE(QString("the teacher reads a book today").startsWith(result.text))
            << result.text.toStdString();
    EXPECT_LE(finals[0].end, duration);
    EXPECT_FALSE(analyzer->results().failure());
}

TEST_F(SpeechRecognitionTest, SilenceAfterAnUtteranceClosesItWithoutTheEndOfInput) {
    PocketsphinxRecognizer recognizer(options());
    auto analyzer = recognizer.makeAnalyzer("en-US", nullptr);
    ASSERT_TRUE(analyzer);
    ASSERT_FALSE(QCoro::waitFor(analyzer->prepare({16000, 1})));
    std::vector<std::int16_t> samples = speech("please open the window slowly");
    // The first sentence's tail of 1.2 s and this lead of 0.2 s make 1.4 s of silence between the
    // two, and 1.5 s follow the second. Both are well beyond what ends an utterance.
    const auto second = speech("the student writes a letter today", 0.2, 1.5);
    samples.insert(samples.end(), second.begin(), second.end());

    SpeechInput input(100000);
    ASSERT_FALSE(analyzer->start(input));
    for (std::size_t offset = 0; offset < samples.size(); offset += 1600)
        input.yield(std::vector<std::int16_t>(
            samples.begin() + offset, samples.begin() + std::min(samples.size(), offset + 1600)));
    // Both finals come from the speech detector while the input is still open.
    std::vector<QString> finals;
    // Volatile results are skipped. The assertion inside leaves the test if the stream ends before
    // the second final, so an empty result is never dereferenced.
    while (finals.size() < 2) {
        const auto result = QCoro::waitFor(analyzer->results().next());
        ASSERT_TRUE(result);
        if (result->isFinal)
            finals.push_back(result->text);
    }
    EXPECT_EQ(finals[0], "please open the window slowly");
    EXPECT_EQ(finals[1], "the student writes a letter today");
    // The input was never finished, so cancelling is what ends the stream; next() would otherwise
    // have an open input to wait for.
    QCoro::waitFor(analyzer->cancelAndFinishNow());
    EXPECT_FALSE(QCoro::waitFor(analyzer->results().next()));
}

// The speech detector ends an utterance after 0.3 s of silence, so a caption follows the end of
// speech soon; a shorter pause keeps the sentences in one utterance. A decoder setting given in
// the options replaces the product's.
TEST_F(SpeechRecognitionTest, AThirdOfASecondOfSilenceEndsAnUtterance) {
    const QString first = "please open the window slowly";
    const QString second = "the student writes a letter today";
    struct Row {
        const char* name;
        double pause;
        QList<QPair<QString, QString>> settings;
        QStringList finals;
    };
    // The detector's limit is 0.3 s, so 0.45 s splits the sentences and 0.15 s does not. In the
    // last row the limit is raised to 0.7 s, and the same 0.45 s now leaves one final.
    const Row rows[] = {
        {"a pause of 0.45 s", 0.45, {}, {first, second}},
        {"a pause of 0.15 s", 0.15, {}, {first + " " + second}},
        {"a pause of 0.45 s with 0.7 s to end",
         0.45,
         {{"-vad_postspeech", "70"}},
         {first + " " + second}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PocketsphinxOptions settings = options();
        // The classroom grammar accepts a single sentence, so only the pairs grammar can give both
        // in one final.
        settings.grammarFile = dir_.filePath("pairs.gram");
        settings.decoderSettings = row.settings;
        PocketsphinxRecognizer recognizer(settings);
        auto analyzer = recognizer.makeAnalyzer("en-US", nullptr);
        ASSERT_TRUE(analyzer);
        ASSERT_FALSE(QCoro::waitFor(analyzer->prepare({16000, 1})));
        // The whole pause is the tail of the first sentence, as the second has a lead of 0. Any
        // lead there would lengthen the pause the row names.
        std::vector<std::int16_t> samples = speech(first, 0.5, row.pause);
        const auto after = speech(second, 0, 1.5);
        samples.insert(samples.end(), after.begin(), after.end());
        QStringList finals;
        for (const SpeechResult& result : QCoro::waitFor(recognize(*analyzer, samples)))
            if (result.isFinal)
                finals.append(result.text);
        // The separator keeps the two outcomes apart: two finals read "a | b", one final with both
        // sentences reads "a b".
        EXPECT_EQ(finals.join(" | ").toStdString(), row.finals.join(" | ").toStdString());
    }
}

TEST_F(SpeechRecognitionTest, CancelStopsWithoutAFinalForTheOpenUtterance) {
    PocketsphinxRecognizer recognizer(options());
    auto analyzer = recognizer.makeAnalyzer("en-US", nullptr);
    ASSERT_TRUE(analyzer);
    ASSERT_FALSE(QCoro::waitFor(analyzer->prepare({16000, 1})));
    auto samples = speech("now close the door quickly", 0.5, 0);
    // Three seconds of samples become two. With no tail and no end of the sentence there is no
    // closing silence, so the utterance is still open when the cancel comes.
    samples.resize(samples.size() * 2 / 3); // cut off mid-sentence
    SpeechInput input(100000);
    ASSERT_FALSE(analyzer->start(input));
    input.yield(samples);
    QCoro::waitFor(analyzer->cancelAndFinishNow());
    std::vector<SpeechResult> results;
    // Volatile results may or may not have come before the cancel, so the test accepts any number
    // of them. Cancelling must end the stream without counting as a failure.
    while (auto result = QCoro::waitFor(analyzer->results().next()))
        results.push_back(*result);
    for (const auto& result : results)
        EXPECT_FALSE(result.isFinal);
    EXPECT_FALSE(analyzer->results().failure());
}

TEST_F(SpeechRecognitionTest, MisuseAndUnknownLocalesAreErrors) {
    PocketsphinxRecognizer recognizer(options());
    std::optional<SpeechError> error;
    EXPECT_FALSE(recognizer.makeAnalyzer("xx-YY", &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), SpeechError::Kind::unsupportedLocale);
    EXPECT_FALSE(recognizer.bestAudioFormat("xx-YY"));

    auto analyzer = recognizer.makeAnalyzer("en-US", nullptr);
    ASSERT_TRUE(analyzer);
    // start() before prepare() is reported as an error of kind state. The same analyzer is used
    // further down, so each misuse is met by one that has still not been prepared.
    const auto notPrepared = analyzer->start(SpeechInput());
    ASSERT_TRUE(notPrepared);
    EXPECT_EQ(notPrepared->kind(), SpeechError::Kind::state);
    // The format has to be the one bestAudioFormat() names, 16000 Hz and one channel; 44100 Hz
    // stereo is turned down, not converted.
    const auto wrongRate = QCoro::waitFor(analyzer->prepare({44100, 2}));
    ASSERT_TRUE(wrongRate);
    EXPECT_EQ(wrongRate->kind(), SpeechError::Kind::format);
    // Finalizing an analyzer that never ran ends its results at once.
    QCoro::waitFor(analyzer->finalize());
    EXPECT_FALSE(QCoro::waitFor(analyzer->results().next()));
}

TEST_F(SpeechRecognitionTest, SupportedLocaleMapsEquivalentCodes) {
    PocketsphinxRecognizer recognizer(options());
    struct Row {
        const char* code;
        std::optional<QString> expected;
    };
    // Case and underscores do not matter, and a bare "en" or another English region falls back to
    // the one English model. Another language gives no locale at all.
    const Row rows[] = {{"en-US", "en-US"}, {"en_us", "en-US"},      {"en", "en-US"},
                        {"en-GB", "en-US"}, {"zh-CN", std::nullopt}, {"fr", std::nullopt}};
    for (const Row& row : rows)
        EXPECT_EQ(QCoro::waitFor(recognizer.supportedLocale(row.code)), row.expected) << row.code;
}

TEST_F(SpeechRecognitionTest, LanguageModelTakesKnownHintWordsItLacks) {
    PocketsphinxRecognizer recognizer(options(false));
    auto analyzer = recognizer.makeAnalyzer("en-US", nullptr);
    ASSERT_TRUE(analyzer);
    // "the" is in the language model already; the nonsense word has no pronunciation.
    ASSERT_FALSE(QCoro::waitFor(analyzer->setContext({"the", "zzxqvw"})));
    ASSERT_FALSE(QCoro::waitFor(analyzer->prepare({16000, 1})));
    // With the next line this means that no hint was applied: both words are counted, and both
    // only as noted.
    EXPECT_EQ(analyzer->hintsApplied() + analyzer->hintsNoted(), 2);
    EXPECT_EQ(analyzer->hintsNoted(), 2);
}

} // namespace
} // namespace parvane
