// The weekly timetable: which period a caption falls into, where an unscheduled stretch
// begins, and the day and time texts, in a zone with daylight saving.
#include "records/SchoolCalendar.h"

#include "RecordTestSupport.h"
#include "records/Lesson.h"
#include "records/Period.h"
#include "records/WeeklyTimetable.h"
#include "support/FakeClock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace parvane;
using namespace parvane::support;

namespace {

constexpr int sunday = 1;
constexpr int monday = 2;
constexpr int tuesday = 3;

// Auckland in 2026: clocks go back on Sunday 5 April (03:00 NZDT becomes 02:00 NZST, so 02:00
// to 03:00 happens twice) and forward on Sunday 27 September (02:00 NZST becomes 03:00 NZDT,
// so 02:00 to 03:00 does not happen).
class Auckland : public ::testing::Test {
protected:
    TimeZoneScope zone{"Pacific/Auckland"};

    static Date utc(int year, int month, int day, int hour, int minute, int second = 0) {
        return Date::fromDateTime(
            QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc()));
    }
};

Period period(const char* title, int weekday, int from, int to) {
    return Period::make(QString::fromUtf8(title), weekday, from, to);
}

// What the caption intake keys a caption by: its period's start, or the start of its
// unscheduled stretch, named "未排课".
struct Chunk {
    QString name;
    Date start;
    bool operator==(const Chunk&) const = default;
};
Chunk chunkOf(const QList<Period>& periods, Date time) {
    if (const auto found = SchoolCalendar::match(periods, time))
        return {found->period.title, found->start};
    return {QStringLiteral("未排课"), SchoolCalendar::unscheduledStart(periods, time)};
}

} // namespace

TEST_F(Auckland, ZoneIsTheCurrentOneAndFollowsChanges) {
    EXPECT_EQ(SchoolCalendar::zone().id(), QByteArray("Pacific/Auckland"));
    const Date instant = utc(2026, 3, 2, 0, 0); // 13:00 NZDT
    EXPECT_EQ(SchoolCalendar::minutes(instant), 13 * 60);
    {
        TimeZoneScope london("Europe/London");
        EXPECT_EQ(SchoolCalendar::minutes(instant), 0);
    }
    EXPECT_EQ(SchoolCalendar::minutes(instant), 13 * 60);
}

// A lesson file may hold any number as its date: one beyond what the calendar counts takes
// the calendar's end instead of overflowing the conversion (the sanitizer build stops on that).
TEST_F(Auckland, DatesBeyondTheCalendarTakeItsEnds) {
    EXPECT_EQ(SchoolCalendar::localDay(Date{1e300}), SchoolCalendar::localDay(Date{1e24}));
    EXPECT_EQ(SchoolCalendar::localDay(Date{-1e300}), SchoolCalendar::localDay(Date{-1e24}));
    const double infinity = std::numeric_limits<double>::infinity();
    EXPECT_EQ(SchoolCalendar::localDay(Date{infinity}), SchoolCalendar::localDay(Date{1e24}));
    EXPECT_EQ(SchoolCalendar::localDay(Date{std::nan("")}), SchoolCalendar::localDay(Date{-1e24}));
    EXPECT_LT(SchoolCalendar::localDay(Date{-1e24}), SchoolCalendar::localDay(Date{1e24}));
    // An ordinary lesson file with such a date is listed.
    Lesson far = Lesson::make(QStringLiteral("far"), QStringLiteral("x"));
    far.date = Date{1e300};
    const std::optional<Lesson> read = Lesson::decodeOutlined(far.encode());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->calendarDay().day, SchoolCalendar::localDay(Date{1e24}));
}

TEST_F(Auckland, MatchAndUnscheduledStartOnAnOrdinaryMonday) {
    const Period a = period("A", monday, 540, 585);
    const Period b = period("B", monday, 600, 645);
    const QList<Period> periods{a, b};
    struct Case {
        int day, hour, minute;
        std::optional<QString> matched;
        int startDay, startHour, startMinute;
    };
    // 2 March 2026 is a Monday.
    const Case cases[] = {
        {2, 9, 30, "A", 2, 9, 0},
        {2, 9, 0, "A", 2, 9, 0},
        {2, 9, 45, std::nullopt, 2, 9, 45},
        {2, 9, 50, std::nullopt, 2, 9, 45},
        {2, 10, 0, "B", 2, 10, 0},
        {2, 10, 50, std::nullopt, 2, 10, 45},
        {2, 8, 0, std::nullopt, 2, 0, 0},
        {3, 10, 0, std::nullopt, 3, 0, 0},
        {2, 23, 59, std::nullopt, 2, 10, 45},
    };
    for (const Case& c : cases) {
        const Date time = localDate(2026, 3, c.day, c.hour, c.minute, 30);
        const auto found = SchoolCalendar::match(periods, time);
        const Date expected = localDate(2026, 3, c.startDay, c.startHour, c.startMinute);
        SCOPED_TRACE(QString::asprintf("day %d %02d:%02d", c.day, c.hour, c.minute).toStdString());
        if (c.matched) {
            ASSERT_TRUE(found);
            EXPECT_EQ(found->period.title, *c.matched);
            EXPECT_EQ(found->start, expected);
        } else {
            EXPECT_FALSE(found);
            EXPECT_EQ(SchoolCalendar::unscheduledStart(periods, time), expected);
        }
    }
}

TEST_F(Auckland, OverlapsMalformedPeriodsAndUnbuildableStarts) {
    const Period a = period("A", monday, 540, 585);
    const Period overlap = period("Overlap", monday, 560, 600);
    const Date at0930 = localDate(2026, 3, 2, 9, 30);
    EXPECT_EQ(SchoolCalendar::match({a, overlap}, at0930)->period.title, QStringLiteral("A"));
    EXPECT_EQ(SchoolCalendar::match({overlap, a}, at0930)->period.title, QStringLiteral("Overlap"));
    EXPECT_EQ(SchoolCalendar::match({overlap, a}, at0930)->start, localDate(2026, 3, 2, 9, 20));

    // A period whose end is not after its start never matches.
    EXPECT_FALSE(SchoolCalendar::match({period("Backwards", monday, 600, 540)}, at0930));
    EXPECT_FALSE(SchoolCalendar::match({period("Empty", monday, 570, 570)}, at0930));
    // A negative end counts as ended and gives midnight.
    EXPECT_EQ(SchoolCalendar::unscheduledStart({period("Neg", monday, -30, -5)}, at0930),
              localDate(2026, 3, 2));
    // An end past the day also gives midnight, once it counts as ended.
    EXPECT_EQ(SchoolCalendar::unscheduledStart({period("Late", monday, 0, 1440)}, at0930),
              localDate(2026, 3, 2));
    // A period covering the minute whose start cannot be built ends the search.
    const Date at0005 = localDate(2026, 3, 2, 0, 5);
    EXPECT_FALSE(SchoolCalendar::match(
        {period("Before midnight", monday, -10, 30), period("Night", monday, 0, 60)}, at0005));
    // Another weekday's periods are not looked at.
    EXPECT_FALSE(SchoolCalendar::match({period("Tue", tuesday, 540, 585)}, at0930));
}

TEST_F(Auckland, TheDayClocksGoForwardMovesSkippedStartsToTheEndOfTheGap) {
    const QList<Period> periods{period("Early", sunday, 60, 150), period("Night", sunday, 120, 240),
                                period("Late", sunday, 300, 360)};
    const Date gapEnd = utc(2026, 9, 26, 14, 0); // 03:00 NZDT, the first time after the gap
    struct Case {
        Date time;
        Chunk expected;
    };
    const Case cases[] = {
        // 01:30 NZST lies in "Early" (01:00 exists).
        {utc(2026, 9, 26, 13, 30), {"Early", utc(2026, 9, 26, 13, 0)}},
        // 03:10 NZDT: minute 190 lies in "Night" (02:00 to 04:00), whose 02:00 start is skipped.
        {utc(2026, 9, 26, 14, 10), {"Night", gapEnd}},
        // 04:30 NZDT: after "Early" (ended 02:30, skipped) and "Night" (ended 04:00).
        {utc(2026, 9, 26, 15, 30), {"未排课", utc(2026, 9, 26, 15, 0)}},
        // 00:30 NZST: before any period ended, the stretch starts at midnight.
        {utc(2026, 9, 26, 12, 30), {"未排课", utc(2026, 9, 26, 12, 0)}},
        // 06:30 NZDT: after "Late".
        {utc(2026, 9, 26, 17, 30), {"未排课", utc(2026, 9, 26, 17, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SchoolCalendar::localDateTime(c.time).toString().toStdString());
        const Chunk found = chunkOf(periods, c.time);
        EXPECT_EQ(found.name, c.expected.name);
        EXPECT_EQ(found.start.seconds, c.expected.start.seconds);
    }
    // Only "Early" and "Night" on the timetable: at 03:10 "Night" runs; drop it and the
    // stretch after "Early" (ended at the skipped 02:30) begins when the gap ends.
    EXPECT_EQ(SchoolCalendar::unscheduledStart({periods[0]}, utc(2026, 9, 26, 14, 10)), gapEnd);
    EXPECT_EQ(SchoolCalendar::wallClock(QDate(2026, 9, 27), 2, 30), gapEnd);
    EXPECT_EQ(SchoolCalendar::minutes(utc(2026, 9, 26, 14, 10)), 190);
    EXPECT_EQ(SchoolCalendar::startOfDay(utc(2026, 9, 26, 14, 10)), utc(2026, 9, 26, 12, 0));
}

TEST_F(Auckland, TheDayClocksGoBackTakesTheFirstOfARepeatedTime) {
    const QList<Period> periods{period("Repeat", sunday, 150, 200)};
    const Date firstStart = utc(2026, 4, 4, 13, 30); // 02:30 NZDT, before the clocks go back
    // 02:40 happens at 13:40 UTC (NZDT) and again at 14:40 UTC (NZST); both are one chunk.
    for (const Date time : {utc(2026, 4, 4, 13, 40), utc(2026, 4, 4, 14, 40)}) {
        const auto found = SchoolCalendar::match(periods, time);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->start, firstStart);
    }
    // 03:20 NZST ends the period; later captions share the stretch from the first 03:20.
    const Date after = utc(2026, 4, 4, 16, 0); // 04:00 NZST
    EXPECT_FALSE(SchoolCalendar::match(periods, after));
    EXPECT_EQ(SchoolCalendar::unscheduledStart(periods, after), utc(2026, 4, 4, 15, 20));
    EXPECT_EQ(SchoolCalendar::wallClock(QDate(2026, 4, 5), 2, 15), utc(2026, 4, 4, 13, 15));
    EXPECT_EQ(SchoolCalendar::day(utc(2026, 4, 4, 14, 40)), QStringLiteral("2026 年 4 月 5 日"));
}

TEST_F(Auckland, ASessionAcrossTheChangeFallsIntoTheRightChunks) {
    // Saturday 26 September to Sunday 27 September 2026, one caption every 20 minutes from
    // 23:00 NZST to 04:40 NZDT, with a Sunday period from 03:00 to 04:00.
    const QList<Period> periods{period("Night study", sunday, 180, 240)};
    QList<Chunk> chunks;
    for (Date time = utc(2026, 9, 26, 11, 0); time <= utc(2026, 9, 26, 15, 40);
         time = time.addingSeconds(20 * 60)) {
        const Chunk chunk = chunkOf(periods, time);
        if (chunks.isEmpty() || !(chunks.last() == chunk))
            chunks.append(chunk);
    }
    const QList<Chunk> expected{
        {"未排课", utc(2026, 9, 25, 12, 0)},      // Saturday from midnight NZST
        {"未排课", utc(2026, 9, 26, 12, 0)},      // Sunday from midnight NZST
        {"Night study", utc(2026, 9, 26, 14, 0)}, // 03:00 NZDT, right after the gap
        {"未排课", utc(2026, 9, 26, 15, 0)},      // from 04:00 NZDT
    };
    EXPECT_EQ(chunks, expected);
}

TEST(SchoolCalendarTexts, DayTimeAndWeekdayNames) {
    TimeZoneScope zone("Pacific/Auckland");
    EXPECT_EQ(SchoolCalendar::day(localDate(2026, 3, 7, 10)), QStringLiteral("2026 年 3 月 7 日"));
    EXPECT_EQ(SchoolCalendar::day(localDate(2026, 12, 25)), QStringLiteral("2026 年 12 月 25 日"));
    EXPECT_EQ(SchoolCalendar::time(localDate(2026, 3, 7, 1, 5, 59)), QStringLiteral("01:05"));
    EXPECT_EQ(SchoolCalendar::time(localDate(2026, 3, 7)), QStringLiteral("00:00"));
    // Milliseconds never round a time up into the next minute.
    EXPECT_EQ(SchoolCalendar::time(localDate(2026, 3, 7, 9, 44, 59).addingSeconds(0.9999)),
              QStringLiteral("09:44"));
    EXPECT_EQ(SchoolCalendar::weekday(localDate(2026, 3, 8)), 1);
    EXPECT_EQ(SchoolCalendar::weekday(localDate(2026, 3, 7)), 7);

    struct Case {
        const char* text;
        std::optional<int> index;
    };
    const Case cases[] = {{"周日", 0},
                          {"周一", 1},
                          {"周六", 6},
                          {"MONDAY", 1},
                          {"Saturday", 6},
                          {"Mon", std::nullopt},
                          {"週一", std::nullopt},
                          {" monday", std::nullopt},
                          {"星期一", std::nullopt},
                          {"", std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(SchoolCalendar::weekdayIndex(QString::fromUtf8(c.text)), c.index) << c.text;
    EXPECT_EQ(SchoolCalendar::weekdays()[1], std::string_view("周一"));
    EXPECT_EQ(SchoolCalendar::week.front(), 2);
    EXPECT_EQ(SchoolCalendar::week.back(), 1);
}

TEST(SchoolCalendarTexts, DisplayDayFollowsTheInterfaceLanguage) {
    TimeZoneScope zone("Pacific/Auckland");
    // 23:30 on 7 March in Auckland is still the 7th there (10:30 UTC).
    const Date date = localDate(2026, 3, 7, 23, 30);
    EXPECT_EQ(SchoolCalendar::displayDay(date), QStringLiteral("2026年3月7日"));
    {
        InterfaceLanguageScope english("en-GB");
        EXPECT_EQ(SchoolCalendar::displayDay(date), QStringLiteral("7 Mar 2026"));
    }
    InterfaceLanguageScope traditional("zh-Hant");
    EXPECT_EQ(SchoolCalendar::displayDay(date), QStringLiteral("2026年3月7日"));
}

TEST(SchoolCalendarTexts, TodayAtMinutesUsesTheClock) {
    TimeZoneScope zone("Pacific/Auckland");
    FakeClock::Installed clock;
    clock->setNow(localDate(2026, 9, 27, 10, 15, 20));
    EXPECT_EQ(SchoolCalendar::date(9 * 60 + 5), localDate(2026, 9, 27, 9, 5));
    EXPECT_EQ(SchoolCalendar::date(150),
              Date::fromDateTime(QDateTime(QDate(2026, 9, 26), QTime(14, 0), QTimeZone::utc())));
    EXPECT_EQ(SchoolCalendar::date(25 * 60), clock->now());
    EXPECT_EQ(SchoolCalendar::date(-1), clock->now());
}

TEST(WeeklyTimetableValue, StoresCompactPeriodsAndReadsBadValuesAsEmpty) {
    TemporaryHome home;
    Defaults store = Defaults::standard();
    EXPECT_TRUE(WeeklyTimetable::schedule(store).isEmpty());

    const QList<Period> periods{period("Biology", monday, 540, 585), period("体育", 6, 800, 845)};
    ASSERT_TRUE(WeeklyTimetable::storeSchedule(store, periods));
    EXPECT_EQ(WeeklyTimetable::schedule(Defaults::standard()), periods);
    const QByteArray stored = *store.data(QStringLiteral("weeklyTimetable"));
    EXPECT_FALSE(stored.contains(' '));
    const QJsonObject first = QJsonDocument::fromJson(stored).array().at(0).toObject();
    QStringList keys = first.keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"from", "id", "title", "to", "weekday"}));
    EXPECT_EQ(first.value("id").toString(), uuidString(periods[0].id));

    const char* const unreadable[] = {
        "not json",
        "{}",
        R"([{"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","title":"x","weekday":2,"from":1}])",
        R"([{"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","title":"x","weekday":2.5,"from":1,"to":2}])",
        R"([{"id":"nope","title":"x","weekday":2,"from":1,"to":2}])",
        R"([1])",
    };
    for (const char* bytes : unreadable) {
        store.setData(QStringLiteral("weeklyTimetable"), QByteArray(bytes));
        EXPECT_TRUE(WeeklyTimetable::schedule(store).isEmpty()) << bytes;
    }
    store.setData(QStringLiteral("weeklyTimetable"),
                  R"([{"id":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d","title":"x","weekday":2.0,)"
                  R"("from":1,"to":2,"room":"B12"}])");
    ASSERT_EQ(WeeklyTimetable::schedule(store).size(), 1);
    EXPECT_EQ(WeeklyTimetable::schedule(store)[0].weekday, 2);
}
