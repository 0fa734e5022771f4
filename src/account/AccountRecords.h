#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

namespace parvane {

// The records in which the service's account replies arrive. Each decodes from a JSON value
// with `fromJson`, which gives none when a required field is missing, `null` or of another
// type, or when an optional field that is present has the wrong type. Keys a record does not
// know are ignored.

/// The signed-in account.
struct AccountUser {
    QString id; ///< a UUID text issued by the service; names the account's workspace
    QString email;
    QString nickname;
    QString bio;
    QStringList tags;
    std::optional<QString> avatarBase64;     ///< "avatar_base64"
    std::optional<qint64> offlineExpires;    ///< "offline_expires", Unix seconds
    std::optional<QString> offlineSignature; ///< "offline_signature", base64 Ed25519

    static std::optional<AccountUser> fromJson(const QJsonValue& value);
    /// Writes the five required keys always and the optional ones only when present.
    QJsonObject toJson() const;
    /// The compact JSON bytes of `toJson()`.
    QByteArray encoded() const;

    bool operator==(const AccountUser&) const = default;
};

/// The reply of a successful sign-in or registration.
struct AuthReply {
    QString token;
    AccountUser user;

    static std::optional<AuthReply> fromJson(const QJsonValue& value);
    bool operator==(const AuthReply&) const = default;
};

/// An image challenge whose answer goes with some sign-in requests.
struct HumanChallenge {
    QString id;
    QString imageBase64; ///< "image_base64"

    static std::optional<HumanChallenge> fromJson(const QJsonValue& value);
    bool operator==(const HumanChallenge&) const = default;
};

/// The reply after the service has mailed a one-time code.
struct EmailCodeReply {
    QString codeId;     ///< "code_id"
    double resendAfter; ///< "resend_after", seconds from now

    static std::optional<EmailCodeReply> fromJson(const QJsonValue& value);
    bool operator==(const EmailCodeReply&) const = default;
};

/// The admission to one professional interpretation run.
struct ProfessionalTicket {
    QString ticket;
    double expiresIn; ///< "expires_in"; decoded, not used

    static std::optional<ProfessionalTicket> fromJson(const QJsonValue& value);
    bool operator==(const ProfessionalTicket&) const = default;
};

/// A reply whose content does not matter: any JSON value decodes.
struct APIEmpty {
    static std::optional<APIEmpty> fromJson(const QJsonValue&) { return APIEmpty{}; }
    bool operator==(const APIEmpty&) const = default;
};

} // namespace parvane
