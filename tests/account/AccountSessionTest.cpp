// The account session's restore and refresh: the transition table of a start, refresh outcomes
// and their order, and what a late or cancelled one leaves.
#include "AccountSessionFixture.h"
#include "QtPrinting.h"
#include "account/AccountToken.h"
#include "support/TemporaryHome.h"
#include "support/Wait.h"
#include "workspace/AccountWorkspace.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace parvane;
using namespace parvane::sim;
using namespace parvane::testing;
using parvane::support::TemporaryHome;

namespace {

// What the service does with the session's GET "me". For `none` and `ok` nothing is scripted: the
// first has no token and so sends no request, the second gets the simulated service's normal
// answer.
enum class Reply { none, ok, status401, status403, status404, status429, status500, timeout };
// The offline record's state at the moment the restore starts.
enum class Record { missing, valid, expired };

// One start of the program: the token, the reply and the record set the scene, and the remaining
// fields are what the session must show once the restore has finished.
struct Row {
    const char* name;
    bool storedToken;
    Reply reply;
    Record record;
    // expected
    bool token;
    bool user;
    bool offline;
    QString error;
    bool loggedOut; ///< POST "logout" sent and the keyring item gone
};

} // namespace

TEST_F(AccountSessionTest, RestoreFollowsTheTransitionTable) {
    // Two rules run through the rows. A 401 or 403 signs the user out, even when a valid offline
    // record exists. Other failures keep the token and let the record decide: a valid one opens
    // the account offline, while an expired or missing one leaves no user and asks for
    // verification.
    const Row rows[] = {
        {"no token", false, Reply::none, Record::missing, false, false, false, "", false},
        {"200", true, Reply::ok, Record::missing, true, true, false, "", false},
        {"401", true, Reply::status401, Record::valid, false, false, false, offlineText, true},
        {"403", true, Reply::status403, Record::valid, false, false, false, offlineText, true},
        {"404, valid", true, Reply::status404, Record::valid, true, true, true, offlineText, false},
        {"404, expired", true, Reply::status404, Record::expired, true, false, true, verifyText,
         false},
        {"404, missing", true, Reply::status404, Record::missing, true, false, true, verifyText,
         false},
        {"429, valid", true, Reply::status429, Record::valid, true, true, true, offlineText, false},
        {"429, expired", true, Reply::status429, Record::expired, true, false, true, verifyText,
         false},
        {"429, missing", true, Reply::status429, Record::missing, true, false, true, verifyText,
         false},
        {"500, valid", true, Reply::status500, Record::valid, true, true, true, offlineText, false},
        {"500, expired", true, Reply::status500, Record::expired, true, false, true, verifyText,
         false},
        {"500, missing", true, Reply::status500, Record::missing, true, false, true, verifyText,
         false},
        {"time-out, valid", true, Reply::timeout, Record::valid, true, true, true, offlineText,
         false},
        {"time-out, expired", true, Reply::timeout, Record::expired, true, false, true, verifyText,
         false},
        {"time-out, missing", true, Reply::timeout, Record::missing, true, false, true, verifyText,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A home for each row, so that an offline record saved in one row cannot decide the
        // outcome of the next.
        TemporaryHome rowHome;
        // The keyring, the scripts and the request list belong to the fixture and outlive a row;
        // the checks on counts and on the first request need them empty.
        secrets->items.clear();
        sim.clearScripts();
        sim.clearRequests();

        const QJsonObject user = sampleUser();
        const QString id = user.value("id").toString();
        QString token;
        if (row.storedToken)
            token = storedAccount(user);
        if (row.record == Record::valid)
            grantOffline(user, token, 3600);
        if (row.record == Record::expired) {
            // The record cannot be saved already expired, because the helper checks that it can be
            // read back. It is granted for 10 seconds and the clock then moves 11, one second past
            // its end.
            grantOffline(user, token, 10);
            clock->advanceSeconds(11);
        }
        switch (row.reply) {
        case Reply::none:
        case Reply::ok:
            break;
        case Reply::status401:
            sim.script("GET", "me", SimReply::detail(401, "Not authenticated"));
            break;
        case Reply::status403:
            sim.script("GET", "me", SimReply::detail(403, "Forbidden"));
            break;
        case Reply::status404:
            sim.script("GET", "me", SimReply::detail(404, "Not Found"));
            break;
        case Reply::status429:
            sim.script("GET", "me", SimReply::detail(429, "Slow down"));
            break;
        case Reply::status500:
            sim.script("GET", "me", SimReply::text(500, "<html>oops</html>", "text/html"));
            break;
        case Reply::timeout:
            sim.script("GET", "me", SimReply::hang());
            break;
        }

        AccountSession session;
        // A new session counts as restoring before the restore is even called, so an observer does
        // not take it for signed out in the meantime.
        EXPECT_TRUE(session.restoring());
        auto restore = session.restore();
        // The path "me" times out after 6 seconds. The clock moves only when the request has
        // arrived, since the restore would otherwise hang on a reply that never comes.
        if (row.reply == Reply::timeout) {
            ASSERT_TRUE(waitForRequests(1));
            clock->advanceSeconds(6);
        }
        finish(restore);

        EXPECT_FALSE(session.restoring());
        EXPECT_EQ(session.token().has_value(), row.token);
        EXPECT_EQ(session.user().has_value(), row.user);
        EXPECT_EQ(session.offline(), row.offline);
        EXPECT_EQ(session.error(), row.error);
        // The workspace must follow the user: open under the same id when there is one, closed
        // when there is none, even if the token was kept.
        if (row.user) {
            EXPECT_EQ(session.user()->id, id);
            EXPECT_EQ(AccountWorkspace::id(), id);
        } else {
            EXPECT_FALSE(AccountWorkspace::id());
        }
        EXPECT_EQ(logoutCalls(), row.loggedOut ? 1 : 0);
        // The keyring item stays through failures that may pass; it goes only with a sign-out.
        EXPECT_EQ(secrets->items.contains(item), row.storedToken && !row.loggedOut);
        if (row.storedToken) {
            ASSERT_GE(sim.requestCount(), 1);
            // The check of the account comes first; a logout, where there is one, follows it.
            const SimRequest& me = sim.requests().first();
            EXPECT_EQ(me.method, "GET");
            EXPECT_EQ(me.path, "me");
            EXPECT_EQ(me.bearer(), token);
            EXPECT_TRUE(me.body.isEmpty());
        } else {
            EXPECT_EQ(sim.requestCount(), 0);
        }
        if (row.loggedOut) {
            // The session has dropped its token by now, yet the logout must have carried the old
            // one, or the service could not tell which sign-in to end.
            EXPECT_EQ(sim.requestsTo("POST", "logout").first().bearer(), token);
            EXPECT_EQ(sim.requestsTo("POST", "logout").first().json(), QJsonValue(QJsonObject{}));
            // Signing out also deletes the offline record, which was still valid in these rows.
            EXPECT_FALSE(QFileInfo::exists(OfflineAccountCache::file()));
        }
        if (row.reply == Reply::ok) {
            EXPECT_TRUE(OfflineAccountCache::read(token)) << "the fresh record is kept offline";
        }
    }
}

TEST_F(AccountSessionTest, RefreshFailuresWhileSignedIn) {
    QString token;
    const QJsonObject user = sampleUser();
    auto session = signedIn(user, &token);
    ASSERT_TRUE(session);
    // A copy, because a later refresh replaces the session's own record.
    const AccountUser current = *session->user();

    // The service renamed the account meanwhile, but the offline record is what was granted.
    sim.script("GET", "me", SimReply::text(500, "", ""));
    // The restore in the helper succeeded and saved an offline record, so this failure finds a
    // valid one and the user stays.
    awaitTask(session->refresh());
    EXPECT_TRUE(session->offline());
    EXPECT_EQ(session->error(), offlineText);
    EXPECT_EQ(session->user(), current) << "the current record stays";

    // Back online: the fresh record replaces it and the error clears.
    QJsonObject renamed = accounts.user(user.value("id").toString());
    // Changes the account on the service and leaves the session alone; the new name can reach it
    // only through the next refresh.
    renamed.insert("nickname", "Mina K.");
    accounts.setUser(renamed);
    awaitTask(session->refresh());
    EXPECT_FALSE(session->offline());
    EXPECT_EQ(session->error(), "");
    EXPECT_EQ(session->user()->nickname, "Mina K.");

    // The record expires while the service is away: awaiting verification, token kept.
    clock->advanceSeconds(8 * 24 * 3600);
    // Eight days take the clock past the record's expiry. The drop is scripted for every request
    // because the transport may send again after a closed connection, and a second try would
    // otherwise succeed.
    sim.script("GET", "me", SimReply::drop(), -1);
    awaitTask(session->refresh());
    EXPECT_FALSE(session->user());
    // Keeping the token is what lets the refresh below bring the user back without a password.
    EXPECT_EQ(session->token(), token);
    EXPECT_TRUE(session->offline());
    EXPECT_EQ(session->error(), verifyText);
    EXPECT_FALSE(AccountWorkspace::id());

    // The next successful refresh signs in again without a new sign-in.
    sim.clearScripts();
    awaitTask(session->refresh());
    ASSERT_TRUE(session->user());
    EXPECT_FALSE(session->offline());
    EXPECT_EQ(AccountWorkspace::id(), user.value("id").toString());
}

TEST_F(AccountSessionTest, AFailedVerificationWaitsForTheRunningInterpretation) {
    auto session = signedIn(sampleUser());
    const QString id = session->user()->id;
    // With the record gone, the next failure has nothing to fall back on and would normally close
    // the account at once.
    OfflineAccountCache::remove();
    session->setInterpretationRunning(true);

    // Scripted for one request, so the refresh further down gets the service's normal answer
    // again.
    sim.script("GET", "me", SimReply::text(503, "", ""));
    awaitTask(session->refresh());
    EXPECT_TRUE(session->user()) << "the running interpretation keeps its account";
    EXPECT_EQ(AccountWorkspace::id(), id);
    // The sign-out is put off, not dropped: the error already asks for verification while the user
    // and the workspace stay.
    EXPECT_TRUE(session->verificationPending());
    EXPECT_TRUE(session->offline());
    EXPECT_EQ(session->error(), verifyText);

    // Created only now, so that it counts the change caused by the interpretation's end and none
    // from before.
    QSignalSpy userChanges(session.get(), &AccountSession::userChanged);
    // The postponed sign-out happens inside this call: the user and the workspace are gone as soon
    // as it returns.
    session->setInterpretationRunning(false);
    EXPECT_FALSE(session->user());
    EXPECT_FALSE(AccountWorkspace::id());
    EXPECT_FALSE(session->verificationPending());
    EXPECT_EQ(userChanges.count(), 1);

    // A successful refresh while waiting cancels the pending sign-out.
    awaitTask(session->refresh());
    ASSERT_TRUE(session->user());
    session->setInterpretationRunning(true);
    // The successful refresh saved a new offline record, so it has to be removed again for the
    // next failure to need verification.
    OfflineAccountCache::remove();
    sim.script("GET", "me", SimReply::text(503, "", ""));
    awaitTask(session->refresh());
    EXPECT_TRUE(session->verificationPending());
    awaitTask(session->refresh());
    EXPECT_FALSE(session->verificationPending());
    // Nothing is pending any more after the successful refresh, so the end of the interpretation
    // leaves the user signed in.
    session->setInterpretationRunning(false);
    EXPECT_TRUE(session->user());
}

TEST_F(AccountSessionTest, ACancelledRefreshIsNoOutcome) {
    auto session = signedIn(sampleUser());
    const AccountUser current = *session->user();
    // Without a record, a cancellation wrongly handled as a failure would sign the user out, and
    // the checks below would show it.
    OfflineAccountCache::remove();
    sim.script("GET", "me", SimReply::hang());
    CancellationSource cancel;
    auto refresh = session->refresh(cancel.token());
    // The restore made the first request; the second is the refresh to be cancelled.
    ASSERT_TRUE(waitForRequests(2));
    cancel.cancel();
    finish(refresh);
    // A cancelled refresh leaves the state as it was: not offline, no error, the same user.
    EXPECT_FALSE(session->offline());
    EXPECT_EQ(session->error(), "");
    EXPECT_EQ(session->user(), current);
    EXPECT_TRUE(AccountWorkspace::id());
}

TEST_F(AccountSessionTest, AnOlderRefreshArrivingLateDoesNotUndoANewerOne) {
    auto session = signedIn(sampleUser());
    OfflineAccountCache::remove();
    sim.script("GET", "me", SimReply::held(), 2);
    // Started one after the other, so the first held request is the older refresh's.
    auto older = session->refresh();
    ASSERT_TRUE(support::waitFor([&] { return sim.heldCount() == 1; }));
    auto newer = session->refresh();
    ASSERT_TRUE(support::waitFor([&] { return sim.heldCount() == 2; }));
    ASSERT_TRUE(sim.releaseHeld(1)); // the newer one succeeds first
    finish(newer);
    // The index counts the requests still held. The newer one has left the list, so 0 is the older
    // refresh, which now fails after the newer one has succeeded.
    ASSERT_TRUE(sim.answerHeld(0, SimReply::text(500, "", "")));
    finish(older);
    EXPECT_TRUE(session->user());
    EXPECT_FALSE(session->offline()) << "the late failure is not applied";
    EXPECT_EQ(session->error(), "");

    // In order, both outcomes apply: the later failure wins.
    sim.script("GET", "me", SimReply::held(), 2);
    auto first = session->refresh();
    ASSERT_TRUE(support::waitFor([&] { return sim.heldCount() == 1; }));
    auto second = session->refresh();
    ASSERT_TRUE(support::waitFor([&] { return sim.heldCount() == 2; }));
    ASSERT_TRUE(sim.releaseHeld(0));
    finish(first);
    // Releasing the first request moved the second from index 1 to 0.
    ASSERT_TRUE(sim.answerHeld(0, SimReply::text(500, "", "")));
    finish(second);
    EXPECT_TRUE(session->offline());
    EXPECT_EQ(session->error(), offlineText);
    EXPECT_TRUE(session->user()) << "the record saved by the first keeps the user offline";
}

TEST_F(AccountSessionTest, OutcomesForAnotherTokenAreDiscarded) {
    // Both outcomes are tried: a late success must not bring the user back after the logout, and a
    // late failure must not mark the session offline.
    for (bool success : {true, false}) {
        SCOPED_TRACE(success ? "reply" : "failure");
        sim.clearRequests();
        auto session = signedIn(sampleUser());
        sim.script("GET", "me", SimReply::held());
        auto refresh = session->refresh();
        ASSERT_TRUE(support::waitFor([&] { return sim.heldCount() == 1; }));
        // The refresh is still on its way with the old token, so its outcome arrives at a session
        // that no longer has that token.
        awaitTask(session->logout());
        if (success)
            sim.releaseHeld(0);
        else
            sim.answerHeld(0, SimReply::text(500, "", ""));
        // The refresh still has to finish, although its result is thrown away.
        finish(refresh);
        EXPECT_FALSE(session->user());
        EXPECT_FALSE(session->token());
        EXPECT_FALSE(session->offline());
        EXPECT_FALSE(AccountWorkspace::id());
    }

    // A sign-in to another account while the refresh was on its way.
    auto session = signedIn(sampleUser("Old"));
    sim.script("GET", "me", SimReply::held());
    auto refresh = session->refresh();
    ASSERT_TRUE(support::waitFor([&] { return sim.heldCount() == 1; }));
    const QJsonObject other = sampleUser("New");
    const QString otherToken = accounts.add(other);
    // Takes the new account's token and record directly, as after a sign-in, while the old
    // account's refresh is still held by the service.
    const auto accepted = awaitTask(session->accept(
        AuthReply{otherToken,
                  *AccountUser::fromJson(accounts.recordFor(other["id"].toString(), otherToken))}));
    // An empty result means the sign-in went through, as the new nickname below confirms.
    EXPECT_FALSE(accepted);
    // This failure belongs to the old token; if it were applied, the new account would appear
    // offline.
    sim.answerHeld(0, SimReply::text(500, "", ""));
    finish(refresh);
    EXPECT_EQ(session->user()->nickname, "New");
    EXPECT_FALSE(session->offline());
    EXPECT_EQ(AccountWorkspace::id(), other["id"].toString());
}

TEST_F(AccountSessionTest, RefreshWithoutATokenOnlyMovesTheRefreshTime) {
    AccountSession session;
    QSignalSpy changes(&session, &AccountSession::userChanged);
    // With no token there is nothing to ask the service, so the refresh ends without a request and
    // does not count as a failure.
    awaitTask(session.refresh());
    EXPECT_EQ(sim.requestCount(), 0);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(session.offline());
    EXPECT_EQ(session.error(), "");
}

TEST_F(AccountSessionTest, RefreshIfStaleWaitsEightSecondsFromTheLastStart) {
    auto session = signedIn(sampleUser());
    const int afterRestore = sim.requestCount();
    // The restore's request started the count. At 7.9 seconds the record is still fresh; the next
    // 0.1 makes exactly 8, which already counts as stale.
    clock->advanceSeconds(7.9);
    awaitTask(session->refreshIfStale());
    EXPECT_EQ(sim.requestCount(), afterRestore);
    clock->advanceSeconds(0.1);
    awaitTask(session->refreshIfStale());
    EXPECT_EQ(sim.requestCount(), afterRestore + 1);
    // A limit of 0 makes a record stale at once, so this sends a request although no time has
    // passed.
    awaitTask(session->refreshIfStale(0));
    EXPECT_EQ(sim.requestCount(), afterRestore + 2);

    // A refresh in flight counts as fresh.
    clock->advanceSeconds(60);
    // A minute has passed since the last start, so the record is stale until the held refresh
    // starts and sets the time anew.
    sim.script("GET", "me", SimReply::held());
    auto inFlight = session->refresh();
    ASSERT_TRUE(support::waitFor([&] { return sim.heldCount() == 1; }));
    awaitTask(session->refreshIfStale());
    // Since the restore there were three: one at 8 seconds, one with the limit 0 and the held one.
    // The call just above added none.
    EXPECT_EQ(sim.requestsTo("GET", "me").size(), afterRestore + 3);
    sim.releaseHeld(0);
    finish(inFlight);
}

TEST_F(AccountSessionTest, FieldsNotifyOnlyWhenTheyChange) {
    AccountSession session;
    QSignalSpy profile(&session, &AccountSession::showProfileChanged);
    // Setting false is silent because that is the starting value, so the three calls give one
    // signal, from false to true.
    session.setShowProfile(false);
    session.setShowProfile(true);
    session.setShowProfile(true);
    EXPECT_EQ(profile.count(), 1);
    QSignalSpy restoring(&session, &AccountSession::restoringChanged);
    awaitTask(session.restore());
    // A session starts out restoring, so the one signal is its end; it comes even when the keyring
    // holds no token.
    EXPECT_EQ(restoring.count(), 1);
    QSignalSpy running(&session, &AccountSession::interpretationRunningChanged);
    session.setInterpretationRunning(true);
    session.setInterpretationRunning(true);
    EXPECT_EQ(running.count(), 1);
}

TEST_F(AccountSessionTest, ASessionDestroyedDuringARefreshIsLeftAlone) {
    auto session = signedIn(sampleUser());
    sim.script("GET", "me", SimReply::hang());
    auto refresh = session->refresh();
    ASSERT_TRUE(waitForRequests(2));
    // The reply never comes and the fake clock stands still, so only the session's destruction can
    // end the waiting refresh. The task must then finish without touching the session that is
    // gone.
    session.reset();
    finish(refresh);
    EXPECT_TRUE(AccountWorkspace::id()) << "nothing changed after the session went";
}

// Opening the account's workspace ends what a killed import left beside it before anything
// reads the folder: here a working copy that never got its plan.
TEST_F(AccountSessionTest, OpeningTheWorkspaceRemovesAKilledImportsWorkingCopy) {
    TemporaryHome ownHome;
    // This local name hides the fixture's `accounts` inside the test; the sign-in helper still
    // uses the fixture's.
    const QString accounts = AccountWorkspace::applicationSupport() + "/Parvane/Accounts/";
    const QString staging = accounts + ".import-0D7E1A52-2B6C-4C55-9E0F-3A1B2C3D4E5F";
    // The working copy has a folder inside it, so removing it means removing a whole tree, not
    // just an empty directory.
    ASSERT_TRUE(QDir().mkpath(staging + "/字幕记录"));
    // Signing in opens the account's workspace, and that is the step that clears the leftover; the
    // copy therefore has to exist before this line.
    const std::unique_ptr<AccountSession> session = signedIn(sampleUser());
    EXPECT_FALSE(QFileInfo::exists(staging));
}
