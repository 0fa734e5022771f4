// The loopback service itself: what other tests rely on when they script it.
#include "ServiceSim.h"

#include "QtPrinting.h"
#include "support/ServiceSimFixture.h"
#include "support/Wait.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace parvane::sim;
using parvane::support::ServiceSimFixture;

namespace {

// Drives the simulator through a real QNetworkAccessManager, so what is checked is what a client
// receives over HTTP. A test first gives the fixture's `sim` its scripts and routes, then starts a
// request, and waits with finish() or waitFor() before it reads status or body. Scripted replies
// are used up before a route answers, and the simulator's request log shows afterwards what
// arrived and in which order.
class ServiceSimTest : public ServiceSimFixture {
protected:
    QNetworkAccessManager network;

    // Returns before a reply has arrived, so callers wait with finish() first. `path` has no
    // leading slash and is joined as text, which lets escapes such as %20 reach the server as
    // typed.
    std::unique_ptr<QNetworkReply> get(const QString& path) {
        QNetworkRequest request(QUrl(sim.apiUrl().toString() + path));
        return std::unique_ptr<QNetworkReply>(network.get(request));
    }
    // Gives 0 when no HTTP status was received, so a failed connection matches none of the
    // expected codes.
    static int status(QNetworkReply& reply) {
        return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }
    static void finish(QNetworkReply& reply) { QCoro::waitFor(qCoro(&reply).waitForFinished()); }
};

} // namespace

TEST_F(ServiceSimTest, ScriptsGoBeforeRoutesForAsManyRequestsAsAsked) {
    sim.route("GET", "feedback/{id}", [](SimRequest& request) {
        return SimReply::json(200, QJsonObject{{"id", request.parameters.value("id")}});
    });
    // The count of 2 covers the first two requests; the third falls through to the route, hence
    // 503, 503, 200.
    sim.script("GET", "feedback/7", SimReply::detail(503, "busy"), 2);
    for (int expected : {503, 503, 200}) {
        auto reply = get("feedback/7");
        finish(*reply);
        EXPECT_EQ(status(*reply), expected);
    }
    // The route sees the decoded parameter "a b", while the request log further down keeps the raw
    // "a%20b".
    auto routed = get("feedback/a%20b");
    finish(*routed);
    EXPECT_EQ(routed->readAll(), R"({"id":"a b"})");

    auto unknown = get("nothing/here");
    finish(*unknown);
    EXPECT_EQ(status(*unknown), 404);
    // A path that has a route, asked with another method, gives 405 rather than the 404 of an
    // unknown path.
    QNetworkRequest post(QUrl(sim.apiUrl().toString() + "feedback/7"));
    post.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    std::unique_ptr<QNetworkReply> wrongMethod(network.post(post, QByteArray("{}")));
    finish(*wrongMethod);
    EXPECT_EQ(status(*wrongMethod), 405);

    // Three requests to feedback/7, one to a%20b, one unknown and one POST: refused requests are
    // logged too.
    ASSERT_EQ(sim.requestCount(), 6);
    EXPECT_EQ(sim.requests()[3].target, "/api/feedback/a%20b");
    EXPECT_EQ(sim.requests()[5].method, "POST");
    EXPECT_EQ(sim.requests()[5].body, "{}");
    EXPECT_EQ(sim.requestsTo("GET", "feedback/7").size(), 3);
}

TEST_F(ServiceSimTest, StreamedRepliesArriveInPieces) {
    sim.script("POST", "ai/summary/stream",
               SimReply::stream(
                   200, {{"data: one\n\n", 0}, {"data: two\n\n", 150}, {"data: [DONE]\n\n", 150}}));
    QNetworkRequest request(QUrl(sim.apiUrl().toString() + "ai/summary/stream"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    std::unique_ptr<QNetworkReply> reply(network.post(request, QByteArray("{}")));
    QByteArray received;
    int pieces = 0;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, [&] {
        received += reply->readAll();
        ++pieces;
    });
    ASSERT_TRUE(parvane::support::waitFor([&] { return received.contains("one"); }));
    EXPECT_FALSE(received.contains("two")) << "the second piece is not sent yet";
    finish(*reply);
    received += reply->readAll();
    EXPECT_EQ(received, "data: one\n\ndata: two\n\ndata: [DONE]\n\n");
    // This counts readyRead signals, not chunks: pieces that arrive close together may share one
    // signal, so three is not guaranteed.
    EXPECT_GE(pieces, 2);
    EXPECT_EQ(reply->rawHeader("Content-Type"), "text/event-stream");
}

TEST_F(ServiceSimTest, HeldRequestsWaitForTheTest) {
    sim.script("GET", "release-status", SimReply::held());
    // The script takes the request first and holds it; once released, this route answers it, which
    // is where the body "1" comes from.
    sim.route("GET", "release-status", [](SimRequest&) { return SimReply::json(200, 1); });
    auto first = get("release-status");
    ASSERT_TRUE(parvane::support::waitFor([&] { return sim.heldCount() == 1; }));
    QTest::qWait(50);
    EXPECT_FALSE(first->isFinished());
    ASSERT_TRUE(sim.releaseHeld(0));
    finish(*first);
    EXPECT_EQ(first->readAll(), "1");
    // The only held request has been released, so index 0 no longer names one.
    EXPECT_FALSE(sim.releaseHeld(0));
}
