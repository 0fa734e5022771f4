#include "display/views/WrappedLineStarts.h"

#include "display/views/LayoutInputs.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <algorithm>

namespace parvane {
namespace {

// Characters laid out at once; a window that holds too few lines is doubled.
constexpr int windowSize = 2048;
// The last lines of a window are laid out again with the next one, and a change lays out
// again from this many lines before the line it touches.
constexpr int marginLines = 2;
// How far past the last known line start a position may lie and still be reached by laying
// the lines out further; beyond this its lines are laid out from the caller's anchor.
constexpr int reach = 2 * windowSize;

bool separator(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator;
}

} // namespace

WrappedLineStarts::WrappedLineStarts() {
    runs_.push_back(Run{{0}, false});
}

void WrappedLineStarts::setText(const QString& text) {
    setText(text, LayoutInputs::commonPrefix(text_, text));
}

void WrappedLineStarts::setText(const QString& text, qsizetype same) {
    same = std::min({same, text.size(), text_.size()});
    if (same == text.size() && same == text_.size()) {
        unchanged_ = int(text.size());
        return;
    }
    text_ = text;
    // A text without line separators (the usual one) is laid out as it is, without a copy.
    const auto tail = QStringView(text).mid(same);
    const bool separated = std::any_of(tail.begin(), tail.end(), separator);
    if (shownIsText_ && !separated) {
        shown_ = text;
    } else {
        if (shownIsText_)
            shown_ = shown_.left(same); // its own copy
        else
            shown_.truncate(same);
        shown_ += tail;
        for (qsizetype i = same; i < shown_.size(); ++i)
            if (separator(shown_[i]))
                shown_[i] = QLatin1Char(' ');
        shownIsText_ = false;
    }
    if (same == 0) {
        runs_.assign(1, Run{{0}, false});
        unchanged_ = 0;
        return;
    }
    // The run that holds the last unchanged character keeps its starts before the line that
    // holds it, less the margin; the runs after it go. A change further past the run's last
    // known start than any line reaches (a draft at the end of a long text, far below a jump)
    // leaves every start it knows.
    const int last = int(same) - 1;
    runs_.resize(runAt(last) + 1);
    Run& run = runs_.back();
    if (last <= run.starts.back() + reach) {
        const qsizetype holding =
            std::upper_bound(run.starts.begin(), run.starts.end(), last) - run.starts.begin() - 1;
        run.starts.resize(size_t(std::max<qsizetype>(0, holding - marginLines)) + 1);
    }
    run.closed = false;
    unchanged_ = run.starts.back();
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
    runs_.assign(1, Run{{0}, false});
    unchanged_ = 0;
    corrected_.reset();
    ++forgetting_;
    laidOutCharacters_ = 0;
    laidOutLines_ = 0;
    laidOutHeight_ = 0;
}

size_t WrappedLineStarts::runAt(int position) const {
    const auto after =
        std::upper_bound(runs_.begin(), runs_.end(), position,
                         [](int at, const Run& run) { return at < run.starts.front(); });
    return size_t(std::max<qsizetype>(1, after - runs_.begin()) - 1);
}

int WrappedLineStarts::endOf(size_t index) const {
    return index + 1 < runs_.size() ? runs_[index + 1].starts.front() : int(shown_.size());
}

bool WrappedLineStarts::knows(int position) const {
    const Run& first = runs_.front();
    return position <= first.starts.back() || position >= shown_.size() ||
           (runs_.size() == 1 && first.closed);
}

bool WrappedLineStarts::complete() const {
    return shown_.isEmpty() || (runs_.size() == 1 && runs_.front().closed);
}

int WrappedLineStarts::startFrom(int position, int anchor) {
    const int size = int(shown_.size());
    if (position <= 0)
        return 0;
    if (position >= size)
        return size;
    anchor = std::clamp(anchor, 0, position);
    if (anchor > 0 && shown_[anchor].isLowSurrogate() && shown_[anchor - 1].isHighSurrogate())
        --anchor;
    for (;;) {
        const size_t index = runAt(position);
        const Run& run = runs_[index];
        if (run.starts.back() >= position)
            return *std::lower_bound(run.starts.begin(), run.starts.end(), position);
        if (run.closed)
            return endOf(index);
        if (position - run.starts.back() <= reach || anchor <= run.starts.back()) {
            extend(index);
            continue;
        }
        // Far beyond the lines known before it: its lines are laid out from the anchor, as if
        // one started there, until the lines from the text's start come by.
        runs_.insert(runs_.begin() + qsizetype(index) + 1, Run{{anchor}, false});
    }
}

void WrappedLineStarts::layOutMore() {
    if (complete())
        return;
    Run& first = runs_.front();
    if (first.closed) {
        // Its last line was ended at the next run's anchor, which the positions after that
        // line's start were given.
        correct(first.starts.back() + 1, runs_[1].starts.front());
        first.closed = false;
    }
    extend(0, true);
}

void WrappedLineStarts::extend(size_t index, bool through) {
    const int from = runs_[index].starts.back();
    const int to = through ? int(shown_.size()) : endOf(index);
    bool reached = false;
    const std::vector<int> found = layOutWindow(from, to, &reached);
    Run& run = runs_[index];
    run.starts.insert(run.starts.end(), found.begin(), found.end());
    run.closed = reached;
    if (through)
        overtake(reached);
}

std::vector<int> WrappedLineStarts::layOutWindow(int from, int to, bool* reached) {
    int window = windowSize;
    for (;;) {
        int end = to - from <= window ? to : from + window;
        if (end < to && shown_[end - 1].isHighSurrogate())
            ++end;
        QTextLayout layout(shown_.mid(from, end - from), font_);
        layout.setTextOption(option_);
        layout.setCacheEnabled(false);
        layout.beginLayout();
        std::vector<int> lines;
        std::vector<double> heights;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width_);
            lines.push_back(line.textStart());
            heights.push_back(line.height());
        }
        layout.endLayout();
        // The last lines may end where the window was cut, not where the text breaks.
        if (end < to && int(lines.size()) <= marginLines) {
            window *= 2;
            continue;
        }
        *reached = end == to;
        const size_t used = *reached ? lines.size() : lines.size() - marginLines;
        laidOutLines_ += double(used);
        laidOutCharacters_ += *reached ? double(end - from) : double(lines[used]);
        for (size_t i = 0; i < used; ++i)
            laidOutHeight_ += heights[i];
        std::vector<int> starts;
        for (size_t i = 1; i < lines.size() && (*reached || i <= used); ++i)
            starts.push_back(from + lines[i]);
        return starts;
    }
}

void WrappedLineStarts::overtake(bool atEnd) {
    Run& first = runs_.front();
    while (runs_.size() > 1) {
        Run& next = runs_[1];
        const int anchor = next.starts.front();
        const int known = first.starts.back();
        if (anchor > known) {
            // The text's lines have reached its end before this run's anchor (within its last
            // line): the runs left answer nothing the text's lines do not.
            if (!atEnd)
                return;
            correct(anchor, endOf(1));
            runs_.erase(runs_.begin() + 1);
            continue;
        }
        // Where a start of the text's lines is one of the run's, the two share every line
        // from there on.
        const auto passed = std::lower_bound(first.starts.begin(), first.starts.end(), anchor);
        const auto met = std::find_if(passed, first.starts.end(), [&](int start) {
            return std::binary_search(next.starts.begin(), next.starts.end(), start);
        });
        if (met != first.starts.end()) {
            const int at = *met;
            const auto after = std::upper_bound(next.starts.begin(), next.starts.end(), known);
            first.starts.insert(first.starts.end(), after, next.starts.end());
            // Its last line ends where the run's did (at the next run's anchor, or at the
            // text's end).
            if (!atEnd)
                first.closed = next.closed;
            atEnd = atEnd || (next.closed && runs_.size() == 2);
            correct(anchor, at);
            runs_.erase(runs_.begin() + 1);
            continue;
        }
        // Passed without meeting: the run's starts up to there go.
        const auto kept = std::upper_bound(next.starts.begin(), next.starts.end(), known);
        if (kept == next.starts.end()) {
            correct(anchor, next.closed ? endOf(1) : next.starts.back());
            runs_.erase(runs_.begin() + 1);
            continue;
        }
        correct(anchor, *kept);
        next.starts.erase(next.starts.begin(), kept);
        return;
    }
}

void WrappedLineStarts::correct(int from, int to) {
    if (corrected_) {
        from = std::min(from, corrected_->first);
        to = std::max(to, corrected_->second);
    }
    corrected_ = std::make_pair(from, to);
}

double WrappedLineStarts::charactersPerLine() {
    if (laidOutLines_ == 0 && !shown_.isEmpty() && !runs_.front().closed)
        extend(0);
    if (laidOutLines_ == 0)
        return std::max(1.0, width_ / std::max(1.0, QFontMetricsF(font_).averageCharWidth()));
    return std::max(1.0, laidOutCharacters_ / laidOutLines_);
}

double WrappedLineStarts::lineHeight() {
    if (laidOutLines_ == 0)
        charactersPerLine();
    return laidOutLines_ == 0 ? QFontMetricsF(font_).height() : laidOutHeight_ / laidOutLines_;
}

} // namespace parvane
