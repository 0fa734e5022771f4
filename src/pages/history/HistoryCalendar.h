#pragma once

#include "platform/Date.h"
#include "widgets/PaintedItemsAccessible.h"

#include <QColor>
#include <QHash>
#include <QSet>
#include <QWidget>
#include <functional>

class QLabel;
class QToolButton;

namespace parvane {

class MonthGrid;

/// The month calendar of the history page: a title with "今天" and the month arrows above a
/// Monday-first grid of days, where days with records carry a dot in the accent colour and
/// the selected day is drawn on the accent. The page owns the selection: the calendar shows
/// `setSelection`'s day and reports a tapped day (its start) or "今天" (now) through
/// `picked`; it keeps only which month is shown, and turns to the month of every new
/// selection. Main thread only.
class HistoryCalendar : public QWidget {
    Q_OBJECT
public:
    explicit HistoryCalendar(QWidget* parent = nullptr);

    void setSelection(Date selection);
    Date selection() const { return selection_; }
    /// The start-of-day instants (seconds) of the days with records.
    void setRecorded(const QSet<double>& recorded);
    void setAccent(const QColor& accent);
    void setDark(bool dark);

    /// Any instant inside the month shown.
    Date month() const { return month_; }
    void shift(int months);
    void today();
    /// Where day `n` of the shown month is drawn, in this widget's coordinates.
    QRect dayRect(int n) const;

    QLabel* titleLabel() const { return title_; }
    QToolButton* todayButton() const { return today_; }
    QToolButton* previousButton() const { return previous_; }
    QToolButton* nextButton() const { return next_; }
    MonthGrid* grid() const { return grid_; }

signals:
    void picked(Date selection);

protected:
    void changeEvent(QEvent* event) override;

private:
    friend class MonthGrid;
    void relabel();

    Date selection_;
    Date month_;
    QSet<double> recorded_;
    QColor accent_;
    bool dark_ = false;
    QLabel* title_;
    QToolButton* today_;
    QToolButton* previous_;
    QToolButton* next_;
    MonthGrid* grid_;
};

/// The painted grid of `HistoryCalendar`: weekday headers, blanks, then one cell per day.
/// Tab reaches it; the arrow keys move a focused day (across months too), and Enter or Space
/// chooses it as a click would. Assistive technology sees a group of one button per day
/// (`makeMonthDayAccessible`), named by its date and whether it has records, the selected one
/// marked selected.
class MonthGrid : public QWidget, public PaintsItems {
    Q_OBJECT
public:
    explicit MonthGrid(HistoryCalendar& calendar);
    ~MonthGrid() override;
    QRect cellRect(int index) const; ///< index counts the blanks, then the days
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override;

    // The days of the shown month, numbered from 1.
    int dayCount() const;
    Date dayDate(int n) const;
    QRect dayCell(int n) const;
    bool isSelected(int n) const;
    bool hasRecords(int n) const;
    /// "2026年3月18日", then "，有记录" when the day has records.
    QString accessibleDayName(int n) const;
    /// The day the keys act on: the one moved to, else the selected day when it is shown,
    /// else the first.
    int focusedDay() const;
    /// Picks day `n`, as a click on it does.
    void choose(int n);

    // Its days to assistive technology, keyed by their number; the objects are dropped when the
    // month changes or the grid goes.
    QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }
    std::pair<int, int> accessibleItems() const override { return {1, dayCount()}; }
    int accessibleItemAt(const QPoint& point) const override;
    int accessibleFocusItem() const override { return focusedDay(); }
    QHash<int, unsigned>& accessibleObjects() override { return dayAccessibles_; }
    PaintedItemAccessible* makeAccessibleItem(int key) override;
    /// Drops the day objects and tells assistive technology the grid's children changed.
    void monthChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void focusDay(int n);
    void dropDayAccessibles();

    HistoryCalendar& calendar_;
    int focused_ = 0; ///< 0: none moved to in this month
    QHash<int, unsigned> dayAccessibles_;
};

} // namespace parvane
