#include "pages/settings/SettingsPaneRow.h"

#include "widgets/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace parvane {

namespace {
constexpr int horizontalInset = 9;
constexpr int verticalInset = 8;
constexpr int symbolSize = 16;
constexpr int iconGap = 7;
} // namespace

SettingsPaneRow::SettingsPaneRow(const QString& icon, QWidget* parent)
    : QAbstractButton(parent), icon_(icon) {
    setCursor(Qt::PointingHandCursor);
    // The selected row is marked for assistive technology the way a checked item is.
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettingsPaneRow::setSelected(bool selected) {
    if (selected == selected_)
        return;
    selected_ = selected;
    setChecked(selected);
    update();
}

QSize SettingsPaneRow::sizeHint() const {
    const QFontMetrics metrics(font());
    const int height = std::max(symbolSize, metrics.height()) + 2 * verticalInset;
    const int width =
        2 * horizontalInset + symbolSize + iconGap + metrics.horizontalAdvance(text());
    return {width, height};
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
    const QRect iconRect(area.left(), area.center().y() - symbolSize / 2 + 1, symbolSize,
                         symbolSize);
    symbolIcon(icon_, text, symbolSize).paint(&painter, iconRect);
    painter.setPen(text);
    const QRect textRect = area.adjusted(symbolSize + iconGap, 0, 0, 0);
    const QString shown =
        painter.fontMetrics().elidedText(this->text(), Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
}

} // namespace parvane
