/*
 * Presents one day of the painted month grid to assistive technology as a button. The object holds
 * just the grid and a day number, asks the grid for the name, cell, selection and focus each time,
 * and passes a press on to the grid's `choose`.
 */
#include "pages/history/MonthDayAccessible.h"

#include "pages/history/HistoryCalendar.h"

namespace parvane {
namespace {

class MonthDayAccessible final : public PaintedItemAccessible {
public:
    MonthDayAccessible(MonthGrid* grid, int day) : PaintedItemAccessible(grid, day) {}

    // Days count from 1, so day 31 stops being valid when the grid shows a month of 30 days; name,
    // rectangle and press then do nothing.
    bool isValid() const override { return grid() && key() >= 1 && key() <= grid()->dayCount(); }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name && isValid() ? grid()->accessibleDayName(key()) : QString();
    }
    QRect rect() const override {
        return isValid() ? onScreen(grid(), grid()->dayCell(key())) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State itemState() const override {
        QAccessible::State state;
        state.focusable = true;
        state.selectable = true;
        state.selected = grid()->isSelected(key());
        // The day the keys act on is reported as focused only while the grid has the keyboard
        // focus.
        state.focused = grid()->hasFocus() && grid()->focusedDay() == key();
        state.invisible = !grid()->isVisible();
        return state;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& actionName) override {
        if (actionName == pressAction() && isValid())
            grid()->choose(key());
    }

private:
    MonthGrid* grid() const { return static_cast<MonthGrid*>(owner()); }
};

} // namespace

PaintedItemAccessible* makeMonthDayAccessible(MonthGrid* grid, int day) {
    return new MonthDayAccessible(grid, day);
}

} // namespace parvane
