#pragma once

#include "account/AccountIssue.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace parvane {

/// The session token in the system keyring: one item, service "com.parvane.account.session",
/// account "current", holding the token's UTF-8 bytes. The token is never written anywhere
/// else. The operations wait for the keyring without blocking the calling thread.
namespace AccountToken {

/// The attributes that name the item.
struct Query {
    QString service;
    QString account;
};
Query query();

/// The stored token, or none: no item, no reachable keyring, refused access, or bytes that
/// are not UTF-8 all read as none, and why is not reported.
QCoro::Task<std::optional<QString>> read();

/// Stores the token, replacing an earlier one. Gives the issue when the keyring could not be
/// reached or refused access, or when it did not store the item; what was stored before then
/// stays as it was.
QCoro::Task<std::optional<AccountIssue>> save(QString token);

/// Deletes the item; a missing item or a refusal is ignored.
QCoro::Task<> remove();

} // namespace AccountToken

} // namespace parvane
