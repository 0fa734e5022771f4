#pragma once

#include "account/ServiceError.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

namespace parvane {

// The records in which the service answers the feedback calls. Every field is required: a
// missing key, null or a value of another JSON type fails the whole reply, and keys a record
// does not list are ignored. Times are seconds since 1970-01-01 UTC, as the service sends them
// (unlike local files, which count from 2001). `toJson` writes exactly the keys read.

/// One feedback ticket of the signed-in account.
struct FeedbackTicket {
    QString id;       ///< also the path segment of its conversation
    QString title;    ///< the subject as filed
    QString category; ///< "bug", "suggestion", "account" or "other", kept as received
    QString status;   ///< "closed", "replied", anything else is open
    double created = 0;
    double updated = 0;

    /// "已关闭" / "Closed", "管理员已回复" / "Replied", else "待处理" / "Open".
    QString statusText() const;

    static std::optional<FeedbackTicket> fromJson(const QJsonValue& value);
    QJsonObject toJson() const;
    bool operator==(const FeedbackTicket&) const = default;
};

/// One message of a ticket's conversation.
struct FeedbackMessage {
    QString id;
    QString role; ///< "admin", "system" (the service's confirmation), anything else the user
    QString body;
    double created = 0;

    /// Who wrote it: "管理员" / "Administrator", "自动回复" / "Confirmation", "我" / "You".
    QString author() const;
    /// The text shown: the fixed confirmation for "system" messages, else `body`.
    QString text() const;

    static std::optional<FeedbackMessage> fromJson(const QJsonValue& value);
    QJsonObject toJson() const;
    bool operator==(const FeedbackMessage&) const = default;
};

/// One page of the account's tickets; `total` counts all of them.
struct FeedbackList {
    QList<FeedbackTicket> tickets;
    qint64 total = 0;

    static std::optional<FeedbackList> fromJson(const QJsonValue& value);
    QJsonObject toJson() const;
    bool operator==(const FeedbackList&) const = default;
};

/// One ticket with its conversation; `hasMore` when older messages were left out.
struct FeedbackThread {
    FeedbackTicket ticket;
    QList<FeedbackMessage> messages;
    bool hasMore = false; ///< "has_more"

    static std::optional<FeedbackThread> fromJson(const QJsonValue& value);
    QJsonObject toJson() const;
    bool operator==(const FeedbackThread&) const = default;
};

/// The number of administrator replies the account has not seen.
struct FeedbackUnread {
    qint64 count = 0;

    static std::optional<FeedbackUnread> fromJson(const QJsonValue& value);
    QJsonObject toJson() const;
    bool operator==(const FeedbackUnread&) const = default;
};

/// The acknowledgement of "feedback/seen".
struct FeedbackOK {
    bool ok = false;

    static std::optional<FeedbackOK> fromJson(const QJsonValue& value);
    QJsonObject toJson() const;
    bool operator==(const FeedbackOK&) const = default;
};

/// Every feedback call of the service, each with the session token. Ticket ids are placed in
/// paths as one escaped path segment.
namespace FeedbackCalls {

/// GET "feedback/unread"; JSON null gives none.
QCoro::Task<ServiceResult<std::optional<FeedbackUnread>>> unread(QString token);
/// POST "feedback/seen" with {}; JSON null gives none.
QCoro::Task<ServiceResult<std::optional<FeedbackOK>>> seen(QString token);
/// GET "feedback?offset=<offset>": the page after the `offset` tickets already held.
QCoro::Task<ServiceResult<FeedbackList>> tickets(QString token, qint64 offset);
/// GET "feedback/<id>".
QCoro::Task<ServiceResult<FeedbackThread>> thread(QString token, QString ticketID);
/// POST "feedback/<id>/messages" with {"message"}.
QCoro::Task<ServiceResult<FeedbackThread>> reply(QString token, QString ticketID, QString message);
/// POST "feedback" with the five fields of a new ticket.
QCoro::Task<ServiceResult<FeedbackThread>> create(QString token, QString title, QString message,
                                                  QString category, QString appVersion,
                                                  QString osVersion);

} // namespace FeedbackCalls

} // namespace parvane
