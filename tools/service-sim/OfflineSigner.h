#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace parvane::sim {

/// The service's side of offline grants: an Ed25519 key pair that signs "tag + id + '|' +
/// hex(SHA-256(token)) + '|' + expiry" for an account record. The client verifies with the
/// public key, which the build must carry.
class OfflineSigner {
public:
    /// A fresh random key pair.
    OfflineSigner();
    /// The key pair of a 32-byte seed (RFC 8032 private key); a seed of another size gives a
    /// fresh random pair.
    explicit OfflineSigner(const QByteArray& seed);

    QByteArray seed() const { return seed_; }
    /// The raw 32-byte public key, and as standard base64 (what the build setting holds).
    QByteArray publicKey() const { return publicKey_; }
    QString publicKeyBase64() const { return QString::fromLatin1(publicKey_.toBase64()); }

    /// The 19-character tag the signed message begins with.
    QString messageTag() const { return tag_; }
    void setMessageTag(const QString& tag) { tag_ = tag; }

    /// The 64-byte Ed25519 signature of `message`.
    QByteArray sign(const QByteArray& message) const;
    /// The message signed for an account id, a token and an expiry (Unix seconds).
    QByteArray message(const QString& id, const QString& token, qint64 expires) const;
    /// `user` with "offline_expires" and "offline_signature" set for this token.
    QJsonObject grant(QJsonObject user, const QString& token, qint64 expires) const;

private:
    void derive();
    QByteArray seed_;
    QByteArray publicKey_;
    QString tag_ = QStringLiteral("parvane-offline-v1|");
};

} // namespace parvane::sim
