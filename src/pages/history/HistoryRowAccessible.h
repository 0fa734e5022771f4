#pragma once

#include "widgets/PaintedItemAccessible.h"

namespace parvane {

class HistoryList;

/// A row of the history list on screen as assistive technology reads it: a record is a list item
/// named by its text, its second line (its time) as its description, selectable, marked selected
/// and focused as the list marks it, offering its press (it is selected, as by a click) and its
/// menu, which is its child while it is open; a header is a heading and "无记录" a line of text,
/// with no action. `row` is its row in the list's model; the list drops the object when
/// the row leaves the screen or the rows change.
PaintedItemAccessible* makeHistoryRowAccessible(HistoryList* list, int row);

} // namespace parvane
