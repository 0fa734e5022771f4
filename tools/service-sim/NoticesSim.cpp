/*
 * Answers the release and feedback requests from state held in memory. The constructor binds each
 * route to a handler, and the feedback handlers first turn the bearer token into an account id and
 * answer 401 when that is empty. Tickets live in a hash by id, while a separate list of ids keeps
 * their age order, so both must change together. Unseen replies are counted per account, not per
 * ticket: `adminReply` raises the count and `markSeen` drops it. `saved` and `restore` carry
 * tickets and counts across a restart and must agree on the JSON keys.
 */
#include "NoticesSim.h"

#include <QDateTime>
#include <QJsonArray>
#include <QUuid>

namespace parvane::sim {
namespace {

SimReply unauthenticated() {
    return SimReply::detail(401, QStringLiteral("Not authenticated"));
}
SimReply missingTicket() {
    return SimReply::detail(404, QStringLiteral("反馈不存在。"));
}

QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Conversations send at most their newest 100 messages.
constexpr int threadLimit = 100;
constexpr int pageSize = 20;

} // namespace

// The routes capture `this`, so the object must stay alive and at the same address for as long as
// `sim` may call them. The default clock divides milliseconds by 1000.0 to keep the fraction: 1500
// ms becomes 1.5.
NoticesSim::NoticesSim(ServiceSim& sim, TokenCheck accountOf)
    : accountOf_(std::move(accountOf)), release_{{QStringLiteral("build"), 1},
                                                 {QStringLiteral("version"), QStringLiteral("1.0")},
                                                 {QStringLiteral("notes"), QString()}},
      now_([] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }) {
    // `release_` is read at each request, so a later `setReleaseStatus` shows in the next reply.
    sim.route("GET", QStringLiteral("release-status"),
              [this](SimRequest&) { return SimReply::json(200, release_); });
    // The path "feedback/unread" also fits the pattern "feedback/{id}" registered below for GET;
    // keep the literal path ahead of it.
    sim.route("GET", QStringLiteral("feedback/unread"),
              [this](SimRequest& r) { return unreadCount(r); });
    sim.route("POST", QStringLiteral("feedback/seen"),
              [this](SimRequest& r) { return markSeen(r); });
    sim.route("GET", QStringLiteral("feedback"), [this](SimRequest& r) { return list(r); });
    sim.route("POST", QStringLiteral("feedback"), [this](SimRequest& r) { return create(r); });
    sim.route("GET", QStringLiteral("feedback/{id}"), [this](SimRequest& r) { return thread(r); });
    sim.route("POST", QStringLiteral("feedback/{id}/messages"),
              [this](SimRequest& r) { return reply(r); });
}

QJsonObject NoticesSim::message(const QString& role, const QString& body) const {
    return QJsonObject{{QStringLiteral("id"), newId()},
                       {QStringLiteral("role"), role},
                       {QStringLiteral("body"), body},
                       {QStringLiteral("created"), now_()}};
}

QString NoticesSim::addTicket(const QString& accountId, const QString& title, const QString& text,
                              const QString& category) {
    const QString id = newId();
    // Read once so that "created" and "updated" are equal on a new ticket. The two messages read
    // the clock themselves and may be slightly later.
    const double now = now_();
    Ticket ticket;
    ticket.accountId = accountId;
    ticket.record = QJsonObject{{QStringLiteral("id"), id},
                                {QStringLiteral("title"), title},
                                {QStringLiteral("category"), category},
                                {QStringLiteral("status"), QStringLiteral("open")},
                                {QStringLiteral("created"), now},
                                {QStringLiteral("updated"), now}};
    ticket.messages.append(message(QStringLiteral("user"), text));
    ticket.messages.append(message(QStringLiteral("system"), QStringLiteral("Received.")));
    // The hash has no order of its own, so the id must also go into `order_`; a ticket missing
    // there would be left out of `tickets` and `saved`.
    tickets_.insert(id, ticket);
    order_.append(id);
    return id;
}

bool NoticesSim::adminReply(const QString& ticketId, const QString& text) {
    auto found = tickets_.find(ticketId);
    if (found == tickets_.end())
        return false;
    found->messages.append(message(QStringLiteral("admin"), text));
    found->record.insert(QStringLiteral("status"), QStringLiteral("replied"));
    found->record.insert(QStringLiteral("updated"), now_());
    // `operator[]` starts an account without an entry at 0, so its first reply gives 1. Two
    // replies to one ticket count as 2.
    unread_[found->accountId] += 1;
    return true;
}

// Leaves the unseen count and the messages alone. A closed ticket still accepts messages, and
// `reply` sets it back to "open".
bool NoticesSim::close(const QString& ticketId) {
    auto found = tickets_.find(ticketId);
    if (found == tickets_.end())
        return false;
    found->record.insert(QStringLiteral("status"), QStringLiteral("closed"));
    found->record.insert(QStringLiteral("updated"), now_());
    return true;
}

QList<QJsonObject> NoticesSim::tickets(const QString& accountId) const {
    QList<QJsonObject> mine;
    for (auto it = order_.crbegin(); it != order_.crend(); ++it) {
        // On a const hash `operator[]` returns a copy, which this reference keeps alive for the
        // loop body.
        const Ticket& ticket = tickets_[*it];
        if (ticket.accountId == accountId)
            mine.append(ticket.record);
    }
    return mine;
}

// Writes every message of a ticket, not just the newest 100 that `threadJson` sends. Walking
// `order_` makes the array oldest first, which is how `restore` gets the order back.
QJsonObject NoticesSim::saved() const {
    QJsonArray tickets;
    for (const QString& id : order_) {
        const Ticket& ticket = tickets_[id];
        QJsonArray messages;
        for (const QJsonObject& each : ticket.messages)
            messages.append(each);
        tickets.append(QJsonObject{{QStringLiteral("record"), ticket.record},
                                   {QStringLiteral("messages"), messages},
                                   {QStringLiteral("account"), ticket.accountId}});
    }
    QJsonObject unread;
    for (auto it = unread_.cbegin(); it != unread_.cend(); ++it)
        unread.insert(it.key(), it.value());
    return QJsonObject{{QStringLiteral("tickets"), tickets}, {QStringLiteral("unread"), unread}};
}

bool NoticesSim::restore(const QJsonObject& state) {
    const QJsonValue ticketsValue = state.value(QLatin1String("tickets"));
    const QJsonValue unreadValue = state.value(QLatin1String("unread"));
    if (!ticketsValue.isArray() || !unreadValue.isObject())
        return false;
    // Everything is read into locals and moved into the members only after the last check, so a
    // refusal halfway leaves the current state whole.
    QHash<QString, Ticket> tickets;
    QStringList order;
    for (const QJsonValue& each : ticketsValue.toArray()) {
        const QJsonObject entry = each.toObject();
        Ticket ticket;
        ticket.record = entry.value(QLatin1String("record")).toObject();
        ticket.accountId = entry.value(QLatin1String("account")).toString();
        const QString id = ticket.record.value(QLatin1String("id")).toString();
        const QJsonValue messages = entry.value(QLatin1String("messages"));
        // An entry that is not an object ends here too, since `toObject` then gives an empty
        // object and so an empty id. A repeated id is refused because it would stand twice in
        // `order` but once in the hash.
        if (id.isEmpty() || tickets.contains(id) || ticket.accountId.isEmpty() ||
            !messages.isArray())
            return false;
        for (const QJsonValue& message : messages.toArray()) {
            if (!message.isObject())
                return false;
            ticket.messages.append(message.toObject());
        }
        tickets.insert(id, ticket);
        order.append(id);
    }
    QHash<QString, int> unread;
    const QJsonObject savedUnread = unreadValue.toObject();
    for (auto it = savedUnread.constBegin(); it != savedUnread.constEnd(); ++it) {
        // `toInt(-1)` gives -1 for a number that is not a whole int, so 1.5 is refused just like
        // -2, while 0 is accepted.
        if (!it.value().isDouble() || it.value().toInt(-1) < 0)
            return false;
        unread.insert(it.key(), it.value().toInt());
    }
    tickets_ = std::move(tickets);
    order_ = std::move(order);
    unread_ = std::move(unread);
    return true;
}

QJsonObject NoticesSim::threadJson(const Ticket& ticket) const {
    QJsonArray messages;
    // With 130 messages `first` is 30, so 30 to 129 are sent and "has_more" is true; with 100 or
    // fewer it is 0 and the whole thread goes out.
    const qsizetype first = std::max<qsizetype>(0, ticket.messages.size() - threadLimit);
    for (qsizetype i = first; i < ticket.messages.size(); ++i)
        messages.append(ticket.messages[i]);
    return QJsonObject{{QStringLiteral("ticket"), ticket.record},
                       {QStringLiteral("messages"), messages},
                       {QStringLiteral("has_more"), first > 0}};
}

// Someone else's ticket and an unknown id both give null, so callers answer the same 404 for
// either. The pointer leads into `tickets_` and must not be kept across an insertion or `restore`,
// which can move or drop the entry.
NoticesSim::Ticket* NoticesSim::ownTicket(const SimRequest& request, const QString& id) {
    const QString account = accountOf_(request.bearer());
    auto found = tickets_.find(id);
    if (account.isEmpty() || found == tickets_.end() || found->accountId != account)
        return nullptr;
    return &*found;
}

SimReply NoticesSim::unreadCount(const SimRequest& request) {
    const QString account = accountOf_(request.bearer());
    if (account.isEmpty())
        return unauthenticated();
    return SimReply::json(200, QJsonObject{{QStringLiteral("count"), unread_.value(account)}});
}

SimReply NoticesSim::markSeen(const SimRequest& request) {
    const QString account = accountOf_(request.bearer());
    if (account.isEmpty())
        return unauthenticated();
    // Clears the count for all of the account's tickets at once; `value` in `unreadCount` then
    // reads the absent entry as 0.
    unread_.remove(account);
    return SimReply::json(200, QJsonObject{{QStringLiteral("ok"), true}});
}

SimReply NoticesSim::list(const SimRequest& request) {
    const QString account = accountOf_(request.bearer());
    if (account.isEmpty())
        return unauthenticated();
    bool ok = true;
    const QString offsetText = request.query.queryItemValue(QStringLiteral("offset"));
    // A missing or empty offset means 0 and leaves `ok` true; "abc" clears `ok` and "-1" fails the
    // range check, both giving 422.
    const int offset = offsetText.isEmpty() ? 0 : offsetText.toInt(&ok);
    if (!ok || offset < 0)
        return SimReply::detail(422, QStringLiteral("请求内容无效。"));
    const QList<QJsonObject> mine = tickets(account);
    QJsonArray page;
    // With 45 tickets, offset 20 sends indices 20 to 39 and offset 40 the last five. An offset
    // past the end gives an empty page, still with the full total.
    for (qsizetype i = offset; i < mine.size() && i < offset + pageSize; ++i)
        page.append(mine[i]);
    return SimReply::json(200, QJsonObject{{QStringLiteral("tickets"), page},
                                           {QStringLiteral("total"), int(mine.size())}});
}

SimReply NoticesSim::create(const SimRequest& request) {
    const QString account = accountOf_(request.bearer());
    if (account.isEmpty())
        return unauthenticated();
    const QJsonObject body = request.json().toObject();
    // All five keys must be present as strings, though the two versions are only checked and not
    // stored with the ticket.
    for (const char* key : {"title", "message", "category", "app_version", "os_version"})
        if (!body.value(QLatin1String(key)).isString())
            return SimReply::detail(422, QStringLiteral("请求内容无效。"));
    const QString title = body.value(QLatin1String("title")).toString().trimmed();
    const QString text = body.value(QLatin1String("message")).toString().trimmed();
    if (title.isEmpty() || text.isEmpty())
        return SimReply::detail(422, QStringLiteral("请填写标题和内容。"));
    const QString id =
        addTicket(account, title, text, body.value(QLatin1String("category")).toString());
    return SimReply::json(200, threadJson(tickets_[id]));
}

SimReply NoticesSim::thread(const SimRequest& request) {
    // Checked apart from `ownTicket`, whose null cannot tell a bad token (401) from a ticket that
    // is not the account's (404).
    if (accountOf_(request.bearer()).isEmpty())
        return unauthenticated();
    const Ticket* ticket = ownTicket(request, request.parameters.value(QStringLiteral("id")));
    return ticket ? SimReply::json(200, threadJson(*ticket)) : missingTicket();
}

SimReply NoticesSim::reply(const SimRequest& request) {
    if (accountOf_(request.bearer()).isEmpty())
        return unauthenticated();
    Ticket* ticket = ownTicket(request, request.parameters.value(QStringLiteral("id")));
    if (!ticket)
        return missingTicket();
    const QString text = request.json().toObject().value(QLatin1String("message")).toString();
    if (text.trimmed().isEmpty())
        return SimReply::detail(422, QStringLiteral("请填写内容。"));
    ticket->messages.append(message(QStringLiteral("user"), text.trimmed()));
    // A new user message puts a "replied" or "closed" ticket back to "open". Unlike `addTicket`,
    // no "system" message follows, and the unseen count stays as it was.
    ticket->record.insert(QStringLiteral("status"), QStringLiteral("open"));
    ticket->record.insert(QStringLiteral("updated"), now_());
    return SimReply::json(200, threadJson(*ticket));
}

} // namespace parvane::sim
