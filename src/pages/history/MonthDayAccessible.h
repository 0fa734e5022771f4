#pragma once

#include "widgets/PaintedItemAccessible.h"

namespace parvane {

class MonthGrid;

/// A day of the history calendar's painted grid as assistive technology reads it: a button
/// named by `MonthGrid::accessibleDayName`, selectable, marked selected for the selected day and
/// focused for the day the keys act on; pressing it picks the day. `day` counts from 1 in the
/// month the grid shows now; the grid drops the object when its month changes.
PaintedItemAccessible* makeMonthDayAccessible(MonthGrid* grid, int day);

} // namespace parvane
