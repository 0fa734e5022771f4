/*
 * Gives the painted month grid a tree of accessible objects: the grid as a group, with one button
 * per day. Once `install` has registered the factory, Qt builds the group object for a grid when
 * it is asked for one. The group makes day objects on demand in `child` and records their ids in a
 * table owned by the grid, so later requests return the same object. Day objects read their state
 * from the grid and send a press to it.
 */
#include "pages/history/MonthGridAccessible.h"

#include "pages/history/HistoryCalendar.h"

#include <QWidget>
#include <QWindow>

namespace parvane {
namespace {

// The name must include the namespace, as Qt's meta-object reports it. Returning null leaves other
// classes to the other factories.
QAccessibleInterface* makeGridInterface(const QString& className, QObject* object) {
    if (className == QLatin1String("parvane::MonthGrid") && object && object->isWidgetType())
        return new MonthGridAccessible(static_cast<MonthGrid*>(object));
    return nullptr;
}

} // namespace

MonthGridAccessible::MonthGridAccessible(MonthGrid* grid)
    : QAccessibleWidget(grid, QAccessible::Grouping) {}

void MonthGridAccessible::install() {
    // A static local is initialised once, so repeated calls do not register the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(makeGridInterface);
        return true;
    }();
    (void)installed;
}

MonthGrid* MonthGridAccessible::grid() const {
    return static_cast<MonthGrid*>(widget());
}

int MonthGridAccessible::childCount() const {
    return grid()->dayCount();
}

QAccessibleInterface* MonthGridAccessible::child(int index) const {
    MonthGrid* days = grid();
    const int day = index + 1;
    if (day < 1 || day > days->dayCount())
        return nullptr;
    // The table holds ids, not pointers: an id whose interface is gone yields null, and a new
    // object then takes its place. Registering hands the object over to Qt's accessibility cache.
    QHash<int, unsigned>& made = days->dayAccessibles();
    if (const auto found = made.constFind(day); found != made.constEnd())
        if (QAccessibleInterface* known = QAccessible::accessibleInterface(*found))
            return known;
    auto* created = new MonthDayAccessible(days, day);
    made.insert(day, QAccessible::registerAccessibleInterface(created));
    return created;
}

// The role and parent are tested before the cast, since the interface passed in may be of another
// type.
int MonthGridAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (!child || child->role() != QAccessible::Button || child->parent() != this)
        return -1;
    return static_cast<const MonthDayAccessible*>(child)->day() - 1;
}

QAccessibleInterface* MonthGridAccessible::childAt(int x, int y) const {
    MonthGrid* days = grid();
    const QPoint local = days->mapFromGlobal(QPoint(x, y));
    for (int n = 1; n <= days->dayCount(); ++n)
        if (days->dayCell(n).contains(local))
            return child(n - 1);
    return nullptr;
}

// With no focused day in the month, say 0, `child` is asked for index -1 and returns null.
QAccessibleInterface* MonthGridAccessible::focusChild() const {
    return grid()->hasFocus() ? child(grid()->focusedDay() - 1) : nullptr;
}

// `grid_` becomes null when the grid is destroyed, so a day object that outlives it reports itself
// invalid.
bool MonthDayAccessible::isValid() const {
    return grid_ && day_ >= 1 && day_ <= grid_->dayCount();
}

QWindow* MonthDayAccessible::window() const {
    return grid_ ? grid_->window()->windowHandle() : nullptr;
}

QAccessibleInterface* MonthDayAccessible::parent() const {
    return grid_ ? QAccessible::queryAccessibleInterface(grid_.data()) : nullptr;
}

QString MonthDayAccessible::text(QAccessible::Text t) const {
    if (t != QAccessible::Name || !isValid())
        return {};
    return grid_->accessibleDayName(day_);
}

QRect MonthDayAccessible::rect() const {
    if (!isValid())
        return {};
    const QRect cell = grid_->dayCell(day_);
    // The cell is in the grid's coordinates while accessibility expects screen ones, so its corner
    // is mapped and its size kept.
    return QRect(grid_->mapToGlobal(cell.topLeft()), cell.size());
}

QAccessible::State MonthDayAccessible::state() const {
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    state.focusable = true;
    state.selectable = true;
    state.selected = grid_->isSelected(day_);
    state.focused = grid_->hasFocus() && grid_->focusedDay() == day_;
    state.invisible = !grid_->isVisible();
    return state;
}

// The cast matters: the action interface is the second base, so its address differs from that of
// the object's first base.
void* MonthDayAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
}

QStringList MonthDayAccessible::actionNames() const {
    return {pressAction()};
}

void MonthDayAccessible::doAction(const QString& actionName) {
    if (actionName == pressAction() && isValid())
        grid_->choose(day_);
}

} // namespace parvane
