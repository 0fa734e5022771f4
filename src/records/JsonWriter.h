#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <optional>
#include <string_view>

namespace parvane {

/// Writes compact JSON text (no blanks, no line breaks) straight into one growing byte buffer,
/// without building a document first. The record files are written with it, so that rewriting
/// a lesson of many captions costs little more than copying its texts.
///
/// Texts come out as UTF-8 with `"`, `\` and the control characters below U+0020 escaped (as
/// `\"`, `\\`, `\b`, `\f`, `\n`, `\r`, `\t` or `\u00XX`); everything else is written as it is,
/// U+2028 and U+2029 included. A lone UTF-16 surrogate, which has no UTF-8 form, is written as
/// its `\uXXXX` escape, so the output stays valid UTF-8 and the text reads back unchanged.
/// Numbers are written in the shortest form that reads back to the same double; a value that
/// is not finite has no JSON form and is written as null.
///
/// The caller keeps the structure right: a key before each value in an object, no key in an
/// array; commas are placed by the writer. Not thread-safe; one writer per text.
class JsonWriter {
public:
    /// `expectedSize`: the bytes the text will probably take, to grow the buffer only rarely.
    explicit JsonWriter(qsizetype expectedSize = 256);

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();

    /// A key in an object. Keys are the fixed ASCII names of the records, written unescaped.
    void key(std::string_view name);

    void value(const QString& text);
    void value(double number);
    /// The canonical upper-case form, 8-4-4-4-12 hexadecimal digits.
    void value(const QUuid& uuid);
    /// A key and its text, left out entirely when the text is absent (optional fields are
    /// never written as null).
    void optionalMember(std::string_view name, const std::optional<QString>& text) {
        if (text) {
            key(name);
            value(*text);
        }
    }
    /// A text known to need no escaping (ASCII without `"`, `\` or control characters).
    void plainValue(std::string_view text);
    /// The complete text of one value, made by a writer before, as the next value.
    void rawValue(std::string_view json);

    /// The text written so far; valid until the next write.
    std::string_view text() const { return {out_.constData(), size_t(size_)}; }

    /// The text written so far; the writer is empty afterwards.
    QByteArray take();

private:
    /// Room for `bytes` more bytes at the end; returns where they go.
    char* room(qsizetype bytes);
    void commit(char* end) { size_ = end - out_.data(); }
    void separate();

    QByteArray out_;
    qsizetype size_ = 0;
    bool afterValue_ = false; ///< a value was written in the open container: a comma comes next
};

} // namespace parvane
