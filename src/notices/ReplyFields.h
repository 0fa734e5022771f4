#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace parvane {

/// One member of a service reply's object, read as the records of notices and feedback expect
/// it: of exactly its JSON type, else none (an absent member included).
namespace ReplyFields {

std::optional<QString> text(const QJsonObject& object, const char* key);
std::optional<double> number(const QJsonObject& object, const char* key);
/// A whole number within the 64-bit range; a fraction is not an integer. Integers beyond a
/// double's precision arrive exactly.
std::optional<qint64> integer(const QJsonObject& object, const char* key);
std::optional<bool> boolean(const QJsonObject& object, const char* key);

} // namespace ReplyFields

} // namespace parvane
