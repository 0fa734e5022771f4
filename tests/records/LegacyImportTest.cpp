// Merging a legacy records folder at every load.
#include "RecordTestSupport.h"
#include "records/RecordStore.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace parvane;
using namespace parvane::support;

namespace {

// Checks how a RecordStore given a legacy folder merges that folder's lessons into its own records
// folder. The fixture makes both folders under one temporary directory; a test seeds lesson files
// and then constructs the store, whose constructor already runs the merge, so files written
// afterwards take part only after reload(). Results are read back from disk by lesson id and from
// the store's list and saveError().
class LegacyFolder : public ::testing::Test {
protected:
    QTemporaryDir base;
    // Both paths are built from base, so base must stay declared above them: members are
    // initialised in declaration order.
    QString folder = base.path() + QStringLiteral("/records");
    QString legacy = base.path() + QStringLiteral("/Brackenhall/Lessons");

    void SetUp() override {
        QDir().mkpath(folder);
        QDir().mkpath(legacy);
    }
    QString recordPath(const QUuid& id) const { return folder + "/" + Lesson::fileName(id); }
    QString legacyPath(const QString& name) const { return legacy + "/" + name; }
    void putLegacy(const Lesson& lesson, const QString& name = {}) {
        // A failed ASSERT in this void helper leaves only the helper; the calling test goes on
        // without the file.
        ASSERT_TRUE(writeBytes(legacyPath(name.isEmpty() ? Lesson::fileName(lesson.id) : name),
                               lesson.encode()));
    }
    // Empty bytes stand for the lesson's own encoding, so this helper cannot put down an empty
    // file.
    void putRecord(const Lesson& lesson, const QByteArray& bytes = {}) {
        ASSERT_TRUE(writeBytes(recordPath(lesson.id), bytes.isEmpty() ? lesson.encode() : bytes));
    }
    QMap<QString, QByteArray> legacyFiles() const {
        QMap<QString, QByteArray> files;
        // Hidden files are listed too, so a dotfile left behind by an import would make two
        // snapshots differ.
        for (const QString& name : QDir(legacy).entryList(QDir::Files | QDir::Hidden))
            files.insert(name, readBytes(legacyPath(name)));
        return files;
    }
};

} // namespace

TEST_F(LegacyFolder, AMissingLessonIsCopiedByteForByte) {
    Lesson old = lesson(QStringLiteral("Physics"), Date{10}, {caption("a", Date{10})});
    // Written by another program: other spacing and an extra key, kept as they are.
    QByteArray bytes = old.encode();
    // replace() acts on all matches, nested objects included. The text still decodes to the same
    // lesson but differs from a fresh encode(), so equal bytes in the records folder show a raw
    // copy.
    bytes.replace("{\"", "{ \"").append("\n");
    bytes.replace("\"name\"", "\"legacyFlag\":true,\"name\"");
    // The file is not named after the id, so the name of the copy has to come from the id inside
    // the content.
    ASSERT_TRUE(writeBytes(legacyPath(QStringLiteral("physics.json")), bytes));
    const auto before = legacyFiles();
    RecordStore store(folder, legacy);
    EXPECT_EQ(readBytes(recordPath(old.id)), bytes);
    ASSERT_EQ(store.lessons().size(), 1);
    EXPECT_EQ(store.lessons()[0].name, QStringLiteral("Physics"));
    EXPECT_EQ(store.saveError(), QString());
    EXPECT_EQ(legacyFiles(), before);
}

TEST_F(LegacyFolder, AnExistingLessonGainsOnlyTheCaptionsItLacksSortedByTime) {
    const Caption c1 = caption("one", Date{100});
    const Caption c2 = caption("two", Date{200});
    const Caption c3 = caption("three", Date{300});
    const Caption c4 = caption("four", Date{400});
    Lesson current = lesson(QStringLiteral("Renamed here"), Date{100}, {c1, c3});
    current.deletedAt = Date{999};
    Lesson old = current;
    old.name = QStringLiteral("Old name");
    old.deletedAt.reset();
    // The legacy captions run 400, 100, 200 and share c1 with the record, which holds 100 and 300.
    // Only c2 and c4 are lacking; appending them as they come would give 100, 300, 400, 200, so
    // the expected list also needs a sort.
    old.captions = {c4, c1, c2};
    old.summary = SummaryReport{QStringLiteral("T"), QStringLiteral("O"), {}};
    putRecord(current);
    putLegacy(old);
    const auto before = legacyFiles();

    RecordStore store(folder, legacy);
    const std::optional<Lesson> merged = Lesson::decode(readBytes(recordPath(current.id)));
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->captions, (QList<Caption>{c1, c2, c3, c4}));
    EXPECT_EQ(merged->name, QStringLiteral("Renamed here"));
    EXPECT_EQ(merged->deletedAt, Date{999});
    // The record had no summary, so the legacy one fills the gap.
    EXPECT_EQ(merged->summary, old.summary);
    EXPECT_EQ(store.lessons()[0].captionCount(), 4);
    EXPECT_EQ(legacyFiles(), before);
}

TEST_F(LegacyFolder, ALessonThatLacksNothingIsNotRewritten) {
    const Caption c1 = caption("one", Date{100});
    Lesson current = lesson(QStringLiteral("x"), Date{100}, {c1});
    current.summary = SummaryReport{QStringLiteral("mine"), QStringLiteral(""), {}};
    Lesson old = current;
    // The summaries differ, but the record already has one, so this does not count as something it
    // lacks.
    old.summary = SummaryReport{QStringLiteral("theirs"), QStringLiteral(""), {}};
    // A marker key would be dropped by any rewrite.
    QByteArray bytes = current.encode();
    bytes.replace("\"name\"", "\"marker\":1,\"name\"");
    putRecord(current, bytes);
    putLegacy(old);
    RecordStore store(folder, legacy);
    EXPECT_EQ(readBytes(recordPath(current.id)), bytes);
    EXPECT_EQ(store.lessons()[0].summary->title, QStringLiteral("mine"));
}

TEST_F(LegacyFolder, UpperCaseExtensionsAndUnrelatedFilesArePassedOver) {
    Lesson old = lesson(QStringLiteral("x"), Date{1});
    // The content is a valid lesson and the name is its id, so only the upper-case extension can
    // keep it out.
    putLegacy(old, uuidString(old.id) + QStringLiteral(".JSON"));
    ASSERT_TRUE(writeBytes(legacyPath(QStringLiteral("readme.txt")), "hello"));
    RecordStore store(folder, legacy);
    EXPECT_TRUE(store.lessons().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(recordPath(old.id)));
    EXPECT_EQ(store.saveError(), QString());
}

TEST_F(LegacyFolder, AFolderLinkedToTheRecordsFolderImportsNothing) {
    // A lesson in a file not named after it; importing it from "another" folder would copy it
    // under its own name.
    Lesson stray = lesson(QStringLiteral("stray"), Date{1});
    ASSERT_TRUE(writeBytes(folder + QStringLiteral("/stray.json"), stray.encode()));
    // QFile::link does not replace an existing entry, so the folder made by SetUp has to go first.
    QDir(legacy).removeRecursively();
    ASSERT_TRUE(QFile::link(folder, legacy));
    RecordStore store(folder, legacy);
    EXPECT_FALSE(QFileInfo::exists(recordPath(stray.id)));
    EXPECT_EQ(store.lessons().size(), 1);
}

TEST_F(LegacyFolder, AFailingImportIsReportedUnlessSkippedFilesReplaceTheText) {
    ASSERT_TRUE(writeBytes(legacyPath(QStringLiteral("broken.json")), "{"));
    Lesson fine = lesson(QStringLiteral("fine"), Date{1});
    putLegacy(fine);
    RecordStore store(folder, legacy);
    // The other legacy lessons are still merged.
    EXPECT_TRUE(QFileInfo::exists(recordPath(fine.id)));
    EXPECT_TRUE(store.saveError().startsWith(QStringLiteral("导入旧记录失败：")));
    EXPECT_TRUE(store.saveError().contains(QStringLiteral("broken.json")));
    EXPECT_EQ(readBytes(legacyPath(QStringLiteral("broken.json"))), QByteArray("{"));

    ASSERT_TRUE(writeBytes(folder + QStringLiteral("/unreadable.json"), "nope"));
    store.reload();
    // broken.json still lies in the legacy folder, yet the count is 1: it covers unreadable.json
    // in the records folder alone.
    EXPECT_EQ(store.saveError(), QStringLiteral("有 1 条历史记录无法读取，原文件仍在本机。"));
}

TEST_F(LegacyFolder, ATargetThatHoldsAnotherLessonOrCannotBeReadIsLeftAlone) {
    Lesson old = lesson(QStringLiteral("old"), Date{1}, {caption("x", Date{1})});
    Lesson other = lesson(QStringLiteral("other"), Date{2});
    putLegacy(old);
    // The target file of old's id holds another lesson: passed over without an error.
    ASSERT_TRUE(writeBytes(recordPath(old.id), other.encode()));
    RecordStore store(folder, legacy);
    EXPECT_EQ(readBytes(recordPath(old.id)), other.encode());
    EXPECT_EQ(store.saveError(), QString());
    // The target is damaged: the import reports it and leaves it.
    ASSERT_TRUE(writeBytes(recordPath(old.id), "damaged"));
    // The legacy copy of old is still there, so this load meets it again, now with a target that
    // decodes to no lesson.
    store.reload();
    EXPECT_EQ(readBytes(recordPath(old.id)), QByteArray("damaged"));
    EXPECT_EQ(store.unreadableLessonFiles(), 1);
}
