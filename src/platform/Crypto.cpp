/*
 * Wraps Qt's hashing and OpenSSL's Ed25519 check in functions over byte arrays that keep no state
 * between calls. ed25519Verify gives a plain false for a failure at any step, so a caller cannot
 * tell a bad signature from a failed setup.
 */
#include "platform/Crypto.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace parvane {

namespace Crypto {

QByteArray sha256(const QByteArray& data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

QByteArray hmacSha256(const QByteArray& key, const QByteArray& message) {
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

bool constantTimeEqual(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    if (a.isEmpty())
        return true;
    // Visits every byte whatever differs, so the time taken does not show where the first
    // difference lies.
    return CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

bool ed25519Verify(const QByteArray& publicKey, const QByteArray& message,
                   const QByteArray& signature) {
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(publicKey.constData()),
                                    size_t(publicKey.size())),
        &EVP_PKEY_free);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    // Ed25519 does its own hashing, so no digest is named here and the message is verified in one
    // call.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // OpenSSL returns 1 for a valid signature and 0 or another value otherwise, so only an exact 1
    // counts.
    return EVP_DigestVerify(context.get(),
                            reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()),
                            reinterpret_cast<const unsigned char*>(message.constData()),
                            size_t(message.size())) == 1;
}

} // namespace Crypto

QString hexString(const QByteArray& digest) {
    return QString::fromLatin1(digest.toHex());
}

} // namespace parvane
