/*
 * Draws small line icons by name and packs each into a QIcon. A lookup turns the name into a
 * drawing function that works in fractions of the icon's side, so one description serves every
 * size. The entry point runs that function on a 1x and a 2x pixmap with the same colour. A name
 * the lookup doesn't know yields an empty function, and the request then goes to symbolIcon with
 * its arguments unchanged.
 */
#include "app/AppSymbol.h"

#include "display/views/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>
#include <functional>

namespace parvane {
namespace {

using Draw = std::function<void(QPainter&, double)>;

// Maps fractions of the side, with the origin at the top left and y growing downwards, to pixels:
// with s = 32, (0.5, 0.25) becomes (16, 8).
QPointF at(double s, double x, double y) {
    return QPointF(x * s, y * s);
}

// The match is exact and case-sensitive. The lambdas capture nothing and get the pixel side at
// draw time, so one result can be drawn at both scales.
Draw drawing(const QString& name) {
    if (name == QLatin1String("waveform"))
        return [](QPainter& p, double s) {
            const double heights[] = {0.2, 0.44, 0.7, 0.44, 0.58, 0.3};
            for (int i = 0; i < 6; ++i) {
                // Six bars run from x = 0.14 to 0.14 + 5 * 0.144 = 0.86, which leaves equal
                // margins; each is centred on y = 0.5.
                const double x = 0.14 + i * 0.144;
                p.drawLine(at(s, x, 0.5 - heights[i] / 2), at(s, x, 0.5 + heights[i] / 2));
            }
        };
    if (name == QLatin1String("calendar"))
        return [](QPainter& p, double s) {
            p.drawRoundedRect(QRectF(at(s, 0.12, 0.18), at(s, 0.88, 0.86)), 0.1 * s, 0.1 * s);
            p.drawLine(at(s, 0.12, 0.36), at(s, 0.88, 0.36));
            p.drawLine(at(s, 0.32, 0.1), at(s, 0.32, 0.24));
            p.drawLine(at(s, 0.68, 0.1), at(s, 0.68, 0.24));
        };
    if (name == QLatin1String("list.bullet.rectangle"))
        return [](QPainter& p, double s) {
            p.drawRoundedRect(QRectF(at(s, 0.1, 0.16), at(s, 0.9, 0.84)), 0.1 * s, 0.1 * s);
            for (double y : {0.36, 0.5, 0.64}) {
                // A point is drawn as wide as the pen, and the round cap makes it a dot.
                p.drawPoint(at(s, 0.28, y));
                p.drawLine(at(s, 0.4, y), at(s, 0.74, y));
            }
        };
    if (name == QLatin1String("tablecells"))
        return [](QPainter& p, double s) {
            p.drawRoundedRect(QRectF(at(s, 0.1, 0.16), at(s, 0.9, 0.84)), 0.08 * s, 0.08 * s);
            p.drawLine(at(s, 0.1, 0.5), at(s, 0.9, 0.5));
            p.drawLine(at(s, 0.5, 0.16), at(s, 0.5, 0.84));
        };
    if (name == QLatin1String("character.book.closed"))
        return [](QPainter& p, double s) {
            p.drawRoundedRect(QRectF(at(s, 0.2, 0.1), at(s, 0.82, 0.9)), 0.08 * s, 0.08 * s);
            p.drawLine(at(s, 0.3, 0.1), at(s, 0.3, 0.9));
            p.drawLine(at(s, 0.44, 0.62), at(s, 0.56, 0.3));
            p.drawLine(at(s, 0.56, 0.3), at(s, 0.68, 0.62));
            // The bar's ends lie on the two slanted strokes, which at y = 0.52 are near x = 0.48
            // and 0.64.
            p.drawLine(at(s, 0.48, 0.52), at(s, 0.64, 0.52));
        };
    if (name == QLatin1String("gearshape"))
        return [](QPainter& p, double s) {
            p.drawEllipse(QRectF(at(s, 0.38, 0.38), at(s, 0.62, 0.62)));
            p.drawEllipse(QRectF(at(s, 0.22, 0.22), at(s, 0.78, 0.78)));
            for (int i = 0; i < 8; ++i) {
                // Eight teeth, 45 degrees apart, start on the outer circle (radius 0.28) and reach
                // out to 0.4.
                const double a = i * M_PI / 4;
                p.drawLine(at(s, 0.5 + 0.28 * std::cos(a), 0.5 + 0.28 * std::sin(a)),
                           at(s, 0.5 + 0.4 * std::cos(a), 0.5 + 0.4 * std::sin(a)));
            }
        };
    if (name == QLatin1String("sidebar.left"))
        return [](QPainter& p, double s) {
            p.drawRoundedRect(QRectF(at(s, 0.1, 0.18), at(s, 0.9, 0.82)), 0.1 * s, 0.1 * s);
            p.drawLine(at(s, 0.38, 0.18), at(s, 0.38, 0.82));
            p.drawLine(at(s, 0.18, 0.32), at(s, 0.3, 0.32));
            p.drawLine(at(s, 0.18, 0.44), at(s, 0.3, 0.44));
        };
    if (name == QLatin1String("lock.shield"))
        return [](QPainter& p, double s) {
            QPainterPath shield;
            shield.moveTo(at(s, 0.5, 0.08));
            shield.lineTo(at(s, 0.86, 0.22));
            shield.cubicTo(at(s, 0.86, 0.6), at(s, 0.7, 0.8), at(s, 0.5, 0.92));
            shield.cubicTo(at(s, 0.3, 0.8), at(s, 0.14, 0.6), at(s, 0.14, 0.22));
            // Closing the path draws the upper left edge, from (0.14, 0.22) back to the top point.
            shield.closeSubpath();
            p.drawPath(shield);
            p.drawRect(QRectF(at(s, 0.38, 0.46), at(s, 0.62, 0.66)));
            // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so
            // this is the upper half of the ellipse.
            p.drawArc(QRectF(at(s, 0.41, 0.32), at(s, 0.59, 0.56)), 0, 180 * 16);
        };
    if (name == QLatin1String("bell"))
        return [](QPainter& p, double s) {
            QPainterPath bell;
            bell.moveTo(at(s, 0.18, 0.74));
            bell.lineTo(at(s, 0.26, 0.62));
            bell.lineTo(at(s, 0.26, 0.44));
            bell.cubicTo(at(s, 0.26, 0.14), at(s, 0.74, 0.14), at(s, 0.74, 0.44));
            bell.lineTo(at(s, 0.74, 0.62));
            bell.lineTo(at(s, 0.82, 0.74));
            bell.closeSubpath();
            p.drawPath(bell);
            // Starting at 180 degrees and sweeping another 180 gives the lower half, from y = 0.81
            // down to 0.9.
            p.drawArc(QRectF(at(s, 0.4, 0.72), at(s, 0.6, 0.9)), 180 * 16, 180 * 16);
        };
    if (name == QLatin1String("arrow.down.circle"))
        return [](QPainter& p, double s) {
            p.drawEllipse(QRectF(at(s, 0.1, 0.1), at(s, 0.9, 0.9)));
            p.drawLine(at(s, 0.5, 0.28), at(s, 0.5, 0.7));
            p.drawLine(at(s, 0.34, 0.54), at(s, 0.5, 0.7));
            p.drawLine(at(s, 0.66, 0.54), at(s, 0.5, 0.7));
        };
    if (name == QLatin1String("text.bubble"))
        return [](QPainter& p, double s) {
            QPainterPath bubble;
            bubble.addRoundedRect(QRectF(at(s, 0.1, 0.14), at(s, 0.9, 0.7)), 0.14 * s, 0.14 * s);
            p.drawPath(bubble);
            p.drawLine(at(s, 0.3, 0.7), at(s, 0.26, 0.88));
            p.drawLine(at(s, 0.26, 0.88), at(s, 0.46, 0.7));
            p.drawLine(at(s, 0.26, 0.34), at(s, 0.74, 0.34));
            p.drawLine(at(s, 0.26, 0.5), at(s, 0.6, 0.5));
        };
    // An empty function tells the caller that the name isn't drawn here.
    return {};
}

} // namespace

QIcon appSymbol(const QString& name, const QColor& color, int size) {
    const Draw draw = drawing(name);
    if (!draw)
        return symbolIcon(name, color, size);
    QIcon icon;
    for (int scale : {1, 2}) {
        QPixmap pixmap(size * scale, size * scale);
        // A new pixmap's contents are undefined, so it must be cleared before painting.
        pixmap.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the pixmap is changed and added to the icon.
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            const double s = size * scale;
            // The pen is a twelfth of the side but at least 1.2 pixels: a side of 32 gives about
            // 2.67, while 12 would give 1 and is raised to 1.2.
            painter.setPen(
                QPen(color, std::max(1.2, s / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            draw(painter, s);
        }
        // Set after painting, because the drawing uses raw pixels; a ratio of 2 set earlier would
        // scale the coordinates again. A 32-pixel pixmap then counts as 16 logical pixels.
        pixmap.setDevicePixelRatio(scale);
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace parvane
