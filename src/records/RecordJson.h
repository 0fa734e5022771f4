#pragma once

#include "platform/Date.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>
#include <optional>

namespace parvane::RecordJson {

/// Reads the fields of one stored JSON object by the records' rules: a required key must be
/// present with the right type; an optional key may be missing or null, but a value of
/// another type is an error; keys not asked for are ignored. The first bad field marks the
/// whole object unreadable, and every later read just returns an empty value.
class Reader {
public:
    explicit Reader(const QJsonObject& object) : object_(object) {}

    bool ok() const { return ok_; }
    void fail() { ok_ = false; }

    QString string(QLatin1StringView key);
    std::optional<QString> optionalString(QLatin1StringView key);
    Date date(QLatin1StringView key);
    std::optional<Date> optionalDate(QLatin1StringView key);
    QUuid uuid(QLatin1StringView key);
    /// A whole number held as a JSON number without fraction that fits an int.
    int integer(QLatin1StringView key);
    QJsonArray array(QLatin1StringView key);
    QJsonObject object(QLatin1StringView key);
    std::optional<QJsonObject> optionalObject(QLatin1StringView key);

private:
    /// The value, or none when it is missing or null (then `required` decides).
    std::optional<QJsonValue> take(QLatin1StringView key, bool required);

    const QJsonObject& object_;
    bool ok_ = true;
};

/// A UUID string as the records hold it (either case; the all-zero UUID included); none for
/// anything that is not one.
std::optional<QUuid> uuidFromValue(const QJsonValue& value);
/// Strings of an array, or none when an element is not a string.
std::optional<QStringList> strings(const QJsonArray& array);

inline QJsonValue value(Date date) {
    return QJsonValue(date.seconds);
}
inline QJsonValue value(const QUuid& uuid) {
    return QJsonValue(uuidString(uuid));
}

/// The one JSON object of a file, or none when the bytes are not a JSON object. Texts come
/// back exactly as stored: a leading U+FEFF and lone surrogates are kept.
std::optional<QJsonObject> parseObject(const QByteArray& bytes);
/// The one JSON array of a file, or none when the bytes are not a JSON array.
std::optional<QJsonArray> parseArray(const QByteArray& bytes);
/// Compact text, as every record file is written; texts are kept exactly (see JsonWriter).
QByteArray compact(const QJsonObject& object);
QByteArray compact(const QJsonArray& array);

} // namespace parvane::RecordJson
