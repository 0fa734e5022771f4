#include "ai/MarkdownLinkTail.h"

#include "ai/MarkdownEscapes.h"

namespace parvane {
namespace {

// How deeply parentheses may nest in a link address. Without a bound, every "](" of a text like
// "[a](" repeated would scan the rest of the text once.
constexpr int maxAddressNesting = 16;

using MarkdownEscapes::isAsciiPunctuation;

} // namespace

// For every position, where a link address running through it could first end (white space, a
// control character or an unescaped ")"; the text's size when nowhere), and the number of
// unescaped "(" before it. Escapes are read from the start of the text: an address starts after
// a "(" or white space, never inside an escape, so each address reads them the same way.
void MarkdownLinkTail::indexAddressStops() {
    indexed_ = true;
    const qsizetype size = s_.size();
    addressStops_.assign(size_t(size) + 1, size);
    opens_.assign(size_t(size) + 1, 0);
    bool escaped = false;
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = s_[i];
        const bool plain = !escaped;
        escaped = plain && c == u'\\' && i + 1 < size && isAsciiPunctuation(s_[i + 1]);
        opens_[size_t(i) + 1] = opens_[size_t(i)] + (plain && c == u'(' ? 1 : 0);
        if (c.isSpace() || c.unicode() < 0x20 || (plain && c == u')'))
            addressStops_[size_t(i)] = i;
    }
    for (qsizetype i = size - 1; i >= 0; --i)
        if (addressStops_[size_t(i)] == size)
            addressStops_[size_t(i)] = addressStops_[size_t(i) + 1];
}

bool MarkdownLinkTail::read(qsizetype from, QString& address, qsizetype& end) {
    const qsizetype size = s_.size();
    if (from >= size || s_[from] != u'(')
        return false;
    qsizetype i = from + 1;
    auto skipSpace = [&] {
        while (i < size && s_[i].isSpace())
            ++i;
    };
    skipSpace();
    QString raw;
    if (i < size && s_[i] == u'<') {
        ++i;
        const qsizetype start = i;
        while (i < size && s_[i] != u'>' && s_[i] != u'\n' && s_[i] != u'<') {
            if (s_[i] == u'\\' && i + 1 < size && isAsciiPunctuation(s_[i + 1]))
                ++i;
            ++i;
        }
        if (i >= size || s_[i] != u'>')
            return false;
        raw = MarkdownEscapes::unescaped(s_, start, i);
        ++i;
    } else {
        // From one place where the address may end to the next (white space, a control
        // character, an unescaped ")"), counting the "(" between them from the index: a text of
        // many unclosed tails costs a step per ")", not one per character.
        if (!indexed_)
            indexAddressStops();
        int depth = 0;
        const qsizetype start = i;
        for (qsizetype at = start;;) {
            const qsizetype stop = addressStops_[size_t(at)];
            depth += opens_[size_t(stop)] - opens_[size_t(at)];
            if (depth > maxAddressNesting)
                return false;
            i = stop;
            if (stop >= size || s_[stop] != u')' || depth == 0)
                break;
            --depth;
            at = stop + 1;
        }
        if (depth != 0)
            return false;
        raw = MarkdownEscapes::unescaped(s_, start, i);
    }
    const qsizetype afterAddress = i;
    skipSpace();
    if (i < size && i > afterAddress && (s_[i] == u'"' || s_[i] == u'\'' || s_[i] == u'(')) {
        const QChar close = s_[i] == u'(' ? QChar(u')') : s_[i];
        const bool parenthesised = s_[i] == u'(';
        ++i;
        while (i < size && s_[i] != close) {
            // A title in parentheses holds no unescaped "(": without this, a text of unclosed
            // titles would have each of them scanned to the end.
            if (parenthesised && s_[i] == u'(')
                return false;
            if (s_[i] == u'\\' && i + 1 < size)
                ++i;
            ++i;
        }
        if (i >= size)
            return false;
        ++i;
        skipSpace();
    }
    if (i >= size || s_[i] != u')')
        return false;
    address = raw;
    end = i + 1;
    return true;
}

} // namespace parvane
