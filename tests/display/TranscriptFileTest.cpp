#include "display/TranscriptFile.h"

#include "support/NonRegularFiles.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace parvane {
namespace {

TEST(TranscriptFile, RoundTripsExactText) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("课堂.txt"));
    const TranscriptFile file{QString::fromUtf8("\uFEFF光合作用。 مرحبا 🙂\nline two")};
    ASSERT_FALSE(file.write(path).has_value());

    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    EXPECT_EQ(bytes, file.text.toUtf8()) << "no byte-order mark or line break is added";
    EXPECT_FALSE(bytes.endsWith('\n'));

    const auto read = TranscriptFile::read(path);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value(), file);
}

TEST(TranscriptFile, UnreadableContentsAreCorrupt) {
    QTemporaryDir dir;
    const QString latin1 = dir.filePath(QStringLiteral("latin1.txt"));
    {
        QFile out(latin1);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("caf\xe9 cr\xe8me");
    }
    const TranscriptFileError corrupt{TranscriptFileError::Code::corruptFile, {}};
    for (const QString& path : {latin1, dir.path(), dir.filePath(QStringLiteral("missing.txt"))}) {
        const auto read = TranscriptFile::read(path);
        ASSERT_FALSE(read.ok()) << path.toStdString();
        EXPECT_EQ(read.error(), corrupt);
        EXPECT_FALSE(read.error().description().isEmpty());
    }
    EXPECT_FALSE(TranscriptFile::fromContents(std::nullopt).ok());
    EXPECT_EQ(TranscriptFile::fromContents(QByteArray()).value().text, QString());
}

// A pipe chosen to open is refused at once as a file without regular contents.
TEST(TranscriptFile, APipeChosenToOpenIsRefusedAtOnce) {
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("transcript.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const support::PipeWatch watch(pipe);
    const auto read = TranscriptFile::read(pipe);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().code, TranscriptFileError::Code::corruptFile);
    EXPECT_FALSE(watch.stalled()) << "the reader waited on the pipe";
}

TEST(TranscriptFile, WriteIntoMissingFolderFails) {
    QTemporaryDir dir;
    const auto error = TranscriptFile{QStringLiteral("x")}.write(
        dir.filePath(QStringLiteral("no/such/folder/x.txt")));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, TranscriptFileError::Code::writeFailed);
    EXPECT_FALSE(error->description().isEmpty());
}

// A disk that refuses the export: the system's reason is reported and an earlier export of
// the same name stays as it was, for a text that meets a full disk only at the end (buffered
// writes used to succeed and leave an empty file), one larger than the disk, and a disk that
// takes no writes at all.
TEST(TranscriptFile, ARefusingDiskNamesItsReasonAndKeepsTheEarlierFile) {
    support::SmallDisk disk(256 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small file system here";
    const QString path = disk.path() + QStringLiteral("/课堂 · 译文.txt");
    const QByteArray earlier = QByteArray("earlier export");
    ASSERT_FALSE(TranscriptFile{QString::fromUtf8(earlier)}.write(path).has_value());
    disk.fill();
    struct Case {
        const char* name;
        qsizetype length;
        bool readOnly;
        const char* reason;
    };
    const Case cases[] = {
        {"a small text on a full disk", 10, false, "No space left on device"},
        {"a text larger than the disk", 512 * 1024, false, "No space left on device"},
        {"a read-only disk", 10, true, "磁盘是只读的"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(disk.setReadOnly(c.readOnly));
        const auto error = TranscriptFile{QString(c.length, QLatin1Char('x'))}.write(path);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->code, TranscriptFileError::Code::writeFailed);
        EXPECT_FALSE(error->detail.isEmpty());
        EXPECT_TRUE(error->detail.contains(QString::fromUtf8(c.reason)))
            << error->detail.toStdString();
        EXPECT_FALSE(error->detail.contains(disk.path())) << error->detail.toStdString();
        EXPECT_EQ(error->description(), QString::fromUtf8("无法保存文件：") + error->detail);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), earlier);
        EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files).size(), 1) << "no temporary file left";
    }
    disk.setReadOnly(false);
}

// An export is a document where the user chose: it takes the place of a link standing there
// without writing into what the link points to, and it is readable as the user's other files
// are (the umask decides), not owner-only as account data is.
TEST(TranscriptFile, AnExportReplacesALinkAndIsReadableAsTheUmaskAllows) {
    QTemporaryDir dir;
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("kept.txt"));
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }
    const QString path = dir.filePath(QStringLiteral("译文.txt"));
    ASSERT_TRUE(QFile::link(target, path));
    const mode_t earlier = ::umask(022);
    const auto error = TranscriptFile{QStringLiteral("exported")}.write(path);
    ::umask(earlier);
    ASSERT_FALSE(error.has_value()) << error->detail.toStdString();
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, mode_t(0644));
    EXPECT_EQ(TranscriptFile::read(path).value().text, QStringLiteral("exported"));
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("kept"));
}

TEST(TranscriptFile, OffersPlainTextOnly) {
    EXPECT_EQ(TranscriptFile::contentTypes(), QStringList{QStringLiteral("text/plain")});
}

} // namespace
} // namespace parvane
