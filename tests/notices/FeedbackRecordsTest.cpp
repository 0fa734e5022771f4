#include "notices/FeedbackRecords.h"

#include "NoticesFixture.h"
#include "account/AccountAPI.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace parvane;
using namespace parvane::sim;
using parvane::testing::NoticesFixture;

namespace {

QJsonValue parse(const char* json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

const char* const ticketJson =
    R"({"id":"t1","title":"Crash","category":"bug","status":"open","created":1767225600.25,"updated":1767225700})";

} // namespace

TEST(FeedbackRecords, DecodesEveryRecordAndWritesBackExactlyItsKeys) {
    const QJsonValue thread = parse(
        R"({"ticket":{"id":"t1","title":"Crash","category":"bug","status":"replied","created":1767225600.25,"updated":1767225700,"extra":1},
            "messages":[{"id":"m1","role":"user","body":"It crashed","created":1767225600.5},
                        {"id":"m2","role":"admin","body":"Fixed","created":1767225800}],
            "has_more":true,"unknown":"ignored"})");
    const std::optional<FeedbackThread> decoded = FeedbackThread::fromJson(thread);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->ticket.id, "t1");
    EXPECT_EQ(decoded->ticket.status, "replied");
    EXPECT_EQ(decoded->ticket.created, 1767225600.25);
    ASSERT_EQ(decoded->messages.size(), 2);
    EXPECT_EQ(decoded->messages[1].role, "admin");
    EXPECT_TRUE(decoded->hasMore);

    QJsonObject expected = thread.toObject();
    expected.remove("unknown");
    QJsonObject ticket = expected.value("ticket").toObject();
    ticket.remove("extra");
    expected.insert("ticket", ticket);
    EXPECT_EQ(decoded->toJson(), expected);
    EXPECT_EQ(FeedbackThread::fromJson(decoded->toJson()), decoded);

    const auto list = FeedbackList::fromJson(
        parse((std::string(R"({"tickets":[)") + ticketJson + R"(],"total":41})").c_str()));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->total, 41);
    EXPECT_EQ(list->toJson().keys(), (QStringList{"tickets", "total"}));
    EXPECT_EQ(FeedbackList::fromJson(list->toJson()), list);

    EXPECT_EQ(FeedbackUnread::fromJson(parse(R"({"count":3})"))->count, 3);
    EXPECT_EQ(FeedbackUnread{3}.toJson(), parse(R"({"count":3})").toObject());
    EXPECT_TRUE(FeedbackOK::fromJson(parse(R"({"ok":true})"))->ok);
    EXPECT_EQ(FeedbackOK{false}.toJson(), parse(R"({"ok":false})").toObject());
}

TEST(FeedbackRecords, AnyMissingOrMistypedFieldFailsTheWholeReply) {
    struct Case {
        const char* name;
        const char* thread;
    };
    const Case cases[] = {
        {"has_more missing", R"({"ticket":%T,"messages":[]})"},
        {"has_more null", R"({"ticket":%T,"messages":[],"has_more":null})"},
        {"has_more a number", R"({"ticket":%T,"messages":[],"has_more":1})"},
        {"ticket id a number",
         R"({"ticket":{"id":7,"title":"a","category":"bug","status":"open","created":1,"updated":1},"messages":[],"has_more":false})"},
        {"ticket created a text",
         R"({"ticket":{"id":"7","title":"a","category":"bug","status":"open","created":"1","updated":1},"messages":[],"has_more":false})"},
        {"one message without body",
         R"({"ticket":%T,"messages":[{"id":"m1","role":"user","body":"x","created":1},{"id":"m2","role":"admin","created":2}],"has_more":false})"},
        {"messages not a list", R"({"ticket":%T,"messages":{},"has_more":false})"},
        {"ticket missing", R"({"messages":[],"has_more":false})"},
    };
    for (const Case& c : cases) {
        QString text = QString::fromUtf8(c.thread);
        text.replace("%T", QString::fromUtf8(ticketJson));
        EXPECT_FALSE(FeedbackThread::fromJson(parse(text.toUtf8().constData()))) << c.name;
    }
    EXPECT_FALSE(FeedbackList::fromJson(parse(R"({"tickets":[],"total":2.5})")));
    EXPECT_FALSE(FeedbackList::fromJson(parse(R"({"tickets":[{"id":"x"}],"total":1})")));
    EXPECT_FALSE(FeedbackUnread::fromJson(parse(R"({"count":"3"})")));
    EXPECT_FALSE(FeedbackOK::fromJson(parse(R"({})")));
    EXPECT_TRUE(FeedbackList::fromJson(parse(R"({"tickets":[],"total":2.0})")));
}

TEST_F(NoticesFixture, DisplayTextsFollowTheCodesExactlyAndTheInterfaceLanguage) {
    struct Case {
        const char* code;
        const char* simplified;
        const char* english;
    };
    const Case statuses[] = {{"closed", "已关闭", "Closed"},
                             {"replied", "管理员已回复", "Replied"},
                             {"Closed", "待处理", "Open"},
                             {"open", "待处理", "Open"},
                             {"", "待处理", "Open"}};
    const Case roles[] = {{"admin", "管理员", "Administrator"},
                          {"system", "自动回复", "Confirmation"},
                          {"user", "我", "You"},
                          {"", "我", "You"},
                          {"Admin", "我", "You"}};
    for (const char* language : {"zh-Hans", "en-GB"}) {
        setLanguage(language);
        const bool english = QString::fromLatin1(language) == "en-GB";
        for (const Case& c : statuses) {
            FeedbackTicket ticket;
            ticket.status = QString::fromUtf8(c.code);
            EXPECT_EQ(ticket.statusText(), QString::fromUtf8(english ? c.english : c.simplified))
                << c.code;
        }
        for (const Case& c : roles) {
            FeedbackMessage message;
            message.role = QString::fromUtf8(c.code);
            EXPECT_EQ(message.author(), QString::fromUtf8(english ? c.english : c.simplified))
                << c.code;
        }
    }

    setLanguage("zh-Hant");
    FeedbackTicket replied;
    replied.status = "replied";
    EXPECT_EQ(replied.statusText(), QStringLiteral("管理員已回覆"));

    setLanguage("en-GB");
    FeedbackMessage system{"m", "system", "", 1};
    EXPECT_EQ(system.text(), "Your feedback has been received. Thank you. We will review it "
                             "carefully. You can add details and read replies here.");
    system.body = "anything the service wrote";
    EXPECT_TRUE(system.text().startsWith("Your feedback has been received."));
    FeedbackMessage admin{"m", "admin", "<b>Fixed</b> in 1.2", 1};
    EXPECT_EQ(admin.text(), "<b>Fixed</b> in 1.2");
}

TEST_F(NoticesFixture, EveryCallSendsItsMethodPathBodyAndToken) {
    const QString token = signIn();
    const QString account = accountIds.value(token);

    const auto created = await(FeedbackCalls::create(token, "Crash on start", "It crashed", "bug",
                                                     "1.0 (1234)", "Debian 12"));
    ASSERT_TRUE(created) << created.error().description().toStdString();
    EXPECT_EQ(created->ticket.title, "Crash on start");
    ASSERT_EQ(created->messages.size(), 2);
    EXPECT_EQ(created->messages[1].role, "system");
    const SimRequest createRequest = sim.requestsTo("POST", "feedback").last();
    EXPECT_EQ(createRequest.bearer(), token);
    EXPECT_EQ(createRequest.json().toObject(), (QJsonObject{{"title", "Crash on start"},
                                                            {"message", "It crashed"},
                                                            {"category", "bug"},
                                                            {"app_version", "1.0 (1234)"},
                                                            {"os_version", "Debian 12"}}));

    const QString id = created->ticket.id;
    ASSERT_TRUE(notices.adminReply(id, "Thanks, fixed."));
    const auto unread = await(FeedbackCalls::unread(token));
    ASSERT_TRUE(unread);
    ASSERT_TRUE(unread.value());
    EXPECT_EQ(unread.value()->count, 1);

    const auto answered = await(FeedbackCalls::reply(token, id, "Works now"));
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->messages.last().body, "Works now");
    EXPECT_EQ(sim.requestsTo("POST", "feedback/" + id + "/messages").last().json().toObject(),
              (QJsonObject{{"message", "Works now"}}));

    const auto thread = await(FeedbackCalls::thread(token, id));
    ASSERT_TRUE(thread);
    EXPECT_EQ(thread->messages.size(), 4);
    EXPECT_FALSE(thread->hasMore);

    for (int i = 0; i < 24; ++i)
        notices.addTicket(account, QStringLiteral("Ticket %1").arg(i), "text");
    const auto first = await(FeedbackCalls::tickets(token, 0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->total, 25);
    const auto second = await(FeedbackCalls::tickets(token, first->tickets.size()));
    ASSERT_TRUE(second);
    EXPECT_EQ(first->tickets.size() + second->tickets.size(), 25);
    EXPECT_EQ(sim.requestsTo("GET", "feedback").last().target,
              "/api/feedback?offset=" + QByteArray::number(first->tickets.size()));

    const auto seen = await(FeedbackCalls::seen(token));
    ASSERT_TRUE(seen);
    EXPECT_EQ(sim.requestsTo("POST", "feedback/seen").last().body, "{}");
    EXPECT_EQ(notices.unread(account), 0);
}

TEST_F(NoticesFixture, ATicketIdIsOnePathSegmentAndNeverReachesAnotherEndpoint) {
    const QString token = signIn();
    sim.script("GET", "feedback/a%20b%2Fc", SimReply::json(200, QJsonObject{}));
    const auto spaced = await(FeedbackCalls::thread(token, "a b/c"));
    ASSERT_FALSE(spaced); // the scripted empty object is no thread
    EXPECT_EQ(sim.requestsTo("GET", "feedback/a%20b%2Fc").size(), 1);

    const int before = sim.requestCount();
    const auto dots = await(FeedbackCalls::thread(token, ".."));
    EXPECT_FALSE(dots);
    EXPECT_EQ(sim.requestCount(), before);
}

TEST_F(NoticesFixture, FailuresArriveAsTheServiceErrors) {
    const QString token = signIn();
    const auto missing = await(FeedbackCalls::thread(token, "nope"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().httpStatus(), 404);

    const auto unauthorised = await(FeedbackCalls::unread("not-a-token"));
    ASSERT_FALSE(unauthorised);
    EXPECT_EQ(unauthorised.error().httpStatus(), 401);

    sim.script("GET", "feedback/unread", SimReply::json(200, QJsonValue::Null));
    const auto null = await(FeedbackCalls::unread(token));
    ASSERT_TRUE(null);
    EXPECT_FALSE(null.value());

    sim.script("GET", "feedback", SimReply::json(200, QJsonObject{{"tickets", QJsonArray{}}}));
    const auto broken = await(FeedbackCalls::tickets(token, 0));
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().kind(), ServiceError::Kind::decoding);
}
