/*
 * Checks that an import merges the archive's files into the account folder, replaces its
 * preferences, and otherwise leaves the account as it was. Tests compare pictures of the folder,
 * the store's values and the store's file from before and after LocalAccountArchive::importFile.
 * To fail part-way, they pass an ArchiveDisk with one operation replaced. The steps refused are,
 * in the table's order, the copy to a staging folder, writing an entry there, renaming the old
 * folder aside as the backup, writing the preference snapshot, moving the new folder in, and
 * storing the preferences.
 */
#include "ArchiveFixture.h"
#include "display/LocalVoices.h"
#include "records/TimetableModel.h"
#include "support/NonRegularFiles.h"
#include "workspace/SettingsModel.h"

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace parvane;
using namespace parvane::testing;

namespace {

// Adds a record of the account's state and the check that an import left it alone; the import
// tests that expect a refusal build on these two.
class ArchiveImportTest : public ArchiveFixture {
protected:
    /// The account folder and store as they are before an import that must change nothing.
    struct Before {
        QMap<QString, QByteArray> folder;
        QVariantMap values;
        // The raw bytes of the store's file, kept beside the decoded values so that a rewrite with
        // equal values but other bytes is noticed too.
        QByteArray file;
    };
    Before before() { return {picture(root()), values(), read(store().filePath())}; }
    // Also requires that no staging folder is left. Backups are not looked at here; callers that
    // care check them on their own. The name labels the failing table row.
    void expectUnchanged(const Before& was, const char* name) {
        EXPECT_EQ(picture(root()), was.folder) << name;
        EXPECT_EQ(values(), was.values) << name;
        EXPECT_EQ(read(store().filePath()), was.file) << name;
        EXPECT_TRUE(stagingFolders().isEmpty()) << name;
    }
    // The word book is there to be overwritten by an archive entry. The hidden file is one an
    // export would not carry, so it shows that a merge keeps what the archive knows nothing of.
    void fillCurrent() {
        put("字幕记录/" + uuid() + ".json", lessonBytes());
        put("单词本/词条.json", "{\"current\":true}");
        put(".hidden", "kept");
        store().set(Preferences::captionSize.name(), 24.0);
    }
};

} // namespace

// Exports one account and imports into a second, empty one, then expects the same files byte for
// byte and the same preferences.
TEST_F(ArchiveImportTest, ExportThenImportIsByteIdenticalWithTypesKept) {
    fillWorkspace();
    fillPreferences(); // a list, a dictionary and a date among them, under text preferences
    const QMap<QString, QByteArray> files = picture(root());
    QVariantMap archived = values();
    // This key belongs to the store but not to the archive, so it must not arrive in the other
    // account.
    archived.remove(Preferences::desktopDefaultsVersion.name());
    const QString path = home.path() + "/round.json";
    ASSERT_TRUE(LocalAccountArchive::exportFile(path).ok());

    // Into another account on the same computer.
    activate(QStringLiteral("0D2E7F10-0000-4000-8000-0000000B0B0B"));
    // The archive has no wordMask, so this value has to disappear: an import replaces the set of
    // preferences and does not merge them.
    store().set(Preferences::wordMask.name(), QStringLiteral("stays? no: replaced"));
    const auto imported = LocalAccountArchive::importFile(path);
    ASSERT_TRUE(imported.ok()) << qPrintable(imported.error().description());
    EXPECT_EQ(picture(root()), files);
    const QVariantMap now = values();
    EXPECT_EQ(now, archived);
    // Equal maps are not enough, since QVariant can compare numbers of different types as equal.
    // The meta types show whether, say, a 64-bit integer came back as one.
    for (auto it = archived.begin(); it != archived.end(); ++it)
        EXPECT_EQ(now.value(it.key()).metaType(), it.value().metaType()) << qPrintable(it.key());
    EXPECT_TRUE(backups().isEmpty()) << "no earlier folder, no backup";
    EXPECT_TRUE(stagingFolders().isEmpty());
}

// Files are merged and preferences replaced, with the state before each import kept in a backup
// folder of its own.
TEST_F(ArchiveImportTest, MergesKeepsOtherFilesAndBacksUpEachTime) {
    fillCurrent();
    const QString lesson = "字幕记录/" + uuid() + ".json";
    const QByteArray lessonData = lessonBytes(3);
    // One entry is new and the other overwrites the word book that fillCurrent wrote, so both ways
    // of merging are covered.
    const QString path = archiveFile(
        document({entry(lesson, lessonData), entry("单词本/词条.json", "{\"imported\":true}")},
                 preferencesOf({{"wordMask", QStringLiteral("隐藏英文")}})));
    const QMap<QString, QByteArray> was = picture(root());

    ASSERT_TRUE(LocalAccountArchive::importFile(path).ok());
    // The expected folder is worked out from the earlier picture: everything that was there, plus
    // the new lesson, with the word book's content exchanged.
    QMap<QString, QByteArray> merged = was;
    merged.insert(lesson, lessonData);
    merged.insert("单词本/词条.json", "{\"imported\":true}");
    EXPECT_EQ(picture(root()), merged);
    EXPECT_EQ(read(root() + "/.hidden"), "kept");
    EXPECT_EQ(values(), (QVariantMap{{"wordMask", QStringLiteral("隐藏英文")}}))
        << "keys the archive lacks are gone";

    ASSERT_EQ(backups().size(), 1);
    const QString backup = support() + "/Parvane/Backups/" + backups().first();
    EXPECT_TRUE(backups().first().startsWith(*AccountWorkspace::id() + "-"));
    QMap<QString, QByteArray> backedUp = picture(backup);
    // take removes the snapshot from the picture while returning it, so that the rest can be
    // compared with the old folder, which had no such file.
    const QByteArray snapshot = backedUp.take("preferences.plist");
    EXPECT_EQ(backedUp, was);
    // The snapshot holds the preferences as they were before the import; captionSize is no longer
    // in the store itself.
    EXPECT_EQ(PropertyList::decode(snapshot)->toMap(), (QVariantMap{{"captionSize", 24.0}}));

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(root() + "/" + lesson).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The same archive again must give a second folder, so two backups made in quick succession
    // may not share a name.
    ASSERT_TRUE(LocalAccountArchive::importFile(path).ok());
    EXPECT_EQ(backups().size(), 2);
}

// Each row is an archive that must be refused as a whole. The fixtures above the table start from
// a valid entry or document and alter one field.
TEST_F(ArchiveImportTest, HostileArchivesAreRejectedAndChangeNothing) {
    fillCurrent();
    const QByteArray lesson = lessonBytes();
    const QString good = "字幕记录/" + uuid() + ".json";
    const auto withEntry = [&](QJsonObject e) { return document({e}); };
    const auto withEntries = [&](QJsonArray list) { return document(list); };
    QJsonObject upperCase = entry(good, lesson);
    // The digest is the right one, but only its lower-case spelling is accepted.
    upperCase["sha256"] = upperCase["sha256"].toString().toUpper();
    QJsonObject wrongSum = entry(good, lesson);
    wrongSum["sha256"] = ArchiveDocument::checksum("other");
    QJsonObject wrongSize = entry(good, lesson);
    // The last byte of the lesson is dropped while the checksum still covers all of it.
    wrongSize["data"] = QString::fromLatin1(lesson.left(lesson.size() - 1).toBase64());
    QJsonObject lineBreak = entry(good, lesson);
    // A lenient base64 decoder skips the line break and yields the right bytes, so this row passes
    // only if the decoding is strict.
    lineBreak["data"] = QString::fromLatin1(lesson.toBase64()).insert(8, "\n");
    QJsonObject noPadding = entry("单词本/a.json", "1");
    // The byte "1" is "MQ==" in base64; without the two padding signs it has to be refused.
    noPadding["data"] = "MQ";
    QJsonObject numberData = entry(good, lesson);
    numberData["data"] = 5;
    QJsonObject noPath = entry(good, lesson);
    noPath.remove("path");
    QJsonArray many;
    // The loop includes its upper bound, which gives one entry more than allowed: 20,001 for a
    // limit of 20,000.
    for (int i = 0; i <= ArchiveDocument::maxEntries; ++i)
        many.append(entry(QStringLiteral("单词本/%1.json").arg(i), "1"));
    // Two quotes and 49,999,998 letters make 50,000,000 bytes of valid JSON, so two such entries
    // reach 100,000,000. In base64 each takes 66,666,668 characters, so the file stays below the
    // 145,000,000 bytes of the later row about size on disk.
    const QByteArray half = '"' + QByteArray(50000000 - 2, 'a') + '"'; // JSON text
    QJsonObject version2 = document({});
    version2["version"] = 2;
    QJsonObject formatCase = document({});
    formatCase["format"] = "parvaneLocalArchive";
    QJsonObject noPreferences = document({});
    noPreferences.remove("preferences");
    QJsonObject preferenceArray = document({});
    preferenceArray["preferences"] = QString::fromLatin1(
        PropertyList::writeBinary({{"x", 1}})->toBase64()); // a dictionary with a foreign key
    QJsonObject notPlist = document({});
    notPlist["preferences"] = QString::fromLatin1(QByteArray("not a plist").toBase64());
    QJsonObject bigPreferences = document({});
    bigPreferences["preferences"] =
        QString::fromLatin1(QByteArray(ArchiveDocument::maxPreferenceBytes + 1, 'x').toBase64());
    // A good archive in text form. The rows that use it change only how it is stored or cut, so
    // its content is no reason for a refusal.
    const QByteArray validText =
        QJsonDocument(document({entry(good, lesson)})).toJson(QJsonDocument::Compact);

    struct Row {
        const char* name;
        // A function and not a finished path, because nearly all rows write to the same
        // archive.json: the file must be made just before its own import.
        std::function<QString()> archive;
        ArchiveError::Kind kind = ArchiveError::Kind::invalid;
    };
    const std::vector<Row> rows = {
        {"dot-dot",
         [&] { return archiveFile(withEntry(entry("字幕记录/../../escape.json", "{}"))); }},
        {"absolute", [&] { return archiveFile(withEntry(entry("/tmp/escape.json", "{}"))); }},
        {"backslash", [&] { return archiveFile(withEntry(entry("字幕记录\\..\\x.json", "{}"))); }},
        {"six components",
         [&] { return archiveFile(withEntry(entry("字幕记录/a/b/c/d/e.json", "{}"))); }},
        {"300 bytes",
         [&] {
             // The folder, slash and extension take 18 bytes, so 282 letters bring the path to
             // exactly 300, the first length that is too long.
             return archiveFile(withEntry(entry(
                 "字幕记录/" + QString(300 - QByteArray("字幕记录/.json").size(), 'a') + ".json",
                 "{}")));
         }},
        {"other folder", [&] { return archiveFile(withEntry(entry("其他/x.json", "{}"))); }},
        {"hidden", [&] { return archiveFile(withEntry(entry("字幕记录/.x.json", "{}"))); }},
        // Names that are not Unicode would reach the disk as one and the same file name.
        {"lone surrogates",
         [&] {
             // The placeholders are exchanged in the finished text, because the JSON escapes for
             // half a surrogate pair have to reach the file literally.
             QByteArray text = QJsonDocument(withEntries({entry("单词本/FIRST.json", "1"),
                                                          entry("单词本/SECOND.json", "2")}))
                                   .toJson(QJsonDocument::Compact);
             return archiveFile(text.replace("FIRST", "\\ud800").replace("SECOND", "\\udfff"));
         }},
        {"duplicate",
         [&] {
             return archiveFile(withEntries({entry(good, lesson), entry(good, lesson)}));
         }},
        {"upper-case checksum", [&] { return archiveFile(withEntry(upperCase)); }},
        {"wrong checksum", [&] { return archiveFile(withEntry(wrongSum)); }},
        {"wrong size", [&] { return archiveFile(withEntry(wrongSize)); }},
        {"base64 with a line break", [&] { return archiveFile(withEntry(lineBreak)); }},
        {"base64 without padding", [&] { return archiveFile(withEntry(noPadding)); }},
        {"data not text", [&] { return archiveFile(withEntry(numberData)); }},
        {"entry without path", [&] { return archiveFile(withEntry(noPath)); }},
        {"20,001 entries", [&] { return archiveFile(withEntries(many)); }},
        {"100,000,000 bytes",
         [&] {
             return archiveFile(
                 withEntries({entry("单词本/a.json", half), entry("单词本/b.json", half)}));
         }},
        {"version 2", [&] { return archiveFile(version2); }},
        {"format case", [&] { return archiveFile(formatCase); }},
        {"no preferences", [&] { return archiveFile(noPreferences); }},
        {"foreign preference", [&] { return archiveFile(preferenceArray); }},
        {"preferences not a property list", [&] { return archiveFile(notPlist); }},
        {"5,000,000 preference bytes", [&] { return archiveFile(bigPreferences); }},
        {"font size 13",
         [&] {
             return archiveFile(document({}, preferencesOf({{"desktopFontSize", 13}})));
         }},
        {"caption count 4",
         [&] {
             return archiveFile(document({}, preferencesOf({{"desktopCaptionCount", 4}})));
         }},
        {"opacity as text",
         [&] {
             // The text "0.5" would convert to a number in range, but a ranged key must hold a
             // number.
             return archiveFile(document({}, preferencesOf({{"sidebarOpacity", "0.5"}})));
         }},
        {"width not finite",
         [&] {
             return archiveFile(document({}, preferencesOf({{"desktopCompactWidth", qInf()}})));
         }},
        {"an XML date after 2069",
         [&] {
             // Written out as XML because preferencesOf gives the binary form.
             return archiveFile(
                 document({}, QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist "
                                         "version=\"1.0\"><dict><key>keywordText</key><date>"
                                         "2080-01-01T00:00:00Z</date></dict></plist>")));
         }},
        {"extra key desktopDefaultsVersion",
         [&] {
             // A key the store itself uses, yet not one of the archive's, so it counts as foreign.
             return archiveFile(document({}, preferencesOf({{"desktopDefaultsVersion", 65}})));
         }},
        {"truncated JSON", [&] { return archiveFile(validText.left(validText.size() / 2)); }},
        {"not an object", [&] { return archiveFile(QByteArray("[1,2]")); }},
        {"a folder",
         [&] {
             QDir().mkpath(home.path() + "/folder.json");
             return home.path() + "/folder.json";
         }},
        {"a link to a valid archive",
         [&] {
             // The link leads to a valid archive, so the link itself is the only reason to refuse.
             const QString target = archiveFile(validText, "target.json");
             const QString link = home.path() + "/link.json";
             ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData());
             return link;
         }},
        {"145,000,000 bytes on disk",
         [&] {
             // truncate makes the file longer by adding zero bytes after the valid text, without
             // the test having to write them all.
             const QString path = archiveFile(validText, "huge.json");
             ::truncate(QFile::encodeName(path).constData(), 145000000);
             return path;
         }},
        {"a lesson that is not a lesson",
         [&] { return archiveFile(withEntry(entry(good, R"({"id":"x"})"))); },
         ArchiveError::Kind::notLesson},
        {"a .json entry that is not JSON",
         [&] { return archiveFile(withEntry(entry("单词本/词条.json", "{"))); },
         ArchiveError::Kind::notJson},
        {"a draft that is not UTF-8",
         [&] {
             // C3 opens a two-byte sequence and 28 cannot continue one, so the draft is not UTF-8.
             return archiveFile(
                 withEntry(entry("字幕记录/摘要/追问/a.draft", QByteArray("\xc3\x28", 2))));
         }},
    };
    // Taken once for the whole table: since no row may change anything, the same record holds for
    // each. The archives are written outside the account folder and do not show in the picture.
    const Before was = before();
    for (const Row& row : rows) {
        const auto result = LocalAccountArchive::importFile(row.archive());
        ASSERT_FALSE(result.ok()) << row.name;
        EXPECT_EQ(result.error().kind(), row.kind) << row.name;
        // The other kinds have texts of their own, so only this one is compared with the shared
        // message.
        if (row.kind == ArchiveError::Kind::invalid) {
            EXPECT_EQ(result.error().description(), archiveErrorText) << row.name;
        }
        expectUnchanged(was, row.name);
        EXPECT_TRUE(backups().isEmpty()) << row.name;
        // The row with the absolute path names this file; it must not appear outside the home
        // either.
        EXPECT_FALSE(QFile::exists("/tmp/escape.json")) << row.name;
    }
}

// The archive's values are taken exactly as they are, of whatever type (only the ranged keys
// must hold numbers in range). At the next start the preference file reads as imported, and a
// preference whose value is of a type it does not read reads as its fallback, so the models
// that read them start as they would without the value.
TEST_F(ArchiveImportTest, ValuesOfAnyTypeAreTakenAsTheyAreAndReadAsFallbacksAtTheNextStart) {
    // Most keys hold a type that their preference does not read, such as a date under a text.
    // captionSize has its proper type and stands for a value that must come through readable.
    const QVariantMap unusual = {
        {Preferences::voiceEnGB.name(), QByteArray("\x00\x01voice", 7)},
        {Preferences::voiceEnUS.name(),
         QVariantMap{{"identifier", "x"}, {"nested", QVariantList{qint64(1), 2.5}}}},
        {Preferences::voiceZhCN.name(), QVariantList{"a", qint64(1), true}},
        {Preferences::voiceZhTW.name(), QVariant::fromValue(Date{789012345.5})},
        {Preferences::keywordText.name(), QVariant::fromValue(Date{788000000})},
        {Preferences::highlightKeywords.name(), QVariantList{true}},
        {Preferences::autoFollow.name(), QVariantMap{{"on", false}}},
        {Preferences::captionDefaultsVersion.name(), QByteArray("31")},
        {Preferences::weeklyTimetable.name(), "[]"},
        {Preferences::translationEngine.name(), QVariantMap{{"a", qint64(1)}}},
        {Preferences::interfaceLanguage.name(), QVariant::fromValue(Date{0})},
        {Preferences::captionSize.name(), 24.0},
    };
    const auto imported =
        LocalAccountArchive::importFile(archiveFile(document({}, preferencesOf(unusual))));
    ASSERT_TRUE(imported.ok()) << qPrintable(imported.error().description());
    // Used twice, right after the import and after the store has been read again from its file,
    // since a type could be lost only on disk.
    const auto sameTypes = [&](const QVariantMap& now) {
        EXPECT_EQ(now, unusual);
        for (auto it = unusual.begin(); it != unusual.end(); ++it)
            EXPECT_EQ(now.value(it.key()).metaType(), it.value().metaType())
                << qPrintable(it.key());
    };
    sameTypes(values());

    // The next start: the store reads its file again, as a new process would.
    Defaults::resetForTesting();
    // The id is taken from the active account so that the same one can be activated again on the
    // emptied store cache.
    const QString account = *AccountWorkspace::id();
    activate(account);
    const Defaults s = store();
    EXPECT_FALSE(s.setAsideFile());
    sameTypes(values());

    using namespace Preferences;
    EXPECT_EQ(Preferences::read(s, keywordText), QString());
    EXPECT_TRUE(Preferences::read(s, highlightKeywords));
    EXPECT_TRUE(Preferences::read(s, autoFollow));
    EXPECT_EQ(Preferences::read(s, captionDefaultsVersion), captionDefaultsVersion.fallback);
    EXPECT_EQ(Preferences::read(s, translationEngine), QStringLiteral("professional"));
    EXPECT_EQ(Preferences::read(s, interfaceLanguage), interfaceLanguage.fallback);
    EXPECT_EQ(Preferences::read(s, captionSize), 24.0);
    // An exception to the fallbacks: the value was imported as text, and for this preference it
    // reads as the bytes of that text.
    EXPECT_EQ(Preferences::read(s, weeklyTimetable), QByteArray("[]"));
    for (const TextPreference& voice : {voiceEnGB, voiceEnUS, voiceZhCN, voiceZhTW})
        EXPECT_EQ(Preferences::read(s, voice), QString()) << qPrintable(voice.name());

    // The start's one-time defaults: a caption mark of another type counts as none, so the
    // caption defaults apply as for a store without it; every other value stays as imported.
    AccountWorkspace::configure(account);
    // The imported 24 was readable until configure; with no valid mark the caption defaults count
    // as not yet applied and replace it.
    EXPECT_EQ(Preferences::read(s, captionSize), captionSize.fallback);
    EXPECT_EQ(Preferences::read(s, captionDefaultsVersion), 31);
    // Leaves out the two keys that configure has just rewritten; the rest must still equal what
    // was imported, odd types included.
    for (auto it = unusual.begin(); it != unusual.end(); ++it)
        if (!captionSize.is(it.key()) && !captionDefaultsVersion.is(it.key())) {
            EXPECT_EQ(s.object(it.key()), it.value()) << qPrintable(it.key());
        }

    // The models that read them start as they would without the values.
    const Defaults empty = *Defaults::suite(QStringLiteral("Parvane.archive.empty.") + uuid());
    // The installed voices differ between machines, so the choice is compared with that of an
    // empty store and not with fixed identifiers. Having no voice for a language is accepted if
    // both stores agree.
    for (const QString language : {"en-GB", "en-US", "zh-CN", "zh-TW"}) {
        const std::optional<SynthesisVoice> chosen = LocalVoices::select(language, s);
        const std::optional<SynthesisVoice> plain = LocalVoices::select(language, empty);
        EXPECT_EQ(chosen.has_value(), plain.has_value()) << qPrintable(language);
        if (chosen && plain) {
            EXPECT_EQ(chosen->identifier, plain->identifier) << qPrintable(language);
        }
    }
    SettingsModel settings(s);
    EXPECT_TRUE(settings.flag(highlightKeywords));
    EXPECT_TRUE(settings.flag(autoFollow));
    EXPECT_EQ(settings.text(keywordText), QString());
    TimetableModel timetable(s);
    EXPECT_TRUE(timetable.schedule().isEmpty());
    // "[]" is a readable timetable without lessons, which is different from data that cannot be
    // read.
    EXPECT_FALSE(timetable.storedUnreadable());
}

// Covers two places for a link: a folder on the entry's way inside the account, and the account
// folder itself.
TEST_F(ArchiveImportTest, NoPathCanLeadThroughALinkOrALinkedAccountFolder) {
    fillCurrent();
    const QString outside = home.path() + "/outside";
    QDir().mkpath(outside);
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(),
                        QFile::encodeName(root() + "/字幕记录/摘要").constData()),
              0);
    // Taken after the link is made; the picture records it as a link, so replacing it with a real
    // folder would count as a change.
    const Before was = before();
    auto result = LocalAccountArchive::importFile(
        archiveFile(document({entry("字幕记录/摘要/x.json", "{}")})));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().description(), archiveErrorText);
    expectUnchanged(was, "link inside");
    EXPECT_TRUE(QDir(outside).isEmpty());

    // The account folder itself a link.
    const QString real = home.path() + "/real-account";
    // The real folder is moved away and a link of the old name put in its place, so paths under
    // root() still resolve and only a look at the folder itself shows the difference.
    ASSERT_TRUE(QDir().rename(root(), real));
    ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(root()).constData()),
              0);
    result = LocalAccountArchive::importFile(archiveFile(document({entry("单词本/x.json", "{}")})));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), ArchiveError::Kind::invalid);
    EXPECT_FALSE(QFile::exists(real + "/单词本/x.json"));
}

// A pipe chosen as the archive is refused at once, never waited on for a writer, and nothing
// of the account changes.
TEST_F(ArchiveImportTest, APipeChosenAsTheArchiveIsRefusedAtOnce) {
    fillCurrent();
    const Before was = before();
    const QString pipe = home.path() + "/archive.json";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Opening a pipe for reading normally blocks until something opens it for writing, so a plain
    // open would hang here. The watch is set up before the import in order to notice such a wait.
    const parvane::support::PipeWatch watch(pipe);
    const auto result = LocalAccountArchive::importFile(pipe);
    ASSERT_FALSE(result.ok());
    EXPECT_FALSE(watch.stalled()) << "the import waited on the pipe";
    expectUnchanged(was, "pipe");
}

TEST_F(ArchiveImportTest, PathsDifferingInCaseClashOnlyWithoutCaseSensitiveNames) {
    const QString path = archiveFile(
        document({entry("字幕记录/摘要/A.json", "{}"), entry("字幕记录/摘要/a.json", "[]")}));
    // Only the answer about case is replaced; the rest of the disk is real. This lets the clash be
    // tested on a file system that does tell A.json from a.json.
    ArchiveDisk insensitive = ArchiveDisk::real();
    insensitive.caseSensitive = [](const QString&) { return ArchiveResult<bool>(false); };
    const auto refused = LocalAccountArchive::importFile(path, insensitive);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind(), ArchiveError::Kind::invalid);
    // No file was put before, so a folder here would mean the refusal came after the import had
    // begun to write.
    EXPECT_FALSE(QFile::exists(root()));

    ASSERT_TRUE(LocalAccountArchive::importFile(path).ok()) << "this file system tells case apart";
    EXPECT_EQ(read(root() + "/字幕记录/摘要/A.json"), "{}");
    EXPECT_EQ(read(root() + "/字幕记录/摘要/a.json"), "[]");
}

// The archive is good and does not touch the damaged file. The import still fails, because the
// files already in the account are checked too, and with the same kind of error as an export of
// that file.
TEST_F(ArchiveImportTest, ADamagedCurrentFileStopsEveryImport) {
    put("字幕记录/摘要/broken.json", "{");
    const auto result =
        LocalAccountArchive::importFile(archiveFile(document({entry("单词本/x.json", "{}")})));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), ArchiveError::Kind::notJson);
    EXPECT_FALSE(QFile::exists(root() + "/单词本/x.json"));
}

TEST_F(ArchiveImportTest, AFailureAtEachStepLosesNothing) {
    enum class Step { copy, writeEntry, renameAside, writeSnapshot, moveIn, preferences };
    struct Row {
        const char* name;
        Step step;
        bool backupLeft; ///< a backup folder remains (only a copy that failed part-way may)
    };
    const Row rows[] = {
        {"copy to staging", Step::copy, false},
        {"writing an entry", Step::writeEntry, false},
        {"renaming the folder aside", Step::renameAside, false},
        {"writing the preference snapshot", Step::writeSnapshot, false},
        {"moving the new folder in", Step::moveIn, false},
        {"writing the preferences", Step::preferences, false},
    };
    fillCurrent();
    // The archive overwrites one file, adds another and changes two preferences, so a step left
    // half done shows in the folder or in the store.
    const QString path =
        archiveFile(document({entry("单词本/词条.json", "{\"new\":1}"),
                              entry("字幕记录/" + uuid() + ".json", lessonBytes())},
                             preferencesOf({{"captionSize", 30.0}, {"keepHistory", false}})));
    for (const Row& row : rows) {
        // Recorded anew for each row, after the row before it has been cleaned up.
        const Before was = before();
        ArchiveDisk disk = ArchiveDisk::real();
        // A second, untouched disk for the replacements to pass calls on to. Calling through disk
        // would reach the replacement again and never end.
        const ArchiveDisk real = ArchiveDisk::real();
        const auto refuse = [](const QString& at) {
            return ArchiveError::fileSystem(ArchiveError::Operation::write, at, ENOSPC);
        };
        QString blocked; // a folder put where the store's file goes
        switch (row.step) {
        case Step::copy:
            disk.copyTree = [&](const QString& from, const QString& to) {
                // The staging folder is complete when the error comes, so the import has something
                // to clear away.
                real.copyTree(from, to); // a full copy, then the failure
                return ArchiveResult<void>(refuse(to));
            };
            break;
        case Step::writeEntry:
            disk.writeFile = [&](const QString& at, const QByteArray&) {
                return ArchiveResult<void>(refuse(at));
            };
            break;
        case Step::renameAside:
            disk.rename = [&](const QString& from, const QString& to) {
                // The folder is renamed more than once during an import, and the source tells
                // which time it is. Only moving the account folder aside starts from root().
                if (from == root())
                    return ArchiveResult<void>(refuse(from));
                return real.rename(from, to);
            };
            break;
        case Step::writeSnapshot:
            disk.writeFile = [&](const QString& at, const QByteArray& bytes) {
                // Entries go through the same function, so the name decides: they are written
                // normally and only the snapshot is refused.
                if (at.endsWith("/preferences.plist"))
                    return ArchiveResult<void>(refuse(at));
                return real.writeFile(at, bytes);
            };
            break;
        case Step::moveIn:
            disk.rename = [&](const QString& from, const QString& to) {
                // The old folder must already be out of the way when the new one moves in, so the
                // import has to put it back. That rename does not start from a staging path and is
                // let through.
                if (from.contains("/.import-"))
                    return ArchiveResult<void>(refuse(from));
                return real.rename(from, to);
            };
            break;
        case Step::preferences:
            // The store's file cannot be replaced: a folder with content stands in its place.
            blocked = store().filePath();
            QFile::remove(blocked);
            // A file cannot be renamed over a folder, and the content keeps the folder from being
            // removed as an empty one.
            QDir().mkpath(blocked + "/occupied");
            break;
        }
        const auto result = LocalAccountArchive::importFile(path, disk);
        ASSERT_FALSE(result.ok()) << row.name;
        // expectUnchanged cannot serve here, because the test itself has put a folder where the
        // store's file was. The account folder and the values are compared instead, and afterwards
        // the file is restored from the recorded bytes for whatever follows.
        if (row.step == Step::preferences) {
            EXPECT_EQ(result.error().kind(), ArchiveError::Kind::preferences);
            EXPECT_EQ(picture(root()), was.folder) << row.name;
            EXPECT_EQ(values(), was.values) << row.name;
            QDir(blocked).removeRecursively();
            write(blocked, was.file);
        } else {
            EXPECT_EQ(result.error().kind(), ArchiveError::Kind::fileSystem) << row.name;
            expectUnchanged(was, row.name);
        }
        EXPECT_TRUE(stagingFolders().isEmpty()) << row.name;
        // All rows say that no backup may remain, so any folder found here fails the test. It is
        // removed all the same, so that one row's leftovers are not blamed on the next.
        for (const QString& name : backups()) {
            // What remains of a backup is a copy, never the only copy.
            EXPECT_TRUE(row.backupLeft) << row.name << " left " << qPrintable(name);
            QDir(support() + "/Parvane/Backups/" + name).removeRecursively();
        }
    }
}

// What fails in the working folder is told of the account folder (the working folder is gone
// by then), with the system's reason worded in the interface language.
TEST_F(ArchiveImportTest, AFailureInsideTheWorkingFolderNamesTheAccountFolder) {
    enum class Step { copy, writeEntry, moveIn };
    struct Row {
        const char* name;
        Step step;
        int error;
        const char* reason;
        const char* relative; ///< what the text names, under the account folder
    };
    // Each row pairs a system error with the Chinese wording expected for it. An empty relative
    // path means that the text names the account folder itself.
    const Row rows[] = {
        {"copy to staging", Step::copy, ENOSPC, "磁盘空间不足", ""},
        {"writing an entry", Step::writeEntry, EISDIR, "这是一个文件夹", "/单词本/词条.json"},
        {"moving the new folder in", Step::moveIn, EACCES, "没有权限", ""},
    };
    fillCurrent();
    const QString path = archiveFile(document({entry("单词本/词条.json", "{\"new\":1}")},
                                              preferencesOf({{"captionSize", 30.0}})));
    for (const Row& row : rows) {
        ArchiveDisk disk = ArchiveDisk::real();
        const ArchiveDisk real = ArchiveDisk::real();
        const auto refuse = [&](const QString& at) {
            return ArchiveResult<void>(
                ArchiveError::fileSystem(ArchiveError::Operation::write, at, row.error));
        };
        switch (row.step) {
        case Step::copy:
            // Refused without copying. The error carries the path inside the staging folder, which
            // the import has to turn into the matching path under the account folder.
            disk.copyTree = [&](const QString&, const QString& to) { return refuse(to); };
            break;
        case Step::writeEntry:
            disk.writeFile = [&](const QString& at, const QByteArray&) { return refuse(at); };
            break;
        case Step::moveIn:
            disk.rename = [&](const QString& from, const QString& to) {
                // Only the move of the staging folder fails; moving the old folder aside and back
                // still works.
                return from.contains("/.import-") ? refuse(from) : real.rename(from, to);
            };
            break;
        }
        const auto result = LocalAccountArchive::importFile(path, disk);
        ASSERT_FALSE(result.ok()) << row.name;
        const QString text = result.error().description();
        EXPECT_FALSE(text.contains(".import-")) << qPrintable(text);
        // For the entry row this looks for the account folder followed by /单词本/词条.json, all inside
        // one pair of quotation marks, so a path that is merely cut short does not pass.
        EXPECT_TRUE(text.contains("“" + root() + QString::fromUtf8(row.relative) + "”"))
            << qPrintable(text);
        // The text ends with the translated reason and then the system's own message in full-width
        // brackets. That message is in the locale's encoding, hence fromLocal8Bit.
        EXPECT_TRUE(text.endsWith(QString::fromUtf8(row.reason) + "（" +
                                  QString::fromLocal8Bit(std::strerror(row.error)) + "）"))
            << qPrintable(text);
        // Clears away any backup so that each row starts with the same folders.
        for (const QString& name : backups())
            QDir(support() + "/Parvane/Backups/" + name).removeRecursively();
    }
}
