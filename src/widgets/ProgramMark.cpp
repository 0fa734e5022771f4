/*
 * Paints the mark in a unit square that the painter scales to the requested size, so coordinates,
 * corner radii and pen widths are fractions of the side. Layers go from back to front: the rounded
 * tile, the glow, both wings with their antennae, then the body.
 */
#include "widgets/ProgramMark.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace parvane {
namespace {

// One wing of the mark, drawn for the right side; the left is its mirror image.
QPainterPath wing(bool upper) {
    QPainterPath path;
    if (upper) {
        path.moveTo(0.52, 0.47);
        path.cubicTo(0.62, 0.20, 0.86, 0.14, 0.93, 0.24);
        path.cubicTo(0.99, 0.34, 0.86, 0.50, 0.54, 0.55);
    } else {
        path.moveTo(0.53, 0.55);
        path.cubicTo(0.78, 0.56, 0.88, 0.70, 0.80, 0.80);
        path.cubicTo(0.72, 0.89, 0.58, 0.78, 0.52, 0.62);
    }
    path.closeSubpath();
    return path;
}

} // namespace

QPixmap programMark(int size) {
    const qreal ratio = 2;
    // Holds twice the pixels in each direction: size 32 gives 64 × 64 pixels that still measure 32
    // × 32 in painter coordinates.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined, and the corners outside the rounded tile are never
    // painted over.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size, size);

    QLinearGradient night(0, 0, 0, 1);
    night.setColorAt(0, QColor(0x3B, 0x33, 0x7A));
    night.setColorAt(1, QColor(0x1D, 0x1A, 0x3F));
    p.setPen(Qt::NoPen);
    p.setBrush(night);
    p.drawRoundedRect(QRectF(0, 0, 1, 1), 0.24, 0.24);

    // A warm glow behind the moth: the lamp it flies to.
    QRadialGradient glow(QPointF(0.5, 0.5), 0.5);
    glow.setColorAt(0, QColor(255, 214, 140, 90));
    glow.setColorAt(1, QColor(255, 214, 140, 0));
    p.setBrush(glow);
    p.drawEllipse(QRectF(0, 0, 1, 1));

    const QColor upper(0xF6, 0xE2, 0xB8), lower(0xE9, 0xB8, 0x7A);
    for (const bool mirrored : {false, true}) {
        p.save();
        if (mirrored) {
            // Together these map x to 1 - x, so the wing tip at 0.93 lands at 0.07.
            p.translate(1, 0);
            p.scale(-1, 1);
        }
        p.setBrush(upper);
        p.drawPath(wing(true));
        p.setBrush(lower);
        p.drawPath(wing(false));
        // Antenna.
        p.setPen(QPen(upper, 0.025, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        QPainterPath antenna;
        antenna.moveTo(0.51, 0.36);
        antenna.quadTo(0.56, 0.22, 0.64, 0.18);
        p.drawPath(antenna);
        p.setPen(Qt::NoPen);
        p.restore();
    }
    p.setBrush(QColor(0x2A, 0x22, 0x48));
    // Centred on x = 0.5 and drawn last, to cover the gap between the wing roots at 0.48 and 0.52.
    p.drawEllipse(QRectF(0.465, 0.34, 0.07, 0.38));
    return pixmap;
}

} // namespace parvane
