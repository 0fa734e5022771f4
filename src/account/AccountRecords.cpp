/*
 * Turns the service's JSON replies into plain records, and an account record back into JSON. Each
 * decoder first checks that the value is an object, then fills a local record through the shared
 * field readers. The first field that breaks a rule ends the decoding and the half-filled record
 * is dropped, so a caller gets a complete record or none. AuthReply passes its "user" member to
 * AccountUser::fromJson, so an account follows the same rules there as on its own. The functions
 * keep no state between calls.
 */
#include "account/AccountRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <limits>

namespace parvane {
namespace {

// Field readers: each gives false when the member breaks its record's rules.

bool readText(const QJsonObject& object, const char* key, QString& out) {
    // A missing key comes back as an undefined value, which isString refuses just as it refuses
    // null or a number. An empty text passes.
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

bool readOptionalText(const QJsonObject& object, const char* key, std::optional<QString>& out) {
    const QJsonValue value = object.value(QLatin1String(key));
    // Absent and null both count as none and succeed. The reset matters when out already holds a
    // value, which would otherwise survive a reply that does not carry the key.
    if (value.isUndefined() || value.isNull()) {
        out.reset();
        return true;
    }
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

bool readDouble(const QJsonObject& object, const char* key, double& out) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble())
        return false;
    out = value.toDouble();
    return true;
}

// A whole JSON number that fits a signed 64-bit integer; 1.5 or "12" do not.
bool readOptionalInteger(const QJsonObject& object, const char* key, std::optional<qint64>& out) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        out.reset();
        return true;
    }
    if (!value.isDouble())
        return false;
    constexpr qint64 first = std::numeric_limits<qint64>::min();
    constexpr qint64 second = std::numeric_limits<qint64>::max();
    // toInteger returns its argument when the number is not a whole one in range, so it is asked
    // twice with different defaults. For 42 both calls give 42 and it is accepted; for 1.5 they
    // give the smallest and the largest qint64, which differ, and it is refused. With one default,
    // a real value equal to it would look like a failure.
    const qint64 a = value.toInteger(first);
    const qint64 b = value.toInteger(second);
    if (a != b)
        return false;
    out = a;
    return true;
}

bool readTextList(const QJsonObject& object, const char* key, QStringList& out) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isArray())
        return false;
    // Items are gathered in a local list, so out keeps its old content when a later item is not a
    // text. An empty array is valid and gives an empty list.
    QStringList list;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString())
            return false;
        list.append(item.toString());
    }
    out = list;
    return true;
}

} // namespace

std::optional<AccountUser> AccountUser::fromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    AccountUser user;
    if (!readText(object, "id", user.id) || !readText(object, "email", user.email) ||
        !readText(object, "nickname", user.nickname) || !readText(object, "bio", user.bio) ||
        !readTextList(object, "tags", user.tags) ||
        !readOptionalText(object, "avatar_base64", user.avatarBase64) ||
        !readOptionalInteger(object, "offline_expires", user.offlineExpires) ||
        !readOptionalText(object, "offline_signature", user.offlineSignature))
        return std::nullopt;
    return user;
}

QJsonObject AccountUser::toJson() const {
    QJsonObject object{
        {QStringLiteral("id"), id},
        {QStringLiteral("email"), email},
        {QStringLiteral("nickname"), nickname},
        {QStringLiteral("bio"), bio},
        {QStringLiteral("tags"), QJsonArray::fromStringList(tags)},
    };
    // An absent optional leaves its key out instead of writing null. The optional readers take a
    // missing key as none, so the record decodes to the same state again.
    if (avatarBase64)
        object.insert(QStringLiteral("avatar_base64"), *avatarBase64);
    if (offlineExpires)
        object.insert(QStringLiteral("offline_expires"), *offlineExpires);
    if (offlineSignature)
        object.insert(QStringLiteral("offline_signature"), *offlineSignature);
    return object;
}

QByteArray AccountUser::encoded() const {
    // QJsonObject keeps its keys sorted, so the order of insertion in toJson does not affect these
    // bytes.
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

std::optional<AuthReply> AuthReply::fromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    AuthReply reply;
    if (!readText(object, "token", reply.token))
        return std::nullopt;
    // A missing "user" arrives as an undefined value and fails the object check inside
    // AccountUser::fromJson, so it needs no test of its own here.
    std::optional<AccountUser> user = AccountUser::fromJson(object.value(QLatin1String("user")));
    if (!user)
        return std::nullopt;
    reply.user = std::move(*user);
    return reply;
}

std::optional<HumanChallenge> HumanChallenge::fromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    HumanChallenge challenge;
    if (!readText(object, "id", challenge.id) ||
        !readText(object, "image_base64", challenge.imageBase64))
        return std::nullopt;
    return challenge;
}

std::optional<EmailCodeReply> EmailCodeReply::fromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    // The braces set resendAfter to 0; the member has no initializer and would otherwise be
    // indeterminate until readDouble succeeds.
    EmailCodeReply reply{};
    if (!readText(object, "code_id", reply.codeId) ||
        !readDouble(object, "resend_after", reply.resendAfter))
        return std::nullopt;
    return reply;
}

std::optional<ProfessionalTicket> ProfessionalTicket::fromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    ProfessionalTicket ticket{};
    if (!readText(object, "ticket", ticket.ticket) ||
        !readDouble(object, "expires_in", ticket.expiresIn))
        return std::nullopt;
    return ticket;
}

} // namespace parvane
