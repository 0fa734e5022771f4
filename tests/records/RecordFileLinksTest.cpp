// How the record files meet the disk: a symbolic link where a record belongs is neither read
// nor written through, every record is written owner-only, a read-only disk is named in the
// interface language, and an interrupted write leaves nothing the cleanup does not know.
#include "RecordTestSupport.h"
#include "platform/AtomicFile.h"
#include "records/FollowUpStore.h"
#include "records/LessonIndex.h"
#include "records/LessonJournal.h"
#include "records/RecordFiles.h"
#include "records/RecordStore.h"
#include "records/SavedSummary.h"
#include "records/VocabularyBook.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace parvane;
using namespace parvane::support;

namespace {

FollowUpTurn turn(const char* question) {
    FollowUpTurn made;
    made.id = QUuid::createUuid();
    made.question = QString::fromUtf8(question);
    made.answer = QStringLiteral("answer");
    return made;
}

// What `lstat` says of the path: its type and mode bits, as another program finds them.
mode_t entryMode(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

struct Umask {
    mode_t earlier;
    explicit Umask(mode_t mask) : earlier(::umask(mask)) {}
    ~Umask() { ::umask(earlier); }
};

// One record writer: where it writes, and a write that says whether it succeeded and with
// which text it reported a failure.
struct Writer {
    const char* name;
    std::function<QString(const QString& folder)> path;
    std::function<std::pair<bool, QString>(const QString& folder)> write;
};

const QUuid recordId = QUuid::fromString(QStringLiteral("{6A0D5A57-3F11-4B6C-9F3E-5C1D2B7A9E01}"));

std::vector<Writer> writers() {
    const auto records = [](const QString& base) { return base + QStringLiteral("/字幕记录"); };
    const auto conversations = [records](const QString& base) {
        return FollowUpStore(records(base) + QStringLiteral("/摘要/追问"));
    };
    return {
        {"lesson",
         [records](const QString& base) {
             return records(base) + QLatin1Char('/') + Lesson::fileName(recordId);
         },
         [records](const QString& base) {
             RecordStore store(records(base));
             Lesson made = lesson(QStringLiteral("Biology"), Date{300});
             made.id = recordId;
             store.save(made);
             return std::pair{store.saveError().isEmpty(), store.saveError()};
         }},
        {"saved summary",
         [records](const QString& base) {
             return records(base) + QStringLiteral("/摘要/") + SavedSummary::fileName(recordId);
         },
         [records](const QString& base) {
             RecordStore store(records(base));
             const auto saved =
                 store.saveSessionSummary(report("Session"), recordId, QStringLiteral("Session"),
                                          {caption(QStringLiteral("hello"), Date{400})});
             return std::pair{bool(saved), saved ? QString() : saved.error().description()};
         }},
        {"follow-up conversation",
         [conversations](const QString& base) {
             return conversations(base).conversationFile(recordId);
         },
         [conversations](const QString& base) {
             const auto appended = conversations(base).append(turn("why?"), recordId);
             return std::pair{bool(appended),
                              appended ? QString() : appended.error().description()};
         }},
        {"follow-up draft",
         [conversations](const QString& base) { return conversations(base).draftFile(recordId); },
         [conversations](const QString& base) {
             const auto saved = conversations(base).saveDraft(QStringLiteral("unsent"), recordId);
             return std::pair{bool(saved), saved ? QString() : saved.error().description()};
         }},
        {"lesson index",
         [records](const QString& base) {
             return records(base) + QLatin1Char('/') + LessonIndex::fileName();
         },
         [records](const QString& base) {
             QDir().mkpath(records(base));
             LessonIndex index;
             const auto saved = index.save(records(base));
             return std::pair{bool(saved), saved ? QString() : saved.error().description()};
         }},
        {"vocabulary book",
         [](const QString& base) { return base + QStringLiteral("/单词本/词条.json"); },
         [](const QString& base) {
             VocabularyBook book(base + QStringLiteral("/单词本/词条.json"));
             book.refresh();
             const bool added = book.add(VocabularyEntry::custom(QStringLiteral("apple")), {});
             return std::pair{added, book.error()};
         }},
    };
}

} // namespace

// A link standing where a record file belongs (planted by another program, or left by a
// restore) is refused: the write fails with a plain reason, the link stays, and the file it
// points to is left exactly as it was.
TEST(RecordFileLinks, AWriteWhereALinkStandsIsRefusedAndWhatItPointsToStays) {
    for (const Writer& writer : writers()) {
        SCOPED_TRACE(writer.name);
        QTemporaryDir base;
        QTemporaryDir outside;
        const QString target = outside.path() + QStringLiteral("/elsewhere.txt");
        ASSERT_TRUE(writeBytes(target, "not a record of ours"));
        const QString path = writer.path(base.path());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        ASSERT_TRUE(QFile::link(target, path));

        const auto [written, report] = writer.write(base.path());
        EXPECT_FALSE(written);
        EXPECT_FALSE(report.isEmpty());
        EXPECT_FALSE(report.contains(outside.path())) << report.toStdString();
        EXPECT_TRUE(S_ISLNK(entryMode(path)));
        EXPECT_EQ(QFile::symLinkTarget(path), target);
        EXPECT_EQ(readBytes(target), QByteArray("not a record of ours"));
        EXPECT_EQ(QDir(outside.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("elsewhere.txt")});
    }
}

// A record file that is a link to a readable record elsewhere is not read through it either:
// it counts as unreadable and stays where it is.
TEST(RecordFileLinks, ARecordThatIsALinkIsUnreadableAndLeftAsItIs) {
    QTemporaryDir base;
    QTemporaryDir outside;
    const QString folder = base.path() + QStringLiteral("/字幕记录");
    Lesson elsewhere = lesson(QStringLiteral("Elsewhere"), Date{300});
    const QString lessonTarget = outside.path() + QStringLiteral("/lesson.json");
    ASSERT_TRUE(writeBytes(lessonTarget, elsewhere.encode()));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/摘要")));
    const QString lessonLink = folder + QLatin1Char('/') + Lesson::fileName(elsewhere.id);
    ASSERT_TRUE(QFile::link(lessonTarget, lessonLink));

    RecordStore store(folder);
    EXPECT_TRUE(store.lessons().isEmpty());
    EXPECT_EQ(store.unreadableLessonFiles(), 1);
    EXPECT_TRUE(S_ISLNK(entryMode(lessonLink)));
    EXPECT_EQ(readBytes(lessonTarget), elsewhere.encode());

    const QString bookTarget = outside.path() + QStringLiteral("/book.json");
    ASSERT_TRUE(writeBytes(bookTarget, VocabularyBook::encode({}, {})));
    const QString bookLink = base.path() + QStringLiteral("/单词本/词条.json");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(bookLink).path()));
    ASSERT_TRUE(QFile::link(bookTarget, bookLink));
    VocabularyBook book(bookLink);
    book.refresh();
    EXPECT_FALSE(book.readable());
    EXPECT_FALSE(book.error().isEmpty());
    EXPECT_TRUE(S_ISLNK(entryMode(bookLink)));
}

// Lessons, summaries, conversations, drafts, the index and the book are account data: owner
// read and write only, whatever the umask lets other files have.
TEST(RecordFileLinks, EveryRecordIsWrittenOwnerOnly) {
    const Umask mask(022);
    for (const Writer& writer : writers()) {
        SCOPED_TRACE(writer.name);
        QTemporaryDir base;
        const auto [written, report] = writer.write(base.path());
        ASSERT_TRUE(written) << report.toStdString();
        const mode_t mode = entryMode(writer.path(base.path()));
        EXPECT_TRUE(S_ISREG(mode));
        EXPECT_EQ(mode & 07777, mode_t(0600));
    }
}

// A read-only disk is named in the interface language, with the system's reason after it;
// the error line carries neither Qt's own English sentence nor the file's full path.
TEST(RecordFileLinks, AReadOnlyDiskIsNamedInTheInterfaceLanguageWithoutAPath) {
    SmallDisk disk(256 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small file system here";
    const QString folder = disk.path() + QStringLiteral("/字幕记录");
    Lesson a = lesson(QStringLiteral("a"), Date{300});
    RecordStore store(folder);
    store.save(a);
    ASSERT_EQ(store.saveError(), QString());
    const QByteArray stored = readBytes(folder + QLatin1Char('/') + Lesson::fileName(a.id));
    ASSERT_TRUE(disk.setReadOnly(true));
    Lesson renamed = a;
    renamed.name = QStringLiteral("renamed");
    store.save(renamed);
    const QString line = store.saveError();
    disk.setReadOnly(false);
    EXPECT_TRUE(line.startsWith(QStringLiteral("保存失败："))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("磁盘是只读的"))) << line.toStdString();
    EXPECT_FALSE(line.contains(disk.path())) << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("writable"))) << line.toStdString();
    EXPECT_EQ(readBytes(folder + QLatin1Char('/') + Lesson::fileName(a.id)), stored);
}

// What a write cut off by a crash leaves beside a record (the writer's temporary file) is
// what the cleanup at load recognises and removes.
TEST(RecordFileLinks, AnInterruptedWritesTemporaryIsOneTheCleanupRemoves) {
    QTemporaryDir base;
    const QString names[] = {Lesson::fileName(recordId),
                             FollowUpStore(base.path()).draftFile(recordId),
                             LessonIndex::fileName()};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString path = base.path() + QLatin1Char('/') + QFileInfo(name).fileName();
        AtomicFile file(path, AtomicFile::ownerOnly);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write("{\"partial\":"), 11);
        ASSERT_EQ(QDir(base.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        // Everything older than no seconds counts as stale here.
        RecordFiles::removeStaleSaves(base.path(), 0);
        EXPECT_TRUE(QDir(base.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        file.cancel();
    }
}

// A link in the lesson index's place or in a caption journal's is neither read nor replaced:
// each counts with the files that cannot be read, the load says so, and a caption filed into
// the lesson whose journal is a link waits instead of going through it.
TEST(RecordFileLinks, ALinkAtTheIndexOrAJournalIsCountedAndLeftAsItIs) {
    QTemporaryDir base;
    QTemporaryDir outside;
    const QString folder = base.path() + QStringLiteral("/字幕记录");
    Lesson kept =
        lesson(QStringLiteral("Kept"), Date{300}, {caption(QStringLiteral("a"), Date{300})});
    {
        RecordStore first(folder);
        ASSERT_TRUE(first.writeLesson(kept));
    }
    const QString indexTarget = outside.path() + QStringLiteral("/index");
    const QString journalTarget = outside.path() + QStringLiteral("/journal");
    ASSERT_TRUE(writeBytes(indexTarget, "not an index of ours"));
    const QByteArray journalBytes = caption(QStringLiteral("x"), Date{301}).encode() + "\n";
    ASSERT_TRUE(writeBytes(journalTarget, journalBytes));
    const QString index = folder + QLatin1Char('/') + LessonIndex::fileName();
    const QString journal = folder + QLatin1Char('/') + LessonJournal::fileName(kept.id);
    QFile::remove(index);
    ASSERT_TRUE(QFile::link(indexTarget, index));
    ASSERT_TRUE(QFile::link(journalTarget, journal));

    RecordStore store(folder);
    EXPECT_EQ(store.lessons().size(), 1);
    EXPECT_EQ(store.unreadableLessonFiles(), 2);
    EXPECT_FALSE(store.saveError().isEmpty());
    Lesson filed = kept;
    const Caption next = caption(QStringLiteral("b"), Date{302});
    filed.captions.append(next);
    EXPECT_FALSE(store.fileCaption(filed, next));
    store.compactJournals();
    store.reload();
    for (const auto& [link, target] :
         {std::pair{index, indexTarget}, std::pair{journal, journalTarget}}) {
        EXPECT_TRUE(S_ISLNK(entryMode(link)));
        EXPECT_EQ(QFile::symLinkTarget(link), target);
    }
    EXPECT_EQ(readBytes(indexTarget), QByteArray("not an index of ours"));
    EXPECT_EQ(readBytes(journalTarget), journalBytes);
    EXPECT_EQ(Lesson::decode(readBytes(folder + QLatin1Char('/') + Lesson::fileName(kept.id)))
                  ->captions.size(),
              1)
        << "the lesson file is not written from a journal it could not read";
}
