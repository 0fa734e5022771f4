// Summaries against the loopback service: what is sent, the stages reported, the checks of
// the report, the failure texts, and how the stream is ended.
#include "AITestSupport.h"
#include "ai/AIClient.h"
#include "ai/AIConnection.h"
#include "ai/AIPrompts.h"
#include "support/FakeClock.h"
#include "support/Wait.h"

#include <QTest>

using namespace parvane;
using namespace parvane::support;
using sim::AISim;
using sim::SimReply;

namespace {

// The simulator matches requests by this path without the prefix: the request it finds under it
// has the target /api/ai/summary/stream.
const QString path = QStringLiteral("ai/summary/stream");

// Two lessons, each a heading line and its sentences, 238 characters in all. The tests lean on the
// details: the subjects come back in the report's title, the homework sentence as a point, and the
// length decides how many units are reported.
QString lessonText() {
    return QStringLiteral(
        "Biology · 9 Mar 2026 · 09:05:03–09:50:00\n"
        "Cells divide by mitosis. The spindle pulls the chromosomes apart. Homework is page 12, "
        "due Friday.\n\n"
        "Chemistry · 9 Mar 2026 · 10:00:00–10:40:00\n"
        "Acids give protons to bases. Indicators change colour.");
}

// run() makes one call and gathers what came out of it; failureText() builds on it for replies
// that must fail, and final() with goodReport() makes the last event for hand-written streams.
class SummaryRequest : public AIFixture {
protected:
    // Keeps the interface in English unless a test opens a scope of its own.
    LanguageScope english{InterfaceLanguage::english};

    struct Outcome {
        // Begins as a failure, so an outcome that was never filled in cannot pass for a success.
        AIResult<SummaryReport> result = AIError::invalidResponse();
        QStringList progress;
    };

    // The language argument goes to the summary call; the failure texts follow the LanguageScope
    // instead. failureText() shows the difference: it leaves the argument at English and still
    // gets Chinese texts under a Chinese scope.
    Outcome run(const QString& transcript,
                InterfaceLanguage language = InterfaceLanguage::english) {
        Outcome outcome;
        // The callback writes into a local by reference, so the call has to be over before run()
        // returns; awaiting it here sees to that.
        outcome.result = await(AIClient::summarize(
            transcript, language, [&](const QString& text) { outcome.progress.append(text); }));
        return outcome;
    }

    QString failureText(const SimReply& reply) {
        // Every attempt gets the reply: the network layer may try a broken exchange again.
        sim.script("POST", path, reply, -1);
        const Outcome outcome = run(lessonText());
        // The reply above is scripted without an end, so it is taken away here before the next
        // case scripts its own.
        sim.clearScripts();
        EXPECT_FALSE(outcome.result.ok());
        // An unexpected success is reported by the line above; the empty text keeps error() from
        // being read on a result that holds a report.
        return outcome.result.ok() ? QString() : outcome.result.error().description();
    }

    // The report travels as JSON text inside a JSON string, so it is encoded twice and its quotes
    // arrive escaped. Both encodings are compact because the event has to stay on one "data:"
    // line; an indented form of the outer object would break it into several.
    static QByteArray final(const QJsonObject& report) {
        return "data: " +
               QJsonDocument(QJsonObject{{"done", true},
                                         {"content", QString::fromUtf8(QJsonDocument(report).toJson(
                                                         QJsonDocument::Compact))}})
                   .toJson(QJsonDocument::Compact);
    }
    // Passes the checks although its overview is empty. Tests copy it and spoil one field, so a
    // refusal can be traced to that field.
    static QJsonObject goodReport() {
        return QJsonObject{
            {"title", "T"},
            {"overview", ""},
            {"sections", QJsonArray{QJsonObject{{"heading", "H"}, {"points", QJsonArray{"p"}}}}}};
    }
};

} // namespace

TEST_F(SummaryRequest, ALongTranscriptReportsItsStagesInOrderThenAMadeReport) {
    ai.setUnitCharacters(80);
    AISim::Shape shape;
    shape.retryStage = true;
    // Seven bytes hold no more than "data: {", so an event has to be put together from many
    // pieces, and a character of several bytes may be split between two.
    shape.pieceBytes = 7;
    ai.setShape(shape);
    const QString transcript = lessonText();
    const Outcome outcome = run(transcript);
    ASSERT_TRUE(outcome.result.ok()) << outcome.result.error().description().toStdString();
    // Rounds up, so a last unit that is only partly filled counts too: 238 characters give (238 +
    // 79) / 80 = 3, where plain division would give 2.
    const int units = int((transcript.size() + 79) / 80);
    QStringList expected;
    // Runs from 0 up to and including the number of units, one line more than there are units: 0 /
    // 3, 1 / 3, 2 / 3, 3 / 3.
    for (int done = 0; done <= units; ++done)
        expected.append(QStringLiteral("Organising the transcript: %1 / %2").arg(done).arg(units));
    expected.append(QStringLiteral("Combining key points and assignments…"));
    expected.append(QStringLiteral("Completing the summary report…"));
    EXPECT_EQ(outcome.progress, expected);

    const SummaryReport& report = *outcome.result;
    // The simulator's own summary of the same text is the expected value, so splitting, escaping
    // and decoding must have left the report unchanged on its way.
    EXPECT_EQ(report, *SummaryReport::fromJson(AISim::summarize(transcript, "en-GB")));
    EXPECT_EQ(report.title, QStringLiteral("Lesson summary: Biology, Chemistry"));
    ASSERT_EQ(report.sections.size(), 4);
    // One of the transcript's five sentences speaks of homework, so this section has that single
    // point, with its full stop and the due date.
    EXPECT_EQ(report.sections[1].points,
              QStringList{QStringLiteral("Homework is page 12, due Friday.")});

    const QList<sim::SimRequest> sent = sim.requestsTo("POST", path);
    // Three units are reported but one request is made: dividing the transcript is the service's
    // work, and the client sends it whole.
    ASSERT_EQ(sent.size(), 1);
    const sim::SimRequest& request = sent[0];
    EXPECT_EQ(request.target, QByteArray("/api/ai/summary/stream"));
    EXPECT_EQ(request.header("Authorization"), "Bearer " + token.toUtf8());
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(request.header("X-Parvane-Build"), QByteArray("1234"));
    EXPECT_FALSE(request.hasHeader("Accept"));
    EXPECT_FALSE(request.hasHeader("Cookie"));
    // Both sides are compared as parsed objects, so the order of the keys and the spacing do not
    // matter.
    EXPECT_EQ(
        bodyOf(request),
        QJsonDocument::fromJson(AIPrompts::summary(transcript, InterfaceLanguage::english).encode())
            .object());
}

TEST_F(SummaryRequest, AShortTranscriptInChineseAndTheBuildFallback) {
    // Sets the language of the progress text; the title's language comes from the argument given
    // to run() below.
    LanguageScope simplified(InterfaceLanguage::simplified);
    ServiceConfig changed = config;
    changed.buildNumber.clear();
    setConfig(changed);
    // The same transcript as in the test above, but with the simulator's unit size left alone it
    // is not divided, and one progress text is all that comes.
    const Outcome outcome = run(lessonText(), InterfaceLanguage::simplified);
    ASSERT_TRUE(outcome.result.ok());
    EXPECT_EQ(outcome.progress, QStringList{QStringLiteral("正在生成完整摘要…")});
    EXPECT_TRUE(outcome.result->title.startsWith(QStringLiteral("课堂摘要：")));
    // An empty build number does not leave the header out; 79 is sent in its place. value(0) gives
    // an empty request if none was made, so that case fails the comparison instead of reading past
    // the list.
    EXPECT_EQ(sim.requestsTo("POST", path).value(0).header("X-Parvane-Build"), QByteArray("79"));
}

TEST_F(SummaryRequest, TheLengthLimitCountsCharactersAndComesBeforeTheToken) {
    // With no token stored, a check of the token made first would answer "not signed in" and hide
    // the length error expected below.
    forgetToken();
    const QString over(AIClient::summaryLimit + 1, QLatin1Char('a'));
    AIResult<SummaryReport> result = await(AIClient::summarize(over, InterfaceLanguage::english));
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().description().startsWith(
        QStringLiteral("This record exceeds the summary length limit.")));
    EXPECT_TRUE(result.error().description().endsWith(QStringLiteral("on this computer.")));
    EXPECT_EQ(sim.requestCount(), 0);
    // No read of the secret store shows the order directly: the length was refused before the
    // token was looked up.
    EXPECT_EQ(secrets->reads, 0);

    storeToken(token);
    const QString exact(AIClient::summaryLimit, QLatin1Char('a'));
    // The result is of no interest here; at exactly the limit the request must go out, and the
    // count below shows that it did.
    await(AIClient::summarize(exact, InterfaceLanguage::english));
    EXPECT_EQ(sim.requestsTo("POST", path).size(), 1);
    // An accent written as a combining mark is one character with its letter.
    QString combined;
    // Each round adds two QChars but one character. The text ends with a size() of twice the limit
    // and still stands exactly at it, so a check by size() would refuse it.
    for (qsizetype i = 0; i < AIClient::summaryLimit; ++i)
        combined += QStringLiteral("e\u0301");
    await(AIClient::summarize(combined, InterfaceLanguage::english));
    // The count includes the request made for the plain text above, so 2 means that this one was
    // sent too.
    EXPECT_EQ(sim.requestsTo("POST", path).size(), 2);
}

TEST_F(SummaryRequest, WithoutAUsableTokenNothingIsSent) {
    // The empty entry stands for no token at all. The others contain line breaks, which would end
    // the Authorization header early and turn the rest of the token into a line of its own.
    for (const QString& stored :
         {QString(), QStringLiteral("abc\r\nX-Evil: 1"), QStringLiteral("abc\n")}) {
        forgetToken();
        if (!stored.isEmpty())
            storeToken(stored);
        const Outcome outcome = run(lessonText());
        ASSERT_FALSE(outcome.result.ok());
        EXPECT_EQ(outcome.result.error().kind(), AIError::Kind::notSignedIn);
    }
    // Counted after the loop, so it covers the three cases together.
    EXPECT_EQ(sim.requestCount(), 0);
}

TEST_F(SummaryRequest, FailureStatusesInTheThreeLanguages) {
    struct Case {
        SimReply reply;
        // The texts expected under each interface language for the one reply.
        QString simplified, traditional, english;
    };
    const QString fallbackZh = QStringLiteral("摘要服务暂时不可用，请稍后重试。");
    const QString fallbackHant = QStringLiteral("摘要服務暫時不可用，請稍後重試。");
    const QString fallbackEn = QStringLiteral("Summary service is unavailable. Try again later.");
    // Well-formed JSON with a text in "detail", but 20000 characters of it: too long to be shown,
    // so the fallback is expected.
    const QByteArray big = "{\"detail\":\"" + QByteArray(20000, 'x') + "\"}";
    // A text in "detail" that is no catalog key comes through unchanged in the three languages.
    // The rows after the first two offer nothing to show: a body that is not JSON, a number as
    // detail, an array instead of an object, an overlong text and a redirect. They end in the
    // fallback, whatever the status.
    const Case cases[] = {
        // A catalog key in "detail" is shown in the interface language, for 429 too.
        {SimReply::detail(429, "AI 摘要"), "AI 摘要", "AI 摘要", "AI summaries"},
        {SimReply::detail(503, "plain words"), "plain words", "plain words", "plain words"},
        {SimReply::text(500, "oops"), fallbackZh, fallbackHant, fallbackEn},
        {SimReply::json(502, QJsonObject{{"detail", 3}}), fallbackZh, fallbackHant, fallbackEn},
        {SimReply::json(400, QJsonArray{"detail"}), fallbackZh, fallbackHant, fallbackEn},
        {SimReply::text(500, big, "application/json"), fallbackZh, fallbackHant, fallbackEn},
        {SimReply::redirect(302, "http://127.0.0.1:1/elsewhere"), fallbackZh, fallbackHant,
         fallbackEn},
    };
    for (const Case& c : cases) {
        {
            // The braces end this scope before the next language is set, so the scopes never
            // overlap.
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
    // What is not HTTP at all reaches the network layer as a broken connection.
    sim.script("POST", path, SimReply::raw("SSH-2.0-OpenSSH_9.2\r\n"), -1);
    const Outcome notHttp = run(lessonText());
    ASSERT_FALSE(notHttp.result.ok());
    // The failure of the network layer is wrapped: the kind says service, and the text is the one
    // of a connection error.
    EXPECT_EQ(notHttp.result.error().kind(), AIError::Kind::service);
    EXPECT_EQ(notHttp.result.error().description(),
              ServiceError::of(ServiceError::Kind::connection).description());
}

TEST_F(SummaryRequest, EventsAndTheChecksOfTheReport) {
    LanguageScope simplified(InterfaceLanguage::simplified);
    const QString invalid = QStringLiteral("AI 没有返回完整的回答，请重试。");
    QJsonObject pointless = goodReport();
    // The section keeps its heading, so its empty list of points is the one thing wrong with it.
    pointless["sections"] = QJsonArray{QJsonObject{{"heading", "H"}, {"points", QJsonArray{}}}};
    QJsonObject blankTitle = goodReport();
    // Not empty, only white space, so a test for an empty title alone would let it through.
    blankTitle["title"] = " \n";
    struct Case {
        const char* name;
        QList<QByteArray> lines;
        QString failure; ///< empty: succeeds
        // How many progress texts the lines must give, not how many lines there are.
        int progress = 0;
    };
    // In "error first" one event carries an error, done and content together, and the error wins.
    // "done" ends the stream only together with content; alone it counts as progress. The
    // malformed row expects 0 texts: broken JSON and a "completed" that is a string are passed
    // over, and an error behind "Data:", "event:" or a bare colon is not read, since field names
    // are case-sensitive and only "data" carries an event's content.
    const Case cases[] = {
        {"good, empty overview", {"data: {\"stage\":\"x\"}", final(goodReport())}, {}, 1},
        {"error first",
         {"data: {\"error\":\"AI 摘要\",\"done\":true,\"content\":\"{}\"}"},
         "AI 摘要"},
        {"done without content is progress", {"data: {\"done\":true}", final(goodReport())}, {}, 1},
        {"malformed lines are skipped",
         {"data: {broken", "data: {\"completed\":\"3\"}", "Data: {\"error\":\"x\"}",
          "event: {\"error\":\"x\"}", ": {\"error\":\"x\"}", "", final(goodReport())},
         {},
         0},
        {"fenced content", {"data: {\"done\":true,\"content\":\"```json\\n{}\\n```\"}"}, invalid},
        {"a section without points", {final(pointless)}, invalid},
        {"a blank title", {final(blankTitle)}, invalid},
        {"only progress",
         {"data: {\"stage\":\"reading\"}", "data: {\"stage\":\"merging\"}"},
         invalid,
         2},
        {"nothing", {}, invalid},
    };
    for (const Case& c : cases) {
        sim.script("POST", path, events(c.lines));
        const Outcome outcome = run(lessonText(), InterfaceLanguage::simplified);
        EXPECT_EQ(outcome.progress.size(), c.progress) << c.name;
        if (c.failure.isEmpty()) {
            EXPECT_TRUE(outcome.result.ok()) << c.name;
        } else {
            ASSERT_FALSE(outcome.result.ok()) << c.name;
            EXPECT_EQ(outcome.result.error().description(), c.failure) << c.name;
        }
    }
    // Without a progress callback the result is the same.
    sim.script("POST", path, events({"data: {\"stage\":\"retry\"}", final(goodReport())}));
    // The stage event is what makes this worth checking: it would call the callback that was not
    // given.
    EXPECT_TRUE(await(AIClient::summarize(lessonText(), InterfaceLanguage::english)).ok());
}

TEST_F(SummaryRequest, ReadingStopsAtTheFinalEventAndClosesTheConnection) {
    AISim::Shape shape;
    shape.trailingEvents = 3;
    ai.setShape(shape);
    const Outcome outcome = run(lessonText());
    ASSERT_TRUE(outcome.result.ok());
    // The events after the final one would each have given a progress text.
    EXPECT_EQ(outcome.progress, QStringList{QStringLiteral("Generating the complete summary…")});
    // The service notices the closed connection a little after the result is here, so this is
    // waited for rather than checked at once.
    EXPECT_TRUE(support::waitFor([&] { return !sim.streamsClosedByClient().isEmpty(); }));
    EXPECT_EQ(sim.streamsClosedByClient(), QList<int>{0});
}

TEST_F(SummaryRequest, StreamsThatBreakOffFail) {
    for (AISim::Shape::Fault fault :
         {AISim::Shape::Fault::noFinal, AISim::Shape::Fault::cutMidLine}) {
        AISim::Shape shape;
        shape.fault = fault;
        ai.setShape(shape);
        const Outcome outcome = run(lessonText());
        ASSERT_FALSE(outcome.result.ok());
        // Just some text is asked for, so the two ways of breaking off may be worded differently.
        EXPECT_FALSE(outcome.result.error().description().isEmpty());
    }
    AISim::Shape malformed;
    // The counterpart to the two faults above: spoiled lines inside a stream that still brings its
    // final event do no harm.
    malformed.fault = AISim::Shape::Fault::malformed;
    ai.setShape(malformed);
    EXPECT_TRUE(run(lessonText()).result.ok());
}

TEST_F(SummaryRequest, CancellingEndsTheCallQuietlyAndClosesTheConnection) {
    AISim::Shape shape;
    shape.delayMs = 150;
    // At 20 characters a unit the transcript makes (238 + 19) / 20 = 12 units. With the delay, the
    // stream still has far to go when the first progress text arrives.
    ai.setUnitCharacters(20);
    ai.setShape(shape);
    CancellationSource source;
    QStringList progress;
    // Not awaited yet, so the test can act while the call runs. The callback refers to progress,
    // which is declared first and therefore outlives the task.
    QCoro::Task<AIResult<SummaryReport>> task = AIClient::summarize(
        lessonText(), InterfaceLanguage::english,
        [&](const QString& text) { progress.append(text); }, source.token());
    ASSERT_TRUE(support::waitFor([&] { return !progress.isEmpty(); }));
    source.cancel();
    // Taken right after cancel(), before events are handled again, so a later text would raise the
    // count.
    const int seen = int(progress.size());
    const AIResult<SummaryReport> result = awaitTask(std::move(task));
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().isCancelled());
    // A cancelled call has no text, so a caller that shows the description shows nothing.
    EXPECT_EQ(result.error().description(), QString());
    // More than twice the delay of 150 ms, enough for further events to arrive if the stream were
    // still being read.
    QTest::qWait(400);
    EXPECT_EQ(progress.size(), seen);
    EXPECT_EQ(sim.streamsClosedByClient(), QList<int>{0});
}

TEST_F(SummaryRequest, WaitsForDataEndOnTheClock) {
    // Installed before the calls are made, so that their waits are measured on this clock and not
    // in real time.
    FakeClock::Installed clock;
    // No reply at all within 120 s.
    sim.script("POST", path, SimReply::hang());
    QCoro::Task<AIResult<SummaryReport>> silent =
        AIClient::summarize(lessonText(), InterfaceLanguage::english);
    // The clock may move only once the request is out; otherwise the time skipped would not count
    // towards its wait.
    ASSERT_TRUE(waitForRequests(1));
    clock->advanceSeconds(119);
    QTest::qWait(20);
    // 119 s have passed, so one more second of clock time brings the limit of 120 s.
    ASSERT_TRUE(runClockUntil(
        *clock.clock, [&] { return silent.isReady(); }, 2000));
    AIResult<SummaryReport> result = awaitTask(std::move(silent));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), AIError::Kind::service);
    EXPECT_EQ(result.error().serviceError()->kind(), ServiceError::Kind::timeout);

    // A stream that stops sending: the wait is measured from the last data.
    sim.script("POST", path,
               SimReply::stream(200, {sim::SimChunk{"data: {\"stage\":\"x\"}\n", 0},
                                      sim::SimChunk{"data: {}\n", 600000}}));
    QStringList progress;
    QCoro::Task<AIResult<SummaryReport>> stalled =
        AIClient::summarize(lessonText(), InterfaceLanguage::english,
                            [&](const QString& text) { progress.append(text); });
    // The first text shows that the first piece was read. The second is held back for 600000 ms,
    // ten minutes, far beyond the limit.
    ASSERT_TRUE(support::waitFor([&] { return !progress.isEmpty(); }));
    clock->advanceSeconds(100);
    QTest::qWait(20);
    // 100 s without data is still within the 120 s, so the call must be waiting.
    EXPECT_FALSE(stalled.isReady());
    ASSERT_TRUE(runClockUntil(
        *clock.clock, [&] { return stalled.isReady(); }, 30000));
    result = awaitTask(std::move(stalled));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().serviceError()->kind(), ServiceError::Kind::timeout);
}

TEST_F(SummaryRequest, ABodyPastTheCapEndsTheRequest) {
    // The bytes hold no line break, so not one event is completed before the cap is passed, with
    // 1024 bytes to spare.
    const QByteArray huge(int(AIConnection::maximumBody) + 1024, 'x');
    sim.script("POST", path, SimReply::stream(200, {sim::SimChunk{huge, 0}}));
    const Outcome outcome = run(lessonText());
    ASSERT_FALSE(outcome.result.ok());
    // Reported as an unusable answer rather than a service error, although the status was 200 and
    // the connection held.
    EXPECT_EQ(outcome.result.error().kind(), AIError::Kind::invalidResponse);
}
