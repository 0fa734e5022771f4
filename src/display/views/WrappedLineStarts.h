#pragma once

#include <QFont>
#include <QString>
#include <QTextOption>
#include <vector>

namespace parvane {

/// Where the lines of a long wrapped text start, as one layout of the whole text breaks them,
/// found from the text's start only as far as they are asked for. A long text shown as rows of
/// its pieces (the full text of a transcript column) ends each row where one of its lines
/// ends, so the rows read as one paragraph, while only the text up to the rows looked at is
/// laid out.
///
/// Lines are broken greedily, so a line depends only on the text from its own start to the next
/// break after it: the text is laid out in windows of a few thousand characters, and the last
/// lines of a window, which may end where the window was cut, are laid out again with the next.
/// A change of the text keeps the starts before the line it touches, less two (a word may now
/// fit on the line above). Line feeds and other line separators count as spaces, as wherever
/// caption text is shown. Used from one thread (it lays out text).
class WrappedLineStarts {
public:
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

    /// The first line start at or after `position`; the text's length when no line starts
    /// there. Lays the text out as far as that line.
    int startFrom(int position);
    /// The position up to which the starts are known without laying anything out: every line
    /// start at or before it is known (0 after a change at the start, or of the width).
    int known() const {
        return starts_.empty() ? 0 : (complete_ ? int(text_.size()) : starts_.back());
    }
    /// Whether `startFrom(position)` would lay nothing out.
    bool knows(int position) const {
        return complete_ || (!starts_.empty() && starts_.back() >= position);
    }

    /// Whether every line start of the text is known.
    bool complete() const { return complete_ || text_.isEmpty(); }
    /// Lays out the next few thousand characters after the last known start (to know the starts
    /// ahead of being asked, between events).
    void layOutMore() {
        if (!complete())
            extend();
    }

private:
    void forget();
    /// Lays out the next window after the last known start.
    void extend();

    QString text_;
    QString shown_; ///< `text_` with line separators as spaces
    QFont font_;
    QTextOption option_;
    int width_ = 1;
    std::vector<int> starts_; ///< ascending; starts with 0 once anything is known
    bool complete_ = false;   ///< every start of the text is known
};

} // namespace parvane
