/*
 * Judges a period being edited against the stored timetable and builds the list that follows a
 * save or removal. `canSave` builds on `invalid`, and that on `overlaps`; `savedFirst` and
 * `removed` check nothing themselves.
 */
#include "records/PeriodRules.h"

namespace parvane {

bool overlaps(const Period& period, const QList<Period>& others) {
    // 540–590 meets 580–630, as 580 < 590 and 540 < 630; against 590–640 the first test fails.
    for (const Period& other : others)
        if (other.id != period.id && other.weekday == period.weekday && other.from < period.to &&
            period.from < other.to)
            return true;
    return false;
}

namespace PeriodRules {

bool invalid(const Period& period, const QList<Period>& existing) {
    return period.from >= period.to || overlaps(period, existing);
}

bool canSave(const Period& period, const QList<Period>& existing) {
    return !invalid(period, existing) && !period.title.trimmed().isEmpty();
}

Period finished(Period period) {
    period.title = period.title.trimmed();
    return period;
}

Period fresh() {
    return Period::make(QString(), 2, 540, 590);
}

QList<Period> savedFirst(const Period& period, const QList<Period>& stored) {
    // Skipping the old entry of the same id makes an edited period move to the front instead of
    // appearing twice.
    QList<Period> list{period};
    for (const Period& other : stored)
        if (other.id != period.id)
            list.append(other);
    return list;
}

QList<Period> removed(const QUuid& id, const QList<Period>& stored) {
    QList<Period> list;
    for (const Period& other : stored)
        if (other.id != id)
            list.append(other);
    return list;
}

QString clock(int minutes) {
    // 590 gives 9 and 50, so "09:50"; 1440 gives "24:00".
    return QString::asprintf("%02d:%02d", minutes / 60, minutes % 60);
}

} // namespace PeriodRules

} // namespace parvane
