#pragma once

#include "OfflineSigner.h"
#include "ServiceSim.h"

#include <QHash>
#include <QJsonObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

namespace parvane::sim {

/// The simulator's account service: accounts with bearer tokens, and the session's endpoints
/// GET and PATCH "me", POST "logout" and POST "pro/session". Every account record it sends
/// carries an offline grant for the token that asked, valid for `offlineGrantSeconds`.
class SimAccounts {
public:
    /// Installs the endpoints on `sim`; both must outlive the routes' use.
    explicit SimAccounts(ServiceSim& sim);

    /// Adds an account from its record (at least "id"; the other required fields get empty
    /// defaults) and returns a new token for it.
    QString add(QJsonObject user);
    /// Another token for an existing account.
    QString issueToken(const QString& accountId);
    void revoke(const QString& token);
    /// The stored record of an account, without grant.
    QJsonObject user(const QString& accountId) const;
    void setUser(const QJsonObject& user);

    OfflineSigner& signer() { return signer_; }
    /// Seconds an offline grant is valid; 0 sends records without a grant.
    void setOfflineGrantSeconds(qint64 seconds) { grantSeconds_ = seconds; }
    /// The time source for grants, Unix seconds; the wall clock unless replaced.
    void setClock(std::function<double()> now) { now_ = std::move(now); }

    /// The record as sent to the holder of `token` (with its grant).
    QJsonObject recordFor(const QString& accountId, const QString& token) const;
    /// The account id a bearer token signs in, or empty when the token is unknown or was
    /// signed out.
    QString accountOfToken(const QString& token) const;

    /// What outlives a restart of the simulator: the account records and the tokens that sign
    /// them in, as {"users": [record…], "tokens": {token: account id}}.
    QJsonObject saved() const;
    /// Replaces the accounts and tokens with those of `saved()`; false, changing nothing, when
    /// `state` is not of that shape (a record without a text "id", a token of another account).
    bool restore(const QJsonObject& state);
    /// The ids of every account, in no particular order.
    QStringList accountIds() const { return users_.keys(); }

    /// Relay tickets issued by POST "pro/session", in order.
    const QStringList& tickets() const { return tickets_; }
    /// The language pair ("source", "target") a ticket was issued for; empty for an unknown
    /// ticket.
    QPair<QString, QString> pairOfTicket(const QString& ticket) const {
        return ticketPairs_.value(ticket);
    }

private:
    SimReply me(const SimRequest& request) const;
    SimReply patchMe(const SimRequest& request);
    SimReply logout(const SimRequest& request);
    SimReply professionalSession(const SimRequest& request);
    /// The account id of a request's bearer token, or empty.
    QString accountOf(const SimRequest& request) const;

    QHash<QString, QJsonObject> users_; ///< by id
    QHash<QString, QString> tokens_;    ///< token → account id
    QStringList tickets_;
    QHash<QString, QPair<QString, QString>> ticketPairs_;
    OfflineSigner signer_;
    qint64 grantSeconds_ = 7 * 24 * 3600;
    std::function<double()> now_;
};

} // namespace parvane::sim
