/*
 * Keeps the timetable as encoded bytes under a single preference, so callers see the same empty
 * list for a value never stored and one that cannot be decoded.
 */
#include "records/WeeklyTimetable.h"

#include "workspace/Preferences.h"

namespace parvane::WeeklyTimetable {

QList<Period> schedule(const Defaults& defaults) {
    const std::optional<QByteArray> bytes = defaults.data(Preferences::weeklyTimetable.name());
    if (!bytes)
        return {};
    return Period::decodeList(*bytes).value_or(QList<Period>{});
}

bool storeSchedule(Defaults& defaults, const QList<Period>& periods) {
    return Preferences::write(defaults, Preferences::weeklyTimetable, Period::encodeList(periods));
}

} // namespace parvane::WeeklyTimetable
