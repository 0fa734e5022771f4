// The decoding of one source during an on-device run, with a fake recognizer and translator on
// the fake clock: provisional captions and their draft translations, finals, failures, the
// glossary steps for English speech and the direction label.
#include "LocalRunFixture.h"
#include "language/NCEAGlossary.h"
#include "platform/Locale.h"
#include "workspace/AccountWorkspace.h"
#include "workspace/InterfaceText.h"

#include <cmath>
#include <limits>

using namespace parvane;
using namespace parvane::support;

namespace {

/// A listening run on the microphone whose source's results the test writes.
struct Decoding : LocalRunFixture {
    // Points at the fake behind the run's analyzer. The recognizer keeps that fake alive, so the
    // pointer stays usable after the run has let go of its own wrapper.
    FakeSpeechAnalyzer* mic = nullptr;
    // The fake time at which the run began; caption times are measured from it. The name hides the
    // inherited `start()`, so the constructor has to qualify its call.
    Date start;

    explicit Decoding(QString source = QStringLiteral("en-US")) {
        // Must be set before the run starts, since the run asks the recognizer about its locale
        // then. French is added for the one test that needs speech other than English.
        recognizer->inner.installed = {QStringLiteral("en-US"), QStringLiteral("fr-FR")};
        LocalRunFixture::start({true, false, {}}, source);
        EXPECT_TRUE(model->listening());
        // Index 0 is the first analyzer made for a source; the run's format probe is already left
        // out by `sources()`.
        mic = analyzer();
        // Starting only pumps events and never advances the fake clock, so this still equals the
        // moment the run started.
        start = clock->now();
    }
    // `from` and `to` are seconds from the start of the audio. The result has been handled on
    // return, but no fake time has passed, so any pause the run waits for is still ahead.
    void volatileResult(QString text, double from = 0.5, double to = 1.0) {
        result(mic, std::move(text), from, to, false);
    }
    void finalResult(QString text, double from = 0.5, double to = 1.5) {
        result(mic, std::move(text), from, to, true);
    }
    // The microphone's draft as a copy, or nothing when it has none. Each call asks the model
    // afresh, so a test sees the state after its latest step.
    std::optional<Caption> draft() const {
        const auto drafts = model->drafts();
        const auto found = drafts.constFind(CaptionSource::microphone);
        if (found == drafts.constEnd())
            return std::nullopt;
        return *found;
    }
    // The answer expected from the fake translator. Its prefix has `zh`, the target of the
    // fixture's session, while captions carry the run's own target, `zh-Hans`.
    QString translationOf(const QString& text) const { return "[zh] " + text; }
};

} // namespace

// Pins the pause from both sides: nothing is sent to the translator 40 ms after the result, and
// the text has been sent by 60 ms. The draft itself is visible at once, trimmed and already marked
// with its engine and languages.
TEST(LocalDecoding, AVolatileResultBecomesADraftTranslatedAfterAPause) {
    Decoding f;
    f.volatileResult(QStringLiteral("  hello class \n"));
    ASSERT_TRUE(f.draft());
    EXPECT_EQ(f.draft()->original, QStringLiteral("hello class"));
    EXPECT_TRUE(f.draft()->translation.isEmpty());
    EXPECT_EQ(f.draft()->engine, QStringLiteral("local"));
    EXPECT_EQ(f.draft()->sourceLanguage, QStringLiteral("en-US"));
    EXPECT_EQ(f.draft()->targetLanguage, QStringLiteral("zh-Hans"));
    EXPECT_EQ(f.model->original(), QStringLiteral("hello class"));
    EXPECT_EQ(f.model->detected().count(CaptionSource::microphone), 1u);
    EXPECT_TRUE(f.translator->translated.isEmpty());
    f.advance(40);
    EXPECT_TRUE(f.translator->translated.isEmpty());
    f.advance(20);
    EXPECT_EQ(f.translator->translated, QStringList{QStringLiteral("hello class")});
    EXPECT_EQ(f.draft()->translation, f.translationOf("hello class"));
    EXPECT_EQ(f.model->translation(), f.translationOf("hello class"));
}

// Text that is empty once trimmed makes no draft and no caption, and does not count as speech
// detected on the source.
TEST(LocalDecoding, WhiteSpaceChangesNothing) {
    Decoding f;
    f.volatileResult(QStringLiteral(" \n\t "));
    EXPECT_FALSE(f.draft());
    EXPECT_TRUE(f.model->detected().empty());
    f.finalResult(QStringLiteral("  "));
    EXPECT_TRUE(f.model->captions().isEmpty());
}

// Finals are used because a caption's times can be read once it is accepted. Start and end are
// corrected separately: with -0.5 to 1.0 the start becomes 0.0 and the end stays 1.0, so the span
// is not shifted.
TEST(LocalDecoding, ResultTimes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* name;
        double from, to;
        double time;               ///< seconds after the run's start
        std::optional<double> end; ///< seconds after the run's start
    };
    const std::vector<Row> rows = {
        {"offsets from the start", 1.0, 2.5, 1.0, 2.5},
        {"a negative start is the run's start", -0.5, 1.0, 0.0, 1.0},
        {"a start that is not a number is the run's start", nan, 1.0, 0.0, 1.0},
        {"an infinite start is the run's start", inf, 1.0, 0.0, 1.0},
        {"an end that is not finite gives no end", 1.0, inf, 1.0, std::nullopt},
        {"an end before the start is raised to it", 2.0, 1.0, 2.0, 2.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh run for each row, so the caption count is exactly one and times are measured
        // from that run's own start.
        Decoding f;
        f.finalResult(QStringLiteral("a sentence"), row.from, row.to);
        ASSERT_EQ(f.model->captions().size(), 1);
        const Caption caption = f.model->captions().first();
        EXPECT_DOUBLE_EQ(caption.time.secondsSince(f.start), row.time);
        // Compared before the value is read, so that a missing end fails the test here instead of
        // being dereferenced below.
        ASSERT_EQ(caption.endTime.has_value(), row.end.has_value());
        if (row.end) {
            EXPECT_DOUBLE_EQ(caption.endTime->secondsSince(f.start), *row.end);
        }
    }
}

// Results arrive at 0, 20 and 40 ms, and the check comes at 70 ms, only 30 ms after the last. As
// the pause is longer than 40 ms, it must run from the first result without being restarted by
// later ones; the text is picked when it ends. Continuous speech therefore cannot put off its
// translation for ever.
TEST(LocalDecoding, QuickVolatileResultsCauseOneTranslationOfTheNewest) {
    Decoding f;
    f.volatileResult(QStringLiteral("the"), 0.5, 0.7);
    f.advance(20);
    f.volatileResult(QStringLiteral("the mitochondria"), 0.5, 0.9);
    f.advance(20);
    f.volatileResult(QStringLiteral("the mitochondria is"), 0.5, 1.1);
    f.advance(30);
    EXPECT_EQ(f.translator->translated, QStringList{QStringLiteral("the mitochondria is")});
    EXPECT_EQ(f.draft()->translation, f.translationOf("the mitochondria is"));
}

TEST(LocalDecoding, SpeechMovingOnDuringADraftTranslationIsTranslatedAgain) {
    Decoding f;
    f.volatileResult(QStringLiteral("photosynthesis"), 0.5, 0.9);
    // Held from here on, the translator notes what it is asked but does not answer, which leaves
    // the first translation in flight while speech goes on.
    f.translator->hold = true;
    f.advance(60);
    ASSERT_EQ(f.translator->translated.size(), 1);
    f.volatileResult(QStringLiteral("photosynthesis needs light"), 0.5, 1.4);
    f.advance(200);
    EXPECT_EQ(f.translator->translated.size(), 1); // no second task while one runs
    f.translator->release();
    f.pump();
    // The first translation is shown beside the text it belongs to, then translated again.
    EXPECT_EQ(f.draft()->original, QStringLiteral("photosynthesis"));
    EXPECT_EQ(f.draft()->translation, f.translationOf("photosynthesis"));
    // The newer text is not sent the moment the first answer arrives; it is given time for a pause
    // of its own.
    f.advance(60);
    EXPECT_EQ(f.translator->translated,
              (QStringList{QStringLiteral("photosynthesis"),
                           QStringLiteral("photosynthesis needs light")}));
    EXPECT_EQ(f.draft()->original, QStringLiteral("photosynthesis needs light"));
    EXPECT_EQ(f.draft()->translation, f.translationOf("photosynthesis needs light"));
}

TEST(LocalDecoding, AFinalOfTheTranslatedTextIsAcceptedWithoutAnotherTranslation) {
    Decoding f;
    f.volatileResult(QStringLiteral("good morning"));
    f.advance(60);
    // Remembered to show that the accepted caption is the draft carried on under the same
    // identity, not a new entry.
    const QUuid id = f.draft()->id;
    f.finalResult(QStringLiteral("good morning"));
    // Still the one request made for the draft: the final has the same text, so the draft's
    // translation is reused.
    EXPECT_EQ(f.translator->translated.size(), 1);
    ASSERT_EQ(f.model->captions().size(), 1);
    const Caption caption = f.model->captions().first();
    EXPECT_EQ(caption.id, id);
    EXPECT_EQ(caption.translation, f.translationOf("good morning"));
    EXPECT_EQ(caption.engine, QStringLiteral("local"));
    EXPECT_EQ(caption.source, CaptionSource::microphone);
    EXPECT_FALSE(f.draft());
    EXPECT_TRUE(f.model->original().isEmpty());
    // Filed into a lesson on disk with both texts.
    const QList<Lesson> lessons = f.lessonsOnDisk();
    ASSERT_EQ(lessons.size(), 1);
    ASSERT_EQ(lessons.first().captions.size(), 1);
    EXPECT_EQ(lessons.first().captions.first().translation, f.translationOf("good morning"));
}

TEST(LocalDecoding, WhatIsShownWhileAFinalIsTranslated) {
    {
        SCOPED_TRACE("a translated snapshot stays until the final is accepted");
        Decoding f;
        f.volatileResult(QStringLiteral("the cell"));
        f.advance(60);
        // Held only after the draft has its translation, so that just the final's translation is
        // left pending.
        f.translator->hold = true;
        f.finalResult(QStringLiteral("the cell wall"));
        EXPECT_EQ(f.draft()->original, QStringLiteral("the cell"));
        EXPECT_EQ(f.draft()->translation, f.translationOf("the cell"));
        f.translator->release();
        f.pump();
        ASSERT_EQ(f.model->captions().size(), 1);
        EXPECT_EQ(f.model->captions().first().translation, f.translationOf("the cell wall"));
        EXPECT_FALSE(f.draft());
    }
    {
        SCOPED_TRACE("an untranslated draft gives way to the final text");
        Decoding f;
        // Held before any text arrives, and no time is advanced, so the draft has no translation
        // when the final comes.
        f.translator->hold = true;
        f.volatileResult(QStringLiteral("the cell"));
        f.finalResult(QStringLiteral("the cell wall"));
        ASSERT_TRUE(f.draft());
        EXPECT_EQ(f.draft()->original, QStringLiteral("the cell wall"));
        // The draft standing in for a pending final has no engine yet, unlike a volatile draft,
        // which is marked `local` from the start.
        EXPECT_FALSE(f.draft()->engine.has_value());
        f.translator->release();
        f.pump();
        ASSERT_EQ(f.model->captions().size(), 1);
        EXPECT_EQ(f.model->captions().first().original, QStringLiteral("the cell wall"));
    }
}

TEST(LocalDecoding, AFailedTranslationIsShownAndTheFinalKeptWithoutOne) {
    Decoding f;
    f.translator->answer = [](const QString&, const QString&) { return std::nullopt; };
    f.volatileResult(QStringLiteral("osmosis"));
    f.advance(60);
    const QString failure = QString::fromUtf8("翻译失败：翻译程序出错。");
    EXPECT_EQ(f.model->error(), failure);
    EXPECT_TRUE(f.draft()->translation.isEmpty()); // an empty translation is never published
    // Cleared so that the same message below can only come from the final's own attempt. The draft
    // never got a translation, so there is nothing to reuse.
    f.model->setError({});
    f.finalResult(QStringLiteral("osmosis"));
    EXPECT_EQ(f.model->error(), failure);
    ASSERT_EQ(f.model->captions().size(), 1);
    EXPECT_TRUE(f.model->captions().first().translation.isEmpty());
}

// A stop turns the pending draft into a caption with whatever translation it has by then. In the
// second round the stop comes before the pause is over, and the words are kept with an empty
// translation rather than translated late.
TEST(LocalDecoding, TheLastWordsBeforeAStopAreKept) {
    for (const bool translated : {true, false}) {
        SCOPED_TRACE(translated ? "with a draft translation" : "without one");
        Decoding f;
        f.volatileResult(QStringLiteral("and finally"));
        if (translated)
            f.advance(60);
        f.model->stop();
        ASSERT_TRUE(f.waitForEnd());
        ASSERT_EQ(f.model->captions().size(), 1);
        const Caption caption = f.model->captions().first();
        EXPECT_EQ(caption.original, QStringLiteral("and finally"));
        EXPECT_EQ(caption.translation, translated ? f.translationOf("and finally") : QString());
        EXPECT_EQ(caption.engine, QStringLiteral("local"));
        EXPECT_EQ(caption.targetLanguage, QStringLiteral("zh-Hans"));
        EXPECT_EQ(f.lessonsOnDisk().size(), 1);
    }
}

// The run ends by itself when its only source fails, without a call to `stop()`. The message names
// the source and the kind of failure; the detail `lost` does not appear in it.
TEST(LocalDecoding, AFailingResultSequenceIsReportedAndItsDraftKept) {
    Decoding f;
    f.volatileResult(QStringLiteral("the experiment"));
    const SpeechError broken(SpeechError::Kind::decoder, QStringLiteral("lost"));
    f.mic->endResults(broken);
    ASSERT_TRUE(f.waitForEnd());
    EXPECT_EQ(f.model->error(), QString::fromUtf8("麦克风 · 语音解码失败。"));
    ASSERT_EQ(f.model->captions().size(), 1);
    EXPECT_EQ(f.model->captions().first().original, QStringLiteral("the experiment"));
}

// Unlike a stop, a cancel discards text that is still waiting, and it is not reported as an error.
TEST(LocalDecoding, CancellingWhileAFinalIsTranslatedDropsIt) {
    Decoding f;
    f.translator->hold = true;
    f.finalResult(QStringLiteral("dropped sentence"));
    f.cancel.cancel();
    // Lets the run notice the cancel while the translation is still held; released first, the
    // answer could be accepted before the cancel is seen.
    f.pump();
    f.translator->release();
    ASSERT_TRUE(f.waitForEnd());
    EXPECT_TRUE(f.model->captions().isEmpty());
    EXPECT_TRUE(f.model->error().isEmpty());
}

TEST(LocalDecoding, TheGlossaryStepsApplyToEnglishSpeechOnly) {
    const QString spoken = QStringLiteral("we pay g s t on sales");
    const QString normalized = NCEAGlossary::normalize(spoken);
    const QString expanded = NCEAGlossary::expandForTranslation(normalized);
    // Both steps must change the sample, or the comparisons below would pass even if a step were
    // skipped.
    ASSERT_NE(normalized, spoken);
    ASSERT_NE(expanded, normalized);
    for (const bool english : {true, false}) {
        SCOPED_TRACE(english ? "English" : "French");
        Decoding f(english ? QStringLiteral("en-US") : QStringLiteral("fr-FR"));
        f.finalResult(spoken);
        ASSERT_EQ(f.model->captions().size(), 1);
        // The two steps part ways here: the caption keeps the normalized text, while only the
        // translator is given the expanded one.
        EXPECT_EQ(f.model->captions().first().original, english ? normalized : spoken);
        EXPECT_EQ(f.translator->translated, QStringList{english ? expanded : spoken});
    }
}

// A failure of the translator or the recognizer reads in the interface language throughout,
// never with the platform's English inside it.
TEST(LocalDecoding, FailuresReadInTheInterfaceLanguage) {
    struct Row {
        const char* interface;
        QString translation;
        QString recognition;
    };
    const Row rows[] = {
        {"zh-Hans", QString::fromUtf8("翻译失败：翻译程序出错。"),
         QString::fromUtf8("麦克风 · 语音解码失败。")},
        {"zh-Hant", QString::fromUtf8("翻譯失敗：翻譯程式出錯。"),
         QString::fromUtf8("麥克風 · 語音解碼失敗。")},
        {"en-GB", QString::fromUtf8("Translation failed: The translator failed."),
         QString::fromUtf8("Microphone · Speech decoding failed.")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.interface);
        Decoding f;
        // Set after the run has started, so the messages must follow the language in force when
        // the failure occurs, not the one at the start.
        AccountWorkspace::defaults().setString(QStringLiteral("parvaneInterfaceLanguage"),
                                               QString::fromLatin1(row.interface));
        f.translator->answer = [](const QString&, const QString&) { return std::nullopt; };
        // A final is translated without the pause a draft waits for, so the failure shows with no
        // fake time advanced.
        f.finalResult(QStringLiteral("osmosis"));
        EXPECT_EQ(f.model->error(), row.translation);
        // The later failure replaces the translator's message. The detail `-12` must not turn up
        // in the text.
        f.mic->endResults(SpeechError(SpeechError::Kind::decoder, QStringLiteral("-12")));
        f.pump();
        EXPECT_EQ(f.model->error(), row.recognition);
        AccountWorkspace::defaults().remove(QStringLiteral("parvaneInterfaceLanguage"));
    }
}

// The label is read back from the lesson file, so this covers what is stored and not just what is
// shown.
TEST(LocalDecoding, TheDirectionLabelNamesTheCodesInTheInterfaceLanguage) {
    for (const char* interface : {"zh-Hans", "en-GB"}) {
        SCOPED_TRACE(interface);
        Decoding f;
        AccountWorkspace::defaults().setString(QStringLiteral("parvaneInterfaceLanguage"),
                                               QString::fromLatin1(interface));
        f.finalResult(QStringLiteral("a sentence"));
        ASSERT_EQ(f.lessonsOnDisk().size(), 1);
        const QString expected =
            Locale::displayName("en-US", QString::fromLatin1(interface)).value() + " → " +
            Locale::displayName("zh-Hans", QString::fromLatin1(interface)).value();
        EXPECT_EQ(f.lessonsOnDisk().first().direction, expected);
        // The expected label comes from the same lookup the names are drawn from, so one literal
        // name is checked as well; otherwise a wrong language on both sides would go unnoticed.
        if (QString::fromLatin1(interface) == QLatin1String("zh-Hans")) {
            EXPECT_TRUE(expected.contains(QString::fromUtf8("英语"))) << expected.toStdString();
        }
        AccountWorkspace::defaults().remove(QStringLiteral("parvaneInterfaceLanguage"));
    }
    {
        SCOPED_TRACE("a code without a name is shown as the code");
        // Built on the plain fixture because `Decoding` always translates into `zh-Hans`, and this
        // case needs another target.
        LocalRunFixture f;
        f.recognizer->inner.installed = {QStringLiteral("en-US")};
        // `qaa` lies in the range ISO 639 reserves for local use, so no display name can be
        // expected for it.
        f.run.emplace(f.model->runLocal(f.session, f.request("en-US", "qaa", {true, false, {}})));
        f.pump();
        f.result(f.analyzer(), QStringLiteral("a sentence"), 0.5, 1.0, true);
        ASSERT_EQ(f.lessonsOnDisk().size(), 1);
        EXPECT_TRUE(f.lessonsOnDisk().first().direction.endsWith(QString::fromUtf8(" → qaa")));
    }
    {
        SCOPED_TRACE("a translation code names no script its language is written in anyway");
        LocalRunFixture f;
        f.recognizer->inner.installed = {QStringLiteral("en-US")};
        f.run.emplace(
            f.model->runLocal(f.session, f.request("en-US", "es-Latn-ES", {true, false, {}})));
        f.pump();
        f.result(f.analyzer(), QStringLiteral("a sentence"), 0.5, 1.0, true);
        ASSERT_EQ(f.lessonsOnDisk().size(), 1);
        // `Latn` is dropped because Spanish is written in Latin script anyway, while the region
        // stays: `es-Latn-ES` reads as Spanish (Spain).
        EXPECT_EQ(f.lessonsOnDisk().first().direction,
                  QString::fromUtf8("英语（美国） → 西班牙语（西班牙）"));
    }
}
