#include "display/views/WrappedLineStarts.h"

#include "display/views/LayoutInputs.h"

#include <QTextLayout>
#include <algorithm>

namespace parvane {
namespace {

// Characters laid out at once; a window that holds too few lines is doubled.
constexpr int windowSize = 2048;
// The last lines of a window are laid out again with the next one, and a change lays out
// again from this many lines before the line it touches.
constexpr int marginLines = 2;

bool separator(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator;
}

} // namespace

void WrappedLineStarts::setText(const QString& text) {
    setText(text, LayoutInputs::commonPrefix(text_, text));
}

void WrappedLineStarts::setText(const QString& text, qsizetype same) {
    same = std::min({same, text.size(), text_.size()});
    if (same == text.size() && same == text_.size())
        return;
    text_ = text;
    shown_.truncate(same);
    shown_ += QStringView(text).mid(same);
    for (qsizetype i = same; i < shown_.size(); ++i)
        if (separator(shown_[i]))
            shown_[i] = QLatin1Char(' ');
    complete_ = false;
    if (same == 0 || starts_.empty()) {
        starts_.clear();
        return;
    }
    // The line that holds the last unchanged character, then back by the margin.
    const qsizetype holding =
        std::upper_bound(starts_.begin(), starts_.end(), int(same) - 1) - starts_.begin() - 1;
    const qsizetype kept = std::max<qsizetype>(0, holding - marginLines);
    starts_.resize(size_t(kept) + 1);
}

void WrappedLineStarts::setFont(const QFont& font) {
    if (LayoutInputs::sameFont(font, font_))
        return;
    font_ = font;
    forget();
}

void WrappedLineStarts::setTextOption(const QTextOption& option) {
    if (LayoutInputs::sameTextOption(option, option_))
        return;
    option_ = option;
    forget();
}

void WrappedLineStarts::setWidth(int width) {
    width = std::max(width, 1);
    if (width == width_)
        return;
    width_ = width;
    forget();
}

void WrappedLineStarts::forget() {
    starts_.clear();
    complete_ = false;
}

int WrappedLineStarts::startFrom(int position) {
    const int size = int(shown_.size());
    if (position <= 0)
        return 0;
    if (position >= size)
        return size;
    while (!complete_ && (starts_.empty() || starts_.back() < position))
        extend();
    const auto found = std::lower_bound(starts_.begin(), starts_.end(), position);
    return found == starts_.end() ? size : *found;
}

void WrappedLineStarts::extend() {
    const int size = int(shown_.size());
    if (starts_.empty())
        starts_.push_back(0);
    const int position = starts_.back();
    int window = windowSize;
    for (;;) {
        int end = size - position <= window ? size : position + window;
        if (end < size && shown_[end - 1].isHighSurrogate())
            ++end;
        QTextLayout layout(shown_.mid(position, end - position), font_);
        layout.setTextOption(option_);
        layout.setCacheEnabled(false);
        layout.beginLayout();
        std::vector<int> lines;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width_);
            lines.push_back(line.textStart());
        }
        layout.endLayout();
        if (end == size) {
            for (size_t i = 1; i < lines.size(); ++i)
                starts_.push_back(position + lines[i]);
            complete_ = true;
            return;
        }
        // The last lines may end where the window was cut, not where the text breaks.
        if (int(lines.size()) <= marginLines) {
            window *= 2;
            continue;
        }
        const size_t used = lines.size() - marginLines;
        for (size_t i = 1; i <= used; ++i)
            starts_.push_back(position + lines[i]);
        return;
    }
}

} // namespace parvane
