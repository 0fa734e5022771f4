#pragma once

#include <QLabel>
#include <QStringList>

namespace parvane {

/// A label of plain text that wraps at its width and shows at most a given number of lines; a
/// text that goes on past the last line shows its end as "…" on that line, so nothing is cut
/// off without a sign. Its height at a width is that of the lines it shows there, each as tall as
/// its text in the fonts it is drawn in (a Chinese line from a fallback font included), so no line
/// is clipped and a one-line text takes one line. Line feeds in the text start new lines. Main
/// thread.
class LineLimitedLabel : public QLabel {
public:
    LineLimitedLabel(const QString& text, int maximumLines, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    /// The lines shown at `width`, as drawn (the last one with its "…" when the text goes on).
    QStringList linesAt(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Lines {
        int width = -1;
        QString text;
        QFont font;
        QStringList shown;
        QList<qreal> baselines;
        qreal height = 0;
        // The widest line shown, as laid out.
        qreal natural = 0;
    };

    /// The lines at `width` (in the contents rectangle), laid out again only when the width, the
    /// text or the font differs from those `cache` holds.
    const Lines& layoutAt(int width, Lines& cache) const;
    const Lines& layoutAt(int width) const { return layoutAt(width, lines_); }

    const int maximumLines_;
    // The layout at the width asked last, and the one without a width limit (the size hint's),
    // kept apart so that a layout pass asking both lays the text out once for each.
    mutable Lines lines_;
    mutable Lines unbounded_;
};

} // namespace parvane
