// A sign-out confirmed while a professional session runs stops the session, as the stop control
// does, and waits for it to end (its relay finish is sent and drained); when the stop lets the
// account go, the main window is taken down after the session and the window have finished telling
// each other about the stop, and the sign-in screen comes. (Before, the window cleared the
// account's running flag from inside the session's own change signal: the sign-out then
// deleted the window and the session while both were still in that signal. And the session
// went on after the confirmation until the user stopped it, signing out only then.)
#include "AppFixture.h"
#include "RelaySim.h"
#include "account/views/ProfileSheet.h"
#include "app/AccountRoot.h"
#include "app/ContentView.h"
#include "app/Tallowmere.h"
#include "app/live/LivePage.h"
#include "engine/CaptionModel.h"
#include "engine/LiveSession.h"
#include "support/PulseServer.h"
#include "support/RelayScripts.h"
#include "support/Wait.h"
#include "workspace/Preferences.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace parvane;
using namespace parvane::testing;

namespace {

class SignOutAfterSession : public RelayAppFixture {
protected:
    void SetUp() override {
        useRelay();
        if (HasFatalFailure())
            return;
        support::scriptPlantsSession(relay);
    }
    void TearDown() override {
        window.reset();
        settle();
    }

    std::unique_ptr<QWidget> window;
};

TEST_F(SignOutAfterSession, TheSignOutWaitingForASessionTakesTheWindowDownAfterTheStop) {
    ASSERT_TRUE(showSignedIn(window));
    AccountRoot* root = Tallowmere::root(window.get());
    chooseProfessionalFromTheMicrophone();

    QPointer<ContentView> view = root->contentView();
    QPointer<LiveSession> live = &view->livePage()->session();
    live->start();
    ASSERT_TRUE(support::runClockUntil(
        *clock.clock, [&] { return view && view->model().captions().size() == 1; }, 10000));

    // Sign out from the profile sheet, confirming the alert: the session is still running, so
    // the account stays until it ends.
    root->account().setShowProfile(true);
    ASSERT_TRUE(support::waitFor([&] { return root->profileSheet() != nullptr; }));
    root->profileSheet()->signOutButton()->click();
    QMessageBox* alert = root->profileSheet()->signOutAlert();
    ASSERT_TRUE(alert);
    QAbstractButton* confirm = nullptr;
    for (QAbstractButton* button : alert->buttons())
        if (alert->buttonRole(button) == QMessageBox::AcceptRole)
            confirm = button;
    ASSERT_TRUE(confirm);
    confirm->click();
    EXPECT_EQ(root->content(), AccountRoot::Content::main) << "the session finishes first";
    EXPECT_TRUE(root->account().user().has_value());
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->model().stopRequested()) << "the confirmed sign-out stops the session";

    EXPECT_TRUE(support::runClockUntil(
        *clock.clock, [&] { return root->content() == AccountRoot::Content::signIn; }, 10000));
    EXPECT_FALSE(root->account().user().has_value());
    EXPECT_TRUE(view.isNull()) << "the main window went";
    EXPECT_TRUE(live.isNull()) << "the session went with it";
    // The next events run cleanly on what is left.
    settle();
    EXPECT_EQ(root->content(), AccountRoot::Content::signIn);
}

} // namespace
