// The streamed POST underneath both AI requests: the bound on the whole exchange, which a
// steady trickle of data does not extend.
#include "ai/AIConnection.h"

#include "AITestSupport.h"
#include "support/FakeClock.h"

#include <QTest>

using namespace parvane;
using namespace parvane::support;

namespace {

// Reads one streamed reply to its end while a fake clock is moved by hand, to show that the total
// time limit ends an exchange whose data never pauses for long. readAll() opens the connection and
// pulls lines; the test alternates short real waits, in which data arrives, with one-second clock
// steps until the task is ready.
class AIConnectionTest : public AIFixture {};

QCoro::Task<AIResult<int>> readAll(AIStreamRequest request) {
    AIResult<std::unique_ptr<AIConnection>> opened = co_await AIConnection::open(request);
    if (!opened)
        co_return opened.error();
    int lines = 0;
    while (true) {
        AIResult<std::optional<QByteArray>> line = co_await (*opened)->nextLine();
        if (!line)
            co_return line.error();
        // An empty optional without an error is the normal end of the stream.
        if (!*line)
            co_return lines;
        ++lines;
    }
}

} // namespace

TEST_F(AIConnectionTest, TheWholeExchangeIsBoundedEvenWhileDataKeepsComing) {
    FakeClock::Installed clock;
    std::vector<sim::SimChunk> trickle;
    for (int i = 0; i < 2000; ++i)
        trickle.push_back(sim::SimChunk{"data: {}\n", 5});
    sim.script("POST", "ai/chat/stream", sim::SimReply::stream(200, trickle));

    AIStreamRequest request;
    request.path = QStringLiteral("ai/chat/stream");
    request.body = "{}";
    request.token = token;
    request.buildNumber = QStringLiteral("1");
    // The loop advances at most 100 seconds, so the idle limit of 120 cannot be what ends the
    // exchange.
    request.idleTimeout = std::chrono::seconds(120);
    request.totalTimeout = std::chrono::seconds(5);
    QCoro::Task<AIResult<int>> task = readAll(request);
    int steps = 0;
    while (!task.isReady() && steps < 100) {
        letRealTimePass(15);
        clock->advance(std::chrono::seconds(1));
        ++steps;
    }
    ASSERT_TRUE(task.isReady());
    // The 5-second limit falls due at about the fifth step; 8 leaves some slack.
    EXPECT_LE(steps, 8);
    const AIResult<int> result = awaitTask(std::move(task));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().serviceError()->kind(), ServiceError::Kind::timeout);
}
