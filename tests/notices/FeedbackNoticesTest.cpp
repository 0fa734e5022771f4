#include "notices/FeedbackNotices.h"

#include "NoticesFixture.h"
#include "support/Wait.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace parvane;
using namespace parvane::sim;

namespace {

class FeedbackNoticesTest : public parvane::testing::NoticesFixture {
protected:
    FeedbackNoticesTest() {
        token = signIn();
        ticket = notices.addTicket(accountIds.value(token), "Question", "How do I export?");
    }

    void refresh(std::optional<QString> with) { await(counter.refresh(std::move(with))); }
    int unreadRequests() const { return int(sim.requestsTo("GET", "feedback/unread").size()); }

    QString token;
    QString ticket;
    FeedbackNotices counter;
};

} // namespace

TEST_F(FeedbackNoticesTest, ARefreshTakesTheServicesCountAndNotifiesOnlyChanges) {
    QSignalSpy changes(&counter, &FeedbackNotices::unreadChanged);
    notices.adminReply(ticket, "Use the data transfer sheet.");
    notices.adminReply(ticket, "Under the profile.");
    refresh(token);
    EXPECT_EQ(counter.unread(), 2);
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(sim.requestsTo("GET", "feedback/unread").last().bearer(), token);

    clock->advanceSeconds(10);
    refresh(token); // same number: no notification
    EXPECT_EQ(unreadRequests(), 2);
    EXPECT_EQ(changes.size(), 1);

    sim.script("GET", "feedback/unread", SimReply::json(200, QJsonObject{{"count", 0}}));
    clock->advanceSeconds(10);
    refresh(token);
    EXPECT_EQ(counter.unread(), 0);
    EXPECT_EQ(changes.size(), 2);
}

TEST_F(FeedbackNoticesTest, RefreshesWithinTenSecondsOfTheLastDoNothing) {
    refresh(token);
    ASSERT_EQ(unreadRequests(), 1);
    clock->advanceSeconds(9.9);
    refresh(token);
    EXPECT_EQ(unreadRequests(), 1);
    clock->advanceSeconds(0.1); // 10.0 s after the first
    refresh(token);
    EXPECT_EQ(unreadRequests(), 2);

    // Set back, the wall clock must again reach 10 s past the last check.
    const Date last = *counter.lastCheck();
    clock->setNow(last.addingSeconds(-60));
    refresh(token);
    clock->setNow(last.addingSeconds(9));
    refresh(token);
    EXPECT_EQ(unreadRequests(), 2);
    clock->setNow(last.addingSeconds(10));
    refresh(token);
    EXPECT_EQ(unreadRequests(), 3);
}

TEST_F(FeedbackNoticesTest, WithoutATokenTheCountBecomesZeroButOnlyPastTheGate) {
    notices.adminReply(ticket, "Reply");
    refresh(token);
    ASSERT_EQ(counter.unread(), 1);

    clock->advanceSeconds(5);
    refresh(std::nullopt);
    EXPECT_EQ(counter.unread(), 1);

    clock->advanceSeconds(5);
    refresh(QString()); // the empty token is no token
    EXPECT_EQ(counter.unread(), 0);
    EXPECT_EQ(unreadRequests(), 1);
}

TEST_F(FeedbackNoticesTest, FailuresKeepTheCountAndStillStartTheGate) {
    notices.adminReply(ticket, "Reply");
    refresh(token);
    ASSERT_EQ(counter.unread(), 1);

    const std::vector<SimReply> failures = {
        SimReply::detail(500, "Internal error"),
        SimReply::json(200, QJsonValue::Null),
        SimReply::json(200, QJsonObject{{"count", "many"}}),
        SimReply::drop(),
        SimReply::detail(401, "Not authenticated"),
    };
    for (const SimReply& failure : failures) {
        clock->advanceSeconds(10);
        sim.script("GET", "feedback/unread", failure);
        const Date started = clock->now();
        refresh(token);
        EXPECT_EQ(counter.unread(), 1);
        EXPECT_EQ(counter.lastCheck(), started);
    }
    const int sent = unreadRequests();
    clock->advanceSeconds(9);
    refresh(token);
    EXPECT_EQ(unreadRequests(), sent);
}

TEST_F(FeedbackNoticesTest, OverlappingRefreshesSendOneRequest) {
    sim.script("GET", "feedback/unread", SimReply::json(200, QJsonObject{{"count", 4}}).after(50));
    auto first = counter.refresh(token);
    auto second = counter.refresh(token);
    await(std::move(second));
    await(std::move(first));
    EXPECT_EQ(unreadRequests(), 1);
    EXPECT_EQ(counter.unread(), 4);
}

TEST_F(FeedbackNoticesTest, ClearZeroesAtOnceAndTellsTheServiceWithAToken) {
    notices.adminReply(ticket, "Reply");
    refresh(token);
    ASSERT_EQ(counter.unread(), 1);
    const std::optional<Date> checked = counter.lastCheck();

    sim.script("POST", "feedback/seen", SimReply::held());
    QSignalSpy changes(&counter, &FeedbackNotices::unreadChanged);
    auto clearing = counter.clear(token);
    EXPECT_EQ(counter.unread(), 0); // before the service has answered
    EXPECT_EQ(changes.size(), 1);
    ASSERT_TRUE(support::waitFor([&] { return sim.heldCount() == 1; }));
    sim.answerHeld(0, SimReply::detail(500, "Internal error"));
    await(std::move(clearing));
    EXPECT_EQ(notices.unread(accountIds.value(token)), 1); // the failed call changed nothing there
    EXPECT_EQ(counter.lastCheck(), checked);

    await(counter.clear(token));
    EXPECT_EQ(notices.unread(accountIds.value(token)), 0);
    EXPECT_EQ(sim.requestsTo("POST", "feedback/seen").last().bearer(), token);

    const int sent = sim.requestCount();
    await(counter.clear(std::nullopt));
    await(counter.clear(QString()));
    EXPECT_EQ(sim.requestCount(), sent);
    EXPECT_EQ(changes.size(), 1);
}

TEST_F(FeedbackNoticesTest, ALateCountIsDroppedForAnotherAccountOrAfterAClear) {
    notices.adminReply(ticket, "Reply");
    sim.script("GET", "feedback/unread", SimReply::held());
    auto pending = counter.refresh(token);
    ASSERT_TRUE(support::waitFor([&] { return sim.heldCount() == 1; }));
    clock->advanceSeconds(1);
    const QString other = signIn(QStringLiteral("Kai"));
    await(counter.refresh(other)); // within the gate: sends nothing, but the account changed
    sim.releaseHeld(0);
    await(std::move(pending));
    EXPECT_EQ(counter.unread(), 0);

    clock->advanceSeconds(10);
    sim.script("GET", "feedback/unread", SimReply::held());
    pending = counter.refresh(token);
    ASSERT_TRUE(support::waitFor([&] { return sim.heldCount() == 1; }));
    auto clearing = counter.clear(token);
    sim.releaseHeld(0);
    await(std::move(pending));
    await(std::move(clearing));
    EXPECT_EQ(counter.unread(), 0);

    clock->advanceSeconds(10);
    notices.adminReply(ticket, "Another");
    refresh(token);
    EXPECT_EQ(counter.unread(), 1);
}

TEST(FeedbackNoticesShared, IsOneInstanceForTheProcess) {
    EXPECT_EQ(&FeedbackNotices::shared(), &FeedbackNotices::shared());
}
