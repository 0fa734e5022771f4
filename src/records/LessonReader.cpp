#include "records/LessonReader.h"

#include "records/JsonReader.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace parvane {
namespace {

using Kind = JsonReader::Kind;
using Text = JsonReader::Text;

// What the last occurrence of a key held. A key given twice counts with its last value.
enum class Field : unsigned char { missing, set, null, bad };

bool required(Field field) {
    return field == Field::set;
}
bool optional(Field field) {
    return field != Field::bad;
}

// Passes over a value of the wrong kind (or reads a null) and says which it was.
Field other(JsonReader& reader, Kind kind) {
    if (kind == Kind::null) {
        reader.null();
        return Field::null;
    }
    reader.skip();
    return Field::bad;
}

// The value of each hexadecimal digit, -1 for every other byte.
constexpr std::array<signed char, 256> hexDigits = [] {
    std::array<signed char, 256> table{};
    table.fill(-1);
    for (int c = 0; c < 10; ++c)
        table[size_t('0' + c)] = (signed char)c;
    for (int c = 0; c < 6; ++c) {
        table[size_t('a' + c)] = (signed char)(10 + c);
        table[size_t('A' + c)] = (signed char)(10 + c);
    }
    return table;
}();

// The canonical 8-4-4-4-12 form in either case, as `parseUuid` takes it; the all-zero UUID is
// an id like any other.
std::optional<QUuid> uuidFrom(const Text& text) {
    if (text.size != 36)
        return std::nullopt;
    const char* p = text.data;
    if (p[8] != '-' || p[13] != '-' || p[18] != '-' || p[23] != '-')
        return std::nullopt;
    // The 32 digits, read into two 64-bit halves.
    std::uint64_t halves[2] = {0, 0};
    int bad = 0;
    int digit = 0;
    for (int i = 0; i < 36; ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            continue;
        const int value = hexDigits[(unsigned char)p[i]];
        bad |= value;
        halves[digit >> 4] = halves[digit >> 4] << 4 | std::uint64_t(value & 0xF);
        ++digit;
    }
    if (bad < 0)
        return std::nullopt;
    const std::uint64_t high = halves[0];
    const std::uint64_t low = halves[1];
    return QUuid(uint(high >> 32), ushort(high >> 16), ushort(high), uchar(low >> 56),
                 uchar(low >> 48), uchar(low >> 40), uchar(low >> 32), uchar(low >> 24),
                 uchar(low >> 16), uchar(low >> 8), uchar(low));
}

// The short texts that repeat in every caption (engine and language codes): one QString each,
// shared by all captions of the lesson instead of one copy per caption.
class Codes {
public:
    QString text(const Text& text) {
        for (const Entry& entry : entries_)
            if (entry.bytes == text.view())
                return entry.text;
        QString made = text.toString();
        if (entries_.size() < limit && text.size <= 64)
            entries_.push_back(Entry{std::string(text.view()), made});
        return made;
    }

private:
    static constexpr size_t limit = 8;
    struct Entry {
        std::string bytes;
        QString text;
    };
    std::vector<Entry> entries_;
};

// A text value into `text`; a value of another kind (or a null) is passed over and told.
Field stringValue(JsonReader& reader, Text& text) {
    const Kind kind = reader.next();
    if (kind != Kind::string)
        return other(reader, kind);
    return reader.string(text) ? Field::set : Field::bad;
}

// A number value into `out`, as `stringValue` reads a text.
Field numberValue(JsonReader& reader, double& out) {
    const Kind kind = reader.next();
    if (kind != Kind::number)
        return other(reader, kind);
    return reader.number(out) ? Field::set : Field::bad;
}

// The field of an optional value: a null clears it.
template <typename T> Field optionalField(Field field, std::optional<T>& out) {
    if (field == Field::null)
        out.reset();
    return field;
}

Field readText(JsonReader& reader, QString& out) {
    Text text;
    const Field field = stringValue(reader, text);
    if (field == Field::set)
        out = text.toString();
    return field;
}

Field readOptionalText(JsonReader& reader, std::optional<QString>& out, Codes* codes = nullptr) {
    Text text;
    const Field field = optionalField(stringValue(reader, text), out);
    if (field == Field::set)
        out = codes ? codes->text(text) : text.toString();
    return field;
}

Field readDate(JsonReader& reader, Date& out) {
    return numberValue(reader, out.seconds);
}

Field readOptionalDate(JsonReader& reader, std::optional<Date>& out) {
    Date date;
    const Field field = optionalField(numberValue(reader, date.seconds), out);
    if (field == Field::set)
        out = date;
    return field;
}

Field readUuid(JsonReader& reader, QUuid& out) {
    Text text;
    const Field field = stringValue(reader, text);
    if (field != Field::set)
        return field;
    const std::optional<QUuid> uuid = uuidFrom(text);
    if (!uuid)
        return Field::bad;
    out = *uuid;
    return Field::set;
}

Field readSource(JsonReader& reader, std::optional<CaptionSource>& out) {
    Text text;
    const Field field = optionalField(stringValue(reader, text), out);
    if (field != Field::set)
        return field;
    if (text == "microphone")
        out = CaptionSource::microphone;
    else if (text == "playback")
        out = CaptionSource::playback;
    else
        return Field::bad;
    return Field::set;
}

// An array whose elements each go through `readOne(element)` (which says whether the element
// was good) and, while all so far were good, to `keep`; one bad element makes the whole field
// bad, but the array is still read to its end.
template <typename T, typename ReadOne, typename Keep>
Field readElements(JsonReader& reader, ReadOne readOne, Keep keep) {
    const Kind kind = reader.next();
    if (kind != Kind::array)
        return other(reader, kind);
    if (!reader.enterArray())
        return Field::bad;
    bool good = true;
    while (reader.element()) {
        T element;
        if (!readOne(element))
            good = false;
        else if (good)
            keep(std::move(element));
    }
    return reader.ok() && good ? Field::set : Field::bad;
}

// An array read by `readElements` into `list`.
template <typename T, typename ReadOne>
Field readList(JsonReader& reader, QList<T>& list, ReadOne readOne) {
    list.clear();
    return readElements<T>(reader, readOne, [&](T&& element) { list.append(std::move(element)); });
}

// Enters an object that is an element of a list; false (the value passed over) for any other
// value.
bool enterElementObject(JsonReader& reader) {
    const Kind kind = reader.next();
    if (kind != Kind::object) {
        reader.skip();
        return false;
    }
    return reader.enterObject();
}

// One member of a record object: its key, whether the record needs it, and how its value is
// read into the record.
template <typename Read> struct Member {
    std::string_view key;
    bool needed;
    Read read;
    Field field = Field::missing;
};
template <typename Read> Member(std::string_view, bool, Read) -> Member<Read>;

// Reads the members of the object the reader has just entered: each known key through its
// member's reader (a repeated key's last value counts), any other key's value passed over.
// Whether the object was read to its end, every needed member set and no member bad.
template <typename... Read> bool readMembers(JsonReader& reader, Member<Read>&&... members) {
    Text key;
    while (reader.member(key)) {
        const bool known =
            ((key == members.key ? (members.field = members.read(), true) : false) || ...);
        if (!known)
            reader.skip();
    }
    return reader.ok() &&
           ((members.needed ? required(members.field) : optional(members.field)) && ...);
}

bool readSection(JsonReader& reader, SummaryReport::Section& section) {
    if (!enterElementObject(reader))
        return false;
    return readMembers(reader,
                       Member{"heading", true, [&] { return readText(reader, section.heading); }},
                       Member{"points", true, [&] {
                                  return readList(reader, section.points, [&](QString& point) {
                                      return readText(reader, point) == Field::set;
                                  });
                              }});
}

Field readSummary(JsonReader& reader, std::optional<SummaryReport>& out) {
    const Kind kind = reader.next();
    if (kind != Kind::object)
        return optionalField(other(reader, kind), out);
    if (!reader.enterObject())
        return Field::bad;
    SummaryReport report;
    if (!readMembers(reader, Member{"title", true, [&] { return readText(reader, report.title); }},
                     Member{"overview", true, [&] { return readText(reader, report.overview); }},
                     Member{"sections", true, [&] {
                                return readList(reader, report.sections,
                                                [&](SummaryReport::Section& section) {
                                                    return readSection(reader, section);
                                                });
                            }}))
        return Field::bad;
    out = std::move(report);
    return Field::set;
}

// One caption object; false when it is not one by the records' rules (the reader is then
// still in step, unless the text itself is not JSON).
// With `texts` false, "original" and "translation" are checked as thoroughly but not kept.
bool readCaption(JsonReader& reader, Caption& caption, Codes& codes, bool texts = true) {
    if (!enterElementObject(reader))
        return false;
    const auto text = [&](QString& out) {
        if (texts)
            return readText(reader, out);
        Text passed;
        return stringValue(reader, passed);
    };
    return readMembers(
        reader, Member{"id", true, [&] { return readUuid(reader, caption.id); }},
        Member{"time", true, [&] { return readDate(reader, caption.time); }},
        Member{"original", true, [&] { return text(caption.original); }},
        Member{"translation", true, [&] { return text(caption.translation); }},
        Member{"endTime", false, [&] { return readOptionalDate(reader, caption.endTime); }},
        Member{"source", false, [&] { return readSource(reader, caption.source); }},
        Member{"engine", false, [&] { return readOptionalText(reader, caption.engine, &codes); }},
        Member{"sourceLanguage", false,
               [&] { return readOptionalText(reader, caption.sourceLanguage, &codes); }},
        Member{"targetLanguage", false,
               [&] { return readOptionalText(reader, caption.targetLanguage, &codes); }});
}

// The captions array as what it comes to, by the rules `readList` reads it with: one bad
// caption makes the whole field bad, and a repeated key counts with its last array.
Field readCaptionOutline(JsonReader& reader, CaptionOutline& outline, Codes& codes) {
    outline = CaptionOutline{};
    return readElements<Caption>(
        reader, [&](Caption& caption) { return readCaption(reader, caption, codes, false); },
        [&](Caption&& caption) { outline.add(caption); });
}

// The lesson with its captions read by `readCaptions` (which is called with the reader at the
// captions' value); the lesson's other fields as `LessonReader::lesson` reads them.
template <typename ReadCaptions>
std::optional<Lesson> readLesson(const QByteArray& bytes, Codes& codes, Lesson& lesson,
                                 ReadCaptions readCaptions) {
    JsonReader reader(bytes);
    if (reader.next() != Kind::object || !reader.enterObject())
        return std::nullopt;
    const bool read = readMembers(
        reader, Member{"captions", true, [&] { return readCaptions(reader); }},
        Member{"id", true, [&] { return readUuid(reader, lesson.id); }},
        Member{"date", true, [&] { return readDate(reader, lesson.date); }},
        Member{"name", true, [&] { return readText(reader, lesson.name); }},
        Member{"direction", true, [&] { return readText(reader, lesson.direction); }},
        Member{"deletedAt", false, [&] { return readOptionalDate(reader, lesson.deletedAt); }},
        Member{"summary", false, [&] { return readSummary(reader, lesson.summary); }},
        Member{"sourceLanguage", false,
               [&] { return readOptionalText(reader, lesson.sourceLanguage, &codes); }},
        Member{"targetLanguage", false,
               [&] { return readOptionalText(reader, lesson.targetLanguage, &codes); }});
    if (!reader.finish() || !read)
        return std::nullopt;
    return std::move(lesson);
}

} // namespace

std::optional<Lesson> LessonReader::lesson(const QByteArray& bytes) {
    Codes codes;
    Lesson lesson;
    return readLesson(bytes, codes, lesson, [&](JsonReader& reader) {
        return readList(reader, lesson.captions,
                        [&](Caption& caption) { return readCaption(reader, caption, codes); });
    });
}

std::optional<Lesson> LessonReader::outline(const QByteArray& bytes) {
    Codes codes;
    Lesson lesson;
    CaptionOutline outline;
    std::optional<Lesson> read = readLesson(bytes, codes, lesson, [&](JsonReader& reader) {
        return readCaptionOutline(reader, outline, codes);
    });
    if (read)
        read->outline = outline;
    return read;
}

std::optional<Caption> LessonReader::caption(const QByteArray& bytes) {
    JsonReader reader(bytes);
    Codes codes;
    Caption caption;
    if (!readCaption(reader, caption, codes) || !reader.finish())
        return std::nullopt;
    return caption;
}

} // namespace parvane
