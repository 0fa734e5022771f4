#include "display/views/ParagraphLayout.h"

#include "display/views/LayoutInputs.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace parvane {
namespace {

// Characters laid out at once when laying out a long text from scratch; a window that holds
// too few lines is doubled.
constexpr int windowSize = 2048;
// A change lays out again from this many lines before the line it touches, so a word that
// now fits on the line above is pulled up.
constexpr int marginLines = 2;
// A block keeps its first lines only when that leaves more than this many; a shorter rest is
// laid out again with the changed lines, so small blocks do not pile up at the end.
constexpr int smallestKept = 8;
// Where the lines of a block's layout that belong to the next block are put: below any view,
// and after its own lines, as a layout expects its lines in order from the top.
constexpr double awayY = 1e7;

void putAway(QTextLayout& layout, int from) {
    for (int i = from; i < layout.lineCount(); ++i)
        layout.lineAt(i).setPosition(QPointF(0, awayY));
}

// Caption text keeps only glyphs: line breaks inside it become spaces.
void appendDisplayable(QString& out, QStringView text) {
    const qsizetype from = out.size();
    out += text;
    for (qsizetype i = from; i < out.size(); ++i) {
        const QChar c = out[i];
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            out[i] = QLatin1Char(' ');
    }
}

} // namespace

ParagraphLayout::ParagraphLayout() = default;
ParagraphLayout::~ParagraphLayout() = default;

void ParagraphLayout::setText(const QString& text) {
    const qsizetype same = LayoutInputs::commonPrefix(text_, text);
    if (same == text.size() && same == text_.size())
        return;
    text_ = text;
    shown_.truncate(same);
    appendDisplayable(shown_, QStringView(text).mid(same));
    dirtyFrom_ = dirtyFrom_ < 0 ? int(same) : std::min(dirtyFrom_, int(same));
}

void ParagraphLayout::invalidate() {
    dirtyFrom_ = 0;
}

void ParagraphLayout::setFont(const QFont& font) {
    if (LayoutInputs::sameFont(font, font_))
        return;
    font_ = font;
    invalidate();
}

void ParagraphLayout::setTextOption(const QTextOption& option) {
    if (LayoutInputs::sameTextOption(option, option_))
        return;
    option_ = option;
    invalidate();
}

void ParagraphLayout::setWidth(int width) {
    width = std::max(width, 1);
    if (width == width_)
        return;
    width_ = width;
    invalidate();
}

void ParagraphLayout::setExtraLineSpacing(double spacing) {
    if (spacing == spacing_)
        return;
    spacing_ = spacing;
    invalidate();
}

void ParagraphLayout::ensure() const {
    if (dirtyFrom_ < 0)
        return;
    const int changed = dirtyFrom_;
    dirtyFrom_ = -1;
    if (changed == 0 || blocks_.empty()) {
        blocks_.clear();
        changedTop_ = 0;
        layOutFrom(0, 0);
        return;
    }
    // The line that holds the last unchanged character, then back by the margin.
    const int kept = changed - 1;
    int block = int(blocks_.size()) - 1;
    while (block > 0 && blocks_[block].start > kept)
        --block;
    int line = blocks_[block].lines - 1;
    while (line > 0 &&
           blocks_[block].start + blocks_[block].layout->lineAt(line).textStart() > kept)
        --line;
    line -= marginLines;
    while (line < 0 && block > 0) {
        --block;
        line += blocks_[block].lines;
    }
    line = std::max(line, 0);
    Block& from = blocks_[block];
    int position = from.start;
    double top = from.top;
    if (line <= smallestKept) {
        blocks_.erase(blocks_.begin() + block, blocks_.end());
    } else {
        const QTextLine last = from.layout->lineAt(line - 1);
        putAway(*from.layout, line);
        from.lines = line;
        from.height = last.y() + last.height();
        position = from.start + from.layout->lineAt(line).textStart();
        top = from.top + from.height + spacing_;
        blocks_.erase(blocks_.begin() + block + 1, blocks_.end());
    }
    changedTop_ = top;
    layOutFrom(position, top);
}

void ParagraphLayout::layOutFrom(int position, double top) const {
    const int size = int(shown_.size());
    int window = windowSize;
    while (position < size) {
        int end = size - position <= window ? size : position + window;
        if (end < size && shown_[end - 1].isHighSurrogate())
            ++end;
        auto layout = std::make_unique<QTextLayout>(shown_.mid(position, end - position), font_);
        layout->setTextOption(option_);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        double y = 0;
        int count = 0;
        for (;;) {
            QTextLine line = layout->createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width_);
            if (count > 0)
                y += spacing_;
            line.setPosition(QPointF(0, y));
            y += line.height();
            ++count;
        }
        layout->endLayout();
        int used = count;
        if (end < size) {
            // The last lines of a window may end where the window was cut, not where the
            // text breaks; they are laid out again with the next window.
            if (count <= marginLines) {
                window *= 2;
                continue;
            }
            used = count - marginLines;
        }
        if (used == 0)
            break;
        Block block;
        block.start = position;
        block.lines = used;
        block.top = top;
        const QTextLine last = layout->lineAt(used - 1);
        block.height = last.y() + last.height();
        position = end < size ? position + layout->lineAt(used).textStart() : size;
        putAway(*layout, used);
        top += block.height + spacing_;
        block.layout = std::move(layout);
        blocks_.push_back(std::move(block));
    }
}

double ParagraphLayout::height() const {
    ensure();
    if (blocks_.empty())
        return QFontMetricsF(font_).height();
    return blocks_.back().top + blocks_.back().height;
}

int ParagraphLayout::lineCount() const {
    ensure();
    int count = 0;
    for (const Block& block : blocks_)
        count += block.lines;
    return count;
}

double ParagraphLayout::changedTop() const {
    ensure();
    return changedTop_;
}

int ParagraphLayout::blockAt(double y) const {
    auto it = std::upper_bound(blocks_.begin(), blocks_.end(), y,
                               [](double value, const Block& block) { return value < block.top; });
    return std::max(0, int(it - blocks_.begin()) - 1);
}

void ParagraphLayout::draw(QPainter* painter, const QPointF& origin,
                           const QList<QTextLayout::FormatRange>& formats,
                           const QRectF& clip) const {
    ensure();
    if (blocks_.empty())
        return;
    int first = 0;
    int last = int(blocks_.size()) - 1;
    // Glyphs may reach a little beyond their line (tall accents, deep descenders), so the
    // blocks next to the area are drawn too.
    const double reach = 2 * QFontMetricsF(font_).height();
    if (!clip.isNull()) {
        first = blockAt(clip.top() - origin.y() - reach);
        last = blockAt(clip.bottom() - origin.y() + reach);
    }
    for (int i = first; i <= last; ++i) {
        const Block& block = blocks_[size_t(i)];
        const int end =
            i + 1 < int(blocks_.size()) ? blocks_[size_t(i) + 1].start : int(shown_.size());
        QList<QTextLayout::FormatRange> local;
        for (const QTextLayout::FormatRange& format : formats) {
            const int from = std::max(format.start, block.start);
            const int to = std::min(format.start + format.length, end);
            if (to > from)
                local.append({from - block.start, to - from, format.format});
        }
        const QPointF at = origin + QPointF(0, block.top);
        // The lines put away are outside this area, so the layout passes over them.
        const QRectF area = clip.isNull() ? QRectF(at.x() - width_, at.y() - reach, 3.0 * width_,
                                                   block.height + 2 * reach)
                                          : clip;
        block.layout->draw(painter, at, local, area);
    }
}

int ParagraphLayout::cursorAt(const QPointF& point) const {
    ensure();
    if (blocks_.empty())
        return 0;
    const Block& block = blocks_[size_t(blockAt(point.y()))];
    const double y = point.y() - block.top;
    for (int i = 0; i < block.lines; ++i) {
        const QTextLine line = block.layout->lineAt(i);
        if (y < line.y() + line.height() || i == block.lines - 1)
            return block.start + line.xToCursor(point.x());
    }
    return block.start;
}

} // namespace parvane
