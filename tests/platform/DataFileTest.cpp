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

using namespace parvane;
using namespace parvane::support;

TEST(DataFile, ReadsARegularFileUpToItsLimit) {
    QTemporaryDir base;
    const QString path = base.path() + QStringLiteral("/a");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("12345");
    out.close();
    EXPECT_EQ(DataFile::read(path, 5).value(), QByteArray("12345"));
    EXPECT_EQ(DataFile::read(path, 4).error().error, EFBIG);
    EXPECT_TRUE(DataFile::read(base.path() + QStringLiteral("/none"), 5).error().missing());
    // A link to a regular file is followed unless the caller refuses links.
    const QString link = base.path() + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(path, link));
    EXPECT_EQ(DataFile::read(link, 5).value(), QByteArray("12345"));
    EXPECT_EQ(DataFile::read(link, 5, DataFile::Links::refuse).error().error, ELOOP);
}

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
        EXPECT_FALSE(bytes.error().missing());
        EXPECT_TRUE(specialFileStands(path, c.kind));
    }
}

TEST(DataFile, ASpecialPreferenceFileIsSetAsideAndTheSuiteStartsEmpty) {
    for (const SpecialFile kind : allSpecialFiles) {
        SCOPED_TRACE(nameOf(kind));
        TemporaryHome home;
        const QString path = home.configHome() + QStringLiteral("/Parvane/S.plist");
        ASSERT_TRUE(makeSpecialFile(path, kind, 64 * 1024 * 1024));
        Defaults::resetForTesting();
        Defaults store = *Defaults::suite(QStringLiteral("S"));
        EXPECT_TRUE(store.keys().isEmpty());
        EXPECT_EQ(store.setAsideFile(), path + QStringLiteral(".unreadable"));
        EXPECT_TRUE(specialFileStands(path + QStringLiteral(".unreadable"), kind));
        Defaults::resetForTesting();
    }
}

TEST(DataFile, AnInterruptedPreferenceSaveLeavesNoFileForLong) {
    TemporaryHome home;
    const QString folder = home.configHome() + QStringLiteral("/Parvane/");
    QDir().mkpath(folder);
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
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
        file.flush();
        if (row.stale) {
            ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
        }
    }
    Defaults::resetForTesting();
    (void)Defaults::suite(QStringLiteral("S"));
    for (const auto& row : rows)
        EXPECT_EQ(QFileInfo::exists(folder + QString::fromLatin1(row.name)), !row.removed)
            << row.name;
    Defaults::resetForTesting();
}
