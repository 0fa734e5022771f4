/*
 * Draws a fixed set of line symbols with QPainter and packs each one into a QIcon at single and
 * double resolution. A name passes the lookup list first, and one that isn't in it goes to the
 * desktop theme. Otherwise a fresh transparent pixmap per scale is painted by the branch for that
 * name. The list and the branches must hold the same names, since a listed name without a branch
 * would give an empty icon.
 */
#include "display/views/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace parvane {
namespace {

void drawSymbol(QPainter& p, const QString& name, const QColor& color, double s) {
    // The stroke grows with the symbol but not below 1.2 pixels: 16 gives 1.33, 32 gives 2.67, and
    // sizes under 14.4 stay at the floor.
    QPen pen(color, std::max(1.2, s / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Shapes are given as fractions of the side, so (0.5, 0.76) at 32 pixels is (16, 24.32).
    auto at = [s](double x, double y) { return QPointF(x * s, y * s); };
    if (name == QLatin1String("mic")) {
        p.drawRoundedRect(QRectF(at(0.36, 0.1), at(0.64, 0.62)), 0.14 * s, 0.14 * s);
        QPainterPath cup;
        cup.moveTo(at(0.22, 0.45));
        cup.cubicTo(at(0.22, 0.85), at(0.78, 0.85), at(0.78, 0.45));
        p.drawPath(cup);
        p.drawLine(at(0.5, 0.76), at(0.5, 0.92));
    } else if (name == QLatin1String("speaker.wave.2")) {
        QPainterPath body;
        body.moveTo(at(0.1, 0.38));
        body.lineTo(at(0.28, 0.38));
        body.lineTo(at(0.48, 0.18));
        body.lineTo(at(0.48, 0.82));
        body.lineTo(at(0.28, 0.62));
        body.lineTo(at(0.1, 0.62));
        body.closeSubpath();
        p.drawPath(body);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock, so
        // this runs from -60 to +60 degrees and bulges to the right.
        p.drawArc(QRectF(at(0.44, 0.32), at(0.68, 0.68)), -60 * 16, 120 * 16);
        p.drawArc(QRectF(at(0.44, 0.18), at(0.88, 0.82)), -60 * 16, 120 * 16);
    } else if (name == QLatin1String("clock.arrow.circlepath")) {
        // A negative span runs clockwise: from 200 degrees through 300 to -100, which leaves a 60
        // degree gap at the lower left.
        p.drawArc(QRectF(at(0.12, 0.12), at(0.88, 0.88)), 200 * 16, -300 * 16);
        p.drawLine(at(0.5, 0.3), at(0.5, 0.52));
        p.drawLine(at(0.5, 0.52), at(0.64, 0.62));
        p.drawLine(at(0.08, 0.36), at(0.16, 0.54));
        p.drawLine(at(0.16, 0.54), at(0.32, 0.44));
    } else if (name == QLatin1String("arrow.up.right.square")) {
        p.drawRoundedRect(QRectF(at(0.12, 0.12), at(0.88, 0.88)), 0.16 * s, 0.16 * s);
        p.drawLine(at(0.36, 0.64), at(0.66, 0.34));
        p.drawLine(at(0.42, 0.34), at(0.66, 0.34));
        p.drawLine(at(0.66, 0.34), at(0.66, 0.58));
    } else if (name == QLatin1String("xmark.circle.fill")) {
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(at(0.08, 0.08), at(0.92, 0.92)));
        QPen cross(Qt::white, std::max(1.4, s / 10), Qt::SolidLine, Qt::RoundCap);
        // The cross is cut out of the disc, so the background shows through it. Only the pen's
        // opacity counts here, not its white.
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        p.setPen(cross);
        p.drawLine(at(0.35, 0.35), at(0.65, 0.65));
        p.drawLine(at(0.65, 0.35), at(0.35, 0.65));
    } else if (name == QLatin1String("arrow.down")) {
        p.drawLine(at(0.5, 0.14), at(0.5, 0.84));
        p.drawLine(at(0.22, 0.56), at(0.5, 0.84));
        p.drawLine(at(0.78, 0.56), at(0.5, 0.84));
    } else if (name == QLatin1String("arrow.up.left.and.arrow.down.right")) {
        p.drawLine(at(0.2, 0.2), at(0.8, 0.8));
        p.drawLine(at(0.2, 0.2), at(0.2, 0.46));
        p.drawLine(at(0.2, 0.2), at(0.46, 0.2));
        p.drawLine(at(0.8, 0.8), at(0.8, 0.54));
        p.drawLine(at(0.8, 0.8), at(0.54, 0.8));
    }
}

bool known(const QString& name) {
    static const QStringList names = {
        QStringLiteral("mic"), QStringLiteral("speaker.wave.2"),
        QStringLiteral("clock.arrow.circlepath"), QStringLiteral("arrow.up.right.square"),
        QStringLiteral("xmark.circle.fill"), QStringLiteral("arrow.down"),
        QStringLiteral("arrow.up.left.and.arrow.down.right")};
    return names.contains(name);
}

} // namespace

QIcon symbolIcon(const QString& name, const QColor& color, int size) {
    if (!known(name))
        return QIcon::fromTheme(name);
    QIcon icon;
    for (int scale : {1, 2}) {
        QPixmap pixmap(size * scale, size * scale);
        pixmap.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is changed and copied into the
            // icon.
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            drawSymbol(painter, name, color, size * scale);
        }
        // With size 16 the second pixmap has 32 pixels but counts as 16 logical ones, so it serves
        // high-density screens at the same size.
        pixmap.setDevicePixelRatio(scale);
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace parvane
