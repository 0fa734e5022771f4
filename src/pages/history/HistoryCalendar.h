#pragma once

#include "platform/Date.h"

#include <QColor>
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
class MonthGrid : public QWidget {
    Q_OBJECT
public:
    explicit MonthGrid(HistoryCalendar& calendar);
    QRect cellRect(int index) const; ///< index counts the blanks, then the days
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    HistoryCalendar& calendar_;
};

} // namespace parvane
