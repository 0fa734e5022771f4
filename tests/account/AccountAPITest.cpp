/*
 * Drives the account request layer against a loopback service whose replies are scripted
 * beforehand, then checks what the service received and what the caller got back. Replies scripted
 * for one path are used up in the order they were added, and a count of -1 keeps one answering
 * until the scripts are cleared. Tests that need another address or build number copy the
 * fixture's configuration, change the copy and install it before sending. Failures come back as
 * values in the result, and are compared by kind, issue, HTTP status or displayed text.
 */
#include "account/AccountAPI.h"

#include "QtPrinting.h"
#include "account/AccountRecords.h"
#include "platform/Defaults.h"
#include "support/FakeClock.h"
#include "support/ServiceSimFixture.h"
#include "support/Wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace parvane;
using namespace parvane::sim;
using parvane::support::FakeClock;
using parvane::support::ServiceSimFixture;

namespace {

class AccountAPITest : public ServiceSimFixture {
protected:
    // Waits for one request to finish and gives its raw bytes or its error, with nothing decoded.
    // An absent body is not the same as an empty object: the first sends no content, the second
    // sends an empty JSON object.
    ServiceResult<QByteArray> call(const QString& path, const QByteArray& method = "GET",
                                   std::optional<QString> token = std::nullopt,
                                   std::optional<QJsonObject> body = std::nullopt) {
        return await(AccountAPI::send(path, method, token, body));
    }

    // Changes the stored preference. An error's text is worded when it is asked for, so a result
    // already received can be read in several languages in turn.
    static void setLanguage(const char* code) {
        Defaults::standard().setString("parvaneInterfaceLanguage", QString::fromLatin1(code));
    }
};

// Headers the transport adds to every request on its own.
const QList<QByteArray> transportHeaders = {"host", "connection", "accept-encoding",
                                            "accept-language", "user-agent"};

// Header names are case-insensitive, so they are lowered before the comparison. The order of
// arrival is kept, which makes a comparison with a list check the order as well.
QList<QByteArray> ownHeaders(const SimRequest& request) {
    QList<QByteArray> names;
    for (const auto& [name, value] : request.headers)
        if (!transportHeaders.contains(name.toLower()))
            names.append(name.toLower());
    return names;
}

// A 200 whose gzip body is not gzip: the transport cannot give its content.
SimReply brokenSuccess() {
    // The five body bytes agree with Content-Length, so the message is complete as HTTP and fails
    // only when its content is unpacked.
    return SimReply::raw(
        "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 5\r\n\r\nabcde");
}

} // namespace

TEST_F(AccountAPITest, AGetWithoutTokenOrBodySendsOnlyTheBuildAndAcceptHeaders) {
    sim.script("GET", "release-status", SimReply::json(200, QJsonObject{{"build", 40}}));
    const auto reply = call("release-status");
    ASSERT_TRUE(reply) << reply.error().description().toStdString();
    EXPECT_EQ(reply.value(), R"({"build":40})");

    ASSERT_EQ(sim.requestCount(), 1);
    const SimRequest& request = sim.requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/api/release-status");
    EXPECT_EQ(request.header("X-Parvane-Build"), "1234");
    EXPECT_EQ(request.header("Accept"), "application/json");
    QList<QByteArray> own = ownHeaders(request);
    own.removeAll("content-length"); // some transports state a zero length
    // Comparing the whole list, not single names, makes an unexpected Authorization or
    // Content-Type header fail the test.
    EXPECT_EQ(own, QList<QByteArray>({"x-parvane-build", "accept"}));
    EXPECT_TRUE(request.body.isEmpty());
}

TEST_F(AccountAPITest, ATokenAndABodyAddAuthorizationContentTypeAndJson) {
    struct Case {
        QByteArray method;
        QString path;
        QJsonObject body;
    };
    // The bodies cover an empty object, text outside ASCII, a nested array, a fraction and a
    // boolean; the last path also carries a query.
    const Case cases[] = {
        {"POST", "logout", QJsonObject{}},
        {"PATCH", "me", QJsonObject{{"nickname", "米娜"}, {"tags", QJsonArray{"a", "b"}}}},
        {"POST", "feedback?offset=20", QJsonObject{{"n", 1.5}, {"ok", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Forgets the previous round's request, so that the count of one and the first request
        // below belong to this case.
        sim.clearRequests();
        // Replies are scripted by path without the query: "feedback?offset=20" is scripted as
        // "feedback", while the target checked below must still have the query.
        sim.script(c.method, c.path.section('?', 0, 0), SimReply::json(200, QJsonObject{}));
        const auto reply = call(c.path, c.method, QStringLiteral("tok-123"), c.body);
        ASSERT_TRUE(reply) << reply.error().description().toStdString();
        ASSERT_EQ(sim.requestCount(), 1);
        const SimRequest& request = sim.requests().first();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.target, "/api/" + c.path.toUtf8());
        EXPECT_EQ(request.header("Authorization"), "Bearer tok-123");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_EQ(request.header("X-Parvane-Build"), "1234");
        // Compared as parsed JSON, so key order and spacing in the sent bytes do not matter.
        EXPECT_EQ(request.json(), QJsonValue(c.body));
        EXPECT_FALSE(request.hasHeader("Cookie"));
    }
}

TEST_F(AccountAPITest, AnEmptyBuildNumberSendsThirtySix) {
    ServiceConfig changed = config;
    // An empty build number does not drop the header; a fixed number goes out in its place.
    changed.buildNumber.clear();
    setConfig(changed);
    sim.script("GET", "release-status", SimReply::json(200, QJsonObject{}));
    ASSERT_TRUE(call("release-status"));
    EXPECT_EQ(sim.requests().first().header("X-Parvane-Build"), "36");
}

TEST_F(AccountAPITest, OnlyTheExactPathMeHasTheShortTimeOut) {
    // Installed before the first send, so that the time-outs run on the fake clock and the test
    // does not wait real seconds.
    FakeClock::Installed clock;
    struct Case {
        QByteArray method;
        QString path;
        int seconds;
    };
    // "me/" and "ME" get the long limit: the path is compared as it stands, without trimming a
    // slash or folding case. The method makes no difference, as the two "me" rows show.
    const Case cases[] = {
        {"GET", "me", 6},  {"PATCH", "me", 6},     {"GET", "me/", 25},
        {"GET", "ME", 25}, {"POST", "logout", 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString() + " " + c.method.toStdString());
        sim.script(c.method, c.path, SimReply::hang());
        const int before = sim.requestCount();
        // Sent directly because the helper would wait for the end, and a hanging reply ends only
        // when this test moves the clock.
        auto task = AccountAPI::send(c.path, c.method, QStringLiteral("t"),
                                     c.method == "GET" ? std::nullopt
                                                       : std::optional<QJsonObject>(QJsonObject{}));
        // Time may move only once the request has arrived; otherwise the advance could pass before
        // there is a transfer to time out.
        ASSERT_TRUE(waitForRequests(before + 1));
        // Stops one millisecond short of the limit: for 6 seconds the task must still be waiting
        // at 5999 ms and must end at 6000 ms.
        clock->advance(std::chrono::milliseconds(c.seconds * 1000 - 1));
        EXPECT_FALSE(task.isReady());
        clock->advance(std::chrono::milliseconds(1));
        ASSERT_TRUE(support::waitFor([&] { return task.isReady(); }));
        const auto result = await(std::move(task));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind(), ServiceError::Kind::timeout);
    }
}

TEST_F(AccountAPITest, StatusesOutsideTwoHundredGiveTheIssueAndItsText) {
    struct Case {
        const char* what;
        SimReply reply;
        int status;
        QString text;
    };
    const QString fallback = QStringLiteral("请求未完成，请检查输入或稍后重试。");
    // A detail is shown as given when it is a text that is not empty. A list, a null, a number, an
    // empty text, a page or no body at all gives the general sentence. The 401 and 429 rows carry
    // the same detail, so their different texts come from the status alone: 429 has its own
    // wording whatever the service says.
    const Case cases[] = {
        {"401 with a detail", SimReply::detail(401, "登录已过期"), 401, "登录已过期"},
        {"429 with a detail", SimReply::detail(429, "登录已过期"), 429, "操作太频繁，请稍后重试。"},
        {"400 with a detail", SimReply::detail(400, "邮箱格式不正确"), 400, "邮箱格式不正确"},
        {"422 with a list", SimReply::json(422, QJsonObject{{"detail", QJsonArray{"x"}}}), 422,
         fallback},
        {"500 with a page", SimReply::text(500, "<html><body>oops</body></html>", "text/html"), 500,
         fallback},
        {"404 with no body", SimReply::text(404, "", ""), 404, fallback},
        {"403 with a null detail", SimReply::json(403, QJsonObject{{"detail", QJsonValue()}}), 403,
         fallback},
        {"409 with an empty detail", SimReply::detail(409, ""), 409, fallback},
        {"503 with a number", SimReply::json(503, QJsonObject{{"detail", 5}}), 503, fallback},
        {"304 not modified", SimReply::text(304, "", ""), 304, fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim.script("GET", "ai/status", c.reply);
        const auto result = call("ai/status", "GET", QStringLiteral("t"));
        ASSERT_FALSE(result);
        // A reply with a status outside the two hundreds always carries an issue here; a
        // connection dropped without a reply, tested further down, carries none.
        ASSERT_TRUE(result.error().issue());
        EXPECT_EQ(result.error().httpStatus(), c.status);
        EXPECT_EQ(result.error().description(), c.text);
    }
}

TEST_F(AccountAPITest, ARedirectIsAFailureAndTheTokenNeverFollowsIt) {
    // A second service plays the redirect's target, so a followed redirect would show up as a
    // request counted there.
    ServiceSim elsewhere;
    ASSERT_TRUE(elsewhere.listen());
    for (int status : {301, 302, 307, 308}) {
        SCOPED_TRACE(status);
        sim.script("GET", "me", SimReply::redirect(status, elsewhere.apiUrl().toEncoded() + "me"));
        const auto result = call("me", "GET", QStringLiteral("secret-token"));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().httpStatus(), status);
    }
    // Lets the event loop run a little longer, so that a follow-up request sent late would arrive
    // before the count is checked.
    QTest::qWait(50);
    EXPECT_EQ(elsewhere.requestCount(), 0);
}

TEST_F(AccountAPITest, TwoHundredRepliesDecodeAsTheirRecord) {
    const QJsonObject challenge{{"id", "c1"}, {"image_base64", "aW1n"}};
    // Three replies for three requests, in this order: null, a challenge, null. The first and the
    // last are the same body, read once as an optional record and once as a plain one.
    sim.script("GET", "challenge", SimReply::json(200, QJsonValue()));
    sim.script("GET", "challenge", SimReply::json(200, challenge));
    sim.script("GET", "challenge", SimReply::json(200, QJsonValue()));
    const auto none = await(AccountAPI::request<std::optional<HumanChallenge>>("challenge"));
    ASSERT_TRUE(none);
    // For an optional record a null is a success without a value; the plain record below refuses
    // the same null as a decoding failure.
    EXPECT_FALSE(none.value());
    const auto some = await(AccountAPI::request<std::optional<HumanChallenge>>("challenge"));
    ASSERT_TRUE(some);
    EXPECT_EQ(some.value()->id, "c1");
    const auto plain = await(AccountAPI::request<HumanChallenge>("challenge"));
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.error().kind(), ServiceError::Kind::decoding);

    // Used in order by the three requests below: no body, an empty object, an array. The empty
    // record takes whatever JSON it is given, but there must be some, so the missing body is the
    // one that fails.
    sim.script("POST", "password/reset/complete", SimReply::text(200, "", ""));
    sim.script("POST", "password/reset/complete", SimReply::text(200, "{}", "application/json"));
    sim.script("POST", "password/reset/complete", SimReply::text(200, "[1]", "application/json"));
    const auto empty =
        await(AccountAPI::request<APIEmpty>("password/reset/complete", "POST", {}, QJsonObject{}));
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().kind(), ServiceError::Kind::decoding);
    EXPECT_TRUE(
        await(AccountAPI::request<APIEmpty>("password/reset/complete", "POST", {}, QJsonObject{})));
    EXPECT_TRUE(
        await(AccountAPI::request<APIEmpty>("password/reset/complete", "POST", {}, QJsonObject{})));

    // Nickname, bio and tags are missing. The record is refused as a whole instead of being filled
    // in part.
    sim.script("GET", "me", SimReply::json(200, QJsonObject{{"id", "x"}, {"email", "e"}}));
    const auto user = await(AccountAPI::request<AccountUser>("me", "GET", QStringLiteral("t")));
    ASSERT_FALSE(user);
    EXPECT_EQ(user.error().kind(), ServiceError::Kind::decoding);
}

TEST_F(AccountAPITest, TransportFailuresAreTheirOwnKinds) {
    // The transport may send a request again when a connection closes without a reply, so
    // these answers are scripted for every request.
    sim.script("GET", "release-status", SimReply::raw("SSH-2.0-OpenSSH_9.2\r\n"), -1);
    // The service answers with a line that is not HTTP. This counts as a connection failure, the
    // same kind as a refused port at the end of this test.
    const auto notHttp = call("release-status");
    ASSERT_FALSE(notHttp);
    EXPECT_EQ(notHttp.error().kind(), ServiceError::Kind::connection);

    // A success whose body cannot be read is not a usable reply, never a success.
    sim.clearScripts();
    sim.script("GET", "release-status", brokenSuccess(), -1);
    const auto unreadable = call("release-status");
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().issue(),
              AccountIssue::message(AccountIssue::Message::invalidResponse));

    // The previous answer was scripted for every request and would be served again if it were not
    // cleared first.
    sim.clearScripts();
    sim.script("GET", "release-status", SimReply::drop(), -1);
    const auto dropped = call("release-status");
    ASSERT_FALSE(dropped);
    // No status arrived, so there is no issue to report. It must not look like a cancellation
    // either, because the session treats a cancelled refresh as no outcome at all.
    EXPECT_FALSE(dropped.error().issue());
    EXPECT_FALSE(dropped.error().isCancelled());

    // A port nobody listens on.
    QTcpServer closed;
    // Listening for a moment lets the system choose a free port; once the server is closed, that
    // number leads to nobody.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    ServiceConfig changed = config;
    changed.serviceUrl = QStringLiteral("http://127.0.0.1:%1/api/").arg(port);
    setConfig(changed);
    const auto refused = call("release-status");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), ServiceError::Kind::connection);
}

TEST_F(AccountAPITest, CancellingEndsTheTransferWithACancellation) {
    sim.script("GET", "me", SimReply::hang());
    CancellationSource source;
    auto task = AccountAPI::send("me", "GET", QStringLiteral("t"), std::nullopt, source.token());
    // Cancels after the request has reached the service, so it is a transfer under way that ends,
    // not one still waiting to start.
    ASSERT_TRUE(waitForRequests(1));
    source.cancel();
    const auto result = await(std::move(task));
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().isCancelled());

    // A token cancelled before the call ends it without contacting the service: the count below is
    // still the one request of the first half.
    CancellationSource already;
    already.cancel();
    const auto early = await(AccountAPI::send("me", "GET", {}, {}, already.token()));
    ASSERT_FALSE(early);
    EXPECT_TRUE(early.error().isCancelled());
    EXPECT_EQ(sim.requestCount(), 1);
}

TEST_F(AccountAPITest, TheBaseMustBeHttpsOutsideLoopbackAndEndInApi) {
    struct Case {
        QString url;
        bool usable;
    };
    // A usable base has a path ending in "api/" with its slash, carries no user name or password,
    // and uses https. Plain http is accepted for localhost and the two loopback addresses. A
    // deeper path such as "/v2/api/" is fine.
    const Case cases[] = {
        {"https://service.example.org/api/", true},
        {"https://service.example.org/v2/api/", true},
        {"http://service.example.org/api/", false},
        {"https://service.example.org/api", false},
        {"https://service.example.org/", false},
        {"ftp://service.example.org/api/", false},
        {"https://user:pw@service.example.org/api/", false},
        {"http://localhost:8000/api/", true},
        {"http://127.0.0.1:8000/api/", true},
        {"http://[::1]:8000/api/", true},
        {"not a url", false},
    };
    for (const Case& c : cases) {
        ServiceConfig changed = config;
        changed.serviceUrl = c.url;
        setConfig(changed);
        EXPECT_EQ(AccountAPI::base().isValid(), c.usable) << c.url.toStdString();
    }
    // The same rule seen from a caller: with an unusable base, a request that carries a token
    // fails as an invalid address.
    ServiceConfig plain = config;
    plain.serviceUrl = QStringLiteral("http://service.example.org/api/");
    setConfig(plain);
    const auto refused = call("me", "GET", QStringLiteral("secret"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().issue(),
              AccountIssue::message(AccountIssue::Message::invalidAddress));
}

TEST_F(AccountAPITest, PathsCannotLeaveTheBase) {
    // Covers a leading slash, a double slash that would name another host, a full address, and dot
    // segments both plain and percent-encoded. "feedback/../me" would stay inside the base and is
    // refused all the same.
    for (const QString& path :
         {QString("//evil.example.org/api/me"), QString("../me"), QString("/api/me"),
          QString("https://evil.example.org/api/me"), QString("feedback/%2E%2E/me"),
          QString("feedback/../me"), QString("feedback/./x")}) {
        const auto result = call(path, "GET", QStringLiteral("secret"));
        ASSERT_FALSE(result) << path.toStdString();
        EXPECT_EQ(result.error().issue(),
                  AccountIssue::message(AccountIssue::Message::invalidAddress))
            << path.toStdString();
    }
    // The refusal comes before sending, so the token was not given to the service in any of these
    // cases.
    EXPECT_EQ(sim.requestCount(), 0);
}

TEST_F(AccountAPITest, AServiceIdIsOnePathSegment) {
    QString seen;
    // The route's parameter is the decoded segment, which lets the test compare it with the id it
    // started from.
    sim.route("GET", "feedback/{id}", [&](SimRequest& request) {
        seen = request.parameters.value("id");
        return SimReply::json(200, QJsonObject{});
    });
    // Holds the characters that would end or split a segment if sent bare (slash, question mark,
    // hash), along with a space and Chinese text.
    const QString id = QStringLiteral("a/b?c=d#e 工单");
    const QString component = AccountAPI::pathComponent(id);
    EXPECT_FALSE(component.contains('/'));
    EXPECT_FALSE(component.contains('?'));
    ASSERT_TRUE(call("feedback/" + component, "GET", QStringLiteral("t")));
    EXPECT_EQ(seen, id);
    // The request's path keeps the encoded form, while the route parameter above has been decoded.
    EXPECT_EQ(sim.requests().first().path, "feedback/" + component);

    // Two dots are refused even after they went through the encoder, because as a segment they
    // mean the parent folder. The count stays at the one request made above.
    EXPECT_FALSE(call("feedback/" + AccountAPI::pathComponent(".."), "GET", QStringLiteral("t")));
    EXPECT_EQ(sim.requestCount(), 1);
}

TEST_F(AccountAPITest, ABodyThatIsNotJsonIsNeverSent) {
    // JSON has no form for NaN, and Qt would write it as null. The call has to fail before
    // sending, or the service would receive a value the caller never gave.
    const QJsonObject body{{"n", std::numeric_limits<double>::quiet_NaN()}};
    const auto result = call("feedback", "POST", QStringLiteral("t"), body);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), ServiceError::Kind::encoding);
    EXPECT_EQ(sim.requestCount(), 0);
}

TEST_F(AccountAPITest, FailureTextsInEachInterfaceLanguage) {
    struct Case {
        SimReply reply;
        QString simplified;
        QString traditional;
        QString english;
    };
    // The first three rows use the program's own sentences, which exist in three languages. The
    // last is the service's own detail: it is converted to traditional characters, but stays
    // Chinese when the interface is English.
    const Case cases[] = {
        {brokenSuccess(), "服务器响应无效。", "伺服器回應無效。", "Invalid server response."},
        {SimReply::detail(429, "x"), "操作太频繁，请稍后重试。", "操作太頻繁，請稍後重試。",
         "Too many attempts. Please try again later."},
        {SimReply::text(500, "", ""), "请求未完成，请检查输入或稍后重试。",
         "請求未完成，請檢查輸入或稍後重試。", "Request failed. Check your input or try again."},
        {SimReply::detail(401, "邮箱或密码错误"), "邮箱或密码错误", "電子郵件或密碼錯誤",
         "邮箱或密码错误"},
    };
    for (const Case& c : cases) {
        sim.clearScripts();
        sim.script("GET", "release-status", c.reply, -1);
        // One request serves the three languages: the same error is asked for its text after each
        // change of the preference.
        const auto result = call("release-status");
        ASSERT_FALSE(result);
        setLanguage("zh-Hans");
        EXPECT_EQ(result.error().description(), c.simplified);
        setLanguage("zh-Hant");
        EXPECT_EQ(result.error().description(), c.traditional);
        setLanguage("en-GB");
        EXPECT_EQ(result.error().description(), c.english);
        setLanguage("");
    }
}
