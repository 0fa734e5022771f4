/*
 * Draws one caption as a stack of child widgets over a card painted by hand. A free function works
 * out the heights of the parts from a value and a width alone, so the height a list asks for in
 * advance and the placement of the real children come from the same numbers. Setting a value fills
 * the children, announces a new size and places the parts at once; a resize just places them
 * again. Measuring and placing must keep the same conditions for which parts exist, or the
 * children drift off the card.
 */
#include "display/views/CaptionBubbles.h"

#include "display/views/CaptionFonts.h"
#include "display/views/CaptionLabel.h"
#include "records/TranscriptLanguageRules.h"
#include "widgets/SecondaryText.h"
#include "widgets/SymbolIcon.h"
#include "workspace/InterfaceText.h"

#include <QDateTime>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace parvane {
namespace {

constexpr int outerSpacing = 7;
constexpr int itemSpacing = 6;
constexpr int horizontalPadding = 16;
constexpr int verticalPadding = 11;
constexpr double cornerRadius = 14;

QFont timeFont() {
    return systemFont(11);
}
QFont sourceFont() {
    return systemFont(11, QFont::Medium);
}
QFont placeholderFont() {
    return systemFont(13);
}

int lineOf(const QFont& font) {
    return int(std::ceil(QFontMetricsF(font).height()));
}

// Hours and minutes of the caption time in the local calendar.
QString clockTime(Date time) {
    const QTime t = time.toDateTime().time();
    return QString::asprintf("%02d:%02d", t.hour(), t.minute());
}

struct Geometry {
    int cardWidth = 0;
    int timeHeight = 0;
    int sourceHeight = 0;
    int translationHeight = 0; // translation or placeholder
    int originalHeight = 0;
    int cardTop = 0;
    int height = 0;
};

Geometry measure(const CaptionBubbles& v, int width) {
    Geometry g;
    // An infinite maximum takes the whole offered width, and a finite one caps it. With 800
    // offered and 640 allowed, the card is 640 wide and its inner width is 640 - 2 * 16 = 608.
    const double wanted =
        std::isfinite(v.maximumWidth) ? std::min<double>(width, v.maximumWidth) : double(width);
    g.cardWidth = std::max(0, int(std::floor(wanted)));
    const int inner = std::max(1, g.cardWidth - 2 * horizontalPadding);
    if (v.time) {
        g.timeHeight = lineOf(timeFont());
        g.cardTop = g.timeHeight + outerSpacing;
    }
    int content = 0;
    int items = 0;
    if (v.source) {
        g.sourceHeight = std::max(lineOf(sourceFont()), 14);
        content += g.sourceHeight;
        ++items;
    }
    if (!v.translation.isEmpty()) {
        g.translationHeight =
            CaptionLabel::heightFor(v.translation, displayFont(v.typeface, v.size, true), inner);
    } else if (!v.live) {
        g.translationHeight = CaptionLabel::heightFor(L("暂无译文"), placeholderFont(), inner);
    }
    // A live caption without a translation has height 0 here, so it takes neither a row nor a gap.
    if (g.translationHeight > 0) {
        content += g.translationHeight;
        ++items;
    }
    g.originalHeight = CaptionLabel::heightFor(
        v.original, displayFont(v.typeface, CaptionBubbleView::originalSize(v.size), false), inner);
    content += g.originalHeight;
    ++items;
    // Gaps lie between rows only. The original is always counted, so items is at least 1; rows of
    // 14, 30 and 20 give 64 + 2 * 6 = 76, and the padding brings the card to 98.
    content += itemSpacing * (items - 1);
    g.height = g.cardTop + content + 2 * verticalPadding;
    return g;
}

} // namespace

// Below a size of about 26.4 the minimum wins: size 20 gives 10.6 and so 14, while size 30 gives
// 15.9.
double CaptionBubbleView::originalSize(double size) {
    return std::max(size * 0.53, 14.0);
}

CaptionBubbleView::CaptionBubbleView(QWidget* parent) : QWidget(parent) {
    timeLabel_ = new CaptionLabel(this);
    timeLabel_->setSingleLine(true);
    timeLabel_->setCaptionFont(timeFont());
    sourceLine_ = new QWidget(this);
    auto* sourceLayout = new QHBoxLayout(sourceLine_);
    sourceLayout->setContentsMargins(0, 0, 0, 0);
    sourceLayout->setSpacing(4);
    sourceIcon_ = new QLabel(sourceLine_);
    sourceText_ = new QLabel(sourceLine_);
    sourceText_->setTextFormat(Qt::PlainText);
    sourceText_->setFont(sourceFont());
    sourceLayout->addWidget(sourceIcon_);
    sourceLayout->addWidget(sourceText_);
    sourceLayout->addStretch();
    translation_ = new CaptionLabel(this);
    placeholder_ = new QLabel(this);
    placeholder_->setTextFormat(Qt::PlainText);
    placeholder_->setFont(placeholderFont());
    placeholder_->setWordWrap(true);
    original_ = new CaptionLabel(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(L("字幕"));
    applyColors();
    // Passes the member to itself: the accents are then equal, so the shortcut in setValue is not
    // taken and the default value goes through the full setup.
    setValue(value_);
}

void CaptionBubbleView::setValue(const CaptionBubbles& value) {
    // The accent only fills a live card: nothing is measured or laid out again for it.
    CaptionBubbles sameAccent = value;
    sameAccent.accent = value_.accent;
    if (value.accent != value_.accent && sameAccent == value_) {
        value_.accent = value.accent;
        // A finished card is filled from the palette, so its new accent is stored without a
        // repaint.
        if (value_.live)
            update();
        return;
    }
    value_ = value;
    timeLabel_->setVisible(value.time.has_value());
    if (value.time)
        timeLabel_->setText(clockTime(*value.time));
    sourceLine_->setVisible(value.source.has_value());
    if (value.source) {
        drawSourceIcon();
        sourceText_->setText(label(*value.source));
    }
    translation_->setVisible(!value.translation.isEmpty());
    translation_->setText(value.translation);
    translation_->setCaptionFont(displayFont(value.typeface, value.size, true));
    // CaptionLabel keeps its old ranges when its text changes, so they are computed again from the
    // new text here.
    translation_->setHighlights(keywordRanges(value.translation, value.keywords));
    placeholder_->setVisible(value.translation.isEmpty() && !value.live);
    placeholder_->setText(L("暂无译文"));
    original_->setText(value.original);
    original_->setCaptionFont(displayFont(value.typeface, originalSize(value.size), false));
    original_->setHighlights(keywordRanges(value.original, value.keywords));
    updateGeometry();
    // Placed here as well as on resize, because a new value can leave the widget's size unchanged
    // and then no resize event comes.
    place();
    update();
}

int CaptionBubbleView::heightFor(const CaptionBubbles& value, int width) {
    return measure(value, width).height;
}

QSize CaptionBubbleView::sizeHint() const {
    const int width = std::isfinite(value_.maximumWidth) ? int(value_.maximumWidth) : 640;
    return QSize(width, heightFor(value_, width));
}

void CaptionBubbleView::place() {
    const Geometry g = measure(value_, width());
    card_ = QRect(0, g.cardTop, g.cardWidth, g.height - g.cardTop);
    if (value_.time)
        timeLabel_->setGeometry(0, 0, g.cardWidth, g.timeHeight);
    // Has to match the inner width used in measure(), or the text would wrap differently from the
    // height reserved for it.
    const int inner = std::max(1, g.cardWidth - 2 * horizontalPadding);
    int y = g.cardTop + verticalPadding;
    if (value_.source) {
        sourceLine_->setGeometry(horizontalPadding, y, inner, g.sourceHeight);
        y += g.sourceHeight + itemSpacing;
    }
    if (!value_.translation.isEmpty()) {
        translation_->setGeometry(horizontalPadding, y, inner, g.translationHeight);
        y += g.translationHeight + itemSpacing;
    } else if (!value_.live) {
        placeholder_->setGeometry(horizontalPadding, y, inner, g.translationHeight);
        y += g.translationHeight + itemSpacing;
    }
    original_->setGeometry(horizontalPadding, y, inner, g.originalHeight);
}

void CaptionBubbleView::resizeEvent(QResizeEvent*) {
    place();
}

void CaptionBubbleView::applyColors() {
    const QColor secondary = secondaryColor(palette());
    timeLabel_->setColor(secondary);
    original_->setColor(secondary);
    translation_->setColor(palette().color(QPalette::WindowText));
    // The two QLabels take their colour from a palette of their own. Having that role set, they no
    // longer inherit it from this view, so a theme change has to run this again.
    QPalette muted = palette();
    muted.setColor(QPalette::WindowText, secondary);
    placeholder_->setPalette(muted);
    sourceText_->setPalette(muted);
}

void CaptionBubbleView::drawSourceIcon() {
    if (!value_.source)
        return;
    // The symbol set keeps each drawn icon, so the same source and colour give the same
    // picture: setting the one already shown is skipped.
    const QPixmap picture =
        symbolIcon(icon(*value_.source), secondaryColor(palette()), 12).pixmap(12, 12);
    if (sourceIcon_->pixmap().cacheKey() != picture.cacheKey())
        sourceIcon_->setPixmap(picture);
}

void CaptionBubbleView::changeEvent(QEvent* event) {
    // A new palette changes colours only: the texts keep their layout.
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
        drawSourceIcon();
        update();
    }
    QWidget::changeEvent(event);
}

void CaptionBubbleView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    QColor fill = value_.live ? value_.accent : palette().color(QPalette::Base);
    if (value_.live)
        fill.setAlphaF(0.13f);
    // A changed text inside the card (a draft being rewritten) lies well away from the rounded
    // edge: there the card is plain fill, and the outline need not be drawn again.
    const int corner = int(std::ceil(cornerRadius));
    // The inset of 14 at the sides clears the rounded corners, and 2 at top and bottom clears the
    // outline. For a card of 640 by 100 at the origin, repaints within x 14 to 625 and y 2 to 97
    // take this path.
    if (card_.adjusted(corner, 2, -corner, -2).contains(event->region().boundingRect())) {
        painter.fillRect(event->rect(), fill);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    // Moved in by half a pixel so that the outline, one pixel wide and centred on the path, fills
    // whole pixels and stays inside the card.
    const QRectF card = QRectF(card_).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, cornerRadius, cornerRadius);
    painter.fillPath(shape, fill);
    QColor border = palette().color(QPalette::WindowText);
    border.setAlphaF(0.08f);
    painter.setPen(QPen(border, 1));
    painter.drawPath(shape);
}

} // namespace parvane
