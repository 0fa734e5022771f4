/*
 * Draws and measures one checkable row: a symbol, then a title that may wrap. The owner sets
 * selected_ through setSelected(), which decides the painted fill, and the button's checked state
 * is brought in line with it. Measuring and painting share the same insets, symbol size and gap,
 * so the height given by fitTo() matches what paintEvent() draws.
 */
#include "pages/settings/SettingsPaneRow.h"

#include "widgets/AccessibleRoles.h"
#include "widgets/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace parvane {

namespace {
constexpr int horizontalInset = 9;
constexpr int verticalInset = 8;
constexpr int symbolSize = 16;
constexpr int symbolGap = 7;
} // namespace

SettingsPaneRow::SettingsPaneRow(const QString& icon, QWidget* parent)
    : QAbstractButton(parent), icon_(icon) {
    setCursor(Qt::PointingHandCursor);
    // The row of the pane shown is checked, and reads as the selected page tab.
    setCheckable(true);
    readAs(this, ButtonRole::pageTab);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The selected row stays checked whatever unchecks it (a click on it, a toggle action).
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        if (!on && selected_)
            setChecked(true);
    });
}

void SettingsPaneRow::setSelected(bool selected) {
    if (selected == selected_)
        return;
    // Stored before setChecked(): the toggled handler reads selected_, and with the old value
    // still true it would check the row again at once.
    selected_ = selected;
    setChecked(selected);
    update();
}

QSize SettingsPaneRow::sizeHint() const {
    const QFontMetrics metrics(font());
    const int height = std::max(symbolSize, metrics.height()) + 2 * verticalInset;
    const int width =
        2 * horizontalInset + symbolSize + symbolGap + metrics.horizontalAdvance(text());
    return {width, height};
}

void SettingsPaneRow::fitTo(int width) {
    setFixedHeight(heightForWidth(width));
}

int SettingsPaneRow::heightForWidth(int width) const {
    // A width of 142 leaves 142 - 18 - 16 - 7 = 101 for the title. The floor of 1 keeps the
    // wrapping rectangle valid in a very narrow column.
    const int textWidth = std::max(1, width - 2 * horizontalInset - symbolSize - symbolGap);
    const QRect text = QFontMetrics(font()).boundingRect(QRect(0, 0, textWidth, 10000),
                                                         Qt::TextWordWrap, this->text());
    return std::max(symbolSize, text.height()) + 2 * verticalInset;
}

QSize SettingsPaneRow::minimumSizeHint() const {
    return {2 * horizontalInset + symbolSize, sizeHint().height()};
}

void SettingsPaneRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (selected_) {
        QColor fill = palette().color(QPalette::Highlight);
        fill.setAlphaF(0.15f);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 7, 7);
        painter.fillPath(shape, fill);
    }
    const QColor text =
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    const QRect area =
        rect().adjusted(horizontalInset, verticalInset, -horizontalInset, -verticalInset);
    // The + 1 makes up for QRect::center() rounding down: in a row 32 high the area runs from 8 to
    // 23, its centre is 15, and 15 - 8 + 1 puts the symbol at 8.
    const QRect iconRect(area.left(), area.center().y() - symbolSize / 2 + 1, symbolSize,
                         symbolSize);
    symbolIcon(icon_, text, symbolSize).paint(&painter, iconRect);
    painter.setPen(text);
    const QRect textRect = area.adjusted(symbolSize + symbolGap, 0, 0, 0);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, this->text());
}

} // namespace parvane
