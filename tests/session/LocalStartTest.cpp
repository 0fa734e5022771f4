// On-device starts of the live session: the checks before a run, cancelling while they run,
// and the run's request, with fake speech and translation backends and a pack catalog on a
// local server.
#include "SessionFixture.h"
#include "language/PackCatalog.h"
#include "support/PackServer.h"
#include "workspace/InterfaceText.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace parvane {
namespace {

using support::SessionFixture;

// SetUp arranges settings and packs so that a plain start() passes its checks; a test then changes
// what it wants refused. The real run is replaced by a runner that records what it was given, so
// an entry in requests proves that a start got past the checks.
class LocalStart : public SessionFixture {
protected:
    void SetUp() override {
        store.setString("translationEngine", "local");
        store.setString("sourceLanguage", "en-GB");
        store.setString("targetLanguage", "zh-CN");
        store.setBoolean("captureMicrophone", true);
        store.setBoolean("captureSystemAudioV22", true);
        speech->installed = {"en-GB"};
        // The pair says "zh-Hans" while the stored target is "zh-CN". The check has to take them
        // as the same language, or the passing tests here would be refused.
        translation->pairs = {{"en", "zh-Hans"}};
        // The catalog offers French speech and English → German translation to download.
        const QJsonArray packs{
            QJsonObject{{"kind", "speech"},
                        {"id", "fr-FR"},
                        {"locale", "fr-FR"},
                        {"url", "fr-FR.tar"},
                        {"sha256", QString(64, 'b')}},
            QJsonObject{{"kind", "translation"},
                        {"id", "eng-deu"},
                        {"url", "eng-deu.tar"},
                        {"sha256", QString(64, 'a')},
                        {"pairs", QJsonArray{QJsonObject{{"source", "en"}, {"target", "de"}}}}}};
        // The answer is in place before the catalog is given this address, so a fetch cannot come
        // too early.
        server.answer("catalog.json", QJsonDocument(QJsonObject{{"format", "ParvanePackCatalog"},
                                                                {"version", 1},
                                                                {"packs", packs}})
                                          .toJson());
        PackCatalog::shared().setUrl(server.url("catalog.json"));
        // A coroutine lambda keeps its parameters in its own frame, but its captures stay in the
        // lambda object. Taking the parameters by value and not touching this after the co_await
        // keeps the body independent of how long that object lives.
        live->setLocalRunner([this](std::shared_ptr<TranslationSession> translation,
                                    SessionRequest request) -> QCoro::Task<> {
            requests.push_back(Run{std::move(translation), std::move(request)});
            // Read inside the run, to show that the flag raised by start() is still up once the
            // checks are over.
            pendingDuringRun = live->localPending();
            // Long enough for a test to act while the run is going, and well below the 5000 ms
            // that the tests wait for its end.
            const double runSeconds = 1.0;
            co_await sleepSeconds(runSeconds);
        });
    }
    // The catalog object is shared, while the server goes away with this fixture. An address left
    // behind would point later tests at a server that no longer answers.
    void TearDown() override { PackCatalog::shared().setUrl(std::nullopt); }

    /// What the on-device run was given.
    struct Run {
        // Sharing ownership keeps the session alive after the run, so a test can still look at it.
        std::shared_ptr<TranslationSession> session;
        SessionRequest request;
    };

    support::PackServer server;
    // One entry for each run that began; it is not cleared within a test.
    std::vector<Run> requests;
    bool pendingDuringRun = false;
};

TEST_F(LocalStart, EachCheckRefusesWithItsOwnText) {
    struct Case {
        const char* name;
        const char* source;
        const char* target;
        const char* zh;
        const char* en;
    };
    // A language missing from both the installed packs and the catalog is unsupported ("ja-JP",
    // "ko-KR"); one that the catalog offers asks for a download instead ("fr-FR", "de-DE").
    // "en-GB" and "en-US" differ only in region and still count as the same language.
    const Case cases[] = {
        {"same language and script", "en-GB", "en-US", "源语言和目标语言不能相同。",
         "Source and target must differ."},
        {"no recognizer for the source", "ja-JP", "zh-CN", "该语言不支持本地语音识别。",
         "On-device speech recognition does not support this language."},
        {"speech pack offered, not installed", "fr-FR", "zh-CN",
         "语音识别包未下载完成，请先到设置 → 同传引擎下载。",
         "Download the speech recognition pack in Settings → Interpretation engine first."},
        {"no translator for the pair", "en-GB", "ko-KR",
         "本机翻译引擎不支持此本地翻译语言组合，请更换目标语言。",
         "The on-device translator does not support this language pair. Choose another "
         "target."},
        {"translation pack offered, not installed", "en-GB", "de-DE",
         "文本翻译模型未下载完成，请先到设置 → 同传引擎准备翻译模型。",
         "Prepare the text translation models in Settings → Interpretation engine first."},
    };
    // Five cases in two interface languages make ten starts, each expected to end in the text of
    // the language set here.
    for (const char* language : {"zh-Hans", "en-GB"}) {
        store.setString("parvaneInterfaceLanguage", language);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(language) + ": " + c.name);
            // Without this, the text left by the previous row could pass for this row's answer.
            model->setError("");
            store.setString("sourceLanguage", c.source);
            store.setString("targetLanguage", c.target);
            live->start();
            // The checks answer asynchronously; the flag falls when they are done, and only then
            // is the error worth reading.
            ASSERT_TRUE(runUntil([&] { return !live->localPending(); }, 5000));
            // The std::string on the right makes this compare the characters and not two pointers.
            EXPECT_EQ(model->error().toStdString(),
                      std::string(language == std::string("en-GB") ? c.en : c.zh));
            // Since the list is never emptied, this also covers the rows before.
            EXPECT_TRUE(requests.empty());
            EXPECT_FALSE(session.interpretationRunning());
        }
    }
    store.remove("parvaneInterfaceLanguage");
}

TEST_F(LocalStart, PassingChecksRunWithTheSessionsSettings) {
    // Old error, padded name and comma-separated keywords are set up to be cleaned: the run gets
    // "Biology" and the two words "osmosis" and "cell".
    model->setError("stale");
    live->setLessonName(" Biology ");
    store.setString("keywordText", "osmosis, cell");
    live->start();
    ASSERT_TRUE(runUntil([&] { return requests.size() == 1; }, 5000));
    const SessionRequest& run = requests[0].request;
    EXPECT_TRUE(pendingDuringRun) << "the flag stays for the whole run";
    EXPECT_TRUE(session.interpretationRunning());
    // The source keeps its region, whereas the stored target "zh-CN" reaches the run as "zh".
    EXPECT_EQ(run.source, "en-GB");
    EXPECT_EQ(run.target, "zh");
    EXPECT_EQ(run.name, "Biology");
    EXPECT_TRUE(run.keepHistory);
    EXPECT_EQ(run.keywords, QStringList({"osmosis", "cell"}));
    EXPECT_TRUE(run.capture.microphone && run.capture.system);
    ASSERT_TRUE(requests[0].session);
    EXPECT_TRUE(model->error().isEmpty()) << "a fresh recording clears the old error";
    EXPECT_TRUE(live->sessionDual());
    EXPECT_EQ(live->sessionName(), "Biology");

    // A second start while the run goes is refused without a second run.
    live->startLocal();
    // Both ways in are tried, still inside the first run's second.
    live->start();
    // Waiting until the first run is over gives a second one, had it been accepted, time to show
    // up in requests.
    ASSERT_TRUE(runUntil([&] { return !live->localPending(); }, 5000));
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_FALSE(session.interpretationRunning());
}

TEST_F(LocalStart, CancellingWhileThePacksAreCheckedDropsTheOutcome) {
    store.setString("sourceLanguage", "ja-JP"); // the check will fail
    // Holds back the answer of the speech check until release(), so the cancel is certain to land
    // in the middle of it.
    speech->holdAnswers = true;
    live->start();
    ASSERT_TRUE(live->localPending());
    live->cancelStart();
    EXPECT_FALSE(live->localPending()) << "the flag falls at once";
    speech->release();
    // The condition is never true, so this runs the event loop for the full 300 ms and lets the
    // late answer arrive. An outcome that was not dropped would then show the error for "ja-JP".
    runUntil([] { return false; }, 300);
    EXPECT_TRUE(model->error().isEmpty()) << "the abandoned check shows nothing";
    EXPECT_TRUE(requests.empty());
}

TEST_F(LocalStart, SwitchingEngineDuringTheChecksSkipsTheRun) {
    speech->holdAnswers = true;
    live->start();
    ASSERT_TRUE(live->localPending());
    // The pair and packs are still valid, so it is the changed engine, noticed after the checks,
    // that prevents the run. It ends quietly, without an error.
    store.setString("translationEngine", "professional");
    speech->release();
    ASSERT_TRUE(runUntil([&] { return !live->localPending(); }, 5000));
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(model->error().isEmpty());
}

TEST_F(LocalStart, ContinuingALessonRecordsIntoIt) {
    Lesson lesson = Lesson::make("Chemistry", QString::fromUtf8("英式英语 → 简体中文"));
    Caption caption;
    caption.id = QUuid::createUuid();
    caption.original = "Atoms.";
    caption.translation = "原子。";
    lesson.captions = {caption};

    // Starts from another mode, so that the change to paired below is visible.
    live->setMode(TranslationMode::focus);
    bool shown = false;
    QObject::connect(live.get(), &LiveSession::showLiveRequested, [&] { shown = true; });
    live->continueFromHistory(lesson);
    // Checked without waiting: the signal has to be emitted within the call.
    EXPECT_TRUE(shown);
    EXPECT_EQ(live->mode(), TranslationMode::paired);
    EXPECT_TRUE(model->paused());
    EXPECT_EQ(model->status(), "已载入历史字幕 · 等待继续");
    // The lesson's pair as the on-device engine offers it: its label names English and
    // Simplified Chinese, which this machine hears as "en-GB" and writes as "zh-CN".
    EXPECT_EQ(store.string("sourceLanguage"), "en-GB");
    EXPECT_EQ(store.string("targetLanguage"), "zh-CN");
    EXPECT_EQ(live->sessionLabel(), lesson.direction);
    EXPECT_EQ(live->lessonName(), "Chemistry");
    // Kept to prove that the next press goes on with this recording and does not open a new one.
    const QUuid continued = live->currentSession();

    // The next press continues on-device without a fresh recording, with no other choice made.
    live->pauseOrContinue();
    ASSERT_TRUE(runUntil([&] { return requests.size() == 1; }, 5000));
    // Still the caption loaded from the lesson; a fresh recording would have emptied the list.
    EXPECT_EQ(model->captions().size(), 1);
    EXPECT_EQ(live->currentSession(), continued);
    // Lets the run finish before the fixture it refers to is torn down.
    ASSERT_TRUE(runUntil([&] { return !live->localPending(); }, 5000));
}

TEST_F(LocalStart, ContinuingIsRefusedWhileAStartIsPendingOrTheLessonIsDeleted) {
    Lesson deleted = Lesson::make("Gone", QString::fromUtf8("英式英语 → 简体中文"));
    deleted.deletedAt = Date{800000000.0};
    live->continueFromHistory(deleted);
    // Loading a lesson leaves the model paused, so false here means that nothing was loaded.
    EXPECT_FALSE(model->paused());

    speech->holdAnswers = true;
    live->start();
    ASSERT_TRUE(live->localPending());
    Lesson lesson = Lesson::make("Kept", QString::fromUtf8("英式英语 → 简体中文"));
    live->continueFromHistory(lesson);
    EXPECT_FALSE(model->paused()) << "an on-device start is pending";
    // Cancelled before the answer is released, so the held start cannot go on into a run while the
    // test ends.
    live->cancelStart();
    speech->release();
}

TEST_F(LocalStart, StopWhileALessonWaitsToBeContinued) {
    Lesson lesson = Lesson::make("History", QString::fromUtf8("英式英语 → 简体中文"));
    Caption caption;
    caption.id = QUuid::createUuid();
    caption.original = "Rome.";
    lesson.captions = {caption};
    live->continueFromHistory(lesson);
    // No run has begun, so stopping only has to undo the loaded state, and the results can be read
    // straight after the call.
    live->stopSession();
    EXPECT_FALSE(model->paused());
    EXPECT_TRUE(model->hideLiveTranscript());
    EXPECT_EQ(model->status(), "准备就绪");
}

} // namespace
} // namespace parvane
