// Professional sessions from the live page against the loopback service and relay.
#include "LiveFixture.h"
#include "app/live/LiveControls.h"
#include "support/Wait.h"
#include "workspace/InterfaceText.h"

#include <QPushButton>

namespace parvane {
namespace {

using support::LiveFixture;

class ProfessionalSession : public LiveFixture {
protected:
    void SetUp() override {
        chooseProfessionalFromMicrophone();
        support::scriptHelloSession(relay);
    }
};

TEST_F(ProfessionalSession, StartPauseContinueStopKeepsOneSession) {
    page->session().setLessonName("  Physics  ");
    listenProfessional();
    EXPECT_TRUE(page->session().pending());
    EXPECT_TRUE(session.interpretationRunning());
    EXPECT_EQ(page->session().sessionName(), "Physics");
    EXPECT_EQ(page->session().sessionLabel(), page->session().pairLabel());
    EXPECT_FALSE(page->session().sessionDual());
    ASSERT_TRUE(runUntil([&] { return model->captions().size() == 1; }));
    EXPECT_EQ(model->captions()[0].translation, "你好。");
    // The ticket came from the account's service call with the session token.
    ASSERT_EQ(sim.requestsTo("POST", "pro/session").size(), 1);
    EXPECT_EQ(sim.requestsTo("POST", "pro/session").last().bearer(), token);
    EXPECT_EQ(relay.ticketsSeen(), QStringList{accounts.tickets().last()});
    const QUuid session1 = page->session().currentSession();

    page->session().pauseOrContinue(); // pause
    EXPECT_TRUE(model->paused());
    ASSERT_TRUE(runUntil([&] { return !page->session().pending(); }));
    EXPECT_FALSE(model->busy());
    EXPECT_FALSE(session.interpretationRunning());
    // The account was refreshed once the run had returned.
    EXPECT_GE(sim.requestsTo("GET", "me").size(), 1);
    EXPECT_EQ(page->controls()->captureButton()->text(), L("继续翻译"));

    // Continuing keeps the session: same identity, captions kept.
    relay.scriptAfterReady({});
    page->session().pauseOrContinue();
    ASSERT_TRUE(runUntil([&] { return model->listening(); }));
    EXPECT_EQ(page->session().currentSession(), session1);
    EXPECT_EQ(model->captions().size(), 1);
    EXPECT_EQ(sim.requestsTo("POST", "pro/session").size(), 2);

    page->session().stopSession();
    EXPECT_TRUE(model->hideLiveTranscript());
    ASSERT_TRUE(runUntil([&] { return !page->session().pending(); }));
    EXPECT_FALSE(model->paused());
    EXPECT_EQ(model->status(), "准备就绪");
    EXPECT_TRUE(model->error().isEmpty());
    EXPECT_FALSE(session.interpretationRunning());
}

TEST_F(ProfessionalSession, CancelWhileTheTicketIsOnItsWay) {
    sim.script("POST", "pro/session", sim::SimReply::held());
    page->session().start();
    ASSERT_TRUE(support::waitFor([&] { return sim.heldCount() == 1; }));
    EXPECT_TRUE(model->busy());
    EXPECT_FALSE(model->listening());
    EXPECT_TRUE(page->controls()->cancelButton()->isVisibleTo(page.get()));
    EXPECT_FALSE(page->controls()->captureButton()->isEnabled());

    page->session().cancelStart();
    sim.releaseHeld(0);
    ASSERT_TRUE(runUntil([&] { return !page->session().pending() && !model->busy(); }));
    EXPECT_TRUE(model->error().isEmpty()) << model->error().toStdString();
    EXPECT_EQ(relay.sessions(), 0) << "a cancelled start opens no relay session";
    EXPECT_EQ(capture->starts, 0);
    EXPECT_FALSE(session.interpretationRunning());
}

// A cancelled start ends at once, without the service's answer or the relay's "ready", and
// shows no text.
TEST_F(ProfessionalSession, CancelEndsTheStartAtOnceAndQuietly) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<bool()> waiting;
    };
    const Case cases[] = {
        {"the ticket request", [this] { sim.script("POST", "pro/session", sim::SimReply::held()); },
         [this] { return sim.heldCount() == 1; }},
        {"the relay's ready", [this] { relay.setReadyMessage({}); },
         [this] { return relay.connected(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        page->session().start();
        ASSERT_TRUE(support::waitFor(c.waiting));
        ASSERT_TRUE(model->busy());
        page->session().cancelStart();
        // The run ends within one poll of the readiness wait (0.1 s); the service never answers.
        // The start flag falls once the account refresh that follows every run is back.
        ASSERT_TRUE(runUntil([&] { return !model->busy(); }, 200));
        ASSERT_TRUE(runUntil([&] { return !page->session().pending(); }));
        EXPECT_TRUE(model->error().isEmpty()) << model->error().toStdString();
        EXPECT_EQ(capture->starts, 0);
        EXPECT_TRUE(page->controls()->captureButton()->isEnabled());
        EXPECT_FALSE(session.interpretationRunning());
    }
}

TEST_F(ProfessionalSession, DesktopModeOpensThePanelAtStart) {
    page->setMode(TranslationMode::desktop);
    EXPECT_TRUE(panel.visible());
    panel.hide();
    listenProfessional();
    EXPECT_TRUE(panel.visible());
    page->setMode(TranslationMode::paired);
    EXPECT_FALSE(panel.visible());
    page->session().stopSession();
    ASSERT_TRUE(runUntil([&] { return !page->session().pending(); }));
}

} // namespace
} // namespace parvane
