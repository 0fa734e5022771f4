/*
 * Paints the sign-in views' own buttons and symbols, and turns base64 text into an image under
 * strict checks. The painted colours are mostly mixed from the palette's WindowText and Window
 * roles through `blend`, so they follow a light or dark palette. `ChoiceRow` draws its icon and
 * chevron with `accountSymbol`. Size hints and paint events use the same margins and fonts
 * separately, so a change to one has to be made in the other.
 */
#include "account/views/SignInWidgets.h"

#include <QBuffer>
#include <QByteArray>
#include <QFontMetrics>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QStyleOptionFocusRect>
#include <QWidget>
#include <cmath>

namespace parvane {
namespace {

// Mixes each channel, alpha included: `t` of 0 gives `a` and 1 gives `b`. `t` is not clamped, so
// callers keep it within that range.
QColor blend(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(
        float(a.redF() * (1 - t) + b.redF() * t), float(a.greenF() * (1 - t) + b.greenF() * t),
        float(a.blueF() * (1 - t) + b.blueF() * t), float(a.alphaF() * (1 - t) + b.alphaF() * t));
}

} // namespace

// Black text on a white window gives 0.42 in each channel, a grey of about 107 out of 255.
QColor fadedTextColor(const QPalette& palette) {
    return blend(palette.color(QPalette::WindowText), palette.color(QPalette::Window), 0.42);
}

// The pixmap holds two device pixels per logical one, so size 22 gives 44 by 44 pixels. The ratio
// is set before the painter starts, which lets the drawing code work in logical sizes. An unknown
// name gives a fully transparent pixmap.
QPixmap accountSymbol(const QString& name, const QColor& color, int size) {
    const qreal ratio = 2;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size, size); // draw in a unit square
    // The pen width is in the scaled unit square too: 0.09 comes to about 2 logical pixels at size
    // 22.
    QPen pen(color, 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (name == u"chevron.left") {
        p.drawPolyline(QPolygonF{{0.62, 0.2}, {0.34, 0.5}, {0.62, 0.8}});
    } else if (name == u"chevron.right") {
        p.drawPolyline(QPolygonF{{0.38, 0.2}, {0.66, 0.5}, {0.38, 0.8}});
    } else if (name == u"exclamationmark.circle") {
        p.drawEllipse(QRectF(0.08, 0.08, 0.84, 0.84));
        p.drawLine(QPointF(0.5, 0.28), QPointF(0.5, 0.56));
        p.setPen(QPen(color, 0.12, Qt::SolidLine, Qt::RoundCap));
        p.drawPoint(QPointF(0.5, 0.72));
    } else if (name == u"key") {
        p.drawEllipse(QRectF(0.1, 0.12, 0.36, 0.36));
        p.drawLine(QPointF(0.4, 0.42), QPointF(0.86, 0.88));
        p.drawLine(QPointF(0.7, 0.72), QPointF(0.8, 0.62));
        p.drawLine(QPointF(0.79, 0.81), QPointF(0.88, 0.72));
    } else if (name == u"envelope") {
        p.drawRoundedRect(QRectF(0.08, 0.22, 0.84, 0.58), 0.08, 0.08);
        p.drawPolyline(QPolygonF{{0.1, 0.26}, {0.5, 0.56}, {0.9, 0.26}});
    } else if (name == u"person.crop.circle.fill") {
        // A filled circle with the person cut out of it (curves are drawn, not combined, so
        // they stay smooth at any size).
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(0, 0, 1, 1));
        QPainterPath circle;
        // The shoulders' ellipse reaches down to 1.22, past the unit square. Clipping to a circle
        // 0.02 inside the filled one stops the cut-out short of the edge and leaves a thin rim of
        // colour.
        circle.addEllipse(QRectF(0.02, 0.02, 0.96, 0.96));
        p.setClipPath(circle);
        // Clear makes pixels transparent instead of painting over them, so whatever lies behind
        // the symbol shows through the person.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.drawEllipse(QRectF(0.335, 0.19, 0.33, 0.33));
        p.drawEllipse(QRectF(0.17, 0.6, 0.66, 0.62));
    }
    return pixmap;
}

std::optional<QImage> imageFromBase64(const QString& base64) {
    // The service's encoding is standard, padded base64 without line breaks; anything else is
    // not an image of the service's.
    if (base64.isEmpty() || base64.size() % 4 != 0)
        return std::nullopt;
    // Checked before the Latin-1 conversion, which would replace characters it cannot hold.
    for (QChar c : base64)
        if (c.unicode() > 0x7F)
            return std::nullopt;
    // Without the abort option the decoder would skip foreign characters and return whatever was
    // left. It does accept missing padding, hence the check on the length above.
    const auto decoded =
        QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    // The buffer reads from `bytes` without copying it, so `bytes` has to outlive both the buffer
    // and the reader.
    QByteArray bytes = decoded.decoded;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // The size is asked for before the pixels are decoded, so a picture reported as too large is
    // refused without the memory for it. Both sides have the same limit, so a quarter turn applied
    // later makes no difference.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > 4096 || size.height() > 4096))
        return std::nullopt;
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

PrimaryButton::PrimaryButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    spin_.setInterval(80);
    connect(&spin_, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees at 80 ms make a full turn in just under a second.
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

// Returning early on an unchanged value keeps repeated calls from restarting the timer, which
// would put off its next tick.
void PrimaryButton::setBusy(bool busy) {
    if (busy_ == busy)
        return;
    busy_ = busy;
    if (busy)
        spin_.start();
    else
        spin_.stop();
    update();
}

// The 48 spare pixels also hold the spinner and its gap, 22 together, so turning busy does not
// change the width and needs no new layout.
QSize PrimaryButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text()) + 48, metrics.height() + 20);
}

QSize PrimaryButton::minimumSizeHint() const {
    return sizeHint();
}

void PrimaryButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette().color(QPalette::WindowText);
    const QColor paper = palette().color(QPalette::Window);
    QColor fill = isEnabled() ? ink : blend(ink, paper, 0.65);
    if (isEnabled() && isDown())
        fill = blend(ink, paper, 0.2);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
    }

    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text());
    const int spinner = busy_ ? 14 : 0, gap = busy_ ? 8 : 0;
    // Centres spinner, gap and title as one group. With a width of 300 and a title of 80, a busy
    // button has its ring at 99 and its title at 121, leaving 99 on the right.
    const int left = (width() - textWidth - spinner - gap) / 2;
    if (busy_) {
        const QRectF ring(left, (height() - spinner) / 2.0, spinner, spinner);
        p.setPen(QPen(paper, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Angles are in sixteenths of a degree and count anticlockwise, so the negated start makes
        // the three-quarter arc turn clockwise. The ring is inset by half the pen width to keep
        // the stroke inside its 14 pixels.
        p.drawArc(ring.adjusted(1, 1, -1, -1), -angle_ * 16, 270 * 16);
    }
    p.setPen(paper);
    p.setFont(font());
    p.drawText(QRect(left + spinner + gap, 0, textWidth + 2, height()), Qt::AlignVCenter, text());
}

// The detail line exists only as paint, so the accessible description is what carries it to
// assistive technology.
ChoiceRow::ChoiceRow(const QString& title, const QString& detail, const QString& icon,
                     QWidget* parent)
    : QAbstractButton(parent), detail_(detail), icon_(icon) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(title);
    setAccessibleDescription(detail);
}

// The 36 is 18 pixels above and below the two text lines, and 5 is the gap between them.
QSize ChoiceRow::sizeHint() const {
    QFont headline = font();
    headline.setWeight(QFont::DemiBold);
    QFont caption = font();
    caption.setPointSizeF(font().pointSizeF() * 0.85);
    const int height = QFontMetrics(headline).height() + 5 + QFontMetrics(caption).height() + 36;
    return QSize(300, height);
}

void ChoiceRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette().color(QPalette::WindowText);
    QColor panel = blend(palette().color(QPalette::Window), ink, isDown() ? 0.16 : 0.07);
    p.setPen(Qt::NoPen);
    p.setBrush(panel);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 11, 11);
    }

    // In a row 400 wide the icon takes 18 to 40 and the text starts at 54 with 300 pixels, ending
    // at 354; the chevron follows at 368 and leaves 18 at the right edge.
    const int inset = 18, iconSize = 22, spacing = 14;
    p.drawPixmap(inset, (height() - iconSize) / 2, accountSymbol(icon_, ink, iconSize));
    const QPixmap chevron =
        accountSymbol(QStringLiteral("chevron.right"), fadedTextColor(palette()), 14);
    p.drawPixmap(width() - inset - 14, (height() - 14) / 2, chevron);

    QFont headline = font();
    headline.setWeight(QFont::DemiBold);
    QFont caption = font();
    caption.setPointSizeF(font().pointSizeF() * 0.85);
    const QFontMetrics headMetrics(headline), captionMetrics(caption);
    const int textLeft = inset + iconSize + spacing;
    const int textWidth = width() - textLeft - spacing - 14 - inset;
    const int block = headMetrics.height() + 5 + captionMetrics.height();
    const int top = (height() - block) / 2;
    p.setFont(headline);
    p.setPen(ink);
    // Texts too long for the row are cut with an ellipsis and never wrapped, so the height from
    // `sizeHint` holds for any wording.
    p.drawText(QRect(textLeft, top, textWidth, headMetrics.height()), Qt::AlignLeft,
               headMetrics.elidedText(text(), Qt::ElideRight, textWidth));
    p.setFont(caption);
    p.setPen(fadedTextColor(palette()));
    p.drawText(QRect(textLeft, top + headMetrics.height() + 5, textWidth, captionMetrics.height()),
               Qt::AlignLeft, captionMetrics.elidedText(detail_, Qt::ElideRight, textWidth));
}

} // namespace parvane
