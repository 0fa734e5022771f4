// Professional sessions from the live page against the loopback service and relay.
#include "LiveFixture.h"
#include "app/live/LiveControls.h"
#include "workspace/InterfaceText.h"

#include <QPushButton>

namespace parvane {
namespace {

using support::LiveFixture;

class ProfessionalSession : public LiveFixture {
protected:
    void SetUp() override {
        chooseProfessionalFromMicrophone();
        relay.setReadyMessage(message({{"t", "ready"}, {"source", "en"}, {"target", "zh"}}));
        relay.scriptAfterReady({{10, message({{"t", "src"},
                                              {"text", "Hello."},
                                              {"final", true},
                                              {"segment", 1},
                                              {"start", 500},
                                              {"end", 1500}})},
                                {10, message({{"t", "dst"},
                                              {"text", "你好。"},
                                              {"final", true},
                                              {"segment", 1},
                                              {"start", 500}})}});
        relay.scriptAfterFinish({{10, message({{"t", "done"}})}});
    }
};

TEST_F(ProfessionalSession, StartPauseContinueStopKeepsOneSession) {
    page->setLessonName("  Physics  ");
    listenProfessional();
    EXPECT_TRUE(page->pending());
    EXPECT_TRUE(session.interpretationRunning());
    EXPECT_EQ(page->sessionName(), "Physics");
    EXPECT_EQ(page->sessionLabel(), page->pairLabel());
    EXPECT_FALSE(page->sessionDual());
    ASSERT_TRUE(runUntil([&] { return model->captions().size() == 1; }));
    EXPECT_EQ(model->captions()[0].translation, "你好。");
    // The ticket came from the account's service call with the session token.
    ASSERT_EQ(sim.requestsTo("POST", "pro/session").size(), 1);
    EXPECT_EQ(sim.requestsTo("POST", "pro/session").last().bearer(), token);
    EXPECT_EQ(relay.ticketsSeen(), QStringList{accounts.tickets().last()});
    const QUuid session1 = page->currentSession();

    page->pauseOrContinue(); // pause
    EXPECT_TRUE(model->paused());
    ASSERT_TRUE(runUntil([&] { return !page->pending(); }));
    EXPECT_FALSE(model->busy());
    EXPECT_FALSE(session.interpretationRunning());
    // The account was refreshed once the run had returned.
    EXPECT_GE(sim.requestsTo("GET", "me").size(), 1);
    EXPECT_EQ(page->controls()->captureButton()->text(), L("继续翻译"));

    // Continuing keeps the session: same identity, captions kept.
    relay.scriptAfterReady({});
    page->pauseOrContinue();
    ASSERT_TRUE(runUntil([&] { return model->listening(); }));
    EXPECT_EQ(page->currentSession(), session1);
    EXPECT_EQ(model->captions().size(), 1);
    EXPECT_EQ(sim.requestsTo("POST", "pro/session").size(), 2);

    page->stopSession();
    EXPECT_TRUE(model->hideLiveTranscript());
    ASSERT_TRUE(runUntil([&] { return !page->pending(); }));
    EXPECT_FALSE(model->paused());
    EXPECT_EQ(model->status(), "准备就绪");
    EXPECT_TRUE(model->error().isEmpty());
    EXPECT_FALSE(session.interpretationRunning());
}

TEST_F(ProfessionalSession, CancelWhileTheTicketIsOnItsWay) {
    sim.script("POST", "pro/session", sim::SimReply::held());
    page->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.heldCount() == 1; }, 5000));
    EXPECT_TRUE(model->busy());
    EXPECT_FALSE(model->listening());
    EXPECT_TRUE(page->controls()->cancelButton()->isVisibleTo(page.get()));
    EXPECT_FALSE(page->controls()->captureButton()->isEnabled());

    page->cancelStart();
    sim.releaseHeld(0);
    ASSERT_TRUE(runUntil([&] { return !page->pending() && !model->busy(); }));
    EXPECT_TRUE(model->error().isEmpty()) << model->error().toStdString();
    EXPECT_EQ(relay.sessions(), 0) << "a cancelled start opens no relay session";
    EXPECT_EQ(capture->starts, 0);
    EXPECT_FALSE(session.interpretationRunning());
}

TEST_F(ProfessionalSession, RefusedTicketIsTheEnginesErrorAndClearsTheStart) {
    sim.script("POST", "pro/session", sim::SimReply::detail(402, "需要专业版"));
    page->start();
    ASSERT_TRUE(runUntil([&] { return !page->pending(); }));
    EXPECT_TRUE(model->error().startsWith("无法继续：")) << model->error().toStdString();
    EXPECT_TRUE(model->error().contains("需要专业版"));
    EXPECT_EQ(relay.sessions(), 0);
}

TEST_F(ProfessionalSession, RefusedStartsLeaveThePreviousTranscript) {
    listenProfessional();
    ASSERT_TRUE(runUntil([&] { return model->captions().size() == 1; }));
    page->stopSession();
    ASSERT_TRUE(runUntil([&] { return !page->pending(); }));
    const QUuid before = page->currentSession();

    struct Case {
        const char* name;
        const char* source;
        const char* target;
        bool microphone, system;
        QString error; ///< "" when the start does nothing at all
    };
    const QString pairError =
        A("请选择有效的语言组合；当前同传至少一端为中文或英语。",
          "Choose a supported pair; one language must be Chinese or English.");
    const Case cases[] = {
        {"same language", "en", "en", true, false, pairError},
        {"no pivot language", "fr", "de", true, false, pairError},
        {"no source selected", "en", "zh", false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->setError("");
        store.setString("sourceLanguage", c.source);
        store.setString("targetLanguage", c.target);
        store.setBoolean("captureMicrophone", c.microphone);
        store.setBoolean("captureSystemAudioV22", c.system);
        page->start();
        EXPECT_EQ(model->error(), c.error);
        EXPECT_FALSE(page->pending());
        EXPECT_EQ(model->captions().size(), 1) << "the previous transcript stays";
        EXPECT_TRUE(model->hideLiveTranscript());
        EXPECT_EQ(page->currentSession(), before);
    }
}

TEST_F(ProfessionalSession, ContinuingAPausedSessionChecksThePairAgain) {
    listenProfessional();
    page->pauseOrContinue();
    ASSERT_TRUE(runUntil([&] { return !page->pending(); }));
    store.setString("targetLanguage", "en");
    page->pauseOrContinue();
    EXPECT_EQ(model->error(),
              A("请选择有效的语言组合；当前同传至少一端为中文或英语。",
                "Choose a supported pair; one language must be Chinese or English."));
    EXPECT_FALSE(page->pending());
    EXPECT_TRUE(model->paused());
}

TEST_F(ProfessionalSession, AStaleTaskLeavesANewerStartAlone) {
    // Cancelled after the run, while the account refresh is on its way, the old task must not
    // clear the flag of the start that follows.
    listenProfessional();
    sim.script("GET", "me", sim::SimReply::held());
    page->stopSession();
    ASSERT_TRUE(runUntil([&] { return !model->busy(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.heldCount() == 1; }, 5000));
    ASSERT_TRUE(page->pending());
    page->cancelStart(); // the model is idle: the start flag falls at once
    EXPECT_FALSE(page->pending());

    relay.scriptAfterReady({});
    page->start();
    ASSERT_TRUE(runUntil([&] { return model->listening(); }));
    sim.answerHeld(0, sim::SimReply::text(500, "", ""));
    settle(200);
    EXPECT_TRUE(page->pending()) << "the newer start keeps its flag";
    EXPECT_TRUE(session.interpretationRunning());
    page->stopSession();
    ASSERT_TRUE(runUntil([&] { return !page->pending(); }));
}

TEST_F(ProfessionalSession, DesktopModeOpensThePanelAtStart) {
    page->setMode(TranslationMode::desktop);
    EXPECT_TRUE(panel.visible());
    panel.hide();
    listenProfessional();
    EXPECT_TRUE(panel.visible());
    page->setMode(TranslationMode::paired);
    EXPECT_FALSE(panel.visible());
    page->stopSession();
    ASSERT_TRUE(runUntil([&] { return !page->pending(); }));
}

} // namespace
} // namespace parvane
