#pragma once

#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <QTextOption>
#include <memory>
#include <vector>

class QPainter;

namespace parvane {

/// A wrapped paragraph of plain text laid out in blocks of whole lines, so that changing its
/// end (a live transcript whose draft is rewritten many times a second, or that grows by a
/// sentence) lays out again only the last lines, not the whole text.
///
/// Lines are broken greedily from the start of each line, so a line depends only on the text
/// from its own start up to the next break after it. A change therefore lays out again from
/// two lines before the line it touches; the lines before stay as they are and come out the
/// same as in one layout of the whole text. Used from one thread (it holds text layouts).
class ParagraphLayout {
public:
    ParagraphLayout();
    ~ParagraphLayout();
    ParagraphLayout(const ParagraphLayout&) = delete;
    ParagraphLayout& operator=(const ParagraphLayout&) = delete;

    /// The text to lay out. Line feeds, carriage returns and line and paragraph separators
    /// are shown as spaces, as everywhere caption text is shown.
    void setText(const QString& text);
    const QString& text() const { return text_; }
    /// Font, options, width and spacing: each change lays out the whole text again.
    void setFont(const QFont& font);
    void setTextOption(const QTextOption& option);
    void setWidth(int width);
    void setExtraLineSpacing(double spacing);
    int width() const { return width_; }

    /// The laid-out height: the lines, with the extra spacing between them; one line of the
    /// font for an empty text.
    double height() const;
    int lineCount() const;
    /// The top of the first line laid out by the last change (0 after a full layout).
    double changedTop() const;

    /// Draws the lines that meet `clip` (all of them when it is null) with their top-left at
    /// `origin`; `formats` are ranges of the whole text.
    void draw(QPainter* painter, const QPointF& origin,
              const QList<QTextLayout::FormatRange>& formats, const QRectF& clip = {}) const;
    /// The text position nearest to a point, in layout coordinates.
    int cursorAt(const QPointF& point) const;

private:
    struct Block {
        int start = 0;  // position of its first line in the text
        int lines = 0;  // the lines of `layout` that belong to the paragraph
        double top = 0; // top of its first line
        double height = 0;
        std::unique_ptr<QTextLayout> layout; // may hold a few more lines, which are not shown
    };
    void invalidate();
    void ensure() const;
    void layOutFrom(int position, double top) const;
    int blockAt(double y) const;

    QString text_;
    QString shown_;
    QFont font_;
    QTextOption option_;
    int width_ = 1;
    double spacing_ = 0;
    mutable std::vector<Block> blocks_;
    mutable int dirtyFrom_ = 0; // first changed position, or -1 when laid out
    mutable double changedTop_ = 0;
};

} // namespace parvane
