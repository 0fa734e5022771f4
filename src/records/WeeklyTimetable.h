#pragma once

#include "platform/Defaults.h"
#include "records/Period.h"

#include <QList>
#include <QString>

namespace parvane {

/// The weekly timetable as the account keeps it: the compact JSON array of `Period` stored as a
/// data value under the preference `Preferences::weeklyTimetable`.
namespace WeeklyTimetable {

/// The stored timetable; a missing value, or one that does not decode, gives an empty list.
QList<Period> schedule(const Defaults& defaults);

/// Stores the list as the timetable. Returns false when the preference file could not be
/// written (the store still holds the new value for this run, as preference stores do).
bool storeSchedule(Defaults& defaults, const QList<Period>& periods);

} // namespace WeeklyTimetable

} // namespace parvane
