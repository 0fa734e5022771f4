#pragma once

#include "widgets/PaintedItemAccessible.h"

namespace parvane {

class HistoryList;

/// A row of the history list on screen as assistive technology reads it: a list item named by
/// its text, a record's second line (its time) as its description; a record is selectable,
/// marked selected and focused as the list marks it, and offers its press (it is selected, as by
/// a click) and its menu. `row` is its row in the list's model; the list drops the object when
/// the row leaves the screen or the rows change.
PaintedItemAccessible* makeHistoryRowAccessible(HistoryList* list, int row);

} // namespace parvane
