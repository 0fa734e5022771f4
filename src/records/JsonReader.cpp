/*
 * Walks JSON text with one cursor, `p_`, which moves forward as each call checks and consumes its
 * part. Containers are read by entering them and calling `member` or `element` until false, with
 * `opened_` telling whether a comma is due and `depth_` counting the open brackets. A failure
 * clears `ok_` and moves the cursor to the end, so that later reads find nothing and fail as well.
 * Since false from `member` or `element` means either the end or an error, callers look at `ok` or
 * `finish` to tell which. Texts without escapes are views into the input; the others are decoded
 * into `buffer_`, which the next such text overwrites.
 */
#include "records/JsonReader.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace parvane {
namespace {

using Byte = unsigned char;

// Bytes that stand for themselves inside a JSON text: printable ASCII but '"' and '\'.
constexpr std::array<bool, 256> plainBytes = [] {
    std::array<bool, 256> table{};
    // 0x7F counts as plain too: JSON demands escapes only below 0x20 and for the quote and the
    // backslash.
    for (int c = 0x20; c < 0x80; ++c)
        table[size_t(c)] = c != '"' && c != '\\';
    return table;
}();

// Whether none of the eight bytes of a word needs a look of its own: all printable ASCII
// without '"' and '\'. (The usual tests for a zero byte and a byte below n, exact as a whole.)
bool plainWord(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    // Marks the high bit of a zero byte: 0x00 - 0x01 borrows to 0xFF, and 0xFF & ~0x00 & 0x80 is
    // 0x80. The XOR below turns each byte equal to the sought character into zero first. A borrow
    // can also mark the byte above a real hit, but it needs a real hit to start, so the answer for
    // the whole word is right even though the marked positions may not be.
    const auto hasZero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    const std::uint64_t below20 = (word - ones * 0x20) & ~word & highs;
    return ((word & highs) | below20 | hasZero(word ^ (ones * '"')) |
            hasZero(word ^ (ones * '\\'))) == 0;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The length of the well-formed UTF-8 sequence of a scalar value at `p` (2 to 4 bytes), or 0
// when the bytes there are not one: a stray continuation byte, an overlong form, an encoded
// surrogate, a value beyond U+10FFFF, or a sequence cut short by the end.
int sequenceLength(const char* p, const char* end) {
    const Byte lead = Byte(*p);
    // The length test comes first, so a byte past the end is not read.
    const auto continuation = [&](qsizetype i, Byte low = 0x80, Byte high = 0xBF) {
        return end - p > i && Byte(p[i]) >= low && Byte(p[i]) <= high;
    };
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF)
        return continuation(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const Byte low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        const Byte high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
        return continuation(1, low, high) && continuation(2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const Byte low = lead == 0xF0 ? 0x90 : 0x80;
        const Byte high = lead == 0xF4 ? 0x8F : 0xBF; // nothing beyond U+10FFFF
        return continuation(1, low, high) && continuation(2) && continuation(3) ? 4 : 0;
    }
    return 0;
}

// Appends a code point (a scalar value, or a lone surrogate in the same three-byte form that
// UTF-8 would give it) to `out`.
void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out.push_back(char(code));
    } else if (code < 0x800) {
        out.push_back(char(0xC0 | (code >> 6)));
        out.push_back(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        // For U+20AC: 0x20AC >> 12 is 2, giving 0xE2; the middle six bits are 0x02, giving 0x82;
        // the low six are 0x2C, giving 0xAC.
        out.push_back(char(0xE0 | (code >> 12)));
        out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (code >> 18)));
        out.push_back(char(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    }
}

// Four hexadecimal digits at `p` (bounds checked by the caller), or -1.
int hexUnit(const char* p) {
    // Four digits reach 0xFFFF at most, so a valid unit cannot be mistaken for -1.
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = p[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

bool isHighSurrogate(int unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(int unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

QString JsonReader::Text::toString() const {
    if (ascii)
        return QString::fromLatin1(data, size);
    // Decoded here rather than by QString::fromUtf8, which would drop a leading U+FEFF and
    // cannot give back a lone surrogate; and into a string of the exact length.
    QString result(units, Qt::Uninitialized);
    // Written without bounds checks: `units` must be exactly the number of UTF-16 units the bytes
    // decode to, which is why both text readers count it as they check the bytes.
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    const Byte* p = reinterpret_cast<const Byte*>(data);
    const Byte* const end = p + size;
    while (p != end) {
        if (p[0] < 0x80) {
            *out++ = *p++;
        } else if (p[0] < 0xE0) {
            *out++ = char16_t((char32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (p[0] < 0xF0) {
            *out++ = char16_t((char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) |
                              (p[2] & 0x3F));
            p += 3;
        } else {
            // A four-byte form fills two units. For U+1F600, 0x1F600 - 0x10000 is 0xF600; its
            // upper ten bits are 0x3D, giving 0xD83D, and its lower ten are 0x200, giving 0xDE00.
            const char32_t code = (char32_t(p[0] & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
                                  (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            *out++ = char16_t(0xD800 + ((code - 0x10000) >> 10));
            *out++ = char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
            p += 4;
        }
    }
    return result;
}

JsonReader::JsonReader(const char* data, qsizetype size) : p_(data), end_(data + size) {
    if (size < 0 || size > maxSize) {
        fail();
        return;
    }
    if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0)
        p_ += 3;
}

JsonReader::Kind JsonReader::next() {
    // Consumes blanks only, so it may be called repeatedly before the value is read. After a
    // failure the cursor is at the end and the answer is `invalid`.
    skipBlanks();
    if (p_ == end_)
        return Kind::invalid;
    switch (*p_) {
    case '{':
        return Kind::object;
    case '[':
        return Kind::array;
    case '"':
        return Kind::string;
    case 't':
    case 'f':
        return Kind::boolean;
    case 'n':
        return Kind::null;
    default:
        return *p_ == '-' || isDigit(*p_) ? Kind::number : Kind::invalid;
    }
}

bool JsonReader::enterObject() {
    skipBlanks();
    // The depth is tested before it is raised, so `maxDepth` containers may be open at once and
    // one more fails.
    if (p_ == end_ || *p_ != '{' || depth_ >= maxDepth)
        return fail();
    ++p_;
    ++depth_;
    opened_ = true;
    return true;
}

bool JsonReader::enterArray() {
    skipBlanks();
    if (p_ == end_ || *p_ != '[' || depth_ >= maxDepth)
        return fail();
    ++p_;
    ++depth_;
    opened_ = true;
    return true;
}

// Returns false for a matching bracket as well, since that ends the caller's loop; only a wrong
// one, as in `[1}`, clears `ok_`. The caller has made sure that a byte is there to look at.
bool JsonReader::close(char bracket) {
    if (*p_ != bracket)
        return fail();
    ++p_;
    --depth_;
    // The closed container is itself an entry of its parent, so the parent's next entry needs a
    // comma, even when this container was empty.
    opened_ = false;
    return false;
}

bool JsonReader::member(Text& key) {
    skipBlanks();
    if (p_ == end_)
        return fail();
    if (*p_ == '}' || *p_ == ']')
        return close('}');
    if (!opened_) {
        if (*p_ != ',')
            return fail();
        ++p_;
    }
    opened_ = false;
    // After a comma a key must follow: in `{"a":1,}` the text read here meets the bracket and
    // fails.
    if (!string(key))
        return false;
    skipBlanks();
    if (p_ == end_ || *p_ != ':')
        return fail();
    ++p_;
    return true;
}

bool JsonReader::element() {
    skipBlanks();
    if (p_ == end_)
        return fail();
    if (*p_ == ']' || *p_ == '}')
        return close(']');
    // The first element needs no comma. What follows is not looked at here: in `[,1]` and `[1,]`
    // this returns true and reading the value then fails.
    if (opened_) {
        opened_ = false;
        return true;
    }
    if (*p_ != ',')
        return fail();
    ++p_;
    return true;
}

bool JsonReader::string(Text& text) {
    skipBlanks();
    if (p_ == end_ || *p_ != '"')
        return fail();
    const char* const start = ++p_;
    bool ascii = true;
    qsizetype extraBytes = 0; // bytes beyond one per UTF-16 unit
    for (;;) {
        // Passes over eight plain bytes at a time; a word with any other byte is left to the loop
        // below, which stops at the exact one. `memcpy` is used because `p_` may have any
        // alignment.
        for (std::uint64_t word; end_ - p_ >= 8; p_ += 8) {
            std::memcpy(&word, p_, 8);
            if (!plainWord(word))
                break;
        }
        while (p_ != end_ && plainBytes[Byte(*p_)])
            ++p_;
        if (p_ == end_)
            return fail();
        const Byte c = Byte(*p_);
        if (c == '"') {
            // For a text of one ASCII letter, a two-byte and a four-byte character, the size is 7
            // and `extraBytes` is 0 + 1 + 2 = 3, which leaves 4 units: one, one and a surrogate
            // pair.
            text = Text{start, p_ - start, p_ - start - extraBytes, ascii};
            ++p_;
            return true;
        }
        if (c == '\\') {
            // The part already checked is copied, and the cursor stays on the backslash for
            // `escapedString`. A `Text` that still views the buffer from an earlier read is no
            // longer valid from here on.
            buffer_.assign(start, p_);
            return escapedString(ascii, text);
        }
        if (c < 0x20)
            return fail();
        const int length = sequenceLength(p_, end_);
        if (length == 0)
            return fail();
        p_ += length;
        extraBytes += length == 4 ? 2 : length - 1;
        ascii = false;
    }
}

// The rest of a text from its first backslash on, decoded into `buffer_`.
bool JsonReader::escapedString(bool ascii, Text& text) {
    qsizetype units = 0;
    for (const char c : buffer_) // checked UTF-8: count the lead bytes, two for a 4-byte form
        units += ((Byte(c) & 0xC0) != 0x80) + (Byte(c) >= 0xF0);
    for (;;) {
        if (p_ == end_)
            return fail();
        const Byte c = Byte(*p_);
        if (plainBytes[c]) {
            buffer_.push_back(char(c));
            ++units;
            ++p_;
            continue;
        }
        if (c == '"') {
            ++p_;
            text = Text{buffer_.data(), qsizetype(buffer_.size()), units, ascii};
            return true;
        }
        if (c < 0x20)
            return fail();
        if (c >= 0x80) {
            const int length = sequenceLength(p_, end_);
            if (length == 0)
                return fail();
            buffer_.append(p_, size_t(length));
            p_ += length;
            units += length == 4 ? 2 : 1;
            ascii = false;
            continue;
        }
        // A backslash.
        if (end_ - p_ < 2)
            return fail();
        const char escape = p_[1];
        p_ += 2;
        switch (escape) {
        case '"':
        case '\\':
        case '/':
            buffer_.push_back(escape);
            ++units;
            continue;
        case 'b':
            buffer_.push_back('\b');
            ++units;
            continue;
        case 'f':
            buffer_.push_back('\f');
            ++units;
            continue;
        case 'n':
            buffer_.push_back('\n');
            ++units;
            continue;
        case 'r':
            buffer_.push_back('\r');
            ++units;
            continue;
        case 't':
            buffer_.push_back('\t');
            ++units;
            continue;
        case 'u':
            break;
        default:
            return fail();
        }
        // The bounds test guards `hexUnit`, which reads four bytes unasked.
        const int unit = end_ - p_ >= 4 ? hexUnit(p_) : -1;
        if (unit < 0)
            return fail();
        p_ += 4;
        char32_t code = char32_t(unit);
        // Looks ahead for the second half of a pair. When the next escape is no low surrogate the
        // cursor stays before it, so it is decoded in the next round by itself and this unit is
        // kept as a lone surrogate.
        if (isHighSurrogate(unit) && end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
            const int low = hexUnit(p_ + 2);
            if (isLowSurrogate(low)) {
                code = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + char32_t(low - 0xDC00);
                p_ += 6;
            }
        }
        units += code >= 0x10000 ? 2 : 1;
        if (code >= 0x80)
            ascii = false;
        appendUtf8(buffer_, code);
    }
}

bool JsonReader::number(double& number) {
    skipBlanks();
    const char* const start = p_;
    if (p_ != end_ && *p_ == '-')
        ++p_;
    if (p_ == end_)
        return fail();
    // A leading zero stands alone: `01` is read as 0, and the `1` left over is refused by
    // whichever of `member`, `element` or `finish` comes next.
    if (*p_ == '0') {
        ++p_;
    } else if (isDigit(*p_)) {
        while (p_ != end_ && isDigit(*p_))
            ++p_;
    } else {
        return fail();
    }
    if (p_ != end_ && *p_ == '.') {
        ++p_;
        if (p_ == end_ || !isDigit(*p_))
            return fail();
        while (p_ != end_ && isDigit(*p_))
            ++p_;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
        ++p_;
        if (p_ != end_ && (*p_ == '+' || *p_ == '-'))
            ++p_;
        if (p_ == end_ || !isDigit(*p_))
            return fail();
        while (p_ != end_ && isDigit(*p_))
            ++p_;
    }
    // The grammar is checked above; from_chars gives the nearest double, and reports a value
    // too large for a double, or one too small to be told from zero, as out of range.
    const std::from_chars_result read = std::from_chars(start, p_, number);
    if (read.ec != std::errc() || read.ptr != p_)
        return fail();
    return true;
}

// Does not look at what follows the word: `truex` passes here, and the `x` fails the call that
// expects a comma, a bracket or the end.
bool JsonReader::literal(std::string_view word) {
    skipBlanks();
    if (size_t(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
        return fail();
    p_ += word.size();
    return true;
}

bool JsonReader::boolean(bool& value) {
    skipBlanks();
    if (p_ != end_ && *p_ == 't') {
        value = true;
        return literal("true");
    }
    // Anything that does not begin with `t` is tried as `false`, so `value` is set even when the
    // read fails.
    value = false;
    return literal("false");
}

bool JsonReader::null() {
    return literal("null");
}

bool JsonReader::skip() {
    switch (next()) {
    case Kind::object: {
        if (!enterObject())
            return false;
        Text key;
        while (member(key))
            if (!skip())
                return false;
        // The loop also ends when `member` fails, so `ok_` decides whether the object was really
        // closed.
        return ok_;
    }
    case Kind::array:
        if (!enterArray())
            return false;
        while (element())
            if (!skip())
                return false;
        return ok_;
    case Kind::string: {
        Text text;
        return string(text);
    }
    case Kind::number: {
        // Read and dropped, so that a malformed or out-of-range number fails here as it would in
        // `number`.
        double number;
        return this->number(number);
    }
    case Kind::boolean: {
        bool value;
        return boolean(value);
    }
    case Kind::null:
        return null();
    case Kind::invalid:
        break;
    }
    return fail();
}

bool JsonReader::finish() {
    skipBlanks();
    if (!ok_ || depth_ != 0 || p_ != end_)
        return fail();
    return true;
}

} // namespace parvane
