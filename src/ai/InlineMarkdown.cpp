#include "ai/InlineMarkdown.h"

#include "ai/MarkdownEscapes.h"
#include "ai/MarkdownLinkTail.h"
#include "platform/WebAddress.h"

#include <QUrl>
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

namespace parvane::InlineMarkdown {
namespace {

constexpr int none = -1;

// One piece of the parsed text: literal text (a range of the parser's output buffer), or a run
// of emphasis delimiters still waiting for its partner. Delimiter items are linked in text
// order while they are on the stack. Items hold no strings of their own, so a text of many
// small pieces costs no allocation per piece.
struct Item {
    int start = 0; ///< the literal text: `length` characters of the buffer from here
    int length = 0;
    int link = none;     ///< index of the item's address in the parser's links, or none
    int previous = none; ///< neighbours on the delimiter stack
    int next = none;
    int count = 0;             ///< delimiters left in the run
    std::uint8_t original = 0; ///< the run's length as written, modulo 3
    std::uint8_t styles = StyledText::plain;
    char16_t marker = 0; ///< the delimiter run's character; 0 for literal text
    bool canOpen = false;
    bool canClose = false;
    bool stacked = false;

    bool delimiter() const { return marker != 0; }
};

// A style given to the items from `first` up to (not including) `last`.
struct Span {
    int first;
    int last;
    unsigned style;
};

struct Bracket {
    int item;             ///< the "[" text item
    int delimitersBefore; ///< the delimiter stack's top when the bracket was seen
};

using MarkdownEscapes::isAsciiPunctuation;

bool isPunctuation(QChar c) {
    return isAsciiPunctuation(c) || c.isPunct() || c.isSymbol();
}

class Parser {
public:
    /// `specials`: how many characters of the text may start markup, which bounds the items.
    Parser(const QString& text, qsizetype specials) : s_(text) {
        buffer_.reserve(text.size());
        items_.reserve(size_t(std::min(2 * specials + 1, text.size() + 1)));
    }

    StyledText run() {
        const qsizetype size = s_.size();
        while (pos_ < size) {
            const QChar c = s_[pos_];
            switch (c.unicode()) {
            case u'\\':
                escape();
                break;
            case u'`':
                codeSpan();
                break;
            case u'*':
            case u'_':
            case u'~':
                delimiterRun(c);
                break;
            case u'[':
                addBracket();
                break;
            case u']':
                closeBracket();
                break;
            case u'<':
                autolink();
                break;
            case u'&':
                reference();
                break;
            default: {
                qsizetype end = pos_ + 1;
                while (end < size && !isSpecial(s_[end]))
                    ++end;
                addText(QStringView(s_).sliced(pos_, end - pos_));
                pos_ = end;
            }
            }
        }
        processEmphasis(none);
        return assemble();
    }

    static bool isSpecial(QChar c) {
        switch (c.unicode()) {
        case u'\\':
        case u'`':
        case u'*':
        case u'_':
        case u'~':
        case u'[':
        case u']':
        case u'<':
        case u'&':
            return true;
        default:
            return false;
        }
    }

private:
    void addText(QStringView text, std::uint8_t styles = StyledText::plain) {
        if (text.isEmpty())
            return;
        // Plain text joins the plain text before it, but never a link's text, and never while a
        // bracket is open (the items after it may become a link). The last literal item always
        // ends where the buffer does: delimiter items write nothing into it.
        if (!items_.empty() && brackets_.empty() && styles == StyledText::plain) {
            Item& last = items_.back();
            if (!last.delimiter() && last.styles == styles && last.link == none &&
                last.start + last.length == buffer_.size()) {
                buffer_ += text;
                last.length += int(text.size());
                return;
            }
        }
        Item item;
        item.start = int(buffer_.size());
        item.length = int(text.size());
        item.styles = styles;
        buffer_ += text;
        items_.push_back(item);
    }

    void addBracket() {
        Item item;
        item.start = int(buffer_.size());
        item.length = 1;
        buffer_ += u'[';
        items_.push_back(item);
        brackets_.push_back(Bracket{int(items_.size()) - 1, top_});
        ++pos_;
    }

    void escape() {
        if (pos_ + 1 < s_.size() && isAsciiPunctuation(s_[pos_ + 1])) {
            addText(QStringView(s_).sliced(pos_ + 1, 1));
            pos_ += 2;
            return;
        }
        addText(u"\\");
        ++pos_;
    }

    qsizetype runLength(qsizetype from, QChar c) const {
        qsizetype end = from;
        while (end < s_.size() && s_[end] == c)
            ++end;
        return end - from;
    }

    // The runs of back quotes of the whole text by length, each list in text order; made on
    // the first code span, so a closer is found without scanning the text again per opener.
    void indexBackQuoteRuns() {
        indexed_ = true;
        const qsizetype size = s_.size();
        for (qsizetype i = 0; i < size;) {
            if (s_[i] != u'`') {
                ++i;
                continue;
            }
            const qsizetype length = runLength(i, u'`');
            backQuoteRuns_[length].push_back(i);
            i += length;
        }
    }

    // The first run of exactly `length` back quotes that starts after `from`, or -1.
    qsizetype closingRun(qsizetype from, qsizetype length) {
        if (!indexed_)
            indexBackQuoteRuns();
        const auto found = backQuoteRuns_.find(length);
        if (found == backQuoteRuns_.end())
            return -1;
        const std::vector<qsizetype>& starts = found->second;
        const auto next = std::upper_bound(starts.begin(), starts.end(), from);
        return next == starts.end() ? -1 : *next;
    }

    void codeSpan() {
        const qsizetype open = runLength(pos_, u'`');
        const qsizetype found = closingRun(pos_ + open - 1, open);
        if (found >= 0) {
            QStringView content = QStringView(s_).sliced(pos_ + open, found - pos_ - open);
            if (content.size() >= 2 && content.startsWith(u' ') && content.endsWith(u' ') &&
                !content.trimmed().isEmpty())
                content = content.sliced(1, content.size() - 2);
            addText(content, StyledText::code);
            pos_ = found + open;
            return;
        }
        // No closing run of the same length: the back quotes are plain text.
        addText(QStringView(s_).sliced(pos_, open));
        pos_ += open;
    }

    void delimiterRun(QChar c) {
        const qsizetype length = runLength(pos_, c);
        const QChar before = pos_ > 0 ? s_[pos_ - 1] : QChar(u' ');
        const QChar after = pos_ + length < s_.size() ? s_[pos_ + length] : QChar(u' ');
        const bool spaceBefore = before.isSpace();
        const bool spaceAfter = after.isSpace();
        const bool punctBefore = isPunctuation(before);
        const bool punctAfter = isPunctuation(after);
        const bool left = !spaceAfter && (!punctAfter || spaceBefore || punctBefore);
        const bool right = !spaceBefore && (!punctBefore || spaceAfter || punctAfter);
        Item item;
        item.marker = c.unicode();
        item.count = int(length);
        item.original = std::uint8_t(length % 3);
        if (c == u'_') {
            item.canOpen = left && (!right || punctBefore);
            item.canClose = right && (!left || punctAfter);
        } else {
            item.canOpen = left;
            item.canClose = right;
        }
        // Strikethrough takes runs of one or two tildes only.
        if (c == u'~' && length > 2)
            item.canOpen = item.canClose = false;
        pos_ += length;
        if (!item.canOpen && !item.canClose) {
            addText(QStringView(s_).sliced(pos_ - length, length));
            return;
        }
        items_.push_back(std::move(item));
        push(int(items_.size()) - 1);
    }

    void push(int index) {
        Item& item = items_[size_t(index)];
        item.stacked = true;
        item.previous = top_;
        item.next = none;
        if (top_ != none)
            items_[size_t(top_)].next = index;
        top_ = index;
    }

    void unlink(int index) {
        Item& item = items_[size_t(index)];
        if (!item.stacked)
            return;
        if (item.previous != none)
            items_[size_t(item.previous)].next = item.next;
        if (item.next != none)
            items_[size_t(item.next)].previous = item.previous;
        else
            top_ = item.previous;
        item.stacked = false;
    }

    // Matches openers and closers above `bottom` (a stacked delimiter, or none for the whole
    // stack), then takes every delimiter above it off the stack.
    void processEmphasis(int bottom) {
        int current = bottom == none ? none : items_[size_t(bottom)].next;
        if (bottom == none) {
            current = top_;
            while (current != none && items_[size_t(current)].previous != none)
                current = items_[size_t(current)].previous;
        }
        // Where the search for an opener may stop, per marker, closer length mod 3 and
        // whether the closer can open too: below it an earlier search found nothing.
        std::array<int, 3 * 3 * 2> openersBottom;
        openersBottom.fill(bottom);
        auto slot = [](char16_t marker, const Item& closer) {
            const int m = marker == u'*' ? 0 : marker == u'_' ? 1 : 2;
            return (m * 3 + closer.original) * 2 + (closer.canOpen ? 1 : 0);
        };
        while (current != none) {
            Item& closer = items_[size_t(current)];
            if (!closer.canClose) {
                current = closer.next;
                continue;
            }
            const int limit = openersBottom[size_t(slot(closer.marker, closer))];
            int opener = closer.previous;
            bool found = false;
            while (opener != none && opener != bottom && opener != limit) {
                const Item& candidate = items_[size_t(opener)];
                if (candidate.marker == closer.marker && candidate.canOpen &&
                    compatible(candidate, closer)) {
                    found = true;
                    break;
                }
                opener = candidate.previous;
            }
            if (!found) {
                openersBottom[size_t(slot(closer.marker, closer))] = closer.previous;
                const int next = closer.next;
                if (!closer.canOpen)
                    unlink(current);
                current = next;
                continue;
            }
            Item& open = items_[size_t(opener)];
            int use;
            unsigned style;
            if (closer.marker == u'~') {
                use = closer.count;
                style = StyledText::strikethrough;
            } else {
                use = closer.count >= 2 && open.count >= 2 ? 2 : 1;
                style = use == 2 ? StyledText::bold : StyledText::italic;
            }
            spans_.push_back(Span{opener + 1, current, style});
            // Delimiters between the two can no longer match anything.
            for (int between = open.next; between != none && between != current;) {
                const int next = items_[size_t(between)].next;
                unlink(between);
                between = next;
            }
            open.count -= use;
            closer.count -= use;
            if (open.count == 0)
                unlink(opener);
            if (closer.count == 0) {
                const int next = closer.next;
                unlink(current);
                current = next;
            }
        }
        // Everything above the bottom is done with; what is left shows as literal text.
        while (top_ != none && top_ != bottom)
            unlink(top_);
    }

    static bool compatible(const Item& opener, const Item& closer) {
        if (closer.marker == u'~')
            return opener.count == closer.count;
        if ((opener.canOpen && opener.canClose) || (closer.canOpen && closer.canClose))
            return (opener.original + closer.original) % 3 != 0 ||
                   (opener.original == 0 && closer.original == 0);
        return true;
    }

    void closeBracket() {
        if (brackets_.empty()) {
            addText(u"]");
            ++pos_;
            return;
        }
        const Bracket bracket = brackets_.back();
        brackets_.pop_back();
        // The brackets below a link's own are inactive: links do not nest. A bracket pushed
        // after that link is active again.
        const qsizetype depth = qsizetype(brackets_.size());
        const bool active = depth >= inactiveBelow_;
        inactiveBelow_ = std::min(inactiveBelow_, depth);
        QString address;
        qsizetype end = 0;
        if (!active || !linkTail_.read(pos_ + 1, address, end)) {
            addText(u"]");
            ++pos_;
            return;
        }
        processEmphasis(bracket.delimitersBefore);
        items_[size_t(bracket.item)].length = 0;
        if (isWebAddress(address)) {
            links_.push_back(address);
            const int link = int(links_.size()) - 1;
            for (size_t i = size_t(bracket.item) + 1; i < items_.size(); ++i)
                items_[i].link = link;
        }
        inactiveBelow_ = depth;
        pos_ = end;
    }

    void autolink() {
        // The address ends at the first ">"; white space, a control character or another "<"
        // before it ends the search, so each character is looked at for one "<" at most.
        qsizetype close = pos_ + 1;
        const qsizetype size = s_.size();
        while (close < size && s_[close] != u'>' && s_[close] != u'<' && !s_[close].isSpace() &&
               s_[close].unicode() >= 0x20)
            ++close;
        if (close < size && s_[close] == u'>' && close > pos_ + 1) {
            const QString inside = s_.mid(pos_ + 1, close - pos_ - 1);
            if (isWebAddress(inside)) {
                Item item;
                item.start = int(buffer_.size());
                item.length = int(inside.size());
                buffer_ += inside;
                links_.push_back(inside);
                item.link = int(links_.size()) - 1;
                items_.push_back(item);
                pos_ = close + 1;
                return;
            }
        }
        addText(u"<");
        ++pos_;
    }

    void reference() {
        if (const std::optional<MarkdownEscapes::Reference> found =
                MarkdownEscapes::referenceAt(s_, pos_)) {
            addText(found->text);
            pos_ = found->end;
            return;
        }
        addText(u"&");
        ++pos_;
    }

    StyledText assemble() {
        const size_t count = items_.size();
        // Each style is on where more spans of it have begun than ended (no table at all for
        // a text without styles).
        std::vector<std::array<int, 4>> depth(spans_.empty() ? 0 : count + 1, std::array<int, 4>{});
        for (const Span& span : spans_) {
            const size_t bit = span.style == StyledText::bold     ? 0
                               : span.style == StyledText::italic ? 1
                               : span.style == StyledText::code   ? 2
                                                                  : 3;
            depth[size_t(span.first)][bit] += 1;
            depth[size_t(span.last)][bit] -= 1;
        }
        constexpr std::array<unsigned, 4> bits{StyledText::bold, StyledText::italic,
                                               StyledText::code, StyledText::strikethrough};
        std::array<int, 4> open{};
        // Each item's final styles, and how many runs they make: neighbouring pieces of the
        // same styles and address make one run.
        qsizetype runs = 0;
        const Item* previous = nullptr;
        for (size_t i = 0; i < count; ++i) {
            Item& item = items_[i];
            for (size_t b = 0; !depth.empty() && b < 4; ++b) {
                open[b] += depth[i][b];
                if (open[b] > 0)
                    item.styles |= std::uint8_t(bits[b]);
            }
            if ((item.delimiter() ? item.count : item.length) == 0)
                continue;
            if (!previous || !sameRun(*previous, item))
                ++runs;
            previous = &item;
        }
        StyledText styled;
        styled.runs.reserve(runs);
        previous = nullptr;
        for (size_t i = 0; i < count; ++i) {
            const Item& item = items_[i];
            if ((item.delimiter() ? item.count : item.length) == 0)
                continue;
            if (!previous || !sameRun(*previous, item)) {
                StyledText::Run run;
                run.styles = item.styles;
                if (item.link != none)
                    run.link = links_[size_t(item.link)];
                styled.runs.append(std::move(run));
            }
            QString& text = styled.runs.last().text;
            if (item.delimiter())
                text.resize(text.size() + item.count, QChar(item.marker));
            else
                text += QStringView(buffer_).sliced(item.start, item.length);
            previous = &item;
        }
        return styled;
    }

    // Whether two neighbouring items' text joins into one run: the same styles and address.
    bool sameRun(const Item& a, const Item& b) const {
        if (a.styles != b.styles)
            return false;
        if (a.link == b.link)
            return true;
        return a.link != none && b.link != none && links_[size_t(a.link)] == links_[size_t(b.link)];
    }

    const QString& s_;
    MarkdownLinkTail linkTail_{s_};
    qsizetype pos_ = 0;
    std::vector<Item> items_;
    std::vector<Span> spans_;
    QString buffer_; ///< the literal text of every item, in order
    std::vector<QString> links_;
    std::vector<Bracket> brackets_;
    qsizetype inactiveBelow_ = 0; ///< brackets at a lower depth of the stack make no link
    bool indexed_ = false;
    std::unordered_map<qsizetype, std::vector<qsizetype>> backQuoteRuns_;
    int top_ = none;
};

} // namespace

bool isWebAddress(const QString& address) {
    return parvane::isWebAddress(QUrl(address, QUrl::StrictMode));
}

std::optional<StyledText> parse(const QString& text) {
    const qsizetype size = text.size();
    // The parser counts in int; no answer comes near it (a reply's body is capped far below).
    if (size >= std::numeric_limits<int>::max() / 2)
        return std::nullopt;
    qsizetype specials = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        specials += Parser::isSpecial(c) ? 1 : 0;
        if (c.isNull())
            return std::nullopt;
        if (c.isHighSurrogate()) {
            if (i + 1 >= size || !text[i + 1].isLowSurrogate())
                return std::nullopt;
            ++i;
        } else if (c.isLowSurrogate()) {
            return std::nullopt;
        }
    }
    return Parser(text, specials).run();
}

} // namespace parvane::InlineMarkdown
