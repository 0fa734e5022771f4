#pragma once

#include <QAccessibleWidget>
#include <QPointer>

namespace parvane {

class MonthGrid;

/// What assistive technology reads of the history calendar's painted grid: the grid as a
/// group whose children are its days, each a button named by `MonthGrid::accessibleDayName`,
/// selectable, marked selected for the selected day and focused for the day the keys act on;
/// pressing one picks it. The day objects are kept by the grid, which drops them when its
/// month changes. Main thread only.
class MonthGridAccessible : public QAccessibleWidget {
public:
    explicit MonthGridAccessible(MonthGrid* grid);

    /// Makes Qt build this interface for every `MonthGrid` (once per process).
    static void install();

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

private:
    MonthGrid* grid() const;
};

/// One day of the grid: its number from 1 in the month the grid showed when it was made.
class MonthDayAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    MonthDayAccessible(MonthGrid* grid, int day) : grid_(grid), day_(day) {}

    int day() const { return day_; }

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<MonthGrid> grid_;
    int day_;
};

} // namespace parvane
