#include "widgets/LineLimitedLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace parvane {
namespace {

const QChar ellipsis(0x2026);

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

const LineLimitedLabel::Lines& LineLimitedLabel::layoutAt(int width, Lines& cache) const {
    width = std::max(width, 1);
    const QString content = text();
    if (cache.width == width && cache.text == content && cache.font == font())
        return cache;
    Lines lines{width, content, font(), {}, {}, 0, 0};

    // A line feed of the text is a forced break of one paragraph-like layout.
    QString flow = content;
    flow.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flow, lines.font);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal top = 0;
    int end = 0;
    int lastStart = 0;
    for (int i = 0; i < maximumLines_; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, top));
        lastStart = line.textStart();
        end = line.textStart() + line.textLength();
        QString shown = flow.mid(line.textStart(), line.textLength());
        while (!shown.isEmpty() && (shown.back().isSpace() || shown.back() == QChar::LineSeparator))
            shown.chop(1);
        lines.shown.append(shown);
        lines.baselines.append(top + line.ascent());
        lines.natural = std::max(lines.natural, line.naturalTextWidth());
        top += line.height();
    }
    layout.endLayout();
    // The text goes on past the last line: that line shows the rest of its paragraph, cut
    // with "…", and ends with "…" anyway when more paragraphs follow.
    if (end < flow.size() && !lines.shown.isEmpty()) {
        QString rest = flow.mid(lastStart);
        const qsizetype feed = rest.indexOf(QChar::LineSeparator);
        if (feed >= 0) {
            rest.truncate(feed);
            while (!rest.isEmpty() && rest.back().isSpace())
                rest.chop(1);
            rest += ellipsis;
        }
        lines.shown.back() = QFontMetrics(lines.font).elidedText(rest, Qt::ElideRight, width);
    }
    lines.height = top;
    cache = std::move(lines);
    return cache;
}

QStringList LineLimitedLabel::linesAt(int width) const {
    const QMargins margins = contentsMargins();
    return layoutAt(width - margins.left() - margins.right()).shown;
}

int LineLimitedLabel::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const Lines& lines = layoutAt(width - margins.left() - margins.right());
    return int(std::ceil(lines.height)) + margins.top() + margins.bottom();
}

QSize LineLimitedLabel::sizeHint() const {
    // As wide as its longest line unbroken (as laid out, in the fonts it is drawn in), within
    // reason; as tall as it is at that width.
    const Lines& free = layoutAt(unbounded, unbounded_);
    const int limit = QFontMetrics(font()).horizontalAdvance(QLatin1Char('x')) * 80;
    const QMargins margins = contentsMargins();
    const int natural = int(std::ceil(free.natural));
    if (natural > limit) {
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
    for (qsizetype i = 0; i < lines.shown.size(); ++i)
        painter.drawText(QPointF(area.left(), area.top() + lines.baselines[i]), lines.shown[i]);
}

} // namespace parvane
