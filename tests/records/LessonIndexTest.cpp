// The lesson index: a load takes unchanged files from it and reads only what is new or changed,
// and a file changed, added or removed behind the store's back is still found.
#include "records/LessonIndex.h"

#include "RecordTestSupport.h"
#include "records/RecordStore.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace parvane;
using namespace parvane::support;

namespace {

class IndexedFolder : public ::testing::Test {
protected:
    QTemporaryDir base;
    QString folder = base.path() + QStringLiteral("/字幕记录");

    QString pathOf(const QUuid& id) const {
        return folder + QLatin1Char('/') + Lesson::fileName(id);
    }
    void put(const Lesson& lesson) {
        QDir().mkpath(folder);
        ASSERT_TRUE(writeBytes(pathOf(lesson.id), lesson.encode()));
    }
    // A file changed within the file system's clock tick of a scan is read again at the next
    // scan; waiting past that lets the index take it.
    static void settle() { QThread::msleep(60); }
    QList<Lesson> three() {
        QList<Lesson> made;
        for (int i = 0; i < 3; ++i) {
            made.append(lesson(QStringLiteral("L%1").arg(i), Date{100.0 * (i + 1)},
                               {caption(QStringLiteral("a"), Date{100.0 * (i + 1)}),
                                caption(QStringLiteral("b"), Date{100.0 * (i + 1) + 7})}));
            put(made.last());
        }
        return made;
    }
    static QStringList namesOf(const QList<Lesson>& lessons) {
        QStringList names;
        for (const Lesson& l : lessons)
            names.append(l.name);
        return names;
    }
};

TEST_F(IndexedFolder, TheListHoldsOutlinesAndTheCaptionsComeFromTheFile) {
    Lesson made = lesson(
        QStringLiteral("Biology"), Date{50},
        {caption(QStringLiteral("one"), Date{50}), caption(QStringLiteral("two"), Date{40})});
    made.captions[0].source = CaptionSource::microphone;
    made.captions[1].endTime = Date{90};
    put(made);
    RecordStore store(folder);
    ASSERT_EQ(store.lessons().size(), 1);
    const Lesson& entry = store.lessons()[0];
    EXPECT_FALSE(entry.captionsLoaded());
    EXPECT_TRUE(entry.captions.isEmpty());
    EXPECT_EQ(entry.captionCount(), 2);
    EXPECT_EQ(entry.outline->first, Date{40});
    EXPECT_EQ(entry.outline->last, Date{90});
    EXPECT_TRUE(entry.outline->microphone);
    EXPECT_FALSE(entry.outline->playback);
    const auto full = store.readLesson(made.id);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->captions, made.captions);
    EXPECT_EQ(store.withCaptions(store.lessons()).first().captions, made.captions);

    // Writing a list entry keeps the captions of its file.
    Lesson renamed = entry;
    renamed.name = QStringLiteral("Renamed");
    ASSERT_TRUE(store.writeLesson(renamed));
    EXPECT_EQ(Lesson::decode(readBytes(pathOf(made.id)))->captions, made.captions);
    EXPECT_EQ(store.lessons()[0].name, QStringLiteral("Renamed"));
}

TEST_F(IndexedFolder, AReloadReadsOnlyTheFilesThatChanged) {
    QList<Lesson> lessons = three();
    settle();
    RecordStore store(folder);
    EXPECT_EQ(store.lastLoadReads(), 3);
    EXPECT_TRUE(QFile::exists(folder + QLatin1Char('/') + LessonIndex::fileName()));
    store.reload();
    EXPECT_EQ(store.lastLoadReads(), 0);
    EXPECT_EQ(namesOf(store.lessons()), (QStringList{"L2", "L1", "L0"}));

    struct Case {
        const char* what;
        std::function<void()> change;
        int reads;
        QStringList names;
    };
    const QList<Case> cases = {
        {"changed",
         [&] {
             lessons[1].name = QStringLiteral("M1");
             lessons[1].captions.append(caption(QStringLiteral("c"), Date{250}));
             put(lessons[1]);
         },
         1,
         {"L2", "M1", "L0"}},
        {"added",
         [&] {
             lessons.append(lesson(QStringLiteral("L3"), Date{400}));
             put(lessons.last());
         },
         1,
         {"L3", "L2", "M1", "L0"}},
        {"removed", [&] { QFile::remove(pathOf(lessons[0].id)); }, 0, {"L3", "L2", "M1"}},
        {"made unreadable",
         [&] { ASSERT_TRUE(writeBytes(pathOf(lessons[2].id), "{")); },
         1,
         {"L3", "M1"}},
    };
    for (const Case& c : cases) {
        c.change();
        settle();
        store.reload();
        EXPECT_EQ(store.lastLoadReads(), c.reads) << c.what;
        EXPECT_EQ(namesOf(store.lessons()), c.names) << c.what;
    }
    EXPECT_EQ(store.unreadableLessonFiles(), 1);
    EXPECT_EQ(store.lessons()[1].captionCount(), 3);
}

// Same size, same modification time: the change time and the inode still tell.
TEST_F(IndexedFolder, ARewriteOfTheSameSizeAndTimeIsFound) {
    QList<Lesson> lessons = three();
    settle();
    RecordStore store(folder);
    const QByteArray path = QFile::encodeName(pathOf(lessons[0].id));
    struct stat before {};
    ASSERT_EQ(::stat(path.constData(), &before), 0);
    lessons[0].name = QStringLiteral("X0"); // as long as "L0"
    put(lessons[0]);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
    settle();
    store.reload();
    EXPECT_EQ(store.lastLoadReads(), 1);
    EXPECT_EQ(namesOf(store.lessons()), (QStringList{"L2", "L1", "X0"}));
}

TEST_F(IndexedFolder, ANewStoreTakesTheIndexFileAndADamagedOneCostsOnlyTime) {
    three();
    settle();
    { RecordStore first(folder); }
    {
        RecordStore second(folder);
        EXPECT_EQ(second.lastLoadReads(), 0);
        EXPECT_EQ(namesOf(second.lessons()), (QStringList{"L2", "L1", "L0"}));
        EXPECT_EQ(second.unreadableLessonFiles(), 0) << "the index file is no record";
    }
    const QString index = folder + QLatin1Char('/') + LessonIndex::fileName();
    for (const QByteArray& damage : {QByteArray("PVLI"), QByteArray(), QByteArray(4096, 'x')}) {
        ASSERT_TRUE(writeBytes(index, damage));
        RecordStore store(folder);
        EXPECT_EQ(store.lastLoadReads(), 3);
        EXPECT_EQ(namesOf(store.lessons()), (QStringList{"L2", "L1", "L0"}));
        EXPECT_EQ(store.unreadableLessonFiles(), 0);
    }
    // A cut index file reads as none, too.
    const QByteArray whole = readBytes(index);
    ASSERT_TRUE(writeBytes(index, whole.left(whole.size() / 2)));
    RecordStore cut(folder);
    EXPECT_EQ(cut.lastLoadReads(), 3);
    EXPECT_EQ(namesOf(cut.lessons()), (QStringList{"L2", "L1", "L0"}));
}

// One flipped bit in the index file would show a wrong lesson at every start: the checksum
// finds it and every file is read again.
TEST_F(IndexedFolder, AFlippedBitInTheIndexIsFoundAndTheIndexRebuilt) {
    three();
    settle();
    { RecordStore first(folder); }
    const QString index = folder + QLatin1Char('/') + LessonIndex::fileName();
    QByteArray bytes = readBytes(index);
    // "L1" as the index stores it (UTF-16, big-endian): its digit becomes "3".
    const qsizetype at = bytes.indexOf(QByteArray("\0L\0"
                                                  "1",
                                                  4));
    ASSERT_GE(at, 0);
    bytes[at + 3] = char(bytes[at + 3] ^ 0x02);
    ASSERT_TRUE(writeBytes(index, bytes));
    RecordStore store(folder);
    EXPECT_EQ(store.lastLoadReads(), 3);
    EXPECT_EQ(namesOf(store.lessons()), (QStringList{"L2", "L1", "L0"}));
    { RecordStore again(folder); } // the index written anew is taken whole
    RecordStore third(folder);
    EXPECT_EQ(third.lastLoadReads(), 0);
    EXPECT_EQ(namesOf(third.lessons()), (QStringList{"L2", "L1", "L0"}));
}

// A key is not trusted while a further change in the same tick of the file system's clock
// could leave it as it is: 50 ms for times with a fraction, two seconds for times of whole
// seconds (file systems that keep no fraction).
TEST(LessonIndexKey, AKeyNotOlderThanItsClocksTickIsRacy) {
    constexpr qint64 ms = 1'000'000;
    constexpr qint64 second = 1000 * ms;
    const qint64 now = 1'790'000'000 * second + 900 * ms;
    struct Case {
        const char* name;
        qint64 modified;
        qint64 changed;
        bool racy;
    };
    const Case cases[] = {
        {"fine times, just written", now - 10 * ms, now - 10 * ms, true},
        {"fine times, changed just now", now - 10 * second, now - 20 * ms, true},
        {"fine times, past the tick", now - 200 * ms, now - 100 * ms, false},
        {"whole seconds, this second", now - 900 * ms, now - 900 * ms, true},
        {"whole seconds, the second before", now - 1900 * ms, now - 1900 * ms, true},
        {"whole seconds, long ago", now - 60 * second - 900 * ms, now - 60 * second - 900 * ms,
         false},
        {"one time with a fraction", now - 900 * ms, now - 899 * ms, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        LessonIndex::FileKey key;
        key.size = 10;
        key.modified = row.modified;
        key.changed = row.changed;
        EXPECT_EQ(LessonIndex::FileKey::isRacy(key, now), row.racy);
    }
}

TEST_F(IndexedFolder, ABackgroundReloadFindsChangesAndKeepsWhatWasWrittenMeanwhile) {
    QList<Lesson> lessons = three();
    settle();
    RecordStore store(folder);
    QSignalSpy reloaded(&store, &RecordStore::reloaded);
    lessons[0].name = QStringLiteral("behind");
    put(lessons[0]);
    settle();
    store.reloadInBackground();
    EXPECT_TRUE(store.loading());
    // Written on the main thread while the worker reads the folder.
    Lesson mine = lessons[2];
    mine.name = QStringLiteral("mine");
    ASSERT_TRUE(store.writeLesson(mine));
    Lesson fresh = lesson(QStringLiteral("fresh"), Date{999});
    ASSERT_TRUE(store.writeLesson(fresh));
    ASSERT_TRUE(support::waitForSignals(reloaded));
    EXPECT_FALSE(store.loading());
    EXPECT_EQ(namesOf(store.lessons()), (QStringList{"fresh", "mine", "L1", "behind"}));
    settle();
    store.reload();
    EXPECT_EQ(namesOf(store.lessons()), (QStringList{"fresh", "mine", "L1", "behind"}));
    // The files it wrote a moment ago are read once more where their key was taken within the
    // clock's tick of their change (a change in the same tick would not show in their times);
    // a write slower than the tick (a synced write on a busy disk) was keyed past it already.
    EXPECT_LE(store.lastLoadReads(), 2);
    store.reload();
    EXPECT_EQ(store.lastLoadReads(), 0);

    // A synchronous reload supersedes one still running.
    store.reloadInBackground();
    store.reload();
    EXPECT_FALSE(reloaded.wait(300));
    EXPECT_EQ(reloaded.count(), 1);
}

// The first start over many lesson files and no index reads them on a worker: the store answers
// at once with an empty list and tells how far the reading has come, a reload asked for meanwhile
// follows it instead of starting it over, and the end lists every lesson by the usual rules (a
// damaged file counted and left in place) and leaves an index, so the next start reads none.
TEST_F(IndexedFolder, AFirstStartOverManyFilesReadsThemOnAWorkerAndTellsHowFarItHasCome) {
    constexpr int count = 400;
    for (int i = 0; i < count; ++i)
        put(lesson(QStringLiteral("L%1").arg(i), Date{1000.0 * i},
                   {caption(QStringLiteral("a"), Date{1000.0 * i})}));
    const QString broken = folder + QStringLiteral("/broken.json");
    ASSERT_TRUE(writeBytes(broken, "{\"id\": \"not a lesson"));
    settle();

    RecordStore store(folder);
    EXPECT_TRUE(store.loading());
    EXPECT_TRUE(store.lessons().isEmpty());
    ASSERT_TRUE(store.loadProgress());
    EXPECT_EQ(*store.loadProgress(), (RecordStore::LoadProgress{0, count + 1}));
    QSignalSpy reloaded(&store, &RecordStore::reloaded);
    QList<RecordStore::LoadProgress> told; // by the first load
    QObject::connect(&store, &RecordStore::loadProgressChanged, [&] {
        if (store.loadProgress() && reloaded.isEmpty())
            told.append(*store.loadProgress());
    });
    store.reloadInBackground(); // arriving at the history page meanwhile
    ASSERT_TRUE(support::waitFor([&] { return reloaded.count() == 2; }));

    ASSERT_FALSE(told.isEmpty()) << "the window heard how far the reading had come";
    for (qsizetype i = 0; i < told.size(); ++i) {
        EXPECT_EQ(told[i].total, count + 1);
        if (i > 0) {
            EXPECT_GE(told[i].read, told[i - 1].read) << "the reading was not started over";
        }
    }
    EXPECT_EQ(told.last().read, count + 1);
    EXPECT_FALSE(store.loading());
    EXPECT_FALSE(store.loadProgress());
    ASSERT_EQ(store.lessons().size(), count);
    EXPECT_EQ(store.lessons().first().name, QStringLiteral("L%1").arg(count - 1));
    EXPECT_EQ(store.lessons().last().name, QStringLiteral("L0"));
    EXPECT_EQ(store.unreadableLessonFiles(), 1);
    EXPECT_EQ(store.saveError(), QString::fromUtf8("有 1 条历史记录无法读取，原文件仍在本机。"));
    EXPECT_TRUE(QFile::exists(broken));

    RecordStore next(folder);
    EXPECT_FALSE(next.loading()) << "the index knows the files";
    EXPECT_EQ(next.lessons().size(), count);
    EXPECT_EQ(next.lastLoadReads(), 1) << "only the damaged file is read again";
    EXPECT_EQ(next.unreadableLessonFiles(), 1);
}

// A store that goes while its first reading runs stops it: nothing is left running.
TEST_F(IndexedFolder, AStoreThatGoesStopsItsReading) {
    for (int i = 0; i < 300; ++i)
        put(lesson(QStringLiteral("L%1").arg(i), Date{1000.0 * i}));
    settle();
    {
        RecordStore store(folder);
        EXPECT_TRUE(store.loading());
    }
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
    QCoreApplication::processEvents();
}

} // namespace

namespace {

// The folder's lessons as one reader taking file after file by the store's rules would list
// them: files in path order, of two with one id the one named after it (else the first), newest
// first with equal dates in path order.
QList<Lesson> readOneByOne(const QString& folder) {
    QStringList names = QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files);
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
    QList<Lesson> listed;
    QList<bool> canonical;
    for (const QString& name : names) {
        const std::optional<Lesson> read = Lesson::decode(readBytes(folder + '/' + name));
        if (!read)
            continue;
        const bool named = name == Lesson::fileName(read->id);
        const auto same = std::find_if(listed.begin(), listed.end(),
                                       [&](const Lesson& l) { return l.id == read->id; });
        if (same == listed.end()) {
            listed.append(*read);
            canonical.append(named);
        } else if (named && !canonical[same - listed.begin()]) {
            *same = *read;
            canonical[same - listed.begin()] = true;
        }
    }
    std::stable_sort(listed.begin(), listed.end(),
                     [](const Lesson& a, const Lesson& b) { return a.date > b.date; });
    return listed;
}

void expectSameList(const QList<Lesson>& loaded, const QList<Lesson>& expected) {
    ASSERT_EQ(loaded.size(), expected.size());
    for (qsizetype i = 0; i < loaded.size(); ++i) {
        EXPECT_EQ(loaded[i].id, expected[i].id) << i;
        EXPECT_EQ(loaded[i].name, expected[i].name) << i;
        EXPECT_EQ(loaded[i].captionOutline().count, expected[i].captions.size()) << i;
    }
}

} // namespace

// A first start over a folder larger than the store takes on its caller's turn: the store
// answers at once and reads on a worker, several files at a time, and lists exactly what one
// reader taking file after file would (order, ids, two files of one id); a damaged file is
// counted and left as it is on disk; what the window writes meanwhile stands; and the next
// start, with every file in the index, still leaves the main thread at once.
TEST_F(IndexedFolder, ALargeFolderLoadsOnAWorkerAsOneReaderWouldListIt) {
    const int count = RecordStore::loadAtOnceLimit + 100;
    QList<Lesson> made;
    for (int i = 0; i < count; ++i) {
        // Some share a date, so their order is the files' order.
        made.append(lesson(QStringLiteral("L%1").arg(i), Date{1000.0 * (i / 3)},
                           {caption(QStringLiteral("a"), Date{1000.0 * i}),
                            caption(QStringLiteral("b"), Date{1000.0 * i + 5})}));
        put(made.last());
    }
    // The same lesson under another name: counted, and the file named after its id wins.
    Lesson copy = made[7];
    copy.name = QStringLiteral("copy");
    ASSERT_TRUE(writeBytes(folder + QStringLiteral("/0-copy.json"), copy.encode()));
    // A lesson cut short at its end: unreadable, not a lesson without its last fields.
    const QByteArray cut = made[8].encode().chopped(1);
    const QString damaged = folder + QStringLiteral("/damaged.json");
    ASSERT_TRUE(writeBytes(damaged, cut));
    const QList<Lesson> expected = readOneByOne(folder);
    ASSERT_EQ(expected.size(), count);
    settle();

    RecordStore store(folder);
    EXPECT_TRUE(store.loading());
    EXPECT_TRUE(store.lessons().isEmpty());
    ASSERT_TRUE(store.loadProgress());
    EXPECT_EQ(*store.loadProgress(), (RecordStore::LoadProgress{0, count + 2}));
    QSignalSpy reloaded(&store, &RecordStore::reloaded);
    QList<RecordStore::LoadProgress> told;
    QObject::connect(&store, &RecordStore::loadProgressChanged, [&] {
        if (store.loadProgress())
            told.append(*store.loadProgress());
    });
    // The window writes while the worker reads: a lesson renamed, a new one.
    Lesson renamed = made[20];
    renamed.name = QStringLiteral("renamed");
    ASSERT_TRUE(store.writeLesson(renamed));
    Lesson fresh = lesson(QStringLiteral("fresh"), Date{1e9}, {caption("x", Date{1e9})});
    ASSERT_TRUE(store.fileCaption(fresh, fresh.captions.first()));
    ASSERT_TRUE(support::waitForSignals(reloaded));

    EXPECT_FALSE(store.loading());
    EXPECT_FALSE(store.loadProgress());
    // The worker lists the folder anew, with the file written meanwhile.
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.last().read, told.last().total);
    for (qsizetype i = 1; i < told.size(); ++i) {
        EXPECT_GE(told[i].read, told[i - 1].read);
    }
    QList<Lesson> withWrites = expected;
    for (Lesson& l : withWrites)
        if (l.id == renamed.id)
            l.name = renamed.name;
    withWrites.prepend(fresh);
    expectSameList(store.lessons(), withWrites);
    EXPECT_EQ(store.unreadableLessonFiles(), 2);
    EXPECT_EQ(readBytes(damaged), cut) << "the damaged file is left as it was";
    EXPECT_EQ(store.readLesson(renamed.id)->name, QStringLiteral("renamed"));

    settle();
    RecordStore next(folder);
    EXPECT_TRUE(next.loading()) << "a folder this large is taken from its index on a worker";
    EXPECT_FALSE(next.loadProgress()) << "nothing to read but the damaged file";
    QSignalSpy nextReloaded(&next, &RecordStore::reloaded);
    ASSERT_TRUE(support::waitForSignals(nextReloaded));
    EXPECT_LE(next.lastLoadReads(), 3) << "only the damaged file and those just written";
    expectSameList(next.lessons(), withWrites);
    EXPECT_EQ(next.unreadableLessonFiles(), 2);
    EXPECT_EQ(readBytes(damaged), cut);
}

namespace {

// The history page's progress line groups the numbers as each interface language writes them.
TEST(LoadProgressText, NamesHowFarTheReadingHasComeInEachLanguage) {
    const std::pair<const char*, const char*> lines[] = {
        {"zh-Hans", "正在读取记录 3,000 / 20,000"},
        {"zh-Hant", "正在讀取記錄 3,000 / 20,000"},
        {"en-GB", "Reading records 3,000 / 20,000"},
    };
    for (const auto& [code, line] : lines) {
        support::InterfaceLanguageScope language(code);
        EXPECT_EQ((RecordStore::LoadProgress{3000, 20000}).description(), QString::fromUtf8(line))
            << code;
        EXPECT_EQ((RecordStore::LoadProgress{0, 12}).description().right(6),
                  QStringLiteral("0 / 12"));
    }
}

} // namespace
