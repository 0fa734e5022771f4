/*
 * Checks that the legacy folder and the standard defaults can be claimed once by the active
 * account, which gets copies while the originals stay as they were. Each case fills the legacy
 * side under the fixture's temporary home, calls claimLegacy() and reads the outcome back from the
 * account folder, the store, the backups and the marker file. The marker settles later calls: once
 * it exists no second account can claim, so a failed claim must leave none behind. Failures are
 * forced by a preference value or by replacing one operation of ArchiveDisk.
 */
#include "ArchiveFixture.h"

#include <QStandardPaths>

using namespace parvane;
using namespace parvane::testing;

namespace {

class LegacyClaimTest : public ArchiveFixture {
protected:
    // The temporary archive goes to the per-user runtime folder: one of this test's own.
    LegacyClaimTest() : saved_(qgetenv("XDG_RUNTIME_DIR")) {
        const QString runtime = home.path() + "/runtime";
        QDir().mkpath(runtime);
        // QStandardPaths expects the runtime folder to be open to its owner alone, mode 0700.
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    }
    // Puts the variable back for later tests in the same process. qgetenv gives an empty array for
    // an unset variable, hence the unset branch.
    ~LegacyClaimTest() override {
        if (saved_.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", saved_);
    }
    QByteArray saved_;

    QString legacy() const { return LocalAccountArchive::legacyFolder(); }
    void fillLegacy() {
        write(legacy() + "/字幕记录/" + uuid() + ".json", lessonBytes());
        write(legacy() + "/单词本/词条.json", "{\"legacy\":true}");
        // The legacy preferences live in the standard defaults, not in the legacy folder. The
        // tests look for this 26 in the account's store after a claim.
        Defaults::standard().set(Preferences::captionSize.name(), 26.0);
    }
    QStringList temporaryArchives() const {
        return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
            .entryList({"parvane-legacy-*"}, QDir::Files);
    }
};

} // namespace

TEST_F(LegacyClaimTest, OnlyAFolderOfRecordsWithoutAMarkerCanBeClaimed) {
    EXPECT_FALSE(LocalAccountArchive::canClaimLegacy());
    write(legacy() + "/单词本/词条.json", "{}");
    EXPECT_FALSE(LocalAccountArchive::canClaimLegacy()) << "a word book alone is not claimable";
    const auto refused = LocalAccountArchive::claimLegacy();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().description(), archiveErrorText);
    // The record folder alone decides: it is empty here and still makes the data claimable.
    QDir().mkpath(legacy() + "/字幕记录");
    EXPECT_TRUE(LocalAccountArchive::canClaimLegacy());
    // The legacy data is claimable at this point, so the refusal can come only from the missing
    // account.
    AccountWorkspace::activate(std::nullopt);
    EXPECT_FALSE(LocalAccountArchive::claimLegacy().ok()) << "no active account";
    EXPECT_FALSE(QFile::exists(LocalAccountArchive::claimMarker()));
}

TEST_F(LegacyClaimTest, ClaimCopiesOnceAndLeavesTheLegacyDataAsItWas) {
    fillLegacy();
    // It also gives the account a folder before the claim, which is why one backup is expected
    // below.
    put("字幕记录/mine.json", "{}"); // not a lesson name: the account's own summary-like file
    const QMap<QString, QByteArray> legacyBefore = picture(legacy());
    const QVariantMap standardBefore = [&] {
        QVariantMap map;
        for (const QString& key : Defaults::standard().keys())
            map.insert(key, Defaults::standard().object(key));
        return map;
    }();

    const auto claimed = LocalAccountArchive::claimLegacy();
    ASSERT_TRUE(claimed.ok()) << qPrintable(claimed.error().description());
    EXPECT_EQ(picture(legacy()), legacyBefore);
    EXPECT_EQ(Defaults::standard().object(Preferences::captionSize.name()),
              standardBefore.value("captionSize"));
    // Each legacy file must be at the same relative path in the account with the same bytes.
    // Folders, marked "/", have no bytes to read and are skipped.
    for (auto it = legacyBefore.begin(); it != legacyBefore.end(); ++it)
        if (it.value() != "/") {
            EXPECT_EQ(read(root() + "/" + it.key()), it.value()) << qPrintable(it.key());
        }
    EXPECT_EQ(store().object(Preferences::captionSize.name()), QVariant(26.0));
    EXPECT_EQ(backups().size(), 1) << "the account's previous folder is kept";
    EXPECT_TRUE(temporaryArchives().isEmpty());

    const QJsonObject marker =
        QJsonDocument::fromJson(read(LocalAccountArchive::claimMarker())).object();
    EXPECT_EQ(marker["account"].toString(), *AccountWorkspace::id());
    // In seconds since 1970, 1.7e9 falls in November 2023; a missing or non-numeric value reads as
    // 0 and fails.
    EXPECT_GT(marker["claimedAt"].toDouble(), 1.7e9);
    EXPECT_FALSE(LocalAccountArchive::canClaimLegacy());

    activate(QStringLiteral("9A9A9A9A-0000-4000-8000-000000000002"));
    EXPECT_FALSE(LocalAccountArchive::canClaimLegacy()) << "a second account sees no claim";
    const auto second = LocalAccountArchive::claimLegacy();
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().description(), archiveErrorText);
    // The refused claim must not even create the second account's folder.
    EXPECT_FALSE(QFile::exists(root()));
}

TEST_F(LegacyClaimTest, AFailedClaimLeavesNoMarkerAndCanBeTriedAgain) {
    fillLegacy();
    // This value alone makes the claim fail: with 20 in its place and the same records, the last
    // claim of this test succeeds.
    Defaults::standard().set(Preferences::desktopFontSize.name(), 40.0);
    auto failed = LocalAccountArchive::claimLegacy();
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().description(), archiveErrorText);
    EXPECT_FALSE(QFile::exists(LocalAccountArchive::claimMarker()));
    EXPECT_TRUE(temporaryArchives().isEmpty());
    EXPECT_FALSE(QFile::exists(root()));

    Defaults::standard().set(Preferences::desktopFontSize.name(), 20.0);
    ArchiveDisk disk = ArchiveDisk::real();
    // Only the rename is replaced, so the claim does its earlier work on the real disk and then
    // has to clean up after itself.
    disk.rename = [](const QString& from, const QString&) {
        return ArchiveResult<void>(
            ArchiveError::fileSystem(ArchiveError::Operation::move, from, EIO));
    };
    failed = LocalAccountArchive::claimLegacy(disk);
    ASSERT_FALSE(failed.ok());
    EXPECT_FALSE(QFile::exists(LocalAccountArchive::claimMarker()));
    EXPECT_TRUE(temporaryArchives().isEmpty());
    EXPECT_TRUE(LocalAccountArchive::canClaimLegacy());

    // The same legacy data goes through on the real disk, so neither failure used anything up.
    EXPECT_TRUE(LocalAccountArchive::claimLegacy().ok());
    EXPECT_TRUE(QFile::exists(LocalAccountArchive::claimMarker()));
}

// The claim is one step: a marker that cannot be written (a full disk here) leaves the
// account's records, its preferences and the backups as they were, and the data claimable.
TEST_F(LegacyClaimTest, AMarkerThatCannotBeWrittenChangesNothing) {
    fillLegacy();
    // The account gets records and preferences of its own, so there is something a half-done claim
    // could damage.
    fillWorkspace();
    const QMap<QString, QByteArray> before = picture(root());
    const QVariantMap preferencesBefore = values();
    ArchiveDisk disk = ArchiveDisk::real();
    // Other operations stay real, so the claim may already have changed the disk when this fails,
    // and must undo it.
    disk.createFile = [](const QString& path, const QByteArray&) {
        return ArchiveResult<void>(
            ArchiveError::fileSystem(ArchiveError::Operation::write, path, ENOSPC));
    };

    const auto failed = LocalAccountArchive::claimLegacy(disk);
    ASSERT_FALSE(failed.ok());
    // The disk's own error number has to reach the caller.
    EXPECT_EQ(failed.error().errorNumber(), ENOSPC);
    EXPECT_EQ(picture(root()), before);
    EXPECT_EQ(values(), preferencesBefore);
    EXPECT_TRUE(backups().isEmpty());
    EXPECT_TRUE(temporaryArchives().isEmpty());
    EXPECT_FALSE(QFile::exists(LocalAccountArchive::claimMarker()));
    EXPECT_TRUE(LocalAccountArchive::canClaimLegacy());

    ASSERT_TRUE(LocalAccountArchive::claimLegacy().ok());
    EXPECT_TRUE(QFile::exists(LocalAccountArchive::claimMarker()));
    // The claimed 26 is in the account's store only now; the failed attempt left the earlier
    // values.
    EXPECT_EQ(store().object(Preferences::captionSize.name()), QVariant(26.0));
}
