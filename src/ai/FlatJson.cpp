/*
 * Parses one flat JSON object in a single forward pass, without building a document. The read
 * function drives a bounded cursor through key, colon, value and separator, and passes each member
 * to the callback as soon as its value is complete. The first doubtful byte ends the pass with
 * unsure, so members already delivered count only when the final outcome is read.
 */
#include "ai/FlatJson.h"

#include <QVarLengthArray>

namespace parvane::FlatJson {
namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A cursor over bytes owned by the caller, which need no terminator because each access is checked
// against end_. The methods skip white space before their token. A failed take or literal consumes
// nothing else, so another token may be tried, but a failed key or text can stop midway and the
// pass must then be abandoned.
class Reader {
public:
    explicit Reader(QByteArrayView json) : p_(json.data()), end_(json.data() + json.size()) {}

    void skipSpace() {
        while (p_ < end_ && isSpace(*p_))
            ++p_;
    }
    bool take(char c) {
        skipSpace();
        if (p_ < end_ && *p_ == c) {
            ++p_;
            return true;
        }
        return false;
    }
    bool atEnd() {
        skipSpace();
        return p_ == end_;
    }
    char peek() {
        skipSpace();
        // The NUL given at the end starts no value, so truncated input ends as unsure in read.
        return p_ < end_ ? *p_ : '\0';
    }

    // A key of ASCII characters without escapes, as raw bytes; any other key (which may not be
    // UTF-8) is the full parser's to judge.
    bool key(QByteArrayView& out) {
        if (!take('"'))
            return false;
        const char* start = p_;
        while (p_ < end_ && *p_ != '"') {
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '\\' || c < 0x20 || c >= 0x80)
                return false;
            ++p_;
        }
        if (p_ == end_)
            return false;
        // The key is a view into the input, not a copy.
        out = QByteArrayView(start, p_ - start);
        ++p_;
        return true;
    }

    // Decodes a string by copying whole runs between escapes. For ab\ncd, the run "ab" is flushed
    // at the backslash, a line feed is added, and "cd" is flushed at the closing quote. The output
    // is assigned only on success.
    bool text(QString& out) {
        if (!take('"'))
            return false;
        QString decoded;
        const char* const start = p_;
        const char* run = p_;
        // Runs end only at a quote or a backslash, both ASCII, so a well-formed multi-byte
        // character is never split between two decodings.
        auto flush = [&](const char* upTo) {
            if (upTo > run)
                decoded += QString::fromUtf8(run, upTo - run);
        };
        while (p_ < end_) {
            const char c = *p_;
            if (c == '"') {
                flush(p_);
                ++p_;
                // A replacement character means ill-formed UTF-8 (or a real U+FFFD): unsure.
                if (decoded.contains(QChar(0xFFFD)))
                    return false;
                // So is a U+FEFF written as it is: UTF-8 decoding drops it at the start of a
                // run as a byte-order mark, which the full parser does in some places only.
                if (QByteArrayView(start, p_ - start).contains(QByteArrayView("\xEF\xBB\xBF")))
                    return false;
                out = std::move(decoded);
                return true;
            }
            // JSON allows control characters in strings only as escapes.
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c != '\\') {
                ++p_;
                continue;
            }
            flush(p_);
            // The backslash needs a character after it before p_[1] may be read.
            if (end_ - p_ < 2)
                return false;
            const char e = p_[1];
            p_ += 2;
            switch (e) {
            case '"':
            case '\\':
            case '/':
                decoded += QLatin1Char(e);
                break;
            case 'b':
                decoded += QLatin1Char('\b');
                break;
            case 'f':
                decoded += QLatin1Char('\f');
                break;
            case 'n':
                decoded += QLatin1Char('\n');
                break;
            case 'r':
                decoded += QLatin1Char('\r');
                break;
            case 't':
                decoded += QLatin1Char('\t');
                break;
            case 'u': {
                if (end_ - p_ < 4)
                    return false;
                int unit = 0;
                for (int i = 0; i < 4; ++i) {
                    const int digit = hexValue(p_[i]);
                    if (digit < 0)
                        return false;
                    // Four hex digits build one UTF-16 unit: 00e9 gives 0, 0, 14, then 14 * 16 + 9
                    // = 233.
                    unit = unit * 16 + digit;
                }
                p_ += 4;
                // Lone surrogates are the full parser's to judge.
                if (unit >= 0xD800 && unit <= 0xDFFF) {
                    if (unit >= 0xDC00 || end_ - p_ < 6 || p_[0] != '\\' || p_[1] != 'u')
                        return false;
                    int low = 0;
                    for (int i = 2; i < 6; ++i) {
                        const int digit = hexValue(p_[i]);
                        if (digit < 0)
                            return false;
                        low = low * 16 + digit;
                    }
                    if (low < 0xDC00 || low > 0xDFFF)
                        return false;
                    p_ += 6;
                    decoded += QChar(char16_t(unit));
                    decoded += QChar(char16_t(low));
                } else {
                    decoded += QChar(char16_t(unit));
                }
                break;
            }
            default:
                return false;
            }
            // The next run begins after the escape, so its raw bytes are not copied as text.
            run = p_;
        }
        return false;
    }

    bool literal(const char* word, qsizetype length) {
        skipSpace();
        // The length is tested first so the comparison stays inside the input. What follows the
        // word is left to the caller: "truex" passes here, then fails when read looks for a comma
        // or brace.
        if (end_ - p_ < length || QByteArrayView(p_, length) != QByteArrayView(word, length))
            return false;
        p_ += length;
        return true;
    }

private:
    const char* p_;
    const char* end_;
};

} // namespace

Outcome read(QByteArrayView json, Field field, void* context) {
    Reader reader(json);
    if (!reader.take('{'))
        return Outcome::unsure;
    // Holds views into the input, with room for eight keys before any heap allocation; the linear
    // search suits such small objects.
    QVarLengthArray<QByteArrayView, 8> seen;
    if (!reader.take('}')) {
        while (true) {
            QByteArrayView key;
            if (!reader.key(key) || !reader.take(':'))
                return Outcome::unsure;
            for (QByteArrayView earlier : seen)
                if (earlier == key)
                    return Outcome::unsure;
            seen.append(key);
            // A fresh value for each member, so the callback may move the text out and no flag
            // carries over.
            Value value;
            const char next = reader.peek();
            if (next == '"') {
                value.kind = Value::Kind::text;
                if (!reader.text(value.text))
                    return Outcome::unsure;
            } else if (next == 't' && reader.literal("true", 4)) {
                value.kind = Value::Kind::boolean;
                value.flag = true;
            } else if (next == 'f' && reader.literal("false", 5)) {
                value.kind = Value::Kind::boolean;
            } else if (next == 'n' && reader.literal("null", 4)) {
                value.kind = Value::Kind::null;
            } else {
                return Outcome::unsure;
            }
            field(context, key, value);
            // After a comma the loop demands another key, so {"a":null,} ends as unsure.
            if (reader.take(','))
                continue;
            if (reader.take('}'))
                break;
            return Outcome::unsure;
        }
    }
    // Only white space may follow the closing brace.
    return reader.atEnd() ? Outcome::read : Outcome::unsure;
}

} // namespace parvane::FlatJson
