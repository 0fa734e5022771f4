#pragma once

#include "platform/Date.h"
#include "records/Period.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <array>
#include <optional>

namespace parvane {

/// The calendar functions by which recordings are cut into lessons by the timetable, days are
/// named and times are shown. The machine's time zone is looked up once and kept: a change of
/// TZ shows at the next call, a change of the system setting within a second; a change of the
/// interface language shows at the next call. Callable from any thread.
///
/// Two weekday numberings exist side by side: `Period::weekday` and `week` use the Gregorian
/// number 1 = Sunday … 7 = Saturday; `weekdayIndex` and `weekdays` use 0 = Sunday … 6 =
/// Saturday.
namespace SchoolCalendar {

/// The current time zone of the machine (it follows TZ and the system setting).
QTimeZone zone();
/// A number that changes whenever `zone()` comes to another zone, so values computed in one
/// zone (day keys) can tell they are out of date.
quint64 zoneSerial();

/// The week starts on Monday.
constexpr int firstWeekday = 2;
/// Catalog keys of the weekday names, 0 = Sunday … 6 = Saturday; shown through LL.
const std::array<const char*, 7>& weekdays();
/// The Gregorian weekday numbers in display order, Monday first.
constexpr std::array<int, 7> week = {2, 3, 4, 5, 6, 7, 1};

/// The period a date falls into and the start of that period on the date's day.
struct Match {
    Period period;
    Date start;
};

/// The first period in list order whose weekday is the date's and that covers the date's
/// minute (`from` ≤ m < `to`), with its start on that day; none when no period covers it or
/// the start cannot be built (later periods are then not tried).
std::optional<Match> match(const QList<Period>& periods, Date date);

/// Where a recording outside every period begins: the end of the latest period of the date's
/// weekday that has already ended, or the start of the day when none has (or that end lies
/// outside 0…1439 or cannot be built).
Date unscheduledStart(const QList<Period>& periods, Date date);

/// The day key: year, " 年 ", month, " 月 ", day, " 日" in decimal without leading zeros.
QString day(Date date);
/// The calendar day a day key names; none for any other text.
std::optional<QDate> dayFromKey(const QString& key);
/// The day key of a calendar day.
QString dayKey(const QDate& day);
/// Wall-clock hour × 60 + minute.
int minutes(Date date);
/// The index 0…6 of "周日"…"周六" or "sunday"…"saturday" (any case, no trimming); none else.
std::optional<int> weekdayIndex(const QString& text);
/// The date as a short day text in the interface language (ICU's "yMMMd" for its locale).
QString displayDay(Date date);
/// The wall-clock time as "HH:MM" of hour and minute.
QString time(Date date);
/// Today at the given minutes after midnight; now when that time cannot be built.
Date date(int minutes);

// The calendar itself, in `zone()`, Monday first.

/// The date as wall-clock date and time in `zone()` (milliseconds, never rounded up).
QDateTime localDateTime(Date date);
/// The calendar day of the date.
QDate localDay(Date date);
/// The Gregorian weekday number 1 = Sunday … 7 = Saturday of the date.
int weekday(Date date);
/// The first moment of the date's day.
Date startOfDay(Date date);
/// Whether both dates fall on the same calendar day.
bool sameDay(Date a, Date b);
/// The day at this wall-clock time, second 0. A time that the day skips (a daylight-saving gap)
/// becomes the first moment after the gap; a time that occurs twice takes the first
/// occurrence. None when the hour or minute is out of range.
std::optional<Date> wallClock(const QDate& day, int hour, int minute);

} // namespace SchoolCalendar

} // namespace parvane
