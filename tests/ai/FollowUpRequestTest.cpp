// Follow-up questions against the loopback service: the streamed answer, its sources, the
// failure texts, cut streams and cancellation.
#include "AITestSupport.h"
#include "ai/AIClient.h"
#include "ai/AIPrompts.h"
#include "support/FakeClock.h"
#include "support/Wait.h"

#include <QTest>

using namespace parvane;
using namespace parvane::support;
using sim::AISim;
using sim::SimReply;

namespace {

const QString path = QStringLiteral("ai/chat/stream");

class FollowUpRequest : public AIFixture {
protected:
    // The failure texts follow the interface language, so it is fixed here. Tests that need
    // another language nest their own scope, which puts English back when it ends.
    LanguageScope english{InterfaceLanguage::english};

    struct Outcome {
        // Starts as an error only to have a value; run() overwrites it.
        AIResult<FollowUpTurn> result = AIError::invalidResponse();
        QStringList pieces;
    };

    // The transcript holds a sentence about mitosis for the simulated service to quote, and one
    // about acids that has nothing to do with the question.
    static FollowUpQuestion question(const QString& text = QStringLiteral("What is mitosis?")) {
        FollowUpQuestion asked;
        asked.question = text;
        asked.transcript = QStringLiteral("Biology · 9 Mar 2026 · 09:05:03–09:50:00\n"
                                          "Mitosis makes two identical cells. Acids are sour.");
        asked.report = SummaryReport{"T", "O", {{"H", {"p"}}}};
        asked.language = InterfaceLanguage::english;
        return asked;
    }

    // await returns only once the task has ended, so the callback may hold a reference to the
    // local outcome. The pieces are kept even when the result is an error, which lets tests check
    // what was shown before a failure.
    Outcome run(const FollowUpQuestion& asked = question()) {
        Outcome outcome;
        outcome.result = await(AIClient::followUpStream(
            asked, [&](const QString& piece) { outcome.pieces.append(piece); }));
        return outcome;
    }

    // Scripts the reply, asks once and removes the script, so that the next call starts without
    // it. An unexpected success is reported as a test failure and gives an empty text.
    QString failureText(const SimReply& reply) {
        sim.script("POST", path, reply, -1);
        const Outcome outcome = run();
        sim.clearScripts();
        EXPECT_FALSE(outcome.result.ok());
        return outcome.result.ok() ? QString() : outcome.result.error().description();
    }
};

} // namespace

TEST_F(FollowUpRequest, TheAnswerStreamsInPiecesAndBecomesATurn) {
    // With the clock replaced, sentAt can be compared exactly with clock->now().
    FakeClock::Installed clock;
    FollowUpQuestion asked = question();
    asked.webSearch = true;
    asked.turns = {FollowUpTurn{QUuid::createUuid(), "q1", "a1", {}, std::nullopt}};
    const Outcome outcome = run(asked);
    ASSERT_TRUE(outcome.result.ok()) << outcome.result.error().description().toStdString();
    // The expected text is computed by the simulator from the same question and transcript, so the
    // test holds no copy of the answer. The check on the next line makes sure that it really draws
    // on the transcript.
    const QString expected = AISim::answer(asked.question, asked.transcript, "en-GB");
    EXPECT_TRUE(expected.contains(QStringLiteral("Mitosis makes two identical cells.")));
    EXPECT_GT(outcome.pieces.size(), 2);
    // The pieces must join to exactly the answer stored in the turn, with nothing lost, repeated
    // or trimmed.
    EXPECT_EQ(outcome.pieces.join(QString()), expected);
    const FollowUpTurn& turn = *outcome.result;
    EXPECT_FALSE(turn.id.isNull());
    EXPECT_EQ(turn.question, asked.question);
    EXPECT_EQ(turn.answer, expected);
    EXPECT_EQ(turn.sentAt, clock->now());
    ASSERT_EQ(turn.citations.size(), 1);
    EXPECT_EQ(turn.citations[0].address().scheme(), QStringLiteral("https"));

    const QList<sim::SimRequest> sent = sim.requestsTo("POST", path);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + token.toUtf8());
    EXPECT_EQ(sent[0].header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(sent[0].header("X-Parvane-Build"), QByteArray("1234"));
    EXPECT_FALSE(sent[0].hasHeader("Accept"));
    // Both sides are compared as parsed objects, so the order of keys does not matter. The body
    // must carry the earlier turn and the web search flag set above.
    EXPECT_EQ(
        bodyOf(sent[0]),
        QJsonDocument::fromJson(AIPrompts::followUp(asked.question, asked.transcript, asked.report,
                                                    asked.turns, true, InterfaceLanguage::english)
                                    .encode())
            .object());

    // With no build number configured the header is still sent, with 47 in place of 1234. value(1)
    // is the second request to this path, the one made by the run just before.
    ServiceConfig changed = config;
    changed.buildNumber.clear();
    setConfig(changed);
    ASSERT_TRUE(run().result.ok());
    EXPECT_EQ(sim.requestsTo("POST", path).value(1).header("X-Parvane-Build"), QByteArray("47"));
    // This question leaves web search off, so the turn has no sources, against one source in the
    // first run.
    EXPECT_TRUE(run().result->citations.isEmpty());
}

TEST_F(FollowUpRequest, EveryCutOfTheStreamGivesTheSameAnswer) {
    // CR LF breaks, a character of three bytes and one of four, and U+2028 inside an event.
    const QByteArray body = "data: {\"delta\":\"汉字 \"}\r\n"
                            "data: {\"delta\":\"😀\u2028é\"}\r\n\r\n"
                            ": ping\r\n"
                            "data:{\"delta\":\" end\",\"done\":true,\"citations\":[]}\r\n";
    const QString expected = QStringLiteral("汉字 😀\u2028é end");
    // The cut falls at each byte in turn, so it also lands inside a character, between CR and LF
    // and within the JSON. The second half is sent 3 ms after the first, to have the client read
    // them apart.
    for (qsizetype cut = 0; cut <= body.size(); ++cut) {
        sim.script("POST", path,
                   SimReply::stream(
                       200, {sim::SimChunk{body.left(cut), 0}, sim::SimChunk{body.mid(cut), 3}}));
        const Outcome outcome = run();
        ASSERT_TRUE(outcome.result.ok()) << "cut at " << cut;
        // Pieces follow events, not network chunks: there are three for each cut, and the blank
        // line and the ping comment add none. The last one comes from the event that also says
        // done.
        EXPECT_EQ(outcome.pieces, (QStringList{"汉字 ", "😀\u2028é", " end"})) << "cut at " << cut;
        EXPECT_EQ(outcome.result->answer, expected);
    }
}

TEST_F(FollowUpRequest, EventsOfTheAnswer) {
    const QString invalid =
        QStringLiteral("The AI did not return a complete answer. Please try again.");
    // An empty failure means that the case must succeed with the given answer. The count of pieces
    // is checked in both outcomes.
    struct Case {
        const char* name;
        QList<QByteArray> lines;
        QString answer;  ///< when it succeeds
        QString failure; ///< when it fails
        int pieces;
    };
    // A blank answer or a missing final event fails only at the end, after its one piece has
    // already been delivered. A citation without a title makes its whole event undecodable,
    // including its done flag, so it takes the next done event to finish the answer.
    const Case cases[] = {
        {"final event with a piece",
         {"data: {\"delta\":\"a\"}", "data: {\"delta\":\"b\",\"done\":true}"},
         "ab",
         {},
         2},
        {"empty pieces are ignored",
         {"data: {\"delta\":\"\"}", "data: {\"delta\":\"\\nx\"}", "data: {\"done\":true}"},
         "\nx",
         {},
         1},
        {"blank answer", {"data: {\"delta\":\" \\n \"}", "data: {\"done\":true}"}, {}, invalid, 1},
        {"no final event", {"data: {\"delta\":\"half an ans\"}"}, {}, invalid, 1},
        // The service's error text is shown as it came, not looked up in the catalog.
        {"error after pieces",
         {"data: {\"delta\":\"a\"}", "data: {\"error\":\"AI 摘要\"}"},
         {},
         "AI 摘要",
         1},
        {"undecodable citation skips the event",
         {"data: {\"delta\":\"a\"}",
          "data: {\"done\":true,\"citations\":[{\"url\":\"https://x.org\"}]}",
          "data: {\"done\":true}"},
         "a",
         {},
         1},
        {"lines after the final event are never read",
         {"data: {\"delta\":\"a\",\"done\":true}", "data: {\"delta\":\"b\"}",
          "data: {\"error\":\"late\"}"},
         "a",
         {},
         1},
    };
    for (const Case& c : cases) {
        sim.script("POST", path, events(c.lines));
        const Outcome outcome = run();
        EXPECT_EQ(outcome.pieces.size(), c.pieces) << c.name;
        if (c.failure.isEmpty()) {
            ASSERT_TRUE(outcome.result.ok()) << c.name;
            EXPECT_EQ(outcome.result->answer, c.answer) << c.name;
        } else {
            ASSERT_FALSE(outcome.result.ok()) << c.name;
            EXPECT_EQ(outcome.result.error().description(), c.failure) << c.name;
        }
    }
}

TEST_F(FollowUpRequest, SourcesOfTheFinalEvent) {
    // Five citations go in and three come out: the javascript and file addresses are dropped.
    sim.script(
        "POST", path,
        events({"data: {\"delta\":\"a\"}",
                R"j(data: {"done":true,"citations":[{"url":"https://a.org/x","title":""},)j"
                R"j({"url":"javascript:alert(1)","title":"J"},)j"
                R"j({"url":"file:///etc/passwd","title":"F"},{"url":"HTTP://B.org","title":"B"},)j"
                R"j({"url":"https://a.org/x","title":"again"}]})j"}));
    const Outcome outcome = run();
    ASSERT_TRUE(outcome.result.ok());
    const QList<FollowUpCitation>& sources = outcome.result->citations;
    ASSERT_EQ(sources.size(), 3);
    // An empty title is replaced by the address, so that a source has something to show.
    EXPECT_EQ(sources[0].title, QStringLiteral("https://a.org/x"));
    EXPECT_EQ(sources[1].title, QStringLiteral("B"));
    // The scheme is matched without regard to case, and the address keeps its spelling.
    EXPECT_EQ(sources[1].url, QStringLiteral("HTTP://B.org"));
    // A repeated address is kept as a source of its own, here with the title "again".
    EXPECT_EQ(sources[2].url, sources[0].url);
}

TEST_F(FollowUpRequest, FailureStatusesInTheThreeLanguages) {
    struct Case {
        SimReply reply;
        QString simplified, traditional, english;
    };
    // The text is chosen by status and the detail sent with it is not shown. 429 and 503 have
    // their own texts; 500, 401 and a redirect share one.
    const Case cases[] = {
        {SimReply::detail(429, "AI 摘要"), "AI 请求过多，请稍后再试。", "AI 請求過多，請稍後再試。",
         "Too many AI requests. Please try again later."},
        {SimReply::detail(503, "x"), "AI 摘要暂不可用。", "AI 摘要暫不可用。",
         "AI is unavailable."},
        {SimReply::detail(500, "x"), "AI 服务暂时不可用。", "AI 服務暫時不可用。",
         "AI is temporarily unavailable."},
        {SimReply::detail(401, "Not authenticated"), "AI 服务暂时不可用。", "AI 服務暫時不可用。",
         "AI is temporarily unavailable."},
        {SimReply::redirect(307, "http://127.0.0.1:1/"), "AI 服务暂时不可用。",
         "AI 服務暫時不可用。", "AI is temporarily unavailable."},
    };
    for (const Case& c : cases) {
        {
            // The inner scope replaces the fixture's English until its block ends. The description
            // is read while the scope is still alive.
            LanguageScope scope(InterfaceLanguage::simplified);
            EXPECT_EQ(failureText(c.reply), c.simplified);
        }
        {
            LanguageScope scope(InterfaceLanguage::traditional);
            EXPECT_EQ(failureText(c.reply), c.traditional);
        }
        {
            LanguageScope scope(InterfaceLanguage::english);
            EXPECT_EQ(failureText(c.reply), c.english);
        }
    }
    forgetToken();
    // Without a token the call ends as notSignedIn before a request is made.
    const Outcome signedOut = run();
    ASSERT_FALSE(signedOut.result.ok());
    EXPECT_EQ(signedOut.result.error().kind(), AIError::Kind::notSignedIn);
    // Five replies in three languages make 15 requests: one for each call, so no failure was
    // retried, and none for the signed-out call.
    EXPECT_EQ(sim.requestsTo("POST", path).size(), 15);
}

TEST_F(FollowUpRequest, CancellingStopsThePiecesAndClosesTheConnection) {
    AISim::Shape shape;
    // Four characters every 100 ms keep the answer streaming long enough to be cancelled midway.
    shape.delayMs = 100;
    ai.setShape(shape);
    ai.setDeltaCharacters(4);
    CancellationSource source;
    QStringList pieces;
    QCoro::Task<AIResult<FollowUpTurn>> task = AIClient::followUpStream(
        question(), [&](const QString& piece) { pieces.append(piece); }, source.token());
    // Waiting for two pieces proves that the stream was under way when it is cancelled.
    ASSERT_TRUE(support::waitFor([&] { return pieces.size() >= 2; }));
    source.cancel();
    // Taken right after cancel(), before the event loop runs again, so a piece delivered later
    // would show as a difference.
    const int seen = int(pieces.size());
    const AIResult<FollowUpTurn> result = awaitTask(std::move(task));
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().isCancelled());
    // At 100 ms an event, this wait leaves room for about three more pieces if the stream were
    // still being read.
    QTest::qWait(300);
    EXPECT_EQ(pieces.size(), seen);
    EXPECT_EQ(sim.streamsClosedByClient(), QList<int>{0});

    // A token cancelled before the call sends nothing.
    const AIResult<FollowUpTurn> early =
        await(AIClient::followUpStream(question(), {}, source.token()));
    EXPECT_TRUE(early.error().isCancelled());
    // The count is still that of the first call, so the second sent nothing.
    EXPECT_EQ(sim.requestCount(), 1);
}

TEST_F(FollowUpRequest, AStreamCutMidLineFails) {
    AISim::Shape shape;
    shape.fault = AISim::Shape::Fault::cutMidLine;
    ai.setShape(shape);
    const Outcome outcome = run();
    ASSERT_FALSE(outcome.result.ok());
    // A broken stream must be told apart from a cancellation by the user, although both end
    // without a turn.
    EXPECT_FALSE(outcome.result.error().isCancelled());
}

TEST_F(FollowUpRequest, StatusOfTheService) {
    ai.setStatus(true, false);
    AIResult<AIStatus> status = await(AIClient::status());
    ASSERT_TRUE(status.ok());
    // The two flags differ, so a mix-up between them would show.
    EXPECT_EQ(*status, (AIStatus{true, false}));
    EXPECT_EQ(sim.requestsTo("GET", "ai/status").value(0).bearer(), token);
    // This reply has only one of the two fields, and the status must fail rather than take a
    // default for the other.
    sim.script("GET", "ai/status", SimReply::json(200, QJsonObject{{"available", true}}));
    EXPECT_FALSE(await(AIClient::status()).ok());
    forgetToken();
    EXPECT_EQ(await(AIClient::status()).error().kind(), AIError::Kind::notSignedIn);
}

TEST_F(FollowUpRequest, ReadingStopsAtTheFinalEventAndClosesTheConnection) {
    AISim::Shape shape;
    // The simulator goes on sending after the final event, so the client has to end the stream
    // itself.
    shape.trailingEvents = 3;
    ai.setShape(shape);
    const Outcome outcome = run();
    ASSERT_TRUE(outcome.result.ok());
    EXPECT_FALSE(outcome.result->answer.endsWith(QStringLiteral(" after")));
    // The simulator may notice the closing only after the result is back, hence the wait.
    EXPECT_TRUE(support::waitFor([&] { return !sim.streamsClosedByClient().isEmpty(); }));
}

TEST_F(FollowUpRequest, TheTokenNeverTravelsInTheClear) {
    ServiceConfig plain = config;
    // Plain http to a host that is not the loopback. The token is still in the keyring, so the
    // calls must fail as service errors and not as notSignedIn.
    plain.serviceUrl = QStringLiteral("http://service.example.org/api/");
    setConfig(plain);
    const Outcome outcome = run();
    ASSERT_FALSE(outcome.result.ok());
    EXPECT_EQ(outcome.result.error().kind(), AIError::Kind::service);
    // The summary call is held to the same rule as the streamed one.
    const AIResult<SummaryReport> summary =
        await(AIClient::summarize(QStringLiteral("text"), InterfaceLanguage::english));
    ASSERT_FALSE(summary.ok());
    EXPECT_EQ(summary.error().kind(), AIError::Kind::service);
    EXPECT_EQ(sim.requestCount(), 0);
}
