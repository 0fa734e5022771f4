#pragma once

#include "ServiceSim.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>

namespace parvane::sim {

/// The simulator's release status and feedback desk: GET "release-status" (no sign-in), and
/// with a bearer token GET "feedback/unread", POST "feedback/seen", GET "feedback?offset=",
/// POST "feedback", GET "feedback/{id}" and POST "feedback/{id}/messages". Tickets are kept per
/// account; a new ticket gets the service's automatic confirmation, and `adminReply` plays the
/// administrators. Times are Unix seconds.
class NoticesSim {
public:
    /// Gives the account id of a bearer token, or empty when the token is not valid.
    using TokenCheck = std::function<QString(const QString& token)>;

    /// Installs the endpoints on `sim`, which must outlive the routes' use.
    NoticesSim(ServiceSim& sim, TokenCheck accountOf);

    /// The release status sent to everyone; by default build 1, version "1.0", no notes.
    void setReleaseStatus(const QJsonObject& status) { release_ = status; }
    const QJsonObject& releaseStatus() const { return release_; }

    /// Files a ticket for an account as if from the application; returns its id.
    QString addTicket(const QString& accountId, const QString& title, const QString& message,
                      const QString& category = QStringLiteral("other"));
    /// An administrator answers a ticket: the ticket becomes "replied" and its account gains
    /// an unseen reply. False when there is no such ticket.
    bool adminReply(const QString& ticketId, const QString& message);
    /// Closes a ticket.
    bool close(const QString& ticketId);
    /// The account's replies not yet marked seen.
    int unread(const QString& accountId) const { return unread_.value(accountId); }
    /// Tickets of an account, newest first, as sent.
    QList<QJsonObject> tickets(const QString& accountId) const;

    /// What outlives a restart of the simulator: every ticket with its messages and account,
    /// oldest first, and the unseen replies, as {"tickets": [{"record", "messages",
    /// "account"}…], "unread": {account id: count}}. The release status is set at each start.
    QJsonObject saved() const;
    /// Replaces the tickets and unseen replies with those of `saved()`; false, changing
    /// nothing, when `state` is not of that shape.
    bool restore(const QJsonObject& state);

    /// The time source, Unix seconds; the wall clock unless replaced.
    void setClock(std::function<double()> now) { now_ = std::move(now); }

private:
    struct Ticket {
        QJsonObject record;          ///< id, title, category, status, created, updated
        QList<QJsonObject> messages; ///< oldest first
        QString accountId;
    };

    SimReply unreadCount(const SimRequest& request);
    SimReply markSeen(const SimRequest& request);
    SimReply list(const SimRequest& request);
    SimReply create(const SimRequest& request);
    SimReply thread(const SimRequest& request);
    SimReply reply(const SimRequest& request);

    QJsonObject threadJson(const Ticket& ticket) const;
    QJsonObject message(const QString& role, const QString& body) const;
    /// The ticket `id` of the request's account; null when it is someone else's or none.
    Ticket* ownTicket(const SimRequest& request, const QString& id);

    TokenCheck accountOf_;
    QJsonObject release_;
    QHash<QString, Ticket> tickets_; ///< by id
    QStringList order_;              ///< ticket ids, oldest first
    QHash<QString, int> unread_;     ///< by account id
    std::function<double()> now_;
};

} // namespace parvane::sim
