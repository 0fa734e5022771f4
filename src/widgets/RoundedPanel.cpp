#include "widgets/RoundedPanel.h"

#include <QPainter>

namespace parvane {

QColor panelFill(const QPalette& palette) {
    QColor fill = palette.color(QPalette::WindowText);
    fill.setAlphaF(0.045f);
    return fill;
}

void RoundedPanel::setFilled(bool filled) {
    if (filled == filled_)
        return;
    filled_ = filled;
    update();
}

void RoundedPanel::paintEvent(QPaintEvent*) {
    if (!filled_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(panelFill(palette()));
    painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
}

} // namespace parvane
