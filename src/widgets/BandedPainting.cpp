#include "widgets/BandedPainting.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionComplex>
#include <algorithm>
#include <cmath>

namespace parvane {

namespace {

// Device rows per unit of the painter's coordinates (the device transform holds the device
// pixel ratio).
qreal rowsPerUnit(const QPainter& painter) {
    return std::max(qreal(1e-6), std::abs(painter.deviceTransform().m22()));
}

void clipTo(QPainter& painter, const QRectF& band) {
    painter.setClipRect(band, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

} // namespace

void paintInBands(QPainter& painter, const QRectF& area, const std::function<void()>& draw) {
    const qreal band = paintBandRows / rowsPerUnit(painter);
    for (qreal top = area.top(); top < area.bottom(); top += band) {
        painter.save();
        clipTo(painter,
               QRectF(area.left(), top, area.width(), std::min(band, area.bottom() - top)));
        draw();
        painter.restore();
    }
}

void fillRoundedRectInBands(QPainter& painter, const QRectF& rect, double radius) {
    // The corners' rows (the radius as drawn, at most half the height), rounded out to whole
    // device rows so the straight part starts on one.
    const qreal unit = 1 / rowsPerUnit(painter);
    const qreal corner = std::ceil(std::clamp(radius, 0.0, rect.height() / 2) / unit) * unit;
    const QRectF middle(rect.left(), rect.top() + corner, rect.width(), rect.height() - 2 * corner);
    const auto rounded = [&] { painter.drawRoundedRect(rect, radius, radius); };
    painter.save();
    painter.setPen(Qt::NoPen);
    if (middle.height() <= 0) {
        paintInBands(painter, rect, rounded);
        painter.restore();
        return;
    }
    paintInBands(painter, QRectF(rect.left(), rect.top(), rect.width(), corner), rounded);
    paintInBands(painter, QRectF(rect.left(), middle.bottom(), rect.width(), corner), rounded);
    // One span a row: stripes of 64 rows stay under the split.
    const qreal stripe = 64 * unit;
    for (qreal top = middle.top(); top < middle.bottom(); top += stripe)
        painter.drawRect(
            QRectF(middle.left(), top, middle.width(), std::min(stripe, middle.bottom() - top)));
    painter.restore();
}

BandedScrollBarStyle::BandedScrollBarStyle(bool overContent)
    : QProxyStyle(QApplication::style()->name()), overContent_(overContent) {
    // Lives as long as the application, like the application style it draws like.
    setParent(qApp);
}

BandedScrollBarStyle* BandedScrollBarStyle::shared(bool overContent) {
    static BandedScrollBarStyle* beside = new BandedScrollBarStyle(false);
    static BandedScrollBarStyle* over = new BandedScrollBarStyle(true);
    return overContent ? over : beside;
}

int BandedScrollBarStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                      const QWidget* widget) const {
    // A scroll area asks its bar's style how far the bar overlaps the viewport: all of it.
    if (metric == PM_ScrollView_ScrollBarOverlap && overContent_)
        return QProxyStyle::pixelMetric(PM_ScrollBarExtent, option, widget);
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void BandedScrollBarStyle::drawComplexControl(ComplexControl control,
                                              const QStyleOptionComplex* option, QPainter* painter,
                                              const QWidget* widget) const {
    const QRect area = option->rect;
    if (control != CC_ScrollBar || area.height() <= rows || area.width() <= 0) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // The scale to device pixels, which also holds when a widget is rendered into an image of
    // another pixel ratio than its screen's.
    const qreal ratio = rowsPerUnit(*painter);
    for (int top = area.top(); top <= area.bottom(); top += rows) {
        const int height = std::min(rows, area.bottom() + 1 - top);
        QImage band(QSize(area.width(), height) * ratio, QImage::Format_ARGB32_Premultiplied);
        band.setDevicePixelRatio(ratio);
        band.fill(Qt::transparent);
        QPainter bandPainter(&band);
        bandPainter.setRenderHints(painter->renderHints());
        bandPainter.translate(-area.left(), -top);
        QProxyStyle::drawComplexControl(control, option, &bandPainter, widget);
        bandPainter.end();
        painter->drawImage(QPoint(area.left(), top), band);
    }
}

void drawScrollBarsInBands(QAbstractScrollArea* area, bool overContent) {
    area->verticalScrollBar()->setStyle(BandedScrollBarStyle::shared(overContent));
    area->horizontalScrollBar()->setStyle(BandedScrollBarStyle::shared());
}

int scrollBarRoom(QAbstractScrollArea* area) {
    return area->verticalScrollBar()->sizeHint().width();
}

} // namespace parvane
