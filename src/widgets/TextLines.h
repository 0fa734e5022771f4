#pragma once

#include <QFont>
#include <QList>
#include <QPointF>
#include <QStringList>

class QPainter;

namespace parvane {

/// At most a given number of lines of plain text, laid out at a width in the fonts they are
/// drawn in: a Chinese run in a Latin font comes from a fallback font that is taller than the
/// font asked for, and each line is as tall as what it holds, so no descender or tall glyph is
/// cut off. Text without a break opportunity wraps at any character; line feeds start new
/// lines. A text that goes on past the last line shows its end as "…" on that line.
///
/// Only the start of a long text is laid out (as much as the lines can hold), so the cost of a
/// layout does not grow with the text. Used from the main thread (fonts).
struct TextLines {
    QStringList shown;      ///< each line as drawn, the last with its "…" when the text goes on
    QList<qreal> baselines; ///< each line's baseline, from the top of the first line
    qreal height = 0;       ///< the lines' height together
    qreal natural = 0;      ///< the widest line, as laid out
    bool cut = false;       ///< the text goes on past the last line

    static TextLines layOut(const QString& text, const QFont& font, int width, int maximumLines);

    /// Draws the lines with the top of the first at `topLeft`, in the painter's pen.
    void draw(QPainter* painter, const QPointF& topLeft, const QFont& font) const;
};

} // namespace parvane
