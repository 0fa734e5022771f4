#pragma once

#include "records/Period.h"

#include <QList>

namespace parvane {

/// Whether `period` meets another period of `others` on its weekday: another id, the same
/// weekday and intersecting half-open ranges (a period ending at 09:50 and one starting at 09:50
/// do not meet). The period's own entry never counts.
bool overlaps(const Period& period, const QList<Period>& others);

/// The rules of the period editor over the period being edited.
namespace PeriodRules {
/// The end is not after the start, or the period overlaps one of `existing`.
bool invalid(const Period& period, const QList<Period>& existing);
/// Saving is allowed: valid and with a course name that is not blank.
bool canSave(const Period& period, const QList<Period>& existing);
/// The period as saved: its title trimmed.
Period finished(Period period);
/// A new period for the editor: a fresh id, no title, Monday 09:00–09:50.
Period fresh();
/// The timetable after saving `period`: it first, then every other stored period in order.
QList<Period> savedFirst(const Period& period, const QList<Period>& stored);
/// The timetable without the periods of this id.
QList<Period> removed(const QUuid& id, const QList<Period>& stored);
/// "HH:MM" of minutes after midnight.
QString clock(int minutes);
} // namespace PeriodRules

} // namespace parvane
