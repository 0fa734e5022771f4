// A caption journal belongs to whoever holds it open: a second writer on the same records
// folder (another process, or the store's own worker) never joins and removes a journal that is
// still written, whether it loads, reloads or compacts; a stop that cannot write its lesson file
// says so and tries again until the file holds everything.
#include "RecordTestSupport.h"
#include "records/JournalClaim.h"
#include "records/LessonJournal.h"
#include "records/RecordStore.h"
#include "support/SmallDisk.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace parvane;
using namespace parvane::support;
using namespace std::chrono_literals;

namespace {

ino_t inodeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// The numbers of a filer's captions ("caption N of …"), in the order the lesson holds them.
QList<qint64> numbersOf(const QList<Caption>& captions) {
    QList<qint64> numbers;
    for (const Caption& caption : captions)
        numbers.append(caption.original.section(QLatin1Char(' '), 1, 1).toLongLong());
    return numbers;
}

QList<qint64> upTo(qint64 count) {
    QList<qint64> numbers;
    for (qint64 i = 0; i < count; ++i)
        numbers.append(i);
    return numbers;
}

TEST(JournalClaims, AJournalHasOneHolderAtATime) {
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/A.journal");
    using Access = JournalClaim::Access;
    using Outcome = JournalClaim::Outcome;

    EXPECT_EQ(JournalClaim::take(path, Access::join, 0ms).outcome(), Outcome::missing);
    EXPECT_EQ(JournalClaim::take(path, Access::append, 0ms).outcome(), Outcome::missing);
    EXPECT_FALSE(QFile::exists(path)) << "only a creating claim makes the journal";

    JournalClaim writer = JournalClaim::take(path, Access::create, 0ms);
    ASSERT_TRUE(writer.owned());
    struct stat made {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, 0600u);
    // A second open of the file, in this process too, is another holder.
    for (const Access access : {Access::join, Access::append, Access::create}) {
        const JournalClaim other = JournalClaim::take(path, access, 20ms);
        EXPECT_EQ(other.outcome(), Outcome::busy);
        EXPECT_EQ(other.descriptor(), -1);
    }
    writer = JournalClaim();
    EXPECT_TRUE(JournalClaim::take(path, Access::join, 0ms).owned()) << "closing lets go";
}

// A claim that waits while the holder joins and removes the journal never ends up holding the
// removed file: a writer makes a new journal, a load finds none.
TEST(JournalClaims, AWaitingClaimNeverHoldsAJournalItsHolderRemoved) {
    for (const JournalClaim::Access access :
         {JournalClaim::Access::create, JournalClaim::Access::join}) {
        QTemporaryDir folder;
        const QString path = folder.path() + QStringLiteral("/A.journal");
        JournalClaim holder = JournalClaim::take(path, JournalClaim::Access::create, 0ms);
        ASSERT_TRUE(holder.owned());
        const ino_t removed = inodeOf(path);
        auto waiting = std::async(std::launch::async, [&] {
            return JournalClaim::take(path, access, std::chrono::milliseconds(workCeilingMs));
        });
        // The waiter has opened the file (the removed one) by the time it waits on the lock.
        ASSERT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
        holder.remove(path);
        const JournalClaim after = waiting.get();
        if (access == JournalClaim::Access::create) {
            ASSERT_TRUE(after.owned());
            EXPECT_TRUE(QFile::exists(path));
            struct stat open {};
            ASSERT_EQ(::fstat(after.descriptor(), &open), 0);
            EXPECT_EQ(open.st_ino, inodeOf(path)) << "it holds the journal the name leads to";
            EXPECT_NE(open.st_nlink, 0u) << "not the removed one (inode " << removed << ")";
        } else {
            EXPECT_EQ(after.outcome(), JournalClaim::Outcome::missing);
        }
    }
}

TEST(JournalClaims, AnythingButAFileInTheJournalsPlaceIsRefused) {
    const std::pair<const char*, std::function<bool(const QString&, const QString&)>> cases[] = {
        {"a folder", [](const QString& path, const QString&) { return QDir().mkdir(path); }},
        {"a pipe",
         [](const QString& path, const QString&) {
             return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
         }},
        {"a link",
         [](const QString& path, const QString& base) {
             const QString target = base + QStringLiteral("/target");
             return writeBytes(target, "x\n") && QFile::link(target, path);
         }},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        QTemporaryDir folder;
        const QString path = folder.path() + QStringLiteral("/A.journal");
        ASSERT_TRUE(make(path, folder.path()));
        for (const auto access : {JournalClaim::Access::join, JournalClaim::Access::create})
            EXPECT_EQ(JournalClaim::take(path, access, 0ms).outcome(),
                      JournalClaim::Outcome::failed);
    }
}

class JournalWriters : public ::testing::Test {
protected:
    QTemporaryDir base;
    QString folder = base.path() + QStringLiteral("/字幕记录");

    std::unique_ptr<QProcess> start(const QStringList& arguments) {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(JOURNAL_FILER), QStringList{folder} + arguments);
        EXPECT_TRUE(process->waitForStarted(workCeilingMs));
        return process;
    }
    static bool finished(QProcess& process) {
        return waitFor([&] { return process.state() == QProcess::NotRunning; }) &&
               process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    QList<qint64> stored(const QUuid& id) {
        RecordStore store(folder);
        const auto lesson = store.readLesson(id);
        EXPECT_TRUE(lesson) << (lesson ? "" : lesson.error().description().toStdString());
        EXPECT_EQ(store.unreadableLessonFiles(), 0);
        return lesson ? numbersOf(lesson->captions) : QList<qint64>();
    }
    QList<qint64> inFileOnly(const QUuid& id) {
        const auto lesson = Lesson::decode(readBytes(folder + '/' + Lesson::fileName(id)));
        return lesson ? numbersOf(lesson->captions) : QList<qint64>();
    }
};

// Two programs on one data home, each filing into its own lesson and loading the folder again
// and again (on the store's turn and on its worker), and a third that only loads it: every
// caption of each lesson reaches its file once, in order, and no journal is left.
TEST_F(JournalWriters, ProcessesFilingAndLoadingOneFolderLoseAndDoubleNothing) {
    QDir().mkpath(folder);
    const int count = 400;
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    auto a = start({first.toString(QUuid::WithoutBraces), QString::number(count), "7"});
    auto b = start({second.toString(QUuid::WithoutBraces), QString::number(count), "11"});
    auto loader = start({"--reload", "300"});
    ASSERT_TRUE(finished(*a));
    ASSERT_TRUE(finished(*b));
    ASSERT_TRUE(finished(*loader));
    EXPECT_EQ(inFileOnly(first), upTo(count));
    EXPECT_EQ(inFileOnly(second), upTo(count));
    EXPECT_EQ(stored(first), upTo(count));
    EXPECT_FALSE(QFile::exists(folder + '/' + LessonJournal::fileName(first)));
    EXPECT_FALSE(QFile::exists(folder + '/' + LessonJournal::fileName(second)));
}

// A program that is killed while it files leaves its journal to whoever loads next: the lock
// goes with the process, so the next load joins it.
TEST_F(JournalWriters, AJournalOfAKilledWriterIsJoinedByTheNextLoad) {
    QDir().mkpath(folder);
    const QUuid id = QUuid::createUuid();
    auto filer = start({id.toString(QUuid::WithoutBraces)});
    // The first caption is written whole; from the second on the filer holds its journal. (The
    // journal's name can show a moment before its lock is taken: a load then may remove it,
    // and the writer makes it anew, which the other tests cover.)
    QByteArray lastLine;
    ASSERT_TRUE(waitFor([&] {
        while (filer->canReadLine())
            lastLine = filer->readLine().trimmed();
        return lastLine.startsWith("filed ") && lastLine.mid(6).toInt() >= 1;
    }));
    ASSERT_TRUE(QFile::exists(folder + '/' + LessonJournal::fileName(id)));
    // While it files, a load here leaves its journal alone.
    {
        RecordStore reader(folder);
        EXPECT_TRUE(QFile::exists(folder + '/' + LessonJournal::fileName(id)));
    }
    filer->kill();
    ASSERT_TRUE(filer->waitForFinished(workCeilingMs));
    RecordStore store(folder);
    EXPECT_FALSE(QFile::exists(folder + '/' + LessonJournal::fileName(id))) << "joined";
    const QList<qint64> numbers = inFileOnly(id);
    ASSERT_GE(numbers.size(), 2);
    EXPECT_EQ(numbers, upTo(numbers.size()));
}

// A journal opened while a load is under way on the worker (继续 after a pause while a large
// folder loads) is the store's: the worker passes it over, and the stop finds every caption.
TEST_F(JournalWriters, AJournalOpenedDuringABackgroundLoadKeepsAllItsCaptions) {
    QDir().mkpath(folder);
    // Lessons the index does not know: the store reads them on its worker.
    for (int i = 0; i < RecordStore::loadAtOnceLimit + 500; ++i) {
        Lesson other = lesson(QStringLiteral("Other %1").arg(i), Date{double(i)},
                              {caption(QStringLiteral("x"), Date{double(i)})});
        ASSERT_TRUE(writeBytes(folder + '/' + Lesson::fileName(other.id), other.encode()));
    }
    Lesson paused = lesson(QStringLiteral("Biology"), Date{1000000},
                           {caption(QStringLiteral("caption 0"), Date{1000000})});
    ASSERT_TRUE(writeBytes(folder + '/' + Lesson::fileName(paused.id), paused.encode()));

    RecordStore store(folder);
    ASSERT_TRUE(store.loading());
    QSignalSpy reloaded(&store, &RecordStore::reloaded);
    // The list arrives with the load; the lesson continues meanwhile as its own entry.
    paused.outline.reset();
    const auto file = [&] {
        const qsizetype n = paused.captions.size();
        const Caption next = caption(QStringLiteral("caption %1").arg(n), Date{1000000.0 + n});
        paused.captions.append(next);
        const auto filed = store.fileCaption(paused, next);
        EXPECT_TRUE(filed) << (filed ? "" : filed.error().description().toStdString());
    };
    file(); // written whole: the list has no entry yet
    ASSERT_TRUE(waitForSignals(reloaded));
    ASSERT_NE(store.find(paused.id), nullptr);
    store.reloadInBackground();
    for (int i = 0; i < 3; ++i)
        file(); // into the journal, while the folder is read again on the worker
    ASSERT_TRUE(QFile::exists(folder + '/' + LessonJournal::fileName(paused.id)));
    ASSERT_TRUE(waitForSignals(reloaded, 2));
    file();
    store.compactJournals();
    EXPECT_EQ(inFileOnly(paused.id), upTo(6));
    EXPECT_EQ(store.saveError(), QString());
}

// Disk filled while recording, then the stop while it is still full: the records reach the
// journal but the lesson file cannot be written. The stop says so, the store tries again on its
// own, and once there is room the file holds everything and the line goes.
TEST(JournalDiskRetry, AStopOnAFullDiskIsSaidAndWrittenOnceThereIsRoom) {
    SmallDisk disk(2 * 1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small file system here";
    const QString folder = disk.path() + QStringLiteral("/字幕记录");
    RecordStore store(folder);
    Lesson made = lesson(QStringLiteral("Biology"), Date{1000},
                         {caption(QStringLiteral("caption 0"), Date{1000})});
    ASSERT_TRUE(store.writeLesson(made));
    const auto file = [&] {
        const qsizetype n = made.captions.size();
        const Caption next = caption(QStringLiteral("caption %1").arg(n), Date{1000.0 + n});
        made.captions.append(next);
        return store.fileCaption(made, next);
    };
    ASSERT_TRUE(file()); // the journal has its first block now
    disk.fill();
    ASSERT_TRUE(file()) << "small records still fit the journal's block";
    ASSERT_TRUE(file());
    store.compactJournals(); // the stop: the lesson file cannot be written
    EXPECT_TRUE(store.waiting());
    EXPECT_TRUE(store.saveError().startsWith(QStringLiteral("保存失败："))) << "never quiet";
    EXPECT_EQ(store.readLesson(made.id)->captions.size(), 4) << "every reader has them";

    QSignalSpy changed(&store, &RecordStore::saveErrorChanged);
    ASSERT_TRUE(QFile::remove(disk.path() + QStringLiteral("/.filler")));
    // No new session, no further caption: the retry writes it.
    ASSERT_TRUE(waitFor([&] { return store.saveError().isEmpty(); }));
    EXPECT_FALSE(store.waiting());
    const auto stored = Lesson::decode(readBytes(folder + '/' + Lesson::fileName(made.id)));
    ASSERT_TRUE(stored);
    EXPECT_EQ(originalsOf(stored->captions),
              (QStringList{"caption 0", "caption 1", "caption 2", "caption 3"}));
    EXPECT_FALSE(QFile::exists(folder + '/' + LessonJournal::fileName(made.id)));
}

// A new lesson whose first write meets a full disk waits whole, with every caption filed into it
// since, and is written by the retry once there is room, with no further caption.
TEST(JournalDiskRetry, ANewLessonsFirstWriteIsTriedAgain) {
    SmallDisk disk(2 * 1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small file system here";
    const QString folder = disk.path() + QStringLiteral("/字幕记录");
    RecordStore store(folder);
    disk.fill();
    const QString words(3000, QLatin1Char('w'));
    Lesson made = lesson(QStringLiteral("Chemistry"), Date{2000});
    for (int i = 0; i < 3; ++i) {
        const Caption next = caption(QString::number(i) + ' ' + words, Date{2000.0 + i});
        made.captions.append(next);
        const auto filed = store.fileCaption(made, next);
        ASSERT_FALSE(filed);
        store.reportSaveFailure(filed.error());
    }
    store.compactJournals(); // the stop
    EXPECT_TRUE(store.waiting());
    EXPECT_FALSE(store.saveError().isEmpty());
    EXPECT_EQ(store.find(made.id), nullptr) << "not in the history yet";

    ASSERT_TRUE(QFile::remove(disk.path() + QStringLiteral("/.filler")));
    ASSERT_TRUE(waitFor([&] { return store.saveError().isEmpty(); }));
    ASSERT_NE(store.find(made.id), nullptr);
    EXPECT_EQ(store.readLesson(made.id)->captions.size(), 3);
    EXPECT_FALSE(store.waiting());
}

} // namespace
