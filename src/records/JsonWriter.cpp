/*
 * Builds JSON text straight into a byte array, without a document in between. Each writer first
 * lets `separate` put a comma when `afterValue_` says that an entry came before, asks `room` for
 * enough space for its longest possible output, and writes through the returned pointer. `out_` is
 * storage that is usually longer than the text; `size_` says how much of it is used, and `take`
 * cuts it to that length. Nesting is not tracked, so the caller must pair each begin with its end
 * and follow each key with one value.
 */
#include "records/JsonWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

namespace parvane {
namespace {

constexpr char lowerHex[] = "0123456789abcdef";
constexpr char upperHex[] = "0123456789ABCDEF";

char* escapeUnit(char* out, char16_t unit) {
    *out++ = '\\';
    *out++ = 'u';
    *out++ = lowerHex[(unit >> 12) & 0xF];
    *out++ = lowerHex[(unit >> 8) & 0xF];
    *out++ = lowerHex[(unit >> 4) & 0xF];
    *out++ = lowerHex[unit & 0xF];
    return out;
}

// An ASCII unit: escaped when JSON requires it.
char* writeAscii(char* out, char16_t unit) {
    if (unit >= 0x20 && unit != u'"' && unit != u'\\') {
        *out++ = char(unit);
        return out;
    }
    switch (unit) {
    case u'"':
        *out++ = '\\';
        *out++ = '"';
        return out;
    case u'\\':
        *out++ = '\\';
        *out++ = '\\';
        return out;
    case u'\b':
        *out++ = '\\';
        *out++ = 'b';
        return out;
    case u'\f':
        *out++ = '\\';
        *out++ = 'f';
        return out;
    case u'\n':
        *out++ = '\\';
        *out++ = 'n';
        return out;
    case u'\r':
        *out++ = '\\';
        *out++ = 'r';
        return out;
    case u'\t':
        *out++ = '\\';
        *out++ = 't';
        return out;
    default:
        return escapeUnit(out, unit);
    }
}

// Writes exactly `digits` digits, leading zeros included: 0x2A with four digits shifts by 12, 8, 4
// and 0 and gives `002A`.
char* writeHex(char* out, unsigned value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        *out++ = upperHex[(value >> shift) & 0xF];
    return out;
}

} // namespace

JsonWriter::JsonWriter(qsizetype expectedSize) {
    out_.resize(std::max<qsizetype>(expectedSize, 64)); // left uninitialised, written over
}

// Growth may move the storage, so a pointer from here is good only until the next call. At least
// doubling keeps the copying rare: with 60 of 64 bytes used, a request for 10 grows the array to
// 128.
char* JsonWriter::room(qsizetype bytes) {
    if (size_ + bytes > out_.size())
        out_.resize(std::max(out_.size() * 2, size_ + bytes));
    return out_.data() + size_;
}

void JsonWriter::separate() {
    if (afterValue_) {
        *room(1) = ',';
        ++size_;
    }
}

void JsonWriter::beginObject() {
    separate();
    *room(1) = '{';
    ++size_;
    // The first entry inside takes no comma.
    afterValue_ = false;
}

void JsonWriter::endObject() {
    *room(1) = '}';
    ++size_;
    // For the enclosing container this object is a finished value, so a comma goes before whatever
    // follows.
    afterValue_ = true;
}

void JsonWriter::beginArray() {
    separate();
    *room(1) = '[';
    ++size_;
    afterValue_ = false;
}

void JsonWriter::endArray() {
    *room(1) = ']';
    ++size_;
    afterValue_ = true;
}

void JsonWriter::key(std::string_view name) {
    separate();
    char* out = room(qsizetype(name.size()) + 3);
    *out++ = '"';
    // Copied as it stands: the name must be valid UTF-8 that needs no escapes.
    std::memcpy(out, name.data(), name.size());
    out += name.size();
    *out++ = '"';
    *out++ = ':';
    commit(out);
    // The value after the colon must not get a comma.
    afterValue_ = false;
}

void JsonWriter::value(const QString& text) {
    separate();
    const qsizetype count = text.size();
    const char16_t* unit = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* const end = unit + count;
    // Six bytes per unit at most (a "\u00XX" escape); a surrogate pair takes four for two.
    char* out = room(count * 6 + 2);
    *out++ = '"';
    while (unit != end) {
        const char16_t u = *unit++;
        if (u < 0x80) {
            out = writeAscii(out, u);
        } else if (u < 0x800) {
            *out++ = char(0xC0 | (u >> 6));
            *out++ = char(0x80 | (u & 0x3F));
        } else if (u < 0xD800 || u > 0xDFFF) {
            *out++ = char(0xE0 | (u >> 12));
            *out++ = char(0x80 | ((u >> 6) & 0x3F));
            *out++ = char(0x80 | (u & 0x3F));
        } else if (u < 0xDC00 && unit != end && *unit >= 0xDC00 && *unit <= 0xDFFF) {
            const char32_t scalar = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (*unit++ - 0xDC00);
            *out++ = char(0xF0 | (scalar >> 18));
            *out++ = char(0x80 | ((scalar >> 12) & 0x3F));
            *out++ = char(0x80 | ((scalar >> 6) & 0x3F));
            *out++ = char(0x80 | (scalar & 0x3F));
        } else {
            // A lone surrogate has no UTF-8 form; as an escape, `JsonReader` gives the same unit
            // back.
            out = escapeUnit(out, u); // a lone surrogate
        }
    }
    *out++ = '"';
    commit(out);
    afterValue_ = true;
}

void JsonWriter::value(double number) {
    separate();
    // JSON has no way to write infinities or NaN, so they become null and do not read back as
    // numbers.
    if (!std::isfinite(number)) {
        char* out = room(4);
        std::memcpy(out, "null", 4);
        commit(out + 4);
        afterValue_ = true;
        return;
    }
    // The shortest text that reads back to the same double: at most 24 characters.
    char* out = room(32);
    const std::to_chars_result written = std::to_chars(out, out + 32, number);
    commit(written.ptr);
    afterValue_ = true;
}

void JsonWriter::value(const QUuid& uuid) {
    separate();
    // 32 digits, 4 hyphens and 2 quotes.
    char* out = room(38);
    *out++ = '"';
    out = writeHex(out, uuid.data1, 8);
    *out++ = '-';
    out = writeHex(out, uuid.data2, 4);
    *out++ = '-';
    out = writeHex(out, uuid.data3, 4);
    *out++ = '-';
    out = writeHex(out, uuid.data4[0], 2);
    out = writeHex(out, uuid.data4[1], 2);
    *out++ = '-';
    for (int i = 2; i < 8; ++i)
        out = writeHex(out, uuid.data4[i], 2);
    *out++ = '"';
    commit(out);
    afterValue_ = true;
}

// For text known to need no escapes: the bytes are copied unchecked, which spares the look at
// every unit that the `QString` form takes.
void JsonWriter::plainValue(std::string_view text) {
    separate();
    char* out = room(qsizetype(text.size()) + 2);
    *out++ = '"';
    std::memcpy(out, text.data(), text.size());
    out += text.size();
    *out++ = '"';
    commit(out);
    afterValue_ = true;
}

// `json` must be one complete value already in JSON form; only the comma before it is added.
void JsonWriter::rawValue(std::string_view json) {
    separate();
    char* out = room(qsizetype(json.size()));
    std::memcpy(out, json.data(), json.size());
    commit(out + json.size());
    afterValue_ = true;
}

QByteArray JsonWriter::take() {
    // Cuts off the unused, uninitialised tail. The writer is left empty, and `room` grows it again
    // from nothing if it is used for another text.
    out_.resize(size_);
    size_ = 0;
    afterValue_ = false;
    return std::exchange(out_, QByteArray());
}

} // namespace parvane
