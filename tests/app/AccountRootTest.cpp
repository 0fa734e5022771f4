// The window's root against the loopback service: connecting, the sign-in view, a code
// sign-in into the main window, a refused token, awaiting verification and its 60 s refresh,
// and the main window's identity.
#include "app/AccountRoot.h"

#include "AppFixture.h"
#include "SignInSim.h"
#include "account/views/SignInView.h"
#include "app/Sidebar.h"
#include "app/Tallowmere.h"
#include "notices/views/UpdateWindow.h"
#include "pages/settings/SettingsPage.h"
#include "platform/Defaults.h"
#include "support/Screenshot.h"
#include "support/Wait.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace parvane;
using namespace parvane::testing;
using parvane::support::awaitTask;
using parvane::support::grabToPng;

namespace {

// Tests here put tokens, accounts and scripted replies in place first, then call `make()`, show
// the window and wait on the root's content. The order matters because the root acts on what it
// finds as it starts.
class AccountRootTest : public AppFixture {
protected:
    AccountRootTest() {
        // The lambda asks for the current clock on each call, so the sign-in simulator moves with
        // the fake clock when a test advances it; a time captured here would stay fixed.
        signIn.setClock([] { return Clock::current()->now().unixSeconds(); });
    }
    void TearDown() override {
        // The window is destroyed while the simulators it talks to still exist, and the short
        // event loop run after it lets leftover replies and deferred deletions finish before the
        // fixture itself is torn down.
        window.reset();
        settle();
    }

    // `window` owns everything; `root` is only a borrowed pointer into it and dangles once
    // `window` is reset. The window comes back unshown, so a test can look at the state before
    // `show()`.
    AccountRoot& make() {
        window = Tallowmere::makeWindow();
        root = Tallowmere::root(window.get());
        return *root;
    }
    // Polls through the event loop and returns false if the content never comes, hence the ASSERT
    // around its callers. It dereferences `root`, so `make()` must have run.
    bool waitFor(AccountRoot::Content content) {
        return support::waitFor([&] { return root->content() == content; });
    }

    sim::SignInSim signIn{sim, accounts};
    std::unique_ptr<QWidget> window;
    AccountRoot* root = nullptr;
};

TEST_F(AccountRootTest, WithoutATokenConnectingGivesWayToTheSignInView) {
    make();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Parvane"));
    EXPECT_EQ(window->objectName(), QStringLiteral("captions"));
    EXPECT_EQ(window->size(), QSize(1040, 720));
    // Checked before the test runs the event loop, while the connecting view is still in place;
    // after `show()` and the wait below it has already given way.
    EXPECT_EQ(root->content(), AccountRoot::Content::connecting);
    auto* label = root->connectingView()->findChild<QLabel*>(QStringLiteral("connectingLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("正在连接账号服务…"));
    EXPECT_EQ(label->parentWidget()->size(), QSize(600, 440));
    grabToPng(window.get(), QStringLiteral("app-root-connecting"));

    window->show();
    ASSERT_TRUE(waitFor(AccountRoot::Content::signIn));
    EXPECT_NE(qobject_cast<SignInView*>(root->signInView()), nullptr);
    EXPECT_EQ(root->contentView(), nullptr);
    // With no token stored there is no account to verify, so the sign-in view has to come without
    // a single profile request.
    EXPECT_EQ(requests("GET", "me"), 0);

    // The footer's update button asks the updater for a check.
    auto* update = root->signInView()->findChild<QPushButton*>(QStringLiteral("updateButton"));
    ASSERT_NE(update, nullptr);
    EXPECT_TRUE(update->isVisible());
    update->click();
    ASSERT_NE(UpdateWindow::current(), nullptr);
    EXPECT_TRUE(UpdateWindow::current()->isVisible());
    // `TearDown()` resets only the main window, so this second window, reached through a static
    // accessor, is closed here.
    UpdateWindow::current()->close();
}

TEST_F(AccountRootTest, CodeSignInOpensTheMainWindow) {
    const QString mina = QStringLiteral("mina@example.org");
    const QString id = signIn.addAccount(mina, QStringLiteral("lesson2026"),
                                         QJsonObject{{QStringLiteral("nickname"), "Mina"}});
    make();
    window->show();
    ASSERT_TRUE(waitFor(AccountRoot::Content::signIn));
    auto* view = qobject_cast<SignInView*>(root->signInView());
    ASSERT_NE(view, nullptr);
    AccountLogin& login = view->login();
    login.setEmail(mina);
    // Starts the route that needs no password: first the human check, then the mailed code, with
    // `advance()` submitting each step in turn.
    login.codeSignIn();
    ASSERT_EQ(login.step(), LoginStep::human);
    // The view loads the image itself when the step opens.
    ASSERT_TRUE(support::waitFor([&] { return login.challenge() && !login.busy(); }));
    // The simulator gives the answer for the challenge it issued last, which is why the wait above
    // must see a challenge before the id is read.
    login.setHuman(signIn.challengeAnswer(signIn.lastChallengeId()));
    awaitTask(login.advance());
    ASSERT_EQ(login.step(), LoginStep::code) << login.error().toStdString();
    grabToPng(window.get(), QStringLiteral("app-root-sign-in-code"));
    // The code is read from the simulated mailbox only after the login has reached the code step,
    // since the earlier `advance()` is what gets it sent.
    login.setCode(signIn.lastMail(mina).code);
    awaitTask(login.advance());

    ASSERT_TRUE(waitFor(AccountRoot::Content::main)) << login.error().toStdString();
    ASSERT_NE(root->contentView(), nullptr);
    // The identity is the account id, a colon and the workspace revision; a fresh sign-in has
    // revision 0, so an id of "abc" would give "abc:0".
    EXPECT_EQ(root->identity(), id + QStringLiteral(":0"));
    EXPECT_EQ(AccountWorkspace::id(), id);
    settle();
    grabToPng(window.get(), QStringLiteral("app-root-signed-in"));
}

TEST_F(AccountRootTest, RefusedTokenAtStartEndsAtSignInAfterTheSignOut) {
    const QString token = storeToken(user);
    accounts.revoke(token);
    // Holding the logout reply freezes the moment between the refused token and the finished
    // sign-out, so that the content in between can be checked.
    sim.script("POST", QStringLiteral("logout"), sim::SimReply::held());
    make();
    window->show();
    ASSERT_TRUE(waitForCount("POST", "logout", 1));
    settle();
    EXPECT_EQ(root->content(), AccountRoot::Content::connecting) << "until the sign-out ends";
    ASSERT_TRUE(sim.answerHeld(0, sim::SimReply::json(200, QJsonObject{{"ok", true}})));
    ASSERT_TRUE(waitFor(AccountRoot::Content::signIn));
    EXPECT_EQ(root->contentView(), nullptr);
    EXPECT_FALSE(root->account().token());
}

TEST_F(AccountRootTest, AwaitingVerificationRefreshesEverySixtySecondsAndOnActivation) {
    storeToken(user);
    sim.script("GET", QStringLiteral("me"), sim::SimReply::detail(500, QStringLiteral("忙")), 100);
    make();
    window->show();
    ASSERT_TRUE(waitFor(AccountRoot::Content::signIn));
    // A 500 is a failure of the service and not a refusal of the token, so the token is kept,
    // unlike in the revoked case above.
    ASSERT_TRUE(root->account().token()) << "the token waits for a verification";
    settle();
    // The restore's GET "me", and one more when the window's showing made the application
    // active.
    const int atStart = requests("GET", "me");
    ASSERT_GE(atStart, 1);

    // At 59.5 s no refresh may come; the further 0.5 s makes exactly 60 s. `settle()` waits in
    // real time and leaves the fake clock alone, so it cannot bring the refresh nearer.
    clock->advanceSeconds(59.5);
    settle();
    EXPECT_EQ(requests("GET", "me"), atStart);
    clock->advanceSeconds(0.5);
    ASSERT_TRUE(waitForCount("GET", "me", atStart + 1));
    settle();
    EXPECT_EQ(root->content(), AccountRoot::Content::signIn);

    // Activation adds one refresh of its own; the service answers again.
    sim.clearScripts();
    root->applicationBecameActive();
    ASSERT_TRUE(waitFor(AccountRoot::Content::main));
    // If `atStart` was 1, the timer made it 2 and the activation 3. The fake clock has not moved
    // since the timed refresh, so no other timed one can be in the count.
    EXPECT_EQ(requests("GET", "me"), atStart + 2);
}

TEST_F(AccountRootTest, IdentityDecidesWhenTheMainWindowIsMadeAnew) {
    storeToken(user);
    make();
    window->show();
    ASSERT_TRUE(waitFor(AccountRoot::Content::main));
    // A `QPointer` turns null when its object is deleted, which lets the test tell a replaced
    // window from a kept one without touching freed memory.
    QPointer<ContentView> first = root->contentView();
    const QString id = user.value("id").toString();
    EXPECT_EQ(root->identity(), id + QStringLiteral(":0"));

    // A refresh that returns the same account keeps the window.
    awaitTask(root->account().refresh());
    EXPECT_EQ(root->contentView(), first.data());

    // An import raises the revision: a new window for the same user.
    root->account().raiseWorkspaceRevision();
    // There is no wait after the revision is raised, so the old window must be destroyed and the
    // new one made within that call.
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(root->contentView(), nullptr);
    EXPECT_EQ(root->identity(), id + QStringLiteral(":1"));

    // Signing out shows the sign-in view and lets the window go.
    QPointer<ContentView> second = root->contentView();
    awaitTask(root->account().logout());
    EXPECT_EQ(root->content(), AccountRoot::Content::signIn);
    EXPECT_TRUE(second.isNull());
}

// A damaged preference file has been moved aside by the time the window shows: the user is
// told once, in the alert's own text, where the original was kept.
TEST_F(AccountRootTest, ASetAsidePreferenceFileIsReportedOnceWithWhereItWasKept) {
    const QString path = home.configHome() + QStringLiteral("/Parvane/Parvane.plist");
    // The reset comes before the damaged file is written, so that the `Defaults::standard()` call
    // below reads the file from disk instead of reusing preferences loaded earlier.
    Defaults::resetForTesting();
    QDir().mkpath(home.configHome() + QStringLiteral("/Parvane"));
    QFile damaged(path);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a property list");
    // Closing flushes the bytes; without it the preferences could be read while the file is still
    // empty.
    damaged.close();
    ASSERT_EQ(Defaults::standard().setAsideFile(), path + QStringLiteral(".unreadable"));

    make();
    window->show();
    ASSERT_TRUE(waitFor(AccountRoot::Content::signIn));
    const QList<QMessageBox*> alerts =
        root->findChildren<QMessageBox*>(QStringLiteral("setAsidePreferencesAlert"));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.front()->text(), QStringLiteral("偏好设置文件无法读取，已改用默认设置"));
    EXPECT_EQ(alerts.front()->informativeText(),
              QStringLiteral("原文件已保存为 %1。").arg(path + QStringLiteral(".unreadable")));
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral(".unreadable")));
    grabToPng(alerts.front(), QStringLiteral("app-root-preferences-set-aside"));
    alerts.front()->accept();
    // Lets the event loop carry out the alert's deletion; the search after it proves the alert is
    // gone from the root and not merely hidden.
    settle();
    EXPECT_TRUE(
        root->findChildren<QMessageBox*>(QStringLiteral("setAsidePreferencesAlert")).isEmpty());
}

// Signing out from the profile sheet, opened from the sidebar's account row or from the
// settings page's account card, while the service answers the logout, fails it or never
// answers: each time the sign-in view comes, the token leaves the keyring and the service
// was told.
struct SignOutRoad {
    // Used as the test's name suffix, so it must be unique among the roads and hold only letters,
    // digits or underscores.
    const char* name;
    bool fromSettings;
    sim::SimReply logoutReply;
};

// GoogleTest finds this overload through the type's namespace and prints the road's name in
// failures instead of the raw bytes of the struct.
void PrintTo(const SignOutRoad& road, std::ostream* out) {
    *out << road.name;
}

class AccountRootSignOutTest : public AccountRootTest,
                               public ::testing::WithParamInterface<SignOutRoad> {};

TEST_P(AccountRootSignOutTest, EndsAtTheSignInViewWithTheTokenGone) {
    const SignOutRoad& road = GetParam();
    storeToken(user);
    sim.script("POST", QStringLiteral("logout"), road.logoutReply);
    make();
    window->show();
    ASSERT_TRUE(waitFor(AccountRoot::Content::main));
    ContentView* content = root->contentView();
    ASSERT_NE(content, nullptr);

    if (road.fromSettings) {
        content->setPage(Page::settings);
        auto* settings = qobject_cast<SettingsPage*>(content->currentPageWidget());
        ASSERT_NE(settings, nullptr);
        // The account pane is selected before the lookup because the button that opens the profile
        // sits on that pane's card.
        settings->settings().setPane(PreferencePage::account);
        auto* open = settings->findChild<QPushButton*>(QStringLiteral("openProfile"));
        ASSERT_NE(open, nullptr);
        open->click();
    } else {
        auto* row = content->sidebar()->findChild<QAbstractButton*>(QStringLiteral("accountRow"));
        ASSERT_NE(row, nullptr);
        row->click();
    }
    // Both ways in meet at the same sheet. It is held by `QPointer` because the sign-out is
    // expected to delete it, and the last checks ask whether it did.
    QPointer<ProfileSheet> sheet = root->profileSheet();
    ASSERT_FALSE(sheet.isNull());
    ASSERT_TRUE(support::waitFor([&] { return sheet->isVisible(); }));

    sheet->signOutButton()->click();
    // The alert is fetched right after the click, which works only because the click returns while
    // the alert is still open.
    QMessageBox* alert = sheet->signOutAlert();
    ASSERT_NE(alert, nullptr);
    QAbstractButton* out = nullptr;
    // The confirming button is found by its role, so the order of the buttons does not matter; its
    // text is checked separately.
    for (QAbstractButton* button : alert->buttons())
        if (alert->buttonRole(button) == QMessageBox::AcceptRole)
            out = button;
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->text(), QStringLiteral("退出"));
    out->click();

    ASSERT_TRUE(waitFor(AccountRoot::Content::signIn));
    EXPECT_EQ(root->profileSheet(), nullptr);
    EXPECT_EQ(root->contentView(), nullptr);
    EXPECT_FALSE(root->account().token());
    EXPECT_FALSE(root->account().showProfile());
    // This waits for the request to arrive, not for its answer, so the hanging roads pass too: the
    // sign-in view must not depend on the service replying.
    ASSERT_TRUE(waitForCount("POST", "logout", 1)) << "the service is told";
    // Polled because the token may leave the keyring a little after the sign-in view appears.
    EXPECT_TRUE(support::waitFor([&] { return secrets->items.isEmpty(); }))
        << "the token left the keyring";
    EXPECT_TRUE(sheet.isNull()) << "the sheet went with the sign-out";
    EXPECT_EQ(root->content(), AccountRoot::Content::signIn);
}

// Two ways to the sheet times three logout outcomes give six tests; the first ends in
// `/SidebarAnswered`, from the name generator at the end.
INSTANTIATE_TEST_SUITE_P(
    Roads, AccountRootSignOutTest,
    ::testing::Values(
        SignOutRoad{"SidebarAnswered", false, sim::SimReply::json(200, QJsonObject{{"ok", true}})},
        SignOutRoad{"SidebarFailed", false, sim::SimReply::detail(500, QStringLiteral("忙"))},
        SignOutRoad{"SidebarHanging", false, sim::SimReply::hang()},
        SignOutRoad{"SettingsAnswered", true, sim::SimReply::json(200, QJsonObject{{"ok", true}})},
        SignOutRoad{"SettingsFailed", true, sim::SimReply::detail(500, QStringLiteral("忙"))},
        SignOutRoad{"SettingsHanging", true, sim::SimReply::hang()}),
    [](const ::testing::TestParamInfo<SignOutRoad>& info) { return std::string(info.param.name); });

} // namespace
