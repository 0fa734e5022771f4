/*
 * Splits the user's keyword text into a list and finds those keywords in a caption. Both caption
 * and keyword pass through the same folding, so the search itself is a plain substring search on
 * folded text. Folding can change the length, so a position map is kept alongside and each hit is
 * translated back to the original text.
 */
#include "display/CaptionKeywords.h"

#include <QSet>
#include <QTextBoundaryFinder>

namespace parvane {
namespace {

bool isSeparator(QChar c) {
    switch (c.unicode()) {
    case u',':
    case u'，':
    case u';':
    case u'；':
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// A text folded for searching (case folded, combining marks removed) together with, for each
// folded code unit, the range of the original text it came from.
struct Folded {
    // The two lists below run parallel to this text, with one element for each of its code units.
    QString text;
    QList<int> from; // original start of each folded unit
    QList<int> to;   // original end of each folded unit
};

Folded fold(const QString& text) {
    Folded out;
    out.text.reserve(text.size());
    // Folded per user-perceived character, so a match always covers whole characters (a
    // letter with its combining accents).
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype i = 0; i < text.size();) {
        graphemes.setPosition(i);
        qsizetype next = graphemes.toNextBoundary();
        // Forces progress when the finder reports no further boundary, so that the loop ends.
        if (next <= i)
            next = i + 1;
        // Decomposing splits "é" into "e" and an accent, so that the accent can be dropped as a
        // mark on its own.
        const QString piece = text.mid(i, next - i).normalized(QString::NormalizationForm_D);
        QString kept;
        for (qsizetype k = 0; k < piece.size(); ++k) {
            const QChar c = piece[k];
            // Half of a surrogate pair has no useful category of its own, so both halves are kept
            // unexamined.
            if (c.isLowSurrogate() || c.isHighSurrogate()) {
                kept += c;
                continue;
            }
            if (c.category() == QChar::Mark_NonSpacing || c.category() == QChar::Mark_Enclosing)
                continue;
            kept += c;
        }
        kept = kept.toCaseFolded();
        // Each folded unit records the whole character it came from. An "e" followed by a
        // combining accent at the start of the text folds to one unit with the range 0 to 2.
        for (QChar c : std::as_const(kept)) {
            out.text += c;
            out.from.append(int(i));
            out.to.append(int(next));
        }
        i = next;
    }
    return out;
}

QString foldKeyword(const QString& keyword) {
    return fold(keyword).text;
}

} // namespace

QStringList captionKeywords(const QString& text) {
    QStringList result;
    QSet<QString> seen;
    qsizetype start = 0;
    // Reads `start` by reference, so the loop must move `start` only after calling it. A CR LF
    // pair produces an empty piece, which is dropped here.
    auto take = [&](qsizetype end) {
        const QString piece = text.mid(start, end - start).trimmed();
        if (piece.isEmpty())
            return;
        const QString lower = piece.toLower();
        if (seen.contains(lower))
            return;
        seen.insert(lower);
        result.append(piece);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isSeparator(text[i])) {
            take(i);
            start = i + 1;
        }
    }
    // The last piece has no separator after it and is taken here.
    take(text.size());
    return result;
}

QList<KeywordRange> keywordRanges(const QString& text, const QStringList& keywords) {
    QList<KeywordRange> ranges;
    if (keywords.isEmpty() || text.isEmpty())
        return ranges;
    const Folded haystack = fold(text);
    for (const QString& keyword : keywords) {
        const QString needle = foldKeyword(keyword);
        // A keyword made only of combining marks folds to nothing. Searching for it would match
        // without moving `from` forward, and the loop would not end.
        if (needle.isEmpty())
            continue;
        qsizetype from = 0;
        while (from < haystack.text.size()) {
            const qsizetype found = haystack.text.indexOf(needle, from);
            if (found < 0)
                break;
            // For "resume" in "My Résumé" the hit is at 3 and its last unit at 8, which map back
            // to the range from 3 to 9, so start 3 and length 6.
            const qsizetype last = found + needle.size() - 1;
            const int start = haystack.from[found];
            const int end = haystack.to[last];
            ranges.append({start, end - start});
            from = found + needle.size();
        }
    }
    return ranges;
}

} // namespace parvane
