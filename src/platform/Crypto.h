#pragma once

#include <QByteArray>
#include <QString>

namespace parvane {

/// Hashing, message authentication and signature checks used by the account session and the
/// account archive. All functions are pure and may be called from any thread.
namespace Crypto {

/// The 32-byte SHA-256 digest of `data`.
QByteArray sha256(const QByteArray& data);

/// The 32-byte HMAC-SHA-256 of `message` under `key`.
QByteArray hmacSha256(const QByteArray& key, const QByteArray& message);

/// Compares two byte strings in time that depends only on their lengths, so that a forged
/// seal cannot be found byte by byte. Strings of different lengths are never equal.
bool constantTimeEqual(const QByteArray& a, const QByteArray& b);

/// Whether `signature` (64 bytes) is a valid Ed25519 signature of `message` under the raw
/// 32-byte public key `publicKey`. A key or signature of the wrong size, or a key that is not
/// a valid curve point, gives false.
bool ed25519Verify(const QByteArray& publicKey, const QByteArray& message,
                   const QByteArray& signature);

} // namespace Crypto

/// The lower-case hexadecimal text of a digest, two digits per byte without separators (64
/// characters for a SHA-256 digest).
QString hexString(const QByteArray& digest);

} // namespace parvane
