/*
 * Decodes one relay text into a message by way of two small readers that treat a field of the
 * wrong JSON type as absent. A text whose "t" names no kind yields nothing, while other missing
 * fields take a default or stay empty, so a partly filled message still reaches its owner. The
 * error kind returns early, before the segment and language fields are read.
 */
#include "engine/ProfessionalMessage.h"

#include "workspace/InterfaceText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>

namespace parvane {
namespace {

// kindFromRaw searches this list, so a kind added to the enum but not here would never be decoded.
constexpr ProfessionalMessage::Kind allKinds[] = {
    ProfessionalMessage::Kind::ready, ProfessionalMessage::Kind::src,
    ProfessionalMessage::Kind::dst, ProfessionalMessage::Kind::error,
    ProfessionalMessage::Kind::done};

// A JSON number that is a whole value within the 64-bit range; anything else counts as absent
// (so 1.5 or "12" are not read as integers).
std::optional<qint64> integer(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    // A number held as an integer is taken straight from the variant; going through double would
    // round values beyond 2^53.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong || variant.typeId() == QMetaType::Int)
        return variant.toLongLong();
    const double number = value.toDouble();
    // The bounds lie just inside the qint64 range of about ±9.22e18, because converting a double
    // outside that range is undefined.
    if (!std::isfinite(number) || std::floor(number) != number || number < -9.2e18 ||
        number > 9.2e18)
        return std::nullopt;
    return static_cast<qint64>(number);
}

std::optional<QString> string(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace

QString ProfessionalMessage::rawValue(Kind kind) {
    switch (kind) {
    case Kind::ready:
        return QStringLiteral("ready");
    case Kind::src:
        return QStringLiteral("src");
    case Kind::dst:
        return QStringLiteral("dst");
    case Kind::error:
        return QStringLiteral("error");
    case Kind::done:
        return QStringLiteral("done");
    }
    return {};
}

std::optional<ProfessionalMessage::Kind> ProfessionalMessage::kindFromRaw(const QString& raw) {
    for (Kind kind : allKinds)
        if (rawValue(kind) == raw)
            return kind;
    return std::nullopt;
}

std::optional<ProfessionalMessage::Decoded>
ProfessionalMessage::decode(const QByteArray& utf8Json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(utf8Json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const std::optional<QString> type = string(object, "t");
    if (!type)
        return std::nullopt;
    const std::optional<Kind> kind = kindFromRaw(*type);
    if (!kind)
        return std::nullopt;

    Decoded decoded;
    decoded.message.kind = *kind;
    if (*kind == Kind::error) {
        decoded.closeReason = string(object, "message");
        decoded.message.text = decoded.closeReason.value_or(L("专业同传中断，请重新开始。"));
        decoded.message.isFinal = true;
        return decoded;
    }
    ProfessionalMessage& message = decoded.message;
    message.text = string(object, "text").value_or(QString());
    const QJsonValue final = object.value(QLatin1String("final"));
    // Anything but a JSON true, such as 1 or "true", leaves the text provisional.
    message.isFinal = final.isBool() && final.toBool();
    message.start = integer(object.value(QLatin1String("start"))).value_or(0);
    message.end = integer(object.value(QLatin1String("end"))).value_or(0);
    // Stays empty when absent, unlike the times above, so that a missing number can be told from
    // segment 0.
    message.segmentKey = integer(object.value(QLatin1String("segment")));
    message.sourceLanguage = string(object, "source");
    message.targetLanguage = string(object, "target");
    return decoded;
}

} // namespace parvane
