// The one reader of the user's data files: regular files only, opened without blocking, read
// up to a stated size; and the preference file, which reads through it.
#include "platform/DataFile.h"

#include "platform/Defaults.h"
#include "support/NonRegularFiles.h"
#include "support/TemporaryHome.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace parvane;
using namespace parvane::support;

TEST(DataFile, ReadsARegularFileUpToItsLimit) {
    QTemporaryDir base;
    const QString path = base.path() + QStringLiteral("/a");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("12345");
    // Closing writes out what QFile still buffers, so the reader finds all five bytes.
    out.close();
    // The limit is inclusive: five bytes pass a limit of 5. With a limit of 4 the read fails as a
    // whole and does not return the first four bytes.
    EXPECT_EQ(DataFile::read(path, 5).value(), QByteArray("12345"));
    EXPECT_EQ(DataFile::read(path, 4).error().error, EFBIG);
    EXPECT_TRUE(DataFile::read(base.path() + QStringLiteral("/none"), 5).error().missing());
    // A link to a regular file is followed unless the caller refuses links.
    const QString link = base.path() + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(path, link));
    EXPECT_EQ(DataFile::read(link, 5).value(), QByteArray("12345"));
    // ELOOP is also what `open` with O_NOFOLLOW gives for a link.
    EXPECT_EQ(DataFile::read(link, 5, DataFile::Links::refuse).error().error, ELOOP);
}

// An ordinary open of a pipe for reading blocks until a writer comes, so a reader that waited
// would hang this test instead of failing it.
TEST(DataFile, RefusesWhatIsNotARegularFileWithoutWaiting) {
    const struct {
        SpecialFile kind;
        int error;
    } cases[] = {
        {SpecialFile::pipe, ENOTSUP},
        {SpecialFile::deviceLink, ENOTSUP},
        {SpecialFile::folder, EISDIR},
        {SpecialFile::oversized, EFBIG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(nameOf(c.kind));
        QTemporaryDir base;
        const QString path = base.path() + QStringLiteral("/file");
        ASSERT_TRUE(makeSpecialFile(path, c.kind, 1000));
        const auto bytes = DataFile::read(path, 1000);
        ASSERT_FALSE(bytes);
        EXPECT_EQ(bytes.error().error, c.error);
        // A refused file must not look like an absent one, or a caller could not tell the two
        // apart.
        EXPECT_FALSE(bytes.error().missing());
        // Reading only refuses; the entry is still there afterwards, and of the same kind.
        EXPECT_TRUE(specialFileStands(path, c.kind));
    }
}

TEST(DataFile, ASpecialPreferenceFileIsSetAsideAndTheSuiteStartsEmpty) {
    for (const SpecialFile kind : allSpecialFiles) {
        SCOPED_TRACE(nameOf(kind));
        TemporaryHome home;
        const QString path = home.configHome() + QStringLiteral("/Parvane/S.plist");
        ASSERT_TRUE(makeSpecialFile(path, kind, 64 * 1024 * 1024));
        // Suites stay loaded within the process, so without the reset `suite` could answer from an
        // earlier load and never meet the special file.
        Defaults::resetForTesting();
        Defaults store = *Defaults::suite(QStringLiteral("S"));
        EXPECT_TRUE(store.keys().isEmpty());
        EXPECT_EQ(store.setAsideFile(), path + QStringLiteral(".unreadable"));
        // The entry itself was moved: under the new name it is still a pipe, folder or whatever it
        // was, not a copy of its contents.
        EXPECT_TRUE(specialFileStands(path + QStringLiteral(".unreadable"), kind));
        // Done before this round's home goes away, so that the next kind starts with nothing
        // loaded.
        Defaults::resetForTesting();
    }
}

TEST(DataFile, AnInterruptedPreferenceSaveLeavesNoFileForLong) {
    TemporaryHome home;
    const QString folder = home.configHome() + QStringLiteral("/Parvane/");
    QDir().mkpath(folder);
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    // Two things must hold for a file to be removed: its name is that of the opened suite's file
    // plus a dot and six letters, and it is old. The second row is fresh, as a save still under
    // way would be. The third has seven letters, the fourth belongs to suite T, and the last is a
    // file that was set aside.
    const struct {
        const char* name;
        bool stale;
        bool removed;
    } rows[] = {
        {"S.plist.aBcDeF", true, true},      {"S.plist.QwErTy", false, false},
        {"S.plist.abcdefg", true, false},    {"T.plist.aBcDeF", true, false},
        {"S.plist.unreadable", true, false},
    };
    for (const auto& row : rows) {
        QFile file(folder + QString::fromLatin1(row.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("bplist00");
        // Without the flush, the bytes would be written on closing and set the modification time
        // back to now.
        file.flush();
        if (row.stale) {
            ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
        }
    }
    // Opening the suite is what clears the leftovers, so it must be opened anew; its values are
    // not looked at.
    Defaults::resetForTesting();
    (void)Defaults::suite(QStringLiteral("S"));
    for (const auto& row : rows)
        EXPECT_EQ(QFileInfo::exists(folder + QString::fromLatin1(row.name)), !row.removed)
            << row.name;
    Defaults::resetForTesting();
}

// A preference file that is a link (to a readable preference file elsewhere) is neither read
// nor written through: it is set aside like any unreadable file, the suite starts from its
// fallbacks, the next write makes a regular owner-only file in its place, and the file the
// link pointed to keeps its bytes. A link that comes after the load is refused by the write.
TEST(DataFile, APreferenceFileThatIsALinkIsSetAsideAndNeverWrittenThrough) {
    TemporaryHome home;
    QTemporaryDir outside;
    Defaults::resetForTesting();
    // The link's target is made by the store itself, so it would load well if followed. The link
    // is then the only reason for setting it aside.
    ASSERT_TRUE(Defaults::suite(QStringLiteral("Elsewhere"))
                    ->setString(QStringLiteral("k"), QStringLiteral("theirs")));
    const QString folder = home.configHome() + QStringLiteral("/Parvane/");
    const QString target = outside.path() + QStringLiteral("/theirs.plist");
    ASSERT_TRUE(QFile::copy(folder + QStringLiteral("Elsewhere.plist"), target));
    QFile original(target);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray theirs = original.readAll();
    // A file that cannot be opened gives an empty array, which differs from the saved bytes and so
    // fails the comparison.
    const auto bytesOfTarget = [&] {
        QFile file(target);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // `lstat` describes a link itself, where `stat` would describe its target. On failure the mode
    // is 0, which is neither a link nor a regular file.
    const auto modeOf = [](const QString& path) {
        struct stat info {};
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
    };

    const QString path = folder + QStringLiteral("S.plist");
    ASSERT_TRUE(QFile::link(target, path));
    Defaults::resetForTesting();
    Defaults store = *Defaults::suite(QStringLiteral("S"));
    EXPECT_TRUE(store.keys().isEmpty());
    EXPECT_EQ(store.setAsideFile(), path + QStringLiteral(".unreadable"));
    EXPECT_TRUE(S_ISLNK(modeOf(path + QStringLiteral(".unreadable"))));
    EXPECT_TRUE(store.setString(QStringLiteral("k"), QStringLiteral("ours")));
    EXPECT_TRUE(S_ISREG(modeOf(path)));
    // The mask keeps the permission bits and drops the file type held in the same number.
    EXPECT_EQ(modeOf(path) & 07777, mode_t(0600));
    EXPECT_EQ(bytesOfTarget(), theirs);

    // The link is put in place while the suite is loaded, and without a reset. No load can catch
    // it now, only the write.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::link(target, path));
    EXPECT_FALSE(store.setString(QStringLiteral("k"), QStringLiteral("again")));
    EXPECT_TRUE(S_ISLNK(modeOf(path)));
    EXPECT_EQ(bytesOfTarget(), theirs);
    Defaults::resetForTesting();
}
