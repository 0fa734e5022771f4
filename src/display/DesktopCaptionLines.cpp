/*
 * Picks the end of a growing caption that fills at most a given number of lines. It typesets only
 * a tail of the text, enlarging it until it overflows the limit or can grow no further. On
 * overflow it searches for the earliest start that fits, moves that start to a natural break, and
 * breaks the lines again from there. All offsets are UTF-16 positions in the trimmed tail, not in
 * the caller's text.
 */
#include "display/DesktopCaptionLines.h"

#include "records/TranscriptLanguageRules.h"

#include <QList>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>
#include <unicode/uchar.h>

namespace parvane::DesktopCaptionLines {
namespace {

constexpr double widthMargin = 2;
constexpr double smallestWidth = 1;
// Extra characters on top of the estimate, so that the first tail usually overflows the limit and
// no second round is needed.
constexpr int slack = 24;
constexpr int shortestTail = 32;
constexpr int longestTail = 4096;

struct Line {
    int start;
    int length;
};

// Needs an offset inside the text. An unpaired surrogate is returned as it stands.
char32_t codePointAt(const QString& text, int offset) {
    const QChar c = text[offset];
    if (c.isHighSurrogate() && offset + 1 < text.size() && text[offset + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, text[offset + 1]);
    return c.unicode();
}

// The last code point of the text before `end`.
char32_t codePointBefore(const QString& text, int end) {
    const QChar c = text[end - 1];
    if (c.isLowSurrogate() && end >= 2 && text[end - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[end - 2], c);
    return c.unicode();
}

bool isWhite(char32_t c) {
    return QChar::isSpace(c);
}

// Covers any character with a Unicode numeric type, not just 0 to 9.
bool isNumeric(char32_t c) {
    return u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isSentenceMark(char32_t c) {
    switch (c) {
    case U'。':
    case U'！':
    case U'？':
    case U'.':
    case U'!':
    case U'?':
    case U'\n':
        return true;
    default:
        return false;
    }
}

// Weaker breaks than sentence marks; `alignedStart` falls back on them only when no sentence end
// is usable.
bool isClauseMark(char32_t c) {
    switch (c) {
    case U'，':
    case U'；':
    case U'：':
    case U'、':
    case U',':
    case U';':
    case U':':
        return true;
    default:
        return false;
    }
}

// The working text: the last `count` characters of the text, trimmed; `whole` tells whether
// that took the entire text.
QString tailOf(const QString& text, int count, bool& whole) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype position = text.size();
    for (int i = 0; i < count && position > 0; ++i) {
        position = finder.toPreviousBoundary();
        if (position < 0) {
            position = 0;
            break;
        }
    }
    // Set before trimming, so it tells whether the walk reached the start of the text, even if
    // white space is then removed.
    whole = position == 0;
    return text.mid(position).trimmed();
}

// The end offsets of the composed characters of the text, after a leading 0.
QList<int> characterBoundaries(const QString& text) {
    // Strictly ascending, from 0 to the length of the text; "ab" gives 0, 1, 2. The search and the
    // alignment choose their starts from these, so a start does not split a composed character.
    QList<int> bounds;
    bounds.reserve(text.size() + 1);
    bounds.append(0);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype position = 0;
    while (position < text.size()) {
        qsizetype next = finder.toNextBoundary();
        if (next <= position)
            next = position + 1;
        bounds.append(int(next));
        position = next;
    }
    return bounds;
}

// Breaks the same working text from many trial starts. It keeps references to the text and the
// typesetter, so both must outlive it.
class Collector {
public:
    Collector(const QString& text, CaptionTypesetter& typesetter, double width, int limit)
        : text_(text), typesetter_(typesetter), width_(width), limit_(limit),
          graphemes_(QTextBoundaryFinder::Grapheme, text) {}

    // Lines from `position` until the text ends or more than `limit` lines are held.
    QList<Line> collect(int position) {
        QList<Line> lines;
        const int length = int(text_.size());
        // Stops at `limit` + 1 lines, which is enough to show an overflow without breaking the
        // rest of the text.
        while (position < length && lines.size() <= limit_) {
            int k = typesetter_.suggestLineBreak(position, width_);
            // When not even one unit fits the width, a whole composed character is taken anyway,
            // so that each round moves forward.
            if (k < 1)
                k = composedLength(position);
            k = std::min(k, length - position);
            lines.append({position, k});
            position += k;
        }
        return lines;
    }

private:
    int composedLength(int position) {
        graphemes_.setPosition(position);
        const qsizetype next = graphemes_.toNextBoundary();
        return next > position ? int(next - position) : 1;
    }

    const QString& text_;
    CaptionTypesetter& typesetter_;
    double width_;
    int limit_;
    QTextBoundaryFinder graphemes_;
};

QStringList texts(const QString& text, const QList<Line>& lines) {
    QStringList out;
    out.reserve(lines.size());
    for (const Line& line : lines)
        out.append(text.mid(line.start, line.length).trimmed());
    return out;
}

// Moves a fitted start forward to a sentence end, else a clause mark, else past a cut word.
int alignedStart(const QString& text, const QList<int>& bounds, int fitted) {
    // Finds the last character that is neither white space nor punctuation. Breaks beyond it are
    // refused, because they would leave only marks to show. The last bound is the end of the text,
    // so the scan starts one before it.
    int lastContent = -1;
    for (qsizetype i = bounds.size() - 2; i >= 0; --i) {
        const char32_t c = codePointAt(text, bounds[i]);
        if (!isWhite(c) && !TranscriptLanguageRules::isPunctuation(c)) {
            lastContent = bounds[i];
            break;
        }
    }
    if (lastContent < 0)
        return fitted;

    int clause = -1;
    for (qsizetype i = 1; i + 1 < bounds.size(); ++i) {
        const int p = bounds[i];
        if (p < fitted)
            continue;
        if (p > lastContent)
            break;
        // In "ab, cd. ef" with a fitted start of 1, the comma gives the clause break 3, but the
        // scan goes on and returns the sentence break 7. A later sentence end beats an earlier
        // clause mark.
        const char32_t mark = codePointBefore(text, p);
        const bool sentence = isSentenceMark(mark);
        if (!sentence && !isClauseMark(mark))
            continue;
        // A full stop, comma or colon inside a number or a time of day is no break.
        if (mark < 0x80 && isNumeric(codePointAt(text, p)))
            continue;
        if (sentence)
            return p;
        if (clause < 0)
            clause = p;
    }
    if (clause >= 0)
        return clause;

    // Without a usable mark, the word around `fitted` decides. In "hello world" a fitted start of
    // 2 lies inside the first word, so the start moves to 5. It stays at `fitted` when it cuts no
    // word or when no content would remain after the cut one.
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    qsizetype position = 0;
    qsizetype wordStart = -1;
    while (position < text.size()) {
        const QTextBoundaryFinder::BoundaryReasons reasons = words.boundaryReasons();
        if (reasons & QTextBoundaryFinder::StartOfItem)
            wordStart = position;
        qsizetype next = words.toNextBoundary();
        if (next < 0)
            break;
        if (wordStart >= 0 && (words.boundaryReasons() & QTextBoundaryFinder::EndOfItem)) {
            const qsizetype wordEnd = next;
            if (wordEnd > fitted) {
                if (wordStart >= fitted)
                    return fitted;
                if (lastContent >= wordEnd)
                    return int(wordEnd);
                return fitted;
            }
            wordStart = -1;
        }
        position = next;
    }
    return fitted;
}

} // namespace

QStringList recent(const QString& text, double width, const CaptionLineMeasurer& font, int limit) {
    if (text.isEmpty() || !std::isfinite(width) || width <= 0 || limit < 1)
        return {};
    const double usable = std::max(width - widthMargin, smallestWidth);
    // Estimates a character as half the point size wide. A width of 402 at 20 points gives 40
    // characters a line, and 2 lines give 2 × 40 + 24 = 104. A low guess only costs another round.
    const double perLine = std::ceil(2 * usable / font.pointSize());
    const double estimate = double(limit) * perLine + slack;
    int n = int(std::clamp(estimate, double(shortestTail), double(longestTail)));

    for (;;) {
        bool whole = false;
        const QString working = tailOf(text, n, whole);
        if (working.isEmpty())
            return {};
        const std::unique_ptr<CaptionTypesetter> typesetter = font.typesetter(working);
        Collector collector(working, *typesetter, usable, limit);
        const QList<Line> all = collector.collect(0);
        // The tail did not overflow, so more text might still fit. It is doubled, say from 104 to
        // 208, until it covers the whole text or reaches `longestTail`; then all its lines are
        // returned without alignment.
        if (all.size() <= limit) {
            if (whole || n == longestTail)
                return texts(working, all);
            n = std::min(2 * n, longestTail);
            continue;
        }

        const QList<int> bounds = characterBoundaries(working);
        // Binary search for the first boundary from which the rest fits, relying on a later start
        // not needing more lines. Start 0 is already known to overflow, and the last boundary
        // leaves no text and so always fits.
        qsizetype lo = 1;
        if (bounds.size() > 2) {
            qsizetype hi = bounds.size() - 1;
            while (lo < hi) {
                const qsizetype mid = (lo + hi) / 2;
                if (collector.collect(bounds[mid]).size() > limit)
                    lo = mid + 1;
                else
                    hi = mid;
            }
        }
        const int fitted = bounds[std::min(lo, bounds.size() - 1)];
        // The aligned start is never before `fitted`, so alignment can only shorten what is shown.
        const int start = alignedStart(working, bounds, fitted);

        // A break leaves the space after it in front. Skipping it here keeps it from taking up
        // width on the first line, which trimming the finished line could not undo.
        int first = start;
        while (first < working.size() && isWhite(codePointAt(working, first)))
            first += QChar::requiresSurrogates(codePointAt(working, first)) ? 2 : 1;
        if (first >= working.size())
            return {};
        return texts(working, collector.collect(first));
    }
}

} // namespace parvane::DesktopCaptionLines
