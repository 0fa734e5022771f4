// The AI settings card's status check against the loopback service.
#include "ai/AISettingsModel.h"

#include "AIModelFixture.h"

using namespace parvane;
using namespace parvane::support;

namespace {

class AISettings : public AIModelFixture {
protected:
    // available() has no value until the check is over. A failed check also ends with a value, so
    // true here means finished, not available.
    bool checked(AISettingsModel& model) {
        return waitUntil([&] { return model.available().has_value(); });
    }
};

TEST_F(AISettings, TheStatusRowAndItsNote) {
    const QString adminNote = QStringLiteral("No AI service is configured yet.");
    struct Case {
        const char* name;
        bool available;
        bool reachable;
        QString status;
        bool anyNote;
    };
    const Case cases[] = {
        {"available", true, true, QStringLiteral("Available"), false},
        {"not configured", false, true, QStringLiteral("Unavailable"), true},
        {"unreachable", true, false, QStringLiteral("Unavailable"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ai.setStatus(c.available, true);
        // The simulator's own status stays "available" in this row, so "Unavailable" can come only
        // from the failed request.
        if (!c.reachable)
            sim.script("GET", "ai/status",
                       sim::SimReply::detail(500, QStringLiteral("Service down.")), -1);
        AISettingsModel model;
        model.check();
        // No events have been handled since check(), so the answer cannot have been taken in yet.
        EXPECT_EQ(model.statusText(), QStringLiteral("Checking…"));
        ASSERT_TRUE(checked(model));
        EXPECT_EQ(model.statusText(), c.status);
        EXPECT_EQ(!model.note().isEmpty(), c.anyNote) << model.note().toStdString();
        if (!c.available) {
            EXPECT_EQ(model.note(), adminNote);
        }
        if (!c.reachable) {
            EXPECT_EQ(model.note(), QStringLiteral("Service down."));
        }
        // The scripted failure has no end and would otherwise reach later rows.
        sim.clearScripts();
    }
}

TEST_F(AISettings, WithoutATokenNothingIsSent) {
    forgetToken();
    const qsizetype before = sim.requests().size();
    AISettingsModel model;
    model.check();
    ASSERT_TRUE(checked(model));
    // An optional equals false only when it holds false; without a value this would fail.
    EXPECT_EQ(model.available(), false);
    EXPECT_EQ(model.note(), QString());
    EXPECT_EQ(sim.requests().size(), before);
}

TEST_F(AISettings, ALateAnswerAfterLeavingChangesNothing) {
    sim.script("GET", "ai/status",
               sim::SimReply::stream(200, {sim::SimChunk{R"({"available":true,"web":true})", 300}}),
               -1);
    AISettingsModel model;
    model.check();
    // The answer is held back for 300 ms, so the request is still open here, and the 700 ms below
    // outlast it.
    model.cancel();
    letRealTimePass(700);
    // Asks whether there is a value at all: an optional holding false would fail this too.
    EXPECT_FALSE(model.available());
}

} // namespace
