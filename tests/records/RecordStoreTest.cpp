// Loading, writing, renaming and recently deleted in a real records folder.
#include "records/RecordStore.h"

#include "RecordTestSupport.h"
#include "platform/FolderOpener.h"
#include "records/SavedSummary.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace parvane;
using namespace parvane::support;

namespace {

// Each test gets its own temporary directory, which QTemporaryDir deletes with the fixture. The
// helpers reach the files directly, so a test can prepare or inspect the folder without going
// through the store under test.
class RecordFolder : public ::testing::Test {
protected:
    QTemporaryDir base;
    // Built from base, so it has to be declared after it. The path is not created here, which lets
    // a test start with a missing folder; put() creates it when needed.
    QString folder = base.path() + QStringLiteral("/字幕记录");

    QString pathOf(const QString& name) const { return folder + QLatin1Char('/') + name; }

    // An empty name means the lesson's own file name. A failed ASSERT_TRUE returns from this
    // helper only: the test is marked as failed, but its body runs on.
    void put(const Lesson& lesson, const QString& name = {}) {
        QDir().mkpath(folder);
        ASSERT_TRUE(writeBytes(pathOf(name.isEmpty() ? Lesson::fileName(lesson.id) : name),
                               lesson.encode()));
    }

    std::optional<Lesson> onDisk(const QUuid& id) const {
        return Lesson::decode(readBytes(pathOf(Lesson::fileName(id))));
    }

    // The inode is compared as well as the bytes, so a file rewritten with identical contents
    // still counts as changed.
    struct FileState {
        QByteArray bytes;
        ino_t inode;
        bool operator==(const FileState&) const = default;
    };
    // Every file of the folder with its bytes and inode; an atomic rewrite changes the inode.
    std::map<QString, FileState> snapshot() const {
        std::map<QString, FileState> files;
        // Hidden files are included so that a stray dot file shows up as a change. Subfolders and
        // their contents are outside the snapshot.
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
            // Zeroed first, so a failed stat leaves inode 0 instead of an indeterminate value.
            struct stat info {};
            ::stat(QFile::encodeName(pathOf(name)).constData(), &info);
            files[name] = FileState{readBytes(pathOf(name)), info.st_ino};
        }
        return files;
    }
    // The names whose bytes or inode differ between two snapshots.
    static QStringList changed(const std::map<QString, FileState>& before,
                               const std::map<QString, FileState>& after) {
        QStringList names;
        for (const auto& [name, state] : after) {
            const auto old = before.find(name);
            if (old == before.end() || !(old->second == state))
                names.append(name);
        }
        // Removed names come after the new and rewritten ones. The result is therefore not sorted
        // overall, which matters when it is compared with a list of several names.
        for (const auto& [name, state] : before)
            if (!after.count(name))
                names.append(name);
        return names;
    }
};

// Keeps the order of the lessons, so one comparison checks both which lessons are listed and how
// they are sorted.
QList<QUuid> idsOf(const QList<Lesson>& lessons) {
    QList<QUuid> ids;
    for (const Lesson& lesson : lessons)
        ids.append(lesson.id);
    return ids;
}

// Stands in for the desktop: it notes the folder it was asked to open and returns the answer set
// by the test, so both success and failure can be played through.
class RecordingOpener final : public FolderOpener {
public:
    bool answer = true;
    QStringList asked;
    bool open(const QString& folder) override {
        asked.append(folder);
        return answer;
    }
};

} // namespace

TEST_F(RecordFolder, AnEmptyOrMissingFolderLoadsNothingAndBecomesOwnerOnly) {
    RecordStore store(folder);
    EXPECT_TRUE(store.lessons().isEmpty());
    EXPECT_EQ(store.saveError(), QString());
    EXPECT_TRUE(store.savedSummaries().isEmpty());
    EXPECT_EQ(store.summaryError(), QString());
    // Qt reports the owner's permissions and, separately, those of the current user. The test owns
    // the folder, so both sets are expected, and the bits of group and others must be clear.
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner |
                                                            QFile::ExeOwner | QFile::ReadUser |
                                                            QFile::WriteUser | QFile::ExeUser);
    // An existing folder with wider permissions is narrowed at the next load.
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    store.reload();
    struct stat info {};
    ::stat(QFile::encodeName(folder).constData(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Reading the follow-up store creates nothing.
    EXPECT_EQ(store.followUpStore().folder(), folder + QStringLiteral("/摘要/追问"));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/摘要")));
}

TEST_F(RecordFolder, LoadsNewestFirstWithEqualDatesInPathOrder) {
    Lesson old = lesson(QStringLiteral("old"), Date{100});
    Lesson newest = lesson(QStringLiteral("new"), Date{300});
    Lesson tieA = lesson(QStringLiteral("tie a"), Date{200});
    Lesson tieB = lesson(QStringLiteral("tie b"), Date{200});
    // The ids are fixed because the file names derive from them: with equal dates, the path
    // starting with 1 has to come before the one starting with 2.
    tieA.id = QUuid::fromString(QStringLiteral("11111111-1111-4111-8111-111111111111"));
    tieB.id = QUuid::fromString(QStringLiteral("22222222-2222-4222-8222-222222222222"));
    // Written in an order that differs from the expected one, with tieB before tieA, so the order
    // of writing can't produce the right result by chance.
    for (const Lesson& l : {old, tieB, newest, tieA})
        put(l);
    RecordStore store(folder);
    EXPECT_EQ(idsOf(store.lessons()), (QList<QUuid>{newest.id, tieA.id, tieB.id, old.id}));
    EXPECT_EQ(store.unreadableLessonFiles(), 0);
}

TEST_F(RecordFolder, OfTwoFilesWithOneIdTheFileNamedAfterItWins) {
    struct Case {
        const char* what;
        QString otherName;
    };
    // The other file's path sorts before and after the canonical one.
    const Case cases[] = {{"other sorts first", QStringLiteral("00-copy.json")},
                          {"other sorts last", QStringLiteral("ZZ-copy.json")}};
    for (const Case& c : cases) {
        // Clears the previous case's files, which would otherwise add another copy; put() makes
        // the folder again.
        QDir(folder).removeRecursively();
        Lesson canonical = lesson(QStringLiteral("canonical"), Date{10});
        Lesson copy = canonical;
        copy.name = QStringLiteral("copy");
        put(canonical);
        put(copy, c.otherName);
        RecordStore store(folder);
        ASSERT_EQ(store.lessons().size(), 1) << c.what;
        EXPECT_EQ(store.lessons()[0].name, QStringLiteral("canonical")) << c.what;
        // The losing copy is a well-formed lesson, yet it counts as unreadable because its id is
        // already taken. That is how the user learns that a file was passed over.
        EXPECT_EQ(store.unreadableLessonFiles(), 1) << c.what;
        EXPECT_EQ(store.saveError(), QStringLiteral("有 1 条历史记录无法读取，原文件仍在本机。"));
        EXPECT_TRUE(QFileInfo::exists(pathOf(c.otherName))) << c.what;
    }
}

TEST_F(RecordFolder, OfTwoOtherwiseNamedFilesWithOneIdThePathSortingFirstWins) {
    Lesson first = lesson(QStringLiteral("first"), Date{10});
    Lesson second = first;
    second.name = QStringLiteral("second");
    // The file sorting last is written first, and neither is named after the id, so only the order
    // of the paths can decide.
    put(second, QStringLiteral("b.json"));
    put(first, QStringLiteral("a.json"));
    RecordStore store(folder);
    ASSERT_EQ(store.lessons().size(), 1);
    EXPECT_EQ(store.lessons()[0].name, QStringLiteral("first"));
    EXPECT_EQ(store.unreadableLessonFiles(), 1);
}

TEST_F(RecordFolder, UnreadableFilesAreCountedReportedAndLeftUntouched) {
    Lesson good = lesson(QStringLiteral("good"), Date{5});
    put(good);
    Lesson upper = lesson(QStringLiteral("upper-case extension"), Date{6});
    put(upper, uuidString(upper.id) + QStringLiteral(".JSON"));
    Lesson hidden = lesson(QStringLiteral("hidden"), Date{7});
    put(hidden, QStringLiteral(".hidden.json"));
    // Three ways to fail: JSON cut short, valid JSON that lacks the captions key, and a file with
    // no bytes at all.
    const std::map<QString, QByteArray> bad = {
        {QStringLiteral("broken.json"), QByteArray("{\"id\": \"truncated")},
        {QStringLiteral("no-captions.json"),
         QByteArray(
             R"({"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","date":1,"name":"n","direction":"d"})")},
        {QStringLiteral("empty.json"), QByteArray()},
    };
    for (const auto& [name, bytes] : bad)
        ASSERT_TRUE(writeBytes(pathOf(name), bytes));
    // A directory with a record's name is counted as unreadable instead of being skipped without
    // notice.
    QDir().mkpath(pathOf(QStringLiteral("folder.json")));
    // Not record files: not read and not counted.
    ASSERT_TRUE(writeBytes(pathOf(QStringLiteral("notes.txt")), "hello"));
    // A record's name needs something before the extension: "json" has no dot, and ".json" is
    // nothing but the extension. ".hidden.json" above has both and is read.
    ASSERT_TRUE(writeBytes(pathOf(QStringLiteral("json")), "{"));
    ASSERT_TRUE(writeBytes(pathOf(QStringLiteral(".json")), "{"));

    RecordStore store(folder);
    // The three are the plain, the upper-case and the hidden lesson. The four unreadable ones are
    // the three bad files and the directory folder.json.
    EXPECT_EQ(store.lessons().size(), 3);
    EXPECT_EQ(store.unreadableLessonFiles(), 4);
    EXPECT_EQ(store.saveError(), QStringLiteral("有 4 条历史记录无法读取，原文件仍在本机。"));
    for (const auto& [name, bytes] : bad)
        EXPECT_EQ(readBytes(pathOf(name)), bytes) << qPrintable(name);
    EXPECT_TRUE(QFileInfo(pathOf(QStringLiteral("folder.json"))).isDir());
    {
        InterfaceLanguageScope english("en-GB");
        store.reload();
        EXPECT_EQ(store.saveError(),
                  QString::fromUtf8("History records that couldn’t be read: 4. The original files "
                                    "are still on this computer."));
    }
}

TEST_F(RecordFolder, SummaryFilesLoadInTheirOwnFolderAndReportTheirOwnFailures) {
    RecordStore store(folder);
    EXPECT_TRUE(store.savedSummaries().isEmpty());
    // Loading doesn't create the summary folder, so the test has to make it before it can put
    // files there.
    QDir().mkpath(store.summaryFolder());
    SavedSummary summary;
    summary.id = QUuid::createUuid();
    summary.recordingName = QStringLiteral("Biology");
    summary.start = Date{1};
    summary.end = Date{2};
    summary.report = SummaryReport{QStringLiteral("T"), QStringLiteral("O"), {}};
    ASSERT_TRUE(writeBytes(store.summaryFolder() + "/" + SavedSummary::fileName(summary.id),
                           summary.encode()));
    // Valid JSON, but an array and not an object, so it parses and still can't be a summary.
    ASSERT_TRUE(writeBytes(store.summaryFolder() + "/bad.json", "[]"));
    store.reload();
    ASSERT_EQ(store.savedSummaries().size(), 1);
    EXPECT_EQ(store.savedSummaries()[0], summary);
    EXPECT_EQ(store.unreadableSummaryFiles(), 1);
    EXPECT_EQ(store.summaryError(), QStringLiteral("有 1 份摘要无法读取，原文件仍在本机。"));
    // The two kinds of failure are kept apart: a bad summary must not appear in the message about
    // lessons.
    EXPECT_EQ(store.saveError(), QString());
    // Removing the folder empties the list and clears the failure.
    QDir(store.summaryFolder()).removeRecursively();
    store.reload();
    EXPECT_TRUE(store.savedSummaries().isEmpty());
    EXPECT_EQ(store.summaryError(), QString());
}

// A lesson is read and written in the file it was listed from, whatever its name: one a user
// renamed, two swapped by renaming, an upper-case extension, a hidden file.
TEST_F(RecordFolder, ALessonOpensAndIsWrittenInTheFileItWasListedFrom) {
    struct Case {
        const char* name;
        // Receives both lessons because some of the names are built from their ids, which aren't
        // known when the table is written.
        std::function<QStringList(const Lesson&, const Lesson&)> place; ///< file of each lesson
    };
    const Case cases[] = {
        {"renamed",
         [](const Lesson&, const Lesson&) {
             return QStringList{QStringLiteral("Biology.json"), QStringLiteral("second.json")};
         }},
        {"swapped",
         [](const Lesson& a, const Lesson& b) {
             return QStringList{Lesson::fileName(b.id), Lesson::fileName(a.id)};
         }},
        {"upper-case extension",
         [](const Lesson& a, const Lesson& b) {
             return QStringList{uuidString(a.id) + QStringLiteral(".JSON"),
                                uuidString(b.id) + QStringLiteral(".Json")};
         }},
        {"hidden",
         [](const Lesson&, const Lesson&) {
             return QStringList{QStringLiteral(".kept.json"), QStringLiteral(".other.json")};
         }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        QDir(folder).removeRecursively();
        // The lessons have two captions and one, so the counts checked below also tell which of
        // the two files was opened.
        const Lesson a = lesson(
            QStringLiteral("a"), Date{100},
            {caption(QStringLiteral("a1"), Date{100}), caption(QStringLiteral("a2"), Date{101})});
        const Lesson b =
            lesson(QStringLiteral("b"), Date{200}, {caption(QStringLiteral("b1"), Date{200})});
        const QStringList files = row.place(a, b);
        put(a, files[0]);
        put(b, files[1]);
        RecordStore store(folder);
        ASSERT_EQ(store.lessons().size(), 2);
        EXPECT_EQ(store.unreadableLessonFiles(), 0);
        for (const auto& [expected, file] : {std::pair{a, files[0]}, std::pair{b, files[1]}}) {
            const auto read = store.readLesson(expected.id);
            ASSERT_TRUE(read) << file.toStdString();
            EXPECT_EQ(read->captions.size(), expected.captions.size());
            EXPECT_EQ(read->name, expected.name);
        }
        // A rename and a filed caption go into the same file, and no other file appears.
        const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        ASSERT_TRUE(store.renameLesson(*store.find(a.id), QStringLiteral("Renamed")));
        Lesson filed = store.readLesson(a.id).value();
        filed.outline.reset();
        const Caption next = caption(QStringLiteral("a3"), Date{102});
        filed.captions.append(next);
        // The lesson passed in already holds the new caption; the caption is handed over a second
        // time to say which one is being filed.
        ASSERT_TRUE(store.fileCaption(filed, next));
        // The checks below describe the folder after compaction: the same file names as before,
        // and in a's file the new name with three captions, the two it started with and a3.
        store.compactJournals();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), before);
        const std::optional<Lesson> written = Lesson::decode(readBytes(pathOf(files[0])));
        ASSERT_TRUE(written);
        EXPECT_EQ(written->id, a.id);
        EXPECT_EQ(written->name, QStringLiteral("Renamed"));
        EXPECT_EQ(written->captions.size(), 3);
        // This matters most in the swapped case, where files[1] carries the name made from a's id.
        // A store that worked out the path from the id would have written a over b here.
        EXPECT_EQ(Lesson::decode(readBytes(pathOf(files[1])))->id, b.id) << "the other untouched";

        // A file gone since the list was loaded opens with its error, not as an empty lesson.
        ASSERT_TRUE(QFile::remove(pathOf(files[1])));
        const auto gone = store.readLesson(b.id);
        ASSERT_FALSE(gone);
        EXPECT_EQ(gone.error().kind(), RecordError::Kind::noSuchFile);
    }
}

// A lesson that is already listed keeps its position when saved, while an unknown one goes to the
// front. Only a load sorts by date.
TEST_F(RecordFolder, WritingPutsANewLessonFirstAndReplacesAnOldOneInPlace) {
    Lesson a = lesson(QStringLiteral("a"), Date{300});
    Lesson b = lesson(QStringLiteral("b"), Date{200});
    put(a);
    put(b);
    RecordStore store(folder);
    // Created after the constructor has loaded the folder, so the count of 2 at the end stands for
    // the two saves alone.
    QSignalSpy lessonsChanged(&store, &RecordStore::lessonsChanged);
    Lesson older = lesson(QStringLiteral("older"), Date{1});
    store.save(older);
    // The new lesson has the oldest date, 1, and still comes first: save() doesn't sort the list
    // again.
    EXPECT_EQ(idsOf(store.lessons()), (QList<QUuid>{older.id, a.id, b.id}));
    EXPECT_EQ(onDisk(older.id)->name, QStringLiteral("older"));
    b.captions.append(caption(QStringLiteral("new words"), Date{250}));
    store.save(b);
    EXPECT_EQ(idsOf(store.lessons()), (QList<QUuid>{older.id, a.id, b.id}));
    EXPECT_EQ(store.lessons()[2].captionCount(), 1);
    EXPECT_EQ(onDisk(b.id)->captions.size(), 1);
    EXPECT_EQ(lessonsChanged.count(), 2);
}

TEST_F(RecordFolder, RenameRewritesOnlyThatLessonFromWhatTheFileHolds) {
    Lesson a = lesson(QStringLiteral("Biology"), Date{300});
    Lesson b = lesson(QStringLiteral("Maths"), Date{200});
    put(a);
    put(b);
    RecordStore store(folder);
    // The file changed behind the store's back; renaming keeps what the file holds.
    Lesson changedOnDisk = a;
    changedOnDisk.captions.append(caption(QStringLiteral("late"), Date{301}));
    put(changedOnDisk);

    // Taken after the outside change, so the comparison shows only what the rename itself writes.
    const auto before = snapshot();
    // The name is trimmed at both ends, giving "Chemistry". The entry passed in was listed before
    // the late caption was added, so writing that entry back would lose the caption.
    ASSERT_TRUE(store.renameLesson(store.lessons()[0], QStringLiteral(" \n Chemistry\t\n")));
    EXPECT_EQ(changed(before, snapshot()), QStringList{Lesson::fileName(a.id)});
    EXPECT_EQ(onDisk(a.id)->name, QStringLiteral("Chemistry"));
    EXPECT_EQ(onDisk(a.id)->captions.size(), 1);
    EXPECT_EQ(store.lessons()[0].name, QStringLiteral("Chemistry"));
    // The list entry is refreshed from the file as well: its count goes from 0 at load to 1.
    EXPECT_EQ(store.lessons()[0].captionCount(), 1);

    // A blank name changes nothing and reports nothing.
    const auto unchanged = snapshot();
    // Trimming leaves nothing, so the call succeeds without writing. The snapshot would reveal
    // even a rewrite with the same bytes, through the inode.
    EXPECT_TRUE(store.renameLesson(store.lessons()[1], QStringLiteral("  \n ")));
    EXPECT_TRUE(changed(unchanged, snapshot()).isEmpty());
    EXPECT_EQ(store.lessons()[1].name, QStringLiteral("Maths"));
}

TEST_F(RecordFolder, RenameFailsWhenTheFileIsGoneOrHoldsAnotherLesson) {
    Lesson a = lesson(QStringLiteral("a"), Date{1});
    Lesson b = lesson(QStringLiteral("b"), Date{2});
    put(a);
    put(b);
    RecordStore store(folder);
    // a's file now holds b.
    put(b, Lesson::fileName(a.id));
    // The id inside the file is checked before writing. Without that check the new name would be
    // given to b's contents in a's file.
    const auto mismatch = store.renameLesson(a, QStringLiteral("x"));
    ASSERT_FALSE(mismatch);
    EXPECT_EQ(mismatch.error().kind(), RecordError::Kind::corruptFile);
    QFile::remove(pathOf(Lesson::fileName(a.id)));
    const auto missing = store.renameLesson(a, QStringLiteral("x"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), RecordError::Kind::noSuchFile);
    // A rename needs an existing file to read from, so it must not create one when the file is
    // gone.
    EXPECT_FALSE(QFileInfo::exists(pathOf(Lesson::fileName(a.id))));
}

TEST_F(RecordFolder, DeleteAndRestoreOnlyMarkTheOneFile) {
    Lesson a = lesson(QStringLiteral("a"), Date{300});
    Lesson b = lesson(QStringLiteral("b"), Date{200});
    put(a);
    put(b);
    RecordStore store(folder);

    auto before = snapshot();
    // Both lesson dates are known, 300 and 200, so b is entry 1 in the checks below. The half
    // second shows that fractions survive the trip through the text; 0.5 is exact in binary.
    store.updateDeletion(b, Date{795000000.5});
    EXPECT_EQ(changed(before, snapshot()), QStringList{Lesson::fileName(b.id)});
    EXPECT_EQ(onDisk(b.id)->deletedAt, Date{795000000.5});
    EXPECT_EQ(store.lessons()[1].deletedAt, Date{795000000.5});
    EXPECT_EQ(store.saveError(), QString());
    // The mark survives a reload: recently deleted lessons are ordinary lessons.
    store.reload();
    EXPECT_EQ(store.lessons().size(), 2);
    EXPECT_EQ(store.lessons()[1].deletedAt, Date{795000000.5});

    // A fresh snapshot, since the first change already gave b's file new contents.
    before = snapshot();
    store.updateDeletion(store.lessons()[1], std::nullopt);
    EXPECT_EQ(changed(before, snapshot()), QStringList{Lesson::fileName(b.id)});
    EXPECT_FALSE(onDisk(b.id)->deletedAt);
    // The raw JSON is examined because decoding alone may not tell a missing key from one written
    // as null.
    EXPECT_FALSE(QJsonDocument::fromJson(readBytes(pathOf(Lesson::fileName(b.id))))
                     .object()
                     .contains(QStringLiteral("deletedAt")));
    EXPECT_FALSE(store.lessons()[1].deletedAt);
}

TEST_F(RecordFolder, DeletingALessonWhoseFileWasRemovedReportsAndKeepsTheEntry) {
    Lesson a = lesson(QStringLiteral("a"), Date{300});
    put(a);
    RecordStore store(folder);
    QFile::remove(pathOf(Lesson::fileName(a.id)));
    store.updateDeletion(a, Date{5});
    EXPECT_TRUE(store.saveError().startsWith(QStringLiteral("无法更新最近删除：")));
    // The message has to name the file, so the user can see which lesson is affected.
    EXPECT_TRUE(store.saveError().contains(Lesson::fileName(a.id)));
    // The entry is marked only once the file has been written; otherwise the list would show a
    // deletion that is gone after the next load.
    EXPECT_FALSE(store.lessons()[0].deletedAt);
    EXPECT_FALSE(QFileInfo::exists(pathOf(Lesson::fileName(a.id))));
    // The next successful write clears the failure.
    store.save(a);
    EXPECT_EQ(store.saveError(), QString());
}

TEST_F(RecordFolder, AFailedWriteKeepsWhatWasStored) {
    Lesson a = lesson(QStringLiteral("a"), Date{300});
    put(a);
    RecordStore store(folder);
    const QByteArray stored = readBytes(pathOf(Lesson::fileName(a.id)));

    // The records folder is replaced by a file in the middle of the session (works as root).
    const QString aside = base.path() + QStringLiteral("/aside");
    ASSERT_TRUE(QDir().rename(folder, aside));
    ASSERT_TRUE(writeBytes(folder, "not a folder"));
    Lesson changedA = a;
    changedA.name = QStringLiteral("changed");
    store.save(changedA);
    // Only the fixed beginning is compared, because the reason after it comes from the failed
    // operation.
    EXPECT_TRUE(store.saveError().startsWith(QStringLiteral("保存失败：")));
    // The list still shows the old name: an entry is replaced after a successful write, not
    // before.
    EXPECT_EQ(store.lessons()[0].name, QStringLiteral("a"));
    store.reload();
    EXPECT_TRUE(store.saveError().startsWith(QStringLiteral("读取历史失败：")));
    // A reload that can't read the folder keeps the list from the last good load instead of
    // emptying it.
    EXPECT_EQ(store.lessons().size(), 1);
    // The file standing in the folder's place belongs to someone else as far as the store knows,
    // so neither save nor reload may replace it.
    EXPECT_EQ(readBytes(folder), QByteArray("not a folder"));
    QFile::remove(folder);
    ASSERT_TRUE(QDir().rename(aside, folder));
    EXPECT_EQ(readBytes(pathOf(Lesson::fileName(a.id))), stored);

    // The lesson's file name is taken by a folder: that write fails, the others go on.
    Lesson b = lesson(QStringLiteral("b"), Date{200});
    QDir().mkpath(pathOf(Lesson::fileName(b.id)));
    store.save(b);
    EXPECT_TRUE(store.saveError().startsWith(QStringLiteral("保存失败：")));
    // The lesson that could not be written isn't listed either, so the list never promises a file
    // that doesn't exist.
    EXPECT_EQ(idsOf(store.lessons()), QList<QUuid>{a.id});
    store.save(changedA);
    EXPECT_EQ(store.saveError(), QString());
    EXPECT_EQ(onDisk(a.id)->name, QStringLiteral("changed"));
}

TEST_F(RecordFolder, AFolderThatCannotBeCreatedAgainFailsWithoutLosingTheList) {
    // The store makes its own folder 0700 before each write, so only a parent that denies
    // creating it can stop a write by permissions; root is not stopped by them at all (the
    // folder-replaced variant above covers that case).
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    Lesson a = lesson(QStringLiteral("a"), Date{300});
    put(a);
    RecordStore store(folder);
    const QString aside = base.path() + QStringLiteral("/aside");
    // Has to come before the chmod below, since renaming an entry needs write permission on its
    // parent directory.
    ASSERT_TRUE(QDir().rename(folder, aside));
    // 0500 allows listing and entering the directory but not creating anything in it, so the
    // records folder can't be made again.
    ASSERT_EQ(::chmod(QFile::encodeName(base.path()).constData(), 0500), 0);
    store.save(lesson(QStringLiteral("b"), Date{1}));
    // The checks up to the second chmod use EXPECT: an ASSERT that failed here would return with
    // base still at 0500, and the temporary directory could not be emptied.
    EXPECT_TRUE(store.saveError().startsWith(QStringLiteral("保存失败：")));
    EXPECT_TRUE(store.saveError().contains(QStringLiteral("字幕记录")));
    EXPECT_EQ(idsOf(store.lessons()), QList<QUuid>{a.id});
    store.reload();
    EXPECT_TRUE(store.saveError().startsWith(QStringLiteral("读取历史失败：")));
    EXPECT_EQ(idsOf(store.lessons()), QList<QUuid>{a.id});
    ::chmod(QFile::encodeName(base.path()).constData(), 0700);
    // Moving the folder back needs the write permission restored just above. The reload then reads
    // it as before and clears the failure.
    ASSERT_TRUE(QDir().rename(aside, folder));
    store.reload();
    EXPECT_EQ(store.saveError(), QString());
}

// A full disk for real: the failed write names the system's reason and the stored file stays.
TEST(RecordStoreDisk, AFullDiskNamesTheSystemsReasonAndKeepsTheStoredFile) {
    SmallDisk disk(256 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small file system here";
    const QString folder = disk.path() + QStringLiteral("/字幕记录");
    Lesson a = lesson(QStringLiteral("a"), Date{300});
    RecordStore store(folder);
    store.save(a);
    // The first save has to succeed while there is room, because the test is about an existing
    // file surviving a later failure.
    ASSERT_EQ(store.saveError(), QString());
    const QString path = folder + QLatin1Char('/') + Lesson::fileName(a.id);
    const QByteArray stored = readBytes(path);
    disk.fill();
    // One small change (buffered writes meet the full disk only when committing) and one
    // larger than the disk.
    for (const qsizetype length : {qsizetype(10), qsizetype(512 * 1024)}) {
        SCOPED_TRACE(length);
        Lesson changed = a;
        // The names are plain ASCII, one byte per character: 512 * 1024 characters make 524288
        // bytes, twice the 262144 of the whole disk, so that write can't fit even apart from the
        // filling.
        changed.name = QString(length, QLatin1Char('x'));
        store.save(changed);
        EXPECT_TRUE(store.saveError().startsWith(QStringLiteral("保存失败：")));
        EXPECT_TRUE(store.saveError().contains(QStringLiteral("No space left on device")))
            << store.saveError().toStdString();
        EXPECT_EQ(readBytes(path), stored);
    }
}

// A records folder that cannot be given its mode (a read-only disk here; an immutable folder
// or another user's fail the same way) is still read.
TEST(RecordStoreDisk, AReadOnlyRecordsFolderIsStillRead) {
    SmallDisk disk(256 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small file system here";
    const QString owned = disk.path() + QStringLiteral("/owner-only");
    const QString open = disk.path() + QStringLiteral("/open");
    const Lesson a = lesson(QStringLiteral("a"), Date{300});
    // Both folders are created and filled while the disk can be written, each by its own store, so
    // they start with the same contents and mode.
    for (const QString& folder : {owned, open}) {
        RecordStore store(folder);
        store.save(a);
        ASSERT_EQ(store.saveError(), QString());
    }
    // Only this folder is widened to 0755, and it must happen before the disk becomes read-only,
    // when a chmod would be refused.
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
    ASSERT_TRUE(disk.setReadOnly(true));

    RecordStore right(owned); // its mode is right: nothing to set, nothing to report
    EXPECT_EQ(right.saveError(), QString());
    EXPECT_EQ(idsOf(right.lessons()), QList<QUuid>{a.id});
    RecordStore wrong(open); // its mode cannot be set: reported, and read all the same
    EXPECT_TRUE(wrong.saveError().startsWith(QStringLiteral("读取历史失败：")));
    EXPECT_EQ(idsOf(wrong.lessons()), QList<QUuid>{a.id});
    disk.setReadOnly(false);
}

TEST_F(RecordFolder, StaleTemporaryFilesOfOurOwnNamingAreRemovedAtLoad) {
    Lesson a = lesson(QStringLiteral("a"), Date{300});
    put(a);
    const QString lessonFile = Lesson::fileName(a.id);
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    const auto plant = [&](const QString& name, bool stale) {
        ASSERT_TRUE(writeBytes(pathOf(name), "{\"partial\":"));
        if (stale) {
            // The time is set after writing, because a write updates it. ReadWrite keeps the
            // contents, whereas opening with WriteOnly would truncate the file.
            QFile file(pathOf(name));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
        }
    };
    // A file is removed when its name is a record name followed by a dot and six letters or
    // digits, and it is old enough. The kept rows break one condition each: too recent, five or
    // seven characters, a hyphen among the six, or no record name in front. The second row shows
    // that no lesson has to exist for the name.
    const struct {
        QString name;
        bool stale;
        bool removed;
    } rows[] = {
        {lessonFile + QStringLiteral(".aBcDeF"), true, true},
        {QStringLiteral("other.json.Z9y8X7"), true, true},
        {lessonFile + QStringLiteral(".QwErTy"), false, false}, // a save may be under way
        {lessonFile + QStringLiteral(".abcde"), true, false},   // not our naming
        {lessonFile + QStringLiteral(".abcdefg"), true, false},
        {lessonFile + QStringLiteral(".ab-def"), true, false},
        {QStringLiteral("notes.txt.aBcDeF"), true, false},
        {QStringLiteral("aBcDeF"), true, false},
    };
    for (const auto& row : rows)
        plant(row.name, row.stale);
    QDir().mkpath(pathOf(QStringLiteral("folder.json.aBcDeF"))); // only files are removed
    QDir().mkpath(folder + QStringLiteral("/摘要"));
    ASSERT_TRUE(writeBytes(folder + QStringLiteral("/摘要/s.json.aBcDeF"), "{"));
    {
        QFile file(folder + QStringLiteral("/摘要/s.json.aBcDeF"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }

    // The follow-up folder's conversations and drafts are saved the same way.
    const QString followUps = folder + QStringLiteral("/摘要/追问/");
    // Here a draft name is accepted in front of the six characters as well as a .json name.
    // "A.draft" is just as old but has no such ending: it is the saved draft itself and has to
    // stay.
    const struct {
        QString name;
        bool stale;
        bool removed;
    } followUpRows[] = {
        {QStringLiteral("A.draft.aBcDeF"), true, true},
        {QStringLiteral("A.json.aBcDeF"), true, true},
        {QStringLiteral("A.draft.QwErTy"), false, false},
        {QStringLiteral("A.draft"), true, false},
    };
    QDir().mkpath(followUps);
    for (const auto& row : followUpRows) {
        ASSERT_TRUE(writeBytes(followUps + row.name, "Why"));
        if (row.stale) {
            QFile file(followUps + row.name);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
        }
    }

    // Constructing the store is the whole action: one load cleans the records folder, the summary
    // folder and the follow-up folder inside it.
    RecordStore store(folder);
    for (const auto& row : rows)
        EXPECT_EQ(QFileInfo::exists(pathOf(row.name)), !row.removed) << row.name.toStdString();
    for (const auto& row : followUpRows)
        EXPECT_EQ(QFileInfo::exists(followUps + row.name), !row.removed) << row.name.toStdString();
    EXPECT_TRUE(QFileInfo(pathOf(QStringLiteral("folder.json.aBcDeF"))).isDir());
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/摘要/s.json.aBcDeF")));
    // What was left behind is neither listed nor reported: a name ending in something other than
    // the record extension doesn't count as an unreadable lesson.
    EXPECT_EQ(idsOf(store.lessons()), QList<QUuid>{a.id});
    EXPECT_EQ(store.saveError(), QString());
}

TEST_F(RecordFolder, OpeningTheFolderAsksTheDesktopAndReportsFailures) {
    // The test keeps its own pointer to the opener, so it can change the answer and read the
    // requests after installing it.
    auto opener = std::make_shared<RecordingOpener>();
    FolderOpener::install(opener);
    RecordStore store(folder);
    store.openFolder();
    EXPECT_EQ(opener->asked, QStringList{folder});
    EXPECT_EQ(store.saveError(), QString());
    opener->answer = false;
    store.openFolder();
    // The desktop's refusal carries no reason, so this message ends with a full stop; the failure
    // below has one, added after a colon.
    EXPECT_EQ(store.saveError(), QStringLiteral("无法打开字幕文件夹。"));
    QDir(folder).removeRecursively();
    ASSERT_TRUE(writeBytes(folder, "file"));
    store.openFolder();
    EXPECT_TRUE(store.saveError().startsWith(QStringLiteral("无法打开字幕文件夹：")));
    // Still two requests: with a file in the folder's place the store fails before it asks the
    // desktop.
    EXPECT_EQ(opener->asked.size(), 2);
    // The installed opener isn't tied to this test's store, so it is taken out again to keep it
    // from serving later tests.
    FolderOpener::install(nullptr);
}

TEST(RecordStoreFolders, DefaultsAndTheWorkspaceFolder) {
    // Has to come before the first store, whose default folders are expected under this home.
    TemporaryHome home;
    {
        RecordStore store;
        EXPECT_EQ(store.folder(), home.dataHome() + QStringLiteral("/岚笺/字幕记录"));
        EXPECT_EQ(store.legacyFolder(), home.dataHome() + QStringLiteral("/Brackenhall/Lessons"));
        EXPECT_TRUE(QFileInfo(store.folder()).isDir());
    }
    RecordStore given(home.path() + QStringLiteral("/records"));
    // A store given its folder explicitly has no legacy folder; only the default one looks for
    // older records.
    EXPECT_FALSE(given.legacyFolder());
    EXPECT_EQ(RecordStore::workspaceFolder(),
              AccountWorkspace::root() + QStringLiteral("/字幕记录"));
    // The comparison above would hold whatever root() returned, so this one pins down the end of
    // the path itself.
    EXPECT_TRUE(RecordStore::workspaceFolder().endsWith(
        QStringLiteral("Parvane/Unauthenticated/字幕记录")));
}
