// The saved summary record: its JSON form, derived values and the follow-up file names.
#include "records/FollowUpStore.h"
#include "records/SavedSummary.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace parvane;

namespace {

// Checks how a SavedSummary is written to JSON and read back, which values it derives from its
// fields, and how FollowUpStore names files by summary id. The tests start from the one record
// built here, which has its four optional fields set, and then clear or spoil what they need. A
// record reads back equal to what was written, while a missing required key or a value of the
// wrong kind rejects it as a whole.
SavedSummary full() {
    SavedSummary summary;
    summary.id = QUuid::fromString(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    summary.recordingName = QStringLiteral("Biology");
    // The long fraction needs the full precision of a double; writing whole milliseconds would
    // already lose it.
    summary.start = Date{795000000.123456789};
    summary.end = Date{795002700.5};
    summary.generatedAt = Date{795003000.25};
    summary.lessonIDs = {QUuid::fromString(QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"))};
    summary.report = SummaryReport{QStringLiteral("Report"),
                                   QStringLiteral("O"),
                                   {{QStringLiteral("H"), {QStringLiteral("p")}}}};
    summary.dayKey = QStringLiteral("2026 年 3 月 9 日");
    summary.customTitle = QStringLiteral("Mine");
    summary.sourceTranscript = QStringLiteral("text");
    return summary;
}

// Looks only at the top level: the keys inside report are not included.
QStringList keysOf(const QByteArray& bytes) {
    QStringList keys = QJsonDocument::fromJson(bytes).object().keys();
    keys.sort();
    return keys;
}

} // namespace

TEST(SavedSummaryJson, WritesTheDesignedKeysAndRoundTripsExactly) {
    const SavedSummary summary = full();
    const QByteArray bytes = summary.encode();
    EXPECT_EQ(keysOf(bytes),
              (QStringList{"customTitle", "dayKey", "end", "generatedAt", "id", "lessonIDs",
                           "recordingName", "report", "sourceTranscript", "start"}));
    // The ids were parsed from lower case but are written in upper case.
    EXPECT_TRUE(bytes.contains("\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\""));
    EXPECT_TRUE(bytes.contains("\"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\""));
    EXPECT_FALSE(bytes.contains('\n'));
    const std::optional<SavedSummary> read = SavedSummary::decode(bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, summary);
    // Compared without a tolerance, so a single lost digit that changes the double fails here.
    EXPECT_EQ(read->start.seconds, 795000000.123456789);

    SavedSummary bare = summary;
    // An optional that is not set is left out of the JSON rather than written as null.
    bare.generatedAt.reset();
    bare.dayKey.reset();
    bare.customTitle.reset();
    bare.sourceTranscript.reset();
    EXPECT_EQ(keysOf(bare.encode()),
              (QStringList{"end", "id", "lessonIDs", "recordingName", "report", "start"}));
    EXPECT_EQ(SavedSummary::decode(bare.encode()), bare);
}

TEST(SavedSummaryJson, RequiredKeysNullOptionalsAndExtraKeys) {
    QJsonObject object = full().toJson();
    // Null in an optional field reads the same as a missing key.
    object.insert(QStringLiteral("dayKey"), QJsonValue::Null);
    // An unknown key does not stop the reading, but it is not kept: encoding the record again
    // drops it.
    object.insert(QStringLiteral("extra"), 1);
    const auto read = SavedSummary::fromJson(object);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->dayKey);
    EXPECT_FALSE(read->encode().contains("extra"));

    // Each round removes one key from a fresh record, so a failure points to that key.
    for (const char* key : {"id", "recordingName", "start", "end", "lessonIDs", "report"}) {
        QJsonObject without = full().toJson();
        without.remove(QLatin1String(key));
        EXPECT_FALSE(SavedSummary::fromJson(without)) << key;
    }
    QJsonObject badId = full().toJson();
    // One unreadable id rejects the whole record instead of being skipped in the list.
    badId.insert(QStringLiteral("lessonIDs"), QJsonArray{QStringLiteral("nope")});
    EXPECT_FALSE(SavedSummary::fromJson(badId));
    QJsonObject badTitle = full().toJson();
    // Unlike null, a value of the wrong type in an optional field is an error, not an absent
    // value.
    badTitle.insert(QStringLiteral("customTitle"), 3);
    EXPECT_FALSE(SavedSummary::fromJson(badTitle));
}

TEST(SavedSummaryValues, TitleSortDateAndTimeRange) {
    SavedSummary summary = full();
    EXPECT_EQ(summary.title(), QStringLiteral("Mine"));
    EXPECT_EQ(summary.displayReport().title, QStringLiteral("Mine"));
    EXPECT_EQ(summary.displayReport().sections, summary.report.sections);
    // A title that is set but empty still wins over the report's; only an unset one falls back to
    // "Report".
    summary.customTitle = QString();
    EXPECT_EQ(summary.title(), QString());
    summary.customTitle.reset();
    EXPECT_EQ(summary.title(), QStringLiteral("Report"));

    EXPECT_EQ(summary.sortDate(), *summary.generatedAt);
    summary.generatedAt.reset();
    EXPECT_EQ(summary.sortDate(), summary.start);
    EXPECT_EQ(summary.timeRange(), (DateRange{summary.start, summary.end}));
    // An end before the start would give a backwards range, so the range shrinks to the start
    // alone.
    summary.end = Date{1};
    EXPECT_EQ(summary.timeRange(), (DateRange{summary.start, summary.start}));
}

TEST(FollowUpStoreFiles, NamedByTheSummaryIdAndCreatingNothing) {
    QTemporaryDir base;
    const QString folder = base.path() + QStringLiteral("/摘要/追问");
    // Creating the store and asking it for names only builds paths, so the folders need not exist.
    const FollowUpStore store(folder);
    const QUuid id = QUuid::fromString(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    EXPECT_EQ(store.folder(), folder);
    EXPECT_EQ(store.conversationFile(id),
              folder + QStringLiteral("/E621E1F8-C36C-495A-93FC-0C247A3E6E5F.json"));
    EXPECT_EQ(store.draftFile(id),
              folder + QStringLiteral("/E621E1F8-C36C-495A-93FC-0C247A3E6E5F.draft"));
    // Looks at the parent, which also covers the follow-up folder inside it.
    EXPECT_FALSE(QFileInfo::exists(base.path() + QStringLiteral("/摘要")));
}
