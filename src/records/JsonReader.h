#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <string>
#include <string_view>

namespace parvane {

/// A strict pull reader of JSON text (RFC 8259) over UTF-8 bytes, for reading record files
/// straight into their values without building a document first. The caller walks the text:
/// `next()` tells the kind of the coming value, and the caller reads it with the matching call
/// or passes over it with `skip()`.
///
/// Everything that is not JSON is an error, after which every call fails: bytes that are not
/// UTF-8 (overlong forms and encoded surrogates included), control characters inside texts,
/// unknown escapes, numbers outside the JSON grammar or beyond the range of a double, missing
/// or extra commas, and anything but blanks after the value. Two things are accepted besides:
/// a UTF-8 byte-order mark before the text, and `\u` escapes of lone UTF-16 surrogates (a text
/// holding one is written that way), which read back as that same UTF-16 unit.
///
/// Untrusted input is safe to read: every access is bounds-checked, a text longer than
/// `maxSize` is refused at once, and nesting deeper than `maxDepth` is an error (the reader
/// recurses only in `skip()`, once per level).
///
/// Not thread-safe; one reader per text. The bytes must outlive the reader.
class JsonReader {
public:
    static constexpr qsizetype maxSize = qsizetype(256) * 1024 * 1024;
    static constexpr int maxDepth = 1024;

    enum class Kind { object, array, string, number, boolean, null, invalid };

    /// A text value or key as read: a view into the input when it has no escapes, else into the
    /// reader's own buffer, valid until the next text is read. The bytes are checked UTF-8, but
    /// for escaped lone surrogates, which take the three-byte form of their code point.
    struct Text {
        const char* data = nullptr;
        qsizetype size = 0;
        qsizetype units = 0; ///< its length in UTF-16 units
        bool ascii = true;   ///< only bytes below 0x80

        std::string_view view() const { return {data, size_t(size)}; }
        bool operator==(std::string_view other) const { return view() == other; }
        QString toString() const;
    };

    JsonReader(const char* data, qsizetype size);
    explicit JsonReader(const QByteArray& bytes) : JsonReader(bytes.constData(), bytes.size()) {}

    /// False once the text was found not to be JSON (or too large, or too deep).
    bool ok() const { return ok_; }

    /// The kind of the value that comes next, judged by its first byte; `invalid` when nothing
    /// that can start a value comes (which fails the reader only when a value is then read).
    Kind next();

    /// Opens an object; then `member` reads each key in turn until it returns false.
    bool enterObject();
    /// The next key of the open object, with its colon: the caller then reads or skips its
    /// value. False at the object's end (which closes it) or on an error.
    bool member(Text& key);
    /// Opens an array; then `element` says whether another value follows, until it is false.
    bool enterArray();
    /// True when another element follows (the caller then reads or skips it); false at the
    /// array's end (which closes it) or on an error.
    bool element();

    bool string(Text& text);
    bool number(double& number);
    bool boolean(bool& value);
    bool null();
    /// Passes over one value of any kind, checking it as thoroughly as reading it would.
    bool skip();

    /// True when nothing but blanks follows the value read last; the reader's verdict on the
    /// whole text.
    bool finish();

private:
    bool fail() {
        ok_ = false;
        p_ = end_;
        return false;
    }
    void skipBlanks() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
            ++p_;
    }
    bool close(char bracket);
    bool escapedString(bool ascii, Text& text);
    bool literal(std::string_view word);

    const char* p_;
    const char* end_;
    int depth_ = 0;
    bool ok_ = true;
    bool opened_ = false; ///< a container was just opened: no comma before its first entry
    std::string buffer_;  ///< the decoded form of the last text that had escapes
};

} // namespace parvane
