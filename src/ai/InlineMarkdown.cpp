#include "ai/InlineMarkdown.h"

#include "platform/WebAddress.h"

#include <QUrl>
#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>
#include <vector>

namespace parvane::InlineMarkdown {
namespace {

constexpr int none = -1;

// How deeply parentheses may nest in a link address. Without a bound, every "](" of a text like
// "[a](" repeated would scan the rest of the text once.
constexpr int maxAddressNesting = 16;

// The longest character reference after its "&", "#x10FFFF" and the longest name included.
constexpr qsizetype maxReferenceLength = 9;

// One piece of the parsed text: literal text, or a run of emphasis delimiters still waiting
// for its partner. Delimiter items are linked in text order while they are on the stack.
struct Item {
    QString text;
    bool delimiter = false;
    QChar marker;
    int count = 0;    ///< delimiters left in the run
    int original = 0; ///< the run's length as written
    bool canOpen = false;
    bool canClose = false;
    int previous = none; ///< neighbours on the delimiter stack
    int next = none;
    bool stacked = false;
    unsigned styles = StyledText::plain;
    QString link;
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

bool isAsciiPunctuation(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60) ||
           (u >= 0x7B && u <= 0x7E);
}

bool isPunctuation(QChar c) {
    return isAsciiPunctuation(c) || c.isPunct() || c.isSymbol();
}

class Parser {
public:
    explicit Parser(const QString& text) : s_(text) {}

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
                addText(s_.mid(pos_, end - pos_));
                pos_ = end;
            }
            }
        }
        processEmphasis(none);
        return assemble();
    }

private:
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

    void addText(const QString& text, unsigned styles = StyledText::plain) {
        // Plain text joins the plain text before it, but never a link's text, and never while a
        // bracket is open (the items after it may become a link).
        if (!items_.empty() && !items_.back().delimiter && items_.back().styles == styles &&
            styles == StyledText::plain && items_.back().link.isEmpty() && brackets_.empty()) {
            items_.back().text += text;
            return;
        }
        Item item;
        item.text = text;
        item.styles = styles;
        items_.push_back(std::move(item));
    }

    void addBracket() {
        Item item;
        item.text = QStringLiteral("[");
        items_.push_back(std::move(item));
        brackets_.push_back(Bracket{int(items_.size()) - 1, top_});
        ++pos_;
    }

    void escape() {
        if (pos_ + 1 < s_.size() && isAsciiPunctuation(s_[pos_ + 1])) {
            addText(QString(s_[pos_ + 1]));
            pos_ += 2;
            return;
        }
        addText(QStringLiteral("\\"));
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
            QString content = s_.mid(pos_ + open, found - pos_ - open);
            if (content.size() >= 2 && content.startsWith(u' ') && content.endsWith(u' ') &&
                !content.trimmed().isEmpty())
                content = content.mid(1, content.size() - 2);
            addText(content, StyledText::code);
            pos_ = found + open;
            return;
        }
        // No closing run of the same length: the back quotes are plain text.
        addText(QString(open, u'`'));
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
        item.delimiter = true;
        item.marker = c;
        item.count = item.original = int(length);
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
            addText(QString(length, c));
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
        auto slot = [](QChar marker, const Item& closer) {
            const int m = marker == u'*' ? 0 : marker == u'_' ? 1 : 2;
            return (m * 3 + closer.original % 3) * 2 + (closer.canOpen ? 1 : 0);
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
                   (opener.original % 3 == 0 && closer.original % 3 == 0);
        return true;
    }

    void closeBracket() {
        if (brackets_.empty()) {
            addText(QStringLiteral("]"));
            ++pos_;
            return;
        }
        const Bracket bracket = brackets_.back();
        brackets_.pop_back();
        // Brackets below the last link's bracket can no longer make one.
        const bool active = qsizetype(brackets_.size()) < activeFrom_;
        activeFrom_ = std::min(activeFrom_, qsizetype(brackets_.size()));
        QString address;
        qsizetype end = 0;
        if (!active || !linkTail(pos_ + 1, address, end)) {
            addText(QStringLiteral("]"));
            ++pos_;
            return;
        }
        processEmphasis(bracket.delimitersBefore);
        items_[size_t(bracket.item)].text.clear();
        if (isWebAddress(address))
            for (size_t i = size_t(bracket.item) + 1; i < items_.size(); ++i)
                items_[i].link = address;
        // Links do not nest: earlier brackets can no longer make one.
        activeFrom_ = 0;
        pos_ = end;
    }

    // Parses "(address "title")" at `from`; gives the unescaped address and the position
    // after the closing parenthesis.
    bool linkTail(qsizetype from, QString& address, qsizetype& end) const {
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
            while (i < size && s_[i] != u'>' && s_[i] != u'\n' && s_[i] != u'<') {
                if (s_[i] == u'\\' && i + 1 < size && isAsciiPunctuation(s_[i + 1]))
                    ++i;
                raw += s_[i++];
            }
            if (i >= size || s_[i] != u'>')
                return false;
            ++i;
        } else {
            int depth = 0;
            const qsizetype start = i;
            while (i < size && !s_[i].isSpace() && s_[i].unicode() >= 0x20) {
                const QChar c = s_[i];
                if (c == u'\\' && i + 1 < size && isAsciiPunctuation(s_[i + 1])) {
                    i += 2;
                    continue;
                }
                if (c == u'(' && ++depth > maxAddressNesting)
                    return false;
                if (c == u')') {
                    if (depth == 0)
                        break;
                    --depth;
                }
                ++i;
            }
            if (depth != 0)
                return false;
            // The address without its escapes, made only for a tail that may be a link.
            for (qsizetype k = start; k < i; ++k) {
                if (s_[k] == u'\\' && k + 1 < i && isAsciiPunctuation(s_[k + 1]))
                    ++k;
                raw += s_[k];
            }
        }
        const qsizetype afterAddress = i;
        skipSpace();
        if (i < size && i > afterAddress && (s_[i] == u'"' || s_[i] == u'\'' || s_[i] == u'(')) {
            const QChar close = s_[i] == u'(' ? QChar(u')') : s_[i];
            const bool parenthesised = s_[i] == u'(';
            ++i;
            while (i < size && s_[i] != close) {
                // A title in parentheses holds no unescaped "(": without this, a text of
                // unclosed titles would have each of them scanned to the end.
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
                item.text = inside;
                item.link = inside;
                items_.push_back(std::move(item));
                pos_ = close + 1;
                return;
            }
        }
        addText(QStringLiteral("<"));
        ++pos_;
    }

    void reference() {
        // A reference is short: the ";" is looked for only as far as the longest one reaches.
        qsizetype semicolon = -1;
        const qsizetype last = std::min(s_.size() - 1, pos_ + 1 + maxReferenceLength);
        for (qsizetype i = pos_ + 1; i <= last; ++i)
            if (s_[i] == u';') {
                semicolon = i;
                break;
            }
        if (semicolon > pos_ + 1) {
            const QString name = s_.mid(pos_ + 1, semicolon - pos_ - 1);
            std::optional<char32_t> code;
            if (name.startsWith(u'#')) {
                bool ok = false;
                const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
                const uint value = name.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
                const bool digitsOnly = name.size() > (hex ? 2 : 1) && !name.contains(u'+') &&
                                        !name.contains(u'-') && !name.contains(u' ');
                if (ok && digitsOnly)
                    code = value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)
                               ? char32_t(0xFFFD)
                               : char32_t(value);
            } else {
                static const std::array<std::pair<const char*, char32_t>, 6> named{{
                    {"amp", U'&'},
                    {"lt", U'<'},
                    {"gt", U'>'},
                    {"quot", U'"'},
                    {"apos", U'\''},
                    {"nbsp", U'\u00A0'},
                }};
                for (const auto& [key, value] : named)
                    if (name == QLatin1String(key))
                        code = value;
            }
            if (code) {
                const char32_t character = *code;
                addText(QString::fromUcs4(&character, 1));
                pos_ = semicolon + 1;
                return;
            }
        }
        addText(QStringLiteral("&"));
        ++pos_;
    }

    StyledText assemble() {
        const size_t count = items_.size();
        // Each style is on where more spans of it have begun than ended.
        std::array<std::vector<int>, 4> depth;
        for (auto& d : depth)
            d.assign(count + 1, 0);
        for (const Span& span : spans_) {
            const size_t bit = span.style == StyledText::bold     ? 0
                               : span.style == StyledText::italic ? 1
                               : span.style == StyledText::code   ? 2
                                                                  : 3;
            depth[bit][size_t(span.first)] += 1;
            depth[bit][size_t(span.last)] -= 1;
        }
        constexpr std::array<unsigned, 4> bits{StyledText::bold, StyledText::italic,
                                               StyledText::code, StyledText::strikethrough};
        std::array<int, 4> open{};
        StyledText styled;
        for (size_t i = 0; i < count; ++i) {
            unsigned styles = items_[i].styles;
            for (size_t b = 0; b < 4; ++b) {
                open[b] += depth[b][i];
                if (open[b] > 0)
                    styles |= bits[b];
            }
            const Item& item = items_[i];
            const QString text = item.delimiter ? QString(item.count, item.marker) : item.text;
            styled.append(text, styles, item.link);
        }
        return styled;
    }

    const QString& s_;
    qsizetype pos_ = 0;
    std::vector<Item> items_;
    std::vector<Span> spans_;
    std::vector<Bracket> brackets_;
    qsizetype activeFrom_ = std::numeric_limits<qsizetype>::max(); ///< brackets below are inactive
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
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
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
    return Parser(text).run();
}

} // namespace parvane::InlineMarkdown
