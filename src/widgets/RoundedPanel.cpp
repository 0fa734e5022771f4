#include "widgets/RoundedPanel.h"

#include "widgets/BandedPainting.h"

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
    // Drawn in bands: a fill as tall as the transcript never waits on other threads.
    fillRoundedRectInBands(painter, QRectF(rect()), radius_);
}

} // namespace parvane
