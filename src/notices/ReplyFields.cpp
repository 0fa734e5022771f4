/*
 * Reads single members of a JSON object without converting between types: the string "5" is not a
 * number. A missing key gives an undefined value, which fails the same type tests and so yields
 * none.
 */
#include "notices/ReplyFields.h"

#include <QJsonValue>
#include <QVariant>
#include <cmath>

namespace parvane::ReplyFields {

std::optional<QString> text(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<double> number(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

std::optional<qint64> integer(const QJsonObject& object, const char* key) {
    const std::optional<double> value = number(object, key);
    // The upper bound is exclusive because 2^63 is exact as a double but one past the largest
    // qint64, while -2^63 still fits. 3.0 passes; 3.5 fails the trunc test.
    if (!value || !std::isfinite(*value) || std::trunc(*value) != *value ||
        *value < -9223372036854775808.0 || *value >= 9223372036854775808.0)
        return std::nullopt;
    // Integers beyond double precision arrive exactly through the variant.
    const QVariant exact = object.value(QLatin1String(key)).toVariant();
    return exact.canConvert<qint64>() ? exact.toLongLong() : qint64(*value);
}

std::optional<bool> boolean(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

} // namespace parvane::ReplyFields
