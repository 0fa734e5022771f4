#include "records/HistoryBrowser.h"

#include "RecordTestSupport.h"
#include "records/HistoryMonth.h"
#include "workspace/Preferences.h"

#include <QSignalSpy>
#include <algorithm>
#include <gtest/gtest.h>

namespace parvane {
namespace {

using support::InterfaceLanguageScope;
using support::lesson;
using support::localDate;
using support::TimeZoneScope;

QStringList names(const QList<Lesson>& lessons) {
    QStringList list;
    for (const Lesson& l : lessons)
        list.append(l.name);
    return list;
}

TEST(HistoryFailures, TheLoadLineComesFromTheCountAndTheStoreTextIsShownOnceBesideIt) {
    InterfaceLanguageScope simplified("zh-Hans");
    const QString two = QString::fromUtf8("有 2 条历史记录无法读取，原文件仍在本机。");
    struct Case {
        int unreadable;
        const char* storeError;
        QString load;
        const char* save;
    };
    const Case cases[] = {
        {0, "", QString(), ""},
        {2, "有 2 条历史记录无法读取，原文件仍在本机。", two, ""}, // just after the load
        {2, "", two, ""},                                          // a good write since
        {2, "保存失败：磁盘已满", two, "保存失败：磁盘已满"},
        {0, "读取历史失败：没有权限", QString(), "读取历史失败：没有权限"},
    };
    for (const Case& c : cases) {
        const HistoryFailures failures =
            HistoryFailures::of(c.unreadable, QString::fromUtf8(c.storeError));
        EXPECT_EQ(failures.load, c.load) << c.storeError;
        EXPECT_EQ(failures.save, QString::fromUtf8(c.save)) << c.storeError;
    }
}

TEST(HistoryMonthTest, GridStartsOnMondayWithBlanksAndDays) {
    TimeZoneScope zone("Europe/London");
    const struct {
        Date inside;
        int blanks, days, year, month;
    } cases[] = {
        {localDate(2026, 2, 14, 15), 6, 28, 2026, 2},     // 1 February 2026 is a Sunday
        {localDate(2025, 9, 30, 23, 59), 0, 30, 2025, 9}, // 1 September 2025 is a Monday
        {localDate(2024, 2, 1), 3, 29, 2024, 2},
    };
    for (const auto& c : cases) {
        const HistoryMonth grid = HistoryMonth::containing(c.inside);
        EXPECT_EQ(grid.leadingBlanks, c.blanks);
        EXPECT_EQ(grid.days, c.days);
        EXPECT_EQ(grid.first, QDate(c.year, c.month, 1));
        EXPECT_EQ(grid.day(1), localDate(c.year, c.month, 1));
        EXPECT_EQ(grid.day(c.days), localDate(c.year, c.month, c.days));
    }
    // The day after a change to summer time starts at its own midnight.
    EXPECT_EQ(HistoryMonth::containing(localDate(2026, 3, 2)).day(30),
              SchoolCalendar::startOfDay(localDate(2026, 3, 30, 12)));
    // The title in each interface language: English names the month, abbreviated.
    const std::pair<const char*, const char*> titles[] = {
        {"zh-Hans", "2026 年 2 月"}, {"zh-Hant", "2026 年 2 月"}, {"en-GB", "Feb 2026"}};
    for (const auto& [code, title] : titles) {
        InterfaceLanguageScope language(code);
        EXPECT_EQ(HistoryMonth::containing(localDate(2026, 2, 3)).title(), QString::fromUtf8(title))
            << code;
    }
}

TEST(HistoryMonthTest, ShiftMovesWholeMonthsWithoutWrapping) {
    TimeZoneScope zone("Europe/London");
    EXPECT_EQ(SchoolCalendar::localDay(HistoryMonth::shifted(localDate(2026, 1, 31, 10), 1)),
              QDate(2026, 2, 28));
    EXPECT_EQ(SchoolCalendar::localDay(HistoryMonth::shifted(localDate(2026, 1, 15), -1)),
              QDate(2025, 12, 15));
}

class HistoryBrowserTest : public ::testing::Test {
protected:
    HistoryBrowserTest() {
        Lesson deleted = lesson("已删", localDate(2026, 3, 4, 9));
        deleted.deletedAt = localDate(2026, 3, 6, 8, 5);
        lessons = {lesson("下午课", localDate(2026, 3, 5, 12, 0)),
                   lesson("上午课", localDate(2026, 3, 5, 11, 59)), deleted,
                   lesson("三号", localDate(2026, 3, 3, 10))};
        browser.setLessons(lessons);
    }
    TimeZoneScope zone{"Asia/Shanghai"};
    InterfaceLanguageScope language{"zh-Hans"};
    support::TemporaryHome home;
    Defaults store = *Defaults::suite(QStringLiteral("history-test"));
    HistoryBrowser browser{store};
    QList<Lesson> lessons;
};

TEST_F(HistoryBrowserTest, AllDaysNewestFirstKeepingTheListOrderWithinADay) {
    EXPECT_TRUE(browser.showAllHistory());
    const QList<HistorySection> sections = browser.sections();
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(sections[0].title, SchoolCalendar::displayDay(localDate(2026, 3, 5)));
    EXPECT_EQ(names(sections[0].records), QStringList({"下午课", "上午课"}));
    EXPECT_EQ(names(sections[1].records), QStringList({"三号"}));
    EXPECT_EQ(browser.recordedDays(),
              QSet<double>({localDate(2026, 3, 5).seconds, localDate(2026, 3, 3).seconds}));
}

// The rows the list draws point into the browser's list in each mode: days newest first with
// their records in list order (or "无记录" when there are none), the picked day's halves with
// "无记录" for an empty one, and recently deleted without headers.
TEST_F(HistoryBrowserTest, RowsPointIntoTheListInEveryMode) {
    struct Row {
        HistoryRow::Kind kind;
        QString text; // a header's text, or a record's name
        bool operator==(const Row&) const = default;
    };
    const auto rowsOf = [&] {
        const HistoryRows list = browser.rows();
        EXPECT_EQ(list.lessons.constData(), browser.lessons().constData()) << "not a copy";
        QList<Row> rows;
        for (const HistoryRow& row : list.rows)
            rows.append({row.kind, row.kind == HistoryRow::header   ? list.headerText(row)
                                   : row.kind == HistoryRow::record ? list.lessonOf(row).name
                                                                    : QString()});
        return rows;
    };
    const QString fifth = SchoolCalendar::displayDay(localDate(2026, 3, 5));
    const QString third = SchoolCalendar::displayDay(localDate(2026, 3, 3));
    EXPECT_EQ(rowsOf(), QList<Row>({{HistoryRow::header, fifth},
                                    {HistoryRow::record, "下午课"},
                                    {HistoryRow::record, "上午课"},
                                    {HistoryRow::header, third},
                                    {HistoryRow::record, "三号"}}));
    EXPECT_FALSE(browser.rows().showDate);
    browser.pickDay(localDate(2026, 3, 3, 15));
    EXPECT_EQ(rowsOf(), QList<Row>({{HistoryRow::header, "上午"},
                                    {HistoryRow::record, "三号"},
                                    {HistoryRow::header, "下午"},
                                    {HistoryRow::empty, QString()}}));
    browser.toggleTrash();
    EXPECT_EQ(rowsOf(), QList<Row>({{HistoryRow::record, "已删"}}));
    EXPECT_TRUE(browser.rows().showDate);

    // Every day of a history without records: one line that says so, not a blank list.
    browser.toggleTrash();
    browser.toggleDays();
    ASSERT_TRUE(browser.showAllHistory());
    browser.setLessons({});
    EXPECT_EQ(rowsOf(), QList<Row>({{HistoryRow::empty, QString()}}));
    ASSERT_EQ(browser.sections().size(), 1);
    EXPECT_TRUE(browser.sections()[0].empty);
}

// The days are grouped once per list, mode and time zone: a new list, recently deleted and a
// change of the zone each group them anew.
TEST_F(HistoryBrowserTest, TheDaysFollowTheListTheModeAndTheZone) {
    // 18:30 in London on 4 March is 02:30 on 5 March in Shanghai.
    const Date evening = SchoolCalendar::startOfDay(localDate(2026, 3, 4))
                             .addingSeconds((18 * 60 + 30) * 60 + 8 * 3600);
    browser.setLessons({lesson("晚课", evening)});
    EXPECT_EQ(browser.recordedDays(), QSet<double>({localDate(2026, 3, 5).seconds}));
    {
        TimeZoneScope london("Europe/London");
        EXPECT_EQ(browser.recordedDays(), QSet<double>({localDate(2026, 3, 4).seconds}));
        browser.pickDay(localDate(2026, 3, 4, 12));
        ASSERT_EQ(browser.dayRecords().size(), 1);
        EXPECT_EQ(browser.sections()[1].records.first().name, QString::fromUtf8("晚课"));
    }
    EXPECT_EQ(browser.recordedDays(), QSet<double>({localDate(2026, 3, 5).seconds}));
    browser.setLessons(lessons);
    EXPECT_EQ(browser.recordedDays(),
              QSet<double>({localDate(2026, 3, 5).seconds, localDate(2026, 3, 3).seconds}));
    browser.toggleTrash();
    EXPECT_EQ(browser.recordedDays(), QSet<double>({localDate(2026, 3, 4).seconds}));
}

// A caption filed into a lesson changes what its captions come to and nothing else: the lesson
// takes the outline in its place and the day's records count it, while the days and the rows
// stand (no `changed`); a lesson that is not at the place given takes nothing.
TEST_F(HistoryBrowserTest, AFiledCaptionChangesOnlyWhatTheLessonsCaptionsComeTo) {
    browser.pickDay(localDate(2026, 3, 5, 9));
    const QList<HistoryRow> rows = browser.rows().rows;
    QSignalSpy changed(&browser, &HistoryBrowser::changed);
    QSignalSpy outlines(&browser, &HistoryBrowser::outlineChanged);
    const QUuid morning = lessons[1].id;
    CaptionOutline outline;
    outline.count = 3;
    outline.revision = CaptionOutline::nextRevision();
    const struct {
        const char* name;
        qsizetype position;
    } refused[] = {{"another lesson there", 0}, {"past the end", 4}, {"before the start", -1}};
    for (const auto& c : refused) {
        EXPECT_FALSE(browser.setOutline(c.position, morning, outline)) << c.name;
    }
    EXPECT_EQ(outlines.count(), 0);
    EXPECT_EQ(browser.lessons()[1].captionCount(), 0);

    ASSERT_TRUE(browser.setOutline(1, morning, outline));
    ASSERT_EQ(outlines.count(), 1);
    EXPECT_EQ(outlines[0][0].value<QUuid>(), morning);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(browser.lessons()[1].captionCount(), 3);
    const QList<Lesson> day = browser.dayRecords();
    const auto counted = std::find_if(day.begin(), day.end(),
                                      [&](const Lesson& lesson) { return lesson.id == morning; });
    ASSERT_NE(counted, day.end());
    EXPECT_EQ(counted->captionCount(), 3);
    EXPECT_EQ(browser.rows().rows, rows);
    EXPECT_EQ(lessons[1].captionCount(), 0) << "the list handed in is the caller's";
}

TEST_F(HistoryBrowserTest, ADaySplitsAtNoonAndAlwaysShowsBothSections) {
    browser.pickDay(localDate(2026, 3, 5));
    EXPECT_FALSE(browser.showAllHistory());
    EXPECT_EQ(browser.calendarSelectionEvent(), 1);
    QList<HistorySection> sections = browser.sections();
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(sections[0].title, QString::fromUtf8("上午"));
    EXPECT_EQ(names(sections[0].records), QStringList({"上午课"}));
    EXPECT_EQ(names(sections[1].records), QStringList({"下午课"}));

    Lesson late = lesson("晚课", localDate(2026, 3, 7, 19));
    browser.setLessons({late});
    browser.pickDay(localDate(2026, 3, 7, 8));
    sections = browser.sections();
    EXPECT_TRUE(sections[0].empty);
    EXPECT_FALSE(sections[1].empty);
}

TEST_F(HistoryBrowserTest, SelectionFollowsPicksTogglesAndTrash) {
    const QList<Lesson> shown = browser.rows().lessons; // as the list on screen holds it
    // A record of another day selected in the all-days mode moves the calendar to its day.
    browser.select(lessons[3].id);
    EXPECT_TRUE(browser.showAllHistory());
    EXPECT_EQ(browser.selectedDate(), lessons[3].date);
    // The selection only reads the list: it stays the window's, so the rows on screen stay.
    EXPECT_EQ(browser.lessons().constData(), shown.constData()) << "not a copy";
    browser.toggleDays();
    EXPECT_EQ(browser.selectedLesson(), lessons[3].id) << "still a record of the day";
    // Picking the record's own day keeps it, another day clears it.
    browser.pickDay(localDate(2026, 3, 3));
    EXPECT_EQ(browser.selectedLesson(), lessons[3].id);
    browser.setExpanded(true);
    browser.pickDay(localDate(2026, 3, 5));
    EXPECT_FALSE(browser.selectedLesson());
    EXPECT_FALSE(browser.historyExpanded()) << "no selection ends the wide layout";
    // A selection made in the all-days mode brought the calendar to its day, so switching to
    // the selected day keeps it.
    browser.toggleDays();
    browser.select(lessons[3].id);
    browser.toggleDays();
    EXPECT_EQ(browser.selectedLesson(), lessons[3].id);
    // Opening and leaving recently deleted clears the selection.
    browser.select(lessons[0].id);
    browser.toggleTrash();
    EXPECT_FALSE(browser.selectedLesson());
    EXPECT_EQ(names(browser.sections().first().records), QStringList({"已删"}));
    EXPECT_EQ(browser.placeholderTitle(), QString::fromUtf8("选择一条记录"));
    EXPECT_EQ(browser.placeholderSymbol(), QStringLiteral("trash"));
}

TEST_F(HistoryBrowserTest, PlaceholdersByMode) {
    browser.setLessons({});
    EXPECT_EQ(browser.placeholderTitle(), QString::fromUtf8("选择一条记录"));
    EXPECT_EQ(browser.placeholderSymbol(), QStringLiteral("text.alignleft"));
    browser.toggleTrash();
    EXPECT_EQ(browser.placeholderTitle(), QString::fromUtf8("没有已删除记录"));
    EXPECT_TRUE(browser.sections().first().records.isEmpty());
}

TEST_F(HistoryBrowserTest, ShowOriginalOpensTheRecordsViewAsOriginalFullText) {
    browser.showOriginal(lessons[2]);
    EXPECT_TRUE(browser.showTrash());
    EXPECT_EQ(browser.selectedRecord()->id, lessons[2].id);
    browser.showOriginal(lessons[1]);
    EXPECT_FALSE(browser.showTrash());
    EXPECT_FALSE(browser.showAllHistory());
    EXPECT_EQ(browser.selectedDate(), lessons[1].date);
    EXPECT_EQ(browser.selectedRecord()->id, lessons[1].id);
    EXPECT_EQ(Preferences::read(store, Preferences::transcriptLayout), TranscriptLayout::full);
    EXPECT_EQ(Preferences::read(store, Preferences::transcriptLanguage),
              TranscriptLanguage::original);
}

TEST_F(HistoryBrowserTest, RowAndDeletionLines) {
    EXPECT_EQ(HistoryBrowser::rowDetail(lessons[1], false), QStringLiteral("11:59"));
    EXPECT_EQ(HistoryBrowser::rowDetail(lessons[1], true),
              QString::fromUtf8("2026 年 3 月 5 日 · 11:59"));
    EXPECT_EQ(HistoryBrowser::deletionLine(lessons[2]),
              QString::fromUtf8("删除于 2026 年 3 月 6 日 08:05"));
    EXPECT_TRUE(HistoryBrowser::deletionLine(lessons[1]).isEmpty());
}

// The pair line names the lesson's languages in the interface language from its codes; a
// lesson without codes keeps its stored label (through the catalog).
TEST_F(HistoryBrowserTest, ThePairIsNamedInTheInterfaceLanguage) {
    Lesson onDevice = support::lesson("a", Date{});
    onDevice.direction = QString::fromUtf8("英语（美国） → 西班牙语");
    onDevice.sourceLanguage = QStringLiteral("en-US");
    onDevice.targetLanguage = QStringLiteral("es");
    Lesson professional = support::lesson("b", Date{});
    professional.direction = QString::fromUtf8("英语 → 简体中文");
    professional.sourceLanguage = QStringLiteral("en");
    professional.targetLanguage = QStringLiteral("zh");
    Lesson early = support::lesson("c", Date{});
    const struct {
        const char* language;
        const Lesson* lesson;
        const char* shown;
    } cases[] = {
        {"en-GB", &onDevice, "English (United States) → Spanish"},
        {"zh-Hans", &onDevice, "英语（美国） → 西班牙语"},
        {"zh-Hant", &onDevice, "英文（美國） → 西班牙語"},
        {"en-GB", &professional, "English → Chinese (Simplified)"},
        {"zh-Hans", &professional, "英语 → 简体中文"},
        {"en-GB", &early, "英式英语 → 简体中文"},
    };
    for (const auto& c : cases) {
        InterfaceLanguageScope language(c.language);
        EXPECT_EQ(HistoryBrowser::pairLabel(*c.lesson).toStdString(), c.shown) << c.language;
    }
    EXPECT_EQ(onDevice.direction, QString::fromUtf8("英语（美国） → 西班牙语"))
        << "stored as it was";
}

// Which actions a record offers while a start is pending or a session runs.
TEST(HistoryControlsTest, EnablingTable) {
    Lesson withCaptions = support::lesson("a", Date{}, {support::caption("hi", Date{})});
    Lesson empty = support::lesson("b", Date{});
    Lesson deleted = withCaptions;
    deleted.deletedAt = Date{5};
    const struct {
        const char* name;
        bool pending, starting, busy;
        const Lesson* record;
        bool daySummary, reload, continues, rename, trash, summarize;
    } cases[] = {
        {"idle", false, false, false, &withCaptions, true, true, true, true, true, true},
        {"session runs", false, false, true, &withCaptions, true, true, false, false, true, true},
        {"start pending", true, true, true, &withCaptions, false, false, false, false, false,
         false},
        // A professional run keeps the start flag; the record's summary is not the session's.
        {"professional run", true, false, true, &withCaptions, false, false, false, false, false,
         true},
        {"no captions", false, false, false, &empty, false, true, true, true, true, false},
        {"deleted", false, false, false, &deleted, true, true, false, true, true, true},
    };
    for (const auto& c : cases) {
        const HistoryControls controls =
            HistoryControls::of(c.pending, c.starting, c.busy, {*c.record}, c.record);
        EXPECT_EQ(controls.daySummary, c.daySummary) << c.name;
        EXPECT_EQ(controls.reload, c.reload) << c.name;
        EXPECT_EQ(controls.continues, c.continues) << c.name;
        EXPECT_EQ(controls.rename, c.rename) << c.name;
        EXPECT_EQ(controls.moveToTrash, c.trash) << c.name;
        EXPECT_EQ(controls.summarize, c.summarize) << c.name;
    }
}

} // namespace
} // namespace parvane
