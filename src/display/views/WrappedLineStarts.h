#pragma once

#include <QFont>
#include <QString>
#include <QTextOption>
#include <optional>
#include <utility>
#include <vector>

namespace parvane {

/// Where the lines of a long wrapped text start, as one layout of the whole text breaks them,
/// found only where they are asked for. A long text shown as rows of its pieces (the full text
/// of a transcript column) ends each row where one of its lines ends, so the rows read as one
/// paragraph, while only the text of the rows looked at is laid out.
///
/// Lines are broken greedily, so a line depends only on the text from its own start to the next
/// break after it: the text is laid out in windows of a few thousand characters, and the last
/// lines of a window, which may end where the window was cut, are laid out again with the next.
///
/// The lines are known for certain from the text's start on, as far as they were laid out. A
/// position far beyond that (a jump into the middle of a long text) is not made to wait for
/// every line before it: its lines are laid out from an anchor the caller names shortly before
/// it, as if a line started there, and stand in for the lines of the whole text until those
/// come by (`layOutMore`, between events). Where the lines from the start meet a line start of
/// such a run, the run's lines from there on are the text's own (greedy lines that share a
/// start share every later one); what they pass without meeting is corrected, and
/// `takeCorrected` tells which positions' answers changed. Only `layOutMore` changes an answer
/// given before; `startFrom` never does.
///
/// A change of the text keeps the starts before the line it touches, less two (a word may now
/// fit on the line above). Line feeds and other line separators count as spaces, as wherever
/// caption text is shown. Used from one thread (it lays out text).
class WrappedLineStarts {
public:
    WrappedLineStarts();

    void setText(const QString& text);
    /// The same, where the caller knows that the first `same` characters of `text` are those
    /// of the text before (so a long text that changed at its end is not compared again).
    void setText(const QString& text, qsizetype same);
    /// Font, options and width: each change forgets every start.
    void setFont(const QFont& font);
    void setTextOption(const QTextOption& option);
    void setWidth(int width);
    int width() const { return width_; }
    const QString& text() const { return text_; }
    /// Counts the changes that forgot every start (of the font, the options or the width).
    quint64 forgetting() const { return forgetting_; }

    /// The first line start at or after `position`; the text's length when no line starts
    /// there. Lays the text out as far as that line: from the lines known before it, or, where
    /// those end far before it, from `anchor` (at or before `position`) as if a line started
    /// there.
    int startFrom(int position, int anchor);
    /// The same, laid out from the lines known before it however far they are.
    int startFrom(int position) { return startFrom(position, 0); }
    /// After the last `setText`: every position up to this one has the first line start at or
    /// after it that it had before the change.
    int unchangedUpTo() const { return unchanged_; }

    /// Whether the first line start at or after `position` is known for certain without laying
    /// anything out.
    bool knows(int position) const;
    /// Whether every line start of the text is known for certain.
    bool complete() const;
    /// Whether some answers come from lines laid out from an anchor, which the text's own
    /// lines have not reached yet.
    bool standsIn() const { return runs_.size() > 1; }
    /// Lays out the next few thousand characters of the text's lines from its start (to know
    /// them ahead of being asked, between events), correcting the stand-in lines they pass.
    void layOutMore();
    /// The positions whose first line start at or after them may have changed since the last
    /// call, from the first to the last; none when no answer changed.
    std::optional<std::pair<int, int>> takeCorrected() { return std::exchange(corrected_, {}); }

    /// The characters of a line and its height (without extra spacing), on average over what
    /// has been laid out; the first window of the text is laid out when nothing has been.
    double charactersPerLine();
    double lineHeight();

private:
    /// Lines laid out from one anchor: the text's own from its start (the first run), stand-ins
    /// elsewhere. A run ends where the next one begins.
    struct Run {
        std::vector<int> starts; ///< ascending, from the anchor on
        /// The last line ends at the next run's anchor, or at the text's end when there is
        /// none: every start up to there is known.
        bool closed = false;
    };
    void forget();
    /// The run that holds `position`: the last whose anchor is at or before it.
    size_t runAt(int position) const;
    /// Where run `index` ends: the next run's anchor, or the text's end.
    int endOf(size_t index) const;
    /// Lays out the next window of run `index`; with `through`, the first run's lines go on past
    /// the runs after it (and correct them) instead of ending at the next one.
    void extend(size_t index, bool through = false);
    /// Lays out `shown_` from `from` up to `to` at most (a cut there when before the end);
    /// the starts after `from` that do not depend on the cut, and whether the layout reached `to`.
    std::vector<int> layOutWindow(int from, int to, bool* reached);
    /// The first run's lines have passed the anchors of the runs after it (`atEnd`: they reached
    /// the text's end): the runs they meet join them, the rest are dropped, and what the
    /// dropped lines answered is corrected.
    void overtake(bool atEnd);
    void correct(int from, int to);

    QString text_;
    QString shown_;           ///< `text_` with line separators as spaces
    bool shownIsText_ = true; ///< `shown_` is `text_` itself (it holds no separator)
    QFont font_;
    QTextOption option_;
    int width_ = 1;
    std::vector<Run> runs_; ///< by anchor; the first one's anchor is 0
    int unchanged_ = 0;
    quint64 forgetting_ = 0;
    std::optional<std::pair<int, int>> corrected_;
    // What the laid-out lines came to, for estimates.
    double laidOutCharacters_ = 0;
    double laidOutLines_ = 0;
    double laidOutHeight_ = 0;
};

} // namespace parvane
