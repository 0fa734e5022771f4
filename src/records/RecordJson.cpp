/*
 * Converts between JSON bytes and Qt's JSON values, and checks the fields of stored objects.
 * Parsing recurses through readValue() over one JsonReader and then requires finish() to succeed;
 * writing recurses through write() over one JsonWriter, with QJsonDocument as the fallback.
 * Reader's field methods fetch through take() and share the ok_ flag, so a caller reads its fields
 * first and trusts them only if ok() still holds afterwards.
 */
#include "records/RecordJson.h"

#include "records/JsonReader.h"
#include "records/JsonWriter.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>
#include <limits>

namespace parvane::RecordJson {

// Gate for the typed reads. Once ok_ is false it returns none without looking at the object, which
// is why callers need no check between fields. An absent optional key also gives none but leaves
// ok_ alone.
std::optional<QJsonValue> Reader::take(QLatin1StringView key, bool required) {
    if (!ok_)
        return std::nullopt;
    // object_ is a reference, so the object given to the constructor must outlive this Reader. A
    // missing key comes back as Undefined rather than as an error.
    const QJsonValue value = object_.value(key);
    if (value.isUndefined() || value.isNull()) {
        if (required)
            ok_ = false;
        return std::nullopt;
    }
    return value;
}

QString Reader::string(QLatin1StringView key) {
    const auto value = take(key, true);
    if (!value)
        return {};
    if (!value->isString()) {
        ok_ = false;
        return {};
    }
    return value->toString();
}

// None stands for both an absent key and a value of the wrong type; only ok() tells them apart.
std::optional<QString> Reader::optionalString(QLatin1StringView key) {
    const auto value = take(key, false);
    if (!value)
        return std::nullopt;
    if (!value->isString()) {
        ok_ = false;
        return std::nullopt;
    }
    return value->toString();
}

Date Reader::date(QLatin1StringView key) {
    const auto value = take(key, true);
    if (!value)
        return {};
    if (!value->isDouble()) {
        ok_ = false;
        return {};
    }
    return Date{value->toDouble()};
}

std::optional<Date> Reader::optionalDate(QLatin1StringView key) {
    const auto value = take(key, false);
    if (!value)
        return std::nullopt;
    if (!value->isDouble()) {
        ok_ = false;
        return std::nullopt;
    }
    return Date{value->toDouble()};
}

// The null QUuid is returned on failure but also for a stored all-zero id, so isNull() on the
// result is no test of success; ok() is.
QUuid Reader::uuid(QLatin1StringView key) {
    const auto value = take(key, true);
    if (!value)
        return {};
    const std::optional<QUuid> uuid = uuidFromValue(*value);
    if (!uuid)
        ok_ = false;
    return uuid.value_or(QUuid());
}

int Reader::integer(QLatin1StringView key) {
    const auto value = take(key, true);
    if (!value)
        return 0;
    const double number = value->toDouble(std::numeric_limits<double>::quiet_NaN());
    // The range is tested before the cast because converting an out-of-range double to int is
    // undefined behaviour. Both int limits are exact as doubles. So 3.0 gives 3, 3.5 fails because
    // trunc gives 3, and 2147483648 fails as one above the maximum.
    if (!value->isDouble() || !std::isfinite(number) || std::trunc(number) != number ||
        number < double(std::numeric_limits<int>::min()) ||
        number > double(std::numeric_limits<int>::max())) {
        ok_ = false;
        return 0;
    }
    return int(number);
}

QJsonArray Reader::array(QLatin1StringView key) {
    const auto value = take(key, true);
    if (!value)
        return {};
    // An empty array that is really stored passes and leaves ok_ true, though the caller receives
    // the same value as after a failure.
    if (!value->isArray()) {
        ok_ = false;
        return {};
    }
    return value->toArray();
}

// The result is a separate object. A nested Reader keeps just a reference to it, so hold it in a
// variable first. That Reader has its own ok_, and its failure reaches this one only if the caller
// passes it on with fail().
QJsonObject Reader::object(QLatin1StringView key) {
    const auto value = take(key, true);
    if (!value)
        return {};
    if (!value->isObject()) {
        ok_ = false;
        return {};
    }
    return value->toObject();
}

std::optional<QJsonObject> Reader::optionalObject(QLatin1StringView key) {
    const auto value = take(key, false);
    if (!value)
        return std::nullopt;
    if (!value->isObject()) {
        ok_ = false;
        return std::nullopt;
    }
    return value->toObject();
}

std::optional<QUuid> uuidFromValue(const QJsonValue& value) {
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    const QUuid uuid = parseUuid(text);
    if (!uuid.isNull())
        return uuid;
    // The all-zero UUID is a valid id too (QUuid reports it as null): a record written under
    // it must read back.
    if (text == QLatin1String("00000000-0000-0000-0000-000000000000"))
        return QUuid();
    return std::nullopt;
}

// One element of another type rejects the whole array; an empty array gives an empty list, not
// none.
std::optional<QStringList> strings(const QJsonArray& array) {
    QStringList result;
    result.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isString())
            return std::nullopt;
        result.append(element.toString());
    }
    return result;
}

namespace {

// One value of the text as a JSON value. Read with the records' own reader rather than
// QJsonDocument, which drops a U+FEFF at the start of a text and cannot keep a lone surrogate.
std::optional<QJsonValue> readValue(JsonReader& reader) {
    JsonReader::Text text;
    switch (reader.next()) {
    case JsonReader::Kind::object: {
        if (!reader.enterObject())
            return std::nullopt;
        QJsonObject object;
        while (reader.member(text)) {
            const QString key = text.toString();
            std::optional<QJsonValue> value = readValue(reader);
            if (!value)
                return std::nullopt;
            object.insert(key, *value); // of repeated keys the last counts
        }
        // member() returns false at the end of the object and also on malformed text, so ok() must
        // decide which it was. Without this check a broken object would pass as a shorter one. The
        // array case does the same after element().
        if (!reader.ok())
            return std::nullopt;
        return object;
    }
    case JsonReader::Kind::array: {
        if (!reader.enterArray())
            return std::nullopt;
        QJsonArray array;
        while (reader.element()) {
            std::optional<QJsonValue> value = readValue(reader);
            if (!value)
                return std::nullopt;
            array.append(*value);
        }
        if (!reader.ok())
            return std::nullopt;
        return array;
    }
    case JsonReader::Kind::string:
        if (!reader.string(text))
            return std::nullopt;
        return text.toString();
    case JsonReader::Kind::number: {
        double number = 0;
        if (!reader.number(number))
            return std::nullopt;
        return number;
    }
    case JsonReader::Kind::boolean: {
        bool flag = false;
        if (!reader.boolean(flag))
            return std::nullopt;
        return flag;
    }
    case JsonReader::Kind::null:
        if (!reader.null())
            return std::nullopt;
        // A JSON null is a value that was read successfully; nullopt is kept for failure, and
        // mixing them up would reject every text containing a null.
        return QJsonValue(QJsonValue::Null);
    case JsonReader::Kind::invalid:
        break;
    }
    return std::nullopt;
}

std::optional<QJsonValue> parse(const QByteArray& bytes) {
    JsonReader reader(bytes);
    std::optional<QJsonValue> value = readValue(reader);
    // Reading one value is not enough: finish() must succeed too, or the value is dropped.
    if (!value || !reader.finish())
        return std::nullopt;
    return value;
}

// Whether a key can be written as it is: the records' keys are plain ASCII names.
bool plainKey(const QString& key) {
    // Accepts 0x20 to 0x7E except the quote and the backslash, so "name" passes and "é" (0xE9)
    // does not. An empty key passes.
    for (QChar c : key)
        if (c.unicode() < 0x20 || c.unicode() >= 0x7F || c == QLatin1Char('"') ||
            c == QLatin1Char('\\'))
            return false;
    return true;
}

// Writes the value with the records' own writer, which keeps every text as it is (a lone
// surrogate included); false when a key is not a plain name.
bool write(JsonWriter& writer, const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        writer.beginObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // Returning here leaves the writer with an unfinished object. The false travels up
            // through every level of the recursion, and compactText() then abandons that writer.
            if (!plainKey(it.key()))
                return false;
            writer.key(it.key().toStdString());
            if (!write(writer, it.value()))
                return false;
        }
        writer.endObject();
        return true;
    }
    case QJsonValue::Array:
        writer.beginArray();
        for (const QJsonValue& element : value.toArray())
            if (!write(writer, element))
                return false;
        writer.endArray();
        return true;
    case QJsonValue::String:
        writer.value(value.toString());
        return true;
    case QJsonValue::Double:
        writer.value(value.toDouble());
        return true;
    case QJsonValue::Bool:
        writer.rawValue(value.toBool() ? "true" : "false");
        return true;
    // A null written here counts as a missing key when Reader fetches it again.
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        writer.rawValue("null");
        return true;
    }
    return false;
}

// Tries JsonWriter first. One key that is not plain, at any depth, makes write() fail, and the
// whole container is then written afresh by QJsonDocument, which escapes keys itself but does not
// give JsonWriter's exact keeping of lone surrogates.
template <typename Container> QByteArray compactText(const Container& container) {
    JsonWriter writer;
    if (write(writer, QJsonValue(container)))
        return writer.take();
    return QJsonDocument(container).toJson(QJsonDocument::Compact);
}

} // namespace

std::optional<QJsonObject> parseObject(const QByteArray& bytes) {
    const std::optional<QJsonValue> value = parse(bytes);
    // The text is parsed in full before its outer type is tested, so valid JSON such as [1] also
    // gives none here.
    if (!value || !value->isObject())
        return std::nullopt;
    return value->toObject();
}

std::optional<QJsonArray> parseArray(const QByteArray& bytes) {
    const std::optional<QJsonValue> value = parse(bytes);
    if (!value || !value->isArray())
        return std::nullopt;
    return value->toArray();
}

QByteArray compact(const QJsonObject& object) {
    return compactText(object);
}

QByteArray compact(const QJsonArray& array) {
    return compactText(array);
}

} // namespace parvane::RecordJson
