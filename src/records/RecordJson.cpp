#include "records/RecordJson.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>
#include <limits>

namespace parvane::RecordJson {

std::optional<QJsonValue> Reader::take(QLatin1StringView key, bool required) {
    if (!ok_)
        return std::nullopt;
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
    if (!value->isArray()) {
        ok_ = false;
        return {};
    }
    return value->toArray();
}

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

std::optional<QJsonObject> parseObject(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<QJsonArray> parseArray(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    return document.array();
}

QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray compact(const QJsonArray& array) {
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

} // namespace parvane::RecordJson
