// The profile in the window: the sidebar's account row opens it over the main window, an
// import under it rebuilds the main window while the sheet stays, Done takes it down.
#include "account/views/DataTransferSheet.h"
#include "account/views/ProfileSheet.h"
#include "app/AccountRoot.h"
#include "app/AppFixture.h"
#include "app/ContentView.h"
#include "app/Sidebar.h"
#include "app/Tallowmere.h"
#include "support/FakeFileChooser.h"
#include "support/Screenshot.h"
#include "support/Wait.h"
#include "workspace/AccountWorkspace.h"
#include "workspace/Preferences.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace parvane;
using namespace parvane::testing;

namespace {

class ProfileWiringTest : public AppFixture {
protected:
    void TearDown() override {
        window.reset();
        settle();
    }
    std::unique_ptr<QWidget> window;
    support::FakeDesktopScope desktop;
};

} // namespace

TEST_F(ProfileWiringTest, TheAccountRowOpensTheProfileAndAnImportRebuildsTheWindowUnderIt) {
    ASSERT_TRUE(showSignedIn(window));
    AccountRoot* root = Tallowmere::root(window.get());
    SidebarRow* row = root->contentView()->sidebar()->accountRow();
    ASSERT_TRUE(row->isEnabled());
    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_TRUE(root->account().showProfile());
    ProfileSheet* sheet = root->profileSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(support::waitFor([&] { return sheet->isVisible(); }));
    support::grabToPng(window.get(), "profile-over-main-window");

    // Export, then import the same archive: the main window is built again, the sheets stay.
    QTest::mouseClick(sheet->transferButton(), Qt::LeftButton);
    ASSERT_TRUE(
        support::waitFor([&] { return sheet->transfer() && sheet->transfer()->isVisible(); }));
    DataTransferSheet* transfer = sheet->transfer();
    desktop.files->answers = {home.path() + "/export.json"};
    transfer->exportData();
    const QString identity = root->identity();
    transfer->transfer().chooseImport(home.path() + "/export.json");
    transfer->transfer().confirmImport();
    EXPECT_EQ(transfer->transfer().failure(), "");
    EXPECT_NE(root->identity(), identity);
    EXPECT_EQ(root->profileSheet(), sheet);
    EXPECT_TRUE(transfer->isVisible());
    transfer->reject();

    sheet->reject();
    EXPECT_FALSE(root->account().showProfile());
    EXPECT_FALSE(root->profileSheet());
}

// The profile sheet belongs to the account root, above the main window: it and the windows it
// opens (the sign-out alert, the data transfer sheet) are drawn in the main window's theme and
// interface language all the same.
TEST_F(ProfileWiringTest, TheProfileAndItsWindowsTakeTheMainWindowsAppearance) {
    ASSERT_TRUE(showSignedIn(window));
    AccountRoot* root = Tallowmere::root(window.get());
    Defaults store = AccountWorkspace::defaults();
    Preferences::write(store, Preferences::captionTheme, CaptionTheme::dark);
    Preferences::write(store, Preferences::interfaceLanguage, InterfaceLanguage::english);
    ContentView* view = root->contentView();
    ASSERT_LT(view->palette().color(QPalette::Window).lightness(), 128);

    QTest::mouseClick(view->sidebar()->accountRow(), Qt::LeftButton);
    ProfileSheet* sheet = root->profileSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(support::waitFor([&] { return sheet->isVisible(); }));
    EXPECT_EQ(sheet->palette().color(QPalette::Window), view->palette().color(QPalette::Window));
    EXPECT_EQ(sheet->palette().color(QPalette::WindowText),
              view->palette().color(QPalette::WindowText));
    EXPECT_EQ(sheet->locale(), view->locale());

    QTest::mouseClick(sheet->signOutButton(), Qt::LeftButton);
    QMessageBox* alert = sheet->signOutAlert();
    ASSERT_TRUE(alert);
    ASSERT_TRUE(support::waitFor([&] { return alert->isVisible(); }));
    EXPECT_EQ(alert->palette().color(QPalette::Window), view->palette().color(QPalette::Window));
    support::grabToPng(sheet, "profile-sheet-dark");
    alert->reject();

    QTest::mouseClick(sheet->transferButton(), Qt::LeftButton);
    ASSERT_TRUE(
        support::waitFor([&] { return sheet->transfer() && sheet->transfer()->isVisible(); }));
    EXPECT_EQ(sheet->transfer()->palette().color(QPalette::Window),
              view->palette().color(QPalette::Window));
}
