#include "records/WeeklyTimetable.h"

namespace parvane::WeeklyTimetable {

QList<Period> schedule(const Defaults& defaults) {
    const std::optional<QByteArray> bytes = defaults.data(key);
    if (!bytes)
        return {};
    return Period::decodeList(*bytes).value_or(QList<Period>{});
}

bool storeSchedule(Defaults& defaults, const QList<Period>& periods) {
    return defaults.setData(key, Period::encodeList(periods));
}

} // namespace parvane::WeeklyTimetable
