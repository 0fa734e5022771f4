// The caption journal: filing a caption appends one record beside the lesson's file instead
// of rewriting it; loads, pauses and stops write the lesson file from it; a process killed at
// any moment loses no caption whose filing returned, and a record cut short is passed over.
#include "records/LessonJournal.h"

#include "RecordTestSupport.h"
#include "account/LocalAccountArchive.h"
#include "records/RecordFiles.h"
#include "records/RecordStore.h"
#include "support/SmallDisk.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

using namespace parvane;
using namespace parvane::support;

namespace {

class Journal : public ::testing::Test {
protected:
    QTemporaryDir base;
    QString folder = base.path() + QStringLiteral("/字幕记录");

    QString lessonPath(const QUuid& id) const {
        return folder + QLatin1Char('/') + Lesson::fileName(id);
    }
    QString journalPath(const QUuid& id) const {
        return folder + QLatin1Char('/') + LessonJournal::fileName(id);
    }
    std::optional<Lesson> fileOnly(const QUuid& id) const {
        return Lesson::decode(readBytes(lessonPath(id)));
    }
    static QStringList originals(const QList<Caption>& captions) { return originalsOf(captions); }
    // A lesson with its first caption written whole, then `more` captions filed one by one.
    Lesson filed(RecordStore& store, int more) {
        Lesson made = lesson(QStringLiteral("Biology"), Date{1000},
                             {caption(QStringLiteral("c0"), Date{1000})});
        EXPECT_TRUE(store.writeLesson(made));
        for (int i = 1; i <= more; ++i) {
            const Caption next = caption(QStringLiteral("c%1").arg(i), Date{1000.0 + i});
            made.captions.append(next);
            EXPECT_TRUE(store.fileCaption(made, next));
        }
        return made;
    }
};

TEST_F(Journal, FilingAppendsARecordAndTheLessonFileWaitsForACompaction) {
    RecordStore store(folder);
    Lesson made = filed(store, 3);
    const QByteArray first = readBytes(lessonPath(made.id));
    EXPECT_EQ(originals(fileOnly(made.id)->captions), QStringList{"c0"}) << "not rewritten";
    EXPECT_EQ(readBytes(journalPath(made.id)).count('\n'), 3);
    EXPECT_EQ(store.lessons()[0].captionCount(), 4);
    EXPECT_EQ(store.lessons()[0].outline->last, Date{1003});
    EXPECT_EQ(originals(store.readLesson(made.id)->captions),
              (QStringList{"c0", "c1", "c2", "c3"}));

    // A revision is one more record of the same id; it replaces the caption in place.
    made.captions[1].original = QStringLiteral("c1, revised");
    ASSERT_TRUE(store.fileCaption(made, made.captions[1]));
    EXPECT_EQ(originals(store.readLesson(made.id)->captions),
              (QStringList{"c0", "c1, revised", "c2", "c3"}));
    EXPECT_EQ(readBytes(lessonPath(made.id)), first);

    // Within the sync interval the journal reaches the disk.
    EXPECT_TRUE(support::waitFor([&] { return !store.journalPending(); }));

    // The journal is no record and goes into no archive.
    store.reload();
    EXPECT_EQ(store.unreadableLessonFiles(), 0);
    EXPECT_EQ(store.lessons().size(), 1);
    EXPECT_EQ(store.lessons()[0].captionCount(), 4) << "the journal stays while it is open";
    const auto archived = LocalAccountArchive::entries(base.path());
    ASSERT_TRUE(archived);
    for (const auto& entry : archived.value())
        EXPECT_FALSE(entry.path.endsWith(QStringLiteral(".journal"))) << entry.path.toStdString();

    store.compactJournals();
    EXPECT_FALSE(QFile::exists(journalPath(made.id)));
    EXPECT_EQ(originals(fileOnly(made.id)->captions),
              (QStringList{"c0", "c1, revised", "c2", "c3"}));
}

TEST_F(Journal, WritingTheWholeLessonTakesTheJournalsPlace) {
    RecordStore store(folder);
    Lesson made = filed(store, 2);
    // A rename reads the lesson with its journal and writes it whole.
    ASSERT_TRUE(store.renameLesson(store.lessons()[0], QStringLiteral("Chemistry")));
    EXPECT_FALSE(QFile::exists(journalPath(made.id)));
    EXPECT_EQ(originals(fileOnly(made.id)->captions), (QStringList{"c0", "c1", "c2"}));
    // The next caption has the new name: it is written whole once, then journaled again.
    made.name = QStringLiteral("Chemistry");
    const Caption next = caption(QStringLiteral("c3"), Date{1003});
    made.captions.append(next);
    ASSERT_TRUE(store.fileCaption(made, next));
    EXPECT_TRUE(QFile::exists(journalPath(made.id)));
    EXPECT_EQ(store.lessons()[0].name, QStringLiteral("Chemistry"));
}

TEST_F(Journal, ALoadCompactsWhatAnEndedProcessLeftAndPassesOverACutRecord) {
    QUuid id;
    {
        RecordStore store(folder);
        id = filed(store, 3).id;
        store.syncJournals();
        // The process "ends" without compacting: its files stay as they stand now.
        QFile::copy(journalPath(id), journalPath(id) + QStringLiteral(".kept"));
        QFile::copy(lessonPath(id), lessonPath(id) + QStringLiteral(".kept"));
    }
    for (const QString& path : {journalPath(id), lessonPath(id)}) {
        QFile::remove(path);
        ASSERT_TRUE(QFile::rename(path + QStringLiteral(".kept"), path));
    }
    ASSERT_EQ(originals(fileOnly(id)->captions), QStringList{"c0"});
    QByteArray journal = readBytes(journalPath(id));
    // A fourth record cut in half, as a kill in the middle of its write leaves it.
    const QByteArray fourth = caption(QStringLiteral("c4"), Date{1004}).encode();
    journal.append(fourth.left(fourth.size() / 2));
    ASSERT_TRUE(writeBytes(journalPath(id), journal));

    RecordStore store(folder);
    EXPECT_FALSE(QFile::exists(journalPath(id)));
    EXPECT_EQ(originals(fileOnly(id)->captions), (QStringList{"c0", "c1", "c2", "c3"}));
    EXPECT_EQ(store.lessons()[0].captionCount(), 4);
    EXPECT_EQ(store.unreadableLessonFiles(), 0);

    // A journal whose lesson file is gone is left alone: it holds no lesson of its own.
    const QUuid orphan = QUuid::createUuid();
    ASSERT_TRUE(writeBytes(journalPath(orphan), journal));
    store.reload();
    EXPECT_TRUE(QFile::exists(journalPath(orphan)));
    EXPECT_EQ(store.lessons().size(), 1);
    EXPECT_EQ(store.unreadableLessonFiles(), 0);
}

TEST_F(Journal, ReadingSkipsABadRecordAndStopsAtACutOne) {
    QDir().mkpath(folder);
    const Caption a = caption(QStringLiteral("a"), Date{1});
    const Caption b = caption(QStringLiteral("b"), Date{3});
    const Caption c = caption(QStringLiteral("c"), Date{2});
    const QByteArray text = a.encode() + "\n{\"not\":\"a caption\"}\n" + b.encode() + "\n" +
                            c.encode() + "\n" + a.encode().left(10);
    const QString path = folder + QStringLiteral("/x.journal");
    ASSERT_TRUE(writeBytes(path, text));
    const QList<Caption> records = LessonJournal::read(path).value();
    EXPECT_EQ(originals(records), (QStringList{"a", "b", "c"}));
    QList<Caption> captions;
    LessonJournal::apply(captions, records);
    EXPECT_EQ(originals(captions), (QStringList{"a", "c", "b"})) << "ordered by time";
    EXPECT_TRUE(LessonJournal::read(folder + QStringLiteral("/none.journal"))->isEmpty());
}

// A process filing captions is killed again and again; every load sees each caption whose
// filing returned, in order, none twice and none missing before the last.
TEST_F(Journal, RepeatedKillsLoseNoFiledCaption) {
    QDir().mkpath(folder);
    const QUuid id = QUuid::createUuid();
    qint64 lastFiled = -1;
    for (int round = 0; round < 6; ++round) {
        QProcess filer;
        filer.start(QStringLiteral(JOURNAL_FILER), {folder, id.toString(QUuid::WithoutBraces)});
        ASSERT_TRUE(filer.waitForStarted(60000));
        ASSERT_TRUE(support::waitFor(
            [&] { return filer.bytesAvailable() > 0 || filer.state() != QProcess::Running; }));
        QTest::qWait(30 + int(QRandomGenerator::global()->bounded(250)));
        ::kill(pid_t(filer.processId()), SIGKILL);
        ASSERT_TRUE(filer.waitForFinished(60000));
        EXPECT_EQ(filer.exitStatus(), QProcess::CrashExit) << "it was still filing";
        const QList<QByteArray> lines = filer.readAllStandardOutput().split('\n');
        for (const QByteArray& line : lines)
            if (line.startsWith("filed "))
                lastFiled = std::max(lastFiled, line.mid(6).toLongLong());

        RecordStore store(folder);
        const auto loaded = store.readLesson(id);
        ASSERT_TRUE(loaded) << "round " << round;
        const QList<Caption>& captions = loaded->captions;
        ASSERT_GE(captions.size(), lastFiled + 1) << "round " << round;
        // At most the one caption whose filing was under way when the kill came is beyond it.
        EXPECT_LE(captions.size(), lastFiled + 2) << "round " << round;
        for (qsizetype i = 0; i < captions.size(); ++i)
            ASSERT_EQ(captions[i].original.section(QLatin1Char(' '), 1, 1).toLongLong(), i)
                << "round " << round;
        EXPECT_EQ(store.unreadableLessonFiles(), 0);
        lastFiled = captions.size() - 1;
    }
    EXPECT_GT(lastFiled, 6) << "the filer filed captions in each round";
}

// A journal whose records cannot be read whole is never removed nor replaced: it stays as it
// is, is counted with the unreadable records and said so, and what would take its place (a
// compaction, a rename) fails instead.
TEST_F(Journal, AJournalThatCannotBeReadIsKeptCountedAndNeverReplaced) {
    struct Case {
        const char* name;
        std::function<bool(const QString& path)> make;
    };
    const Case cases[] = {
        {"larger than a record may be",
         [](const QString& path) {
             QFile file(path);
             return file.open(QIODevice::WriteOnly) &&
                    file.write(caption(QStringLiteral("x"), Date{1}).encode() + "\n") > 0 &&
                    file.resize(RecordFiles::maximumRecordSize + 1);
         }},
        {"a folder", [](const QString& path) { return QDir().mkdir(path); }},
        {"a pipe",
         [](const QString& path) {
             return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
         }},
        {"a link to a journal elsewhere",
         [this](const QString& path) {
             const QString elsewhere = base.path() + QStringLiteral("/elsewhere.journal");
             return writeBytes(elsewhere, caption(QStringLiteral("x"), Date{1}).encode() + "\n") &&
                    QFile::link(elsewhere, path);
         }},
        {"no permission to read",
         [](const QString& path) {
             return writeBytes(path, caption(QStringLiteral("x"), Date{1}).encode() + "\n") &&
                    ::chmod(QFile::encodeName(path).constData(), 0) == 0;
         }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        if (std::string_view(row.name) == "no permission to read" && ::geteuid() == 0)
            continue; // the superuser reads any file
        QDir(folder).removeRecursively();
        QUuid id;
        {
            RecordStore store(folder);
            id = filed(store, 0).id;
        }
        const QString path = journalPath(id);
        ASSERT_TRUE(row.make(path));
        struct stat before {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &before), 0);

        RecordStore store(folder);
        EXPECT_EQ(store.unreadableLessonFiles(), 1);
        EXPECT_FALSE(store.saveError().isEmpty()) << "said so";
        EXPECT_FALSE(store.readLesson(id)) << "its captions are not known";
        EXPECT_FALSE(store.renameLesson(*store.find(id), QStringLiteral("Renamed")));
        store.compactJournals();
        store.reload();
        EXPECT_EQ(store.unreadableLessonFiles(), 1);
        struct stat after {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &after), 0) << "still there";
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(originals(fileOnly(id)->captions), QStringList{"c0"}) << "the file unchanged";
        ::chmod(QFile::encodeName(path).constData(), 0600);
    }
}

// Captions filed while the disk is full or read-only wait and are written, in order, by the
// next write that succeeds; a record cut short by the full disk is cut off first; the failure
// stays shown until nothing waits; once stopped, the lesson file alone holds every caption.
TEST(JournalDisk, CaptionsTheDiskRefusedAreWrittenWhenItTakesThemAgain) {
    enum class Refusal { full, readOnly };
    for (const Refusal refusal : {Refusal::full, Refusal::readOnly}) {
        SCOPED_TRACE(refusal == Refusal::full ? "full" : "read-only");
        SmallDisk disk(2 * 1024 * 1024);
        if (!disk.mounted())
            GTEST_SKIP() << "cannot mount a small file system here";
        const QString folder = disk.path() + QStringLiteral("/字幕记录");
        RecordStore store(folder);
        // Long captions, so that a record meeting the full disk is written only in part.
        const QString words(3000, QLatin1Char('w'));
        Lesson made = lesson(QStringLiteral("Biology"), Date{1000},
                             {caption(QStringLiteral("0 ") + words, Date{1000})});
        ASSERT_TRUE(store.writeLesson(made));
        int next = 1;
        const auto file = [&] {
            const Caption added =
                caption(QString::number(next) + QLatin1Char(' ') + words, Date{1000.0 + next});
            ++next;
            made.captions.append(added);
            // As the session's intake does: a failure is reported in the save error.
            const auto filed = store.fileCaption(made, added);
            if (!filed)
                store.reportSaveFailure(filed.error());
            return bool(filed);
        };
        ASSERT_TRUE(file());
        if (refusal == Refusal::full) {
            disk.fill();
        } else {
            store.compactJournals(); // a pause: the journal is closed, so the disk can turn
            ASSERT_TRUE(disk.setReadOnly(true));
        }
        int refused = 0;
        for (int i = 0; i < 4; ++i)
            refused += file() ? 0 : 1;
        EXPECT_GE(refused, 3);
        EXPECT_TRUE(store.saveError().startsWith(QStringLiteral("保存失败："))) << "shown";
        EXPECT_EQ(store.lessons()[0].captionCount(), next) << "the list holds them";

        if (refusal == Refusal::full)
            ASSERT_TRUE(QFile::remove(disk.path() + QStringLiteral("/.filler")));
        else
            ASSERT_TRUE(disk.setReadOnly(false));
        EXPECT_FALSE(store.saveError().isEmpty()) << "room alone clears nothing";
        store.reload(); // the history page reloads at every arrival
        EXPECT_FALSE(store.saveError().isEmpty()) << "nor does a reload";
        ASSERT_TRUE(file());
        EXPECT_EQ(store.saveError(), QString()) << "everything waiting is on disk now";
        ASSERT_TRUE(file());

        // The journal ends after a whole record, and holds each caption once, in order.
        const QList<Caption> journaled =
            LessonJournal::read(folder + QLatin1Char('/') + LessonJournal::fileName(made.id))
                .value();
        QStringList numbers;
        for (const Caption& c : journaled)
            numbers.append(c.original.section(QLatin1Char(' '), 0, 0));
        QStringList expected;
        for (int i = refusal == Refusal::full ? 1 : 2; i < next; ++i)
            expected.append(QString::number(i));
        EXPECT_EQ(numbers, expected);

        store.compactJournals(); // the stop
        const std::optional<Lesson> stored =
            Lesson::decode(readBytes(folder + QLatin1Char('/') + Lesson::fileName(made.id)));
        ASSERT_TRUE(stored);
        ASSERT_EQ(stored->captions.size(), next);
        for (int i = 0; i < next; ++i)
            EXPECT_EQ(stored->captions[i].original.section(QLatin1Char(' '), 0, 0),
                      QString::number(i));
        EXPECT_FALSE(QFile::exists(folder + QLatin1Char('/') + LessonJournal::fileName(made.id)));
    }
}

// A stop while the disk still refuses keeps the captions waiting and the failure shown; the
// next stop that can write brings them all into the file.
TEST(JournalDisk, AStopThatCannotWriteKeepsTheCaptionsForTheNextOne) {
    SmallDisk disk(2 * 1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small file system here";
    const QString folder = disk.path() + QStringLiteral("/字幕记录");
    RecordStore store(folder);
    Lesson made =
        lesson(QStringLiteral("Biology"), Date{1000}, {caption(QStringLiteral("0"), Date{1000})});
    ASSERT_TRUE(store.writeLesson(made));
    store.compactJournals();
    ASSERT_TRUE(disk.setReadOnly(true));
    for (int i = 1; i <= 3; ++i) {
        const Caption added = caption(QString::number(i), Date{1000.0 + i});
        made.captions.append(added);
        const auto filed = store.fileCaption(made, added);
        ASSERT_FALSE(filed);
        store.reportSaveFailure(filed.error());
    }
    store.compactJournals();
    EXPECT_FALSE(store.saveError().isEmpty());
    EXPECT_EQ(store.readLesson(made.id)->captions.size(), 4) << "still held";
    ASSERT_TRUE(disk.setReadOnly(false));
    store.compactJournals();
    EXPECT_EQ(store.saveError(), QString());
    const std::optional<Lesson> stored =
        Lesson::decode(readBytes(folder + QLatin1Char('/') + Lesson::fileName(made.id)));
    ASSERT_TRUE(stored);
    EXPECT_EQ(originalsOf(stored->captions), (QStringList{"0", "1", "2", "3"}));
}

} // namespace
