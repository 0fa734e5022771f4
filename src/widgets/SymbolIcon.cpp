/*
 * Paints named line symbols with QPainter and hands them out as QIcons, keeping drawn ones in a
 * map keyed by name, colour and size. A request first looks in the map; on a miss the symbol is
 * drawn into a pixmap at single and at double scale, and the finished icon is stored. A name
 * without a drawing goes to the desktop theme instead and isn't stored. The map is shared,
 * unguarded state that is created at the first request and deleted when the application object
 * goes.
 */
#include "widgets/SymbolIcon.h"

#include "widgets/BandedPainting.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>
#include <cmath>
#include <unordered_map>

namespace parvane {
namespace {

// Draws the symbol of `name`; false when it has none.
bool drawSymbol(QPainter& p, const QString& name, const QColor& color, double s) {
    // The stroke grows with the icon but never falls below 1.2 pixels: s = 12 would give 1.0 and
    // gets 1.2, s = 16 gives 1.33, s = 32 gives 2.67.
    QPen pen(color, std::max(1.2, s / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    // Some branches below set a brush or drop the pen and don't put them back, so both are set at
    // the start of each call.
    p.setBrush(Qt::NoBrush);
    // Symbols are laid out on a unit square with y growing downwards, so one set of numbers serves
    // every size: at(0.5, 0.1) with s = 16 is the pixel position (8, 1.6).
    auto at = [s](double x, double y) { return QPointF(x * s, y * s); };
    // Three names share this drawing; only the badge variant adds a plus in the upper right
    // corner.
    if (name == QLatin1String("mic") || name == QLatin1String("mic.fill") ||
        name == QLatin1String("mic.badge.plus")) {
        p.drawRoundedRect(QRectF(at(0.36, 0.1), at(0.64, 0.62)), 0.14 * s, 0.14 * s);
        QPainterPath cup;
        cup.moveTo(at(0.22, 0.45));
        // The curve doesn't reach its control points: its lowest point is y = (0.45 + 3 * 0.85 + 3
        // * 0.85 + 0.45) / 8 = 0.75, which is where the stem takes over at 0.76.
        cup.cubicTo(at(0.22, 0.85), at(0.78, 0.85), at(0.78, 0.45));
        p.drawPath(cup);
        p.drawLine(at(0.5, 0.76), at(0.5, 0.92));
        if (name == QLatin1String("mic.badge.plus")) {
            p.drawLine(at(0.72, 0.12), at(0.72, 0.4));
            p.drawLine(at(0.58, 0.26), at(0.86, 0.26));
        }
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
        // drawArc counts in sixteenths of a degree, from three o'clock and counter-clockwise.
        // Starting at -60 and spanning 120 degrees centres both waves on the speaker's axis.
        p.drawArc(QRectF(at(0.44, 0.32), at(0.68, 0.68)), -60 * 16, 120 * 16);
        p.drawArc(QRectF(at(0.44, 0.18), at(0.88, 0.82)), -60 * 16, 120 * 16);
    } else if (name == QLatin1String("clock.arrow.circlepath")) {
        // The negative span runs clockwise, from 200 degrees to -100, which is 260; the 60 degrees
        // left open are at the lower left, beside the arrowhead.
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
    } else if (name == QLatin1String("circle.fill")) {
        // Filled shapes drop the pen, whose width would otherwise enlarge them. This disc keeps a
        // margin of a twelfth on each side: 16 pixels give a diameter of 13.33.
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(at(1.0 / 12, 1.0 / 12), at(11.0 / 12, 11.0 / 12)));
    } else if (name == QLatin1String("xmark.circle.fill")) {
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(at(0.08, 0.08), at(0.92, 0.92)));
        // The white never shows. DestinationOut uses only the opacity of what is drawn to erase
        // what is there, so the cross is a hole in the disc through which the background appears,
        // whatever its colour.
        QPen cross(Qt::white, std::max(1.4, s / 10), Qt::SolidLine, Qt::RoundCap);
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
    } else if (name == QLatin1String("waveform")) {
        const double heights[] = {0.2, 0.44, 0.7, 0.44, 0.58, 0.3};
        for (int i = 0; i < 6; ++i) {
            // Six bars at equal steps from 0.14 to 0.14 + 5 * 0.144 = 0.86, so the row is centred.
            // Each is also centred on y = 0.5; the tallest, 0.7, runs from 0.15 to 0.85.
            const double x = 0.14 + i * 0.144;
            p.drawLine(at(x, 0.5 - heights[i] / 2), at(x, 0.5 + heights[i] / 2));
        }
    } else if (name == QLatin1String("calendar")) {
        p.drawRoundedRect(QRectF(at(0.12, 0.18), at(0.88, 0.86)), 0.1 * s, 0.1 * s);
        p.drawLine(at(0.12, 0.36), at(0.88, 0.36));
        p.drawLine(at(0.32, 0.1), at(0.32, 0.24));
        p.drawLine(at(0.68, 0.1), at(0.68, 0.24));
    } else if (name == QLatin1String("list.bullet.rectangle")) {
        p.drawRoundedRect(QRectF(at(0.1, 0.16), at(0.9, 0.84)), 0.1 * s, 0.1 * s);
        for (double y : {0.36, 0.5, 0.64}) {
            // A point drawn with the round-capped pen is a dot as wide as the stroke, which makes
            // the bullet.
            p.drawPoint(at(0.28, y));
            p.drawLine(at(0.4, y), at(0.74, y));
        }
    } else if (name == QLatin1String("tablecells")) {
        p.drawRoundedRect(QRectF(at(0.1, 0.16), at(0.9, 0.84)), 0.08 * s, 0.08 * s);
        p.drawLine(at(0.1, 0.5), at(0.9, 0.5));
        p.drawLine(at(0.5, 0.16), at(0.5, 0.84));
    } else if (name == QLatin1String("character.book.closed")) {
        p.drawRoundedRect(QRectF(at(0.2, 0.1), at(0.82, 0.9)), 0.08 * s, 0.08 * s);
        p.drawLine(at(0.3, 0.1), at(0.3, 0.9));
        p.drawLine(at(0.44, 0.62), at(0.56, 0.3));
        p.drawLine(at(0.56, 0.3), at(0.68, 0.62));
        p.drawLine(at(0.48, 0.52), at(0.64, 0.52));
    } else if (name == QLatin1String("gearshape")) {
        p.drawEllipse(QRectF(at(0.38, 0.38), at(0.62, 0.62)));
        p.drawEllipse(QRectF(at(0.22, 0.22), at(0.78, 0.78)));
        // Eight teeth, 45 degrees apart, start at radius 0.28, the radius of the outer circle
        // ((0.78 - 0.22) / 2), and end at 0.4. Changing that circle means changing the inner
        // radius too.
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            p.drawLine(at(0.5 + 0.28 * std::cos(a), 0.5 + 0.28 * std::sin(a)),
                       at(0.5 + 0.4 * std::cos(a), 0.5 + 0.4 * std::sin(a)));
        }
    } else if (name == QLatin1String("sidebar.left")) {
        p.drawRoundedRect(QRectF(at(0.1, 0.18), at(0.9, 0.82)), 0.1 * s, 0.1 * s);
        p.drawLine(at(0.38, 0.18), at(0.38, 0.82));
        p.drawLine(at(0.18, 0.32), at(0.3, 0.32));
        p.drawLine(at(0.18, 0.44), at(0.3, 0.44));
    } else if (name == QLatin1String("lock.shield")) {
        QPainterPath shield;
        shield.moveTo(at(0.5, 0.08));
        shield.lineTo(at(0.86, 0.22));
        // The two curves mirror each other about x = 0.5 and meet at the tip, so a change to one
        // side needs its counterpart: 0.86 pairs with 0.14, and 0.7 with 0.3.
        shield.cubicTo(at(0.86, 0.6), at(0.7, 0.8), at(0.5, 0.92));
        shield.cubicTo(at(0.3, 0.8), at(0.14, 0.6), at(0.14, 0.22));
        shield.closeSubpath();
        p.drawPath(shield);
        p.drawRect(QRectF(at(0.38, 0.46), at(0.62, 0.66)));
        // The upper half of an ellipse centred at y = 0.44, so the shackle's ends come down just
        // above the lock's body at 0.46.
        p.drawArc(QRectF(at(0.41, 0.32), at(0.59, 0.56)), 0, 180 * 16);
    } else if (name == QLatin1String("bell")) {
        QPainterPath bell;
        bell.moveTo(at(0.18, 0.74));
        bell.lineTo(at(0.26, 0.62));
        bell.lineTo(at(0.26, 0.44));
        bell.cubicTo(at(0.26, 0.14), at(0.74, 0.14), at(0.74, 0.44));
        bell.lineTo(at(0.74, 0.62));
        bell.lineTo(at(0.82, 0.74));
        bell.closeSubpath();
        p.drawPath(bell);
        // From 180 degrees over another 180 is the lower half of the ellipse, the clapper below
        // the bell's rim.
        p.drawArc(QRectF(at(0.4, 0.72), at(0.6, 0.9)), 180 * 16, 180 * 16);
    } else if (name == QLatin1String("arrow.down.circle")) {
        p.drawEllipse(QRectF(at(0.1, 0.1), at(0.9, 0.9)));
        p.drawLine(at(0.5, 0.28), at(0.5, 0.7));
        p.drawLine(at(0.34, 0.54), at(0.5, 0.7));
        p.drawLine(at(0.66, 0.54), at(0.5, 0.7));
    } else if (name == QLatin1String("text.bubble")) {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(at(0.1, 0.14), at(0.9, 0.7)), 0.14 * s, 0.14 * s);
        p.drawPath(bubble);
        p.drawLine(at(0.3, 0.7), at(0.26, 0.88));
        p.drawLine(at(0.26, 0.88), at(0.46, 0.7));
        p.drawLine(at(0.26, 0.34), at(0.74, 0.34));
        p.drawLine(at(0.26, 0.5), at(0.6, 0.5));
    } else if (name == QLatin1String("ellipsis.circle")) {
        p.drawEllipse(QRectF(at(0.08, 0.08), at(0.92, 0.92)));
        // The brush is set only after the ring is drawn, which keeps the ring hollow and fills the
        // dots.
        p.setBrush(color);
        for (double x : {0.32, 0.5, 0.68})
            p.drawEllipse(at(x, 0.5), s * 0.045, s * 0.045);
    } else if (name == QLatin1String("arrow.left.arrow.right")) {
        p.drawLine(at(0.12, 0.35), at(0.88, 0.35));
        p.drawLine(at(0.68, 0.18), at(0.88, 0.35));
        p.drawLine(at(0.12, 0.65), at(0.88, 0.65));
        p.drawLine(at(0.32, 0.82), at(0.12, 0.65));
    } else if (name == QLatin1String("arrow.triangle.2.circlepath")) {
        // Two arcs of 150 degrees, from 30 to 180 and from 210 to 360, leave two gaps of 30
        // degrees. The short strokes at their ends are each other's reflection through the centre:
        // (0.8, 0.28) against (0.2, 0.72).
        p.drawArc(QRectF(at(0.15, 0.15), at(0.85, 0.85)), 30 * 16, 150 * 16);
        p.drawArc(QRectF(at(0.15, 0.15), at(0.85, 0.85)), 210 * 16, 150 * 16);
        p.drawLine(at(0.8, 0.28), at(0.82, 0.42));
        p.drawLine(at(0.2, 0.72), at(0.18, 0.58));
    } else if (name == QLatin1String("macwindow")) {
        p.drawRoundedRect(QRectF(at(0.08, 0.16), at(0.92, 0.84)), s * 0.1, s * 0.1);
        p.drawLine(at(0.08, 0.34), at(0.92, 0.34));
    } else if (name == QLatin1String("text.alignleft")) {
        p.drawLine(at(0.14, 0.25), at(0.86, 0.25));
        p.drawLine(at(0.14, 0.42), at(0.6, 0.42));
        p.drawLine(at(0.14, 0.59), at(0.86, 0.59));
        p.drawLine(at(0.14, 0.76), at(0.6, 0.76));
    } else if (name == QLatin1String("minus.circle")) {
        p.drawEllipse(QRectF(at(0.08, 0.08), at(0.92, 0.92)));
        p.drawLine(at(0.3, 0.5), at(0.7, 0.5));
    } else if (name == QLatin1String("checkmark.circle")) {
        p.drawEllipse(QRectF(at(0.08, 0.08), at(0.92, 0.92)));
        p.drawLine(at(0.3, 0.52), at(0.45, 0.67));
        p.drawLine(at(0.45, 0.67), at(0.72, 0.36));
    } else if (name == QLatin1String("paintpalette")) {
        QPainterPath palette;
        palette.moveTo(at(0.5, 0.1));
        palette.cubicTo(at(0.1, 0.1), at(0.02, 0.62), at(0.3, 0.84));
        palette.cubicTo(at(0.46, 0.96), at(0.6, 0.86), at(0.56, 0.72));
        palette.cubicTo(at(0.52, 0.6), at(0.64, 0.56), at(0.76, 0.6));
        // Ends where the path began, so the outline is closed without closeSubpath. It is drawn
        // before the brush is set; only the three dots are filled.
        palette.cubicTo(at(0.96, 0.64), at(0.96, 0.1), at(0.5, 0.1));
        p.drawPath(palette);
        p.setBrush(color);
        for (const QPointF& dot : {at(0.3, 0.42), at(0.46, 0.28), at(0.66, 0.32)})
            p.drawEllipse(dot, s * 0.05, s * 0.05);
    } else if (name == QLatin1String("captions.bubble")) {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(at(0.08, 0.14), at(0.92, 0.72)), 0.14 * s, 0.14 * s);
        p.drawPath(bubble);
        p.drawLine(at(0.3, 0.72), at(0.26, 0.9));
        p.drawLine(at(0.26, 0.9), at(0.46, 0.72));
        p.drawLine(at(0.22, 0.5), at(0.44, 0.5));
        p.drawLine(at(0.54, 0.5), at(0.78, 0.5));
        p.drawLine(at(0.22, 0.34), at(0.6, 0.34));
    } else if (name == QLatin1String("highlighter")) {
        // This path hides the QPen of the same name for the rest of the branch. The painter
        // already holds its own copy, so the strokes are unaffected.
        QPainterPath pen;
        pen.moveTo(at(0.62, 0.1));
        pen.lineTo(at(0.9, 0.38));
        pen.lineTo(at(0.48, 0.8));
        pen.lineTo(at(0.2, 0.52));
        pen.closeSubpath();
        p.drawPath(pen);
        p.drawLine(at(0.2, 0.52), at(0.1, 0.9));
        p.drawLine(at(0.1, 0.9), at(0.48, 0.8));
    } else if (name == QLatin1String("folder")) {
        QPainterPath folder;
        folder.moveTo(at(0.08, 0.22));
        folder.lineTo(at(0.38, 0.22));
        folder.lineTo(at(0.46, 0.32));
        folder.lineTo(at(0.92, 0.32));
        folder.lineTo(at(0.92, 0.82));
        folder.lineTo(at(0.08, 0.82));
        folder.closeSubpath();
        p.drawPath(folder);
        p.drawLine(at(0.08, 0.42), at(0.92, 0.42));
    } else if (name == QLatin1String("globe")) {
        p.drawEllipse(QRectF(at(0.08, 0.08), at(0.92, 0.92)));
        p.drawEllipse(QRectF(at(0.32, 0.08), at(0.68, 0.92)));
        p.drawLine(at(0.08, 0.5), at(0.92, 0.5));
        // At this height the circle of radius 0.42 reaches from about 0.13 to 0.87, so the line
        // stops a little inside it and doesn't stick out.
        p.drawLine(at(0.16, 0.3), at(0.84, 0.3));
        p.drawLine(at(0.16, 0.7), at(0.84, 0.7));
    } else if (name == QLatin1String("switch.2")) {
        // Each track is drawn in two pieces that stop at its knob, since the knob is hollow and a
        // line through it would show. The upper knob is at 0.66 with radius 0.12, hence the gap
        // from 0.54 to 0.78.
        p.drawLine(at(0.1, 0.3), at(0.54, 0.3));
        p.drawLine(at(0.78, 0.3), at(0.9, 0.3));
        p.drawLine(at(0.1, 0.7), at(0.22, 0.7));
        p.drawLine(at(0.46, 0.7), at(0.9, 0.7));
        p.drawEllipse(at(0.66, 0.3), s * 0.12, s * 0.12);
        p.drawEllipse(at(0.34, 0.7), s * 0.12, s * 0.12);
    } else if (name == QLatin1String("person.crop.circle")) {
        p.drawEllipse(QRectF(at(0.06, 0.06), at(0.94, 0.94)));
        p.drawEllipse(QRectF(at(0.36, 0.24), at(0.64, 0.52)));
        // The ellipse reaches below the picture, to y = 1.1, but only its top from 30 to 150
        // degrees is drawn. The shoulders end at y = 0.84 - 0.26 * 0.5 = 0.71, inside the
        // surrounding circle.
        p.drawArc(QRectF(at(0.22, 0.58), at(0.78, 1.1)), 30 * 16, 120 * 16);
    } else if (name == QLatin1String("arrow.clockwise")) {
        // From 100 degrees counter-clockwise over 290 to 390, which is 30: the opening of 70
        // degrees is at the upper right, and the arrowhead sits at its upper end.
        p.drawArc(QRectF(at(0.14, 0.14), at(0.86, 0.86)), 100 * 16, 290 * 16);
        p.drawLine(at(0.62, 0.08), at(0.5, 0.14));
        p.drawLine(at(0.5, 0.14), at(0.62, 0.26));
    } else if (name == QLatin1String("square.and.pencil")) {
        QPainterPath box;
        // Left open between (0.5, 0.16) and (0.84, 0.5), so that the pencil can pass through the
        // missing corner.
        box.moveTo(at(0.5, 0.16));
        box.lineTo(at(0.14, 0.16));
        box.lineTo(at(0.14, 0.86));
        box.lineTo(at(0.84, 0.86));
        box.lineTo(at(0.84, 0.5));
        p.drawPath(box);
        p.drawLine(at(0.42, 0.58), at(0.84, 0.16));
        p.drawLine(at(0.42, 0.58), at(0.38, 0.62));
    } else if (name == QLatin1String("arrow.up")) {
        p.drawLine(at(0.5, 0.84), at(0.5, 0.16));
        p.drawLine(at(0.24, 0.42), at(0.5, 0.16));
        p.drawLine(at(0.76, 0.42), at(0.5, 0.16));
    } else if (name == QLatin1String("bubble.left.and.bubble.right")) {
        p.drawRoundedRect(QRectF(at(0.06, 0.12), at(0.62, 0.52)), 0.1 * s, 0.1 * s);
        p.drawLine(at(0.18, 0.52), at(0.16, 0.66));
        p.drawLine(at(0.16, 0.66), at(0.3, 0.52));
        p.drawRoundedRect(QRectF(at(0.38, 0.44), at(0.94, 0.82)), 0.1 * s, 0.1 * s);
        p.drawLine(at(0.82, 0.82), at(0.84, 0.94));
        p.drawLine(at(0.84, 0.94), at(0.7, 0.82));
    } else if (name == QLatin1String("trash")) {
        p.drawLine(at(0.16, 0.26), at(0.84, 0.26));
        p.drawLine(at(0.4, 0.14), at(0.6, 0.14));
        // The can has no top edge of its own; the lid line at y = 0.26 closes it.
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
        // The pen stays on here, unlike for stop and pause: its round joins soften the triangle's
        // corners.
        p.setBrush(color);
        p.drawPath(play);
    } else if (name == QLatin1String("stop.fill")) {
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(at(0.22, 0.22), at(0.78, 0.78)), 0.08 * s, 0.08 * s);
    } else if (name == QLatin1String("pause.fill")) {
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(at(0.24, 0.16), at(0.42, 0.84)), 0.05 * s, 0.05 * s);
        p.drawRoundedRect(QRectF(at(0.58, 0.16), at(0.76, 0.84)), 0.05 * s, 0.05 * s);
    } else if (name == QLatin1String("xmark")) {
        p.drawLine(at(0.26, 0.26), at(0.74, 0.74));
        p.drawLine(at(0.74, 0.26), at(0.26, 0.74));
    } else if (name == QLatin1String("pencil")) {
        p.drawLine(at(0.2, 0.8), at(0.72, 0.28));
        p.drawLine(at(0.32, 0.86), at(0.84, 0.34));
        p.drawLine(at(0.72, 0.28), at(0.84, 0.34));
        p.drawLine(at(0.2, 0.8), at(0.14, 0.9));
        p.drawLine(at(0.14, 0.9), at(0.32, 0.86));
    } else if (name == QLatin1String("doc.on.doc")) {
        p.drawRoundedRect(QRectF(at(0.3, 0.1), at(0.84, 0.72)), 0.08 * s, 0.08 * s);
        p.drawRoundedRect(QRectF(at(0.16, 0.28), at(0.68, 0.9)), 0.08 * s, 0.08 * s);
    } else if (name == QLatin1String("square.and.arrow.down")) {
        p.drawLine(at(0.5, 0.08), at(0.5, 0.6));
        p.drawLine(at(0.32, 0.44), at(0.5, 0.62));
        p.drawLine(at(0.68, 0.44), at(0.5, 0.62));
        // The top edge is left open from 0.34 to 0.66 for the arrow coming down at 0.5.
        QPainterPath tray;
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
        // Nothing has been painted at this point; symbolIcon takes false as the sign to ask the
        // theme.
        return false;
    }
    return true;
}

// The views ask for the same few icons at every refresh and paint, so each drawn icon is kept
// by what it was drawn from. The icons in use are a few hundred at most (the names times the
// palette's colours and the accents); should a view ever ask for many more, the set starts
// over rather than grow without end.
struct IconKey {
    QString name;
    quint64 color; // QRgba64, so nothing of the colour is lost to the key
    // The size asked for, not the pixels drawn: one entry holds the pixmaps of both scales.
    int size;
    bool operator==(const IconKey&) const = default;
};

// Hashes the same fields the defaulted comparison looks at, so equal keys have equal hashes. A
// field added to IconKey joins the comparison by itself but has to be added here by hand, or keys
// differing only in it will collide.
struct IconKeyHash {
    size_t operator()(const IconKey& key) const {
        return qHashMulti(0, key.name, key.color, key.size);
    }
};

constexpr size_t keptIcons = 1024;
// Null before the first icon and again after the application's clean-up, so it may only be used
// behind the check in symbolIcon.
std::unordered_map<IconKey, QIcon, IconKeyHash>* drawnIcons = nullptr;

} // namespace

QIcon symbolIcon(const QString& name, const QColor& color, int size) {
    if (!drawnIcons) {
        drawnIcons = new std::unordered_map<IconKey, QIcon, IconKeyHash>;
        // The pixmaps go with the application, before the graphics system they belong to.
        qAddPostRoutine([] {
            delete drawnIcons;
            // Back to null, so that a later request builds a new map rather than reaching into the
            // deleted one.
            drawnIcons = nullptr;
        });
    }
    IconKey key{name, quint64(color.rgba64()), size};
    if (const auto found = drawnIcons->find(key); found != drawnIcons->end())
        return found->second;
    QIcon icon;
    // An icon of 16 gets pixmaps of 16 and 32 pixels, and QIcon picks the one that suits the
    // screen.
    for (int scale : {1, 2}) {
        QPixmap pixmap(size * scale, size * scale);
        // A new pixmap's contents are undefined; the parts no stroke touches have to be made
        // transparent.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // In bands: many antialiased strokes across a row would otherwise wait on other
        // threads.
        bool drawn = false;
        // The symbol is drawn at its real pixel size, so the double scale is drawn anew with a
        // stroke to match, not enlarged. The callback reports through drawn, which is read right
        // after the painter ends.
        paintInBands(painter, QRectF(pixmap.rect()),
                     [&] { drawn = drawSymbol(painter, name, color, size * scale); });
        // The painter has to let go of the pixmap before the pixmap is changed and copied into the
        // icon.
        painter.end();
        if (!drawn)
            return QIcon::fromTheme(name);
        // Set only after drawing. A painter begun on a pixmap with ratio 2 would double the
        // coordinates again, and a drawing of 32 units would run out of its 32 pixels.
        pixmap.setDevicePixelRatio(scale);
        icon.addPixmap(pixmap);
    }
    // Checked before inserting, so the map never holds more than keptIcons entries. Icons already
    // handed out share their pixmap data and outlive the clearing.
    if (drawnIcons->size() >= keptIcons)
        drawnIcons->clear();
    drawnIcons->emplace(std::move(key), icon);
    return icon;
}

} // namespace parvane
