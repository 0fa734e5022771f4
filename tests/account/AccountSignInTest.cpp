// Signing in and out of the account session and its service calls: accepting a sign-in,
// logout, the profile, the professional ticket and the session's texts.
#include "AccountSessionFixture.h"
#include "QtPrinting.h"
#include "account/AccountToken.h"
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
using namespace parvane::testing;
using parvane::support::TemporaryHome;

// The language is set in the standard store while no account is active, so finding it in the
// workspace store afterwards shows that accept carried it over to the account.
TEST_F(AccountSessionTest, AcceptStoresTheTokenAndCarriesTheSignInLanguage) {
    Defaults::standard().setString("parvaneInterfaceLanguage", "en-GB");
    const QJsonObject fresh = sampleUser("Fresh");
    const QString token = accounts.add(fresh);
    AccountSession session;
    awaitTask(session.restore());
    ASSERT_FALSE(session.user());
    // accept returns an optional error, so false means success. The record is made for this very
    // token, because the offline cache refuses a record granted for another one and the read
    // further down would then find nothing.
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
    // This account's own suite gets zh-Hant before its first sign-in, while the standard store was
    // set to en-GB above. If accept copied the language without looking, the last check would read
    // en-GB.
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
    // Only the keyring write fails here. The token, the user, the workspace id and the cache file
    // must all still be unset afterwards, so accept may not touch them before the keyring has
    // taken the token.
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
    // The token is copied out at sign-in because the session no longer holds it after logout, yet
    // the logout request has to be compared with it.
    auto session = signedIn(sampleUser(), &token);
    // The root is read while the account is still active, since the workspace has no account id
    // after logout. The folder made below it stands in for the user's data.
    const QString root = AccountWorkspace::root();
    ASSERT_TRUE(QDir().mkpath(root + "/字幕记录"));
    session->setShowProfile(true);
    // This raises the revision from 0 to 1. Logout must neither reset nor raise it, so 1 is
    // expected again below, while the new session at the end of the test still reads 0.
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
    // The request carries the token that logout removes locally, so the token has to be taken for
    // the request before the session drops it.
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
    // The empty last argument means that no avatar is given. The exact key list checked below
    // shows that avatar_base64 is then left out of the body rather than sent empty.
    EXPECT_FALSE(awaitTask(session->saveProfile("Mina K.", "Year 13", {"physics", "art"}, {})));
    const SimRequest patch = sim.requestsTo("PATCH", "me").last();
    EXPECT_EQ(patch.bearer(), token);
    QStringList keys = patch.json().toObject().keys();
    keys.sort();
    EXPECT_EQ(keys, QStringList({"bio", "nickname", "tags"}));
    EXPECT_EQ(patch.json()["tags"], QJsonValue(QJsonArray{"physics", "art"}));
    EXPECT_EQ(session->user()->nickname, "Mina K.");
    // The reply has to reach the offline record as well as the session, otherwise an offline start
    // would show the old nickname.
    EXPECT_EQ(OfflineAccountCache::read(token)->nickname, "Mina K.");

    EXPECT_FALSE(awaitTask(session->saveProfile("Mina", "", {}, QString("iVBORw0KGgo="))));
    EXPECT_EQ(sim.requestsTo("PATCH", "me").last().json()["avatar_base64"], "iVBORw0KGgo=");
    EXPECT_EQ(session->user()->avatarBase64, "iVBORw0KGgo=");

    // A reply for another account switches the workspace first.
    const QJsonObject moved = sampleUser("Moved");
    // The scripted reply holds a different id from the signed-in user, so the workspace id shows
    // whether the session follows the account in the reply or stays with the old one.
    sim.script("PATCH", "me", SimReply::json(200, moved));
    EXPECT_FALSE(awaitTask(session->saveProfile("Moved", "", {}, {})));
    EXPECT_EQ(AccountWorkspace::id(), moved["id"].toString());

    // The service's detail text has to come back unchanged as the error's description, while the
    // session's own error stays empty.
    sim.script("PATCH", "me", SimReply::detail(422, "昵称太长"));
    const auto refused = awaitTask(session->saveProfile("x", "", {}, {}));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->description(), "昵称太长");
    EXPECT_EQ(session->error(), "") << "a profile failure goes to the caller only";

    awaitTask(session->logout());
    // The count is taken after logout because logout sends a request of its own. With no token
    // saveProfile must fail at once, so the count may not move.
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
    // The limit counts keywords, not characters: 150 words are cut to word0 up to word99, exactly
    // 100 pass whole, and two pass in their given order. An empty list is still sent as an empty
    // array.
    const Case cases[] = {
        {many, QJsonArray::fromStringList(many.mid(0, 100))},
        {many.mid(0, 100), QJsonArray::fromStringList(many.mid(0, 100))},
        {{"熵", "enthalpy"}, QJsonArray{"熵", "enthalpy"}},
        {{}, QJsonArray{}},
    };
    for (const Case& c : cases) {
        const auto ticket = awaitTask(session->professionalTicket("en", "zh-Hant", c.keywords));
        ASSERT_TRUE(ticket) << ticket.error().description().toStdString();
        // The same session asks for a ticket in each round, so the last ticket issued and the last
        // request recorded are the ones that belong to this case.
        EXPECT_EQ(ticket.value(), accounts.tickets().last());
        const SimRequest request = sim.requestsTo("POST", "pro/session").last();
        EXPECT_EQ(request.bearer(), token);
        const QJsonObject body = request.json().toObject();
        // Four fields and no more: source, target, platform and hot_words. The count holds for the
        // empty list too, so hot_words may not be dropped when there are no keywords.
        EXPECT_EQ(body.size(), 4);
        EXPECT_EQ(body["source"], "en");
        EXPECT_EQ(body["target"], "zh-Hant");
        EXPECT_EQ(body["platform"], "macOS") << "the fixed value the service knows";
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
    // The error object is the same one as before the language change. Its text is chosen when
    // description is called, and after logout the standard store decides the language.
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
        {"zh-Hant", "目前離線，本地同傳可繼續使用。", "需要連網驗證帳號後才能繼續。",
         "請重新登入。"},
        {"en-GB", "Offline. On-device interpretation remains available.",
         "Connect to verify your account before continuing.", "Please sign in again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // Each row gets its own home and an emptied keyring, so no token, offline record or stored
        // language from the row before can decide the outcome.
        TemporaryHome rowHome;
        secrets->items.clear();
        // The row's language goes into both stores: the account's store counts while signed in,
        // and the standard store counts again once the refused token has signed the user out.
        Defaults::standard().setString("parvaneInterfaceLanguage", c.language);
        QString token;
        const QJsonObject user = sampleUser();
        auto session = signedIn(user, &token);
        // The account's own store decides once it is active.
        AccountWorkspace::defaults().setString("parvaneInterfaceLanguage", c.language);

        // Signing in left a valid offline record, so a server error keeps the account usable and
        // gives the offline text.
        sim.script("GET", "me", SimReply::text(500, "", ""));
        awaitTask(session->refresh());
        EXPECT_EQ(session->error(), c.offline);

        // With the record gone the same server error leaves nothing to vouch for the account, so
        // the text asks for a connection instead.
        OfflineAccountCache::remove();
        sim.script("GET", "me", SimReply::text(500, "", ""));
        awaitTask(session->refresh());
        EXPECT_EQ(session->error(), c.verify);

        // A refused token signs out; the offline text stays, and what needs the token asks
        // for a new sign-in.
        sim.script("GET", "me", SimReply::detail(401, "x"));
        awaitTask(session->refresh());
        // The error read just before was the verify text, so the refresh that meets the 401 has to
        // replace it.
        EXPECT_EQ(session->error(), c.offline);
        const auto refused = awaitTask(session->saveProfile("Mina", "", {}, std::nullopt));
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->description(), c.again);
    }
}
