// Saving, listing, renaming and regenerating summary reports in the record store.
#include "RecordTestSupport.h"
#include "records/RecordStore.h"
#include "records/SavedSummary.h"
#include "support/FakeClock.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace parvane;
using namespace parvane::support;

namespace {

// Runs a RecordStore on a temporary folder and checks what its summary saves leave on disk. A test
// files lessons first, then saves, renames or regenerates a report, and reads the JSON back
// through onDisk or the store's own lists. A summary is keyed by one id: the lesson's, a live
// session's, or one that stays the same for a calendar day. Saving under a known id overwrites
// that file but keeps the user's title. The zone and the fake clock are pinned, so day keys and
// generation times can be compared exactly.
class Summaries : public ::testing::Test {
protected:
    // Stays above day: members are initialised in declaration order, and localDate there has to
    // run with Auckland already in force.
    TimeZoneScope zone{"Pacific/Auckland"};
    FakeClock::Installed clock;
    QTemporaryDir base;
    // Needs base constructed above it. The non-ASCII name also puts every path in these tests
    // through file name encoding.
    QString folder = base.path() + QStringLiteral("/字幕记录");
    // Nine hours before the clock's time in SetUp, so a date taken from a caption cannot be
    // mistaken for one taken from the clock.
    Date day = localDate(2026, 3, 9, 9, 0);

    void SetUp() override { clock->setNow(localDate(2026, 3, 9, 18, 0)); }

    // Spells out the subfolder instead of asking store.summaryFolder(), so a change of the place
    // on disk shows up as a failure.
    QString summaryPath(const QUuid& id) const {
        return folder + QStringLiteral("/摘要/") + SavedSummary::fileName(id);
    }
    // Reads the file afresh on each call. A result taken before a later save is stale, which is
    // why tests assign it again after saving.
    std::optional<SavedSummary> onDisk(const QUuid& id) const {
        return SavedSummary::decode(readBytes(summaryPath(id)));
    }
};

// Keeps the list's order, so comparing the ids checks the sorting as well as the membership.
QList<QUuid> idsOf(const QList<SavedSummary>& list) {
    QList<QUuid> ids;
    for (const SavedSummary& summary : list)
        ids.append(summary.id);
    return ids;
}

} // namespace

TEST_F(Summaries, EmbeddedReportsAreListedUntilASavedSummaryOfTheirIdExists) {
    RecordStore store(folder);
    Lesson embedded =
        lesson(QStringLiteral("Old lesson"), day,
               {caption("first", day.addingSeconds(120)), caption("b", day.addingSeconds(900))});
    // The report sits inside the lesson itself; no summary file is written for it.
    embedded.summary = report("Embedded");
    embedded.deletedAt = Date{1}; // recently deleted lessons are listed too
    // Dated 08:00 and without captions, so its place in the list can only come from the lesson's
    // own date.
    Lesson bare = lesson(QStringLiteral("Bare"), day.addingSeconds(-3600));
    bare.summary = report("No captions");
    store.save(embedded);
    store.save(bare);

    QList<SavedSummary> list = store.summaries();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].id, embedded.id);
    // An embedded report has no generation time, so it sorts by its start. That is the first
    // caption at 09:02, not the lesson's date of 09:00; the end is the last caption, at 09:15.
    EXPECT_FALSE(list[0].generatedAt);
    EXPECT_EQ(list[0].sortDate(), day.addingSeconds(120));
    EXPECT_EQ(list[0].end, day.addingSeconds(900));
    EXPECT_EQ(list[0].recordingName, QStringLiteral("Old lesson"));
    EXPECT_EQ(list[0].lessonIDs, QList<QUuid>{embedded.id});
    EXPECT_FALSE(list[0].sourceTranscript);
    EXPECT_EQ(list[1].sortDate(), bare.date);
    // Listing embedded reports writes nothing: even the summary folder is not made until the first
    // save.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/摘要")));

    // The saved file takes the place of the embedded report with the same id, so the list stays at
    // two entries rather than growing to three.
    ASSERT_TRUE(store.saveSummary(report("Fresh"), embedded.id));
    list = store.summaries();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].report.title, QStringLiteral("Fresh"));
    EXPECT_EQ(list[0].generatedAt, clock->now());
}

TEST_F(Summaries, EqualSortDatesKeepSavedEntriesFirstInTheirOrder) {
    RecordStore store(folder);
    // Without captions it sorts by its date, 18:00, the same instant the two saves below are
    // stamped with.
    Lesson embedded = lesson(QStringLiteral("Embedded"), clock->now());
    embedded.summary = report("E");
    store.save(embedded);
    Lesson a = lesson(QStringLiteral("A"), day, {caption("a", day)});
    Lesson b = lesson(QStringLiteral("B"), day, {caption("b", day)});
    store.save(a);
    store.save(b);
    // The clock does not move between the two saves, so both get the same generatedAt and only the
    // tie rule decides their order.
    ASSERT_TRUE(store.saveSummary(report("B"), b.id));
    ASSERT_TRUE(store.saveSummary(report("A"), a.id));
    // All three sort at "now": b's file, then a's, then the lesson's embedded report.
    EXPECT_EQ(idsOf(store.summaries()), (QList<QUuid>{b.id, a.id, embedded.id}));
}

TEST_F(Summaries, ALessonSummaryIsSavedUnderTheLessonIdWithItsFrozenText) {
    RecordStore store(folder);
    Lesson biology = lesson(QStringLiteral("Biology"), day,
                            {caption("Plants need light", day, "植物需要光"),
                             caption("They grow", day.addingSeconds(30))});
    store.save(biology);
    // Only the id is passed, so the store has to find the lesson and its captions by itself.
    const auto saved = store.saveSummary(report("Light"), biology.id);
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, biology.id);
    const std::optional<SavedSummary> file = onDisk(biology.id);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->recordingName, QStringLiteral("Biology"));
    EXPECT_EQ(file->start, day);
    EXPECT_EQ(file->end, day.addingSeconds(30));
    EXPECT_EQ(file->generatedAt, clock->now());
    EXPECT_EQ(file->lessonIDs, QList<QUuid>{biology.id});
    // The text is stored with the report, in the same form sourceText gives for the lesson, so
    // later edits to the captions do not change it.
    EXPECT_EQ(file->sourceTranscript, SavedSummary::sourceText({biology}));
    EXPECT_FALSE(file->dayKey);
    EXPECT_FALSE(file->customTitle);
    EXPECT_EQ(store.savedSummaries().size(), 1);
    // The records folder and "摘要" are owner-only.
    struct stat info {};
    ::stat(QFile::encodeName(folder).constData(), &info);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ::stat(QFile::encodeName(folder + QStringLiteral("/摘要")).constData(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // An unknown lesson: nothing saved, nothing reported.
    const auto missing = store.saveSummary(report("x"), QUuid::createUuid());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), RecordError::Kind::noSuchFile);
    EXPECT_EQ(store.summaryError(), QString());

    // Saving again keeps the user's title.
    ASSERT_TRUE(store.renameSummary(biology.id, QStringLiteral("  My notes \n")));
    ASSERT_TRUE(store.saveSummary(report("Again"), biology.id));
    // The title was trimmed when it was set: the leading spaces and the trailing space and newline
    // are gone. The new save replaced the report but not this field.
    EXPECT_EQ(onDisk(biology.id)->customTitle, QStringLiteral("My notes"));
    EXPECT_EQ(onDisk(biology.id)->report.title, QStringLiteral("Again"));
}

TEST_F(Summaries, ALiveSessionInOneWholeLessonIsThatLessonsSummary) {
    RecordStore store(folder);
    Lesson only = lesson(QStringLiteral("Chemistry"), day,
                         {caption("a", day), caption("b", day.addingSeconds(5))});
    store.save(only);
    const QUuid sessionId = QUuid::createUuid();
    // The captions passed are the lesson's complete list, so the result is filed under the
    // lesson's id instead of sessionId, and the typed name gives way to the lesson's.
    const auto saved =
        store.saveSessionSummary(report("Live"), sessionId, QStringLiteral("Typed"), only.captions);
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, only.id);
    EXPECT_EQ(onDisk(only.id)->recordingName, QStringLiteral("Chemistry"));
    EXPECT_FALSE(QFileInfo::exists(summaryPath(sessionId)));
}

TEST_F(Summaries, ALiveSessionOverTwoLessonsCoversOnlyItsOwnCaptions) {
    RecordStore store(folder);
    // Belongs to the first lesson but not to the session. It makes the session cover that lesson
    // only in part, and its words and its 08:50 time must stay out of the file.
    const Caption earlier = caption("earlier lesson words", day.addingSeconds(-600));
    const Caption s1 = caption("session one", day);
    const Caption s2 = caption("session two", day.addingSeconds(4000));
    Lesson first = lesson(QStringLiteral("First"), day.addingSeconds(-600), {earlier, s1});
    Lesson second = lesson(QStringLiteral("Second"), day.addingSeconds(4000), {s2});
    // Saved in reverse, so the order of lessonIDs below cannot simply follow the order of saving.
    store.save(second);
    store.save(first);
    const QUuid sessionId = QUuid::createUuid();
    // The captions span two lessons, so the file goes under the session's own id. The empty name
    // is replaced by the default one checked below.
    ASSERT_TRUE(store.saveSessionSummary(report("Live"), sessionId, QString(), {s1, s2}));
    const std::optional<SavedSummary> file = onDisk(sessionId);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->lessonIDs, (QList<QUuid>{first.id, second.id}));
    EXPECT_EQ(file->recordingName, QStringLiteral("实时翻译"));
    EXPECT_EQ(file->start, s1.time);
    EXPECT_EQ(file->end, s2.time);
    ASSERT_TRUE(file->sourceTranscript);
    EXPECT_TRUE(file->sourceTranscript->contains(QStringLiteral("session one")));
    EXPECT_TRUE(file->sourceTranscript->contains(QStringLiteral("session two")));
    EXPECT_FALSE(file->sourceTranscript->contains(QStringLiteral("earlier")));
}

TEST_F(Summaries, ALiveSessionOutsideTheHistoryKeepsNoTextOrLessons) {
    RecordStore store(folder);
    const QUuid sessionId = QUuid::createUuid();
    // Never filed in a lesson, so the store has nothing to match it with. Its time still sets the
    // summary's start.
    const Caption loose = caption("not kept", day.addingSeconds(10));
    ASSERT_TRUE(store.saveSessionSummary(report("Live"), sessionId, QString(), {loose}));
    std::optional<SavedSummary> file = onDisk(sessionId);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->recordingName, QStringLiteral("实时翻译"));
    EXPECT_TRUE(file->lessonIDs.isEmpty());
    EXPECT_FALSE(file->sourceTranscript);
    EXPECT_EQ(file->start, loose.time);
    // An empty optional does not show how the file was written. The raw JSON shows that the key is
    // left out altogether.
    EXPECT_FALSE(QJsonDocument::fromJson(readBytes(summaryPath(sessionId)))
                     .object()
                     .contains("sourceTranscript"));

    const QUuid emptyId = QUuid::createUuid();
    // A single space counts as a typed name and is kept as it is; only an empty one gets the
    // default. With no captions to take a span from, start and end are both the clock's time.
    ASSERT_TRUE(store.saveSessionSummary(report("Nothing"), emptyId, QStringLiteral(" "), {}));
    file = onDisk(emptyId);
    EXPECT_EQ(file->recordingName, QStringLiteral(" "));
    EXPECT_EQ(file->start, clock->now());
    EXPECT_EQ(file->end, clock->now());
}

TEST_F(Summaries, ADayKeepsOneSummaryOverwrittenWithItsTitleKept) {
    RecordStore store(folder);
    Lesson morning = lesson(QStringLiteral("Morning"), day, {caption("m", day)});
    Lesson afternoon = lesson(QStringLiteral("Afternoon"), day.addingSeconds(18000),
                              {caption("a", day.addingSeconds(18000))});
    store.save(morning);
    store.save(afternoon);
    // Passed with the afternoon first. The file still lists the lessons, and builds its text, in
    // time order: 09:00, then 14:00.
    const auto first = store.saveDailySummary(report("Day"), day, {afternoon, morning});
    ASSERT_TRUE(first);
    std::optional<SavedSummary> file = onDisk(*first);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->dayKey, QStringLiteral("2026 年 3 月 9 日"));
    EXPECT_EQ(file->recordingName, QStringLiteral("2026 年 3 月 9 日 · 当天课堂"));
    EXPECT_EQ(file->lessonIDs, (QList<QUuid>{morning.id, afternoon.id}));
    EXPECT_EQ(file->start, day);
    EXPECT_EQ(file->end, day.addingSeconds(18000));
    EXPECT_EQ(file->sourceTranscript, SavedSummary::sourceText({morning, afternoon}));

    ASSERT_TRUE(store.renameSummary(*first, QStringLiteral("Monday")));
    clock->advanceSeconds(60);
    // 10:00 instead of 09:00, and only one of the lessons: the calendar day alone decides which
    // summary is overwritten, so the id comes back unchanged.
    const auto second =
        store.saveDailySummary(report("Day again"), day.addingSeconds(3600), {morning});
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, *first);
    file = onDisk(*first);
    EXPECT_EQ(file->report.title, QStringLiteral("Day again"));
    EXPECT_EQ(file->customTitle, QStringLiteral("Monday"));
    // Counted on disk as well as in the store, so a leftover second file would be noticed.
    EXPECT_EQ(QDir(folder + QStringLiteral("/摘要")).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(store.savedSummaries().size(), 1);
}

// The lessons as they were sent are what a summary keeps, of one lesson and of a day: a
// caption filed while the report streamed was not summarised, so neither the text nor the span
// takes it.
TEST_F(Summaries, ASummaryKeepsTheLessonsAsTheyWereSent) {
    using Save = std::function<RecordResult<QUuid>(RecordStore&, const QList<Lesson>&)>;
    // Both entries hand over the lessons themselves rather than ids, which lets the store keep the
    // text as sent instead of reading the lesson again.
    const std::pair<const char*, Save> cases[] = {
        {"a lesson",
         [](RecordStore& store, const QList<Lesson>& sent) {
             return store.saveSummary(report("Lesson"), sent.first());
         }},
        {"a day",
         [this](RecordStore& store, const QList<Lesson>& sent) {
             return store.saveDailySummary(report("Day"), day, sent);
         }},
    };
    for (const auto& [name, save] : cases) {
        SCOPED_TRACE(name);
        // Runs before the store is opened, so the second case does not load the first one's lesson
        // and summary.
        QDir(folder).removeRecursively();
        RecordStore store(folder);
        Lesson morning = lesson(QStringLiteral("Morning"), day,
                                {caption("m1", day), caption("m2", day.addingSeconds(2))});
        store.save(morning);
        // A copy taken with its captions before the late one is filed. It stands for what the
        // report was made from, and the append to morning below does not reach it.
        const QList<Lesson> sent = store.withCaptions(QList<Lesson>{*store.find(morning.id)});
        const QString sentText = SavedSummary::sourceText(sent);

        const Caption later = caption("late", day.addingSeconds(600));
        morning.captions.append(later);
        // From here the store's lesson runs to 09:10 while the copy still ends at 09:00:02. The
        // end checked below therefore tells which of the two was used.
        ASSERT_TRUE(store.fileCaption(morning, later));

        const auto saved = save(store, sent);
        ASSERT_TRUE(saved);
        const std::optional<SavedSummary> file = onDisk(*saved);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->sourceTranscript, sentText);
        EXPECT_FALSE(file->sourceTranscript->contains(QStringLiteral("late")));
        EXPECT_EQ(file->end, day.addingSeconds(2));
    }
}

TEST_F(Summaries, RenamingAnEmbeddedReportMakesItASavedFile) {
    RecordStore store(folder);
    Lesson embedded = lesson(QStringLiteral("Legacy"), day, {caption("x", day)});
    embedded.summary = report("Embedded");
    store.save(embedded);
    // A title that is blank after trimming is accepted but sets nothing, so the embedded report is
    // not turned into a file.
    EXPECT_TRUE(store.renameSummary(embedded.id, QStringLiteral(" \n")));
    EXPECT_FALSE(QFileInfo::exists(summaryPath(embedded.id)));
    const auto unknown = store.renameSummary(QUuid::createUuid(), QStringLiteral("x"));
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().kind(), RecordError::Kind::noSuchFile);

    ASSERT_TRUE(store.renameSummary(embedded.id, QStringLiteral("Named")));
    const QJsonObject file = QJsonDocument::fromJson(readBytes(summaryPath(embedded.id))).object();
    QStringList keys = file.keys();
    keys.sort();
    // Neither generatedAt nor sourceTranscript is written: renaming makes no new report, and the
    // embedded one had no generation time or frozen text to carry over.
    EXPECT_EQ(keys, (QStringList{"customTitle", "end", "id", "lessonIDs", "recordingName", "report",
                                 "start"}));
    // Still one entry: the new file stands in for the embedded report instead of being listed
    // beside it.
    ASSERT_EQ(store.summaries().size(), 1);
    EXPECT_EQ(store.summaries()[0].title(), QStringLiteral("Named"));
}

TEST_F(Summaries, RegeneratingFreezesTheTextTheOldReportWasMadeFrom) {
    RecordStore store(folder);
    Lesson embedded = lesson(QStringLiteral("Legacy"), day, {caption("original words", day)});
    embedded.summary = report("Embedded");
    store.save(embedded);
    // With no frozen text yet, the transcript is put together from the lessons passed in, so they
    // need their captions loaded.
    const QString before = store.summaries()[0].transcript(store.withCaptions(store.lessons()));
    ASSERT_TRUE(before.contains(QStringLiteral("original words")));

    clock->advanceSeconds(5);
    // The first regeneration has to store the text, since the embedded report never had one of its
    // own.
    ASSERT_TRUE(store.regenerateSummary(embedded.id, report("New")));
    std::optional<SavedSummary> file = onDisk(embedded.id);
    EXPECT_EQ(file->sourceTranscript, before);
    EXPECT_EQ(file->generatedAt, clock->now());
    EXPECT_EQ(file->report.title, QStringLiteral("New"));

    // Changes the lesson after the text was frozen. If the next regeneration rebuilt the text from
    // the captions, "edited words" would appear in it.
    Lesson edited = store.readLesson(embedded.id).value();
    edited.captions[0].original = QStringLiteral("edited words");
    store.save(edited);
    ASSERT_TRUE(store.regenerateSummary(embedded.id, report("Newer")));
    EXPECT_EQ(onDisk(embedded.id)->sourceTranscript, before);
    EXPECT_FALSE(store.regenerateSummary(QUuid::createUuid(), report("x")));
}

TEST_F(Summaries, AFailedSummaryWriteIsReportedAndChangesNothing) {
    RecordStore store(folder);
    Lesson biology = lesson(QStringLiteral("Biology"), day, {caption("x", day)});
    store.save(biology);
    ASSERT_TRUE(store.saveSummary(report("Kept"), biology.id));
    // Raw bytes, compared again after the failures below to show that not even the formatting of
    // the file changed.
    const QByteArray kept = readBytes(summaryPath(biology.id));

    // The summary file's name is taken by a folder: the write fails as root too.
    Lesson other = lesson(QStringLiteral("Other"), day, {caption("y", day)});
    store.save(other);
    QDir().mkpath(summaryPath(other.id));
    const auto failed = store.saveSummary(report("Lost?"), other.id);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(store.summaryError().startsWith(QStringLiteral("保存摘要失败：")));
    // The failed summary is missing from the store's list too, so memory and disk agree.
    EXPECT_EQ(idsOf(store.savedSummaries()), QList<QUuid>{biology.id});

    // The summary folder is replaced by a file: rename fails and leaves summaryError alone.
    const QString summaryFolder = folder + QStringLiteral("/摘要");
    // Moved aside rather than deleted, so the saved file can be put back and compared with kept.
    ASSERT_TRUE(QDir().rename(summaryFolder, base.path() + QStringLiteral("/aside")));
    ASSERT_TRUE(writeBytes(summaryFolder, "file"));
    // Still holds the message of the failed save above, so the check after the rename shows that
    // it is neither cleared nor replaced.
    const QString errorBefore = store.summaryError();
    EXPECT_FALSE(store.renameSummary(biology.id, QStringLiteral("New title")));
    EXPECT_EQ(store.summaryError(), errorBefore);
    EXPECT_FALSE(store.saveDailySummary(report("Day"), day, {biology}));
    // The title that could not be written did not stay behind in memory either.
    EXPECT_EQ(store.savedSummaries()[0].customTitle, std::nullopt);
    QFile::remove(summaryFolder);
    ASSERT_TRUE(QDir().rename(base.path() + QStringLiteral("/aside"), summaryFolder));
    EXPECT_EQ(readBytes(summaryPath(biology.id)), kept);

    // The next successful write clears the failure.
    ASSERT_TRUE(store.saveSummary(report("Fine"), biology.id));
    // An empty string is how the store says that no summary failure is pending.
    EXPECT_EQ(store.summaryError(), QString());
}

TEST_F(Summaries, TheAccountFolderAndTheSummaryFolderAreOwnerOnly) {
    auto mode = [](const QString& path) {
        struct stat info {};
        ::stat(QFile::encodeName(path).constData(), &info);
        return info.st_mode & 0777;
    };
    TemporaryHome home;
    AccountWorkspace::activate(QStringLiteral("0D2E7F10-0000-4000-8000-000000000700"));
    const QString account = AccountWorkspace::root();
    {
        RecordStore store(account + QStringLiteral("/字幕记录"));
        // Checked before the first save, so the mode cannot be owed to it.
        EXPECT_EQ(mode(account), 0700u) << "made on the way to the records";
        const Lesson biology = lesson(QStringLiteral("Biology"), day);
        store.save(biology);
        ASSERT_TRUE(store.saveSummary(report("Light"), biology.id));
        EXPECT_EQ(mode(store.summaryFolder()), 0700u);
    }
    // A folder an earlier version left open is closed at the next load.
    ::chmod(QFile::encodeName(account).constData(), 0755);
    // The first store has gone out of scope, so this one loads the folder anew and has to correct
    // the 0755 set just above.
    RecordStore again(account + QStringLiteral("/字幕记录"));
    EXPECT_EQ(mode(account), 0700u);
    // The active account is not part of the fixture, so it is cleared here to keep later tests
    // from running inside it.
    AccountWorkspace::activate(std::nullopt);
}
