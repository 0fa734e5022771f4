#pragma once

#include "account/AccountRecords.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace parvane {

/// The last account record, kept so that a signed-in student can go on working while the
/// service cannot be reached. The file "Parvane/offline-account.json" in the data home holds
/// the record's JSON ("profile") and an HMAC-SHA-256 of it keyed by the session token
/// ("signature"), both base64. A record counts only while the service's Ed25519 grant in it
/// covers the account id, the token's digest and an expiry that has not passed.
///
/// Nothing here reports a failure: a record that cannot be written, or a file that is missing,
/// oversized, malformed, tampered with, sealed for another token or expired, is simply not
/// there. Runs on the caller's thread.
namespace OfflineAccountCache {

/// The largest file that is read at all.
constexpr qint64 maximumFileSize = 1'999'999;

/// "$XDG_DATA_HOME/Parvane/offline-account.json".
QString file();

/// Whether the record's grant is valid for this token now (on the clock in force).
bool verified(const AccountUser& user, const QString& token);

/// Writes the record sealed for this token, only when it verifies; an existing file is
/// replaced whole, never partly. The folder is created owner-only (0700), the file 0600.
void save(const AccountUser& user, const QString& token, const QString& path = file());

/// The record sealed for this token, when it is there and verifies.
std::optional<AccountUser> read(const QString& token, const QString& path = file());

/// Deletes the file; a missing file or a refusal is ignored.
void remove();

/// The message the service signs: tag, id, "|", hexString(SHA-256(token)), "|", expiry.
QByteArray signedMessage(const QString& id, const QString& token, qint64 expires);

/// The HMAC key of a token's seal: SHA-256 of the key prefix followed by the token.
QByteArray sealingKey(const QString& token);

} // namespace OfflineAccountCache

} // namespace parvane
