/*
 * Checks the rules for single periods, then a model that keeps the weekly list in a preference
 * store. The rules work on plain values, while the model tests save, remove and import and then
 * look at the result twice: through the model and as the raw bytes under its key. The bytes show
 * whether a refused action left storage alone. One error text serves both unreadable storage and
 * failed imports, so several tests follow when it appears and when it clears.
 */
#include "records/TimetableModel.h"

#include "RecordTestSupport.h"
#include "records/PeriodRules.h"
#include "records/WeeklyTimetable.h"
#include "workspace/Preferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace parvane {
namespace {

using support::InterfaceLanguageScope;

Period period(int weekday, int from, int to, const char* title = "课") {
    return Period::make(QString::fromUtf8(title), weekday, from, to);
}

TEST(PeriodRulesTest, OverlapIsHalfOpenOnTheSameWeekdayAndIgnoresItself) {
    // This covers minutes 480 up to but not including 530, so a period starting at 530 shares no
    // minute with it. The last row passes the same period as candidate and as list entry: without
    // that exception, an unchanged period could not be saved again.
    const Period a = period(2, 480, 530);
    const struct {
        const char* name;
        Period candidate;
        bool overlaps;
    } cases[] = {
        {"touching after", period(2, 530, 580), false},
        {"touching before", period(2, 430, 480), false},
        {"inside", period(2, 490, 500), true},
        {"around", period(2, 400, 600), true},
        {"crossing start", period(2, 470, 490), true},
        {"other weekday", period(3, 480, 530), false},
        {"itself", a, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(overlaps(c.candidate, {a}), c.overlaps) << c.name;
}

TEST(PeriodRulesTest, EditorRefusesReversedOverlappingAndBlankPeriods) {
    const Period other = period(2, 480, 530);
    // A new period starts as Monday 9:00–9:50, which is clear of the other one at 8:00–8:50.
    Period edited = PeriodRules::fresh();
    EXPECT_EQ(edited.weekday, 2);
    EXPECT_EQ(edited.from, 540);
    EXPECT_EQ(edited.to, 590);
    EXPECT_FALSE(PeriodRules::invalid(edited, {other}));
    // Two questions are kept apart: invalid() looks at times and clashes, while canSave() also
    // wants a title that is more than spaces.
    EXPECT_FALSE(PeriodRules::canSave(edited, {other})) << "no course name yet";
    edited.title = QStringLiteral("   ");
    EXPECT_FALSE(PeriodRules::canSave(edited, {other}));
    edited.title = QStringLiteral("  数学 ");
    EXPECT_TRUE(PeriodRules::canSave(edited, {other}));
    // The spaces are cut off by finished(), not by the check before it, so a title can pass
    // canSave() while still untrimmed.
    EXPECT_EQ(PeriodRules::finished(edited).title, QString::fromUtf8("数学"));
    // The list is empty here, so a clash cannot be the cause: equal times are refused just as
    // reversed ones are.
    edited.to = edited.from;
    EXPECT_TRUE(PeriodRules::invalid(edited, {}));
    edited.to = edited.from - 10;
    EXPECT_TRUE(PeriodRules::invalid(edited, {}));
    // 500–560 cuts into 480–530. Moving it to weekday 1, with the same times, removes the clash.
    edited.from = 500;
    edited.to = 560;
    EXPECT_TRUE(PeriodRules::invalid(edited, {other}));
    edited.weekday = 1;
    EXPECT_FALSE(PeriodRules::invalid(edited, {other}));
    edited.from = 1380;
    edited.to = 1439;
    EXPECT_FALSE(PeriodRules::invalid(edited, {other})) << "23:59 is the latest end";
}

// The order of the members matters: they are built from top to bottom and destroyed in reverse, so
// the temporary home exists before the store is opened and outlasts it.
class TimetableModelTest : public ::testing::Test {
protected:
    support::TemporaryHome home;
    Defaults store = *Defaults::suite(QStringLiteral("timetable-test"));
};

TEST_F(TimetableModelTest, StoredJsonKeepsStorageOrderAndUpperCaseIds) {
    TimetableModel model(store);
    const Period monday = period(2, 540, 590, "数学");
    const Period tuesday = period(3, 600, 650, "物理");
    ASSERT_TRUE(model.storeSchedule({monday}));
    model.saveEdited(tuesday);
    // If nothing was stored, this gives an empty array, and the size check below stops the test
    // before an element is read.
    const QByteArray bytes = store.data(Preferences::weeklyTimetable.name()).value_or("");
    const QJsonArray array = QJsonDocument::fromJson(bytes).array();
    ASSERT_EQ(array.size(), 2);
    EXPECT_EQ(array[0].toObject()["title"].toString(), QString::fromUtf8("物理"))
        << "a saved period goes first";
    EXPECT_EQ(array[0].toObject()["id"].toString(), uuidString(tuesday.id));
    // The comparison above would still hold if uuidString() changed its letter case, so the upper
    // case is pinned separately.
    EXPECT_EQ(array[0].toObject()["id"].toString(), uuidString(tuesday.id).toUpper());
    EXPECT_EQ(array[1].toObject().keys(), QStringList({"from", "id", "title", "to", "weekday"}));
    // Editing an existing period moves it first, without a copy.
    Period changed = monday;
    // The copy keeps the id of the Monday period, so saving replaces that entry: physics then
    // maths becomes the changed maths then physics.
    changed.title = QStringLiteral("Maths");
    model.saveEdited(changed);
    EXPECT_EQ(model.schedule(), QList<Period>({changed, tuesday}));
    model.remove(tuesday.id);
    EXPECT_EQ(model.schedule(), QList<Period>({changed}));
}

TEST_F(TimetableModelTest, DaysRunMondayToSundaySortedByStartKeepingEqualStarts) {
    TimetableModel model(store);
    const Period tue10 = period(3, 600, 650), mon9 = period(2, 540, 590),
                 tue8 = period(3, 480, 530);
    // Weekday 9 lies outside 1 to 7. It is stored on purpose, to show that the day view leaves it
    // out without deleting it.
    const Period sun = period(1, 540, 590), odd = period(9, 540, 590);
    // Both Friday periods have the same times, so only a sort that keeps equal items in order
    // gives A before B. They also overlap, and storeSchedule() takes them all the same.
    const Period fri1 = period(6, 540, 560, "A"), fri2 = period(6, 540, 560, "B");
    ASSERT_TRUE(model.storeSchedule({tue10, mon9, sun, tue8, odd, fri1, fri2}));
    const QList<TimetableModel::Day> days = model.days();
    // Seven stored periods give four days: Monday, Tuesday, Friday and Sunday. Days without
    // periods have no entry, so an index here is not a weekday number.
    ASSERT_EQ(days.size(), 4);
    EXPECT_EQ(days[0].weekday, 2);
    EXPECT_EQ(days[1].weekday, 3);
    EXPECT_EQ(days[1].periods, QList<Period>({tue8, tue10}));
    EXPECT_EQ(days[2].periods, QList<Period>({fri1, fri2}));
    EXPECT_EQ(days[3].weekday, 1) << "Sunday last";
    EXPECT_EQ(model.schedule().size(), 7) << "a period of no weekday stays stored";
}

TEST_F(TimetableModelTest, UnreadableStoredBytesAreKeptUntilTheUserConfirms) {
    InterfaceLanguageScope language("zh-Hans");
    // One element lacks "to": the whole list does not decode.
    const QByteArray malformed = R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":"数学",)"
                                 R"("weekday":2,"from":540}])";
    // The bytes go in before the model is built, so it meets them as an earlier run would have
    // left them.
    ASSERT_TRUE(Preferences::write(store, Preferences::weeklyTimetable, malformed));
    TimetableModel model(store);
    EXPECT_TRUE(model.schedule().isEmpty());
    // An empty schedule alone would look like a store that was never used; this flag tells the two
    // apart.
    EXPECT_TRUE(model.storedUnreadable());
    EXPECT_EQ(model.scheduleError(), TimetableModel::unreadableText());

    model.beginAdd();
    Period added = *model.editingPeriod();
    added.title = QStringLiteral("物理");
    model.saveEdited(added);
    // The line is valid and would be added to a readable store, so the unreadable bytes are the
    // only reason for refusing it. A write here would destroy what the user might still recover.
    model.importText(QString::fromUtf8("周一,09:00,09:50,数学\n"));
    EXPECT_EQ(store.data(Preferences::weeklyTimetable.name()), malformed) << "bytes kept";
    EXPECT_EQ(model.scheduleError(), TimetableModel::unreadableText());

    model.confirmReplace();
    EXPECT_TRUE(model.scheduleError().isEmpty());
    // The refused period has to be saved again after the confirmation. The list then holds it
    // alone, so neither the earlier save nor the earlier import was kept for later.
    model.saveEdited(added);
    EXPECT_EQ(model.schedule(), QList<Period>({added}));
    EXPECT_FALSE(model.storedUnreadable());
}

TEST_F(TimetableModelTest, ImportFailureKeepsBytesAndStaysUntilTheNextSuccess) {
    InterfaceLanguageScope language("zh-Hans");
    TimetableModel model(store);
    // This is Monday 9:30–10:20. The import below asks for 9:00–9:50, so the two share the minutes
    // from 9:30 to 9:50.
    ASSERT_TRUE(model.storeSchedule({period(2, 570, 620, "英语")}));
    const QByteArray before = store.data(Preferences::weeklyTimetable.name()).value_or("");

    model.importText(QString::fromUtf8("周一,09:00,09:50,数学\n"));
    EXPECT_EQ(model.scheduleError(),
              QString::fromUtf8("第 1 行格式不正确或与已有时段重叠。课表未改动。"));
    EXPECT_EQ(store.data(Preferences::weeklyTimetable.name()), before);

    // The removal also takes away the clash, which is why the same text succeeds below.
    model.remove(model.schedule().first().id);
    EXPECT_FALSE(model.scheduleError().isEmpty()) << "removing does not clear the line";

    const QString text = QString::fromUtf8("周一,09:00,09:50,数学\n");
    model.importText(text);
    EXPECT_TRUE(model.scheduleError().isEmpty());
    // An imported period gets its own id, so storing the line a second time would change these
    // bytes even with equal title and times.
    const QByteArray once = store.data(Preferences::weeklyTimetable.name()).value_or("");
    model.importText(text);
    EXPECT_EQ(store.data(Preferences::weeklyTimetable.name()), once) << "nothing new, no store";
    EXPECT_EQ(model.schedule().size(), 1);
}

TEST_F(TimetableModelTest, ImportOfAFileReportsItsFailure) {
    InterfaceLanguageScope language("zh-Hans");
    TimetableModel model(store);
    QTemporaryDir dir;
    const QString path = dir.filePath("legacy.csv");
    ASSERT_TRUE(support::writeBytes(path, QByteArray("\xD6\xDC\xD2\xBB,09:00,09:50,x\n")));
    model.importFile(path);
    // An encoding failure has no line to name, hence the 0. Only the descriptions are compared,
    // since the model exposes text and not the error value.
    const TimetableImportError notText{TimetableImportError::Kind::notText, 0, {}};
    EXPECT_EQ(model.scheduleError(), notText.description());
    // The key has no value at all, which is stronger than an empty list: the failed import did not
    // write to the store.
    EXPECT_FALSE(store.data(Preferences::weeklyTimetable.name()));
}

} // namespace
} // namespace parvane
