#pragma once

#include "platform/Date.h"

#include <QDate>
#include <QString>

namespace parvane {

/// The month grid of the history calendar, in the school calendar (weeks start on Monday):
/// the month that holds an instant, its days and the blank cells before its first day.
struct HistoryMonth {
    QDate first; ///< the first day of the month
    int days = 1;
    /// Blank cells before day 1: 0 for a month that begins on Monday, 6 for one on Sunday.
    int leadingBlanks = 0;

    static HistoryMonth containing(Date month);
    /// The start-of-day instant of day `n` (1-based) of the month.
    Date day(int n) const;
    /// The title "{0} 年 {1} 月" in Chinese; the month's name and the year in English.
    QString title() const;
    /// `month` moved by `months` calendar months (the day kept where the month has it, else
    /// its last day); unchanged when that date cannot be formed.
    static Date shifted(Date month, int months);
};

} // namespace parvane
