// The on-device run with a fake recognizer, translator and capture on the fake clock: how each
// way of failing shows, which sources run, the recognizer's hints, and how a run ends.
#include "LocalRunFixture.h"
#include "audio/AudioInputIssue.h"
#include "audio/CaptionError.h"
#include "language/NCEAGlossary.h"
#include "workspace/InterfaceText.h"

using namespace parvane;
using namespace parvane::support;

namespace {

QString ready() {
    return QString::fromUtf8("准备就绪");
}
QString cannotContinue(const QString& why) {
    return L("无法继续：{0}", why);
}
// Text for one source failing while another goes on: label, separator and reason, such as 麦克风 ·
// 语音模型无法载入。 A failure to prepare that ends the run has the 无法继续 form instead.
QString sourceFailure(const char* label, const QString& why) {
    return L(label) + QString::fromUtf8(" · ") + why;
}

/// The state every ended run leaves behind.
void expectEnded(LocalRunFixture& f) {
    EXPECT_TRUE(f.finished());
    EXPECT_FALSE(f.model->busy());
    EXPECT_FALSE(f.model->listening());
    EXPECT_TRUE(f.model->drafts().isEmpty());
    EXPECT_TRUE(f.model->original().isEmpty());
    // At least one stop is expected even when capture was never started, because the clean-up
    // stops it whatever stage the run reached.
    EXPECT_GE(f.capture->stops, 1);
}

} // namespace

// Each row sets up one failure before the sources run; the run ends with the row's text.
TEST(LocalRun, FailuresBeforeListeningEndTheRunWithTheirText) {
    struct Row {
        const char* name;
        std::function<void(LocalRunFixture&)> arrange;
        // The first flag selects the microphone, the second the computer's sound, and the last
        // value is the microphone's device identifier; two false flags ask for no source.
        CaptureOptions options;
        std::function<QString()> text;
    };
    const SpeechError broken(SpeechError::Kind::modelBroken, QStringLiteral("bad model"));
    const std::vector<Row> rows = {
        {"no source selected",
         [](LocalRunFixture&) {},
         {false, false, {}},
         [] { return cannotContinue(AudioInputIssue::unavailable().description()); }},
        {"recognizer unavailable",
         [](LocalRunFixture& f) { f.recognizer->inner.available = false; },
         {true, false, {}},
         [] { return cannotContinue(CaptionError::speech().description()); }},
        {"no model for the locale",
         [](LocalRunFixture& f) { f.recognizer->inner.installed = {}; },
         {true, false, {}},
         [] { return cannotContinue(CaptionError::speech().description()); }},
        {"no audio format",
         [](LocalRunFixture& f) { f.recognizer->noFormat = true; },
         {true, false, {}},
         [] { return cannotContinue(CaptionError::format().description()); }},
        {"translation not ready",
         [](LocalRunFixture& f) { f.translator->ready = false; },
         {true, false, {}},
         [] { return cannotContinue(QString::fromUtf8("此语言组合的翻译模型未安装。")); }},
        {"every source fails to prepare",
         [broken](LocalRunFixture& f) {
             // The failure goes to each analyzer whatever its index, so neither source is left and
             // the run ends with the general speech text. The lambda is called later, so it holds
             // its own copy of the error.
             f.recognizer->configure = [broken](FakeSpeechAnalyzer& a, int) {
                 a.failPrepare = broken;
             };
         },
         {true, true, {}},
         [] { return cannotContinue(CaptionError::speech().description()); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LocalRunFixture f;
        row.arrange(f);
        f.start(row.options);
        ASSERT_TRUE(f.waitForEnd());
        EXPECT_EQ(f.model->error(), row.text());
        EXPECT_EQ(f.model->status(), ready());
        EXPECT_EQ(f.capture->starts, 0);
        expectEnded(f);
        // The clean-up ends the run's session: later translations fail.
        TranslationOutcome after;
        // The session and the result go in as parameters rather than captures: the temporary
        // lambda is gone once this statement ends, while the coroutine may still be suspended and
        // keeps its parameters in its frame. The variable behind the reference outlives the pump
        // below.
        [](std::shared_ptr<TranslationSession> s, TranslationOutcome& out) -> QCoro::Task<> {
            out = co_await s->translate(QStringLiteral("x"));
        }(f.session, after);
        f.pump();
        EXPECT_TRUE(after.error.has_value());
        for (FakeSpeechAnalyzer* analyzer : f.recognizer->sources())
            EXPECT_TRUE(analyzer->cancelled);
    }
}

TEST(LocalRun, AStartWhileBusyChangesNothing) {
    LocalRunFixture f;
    f.start();
    ASSERT_TRUE(f.model->listening());
    // A marker: the second start must return before it clears or sets the error, or this text
    // would be gone.
    f.model->setError(QStringLiteral("kept"));
    const QString status = f.model->status();
    QCoro::Task<> second = f.model->runLocal(
        f.session, SessionRequest{"en-US", "zh-Hans", {}, {}, true, {}, {}, {true, false, {}}, {}});
    // The refused start has to complete within the call itself; nothing is pumped before this
    // check.
    EXPECT_TRUE(second.isReady());
    EXPECT_EQ(f.model->status(), status);
    EXPECT_EQ(f.model->error(), QStringLiteral("kept"));
    EXPECT_TRUE(f.model->listening());
    EXPECT_EQ(f.capture->starts, 1);
}

TEST(LocalRun, BothSourcesListenThroughOneFormat) {
    LocalRunFixture f;
    // The one format that both analyzers and the capture must end up with: 16000 Hz and one
    // channel, to which the capture side adds the int16 sample type.
    f.recognizer->inner.format = {16000, 1};
    f.start({true, true, QStringLiteral("mic-2")});
    ASSERT_TRUE(f.model->listening());
    EXPECT_EQ(f.model->status(), QString::fromUtf8("正在听 · 本机处理"));
    EXPECT_TRUE(f.model->error().isEmpty());
    ASSERT_EQ(f.recognizer->sources().size(), 2u);
    for (FakeSpeechAnalyzer* analyzer : f.recognizer->sources()) {
        EXPECT_TRUE(analyzer->started);
        ASSERT_TRUE(analyzer->format);
        EXPECT_EQ(*analyzer->format, (SpeechAudioFormat{16000, 1}));
    }
    EXPECT_EQ(f.capture->starts, 1);
    EXPECT_TRUE(f.capture->microphoneOpened);
    EXPECT_TRUE(f.capture->playbackOpened);
    EXPECT_EQ(f.capture->lastOptions.deviceUID, QStringLiteral("mic-2"));
    EXPECT_EQ(f.capture->lastFormat, (AudioFormat{SampleFormat::int16, 16000, 1}));
}

TEST(LocalRun, OneSourceFailingToPrepareLeavesTheOther) {
    for (const bool microphoneFails : {true, false}) {
        SCOPED_TRACE(microphoneFails ? "microphone fails" : "computer sound fails");
        LocalRunFixture f;
        const SpeechError broken(SpeechError::Kind::modelBroken, QStringLiteral("bad model"));
        // Analyzer 1 is the microphone's, 2 the computer sound's.
        f.recognizer->configure = [&](FakeSpeechAnalyzer& a, int index) {
            // The index counts analyzers from 1 in order of creation, while analyzer() below
            // counts from 0, so a failing microphone is index 1 here and analyzer(0) there.
            if (index == (microphoneFails ? 1 : 2))
                a.failPrepare = broken;
        };
        f.start({true, true, {}});
        ASSERT_TRUE(f.model->listening());
        // The source's name comes first and the text follows from the error's kind; its detail,
        // "bad model", isn't shown. The error stands beside a run that listens.
        EXPECT_EQ(f.model->error(), sourceFailure(microphoneFails ? "麦克风" : "电脑声音",
                                                  QString::fromUtf8("语音模型无法载入。")));
        EXPECT_EQ(f.capture->microphoneOpened, !microphoneFails);
        EXPECT_EQ(f.capture->playbackOpened, microphoneFails);
        EXPECT_TRUE(f.analyzer(microphoneFails ? 0 : 1)->cancelled);
    }
}

TEST(LocalRun, CaptureWarnings) {
    {
        SCOPED_TRACE("one of two sources fails to capture: the run listens");
        LocalRunFixture f;
        // One warning for two requested sources leaves one working, so the run goes on. The text
        // already carries its source's label and is shown as it is.
        f.capture->warnings = {QStringLiteral("电脑声音 · no sink")};
        f.start({true, true, {}});
        EXPECT_TRUE(f.model->listening());
        EXPECT_EQ(f.model->error(), QStringLiteral("电脑声音 · no sink"));
    }
    {
        SCOPED_TRACE("every source fails to capture: the warnings alone, the run ends");
        LocalRunFixture f;
        // Two warnings for two sources leave nothing to listen to. The run ends, and the warnings
        // are joined by a line break without the 无法继续 wording.
        f.capture->warnings = {QStringLiteral("a"), QStringLiteral("b")};
        f.start({true, true, {}});
        ASSERT_TRUE(f.waitForEnd());
        EXPECT_EQ(f.model->error(), QStringLiteral("a\nb"));
        EXPECT_EQ(f.model->status(), ready());
        expectEnded(f);
        for (FakeSpeechAnalyzer* analyzer : f.recognizer->sources())
            EXPECT_TRUE(analyzer->cancelled);
    }
    {
        SCOPED_TRACE("a continued session whose capture fails ends paused again");
        LocalRunFixture f;
        Lesson lesson;
        lesson.id = QUuid::createUuid();
        // Preparing a lesson before the start is what makes this a continued session, so the
        // failed run falls back to paused rather than to ready.
        f.model->prepareRecording(lesson);
        f.capture->warnings = {QStringLiteral("a")};
        f.start();
        ASSERT_TRUE(f.waitForEnd());
        EXPECT_EQ(f.model->status(), QString::fromUtf8("已暂停"));
    }
}

TEST(LocalRun, ContextualHints) {
    const QStringList glossary = NCEAGlossary::speechHints();
    // The first row needs ten glossary entries to bring 90 keywords up to the limit of 100; with a
    // shorter glossary the limit wouldn't be reached.
    ASSERT_GE(glossary.size(), 10);
    QStringList ninety;
    for (int i = 0; i < 90; ++i)
        ninety.append(QStringLiteral("keyword %1").arg(i));
    struct Row {
        const char* name;
        QString source;
        QStringList keywords;
        QStringList expected;
    };
    // Keywords come before the glossary, so the cut at 100 falls on the glossary: 90 keywords
    // leave room for 10 entries, no keywords for 100. French gets no glossary, and its repeated
    // "a" is kept.
    const std::vector<Row> rows = {
        {"English: keywords, then the glossary, at most 100", "en-US", ninety,
         ninety + glossary.mid(0, 10)},
        {"English without keywords: the glossary", "en-US", {}, glossary.mid(0, 100)},
        {"other languages: the keywords alone", "fr-FR", {"a", "b", "a"}, {"a", "b", "a"}},
        {"other languages without keywords: no context", "fr-FR", {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LocalRunFixture f;
        f.recognizer->inner.installed = {QStringLiteral("en-US"), QStringLiteral("fr-FR")};
        f.start({true, false, {}}, row.source, row.keywords);
        ASSERT_TRUE(f.model->listening());
        EXPECT_EQ(f.analyzer()->hints, row.expected);
    }
}

TEST(LocalRun, ChineseCodesAskForTheirRegion) {
    // A bare zh gets the region CN and zh-Hant gets TW; the other two go out unchanged. The
    // zh-Hans row has to listen although the installed list names only zh-CN.
    const std::vector<std::pair<QString, QString>> rows = {
        {"zh", "zh-CN"}, {"zh-Hant", "zh-TW"}, {"zh-Hans", "zh-Hans"}, {"en-GB", "en-GB"}};
    for (const auto& [code, asked] : rows) {
        SCOPED_TRACE(code.toStdString());
        LocalRunFixture f;
        f.recognizer->inner.installed = {QStringLiteral("zh-CN"), QStringLiteral("zh-TW"),
                                         QStringLiteral("en-GB")};
        f.start({true, false, {}}, code);
        ASSERT_TRUE(f.model->listening());
        // The probe and the one source each asked.
        EXPECT_EQ(f.recognizer->asked, (QStringList{asked, asked}));
    }
}

TEST(LocalRun, EnglishIsTheLanguageOfTheMaximalIdentifier) {
    // Letter case, an underscore in place of the hyphen and the three-letter code make no
    // difference.
    for (const char* code : {"en", "en-GB", "en-US", "en_AU", "EN-gb", "eng"})
        EXPECT_TRUE(CaptionModel::countsAsEnglish(QString::fromLatin1(code))) << code;
    // An empty code and "und" name no language and must not fall through to English.
    for (const char* code : {"zh", "zh-Hans", "fr-FR", "de", "", "und"})
        EXPECT_FALSE(CaptionModel::countsAsEnglish(QString::fromLatin1(code))) << code;
}

// A stop or cancellation while a source is prepared ends the run without a failure text.
TEST(LocalRun, InterruptedPreparationEndsQuietly) {
    for (const bool byStop : {true, false}) {
        SCOPED_TRACE(byStop ? "stop" : "the caller cancels");
        LocalRunFixture f;
        f.recognizer->holdCall = 1; // the microphone's locale check, after the probe's
        f.start({true, false, {}});
        // Makes sure the run is suspended inside the held check; otherwise the interruption below
        // would hit some other stage.
        ASSERT_TRUE(f.recognizer->holding);
        EXPECT_EQ(f.model->status(), QString::fromUtf8("正在准备本机字幕…"));
        if (byStop)
            f.model->stop();
        else
            f.cancel.cancel();
        // The interruption comes first and the held check is answered after it, so the run has to
        // notice on resuming and stop short of starting the analyzer or the capture.
        f.recognizer->release();
        ASSERT_TRUE(f.waitForEnd());
        EXPECT_TRUE(f.model->error().isEmpty());
        EXPECT_EQ(f.capture->starts, 0);
        EXPECT_EQ(f.model->status(), ready());
        expectEnded(f);
        ASSERT_TRUE(f.analyzer());
        EXPECT_TRUE(f.analyzer()->cancelled);
        EXPECT_FALSE(f.analyzer()->started);
    }
}

TEST(LocalRun, StopAndPauseDrainTheAnalyzers) {
    for (const bool pause : {false, true}) {
        SCOPED_TRACE(pause ? "pause" : "stop");
        LocalRunFixture f;
        f.start({true, true, {}});
        ASSERT_TRUE(f.model->listening());
        if (pause)
            f.model->pause();
        else
            f.model->stop();
        // Read straight after the call without pumping, so draining has to be set inside stop or
        // pause itself.
        EXPECT_TRUE(f.model->isDraining());
        ASSERT_TRUE(f.waitForEnd());
        expectEnded(f);
        EXPECT_EQ(f.model->status(), pause ? QString::fromUtf8("已暂停") : ready());
        EXPECT_EQ(f.model->paused(), pause);
        for (FakeSpeechAnalyzer* analyzer : f.recognizer->sources()) {
            // Both ways out close the analyzer's input and finalize it, so that speech already
            // taken in can still become results.
            EXPECT_TRUE(analyzer->finalized);
            EXPECT_TRUE(analyzer->input->finished());
        }
        EXPECT_TRUE(f.model->error().isEmpty());
    }
}

TEST(LocalRun, RecognitionEndingByItselfEndsTheRun) {
    LocalRunFixture f;
    f.start();
    ASSERT_TRUE(f.model->listening());
    f.analyzer()->endResults();
    ASSERT_TRUE(f.waitForEnd());
    expectEnded(f);
    EXPECT_TRUE(f.analyzer()->finalized); // through the stop the run asked for itself
    EXPECT_EQ(f.model->status(), ready());
}

TEST(LocalRun, CancellingTheCallerWhileListeningFinishesQuietly) {
    LocalRunFixture f;
    f.start();
    ASSERT_TRUE(f.model->listening());
    // The last argument marks the result as not final, so it is still a draft when the
    // cancellation comes; it must become a caption, since expectEnded wants the drafts empty.
    f.result(f.analyzer(), QStringLiteral("half a sentence"), 0.5, 1.0, false);
    f.cancel.cancel();
    ASSERT_TRUE(f.waitForEnd());
    expectEnded(f);
    EXPECT_TRUE(f.model->error().isEmpty());
    EXPECT_TRUE(f.analyzer()->finalized);
    // Capture is stopped by the handler, by the run's own stop and by the clean-up.
    EXPECT_GE(f.capture->stops, 2);
    // The half-spoken sentence is kept.
    ASSERT_EQ(f.model->captions().size(), 1);
    EXPECT_EQ(f.model->captions().first().original, QStringLiteral("half a sentence"));
}

TEST(LocalRun, AHungDrainIsEndedEightSecondsAfterTheStop) {
    LocalRunFixture f;
    auto hanging = std::make_shared<HangingSession>();
    f.session = hanging;
    f.start();
    ASSERT_TRUE(f.model->listening());
    f.result(f.analyzer(), QStringLiteral("the last sentence"), 0.2, 1.4, true);
    ASSERT_EQ(hanging->given.size(), 1); // the final waits for its translation
    f.model->stop();
    // The limit is 8000 ms after the stop. At 7900 the run must still be waiting; the further 1000
    // ms allowed below take the clock past 8000, where the session is cancelled.
    f.advance(7900);
    EXPECT_TRUE(f.model->busy());
    EXPECT_FALSE(hanging->cancelled);
    ASSERT_TRUE(f.waitForEnd(1000));
    EXPECT_TRUE(hanging->cancelled);
    expectEnded(f);
    // The final is kept without a translation.
    ASSERT_EQ(f.model->captions().size(), 1);
    EXPECT_TRUE(f.model->captions().first().translation.isEmpty());
}

TEST(LocalRun, ASecondStopWhileDrainingCancelsTheSessionAtOnce) {
    LocalRunFixture f;
    auto hanging = std::make_shared<HangingSession>();
    f.session = hanging;
    f.start();
    f.result(f.analyzer(), QStringLiteral("the last sentence"), 0.2, 1.4, true);
    f.model->stop();
    f.pump();
    EXPECT_TRUE(f.model->busy());
    f.model->stop();
    // 200 ms is far below the eight-second limit, so the watchdog can't be what ended the run; the
    // second stop is.
    ASSERT_TRUE(f.waitForEnd(200));
    expectEnded(f);
    EXPECT_EQ(f.model->captions().size(), 1);
}

TEST(LocalRun, AnEndedRunsWatchdogLeavesTheNextRunAlone) {
    LocalRunFixture f;
    f.start();
    f.model->stop(); // arms this run's watchdog, due 8 s from now
    ASSERT_TRUE(f.waitForEnd());
    // Keeps the two deadlines apart. Counted from the first stop, the first watchdog is due at
    // 8000 ms and the second, armed at 1000 or later, at 9000 or later. Advancing 7500 from the
    // second stop reaches at least 8500, past the first and 500 short of the second.
    f.advance(1000);
    auto hanging = std::make_shared<HangingSession>();
    // Only a drain that hangs can show a stray cancellation; with the default session the second
    // run could end before the first deadline.
    f.session = hanging;
    f.model->prepareRecording();
    f.start();
    ASSERT_TRUE(f.model->listening());
    f.result(f.recognizer->inner.analyzers.back(), QStringLiteral("a sentence"), 0.2, 1.4, true);
    f.model->stop();
    f.advance(7500); // past the first run's watchdog, before the second's
    EXPECT_TRUE(f.model->busy());
    EXPECT_FALSE(hanging->cancelled);
    ASSERT_TRUE(f.waitForEnd(1000));
    EXPECT_TRUE(hanging->cancelled);
}
