/*
 * Breaks plain text into a limited number of lines and paints them itself in place of QLabel's
 * drawing. sizeHint, heightForWidth and paintEvent take their lines from layoutAt, so the height
 * asked for matches what is drawn. The cached layouts are mutable because these const queries fill
 * them.
 */
#include "widgets/LineLimitedLabel.h"

#include "widgets/TextLines.h"

#include <QFontMetrics>
#include <QPainter>
#include <cmath>

namespace parvane {
namespace {

// Wider than any text a label shows on one line.
constexpr int unbounded = 1 << 20;

} // namespace

LineLimitedLabel::LineLimitedLabel(const QString& text, int maximumLines, QWidget* parent)
    : QLabel(text, parent), maximumLines_(std::max(maximumLines, 1)) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The reference points into `cache`, so its contents change when the same cache is next laid out
// for another width, text or font.
const LineLimitedLabel::Lines& LineLimitedLabel::layoutAt(int width, Lines& cache) const {
    // Margins wider than the label would give a negative width here.
    width = std::max(width, 1);
    const QString content = text();
    // Comparing text and font on each call means setText and setFont need no invalidation of their
    // own.
    if (cache.width == width && cache.text == content && cache.font == font())
        return cache;
    TextLines laid = TextLines::layOut(content, font(), width, maximumLines_);
    cache =
        Lines{width,       content,     font(), std::move(laid.shown), std::move(laid.baselines),
              laid.height, laid.natural};
    return cache;
}

QStringList LineLimitedLabel::linesAt(int width) const {
    const QMargins margins = contentsMargins();
    return layoutAt(width - margins.left() - margins.right()).shown;
}

int LineLimitedLabel::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const Lines& lines = layoutAt(width - margins.left() - margins.right());
    // Rounded up, so a fractional height such as 33.2 gets 34 pixels and the last line is not
    // clipped.
    return int(std::ceil(lines.height)) + margins.top() + margins.bottom();
}

QSize LineLimitedLabel::sizeHint() const {
    // As wide as its longest line unbroken (as laid out, in the fonts it is drawn in), within
    // reason; as tall as it is at that width.
    const Lines& free = layoutAt(unbounded, unbounded_);
    // With an "x" 7 pixels wide the limit is 560: a 900-pixel line gets 560 and the height it
    // wraps to.
    const int limit = QFontMetrics(font()).horizontalAdvance(QLatin1Char('x')) * 80;
    const QMargins margins = contentsMargins();
    const int natural = int(std::ceil(free.natural));
    if (natural > limit) {
        // Margins are added because heightForWidth takes them off again before laying out.
        const int width = limit + margins.left() + margins.right();
        return {width, heightForWidth(width)};
    }
    // At its own longest line's width the text breaks as it does unbounded.
    return {natural + margins.left() + margins.right(),
            int(std::ceil(free.height)) + margins.top() + margins.bottom()};
}

QSize LineLimitedLabel::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    // Four "x" widths at most, and one line high, so a layout may squeeze the label well below its
    // size hint.
    return {std::min(sizeHint().width(), metrics.horizontalAdvance(QLatin1Char('x')) * 4 +
                                             margins.left() + margins.right()),
            metrics.height() + margins.top() + margins.bottom()};
}

void LineLimitedLabel::paintEvent(QPaintEvent*) {
    const QRect area = contentsRect();
    const Lines& lines = layoutAt(area.width());
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    // drawText takes the y of the baseline, not of the line's top.
    for (qsizetype i = 0; i < lines.shown.size(); ++i)
        painter.drawText(QPointF(area.left(), area.top() + lines.baselines[i]), lines.shown[i]);
}

} // namespace parvane
