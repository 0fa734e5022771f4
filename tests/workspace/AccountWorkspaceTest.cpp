/*
 * Checks how the active account decides the folder and the settings store in use, and when
 * one-time default values are written. activate() switches the account, while configure() switches
 * it and also applies the desktop and caption blocks that are due. Each block has a version mark
 * in the account's own store, and that mark decides whether the block runs. The tests work in a
 * temporary home and reach an account's store either through defaults() or by its suite name.
 */
#include "workspace/AccountWorkspace.h"

#include "support/TemporaryHome.h"
#include "workspace/Preferences.h"

#include <QFileInfo>
#include <QSet>
#include <QUuid>
#include <gtest/gtest.h>

using namespace parvane;
using parvane::support::TemporaryHome;

namespace {

// GoogleTest builds a new fixture for each test, so each one gets a random id whose store holds
// nothing from another test.
class AccountWorkspaceTest : public ::testing::Test {
protected:
    TemporaryHome home;
    const QString id = uuidString(QUuid::createUuid());
};

} // namespace

TEST_F(AccountWorkspaceTest, WithoutAnAccountTheUnauthenticatedFolderAndStandardStoreAreUsed) {
    EXPECT_FALSE(AccountWorkspace::id());
    EXPECT_EQ(AccountWorkspace::root(), home.dataHome() + "/Parvane/Unauthenticated");
    EXPECT_TRUE(AccountWorkspace::defaults().isStandard());

    // The same three answers are expected again after an account was active and then given up.
    AccountWorkspace::activate(id);
    AccountWorkspace::activate(std::nullopt);
    EXPECT_FALSE(AccountWorkspace::id());
    EXPECT_EQ(AccountWorkspace::root(), home.dataHome() + "/Parvane/Unauthenticated");
    EXPECT_TRUE(AccountWorkspace::defaults().isStandard());
}

TEST_F(AccountWorkspaceTest, AnActiveAccountHasItsOwnFolderAndSuite) {
    AccountWorkspace::activate(id);
    EXPECT_EQ(AccountWorkspace::id(), id);
    EXPECT_EQ(AccountWorkspace::root(), home.dataHome() + "/Parvane/Accounts/" + id);
    Defaults store = AccountWorkspace::defaults();
    EXPECT_FALSE(store.isStandard());
    EXPECT_EQ(store.suiteName(), "Parvane.account." + id);
    EXPECT_FALSE(QFileInfo::exists(AccountWorkspace::root())) << "root creates nothing";

    // A kept store stays with the account that was active when it was asked for.
    store.setString("keywordText", "optics");
    AccountWorkspace::activate(uuidString(QUuid::createUuid()));
    EXPECT_EQ(store.string("keywordText"), "optics");
    // The newly activated account has its own store, so the text written for the first one is
    // absent here.
    EXPECT_FALSE(AccountWorkspace::defaults().string("keywordText"));
}

TEST_F(AccountWorkspaceTest, AnIdThatIsNotOneFolderNameGivesTheUnauthenticatedFolder) {
    // Joined to the accounts folder, none of these would name a single folder directly inside it:
    // ".." is its parent and "../x" a neighbour.
    for (const QString& bad : {QString(""), QString("."), QString(".."), QString("a/b"),
                               QString("../x"), QString("/")}) {
        AccountWorkspace::activate(bad);
        EXPECT_EQ(AccountWorkspace::root(), home.dataHome() + "/Parvane/Unauthenticated")
            << bad.toStdString();
    }
    // A suite name that cannot be a file name falls back to the standard store.
    AccountWorkspace::activate(QStringLiteral("a/b"));
    EXPECT_TRUE(AccountWorkspace::defaults().isStandard());
}

TEST_F(AccountWorkspaceTest, ConfigureAppliesBothOneTimeBlocksOnceToAnEmptyStore) {
    // The id is new, so neither mark is stored and both blocks are due.
    AccountWorkspace::configure(id);
    EXPECT_EQ(AccountWorkspace::id(), id);
    Defaults store = AccountWorkspace::defaults();
    EXPECT_EQ(store.suiteName(), "Parvane.account." + id);
    EXPECT_EQ(store.object("desktopCompactWidth"), QVariant(680.0));
    EXPECT_EQ(store.object("desktopCompactHeight"), QVariant(125.0));
    EXPECT_EQ(store.object("desktopBackgroundOpacity"), QVariant(0.35));
    // Each block stores its mark along with its values, 65 for the desktop and 31 for the
    // captions. The marks are what keep the second configure() below from writing again.
    EXPECT_EQ(store.object("desktopDefaultsVersion"), QVariant(qint64(65)));
    EXPECT_EQ(store.object("captionSize"), QVariant(20.0));
    EXPECT_EQ(store.object("desktopCaptionCount"), QVariant(qint64(3)));
    EXPECT_EQ(store.object("captionDefaultsVersion"), QVariant(qint64(31)));

    // A second activation leaves the user's later choices alone.
    store.setReal("desktopCompactWidth", 900);
    store.setReal("captionSize", 28);
    AccountWorkspace::configure(id);
    EXPECT_EQ(store.real("desktopCompactWidth"), 900);
    EXPECT_EQ(store.real("captionSize"), 28);
}

TEST_F(AccountWorkspaceTest, EachMarkDecidesItsOwnBlock) {
    struct Case {
        qint64 desktopMark;
        qint64 captionMark;
        bool desktopApplied;
        bool captionApplied;
    };
    // A block runs while its stored mark is below 65 or 31 respectively. In the first row the
    // desktop mark 65 is current but the caption mark 30 is not, so the caption block alone runs.
    // Marks above the current ones, 66 and 32, count as done.
    const Case cases[] = {
        {65, 30, false, true},
        {64, 31, true, false},
        {0, 0, true, true},
        {66, 32, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.desktopMark << "/" << c.captionMark);
        const QString account = uuidString(QUuid::createUuid());
        // The store is filled under its suite name before the account is activated, as if an
        // earlier run had left it.
        Defaults store = *Defaults::suite("Parvane.account." + account);
        store.setInteger("desktopDefaultsVersion", c.desktopMark);
        store.setInteger("captionDefaultsVersion", c.captionMark);
        // 500 and 28 differ from the blocks' own 680 and 20, so the values read later tell whether
        // a block ran.
        store.setReal("desktopCompactWidth", 500);
        store.setReal("captionSize", 28);

        AccountWorkspace::configure(account);
        EXPECT_EQ(store.real("desktopCompactWidth"), c.desktopApplied ? 680 : 500);
        // A higher mark is not lowered: 66 stays 66.
        EXPECT_EQ(store.integer("desktopDefaultsVersion"), c.desktopApplied ? 65 : c.desktopMark);
        EXPECT_EQ(store.real("captionSize"), c.captionApplied ? 20 : 28);
        EXPECT_EQ(store.integer("captionDefaultsVersion"), c.captionApplied ? 31 : c.captionMark);
    }
}

TEST_F(AccountWorkspaceTest, AChosenCaptionSizeWithoutTheMarkIsResetOnFirstActivation) {
    Defaults store = *Defaults::suite("Parvane.account." + id);
    store.setReal("captionSize", 28);
    // The store has a size but no mark. A missing mark counts as due, so 28 is replaced by 20.
    AccountWorkspace::configure(id);
    EXPECT_EQ(store.real("captionSize"), 20);
}

TEST_F(AccountWorkspaceTest, PreferenceKeysAreTheFixedArchiveList) {
    const QStringList& keys = Preferences::archivedKeys();
    EXPECT_EQ(keys.size(), 36);
    EXPECT_EQ(keys.first(), "translationEngine");
    EXPECT_EQ(keys.last(), "voice.zh-TW");
    // The two marks are treated differently: the caption mark belongs to the archived keys, the
    // desktop mark does not.
    EXPECT_FALSE(keys.contains("desktopDefaultsVersion"));
    EXPECT_TRUE(keys.contains("captionDefaultsVersion"));
    EXPECT_EQ(keys.indexOf("parvaneInterfaceLanguage"), 15);
    EXPECT_EQ(keys.indexOf("weeklyTimetable"), 30);
    // A set drops repeats, so it reaches the size of the list only if each key occurs once.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 36) << "no key twice";
}
