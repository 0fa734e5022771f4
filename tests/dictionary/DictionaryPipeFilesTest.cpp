// A pipe where a dictionary database belongs is never handed to SQLite, which would wait on it
// for a writer: the main database as a pipe is unreadable at once, and CC-CEDICT as a pipe is
// left out as a missing one is.
#include "DictionaryFixture.h"
#include "support/NonRegularFiles.h"

#include <sys/stat.h>

using namespace parvane;
using namespace parvane::test;

TEST(DictionaryPipeFiles, APipeAsTheMainDatabaseIsUnreadableAtOnce) {
    QTemporaryDir dir;
    const QString path = dir.filePath(WordDatabase::mainFileName);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    const support::PipeWatch watch(path);
    const auto result = WordDatabase::lookup("apple", path, nullptr, CancellationToken());
    EXPECT_FALSE(result.answer);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind, DictionaryError::Kind::unreadable);
    EXPECT_FALSE(watch.stalled()) << "the lookup waited on the pipe";
}

TEST(DictionaryPipeFiles, APipeAsCedictIsLeftOutAtOnce) {
    DictionaryFiles files;
    files.removeCedict();
    const QString cedict = QFileInfo(files.mainPath()).dir().filePath(WordDatabase::cedictFileName);
    ASSERT_EQ(::mkfifo(QFile::encodeName(cedict).constData(), 0600), 0);
    const support::PipeWatch watch(cedict);
    const auto result =
        WordDatabase::lookup("apple", files.mainPath(), nullptr, CancellationToken());
    ASSERT_TRUE(result.answer);
    ASSERT_TRUE(result.answer->entry);
    EXPECT_EQ(result.answer->entry->word, QStringLiteral("apple"));
    EXPECT_FALSE(watch.stalled()) << "the lookup waited on the pipe";
}
