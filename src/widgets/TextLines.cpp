#include "widgets/TextLines.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>

namespace parvane {
namespace {

const QChar ellipsis(0x2026);

// The characters a line of `width` pixels can hold: every drawn glyph is at least a pixel
// wide, and a few marks that take no room of their own may sit on them.
qsizetype lineBound(int width) {
    return 2 * qsizetype(std::min(width, 1 << 13)) + 16;
}

} // namespace

TextLines TextLines::layOut(const QString& text, const QFont& font, int width, int maximumLines) {
    width = std::max(width, 1);
    maximumLines = std::max(maximumLines, 1);
    TextLines lines;

    // A line feed of the text is a forced break of one paragraph-like layout. Beyond what the
    // lines can hold the text is not laid out.
    const qsizetype bound = lineBound(width) * maximumLines;
    QString flow = text.left(bound + 1);
    flow.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flow, font);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(false);
    layout.beginLayout();
    qreal top = 0;
    int end = 0;
    int lastStart = 0;
    for (int i = 0; i < maximumLines; ++i) {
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
    lines.height = top;
    // The text goes on past the last line: that line shows the rest of its paragraph, cut
    // with "…", and ends with "…" anyway when more paragraphs follow.
    if (end < text.size() && !lines.shown.isEmpty()) {
        lines.cut = true;
        QString rest = flow.mid(lastStart, lineBound(width));
        const qsizetype feed = rest.indexOf(QChar::LineSeparator);
        if (feed >= 0) {
            rest.truncate(feed);
            while (!rest.isEmpty() && rest.back().isSpace())
                rest.chop(1);
            rest += ellipsis;
        }
        const QString last = QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
        lines.shown.back() = last;
    }
    return lines;
}

void TextLines::draw(QPainter* painter, const QPointF& topLeft, const QFont& font) const {
    painter->setFont(font);
    for (qsizetype i = 0; i < shown.size(); ++i)
        painter->drawText(QPointF(topLeft.x(), topLeft.y() + baselines[i]), shown[i]);
}

} // namespace parvane
