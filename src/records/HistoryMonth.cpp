#include "records/HistoryMonth.h"

#include "platform/DateText.h"
#include "records/SchoolCalendar.h"
#include "workspace/InterfaceText.h"

namespace parvane {

HistoryMonth HistoryMonth::containing(Date month) {
    const QDate local = SchoolCalendar::localDay(month);
    HistoryMonth grid;
    grid.first = QDate(local.year(), local.month(), 1);
    grid.days = grid.first.isValid() ? grid.first.daysInMonth() : 1;
    const int weekday = grid.first.dayOfWeek() % 7 + 1; // 1 = Sunday … 7 = Saturday
    grid.leadingBlanks = (weekday + 5) % 7;
    return grid;
}

Date HistoryMonth::day(int n) const {
    const QDate date = first.addDays(n - 1);
    const QDateTime start = date.startOfDay(SchoolCalendar::zone());
    return Date::fromUnix(double(start.toMSecsSinceEpoch()) / 1000.0);
}

QString HistoryMonth::title() const {
    // English names the month, abbreviated ("Dec 2026") so that the longest names fit beside
    // "Today" and the arrows in the narrowest left column; Chinese writes its number, as in the
    // day keys.
    const InterfaceLanguage language = currentInterfaceLanguage();
    if (language == InterfaceLanguage::english)
        return DateText::day(first, "yMMM", rawValue(language));
    return L("{0} 年 {1} 月", first.year(), first.month());
}

Date HistoryMonth::shifted(Date month, int months) {
    const QDateTime local = SchoolCalendar::localDateTime(month);
    const QDate date = local.date().addMonths(months);
    if (!date.isValid())
        return month;
    const QDateTime moved(date, local.time(), SchoolCalendar::zone());
    if (!moved.isValid())
        return month;
    return Date::fromUnix(double(moved.toMSecsSinceEpoch()) / 1000.0);
}

} // namespace parvane
