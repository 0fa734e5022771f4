#include "notices/FeedbackPageModel.h"

#include "FeedbackSessionFixture.h"
#include "notices/FeedbackNotices.h"
#include "support/Wait.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace parvane;
using namespace parvane::sim;

namespace {

class FeedbackPageModelTest : public parvane::testing::FeedbackSessionFixture {
protected:
    FeedbackPageModelTest() {
        token = signInSession();
        account = accountOf(token);
    }

    QStringList addTickets(int count) {
        QStringList ids;
        for (int i = 0; i < count; ++i)
            ids.append(notices.addTicket(account, QStringLiteral("Ticket %1").arg(i), "Text"));
        return ids;
    }
    QStringList listedIds() const {
        QStringList ids;
        for (const FeedbackTicket& ticket : page.tickets())
            ids.append(ticket.id);
        return ids;
    }
    int requests(const QByteArray& method, const QString& path) const {
        return int(sim.requestsTo(method, path).size());
    }

    QString token;
    QString account;
    FeedbackNotices counter;
    FeedbackPageModel page{session, &counter};
};

} // namespace

TEST_F(FeedbackPageModelTest, PagingAppendsUnknownTicketsAndAReloadKeepsOnlyTheFirstPage) {
    addTickets(45);
    await(page.loadList(false));
    EXPECT_EQ(page.tickets().size(), 20);
    EXPECT_EQ(page.total(), 45);
    EXPECT_TRUE(page.hasMore());
    EXPECT_EQ(sim.requestsTo("GET", "feedback").last().query.queryItemValue("offset"), "0");

    // A ticket filed meanwhile shifts the pages by one: the repeated ticket is skipped.
    notices.addTicket(account, "Newest", "Text");
    await(page.loadList(true));
    EXPECT_EQ(sim.requestsTo("GET", "feedback").last().query.queryItemValue("offset"), "20");
    EXPECT_EQ(page.tickets().size(), 39);
    EXPECT_EQ(page.total(), 46);
    EXPECT_EQ(listedIds().removeDuplicates(), 0);

    await(page.loadList(true));
    await(page.loadList(true));
    EXPECT_EQ(page.tickets().size(), 45);
    EXPECT_EQ(sim.requestsTo("GET", "feedback").last().query.queryItemValue("offset"), "45");
    // The page at 39 brought 6, of which one was known; then 45 of 46 held: one more page.
    EXPECT_TRUE(page.hasMore());

    await(page.loadList(false));
    EXPECT_EQ(page.tickets().size(), 20);
    EXPECT_EQ(page.tickets().first().title, "Newest");
}

TEST_F(FeedbackPageModelTest, AnEmptyListOffersNothingToLoad) {
    await(page.loadList(false));
    EXPECT_TRUE(page.tickets().isEmpty());
    EXPECT_FALSE(page.hasMore());
    EXPECT_FALSE(page.shownThread());
}

TEST_F(FeedbackPageModelTest, ThePageTaskClearsTheBadgeOnceAndReloadsEveryFifteenSeconds) {
    const QStringList ids = addTickets(2);
    notices.adminReply(ids[0], "We are on it.");
    notices.adminReply(ids[1], "Fixed.");
    await(counter.refresh(token));
    ASSERT_EQ(counter.unread(), 2);

    page.start();
    ASSERT_TRUE(support::waitFor([&] { return page.tickets().size() == 2; }));
    EXPECT_EQ(counter.unread(), 0);
    EXPECT_EQ(notices.unread(account), 0);
    EXPECT_EQ(requests("POST", "feedback/seen"), 1);
    const int lists = requests("GET", "feedback");
    EXPECT_EQ(lists, 1);

    page.select(ids[1]);
    ASSERT_TRUE(support::waitFor([&] { return page.shownThread().has_value(); }));
    EXPECT_EQ(page.shownThread()->ticket.id, ids[1]);
    const int threads = requests("GET", "feedback/" + ids[1]);

    clock->advanceSeconds(14.9);
    support::letRealTimePass(50);
    EXPECT_EQ(requests("GET", "feedback"), lists);

    notices.adminReply(ids[1], "One more thing.");
    clock->advanceSeconds(0.1);
    ASSERT_TRUE(support::waitFor([&] { return requests("GET", "feedback/" + ids[1]) > threads; }));
    ASSERT_TRUE(support::waitFor([&] { return page.shownThread()->messages.size() == 4; }));
    EXPECT_EQ(page.shownThread()->messages.last().body, "One more thing.");
    EXPECT_TRUE(support::waitFor([&] { return requests("GET", "feedback") == lists + 1; }));
    // The badge is cleared only when the page opens, not on each cycle.
    EXPECT_EQ(requests("POST", "feedback/seen"), 1);

    page.stop();
    clock->advanceSeconds(30);
    support::letRealTimePass(50);
    EXPECT_EQ(requests("GET", "feedback"), lists + 1);
}

TEST_F(FeedbackPageModelTest, AReplyIsSentAsTypedAndSendingStaysBusyUntilTheListReloads) {
    const QString id = addTickets(1).first();
    await(page.loadList(false));
    page.select(id);
    ASSERT_TRUE(support::waitFor([&] { return page.shownThread().has_value(); }));

    page.setReply(" \n\t ");
    EXPECT_FALSE(page.canSend());
    page.setReply("  More detail  ");
    EXPECT_TRUE(page.canSend());

    sim.script("GET", "feedback", SimReply::held());
    page.sendReply();
    page.sendReply(); // a second press finds the first under way
    ASSERT_TRUE(waitForHeld(1));
    EXPECT_TRUE(page.busy());
    EXPECT_FALSE(page.canSend());
    const QList<SimRequest> sent = sim.requestsTo("POST", "feedback/" + id + "/messages");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].json().toObject().value("message").toString(), "  More detail  ");
    EXPECT_TRUE(page.reply().isEmpty());
    EXPECT_EQ(page.shownThread()->messages.size(), 3);

    sim.releaseHeld(0);
    ASSERT_TRUE(support::waitFor([&] { return !page.busy(); }));
    EXPECT_TRUE(page.failure().isEmpty());
}

TEST_F(FeedbackPageModelTest, RepliesAreCutToFourThousandCodePoints) {
    page.setReply(QString(5000, QChar('a')));
    EXPECT_EQ(page.reply().size(), 4000);
    // A character outside the basic plane counts once and is never split.
    QString wide;
    for (int i = 0; i < 4001; ++i)
        wide += QString::fromUcs4(U"😀", 1);
    page.setReply(wide);
    EXPECT_EQ(page.reply().size(), 8000);
    EXPECT_TRUE(page.reply().back().isLowSurrogate());
}

TEST_F(FeedbackPageModelTest, ALateConversationForAnotherTicketIsDroppedButItsErrorShows) {
    const QStringList ids = addTickets(2);
    await(page.loadList(false));
    sim.script("GET", "feedback/" + ids[0], SimReply::held());
    page.select(ids[0]);
    ASSERT_TRUE(waitForHeld(1));
    page.select(ids[1]);
    ASSERT_TRUE(support::waitFor([&] { return page.shownThread().has_value(); }));
    sim.releaseHeld(0);
    support::letRealTimePass(100);
    EXPECT_EQ(page.shownThread()->ticket.id, ids[1]);

    sim.script("GET", "feedback/" + ids[0], SimReply::detail(500, "Desk closed"));
    await(page.loadThread(ids[0]));
    EXPECT_EQ(page.failure(), "Desk closed");
    EXPECT_EQ(page.shownThread()->ticket.id, ids[1]);

    // A successful list load clears the error; clicking a row does too.
    await(page.loadList(false));
    EXPECT_TRUE(page.failure().isEmpty());
}

TEST_F(FeedbackPageModelTest, RepliesAndErrorsForAnEarlierTokenAreDropped) {
    const QString id = addTickets(1).first();
    await(page.loadList(false));
    page.select(id);
    ASSERT_TRUE(support::waitFor([&] { return page.shownThread().has_value(); }));
    const FeedbackThread before = *page.shownThread();

    notices.addTicket(account, "Second", "Text");
    sim.script("GET", "feedback", SimReply::held(), 2);
    sim.script("POST", "feedback/" + id + "/messages", SimReply::held());
    page.setReply("Hello");
    page.loadMore();
    page.loadMore();
    page.sendReply();
    ASSERT_TRUE(waitForHeld(3));

    signInSession("Other"); // the token changes
    sim.answerHeld(0, SimReply::detail(500, "Old list error"));
    sim.releaseHeld(1);
    sim.answerHeld(2, SimReply::detail(500, "Old send error"));
    ASSERT_TRUE(support::waitFor([&] { return !page.busy(); }));
    support::letRealTimePass(100);
    EXPECT_EQ(page.tickets().size(), 1);
    EXPECT_TRUE(page.failure().isEmpty());
    EXPECT_EQ(*page.shownThread(), before);
}

TEST_F(FeedbackPageModelTest, WithoutATokenNothingIsAsked) {
    await(session.logout());
    sim.clearRequests();
    await(page.loadList(false));
    await(page.loadThread("x"));
    page.setReply("Hello");
    await(page.send());
    EXPECT_EQ(sim.requestCount(), 0);
    EXPECT_FALSE(page.busy());
}

TEST_F(FeedbackPageModelTest, ANewTicketIsListedFirstSelectedAndShownBeforeAnyReload) {
    addTickets(3);
    await(page.loadList(false));
    page.setReply("Draft");
    const QString id = notices.addTicket(account, "Filed now", "Text");
    const int lists = requests("GET", "feedback");
    FeedbackThread thread;
    thread.ticket = *FeedbackTicket::fromJson(notices.tickets(account).first());
    page.ticketCreated(thread);
    EXPECT_EQ(page.tickets().first().id, id);
    EXPECT_EQ(page.total(), 4);
    EXPECT_EQ(page.selected(), id);
    EXPECT_EQ(page.shownThread()->ticket.id, id);
    EXPECT_EQ(page.reply(), "Draft");
    EXPECT_EQ(requests("GET", "feedback"), lists);
}

TEST_F(FeedbackPageModelTest, TicketIdsTravelAsOneEscapedPathSegment) {
    sim.script("GET", "feedback/a%2Fb%20c", SimReply::detail(404, "No such ticket"));
    await(page.loadThread("a/b c"));
    EXPECT_EQ(requests("GET", "feedback/a%2Fb%20c"), 1);
    EXPECT_EQ(page.failure(), "No such ticket");
}
