/*
 * Draws small line icons from coordinates in a unit square, so one description serves each size.
 * `actionIcon` paints the named symbol into two pixmaps, at one and at two device pixels per unit,
 * and gathers them in one icon. `draw` reports whether it knows the name, and an unknown one is
 * handed to `symbolIcon`.
 */
#include "widgets/ActionSymbols.h"

#include "widgets/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>

namespace parvane {
namespace {

// `s` is the side in device pixels. The stroke is a twelfth of it but at least 1.2: a side of 16
// gives about 1.33, and the minimum holds below 14.4.
bool draw(QPainter& p, const QString& name, const QColor& color, double s) {
    p.setPen(QPen(color, std::max(1.2, s / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    auto at = [s](double x, double y) { return QPointF(x * s, y * s); };
    if (name == QLatin1String("trash")) {
        p.drawLine(at(0.16, 0.26), at(0.84, 0.26));
        p.drawLine(at(0.4, 0.14), at(0.6, 0.14));
        QPainterPath can;
        can.moveTo(at(0.24, 0.26));
        can.lineTo(at(0.3, 0.88));
        can.lineTo(at(0.7, 0.88));
        can.lineTo(at(0.76, 0.26));
        p.drawPath(can);
        p.drawLine(at(0.44, 0.4), at(0.44, 0.74));
        p.drawLine(at(0.56, 0.4), at(0.56, 0.74));
    } else if (name == QLatin1String("play.fill")) {
        QPainterPath play;
        play.moveTo(at(0.26, 0.14));
        play.lineTo(at(0.84, 0.5));
        play.lineTo(at(0.26, 0.86));
        play.closeSubpath();
        p.setBrush(color);
        p.drawPath(play);
    } else if (name == QLatin1String("pencil")) {
        p.drawLine(at(0.2, 0.8), at(0.72, 0.28));
        p.drawLine(at(0.32, 0.86), at(0.84, 0.34));
        p.drawLine(at(0.72, 0.28), at(0.84, 0.34));
        p.drawLine(at(0.2, 0.8), at(0.14, 0.9));
        p.drawLine(at(0.14, 0.9), at(0.32, 0.86));
    } else if (name == QLatin1String("doc.on.doc")) {
        // Neither rectangle is filled, so both outlines show where they overlap.
        p.drawRoundedRect(QRectF(at(0.3, 0.1), at(0.84, 0.72)), 0.08 * s, 0.08 * s);
        p.drawRoundedRect(QRectF(at(0.16, 0.28), at(0.68, 0.9)), 0.08 * s, 0.08 * s);
    } else if (name == QLatin1String("square.and.arrow.down")) {
        p.drawLine(at(0.5, 0.08), at(0.5, 0.6));
        p.drawLine(at(0.32, 0.44), at(0.5, 0.62));
        p.drawLine(at(0.68, 0.44), at(0.5, 0.62));
        QPainterPath tray;
        // The top edge stays open between 0.34 and 0.66, where the arrow passes through.
        tray.moveTo(at(0.34, 0.36));
        tray.lineTo(at(0.16, 0.36));
        tray.lineTo(at(0.16, 0.9));
        tray.lineTo(at(0.84, 0.9));
        tray.lineTo(at(0.84, 0.36));
        tray.lineTo(at(0.66, 0.36));
        p.drawPath(tray);
    } else if (name == QLatin1String("plus")) {
        p.drawLine(at(0.5, 0.16), at(0.5, 0.84));
        p.drawLine(at(0.16, 0.5), at(0.84, 0.5));
    } else if (name == QLatin1String("chevron.left")) {
        p.drawLine(at(0.62, 0.18), at(0.32, 0.5));
        p.drawLine(at(0.32, 0.5), at(0.62, 0.82));
    } else if (name == QLatin1String("chevron.right")) {
        p.drawLine(at(0.38, 0.18), at(0.68, 0.5));
        p.drawLine(at(0.68, 0.5), at(0.38, 0.82));
    } else {
        return false;
    }
    return true;
}

} // namespace

QIcon actionIcon(const QString& name, const QColor& color, int size) {
    QIcon icon;
    for (int scale : {1, 2}) {
        QPixmap pixmap(size * scale, size * scale);
        // A new pixmap's pixels are undefined until filled.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool drawn = draw(painter, name, color, size * scale);
        // The painter has to let go of the pixmap before it is changed, added to the icon or
        // destroyed by the return below.
        painter.end();
        if (!drawn)
            return symbolIcon(name, color, size);
        // Set only after painting, because `draw` was given device pixels: at size 16 and scale 2
        // it fills 32 by 32 pixels, which then count as 16 by 16.
        pixmap.setDevicePixelRatio(scale);
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace parvane
