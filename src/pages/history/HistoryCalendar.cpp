/*
 * Shows one month as a painted grid under a header with buttons, and reports chosen days without
 * selecting them itself. The calendar holds the shown month, the selection and the set of recorded
 * days; the grid reads them through a reference each time it paints, hit-tests or answers a
 * question about a day. Mouse clicks and keys both end in choose, which emits the calendar's
 * picked signal, and the highlight moves only when the owner calls setSelection. Changes of month
 * go through relabel, which also resets the grid's moved-to day and its accessible objects.
 */
#include "pages/history/HistoryCalendar.h"

#include "pages/history/MonthDayAccessible.h"
#include "platform/Clock.h"
#include "records/HistoryMonth.h"
#include "records/SchoolCalendar.h"
#include "widgets/AccessibleFactory.h"
#include "widgets/SecondaryText.h"
#include "widgets/SymbolIcon.h"
#include "workspace/InterfaceText.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace parvane {
namespace {

// Pixel measures shared by the layout and painting of the grid. Row r starts at 22 + 2 + r * 32,
// so the first row is at 24 and the second at 56.
constexpr int headerHeight = 22;
constexpr int cellHeight = 30;
constexpr int gap = 2;

} // namespace

// Member order matters here: month_ copies selection_, which is declared before it, and grid_
// comes last, so the calendar it refers back to has its other fields set.
HistoryCalendar::HistoryCalendar(QWidget* parent)
    : QWidget(parent), selection_(Clock::current()->now()), month_(selection_),
      title_(new QLabel(this)), today_(new QToolButton(this)), previous_(new QToolButton(this)),
      next_(new QToolButton(this)), grid_(new MonthGrid(*this)) {
    setObjectName(QStringLiteral("historyCalendar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(4);
    title_->setTextFormat(Qt::PlainText);
    QFont font = title_->font();
    font.setWeight(QFont::DemiBold);
    title_->setFont(font);
    header->addWidget(title_);
    header->addStretch(1);
    today_->setAutoRaise(true);
    header->addWidget(today_);
    header->addWidget(previous_);
    header->addWidget(next_);
    column->addLayout(header);
    column->addWidget(grid_);
    connect(today_, &QToolButton::clicked, this, &HistoryCalendar::today);
    connect(previous_, &QToolButton::clicked, this, [this] { shift(-1); });
    connect(next_, &QToolButton::clicked, this, [this] { shift(1); });
    relabel();
}

// Going through relabel also clears the day the arrow keys had moved to, so the keyboard focus
// falls on the new selection.
void HistoryCalendar::setSelection(Date selection) {
    selection_ = selection;
    month_ = selection; // the calendar turns to the month of a new selection
    relabel();
}

void HistoryCalendar::setRecorded(const QSet<double>& recorded) {
    // An unchanged set stops here, which spares assistive technology a needless rebuild of the day
    // objects.
    if (recorded == recorded_)
        return;
    recorded_ = recorded;
    grid_->monthChanged(); // the days' names say which have records
    grid_->update();
}

void HistoryCalendar::setAccent(const QColor& accent) {
    accent_ = accent;
    grid_->update();
}

void HistoryCalendar::setDark(bool dark) {
    dark_ = dark;
    grid_->update();
}

// Takes a signed number of months and leaves the selection alone, so the selected day may be out
// of sight afterwards.
void HistoryCalendar::shift(int months) {
    month_ = HistoryMonth::shifted(month_, months);
    relabel();
}

// Turns the month itself before telling the owner, so the current month is shown even if the owner
// leaves the selection as it was.
void HistoryCalendar::today() {
    month_ = Clock::current()->now();
    relabel();
    emit picked(Clock::current()->now());
}

QRect HistoryCalendar::dayRect(int n) const {
    const HistoryMonth grid = HistoryMonth::containing(month_);
    // Day n sits after the leading blanks: with two blanks, day 1 has index 2, the third column.
    // The cell is in the grid's coordinates, hence the move by the grid's position.
    return grid_->cellRect(grid.leadingBlanks + n - 1).translated(grid_->pos());
}

void HistoryCalendar::relabel() {
    title_->setText(HistoryMonth::containing(month_).title());
    today_->setText(L("今天"));
    // The arrows are pictures drawn in one ink, so a palette change has to make them again; that
    // is why changeEvent calls this for palettes as well as languages.
    const QColor ink = palette().color(QPalette::ButtonText);
    previous_->setIcon(symbolIcon(QStringLiteral("chevron.left"), ink, 12));
    next_->setIcon(symbolIcon(QStringLiteral("chevron.right"), ink, 12));
    previous_->setToolTip(L("上个月"));
    previous_->setAccessibleName(L("上个月"));
    next_->setToolTip(L("下个月"));
    next_->setAccessibleName(L("下个月"));
    grid_->monthChanged();
    grid_->update();
}

void HistoryCalendar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        relabel();
    QWidget::changeEvent(event);
}

MonthGrid::MonthGrid(HistoryCalendar& calendar) : QWidget(&calendar), calendar_(calendar) {
    setObjectName(QStringLiteral("monthGrid"));
    installAccessible<MonthGrid, PaintedItemsAccessible>();
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMinimumWidth(7 * 10 + 6 * gap);
}

// The day objects describe this grid, so they are dropped while it still exists.
MonthGrid::~MonthGrid() {
    dropDayAccessibles();
}

QSize MonthGrid::sizeHint() const {
    return {7 * 26 + 6 * gap, heightForWidth(7 * 26)};
}

// The height is the same for each width and month: 22 + 2 + 6 * 32 = 216. Six rows suffice for the
// longest case, 31 days after six blanks, which is 37 cells, and the page does not jump as months
// turn.
int MonthGrid::heightForWidth(int) const {
    return headerHeight + gap + 6 * (cellHeight + gap);
}

QRect MonthGrid::cellRect(int index) const {
    // The six gaps come off first and the rest is split in seven. At width 194 a column is 26
    // wide, so index 9, row 1 and column 2, lies at x 56, y 56. The column stays fractional until
    // the end, so rounding does not add up across the row.
    const double column = (width() - 6.0 * gap) / 7.0;
    const int row = index / 7, col = index % 7;
    const int x = int(col * (column + gap));
    const int y = headerHeight + gap + row * (cellHeight + gap);
    return QRect(x, y, int(column), cellHeight);
}

void MonthGrid::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const HistoryMonth month = HistoryMonth::containing(calendar_.month_);
    const QColor primary = palette().color(QPalette::WindowText);
    const QColor secondary = secondaryColor(palette());
    // Without a valid accent set, the palette's highlight stands in.
    const QColor accent =
        calendar_.accent_.isValid() ? calendar_.accent_ : palette().color(QPalette::Highlight);
    const QColor contrast = calendar_.dark_ ? QColor::fromRgbF(0.12, 0.12, 0.12) : Qt::white;

    static const char* const heads[] = {"一", "二", "三", "四", "五", "六", "日"};
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    painter.setFont(small);
    painter.setPen(secondary);
    const double column = (width() - 6.0 * gap) / 7.0;
    for (int i = 0; i < 7; ++i)
        painter.drawText(QRectF(i * (column + gap), 0, column, headerHeight), Qt::AlignCenter,
                         LL(QString::fromUtf8(heads[i])));

    QFont digits = font();
    digits.setStyleHint(QFont::Monospace);
    painter.setFont(digits);
    // Worked out once before the loop. If the selection lies in another month, no day below equals
    // it and none is filled.
    const QDate selected = SchoolCalendar::localDay(calendar_.selection_);
    for (int n = 1; n <= month.days; ++n) {
        const QRect cell = cellRect(month.leadingBlanks + n - 1);
        const Date day = month.day(n);
        const bool isSelected = month.first.addDays(n - 1) == selected;
        // The lookup compares doubles exactly, so the recorded set must hold the very start-of-day
        // seconds that the month gives for its days.
        const bool hasRecords = calendar_.recorded_.contains(day.seconds);
        if (isSelected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(accent);
            painter.drawRoundedRect(cell, 6, 6);
        }
        painter.setPen(isSelected ? contrast : primary);
        // The number gets the 19 pixels from 3 below the cell's top, leaving the strip beneath for
        // the record dot, which starts at 22.
        const QRect number(cell.left(), cell.top() + 3, cell.width(), cell.height() - 11);
        painter.drawText(number, Qt::AlignCenter, QString::number(n));
        if (hasRecords) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(isSelected ? contrast : accent);
            painter.drawEllipse(QRectF(cell.center().x() - 1.5, cell.bottom() - 7, 4, 4));
        }
    }
    // Drawn after the days so that the ring lies over the fill. On the selected day it takes the
    // contrast colour, since an accent ring on an accent cell would not show.
    if (hasFocus()) {
        const int n = focusedDay();
        painter.setPen(QPen(isSelected(n) ? contrast : accent, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(dayCell(n)).adjusted(1.5, 1.5, -1.5, -1.5), 5, 5);
    }
}

void MonthGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // A release over the weekday heads, a blank or a gap is in no day's cell and picks nothing.
    for (int n = 1; n <= dayCount(); ++n)
        if (dayCell(n).contains(event->position().toPoint())) {
            choose(n);
            return;
        }
}

// Worked out from the shown month on each call, as are the other day questions; nothing is cached
// here that could lag behind a month change.
int MonthGrid::dayCount() const {
    return HistoryMonth::containing(calendar_.month_).days;
}

Date MonthGrid::dayDate(int n) const {
    return HistoryMonth::containing(calendar_.month_).day(n);
}

QRect MonthGrid::dayCell(int n) const {
    return cellRect(HistoryMonth::containing(calendar_.month_).leadingBlanks + n - 1);
}

bool MonthGrid::isSelected(int n) const {
    const HistoryMonth month = HistoryMonth::containing(calendar_.month_);
    return month.first.addDays(n - 1) == SchoolCalendar::localDay(calendar_.selection_);
}

bool MonthGrid::hasRecords(int n) const {
    return calendar_.recorded_.contains(dayDate(n).seconds);
}

QString MonthGrid::accessibleDayName(int n) const {
    const QString day = SchoolCalendar::displayDay(dayDate(n));
    return hasRecords(n) ? day + L("，有记录") : day;
}

int MonthGrid::focusedDay() const {
    const int days = dayCount();
    // Zero means no day was moved to. The upper bound keeps a number such as 31 from being used in
    // a shorter month.
    if (focused_ >= 1 && focused_ <= days)
        return focused_;
    for (int n = 1; n <= days; ++n)
        if (isSelected(n))
            return n;
    return 1;
}

void MonthGrid::choose(int n) {
    // Numbers outside the month are ignored. The grid only reports the day; the selection stays
    // until the owner sets it.
    if (n >= 1 && n <= dayCount())
        emit calendar_.picked(dayDate(n));
}

void MonthGrid::keyPressEvent(QKeyEvent* event) {
    // Starting from focusedDay makes the first arrow press move from the selected day when it is
    // shown. Up and Down step a whole week.
    const int n = focusedDay();
    switch (event->key()) {
    case Qt::Key_Left:
        focusDay(n - 1);
        break;
    case Qt::Key_Right:
        focusDay(n + 1);
        break;
    case Qt::Key_Up:
        focusDay(n - 7);
        break;
    case Qt::Key_Down:
        focusDay(n + 7);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        choose(n);
        break;
    default:
        // The base handler leaves other keys unaccepted, so they can reach the parent widgets;
        // returning here skips the accept below.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

// Moves the focus to day `n` of the shown month, counted on into the months around it.
void MonthGrid::focusDay(int n) {
    const HistoryMonth month = HistoryMonth::containing(calendar_.month_);
    // Day numbers may run past either end. From 1 January, Left gives day 0, which is 31 December;
    // the month count is then -1 * 12 + 12 - 1 = -1, one month back.
    const QDate target = month.first.addDays(n - 1);
    const int months =
        (target.year() - month.first.year()) * 12 + target.month() - month.first.month();
    if (months != 0) {
        calendar_.shift(months);
        if (HistoryMonth::containing(calendar_.month_).first.month() != target.month())
            return; // the month could not be formed
    }
    // Has to come after the shift, which resets focused_ to 0 by way of relabel and monthChanged.
    focused_ = target.day();
    update();
    if (QAccessible::isActive()) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        // Days count from 1 but accessible children from 0, so day 18 is child 17.
        focus.setChild(focused_ - 1);
        QAccessible::updateAccessibility(&focus);
    }
}

void MonthGrid::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
    if (QAccessible::isActive()) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        focus.setChild(focusedDay() - 1);
        QAccessible::updateAccessibility(&focus);
    }
}

void MonthGrid::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

int MonthGrid::accessibleItemAt(const QPoint& point) const {
    for (int n = 1; n <= dayCount(); ++n)
        if (dayCell(n).contains(point))
            return n;
    // No day is at this point, as over the weekday heads, the blanks or the gaps.
    return -1;
}

PaintedItemAccessible* MonthGrid::makeAccessibleItem(int key) {
    return makeMonthDayAccessible(this, key);
}

void MonthGrid::monthChanged() {
    // Forgets the moved-to day, so the keys start again from the selected day if it is shown, or
    // from day 1.
    focused_ = 0;
    dropDayAccessibles();
    if (QAccessible::isActive()) {
        QAccessibleEvent reordered(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&reordered);
    }
}

void MonthGrid::dropDayAccessibles() {
    PaintedItemAccessible::drop(dayAccessibles_);
}

} // namespace parvane
