/*
 * Turns the service's JSON answers to the feedback calls into typed records and back, and issues
 * those calls. Each fromJson reads its fields into optionals and builds the record only when all
 * are present, so a caller gets a complete record or none. Lists and threads are built from the
 * smaller records through the list and array templates, so one bad ticket or message fails the
 * whole answer. FeedbackCalls only assembles method, path and body; AccountAPI::request is given
 * the record type each answer should become.
 */
#include "notices/FeedbackRecords.h"

#include "account/AccountAPI.h"
#include "notices/ReplyFields.h"
#include "workspace/InterfaceText.h"

#include <QJsonArray>

namespace parvane {
namespace {

using ReplyFields::boolean;
using ReplyFields::integer;
using ReplyFields::number;
using ReplyFields::text;

// Reads the array under key through Record::fromJson, all or nothing: with three elements and a
// bad second one, the result is none and the third is not looked at. An empty array gives an empty
// list, which differs from none; a missing key reads as an undefined value, fails isArray and
// gives none.
template <typename Record>
std::optional<QList<Record>> list(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isArray())
        return std::nullopt;
    QList<Record> records;
    for (const QJsonValue& element : value.toArray()) {
        std::optional<Record> record = Record::fromJson(element);
        if (!record)
            return std::nullopt;
        records.append(std::move(*record));
    }
    return records;
}

template <typename Record> QJsonArray array(const QList<Record>& records) {
    QJsonArray out;
    for (const Record& record : records)
        out.append(record.toJson());
    return out;
}

} // namespace

QString FeedbackTicket::statusText() const {
    if (status == u"closed")
        return A(QStringLiteral("已关闭"), QStringLiteral("Closed"));
    if (status == u"replied")
        return A(QStringLiteral("管理员已回复"), QStringLiteral("Replied"));
    // The status is stored as received, so a value unknown here still parses and reads as open.
    return A(QStringLiteral("待处理"), QStringLiteral("Open"));
}

std::optional<FeedbackTicket> FeedbackTicket::fromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    auto id = text(object, "id");
    auto title = text(object, "title");
    auto category = text(object, "category");
    auto status = text(object, "status");
    auto created = number(object, "created");
    auto updated = number(object, "updated");
    if (!id || !title || !category || !status || !created || !updated)
        return std::nullopt;
    // Values are matched to fields by position. The first four are all strings, so reordering the
    // struct's members without this line would still compile and swap their contents.
    return FeedbackTicket{*id, *title, *category, *status, *created, *updated};
}

QJsonObject FeedbackTicket::toJson() const {
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("title"), title},
        {QStringLiteral("category"), category},
        {QStringLiteral("status"), status},
        {QStringLiteral("created"), created},
        {QStringLiteral("updated"), updated},
    };
}

QString FeedbackMessage::author() const {
    if (role == u"admin")
        return A(QStringLiteral("管理员"), QStringLiteral("Administrator"));
    if (role == u"system")
        return A(QStringLiteral("自动回复"), QStringLiteral("Confirmation"));
    return A(QStringLiteral("我"), QStringLiteral("You"));
}

QString FeedbackMessage::text() const {
    // The received body is passed over for display only; the field keeps it, so toJson and
    // comparison still see what the service sent.
    if (role == u"system")
        return A(QStringLiteral("反馈已提交成功，感谢你的建议。我们已收到，会认真评估处理。你可以在"
                                "这里继续补充信息并查看管理员回复。"),
                 QStringLiteral("Your feedback has been received. Thank you. We will review it "
                                "carefully. You can add details and read replies here."));
    return body;
}

std::optional<FeedbackMessage> FeedbackMessage::fromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    // Qualified because the member FeedbackMessage::text hides the text brought in by the using
    // declaration above; number has no such clash.
    auto id = ReplyFields::text(object, "id");
    auto role = ReplyFields::text(object, "role");
    auto body = ReplyFields::text(object, "body");
    auto created = number(object, "created");
    if (!id || !role || !body || !created)
        return std::nullopt;
    return FeedbackMessage{*id, *role, *body, *created};
}

QJsonObject FeedbackMessage::toJson() const {
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("role"), role},
        {QStringLiteral("body"), body},
        {QStringLiteral("created"), created},
    };
}

std::optional<FeedbackList> FeedbackList::fromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    auto tickets = list<FeedbackTicket>(object, "tickets");
    auto total = integer(object, "total");
    if (!tickets || !total)
        return std::nullopt;
    return FeedbackList{std::move(*tickets), *total};
}

QJsonObject FeedbackList::toJson() const {
    return QJsonObject{{QStringLiteral("tickets"), array(tickets)},
                       {QStringLiteral("total"), total}};
}

std::optional<FeedbackThread> FeedbackThread::fromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    // A missing ticket key yields an undefined value, which FeedbackTicket::fromJson refuses as
    // not an object, so no separate check is needed.
    auto ticket = FeedbackTicket::fromJson(object.value(QLatin1String("ticket")));
    auto messages = list<FeedbackMessage>(object, "messages");
    auto hasMore = boolean(object, "has_more");
    if (!ticket || !messages || !hasMore)
        return std::nullopt;
    return FeedbackThread{std::move(*ticket), std::move(*messages), *hasMore};
}

QJsonObject FeedbackThread::toJson() const {
    return QJsonObject{{QStringLiteral("ticket"), ticket.toJson()},
                       {QStringLiteral("messages"), array(messages)},
                       {QStringLiteral("has_more"), hasMore}};
}

std::optional<FeedbackUnread> FeedbackUnread::fromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    auto count = integer(value.toObject(), "count");
    // A count of 0 is an engaged optional and passes, so none here means a malformed answer, not
    // that nothing is unread.
    if (!count)
        return std::nullopt;
    return FeedbackUnread{*count};
}

QJsonObject FeedbackUnread::toJson() const {
    return QJsonObject{{QStringLiteral("count"), count}};
}

std::optional<FeedbackOK> FeedbackOK::fromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    auto ok = boolean(value.toObject(), "ok");
    // Tests whether the key held a boolean, not what it was: {"ok": false} gives a record with ok
    // false.
    if (!ok)
        return std::nullopt;
    return FeedbackOK{*ok};
}

QJsonObject FeedbackOK::toJson() const {
    return QJsonObject{{QStringLiteral("ok"), ok}};
}

namespace FeedbackCalls {

QCoro::Task<ServiceResult<std::optional<FeedbackUnread>>> unread(QString token) {
    return AccountAPI::request<std::optional<FeedbackUnread>>(QStringLiteral("feedback/unread"),
                                                              "GET", token);
}

QCoro::Task<ServiceResult<std::optional<FeedbackOK>>> seen(QString token) {
    return AccountAPI::request<std::optional<FeedbackOK>>(QStringLiteral("feedback/seen"), "POST",
                                                          token, QJsonObject{});
}

// The offset counts tickets, not pages: 0 asks for the first page, and a caller holding 20 passes
// 20, giving "feedback?offset=20".
QCoro::Task<ServiceResult<FeedbackList>> tickets(QString token, qint64 offset) {
    return AccountAPI::request<FeedbackList>(
        QStringLiteral("feedback?offset=") + QString::number(offset), "GET", token);
}

// Escaping the id keeps it one segment; an id such as "a/b" would otherwise address a different
// path.
QCoro::Task<ServiceResult<FeedbackThread>> thread(QString token, QString ticketID) {
    return AccountAPI::request<FeedbackThread>(
        QStringLiteral("feedback/") + AccountAPI::pathComponent(ticketID), "GET", token);
}

// The answer is parsed as a thread, not a single message, so the caller can replace the
// conversation it shows without a second request.
QCoro::Task<ServiceResult<FeedbackThread>> reply(QString token, QString ticketID, QString message) {
    return AccountAPI::request<FeedbackThread>(
        QStringLiteral("feedback/") + AccountAPI::pathComponent(ticketID) +
            QStringLiteral("/messages"),
        "POST", token, QJsonObject{{QStringLiteral("message"), message}});
}

QCoro::Task<ServiceResult<FeedbackThread>> create(QString token, QString title, QString message,
                                                  QString category, QString appVersion,
                                                  QString osVersion) {
    // All five keys are sent every time; when versions are not attached, NewFeedbackModel passes
    // empty strings and the keys stay with empty values.
    const QJsonObject body{
        {QStringLiteral("title"), title},          {QStringLiteral("message"), message},
        {QStringLiteral("category"), category},    {QStringLiteral("app_version"), appVersion},
        {QStringLiteral("os_version"), osVersion},
    };
    return AccountAPI::request<FeedbackThread>(QStringLiteral("feedback"), "POST", token, body);
}

} // namespace FeedbackCalls

} // namespace parvane
