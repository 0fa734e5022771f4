// Professional starts of the live session against the loopback service and relay: the
// checks before a run, a refused ticket, continuing, and a stale start task.
#include "SessionFixture.h"
#include "support/Wait.h"
#include "workspace/InterfaceText.h"

#include <optional>

namespace parvane {
namespace {

using support::SessionFixture;

class ProfessionalStart : public SessionFixture {
protected:
    void SetUp() override {
        chooseProfessionalFromMicrophone();
        support::scriptHelloSession(relay);
    }
};

TEST_F(ProfessionalStart, RefusedTicketIsTheEnginesErrorAndClearsTheStart) {
    sim.script("POST", "pro/session", sim::SimReply::detail(402, "需要专业版"));
    live->start();
    ASSERT_TRUE(runUntil([&] { return !live->pending(); }));
    EXPECT_TRUE(model->error().startsWith("无法继续：")) << model->error().toStdString();
    EXPECT_TRUE(model->error().contains("需要专业版"));
    EXPECT_EQ(relay.sessions(), 0);
}

TEST_F(ProfessionalStart, ARefusedPairComesAfterAFreshRecordingAndNoSourceDoesNothing) {
    struct Case {
        const char* name;
        const char* source;
        const char* target;
        bool microphone, system;
        QString error; ///< "" when the start does nothing at all
        bool fresh;    ///< a fresh recording was prepared before the refusal
    };
    const QString pairError =
        A("请选择有效的语言组合；当前同传至少一端为中文或英语。",
          "Choose a supported pair; one language must be Chinese or English.");
    const Case cases[] = {
        {"same language", "en", "en", true, false, pairError, true},
        {"no pivot language", "fr", "de", true, false, pairError, true},
        {"no source selected", "en", "zh", false, false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.setString("sourceLanguage", "en");
        store.setString("targetLanguage", "zh");
        store.setBoolean("captureMicrophone", true);
        store.setBoolean("captureSystemAudioV22", false);
        support::scriptHelloSession(relay);
        listenProfessional();
        ASSERT_TRUE(runUntil([&] { return model->captions().size() == 1; }));
        live->stopSession();
        ASSERT_TRUE(runUntil([&] { return !live->pending(); }));
        const QUuid before = live->currentSession();

        model->setError("");
        store.setString("sourceLanguage", c.source);
        store.setString("targetLanguage", c.target);
        store.setBoolean("captureMicrophone", c.microphone);
        store.setBoolean("captureSystemAudioV22", c.system);
        live->start();
        EXPECT_EQ(model->error(), c.error);
        EXPECT_FALSE(live->pending());
        EXPECT_EQ(model->captions().size(), c.fresh ? 0 : 1);
        EXPECT_EQ(live->currentSession() != before, c.fresh);
    }
}

TEST_F(ProfessionalStart, ANewAccountsFirstStartHearsTheMicrophoneAndAStoredChoiceIsKept) {
    // A new account stores no source choice: its first start must not meet the one-source
    // rule. A stored choice of both sources is the user's own and keeps meeting it.
    struct Case {
        const char* name;
        std::optional<bool> system; ///< the stored computer-sound switch; none: never stored
        bool listens;
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt, true},
        {"stored off", false, true},
        {"stored on", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->setError("");
        store.remove("captureMicrophone");
        if (c.system)
            store.setBoolean("captureSystemAudioV22", *c.system);
        else
            store.remove("captureSystemAudioV22");
        support::scriptHelloSession(relay);
        live->start();
        ASSERT_TRUE(runUntil([&] { return model->listening() || !live->pending(); }));
        EXPECT_EQ(model->listening(), c.listens) << model->error().toStdString();
        if (c.listens) {
            EXPECT_TRUE(model->error().isEmpty()) << model->error().toStdString();
            live->stopSession();
            ASSERT_TRUE(runUntil([&] { return !live->pending(); }));
        } else {
            EXPECT_TRUE(model->error().contains(
                L("专业同传一次只能使用一个音频来源，请关闭麦克风或电脑声音其中之一。")))
                << model->error().toStdString();
        }
        // Reading never writes: what was absent stays absent.
        EXPECT_EQ(store.contains("captureSystemAudioV22"), c.system.has_value());
    }
}

TEST_F(ProfessionalStart, ACancelledStartStillRefreshesTheAccount) {
    sim.script("POST", "pro/session", sim::SimReply::held());
    const qsizetype refreshes = sim.requestsTo("GET", "me").size();
    live->start();
    ASSERT_TRUE(support::waitFor([&] { return sim.heldCount() == 1; }));
    ASSERT_TRUE(live->pending());
    live->cancelStart();
    EXPECT_TRUE(
        support::waitFor([&] { return sim.requestsTo("GET", "me").size() == refreshes + 1; }));
    ASSERT_TRUE(runUntil([&] { return !live->pending(); }));
    EXPECT_TRUE(model->error().isEmpty()) << model->error().toStdString();
    sim.answerHeld(0, sim::SimReply::text(500, "", ""));
}

TEST_F(ProfessionalStart, ContinuingAPausedSessionChecksThePairAgain) {
    listenProfessional();
    live->pauseOrContinue();
    ASSERT_TRUE(runUntil([&] { return !live->pending(); }));
    store.setString("targetLanguage", "en");
    live->pauseOrContinue();
    EXPECT_EQ(model->error(),
              A("请选择有效的语言组合；当前同传至少一端为中文或英语。",
                "Choose a supported pair; one language must be Chinese or English."));
    EXPECT_FALSE(live->pending());
    EXPECT_TRUE(model->paused());
}

// A lesson the on-device engine recorded carries its codes ("en-Latn-US", "zh-Hant-TW"); it
// is continued with the professional engine in that engine's codes, which its start accepts.
TEST_F(ProfessionalStart, AnOnDeviceLessonIsContinuedInTheProfessionalEnginesCodes) {
    Lesson lesson = Lesson::make("Chemistry", QString::fromUtf8("英语 → 繁体中文"));
    lesson.sourceLanguage = QStringLiteral("en-Latn-US");
    lesson.targetLanguage = QStringLiteral("zh-Hant-TW");
    Caption caption;
    caption.id = QUuid::createUuid();
    caption.original = "Atoms.";
    lesson.captions = {caption};
    ASSERT_TRUE(live->continueFromHistory(lesson)) << model->error().toStdString();
    EXPECT_EQ(store.string("sourceLanguage"), "en");
    EXPECT_EQ(store.string("targetLanguage"), "zh-Hant");
    // The pair passes the start's check (the loaded lesson then waits for the service).
    live->pauseOrContinue();
    EXPECT_NE(model->error(),
              A("请选择有效的语言组合；当前同传至少一端为中文或英语。",
                "Choose a supported pair; one language must be Chinese or English."));
}

TEST_F(ProfessionalStart, AStaleTaskLeavesANewerStartAlone) {
    // Cancelled after the run, while the account refresh is on its way, the old task must not
    // clear the flag of the start that follows.
    listenProfessional();
    sim.script("GET", "me", sim::SimReply::held());
    live->stopSession();
    ASSERT_TRUE(runUntil([&] { return !model->busy(); }));
    ASSERT_TRUE(support::waitFor([&] { return sim.heldCount() == 1; }));
    ASSERT_TRUE(live->pending());
    live->cancelStart(); // the model is idle: the start flag falls at once
    EXPECT_FALSE(live->pending());

    relay.scriptAfterReady({});
    live->start();
    ASSERT_TRUE(runUntil([&] { return model->listening(); }));
    sim.answerHeld(0, sim::SimReply::text(500, "", ""));
    settle(200);
    EXPECT_TRUE(live->pending()) << "the newer start keeps its flag";
    EXPECT_TRUE(session.interpretationRunning());
    live->stopSession();
    ASSERT_TRUE(runUntil([&] { return !live->pending(); }));
}

} // namespace
} // namespace parvane
