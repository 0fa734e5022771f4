/*
 * Exercises a vocabulary book that keeps folders and words in one JSON file, mostly on real files
 * in a temporary directory. A change first reads the file again, then writes both lists back, so
 * the tests compare the book in memory with the decoded bytes on disk. Entries whose folder cannot
 * be reached are moved to the top in memory alone, unless a twin word stands there, and the next
 * change saves that view. A file that does not decode blocks changes and keeps its bytes. The
 * tests also use encode() and decode() directly to plant files and inspect them.
 */
#include "records/VocabularyBook.h"

#include "dictionary/WordDatabase.h"
#include "workspace/AccountWorkspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace parvane;

namespace {

// A file that cannot be opened gives empty bytes, so a missing file shows up as a failed
// comparison in the caller.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the parent folders first, so a test can plant a file before a book has saved one. The file
// is closed on return, so the bytes are there for the next reader. A failed ASSERT leaves only
// this helper; the calling test goes on, marked as failed.
void writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

VocabularyEntry entry(const QString& word, const QString& chinese = {}) {
    VocabularyEntry e = VocabularyEntry::custom(word);
    e.chinese = chinese;
    return e;
}

mode_t mode(const QString& path) {
    // Zeroed, so a failed stat gives mode 0, which matches neither 0700 nor 0600.
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    // Drops the file type bits, so a folder and a plain file both compare as bare permissions.
    return info.st_mode & 0777;
}

// Declared ahead of the book in each test, so the directory outlives it and is removed at the end.
// The subfolder in path() is not made here, which leaves that to the first save.
struct BookFile {
    QTemporaryDir dir;
    QString path() const { return dir.filePath("单词本/词条.json"); }
};

} // namespace

TEST(VocabularyBook, TheDefaultFileLiesInTheActiveAccountsWorkspace) {
    AccountWorkspace::activate(QStringLiteral("user-7"));
    EXPECT_EQ(VocabularyBook::defaultFile(), AccountWorkspace::root() + "/单词本/词条.json");
    EXPECT_TRUE(VocabularyBook::defaultFile().contains("Parvane/Accounts/user-7/"));
    // The active account is shared by the whole process, so it is cleared again for the tests that
    // follow.
    AccountWorkspace::activate(std::nullopt);
}

TEST(VocabularyBook, AFirstSaveMakesAnOwnerOnlyFolderAndAFileOfBothLists) {
    BookFile file;
    VocabularyBook book(file.path());
    // A file that does not exist counts as an empty, readable book, unlike one that exists and
    // does not decode.
    EXPECT_TRUE(book.readable());
    EXPECT_TRUE(book.folders().isEmpty());
    EXPECT_FALSE(QFile::exists(file.path())) << "nothing is created before the first save";

    ASSERT_TRUE(book.add(entry("apple", "苹果"), std::nullopt));
    EXPECT_EQ(mode(QFileInfo(file.path()).absolutePath()), 0700);
    EXPECT_EQ(mode(file.path()), 0600);
    const QJsonObject document = QJsonDocument::fromJson(readAll(file.path())).object();
    EXPECT_TRUE(document.value("folders").isArray());
    ASSERT_EQ(document.value("words").toArray().size(), 1);
    const QJsonObject word = document.value("words").toArray().first().toObject();
    EXPECT_FALSE(word.contains("folder")) << "a top-level word is written without the key";
    // QUuid's own text form is in lower case, so an id written with a plain toString() would fail
    // here.
    EXPECT_EQ(word.value("id").toString(), word.value("id").toString().toUpper());
    EXPECT_EQ(word.value("entry").toObject().value("word").toString(), "apple");
}

TEST(VocabularyBook, FolderNamesAreUniquePerParentWithoutRegardToCase) {
    BookFile file;
    VocabularyBook book(file.path());
    // The spaces and the line feed around the name are trimmed before it is stored.
    ASSERT_TRUE(book.createFolder("  grammar \n", std::nullopt));
    ASSERT_EQ(book.folders().size(), 1);
    const WordFolder grammar = book.folders().first();
    EXPECT_EQ(grammar.name, "grammar");

    EXPECT_FALSE(book.createFolder("Grammar", std::nullopt));
    EXPECT_EQ(book.error(), "该位置已经有同名文件夹。");
    EXPECT_TRUE(book.createFolder("Grammar", grammar.id)) << "inside it is another place";
    // A change that succeeds clears the message left by the refusal before it.
    EXPECT_TRUE(book.error().isEmpty());
    EXPECT_FALSE(book.createFolder("   ", std::nullopt));
    EXPECT_TRUE(book.error().isEmpty()) << "a blank name is refused without a message";
    // The two accepted calls: "grammar" at the top and "Grammar" inside it.
    EXPECT_EQ(book.folders().size(), 2);
}

TEST(VocabularyBook, AWordIsKeptOnceAFolderByItsDictionaryKey) {
    BookFile file;
    VocabularyBook book(file.path());
    ASSERT_TRUE(book.createFolder("Fruit", std::nullopt));
    const QUuid fruit = book.folders().first().id;
    ASSERT_TRUE(book.add(entry("apple"), fruit));
    // All three come to the key of "apple": letter case, a trailing space and full-width letters
    // make no difference to it.
    for (const QString& same :
         {QStringLiteral("Apple"), QStringLiteral("Apple "), QStringLiteral("ＡＰＰＬＥ")}) {
        EXPECT_FALSE(book.add(entry(same), fruit)) << same.toStdString();
        EXPECT_EQ(book.error(), "这个单词已在所选文件夹中。");
    }
    EXPECT_TRUE(book.add(entry("Apple"), std::nullopt)) << "another folder may hold it";
    EXPECT_EQ(book.words().size(), 2);
    EXPECT_EQ(VocabularyBook::decode(readAll(file.path()))->words.size(), 2);
}

TEST(VocabularyBook, AFileThatDoesNotDecodeIsNeverOverwritten) {
    BookFile file;
    VocabularyBook book(file.path());
    ASSERT_TRUE(book.add(entry("apple"), std::nullopt));
    const QByteArray broken = "{ this is not JSON";
    writeAll(file.path(), broken);

    // The book was loaded while the file was good; the damage is noticed because add() reads the
    // file again before it writes.
    EXPECT_FALSE(book.add(entry("pear"), std::nullopt));
    EXPECT_FALSE(book.readable());
    EXPECT_EQ(book.error(), "单词本读取失败，原文件仍在本机。");
    EXPECT_EQ(book.words().size(), 1) << "the book keeps what it last held";
    // removeWord() is given no result to check here, so the comparison of the bytes below is what
    // shows that it wrote nothing.
    book.removeWord(book.words().first());
    EXPECT_FALSE(book.createFolder("New", std::nullopt));
    EXPECT_EQ(readAll(file.path()), broken);

    // A repaired file lets the next change work.
    writeAll(file.path(), R"({"folders":[],"words":[]})");
    // The change itself rereads the file and makes the book readable again; no refresh() is needed
    // first.
    EXPECT_TRUE(book.add(entry("pear"), std::nullopt));
    EXPECT_TRUE(book.readable());
    EXPECT_TRUE(book.error().isEmpty());
}

TEST(VocabularyBook, DocumentsWithAMissingKeyAWrongTypeOrABadUuidAreUnreadable) {
    // The unknown keys "extra" and "x" are passed over. The folder has no "parent" and the word no
    // "folder", which both mean the top.
    const QByteArray good = R"({"folders":[{"id":"7D4D4A5C-1111-4B4B-9C9C-000000000001",)"
                            R"("name":"A","extra":1}],"words":[{"id":)"
                            R"("7D4D4A5C-1111-4B4B-9C9C-000000000002","entry":{"word":"w",)"
                            R"("phonetic":"","chinese":"","english":"","senses":[]}}],"x":2})";
    const auto decoded = VocabularyBook::decode(good);
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->folders.first().parent);
    EXPECT_FALSE(decoded->words.first().folder);
    // Written back without the absent keys.
    const QByteArray again = VocabularyBook::encode(decoded->folders, decoded->words);
    EXPECT_FALSE(again.contains("parent"));
    EXPECT_FALSE(again.contains("\"folder\""));
    EXPECT_FALSE(again.contains("null"));

    // Refused in turn: no "words" key, "folders" not a list, a malformed id, a folder without a
    // name, a parent that is null instead of absent, an entry with nothing but its word, and a
    // document that is not an object.
    const QList<QByteArray> bad = {
        R"({"folders":[]})",
        R"({"folders":{},"words":[]})",
        R"({"folders":[{"id":"not-a-uuid","name":"A"}],"words":[]})",
        R"({"folders":[{"id":"7D4D4A5C-1111-4B4B-9C9C-000000000001"}],"words":[]})",
        R"({"folders":[{"id":"7D4D4A5C-1111-4B4B-9C9C-000000000001","name":"A","parent":null}],)"
        R"("words":[]})",
        R"({"folders":[],"words":[{"id":"7D4D4A5C-1111-4B4B-9C9C-000000000002",)"
        R"("entry":{"word":"w"}}]})",
        "[]",
    };
    for (const QByteArray& document : bad)
        EXPECT_FALSE(VocabularyBook::decode(document)) << document.toStdString();
}

TEST(VocabularyBook, FoldersNoPathReachesAreShownAtTheTopWithoutARewrite) {
    BookFile file;
    // A and B are each other's parent, Self is its own, and lost is the id of no folder in the
    // list. Inner hangs below A, so no path from the top reaches it until A is moved up.
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), self = QUuid::createUuid(),
                orphan = QUuid::createUuid(), lost = QUuid::createUuid(),
                inner = QUuid::createUuid(), top = QUuid::createUuid();
    const QList<WordFolder> folders = {
        {a, b, "A"},          {b, a, "B"},
        {self, self, "Self"}, {orphan, lost, "Orphan"},
        {inner, a, "Inner"},  {top, std::nullopt, "Top"},
    };
    const QList<BookWord> words = {
        {QUuid::createUuid(), a, entry("in a cycle")},
        {QUuid::createUuid(), lost, entry("in a missing folder")},
        {QUuid::createUuid(), inner, entry("below a cycle")},
    };
    const QByteArray bytes = VocabularyBook::encode(folders, words);
    writeAll(file.path(), bytes);
    VocabularyBook book(file.path());
    ASSERT_TRUE(book.readable());
    QMap<QString, std::optional<QUuid>> parents;
    for (const WordFolder& folder : book.folders())
        parents[folder.name] = folder.parent;
    const QMap<QString, std::optional<QUuid>> expected = {
        {"A", std::nullopt},      {"B", std::nullopt}, {"Self", std::nullopt},
        {"Orphan", std::nullopt}, {"Inner", a},        {"Top", std::nullopt},
    };
    // Inner keeps its parent: with A at the top, the path down to it is whole again.
    EXPECT_EQ(parents, expected);
    EXPECT_EQ(book.words()[0].folder, a);
    EXPECT_EQ(book.words()[1].folder, std::nullopt);
    EXPECT_EQ(book.words()[2].folder, inner);
    // Index 4 is Inner, as the book keeps the file's order; its path is A, then Inner.
    EXPECT_EQ(book.folderPath(book.folders()[4]).size(), 2);
    // True while the places shown differ from those in the file; the save further down clears it.
    EXPECT_TRUE(book.placedInView());
    EXPECT_TRUE(book.error().isEmpty());
    EXPECT_EQ(readAll(file.path()), bytes) << "reading repairs nothing on disk";

    // The next read places the book the same way, still without writing it.
    book.refresh();
    EXPECT_TRUE(book.placedInView());
    EXPECT_EQ(book.folders()[0].parent, std::nullopt);
    EXPECT_EQ(readAll(file.path()), bytes);

    // The user's next change writes the book as shown.
    ASSERT_TRUE(book.add(entry("new"), std::nullopt));
    // Decoded straight from the disk, because the book's own lists had these places before the
    // save as well.
    const std::optional<VocabularyBook::Decoded> saved =
        VocabularyBook::decode(readAll(file.path()));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->folders[0].parent, std::nullopt);
    EXPECT_EQ(saved->folders[2].parent, std::nullopt);
    EXPECT_EQ(saved->words[1].folder, std::nullopt);
    EXPECT_FALSE(book.placedInView());
    book.refresh();
    EXPECT_FALSE(book.placedInView()) << "the file now holds the book as shown";
}

// A word of a missing folder joins the top only where no word of its key stands already, so
// the top never holds a word twice and the next change writes no duplicate; the word that
// stays behind is kept in the file as it was, and comes up once its twin is removed.
TEST(VocabularyBook, AWordOfAMissingFolderNeverJoinsItsTwinAtTheTop) {
    BookFile file;
    const QUuid lost = QUuid::createUuid(), gone = QUuid::createUuid();
    // "Apple" stays in lost because "apple" is at the top already, although it comes later in the
    // file. "pear" moves up from lost and then keeps "Pear " from following out of gone. "kiwi"
    // has no twin and moves up.
    const QList<BookWord> words = {
        {QUuid::createUuid(), lost, entry("Apple", "苹果 (lost)")},
        {QUuid::createUuid(), std::nullopt, entry("apple", "苹果")},
        {QUuid::createUuid(), lost, entry("pear", "梨 (lost)")},
        {QUuid::createUuid(), gone, entry("Pear ", "梨 (gone)")},
        {QUuid::createUuid(), gone, entry("kiwi", "猕猴桃")},
    };
    writeAll(file.path(), VocabularyBook::encode({}, words));
    VocabularyBook book(file.path());
    ASSERT_TRUE(book.readable());
    EXPECT_TRUE(book.placedInView());
    // Lists the Chinese texts, since these tell apart two words that share a key.
    auto topWords = [&] {
        QStringList shown;
        for (const BookWord& word : book.words())
            if (!word.folder)
                shown << word.entry.chinese;
        return shown;
    };
    EXPECT_EQ(topWords(), (QStringList{"苹果", "梨 (lost)", "猕猴桃"}));

    // A change writes the book as shown: no key twice at the top, and every word kept.
    ASSERT_TRUE(book.add(entry("plum", "李子"), std::nullopt));
    const std::optional<VocabularyBook::Decoded> saved =
        VocabularyBook::decode(readAll(file.path()));
    ASSERT_TRUE(saved);
    // The five words planted and the new plum; no twin was dropped.
    ASSERT_EQ(saved->words.size(), 6);
    QStringList topKeys;
    for (const BookWord& word : saved->words)
        if (!word.folder)
            topKeys << WordDatabase::key(word.entry.word);
    EXPECT_EQ(topKeys, (QStringList{"apple", "pear", "kiwi", "plum"}));
    EXPECT_EQ(saved->words[0].folder, lost) << "the second apple keeps its folder";
    EXPECT_EQ(saved->words[3].folder, gone) << "the second pear keeps its folder";
    EXPECT_FALSE(book.add(entry("APPLE"), std::nullopt));

    // Once the apple at the top is removed, the one left behind comes up.
    book.removeWord(book.words()[1]);
    book.refresh();
    // The lost apple now leads, as it comes first in the file, while the pear of gone still waits
    // behind its twin.
    EXPECT_EQ(topWords(), (QStringList{"苹果 (lost)", "梨 (lost)", "猕猴桃", "李子"}));
}

TEST(VocabularyBook, AGlossaryReferenceIsWrittenBackAsItWasRead) {
    BookFile file;
    VocabularyEntry glossary = entry("NCEA");
    // A lone surrogate no address can hold, and text in a form an address would rewrite.
    for (const QString& reference : {QStringLiteral("NCEA") + QChar(0xD800) + QStringLiteral("1"),
                                     QStringLiteral("https://example.org/a%7eb")}) {
        SCOPED_TRACE(reference.toStdString());
        glossary.glossaryReference = reference;
        const QList<BookWord> words = {{QUuid::createUuid(), std::nullopt, glossary}};
        writeAll(file.path(), VocabularyBook::encode({}, words));
        VocabularyBook book(file.path());
        ASSERT_TRUE(book.readable());
        ASSERT_EQ(book.words().size(), 1);
        EXPECT_EQ(book.words()[0], words[0]);
        // Adding another word rewrites the whole file, so the reference has to pass through
        // reading and writing unchanged.
        ASSERT_TRUE(book.add(entry("other"), std::nullopt));
        EXPECT_EQ(VocabularyBook::decode(readAll(file.path()))->words[0], words[0]);
        EXPECT_EQ(book.words()[0], words[0]);
    }
}

TEST(VocabularyBook, RemovingRereadsTheFileAndKeepsTheOthersInOrder) {
    BookFile file;
    VocabularyBook book(file.path());
    for (const char* word : {"one", "two", "three"})
        ASSERT_TRUE(book.add(entry(word), std::nullopt));
    // A copy, because the list changes under the removal and the same word is passed in again
    // later.
    const BookWord two = book.words()[1];
    book.removeWord(two);
    ASSERT_EQ(book.words().size(), 2);
    EXPECT_EQ(book.words()[0].entry.word, "one");
    EXPECT_EQ(book.words()[1].entry.word, "three");

    // Another process removed it already: the file is rewritten and nothing is reported.
    VocabularyBook other(file.path());
    // The file holds "one" and "three" here. This takes out "one", which the first book still has
    // in memory.
    other.removeWord(other.words()[0]);
    book.removeWord(two);
    // Index 0 of the other book is now "three". The first book ends up empty only because it
    // rereads the file; saving its own list would have brought "one" back.
    book.removeWord(other.words()[0]);
    EXPECT_TRUE(book.error().isEmpty());
    ASSERT_EQ(book.words().size(), 0);

    // A change made on disk in between is not lost by a later change.
    other.refresh();
    ASSERT_TRUE(other.add(entry("four"), std::nullopt));
    // This book has not seen "four", so the count of two below proves that it read the file before
    // saving.
    ASSERT_TRUE(book.add(entry("five"), std::nullopt));
    EXPECT_EQ(VocabularyBook::decode(readAll(file.path()))->words.size(), 2);
}

TEST(VocabularyBook, AFailedSaveChangesNothingAndSaysWhy) {
    // A plain file where the book's folder should be: the folder cannot be made.
    BookFile file;
    const QString folder = QFileInfo(file.path()).absolutePath();
    writeAll(folder, "in the way");
    VocabularyBook book(file.path());
    // Nothing can exist below a plain file, so the book's file counts as absent and the book
    // starts empty.
    EXPECT_TRUE(book.readable());
    EXPECT_FALSE(book.add(entry("pear"), std::nullopt));
    EXPECT_TRUE(book.error().startsWith("单词本保存失败：")) << book.error().toStdString();
    // The new word is not left in memory when the write fails, so the book never shows what the
    // disk does not hold.
    EXPECT_TRUE(book.words().isEmpty());
    EXPECT_EQ(readAll(folder), "in the way");
}
