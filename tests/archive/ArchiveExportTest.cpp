/*
 * Checks the bytes an account export writes, the files it carries and the cases in which it
 * refuses. The tests fill the account folder with the fixture's put, export to a path in the
 * temporary home outside that folder, and read the result back as raw bytes or through
 * ArchiveDocument::decode. Refusals are checked against what stood at the target before, since a
 * failed export must leave an earlier one whole. The path rules are also tested directly on
 * validPath, without any files.
 */
#include "ArchiveFixture.h"

#include <sys/stat.h>

using namespace parvane;
using namespace parvane::testing;

namespace {

class ArchiveExportTest : public ArchiveFixture {};

// Sorts the paths so that callers compare sets of files and not their order in the archive. A
// decode failure is recorded without stopping the test, hence the second check before entries is
// read; the list is then empty.
QStringList exportedPaths(const QByteArray& bytes) {
    QStringList paths;
    const auto archive = ArchiveDocument::decode(bytes);
    EXPECT_TRUE(archive.ok());
    if (archive)
        for (const auto& entry : archive->entries)
            paths.append(entry.path);
    paths.sort();
    return paths;
}

} // namespace

TEST_F(ArchiveExportTest, WritesSortedCompactJsonWithEscapedSlashesOwnerOnly) {
    put("字幕记录/摘要/AB.json", R"({"a":"x/y"})");
    store().set(Preferences::wordMask.name(), QStringLiteral("隐藏中文"));
    const QString path = home.path() + "/out.json";
    ASSERT_TRUE(LocalAccountArchive::exportFile(path).ok());

    const QByteArray bytes = read(path);
    const QString data = QString::fromLatin1(QByteArray(R"({"a":"x/y"})").toBase64());
    // Keys come in alphabetical order: data, path, sha256. The 11 data bytes encode to 16 base64
    // characters with no slash among them, so only the path needs escaping here. The expected text
    // ends at exportedAt because its value changes with each run.
    const QByteArray expectedEntry = "{\"entries\":[{\"data\":\"" + data.toLatin1() +
                                     "\",\"path\":\"字幕记录\\/摘要\\/AB.json\",\"sha256\":\"" +
                                     ArchiveDocument::checksum(R"({"a":"x/y"})").toLatin1() +
                                     "\"}],\"exportedAt\":";
    EXPECT_TRUE(bytes.startsWith(expectedEntry)) << bytes.left(200).constData();
    const qsizetype format =
        bytes.indexOf(",\"format\":\"ParvaneLocalArchive\",\"preferences\":\"");
    EXPECT_GT(format, 0);
    // With sorted keys the outer object runs entries, exportedAt, format, preferences, version, so
    // the version closes the document.
    EXPECT_TRUE(bytes.endsWith(",\"version\":1}"));
    EXPECT_FALSE(bytes.contains(' ') || bytes.contains('\n'));
    // Visits each slash in the whole file, those in base64 text included. Looking one byte back is
    // within bounds because the document starts with a brace.
    for (qsizetype i = bytes.indexOf('/'); i >= 0; i = bytes.indexOf('/', i + 1))
        ASSERT_EQ(bytes.at(i - 1), '\\') << "every slash is escaped, at " << i;

    // The mask leaves only the permission bits, so the file type in st_mode does not disturb the
    // comparison.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const auto archive = ArchiveDocument::decode(bytes);
    ASSERT_TRUE(archive.ok());
    const auto prefs = PropertyList::decode(archive->preferences);
    ASSERT_TRUE(prefs);
    EXPECT_EQ(prefs->toMap(), (QVariantMap{{"wordMask", QStringLiteral("隐藏中文")}}));
}

TEST_F(ArchiveExportTest, CarriesOnlyArchiveFilesAndFollowsNoLink) {
    const QString lesson = "字幕记录/" + uuid() + ".json";
    const QString draft = "字幕记录/摘要/追问/" + uuid() + ".draft";
    // Names are at most 255 bytes here: the long paths take two folders of "a"s.
    const auto pathOf = [](int bytes) {
        // The prefix takes 13 bytes (four characters of three bytes and a slash), the inner slash
        // 1 and ".json" 5. For 299 that leaves 280, split 140 and 140; for 300 it leaves 281,
        // split 140 and 141.
        const int rest = bytes - int(QByteArray("字幕记录/").size()) - 1 - 5;
        return "字幕记录/" + QString(rest / 2, 'a') + "/" + QString(rest - rest / 2, 'b') + ".json";
    };
    const QString longName = pathOf(299);
    const QString tooLong = pathOf(300);
    ASSERT_EQ(longName.toUtf8().size(), 299);
    ASSERT_EQ(tooLong.toUtf8().size(), 300);
    put(lesson, lessonBytes());
    put(draft, "draft text");
    put(longName, "1");
    put(tooLong, "1");
    // From here most files break one rule: a wrong extension, a draft outside 追问, no folder, a
    // foreign folder, a hidden name, six path components. The last, four.json, has five components
    // and is carried. Files that break a rule are left out without failing the export.
    put("字幕记录/notes.txt", "x");
    put("字幕记录/摘要/x.draft", "draft elsewhere");
    put("top.json", "{}");
    put("其他/a.json", "{}");
    put("字幕记录/.hidden.json", "{}");
    put("字幕记录/a/b/c/d/e.json", "{}");
    put("字幕记录/a/b/c/four.json", "{}");
    const QString outside = home.path() + "/outside";
    write(outside + "/secret.json", "{\"secret\":1}");
    // One link leads to a folder and one to a file. Neither may bring the outside content into the
    // archive, and neither makes the export fail.
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(),
                        QFile::encodeName(root() + "/字幕记录/linked").constData()),
              0);
    ASSERT_EQ(::symlink(QFile::encodeName(outside + "/secret.json").constData(),
                        QFile::encodeName(root() + "/字幕记录/secret.json").constData()),
              0);

    const QString path = home.path() + "/out.json";
    ASSERT_TRUE(LocalAccountArchive::exportFile(path).ok());
    QStringList expected = {lesson, draft, longName, "字幕记录/a/b/c/four.json"};
    expected.sort();
    EXPECT_EQ(exportedPaths(read(path)), expected);
}

// Nothing was put, so the account folder does not exist. The preferences must still decode as a
// property list holding an empty dictionary, not be missing.
TEST_F(ArchiveExportTest, AMissingFolderGivesNoEntriesAndEmptyPreferences) {
    const QString path = home.path() + "/out.json";
    ASSERT_TRUE(LocalAccountArchive::exportFile(path).ok());
    const auto archive = ArchiveDocument::decode(read(path));
    ASSERT_TRUE(archive.ok());
    EXPECT_TRUE(archive->entries.isEmpty());
    EXPECT_EQ(PropertyList::decode(archive->preferences)->toMap(), QVariantMap());
}

TEST_F(ArchiveExportTest, ABrokenFileOrTooManyFilesWritesNothing) {
    const QString path = home.path() + "/out.json";
    write(path, "earlier export");

    put("字幕记录/摘要/bad.json", "{\"unclosed\":");
    auto failed = LocalAccountArchive::exportFile(path);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().kind(), ArchiveError::Kind::notJson);
    EXPECT_EQ(failed.error().description(), "“字幕记录/摘要/bad.json”不是有效的 JSON 文件。");
    EXPECT_EQ(read(path), "earlier export");
    // Each broken file is removed before the next case, so that the next failure can only come
    // from its own cause.
    QFile::remove(root() + "/字幕记录/摘要/bad.json");

    // The bytes FF and FE never occur in UTF-8, so this draft is not text. It gives the general
    // archive error, not the one that names a file.
    put("字幕记录/摘要/追问/x.draft", QByteArray("\xff\xfe", 2));
    failed = LocalAccountArchive::exportFile(path);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().description(), archiveErrorText);
    QFile::remove(root() + "/字幕记录/摘要/追问/x.draft");

    put("字幕记录/number.json", "42");
    EXPECT_TRUE(LocalAccountArchive::exportFile(path).ok()) << "a bare JSON value parses";

    // These maxEntries files join number.json from above, which makes one more than the limit. The
    // target was rewritten by the successful export, so its bytes are read again before the
    // refusal.
    for (int i = 0; i < ArchiveDocument::maxEntries; ++i)
        put(QStringLiteral("单词本/%1.json").arg(i), "1");
    const QByteArray before = read(path);
    failed = LocalAccountArchive::exportFile(path);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().kind(), ArchiveError::Kind::invalid);
    EXPECT_EQ(read(path), before);
}

// An archive saved where a link stands takes the link's place: what the link pointed to keeps
// its bytes, and the archive is a regular owner-only file.
TEST_F(ArchiveExportTest, AnArchiveSavedOverALinkReplacesTheLinkAlone) {
    put("字幕记录/摘要/AB.json", R"({"a":1})");
    const QString outside = home.path() + "/elsewhere.txt";
    write(outside, "not ours");
    const QString path = home.path() + "/out.json";
    ASSERT_TRUE(QFile::link(outside, path));
    ASSERT_TRUE(LocalAccountArchive::exportFile(path).ok());
    struct stat info {};
    // lstat looks at the path itself; stat would follow a link left in place and report on the
    // file behind it.
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(exportedPaths(read(path)), QStringList{"字幕记录/摘要/AB.json"});
    EXPECT_EQ(read(outside), "not ours");
}

// Without an account there is no folder to read, and the refusal must come before a file is
// created at the target.
TEST_F(ArchiveExportTest, NoActiveAccountIsTheArchiveError) {
    AccountWorkspace::activate(std::nullopt);
    const auto failed = LocalAccountArchive::exportFile(home.path() + "/out.json");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().description(), archiveErrorText);
    EXPECT_FALSE(QFile::exists(home.path() + "/out.json"));
}

// A path must start in a known folder, have at most five components, none of them empty, hidden or
// a dot name, and end in .json, or in .draft under 追问.
TEST_F(ArchiveExportTest, ValidPathRules) {
    struct Row {
        const char* path;
        bool valid;
    };
    const Row rows[] = {
        {"字幕记录/A.json", true},
        {"单词本/词条.json", true},
        {"字幕记录/摘要/追问/A.draft", true},
        {"字幕记录/摘要/A.draft", false},
        {"字幕记录", false},
        {"字幕记录/a/b/c/d/e.json", false},
        {"字幕记录/../x.json", false},
        {"字幕记录/./x.json", false},
        {"字幕记录//x.json", false},
        {"/字幕记录/x.json", false},
        {"字幕记录/.x.json", false},
        {"字幕记录/a\\b.json", false},
        {"字幕记录/a:b.json", false},
        {"其他/x.json", false},
        {"字幕记录/x.txt", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ArchiveDocument::validPath(QString::fromUtf8(row.path)), row.valid) << row.path;
    // The zero character is built apart from the table because a C string would end at it and test
    // a shorter path.
    EXPECT_FALSE(ArchiveDocument::validPath(QString("字幕记录/a") + QChar(0) + ".json"));
}
