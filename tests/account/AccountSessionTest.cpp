#include "account/AccountSession.h"

#include "QtPrinting.h"
#include "account/AccountToken.h"
#include "account/OfflineAccountCache.h"
#include "support/FakeClock.h"
#include "support/ServiceSimFixture.h"
#include "support/TemporaryHome.h"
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
using parvane::support::awaitTask;
using parvane::support::FakeClock;
using parvane::support::FakeSecrets;
using parvane::support::ServiceSimFixture;
using parvane::support::TemporaryHome;

namespace {

const QString offlineText = QStringLiteral("当前离线，本地同传可继续使用。");
const QString verifyText = QStringLiteral("需要联网验证账号后才能继续。");
const QString signInAgainText = QStringLiteral("请重新登录。");

class AccountSessionTest : public ServiceSimFixture {
protected:
    FakeClock::Installed clock;
    const FakeSecrets::Key item{"com.parvane.account.session", "current"};

    /// An account on the service whose token is in the keyring, as after an earlier run.
    QString storedAccount(const QJsonObject& user) {
        const QString token = accounts.add(user);
        secrets->items.insert(item, token.toUtf8());
        return token;
    }

    /// The offline record the service granted earlier for this token, valid for `seconds`.
    void grantOffline(const QJsonObject& user, const QString& token, qint64 seconds) {
        const qint64 expires = qint64(clock->now().unixSeconds()) + seconds;
        OfflineAccountCache::save(
            *AccountUser::fromJson(accounts.signer().grant(user, token, expires)), token);
        ASSERT_TRUE(OfflineAccountCache::read(token)) << "the record was saved";
    }

    /// A signed-in session, restored from the keyring with a successful GET "me".
    std::unique_ptr<AccountSession> signedIn(const QJsonObject& user, QString* token = nullptr) {
        const QString t = storedAccount(user);
        if (token)
            *token = t;
        auto session = std::make_unique<AccountSession>();
        awaitTask(session->restore());
        EXPECT_TRUE(session->user());
        return session;
    }

    /// Runs an operation that is waiting for the service until it has finished.
    template <typename Task> static void finish(Task& task) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return task.isReady(); }, 5000));
    }

    int logoutCalls() const { return int(sim.requestsTo("POST", "logout").size()); }
};

enum class Reply { none, ok, status401, status403, status404, status429, status500, timeout };
enum class Record { missing, valid, expired };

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
    const Row rows[] = {
        {"no token", false, Reply::none, Record::missing, false, false, false, "", false},
        {"200", true, Reply::ok, Record::missing, true, true, false, "", false},
        {"401", true, Reply::status401, Record::valid, false, false, false, signInAgainText, true},
        {"403", true, Reply::status403, Record::valid, false, false, false, signInAgainText, true},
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
        TemporaryHome rowHome;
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
        EXPECT_TRUE(session.restoring());
        auto restore = session.restore();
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
        if (row.user) {
            EXPECT_EQ(session.user()->id, id);
            EXPECT_EQ(AccountWorkspace::id(), id);
        } else {
            EXPECT_FALSE(AccountWorkspace::id());
        }
        EXPECT_EQ(logoutCalls(), row.loggedOut ? 1 : 0);
        EXPECT_EQ(secrets->items.contains(item), row.storedToken && !row.loggedOut);
        if (row.storedToken) {
            ASSERT_GE(sim.requestCount(), 1);
            const SimRequest& me = sim.requests().first();
            EXPECT_EQ(me.method, "GET");
            EXPECT_EQ(me.path, "me");
            EXPECT_EQ(me.bearer(), token);
            EXPECT_TRUE(me.body.isEmpty());
        } else {
            EXPECT_EQ(sim.requestCount(), 0);
        }
        if (row.loggedOut) {
            EXPECT_EQ(sim.requestsTo("POST", "logout").first().bearer(), token);
            EXPECT_EQ(sim.requestsTo("POST", "logout").first().json(), QJsonValue(QJsonObject{}));
            EXPECT_FALSE(QFileInfo::exists(OfflineAccountCache::file()));
        }
        if (row.reply == Reply::ok)
            EXPECT_TRUE(OfflineAccountCache::read(token)) << "the fresh record is kept offline";
    }
}

TEST_F(AccountSessionTest, RefreshFailuresWhileSignedIn) {
    QString token;
    const QJsonObject user = sampleUser();
    auto session = signedIn(user, &token);
    ASSERT_TRUE(session);
    const AccountUser current = *session->user();

    // The service renamed the account meanwhile, but the offline record is what was granted.
    sim.script("GET", "me", SimReply::text(500, "", ""));
    awaitTask(session->refresh());
    EXPECT_TRUE(session->offline());
    EXPECT_EQ(session->error(), offlineText);
    EXPECT_EQ(session->user(), current) << "the current record stays";

    // Back online: the fresh record replaces it and the error clears.
    QJsonObject renamed = accounts.user(user.value("id").toString());
    renamed.insert("nickname", "Mina K.");
    accounts.setUser(renamed);
    awaitTask(session->refresh());
    EXPECT_FALSE(session->offline());
    EXPECT_EQ(session->error(), "");
    EXPECT_EQ(session->user()->nickname, "Mina K.");

    // The record expires while the service is away: awaiting verification, token kept.
    clock->advanceSeconds(8 * 24 * 3600);
    sim.script("GET", "me", SimReply::drop(), -1);
    awaitTask(session->refresh());
    EXPECT_FALSE(session->user());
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
    OfflineAccountCache::remove();
    session->setInterpretationRunning(true);

    sim.script("GET", "me", SimReply::text(503, "", ""));
    awaitTask(session->refresh());
    EXPECT_TRUE(session->user()) << "the running interpretation keeps its account";
    EXPECT_EQ(AccountWorkspace::id(), id);
    EXPECT_TRUE(session->verificationPending());
    EXPECT_TRUE(session->offline());
    EXPECT_EQ(session->error(), verifyText);

    QSignalSpy userChanges(session.get(), &AccountSession::userChanged);
    session->setInterpretationRunning(false);
    EXPECT_FALSE(session->user());
    EXPECT_FALSE(AccountWorkspace::id());
    EXPECT_FALSE(session->verificationPending());
    EXPECT_EQ(userChanges.count(), 1);

    // A successful refresh while waiting cancels the pending sign-out.
    awaitTask(session->refresh());
    ASSERT_TRUE(session->user());
    session->setInterpretationRunning(true);
    OfflineAccountCache::remove();
    sim.script("GET", "me", SimReply::text(503, "", ""));
    awaitTask(session->refresh());
    EXPECT_TRUE(session->verificationPending());
    awaitTask(session->refresh());
    EXPECT_FALSE(session->verificationPending());
    session->setInterpretationRunning(false);
    EXPECT_TRUE(session->user());
}

TEST_F(AccountSessionTest, ACancelledRefreshIsNoOutcome) {
    auto session = signedIn(sampleUser());
    const AccountUser current = *session->user();
    OfflineAccountCache::remove();
    sim.script("GET", "me", SimReply::hang());
    CancellationSource cancel;
    auto refresh = session->refresh(cancel.token());
    ASSERT_TRUE(waitForRequests(2));
    cancel.cancel();
    finish(refresh);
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.heldCount() == 1; }, 5000));
    auto newer = session->refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.heldCount() == 2; }, 5000));
    ASSERT_TRUE(sim.releaseHeld(1)); // the newer one succeeds first
    finish(newer);
    ASSERT_TRUE(sim.answerHeld(0, SimReply::text(500, "", "")));
    finish(older);
    EXPECT_TRUE(session->user());
    EXPECT_FALSE(session->offline()) << "the late failure is not applied";
    EXPECT_EQ(session->error(), "");

    // In order, both outcomes apply: the later failure wins.
    sim.script("GET", "me", SimReply::held(), 2);
    auto first = session->refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.heldCount() == 1; }, 5000));
    auto second = session->refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.heldCount() == 2; }, 5000));
    ASSERT_TRUE(sim.releaseHeld(0));
    finish(first);
    ASSERT_TRUE(sim.answerHeld(0, SimReply::text(500, "", "")));
    finish(second);
    EXPECT_TRUE(session->offline());
    EXPECT_EQ(session->error(), offlineText);
    EXPECT_TRUE(session->user()) << "the record saved by the first keeps the user offline";
}

TEST_F(AccountSessionTest, OutcomesForAnotherTokenAreDiscarded) {
    for (bool success : {true, false}) {
        SCOPED_TRACE(success ? "reply" : "failure");
        sim.clearRequests();
        auto session = signedIn(sampleUser());
        sim.script("GET", "me", SimReply::held());
        auto refresh = session->refresh();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sim.heldCount() == 1; }, 5000));
        awaitTask(session->logout());
        if (success)
            sim.releaseHeld(0);
        else
            sim.answerHeld(0, SimReply::text(500, "", ""));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.heldCount() == 1; }, 5000));
    const QJsonObject other = sampleUser("New");
    const QString otherToken = accounts.add(other);
    const auto accepted = awaitTask(session->accept(
        AuthReply{otherToken,
                  *AccountUser::fromJson(accounts.recordFor(other["id"].toString(), otherToken))}));
    EXPECT_FALSE(accepted);
    sim.answerHeld(0, SimReply::text(500, "", ""));
    finish(refresh);
    EXPECT_EQ(session->user()->nickname, "New");
    EXPECT_FALSE(session->offline());
    EXPECT_EQ(AccountWorkspace::id(), other["id"].toString());
}

TEST_F(AccountSessionTest, RefreshWithoutATokenOnlyMovesTheRefreshTime) {
    AccountSession session;
    QSignalSpy changes(&session, &AccountSession::userChanged);
    awaitTask(session.refresh());
    EXPECT_EQ(sim.requestCount(), 0);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(session.offline());
    EXPECT_EQ(session.error(), "");
}

TEST_F(AccountSessionTest, RefreshIfStaleWaitsEightSecondsFromTheLastStart) {
    auto session = signedIn(sampleUser());
    const int afterRestore = sim.requestCount();
    clock->advanceSeconds(7.9);
    awaitTask(session->refreshIfStale());
    EXPECT_EQ(sim.requestCount(), afterRestore);
    clock->advanceSeconds(0.1);
    awaitTask(session->refreshIfStale());
    EXPECT_EQ(sim.requestCount(), afterRestore + 1);
    awaitTask(session->refreshIfStale(0));
    EXPECT_EQ(sim.requestCount(), afterRestore + 2);

    // A refresh in flight counts as fresh.
    clock->advanceSeconds(60);
    sim.script("GET", "me", SimReply::held());
    auto inFlight = session->refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.heldCount() == 1; }, 5000));
    awaitTask(session->refreshIfStale());
    EXPECT_EQ(sim.requestsTo("GET", "me").size(), afterRestore + 3);
    sim.releaseHeld(0);
    finish(inFlight);
}

TEST_F(AccountSessionTest, AcceptStoresTheTokenAndCarriesTheSignInLanguage) {
    Defaults::standard().setString("parvaneInterfaceLanguage", "en-GB");
    const QJsonObject fresh = sampleUser("Fresh");
    const QString token = accounts.add(fresh);
    AccountSession session;
    awaitTask(session.restore());
    ASSERT_FALSE(session.user());
    EXPECT_FALSE(awaitTask(session.accept(AuthReply{
        token, *AccountUser::fromJson(accounts.recordFor(fresh["id"].toString(), token))})));
    EXPECT_EQ(session.token(), token);
    EXPECT_EQ(secrets->items.value(item), token.toUtf8());
    EXPECT_EQ(AccountWorkspace::id(), fresh["id"].toString());
    EXPECT_EQ(AccountWorkspace::defaults().string("parvaneInterfaceLanguage"), "en-GB");
    EXPECT_EQ(AccountWorkspace::defaults().integer("captionDefaultsVersion"), 31);
    EXPECT_TRUE(OfflineAccountCache::read(token));

    // An account that already chose its language keeps it.
    awaitTask(session.logout());
    const QJsonObject chosen = sampleUser("Chosen");
    Defaults::suite("Parvane.account." + chosen["id"].toString())
        ->setString("parvaneInterfaceLanguage", "zh-Hant");
    const QString chosenToken = accounts.add(chosen);
    EXPECT_FALSE(awaitTask(session.accept(AuthReply{
        chosenToken,
        *AccountUser::fromJson(accounts.recordFor(chosen["id"].toString(), chosenToken))})));
    EXPECT_EQ(AccountWorkspace::defaults().string("parvaneInterfaceLanguage"), "zh-Hant");
}

TEST_F(AccountSessionTest, AcceptWithAFailingKeyringChangesNothing) {
    secrets->writeFailure = Secrets::Status::unavailable;
    const QJsonObject fresh = sampleUser();
    const QString token = accounts.add(fresh);
    AccountSession session;
    const auto error = awaitTask(session.accept(AuthReply{
        token, *AccountUser::fromJson(accounts.recordFor(fresh["id"].toString(), token))}));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), "无法访问系统密钥环中的登录状态。");
    EXPECT_FALSE(session.token());
    EXPECT_FALSE(session.user());
    EXPECT_FALSE(AccountWorkspace::id());
    EXPECT_FALSE(QFileInfo::exists(OfflineAccountCache::file()));
}

TEST_F(AccountSessionTest, LogoutClearsLocalStateKeepsDataAndTellsTheService) {
    QString token;
    auto session = signedIn(sampleUser(), &token);
    const QString root = AccountWorkspace::root();
    ASSERT_TRUE(QDir().mkpath(root + "/字幕记录"));
    session->setShowProfile(true);
    session->raiseWorkspaceRevision();

    awaitTask(session->logout());
    EXPECT_FALSE(session->token());
    EXPECT_FALSE(session->user());
    EXPECT_FALSE(session->showProfile());
    EXPECT_FALSE(session->offline());
    EXPECT_FALSE(AccountWorkspace::id());
    EXPECT_TRUE(AccountWorkspace::defaults().isStandard());
    EXPECT_FALSE(secrets->items.contains(item));
    EXPECT_FALSE(QFileInfo::exists(OfflineAccountCache::file()));
    EXPECT_TRUE(QFileInfo::exists(root + "/字幕记录")) << "local data stays";
    EXPECT_EQ(session->workspaceRevision(), 1);
    ASSERT_EQ(logoutCalls(), 1);
    EXPECT_EQ(sim.requestsTo("POST", "logout").first().bearer(), token);
    EXPECT_EQ(sim.requestsTo("POST", "logout").first().header("Content-Type"), "application/json");

    // Without a token nothing is sent, and everything is still cleared.
    const int before = sim.requestCount();
    awaitTask(session->logout());
    EXPECT_EQ(sim.requestCount(), before);

    // A failing service does not matter.
    auto again = signedIn(sampleUser());
    sim.script("POST", "logout", SimReply::drop(), -1);
    awaitTask(again->logout());
    EXPECT_FALSE(again->user());
    EXPECT_EQ(again->workspaceRevision(), 0);
}

TEST_F(AccountSessionTest, SaveProfileSendsTheProfileAndAppliesTheReply) {
    QString token;
    auto session = signedIn(sampleUser(), &token);
    EXPECT_FALSE(awaitTask(session->saveProfile("Mina K.", "Year 13", {"physics", "art"}, {})));
    const SimRequest patch = sim.requestsTo("PATCH", "me").last();
    EXPECT_EQ(patch.bearer(), token);
    QStringList keys = patch.json().toObject().keys();
    keys.sort();
    EXPECT_EQ(keys, QStringList({"bio", "nickname", "tags"}));
    EXPECT_EQ(patch.json()["tags"], QJsonValue(QJsonArray{"physics", "art"}));
    EXPECT_EQ(session->user()->nickname, "Mina K.");
    EXPECT_EQ(OfflineAccountCache::read(token)->nickname, "Mina K.");

    EXPECT_FALSE(awaitTask(session->saveProfile("Mina", "", {}, QString("iVBORw0KGgo="))));
    EXPECT_EQ(sim.requestsTo("PATCH", "me").last().json()["avatar_base64"], "iVBORw0KGgo=");
    EXPECT_EQ(session->user()->avatarBase64, "iVBORw0KGgo=");

    // A reply for another account switches the workspace first.
    const QJsonObject moved = sampleUser("Moved");
    sim.script("PATCH", "me", SimReply::json(200, moved));
    EXPECT_FALSE(awaitTask(session->saveProfile("Moved", "", {}, {})));
    EXPECT_EQ(AccountWorkspace::id(), moved["id"].toString());

    sim.script("PATCH", "me", SimReply::detail(422, "昵称太长"));
    const auto refused = awaitTask(session->saveProfile("x", "", {}, {}));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->description(), "昵称太长");
    EXPECT_EQ(session->error(), "") << "a profile failure goes to the caller only";

    awaitTask(session->logout());
    const int before = sim.requestCount();
    const auto signedOut = awaitTask(session->saveProfile("x", "", {}, {}));
    ASSERT_TRUE(signedOut);
    EXPECT_EQ(signedOut->description(), signInAgainText);
    EXPECT_EQ(sim.requestCount(), before);
}

TEST_F(AccountSessionTest, ProfessionalTicketSendsTheLanguagesPlatformAndFirstHundredKeywords) {
    QString token;
    auto session = signedIn(sampleUser(), &token);
    QStringList many;
    for (int i = 0; i < 150; ++i)
        many.append(QStringLiteral("word%1").arg(i));
    struct Case {
        QStringList keywords;
        QJsonArray sent;
    };
    const Case cases[] = {
        {many, QJsonArray::fromStringList(many.mid(0, 100))},
        {many.mid(0, 100), QJsonArray::fromStringList(many.mid(0, 100))},
        {{"熵", "enthalpy"}, QJsonArray{"熵", "enthalpy"}},
        {{}, QJsonArray{}},
    };
    for (const Case& c : cases) {
        const auto ticket = awaitTask(session->professionalTicket("en", "zh-Hant", c.keywords));
        ASSERT_TRUE(ticket) << ticket.error().description().toStdString();
        EXPECT_EQ(ticket.value(), accounts.tickets().last());
        const SimRequest request = sim.requestsTo("POST", "pro/session").last();
        EXPECT_EQ(request.bearer(), token);
        const QJsonObject body = request.json().toObject();
        EXPECT_EQ(body.size(), 4);
        EXPECT_EQ(body["source"], "en");
        EXPECT_EQ(body["target"], "zh-Hant");
        EXPECT_EQ(body["platform"], "linux");
        EXPECT_EQ(body["hot_words"], QJsonValue(c.sent));
    }

    sim.script("POST", "pro/session", SimReply::detail(402, "需要专业版"));
    const auto refused = awaitTask(session->professionalTicket("en", "zh", {}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().httpStatus(), 402);

    awaitTask(session->logout());
    const auto signedOut = awaitTask(session->professionalTicket("en", "zh", {}));
    ASSERT_FALSE(signedOut);
    EXPECT_EQ(signedOut.error().description(), "请先登录。");
    Defaults::standard().setString("parvaneInterfaceLanguage", "en-GB");
    EXPECT_EQ(signedOut.error().description(), "Sign in first.");
    Defaults::standard().remove("parvaneInterfaceLanguage");
}

TEST_F(AccountSessionTest, SessionTextsInEachInterfaceLanguage) {
    struct Case {
        const char* language;
        QString offline;
        QString verify;
        QString again;
    };
    const Case cases[] = {
        {"zh-Hans", offlineText, verifyText, signInAgainText},
        {"zh-Hant", "當前離線，本地同傳可繼續使用。", "需要聯網驗證賬號後才能繼續。",
         "請重新登錄。"},
        {"en-GB", "Offline. On-device interpretation remains available.",
         "Connect to verify your account before continuing.", "Please sign in again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        TemporaryHome rowHome;
        secrets->items.clear();
        Defaults::standard().setString("parvaneInterfaceLanguage", c.language);
        QString token;
        const QJsonObject user = sampleUser();
        auto session = signedIn(user, &token);
        // The account's own store decides once it is active.
        AccountWorkspace::defaults().setString("parvaneInterfaceLanguage", c.language);

        sim.script("GET", "me", SimReply::text(500, "", ""));
        awaitTask(session->refresh());
        EXPECT_EQ(session->error(), c.offline);

        OfflineAccountCache::remove();
        sim.script("GET", "me", SimReply::text(500, "", ""));
        awaitTask(session->refresh());
        EXPECT_EQ(session->error(), c.verify);

        sim.script("GET", "me", SimReply::detail(401, "x"));
        awaitTask(session->refresh());
        EXPECT_EQ(session->error(), c.again);
    }
}

TEST_F(AccountSessionTest, FieldsNotifyOnlyWhenTheyChange) {
    AccountSession session;
    QSignalSpy profile(&session, &AccountSession::showProfileChanged);
    session.setShowProfile(false);
    session.setShowProfile(true);
    session.setShowProfile(true);
    EXPECT_EQ(profile.count(), 1);
    QSignalSpy restoring(&session, &AccountSession::restoringChanged);
    awaitTask(session.restore());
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
    session.reset();
    finish(refresh);
    EXPECT_TRUE(AccountWorkspace::id()) << "nothing changed after the session went";
}
