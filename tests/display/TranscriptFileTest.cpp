#include "display/TranscriptFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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

TEST(TranscriptFile, WriteIntoMissingFolderFails) {
    QTemporaryDir dir;
    const auto error = TranscriptFile{QStringLiteral("x")}.write(
        dir.filePath(QStringLiteral("no/such/folder/x.txt")));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, TranscriptFileError::Code::writeFailed);
    EXPECT_FALSE(error->description().isEmpty());
}

TEST(TranscriptFile, OffersPlainTextOnly) {
    EXPECT_EQ(TranscriptFile::contentTypes(), QStringList{QStringLiteral("text/plain")});
}

} // namespace
} // namespace parvane
