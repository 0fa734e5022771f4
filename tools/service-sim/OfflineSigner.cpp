/*
 * Holds an Ed25519 key pair and adds to a user record an expiry and a signature over the user's
 * id, the token's hash and that expiry. Both constructors settle the seed and then call `derive`,
 * which fills in the public key. `grant` has `message` build the bytes, signs them with `sign` and
 * stores the result as Base64. The private key is rebuilt from the seed for each use and freed
 * afterwards.
 */
#include "OfflineSigner.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <memory>
#include <openssl/evp.h>

namespace parvane::sim {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

Key privateKey(const QByteArray& seed) {
    return Key(EVP_PKEY_new_raw_private_key(
                   EVP_PKEY_ED25519, nullptr,
                   reinterpret_cast<const unsigned char*>(seed.constData()), size_t(seed.size())),
               &EVP_PKEY_free);
}

QByteArray randomSeed() {
    QByteArray seed(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(seed.begin(), seed.end());
    return seed;
}

} // namespace

OfflineSigner::OfflineSigner() : seed_(randomSeed()) {
    derive();
}

// A seed that is not 32 bytes long is replaced by a random one without notice, so the key pair
// then differs at each construction.
OfflineSigner::OfflineSigner(const QByteArray& seed)
    : seed_(seed.size() == 32 ? seed : randomSeed()) {
    derive();
}

void OfflineSigner::derive() {
    const Key key = privateKey(seed_);
    QByteArray raw(32, Qt::Uninitialized);
    size_t length = size_t(raw.size());
    if (key && EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(raw.data()),
                                           &length) == 1)
        publicKey_ = raw.left(qsizetype(length));
}

QByteArray OfflineSigner::sign(const QByteArray& message) const {
    const Key key = privateKey(seed_);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    // The digest argument stays null because Ed25519 does its own hashing and takes the whole
    // message in one call.
    if (!key || !context ||
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return {};
    QByteArray signature(64, Qt::Uninitialized);
    size_t length = size_t(signature.size());
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.constData()),
                       size_t(message.size())) != 1)
        return {};
    return signature.left(qsizetype(length));
}

QByteArray OfflineSigner::message(const QString& id, const QString& token, qint64 expires) const {
    const QByteArray digest =
        QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex();
    // Id "u1" with expiry 1700000000 gives the tag, "u1|", 64 hex digits, "|" and "1700000000"; a
    // verifier must rebuild exactly these bytes.
    return tag_.toUtf8() + id.toUtf8() + '|' + digest + '|' + QByteArray::number(expires);
}

QJsonObject OfflineSigner::grant(QJsonObject user, const QString& token, qint64 expires) const {
    const QString id = user.value(QLatin1String("id")).toString();
    user.insert(QStringLiteral("offline_expires"), expires);
    user.insert(QStringLiteral("offline_signature"),
                QString::fromLatin1(sign(message(id, token, expires)).toBase64()));
    return user;
}

} // namespace parvane::sim
