#include "EngineFixture.h"
#include "RelaySim.h"
#include "engine/ProfessionalClient.h"
#include "support/RelayScripts.h"
#include "support/Wait.h"

#include <QJsonObject>
#include <QTest>
#include <algorithm>

namespace parvane {
namespace {

using sim::RelaySim;

QJsonObject message(std::initializer_list<std::pair<QString, QJsonValue>> members) {
    return support::relayMessage(members);
}

struct LoopbackClient {
    RelaySim relay;
    std::unique_ptr<ProfessionalClient> client;
    std::vector<ProfessionalMessage> messages;
    std::vector<std::optional<QString>> closes;
    std::mutex mutex;

    explicit LoopbackClient(std::function<bool(const QString&)> accept) : relay(std::move(accept)) {
        EXPECT_TRUE(relay.listen());
        qputenv("PARVANE_RELAY_URL", relay.url().toString().toUtf8());
    }
    ~LoopbackClient() {
        client.reset();
        qunsetenv("PARVANE_RELAY_URL");
    }
    void open(const QString& ticket) {
        client = std::make_unique<ProfessionalClient>(ticket);
        client->onMessage = [this](const ProfessionalMessage& m) {
            std::lock_guard lock(mutex);
            messages.push_back(m);
        };
        client->onClosed = [this](const std::optional<QString>& reason) {
            std::lock_guard lock(mutex);
            closes.push_back(reason);
        };
        client->start();
    }
    size_t count(ProfessionalMessage::Kind kind) {
        std::lock_guard lock(mutex);
        return size_t(std::count_if(messages.begin(), messages.end(),
                                    [&](const ProfessionalMessage& m) { return m.kind == kind; }));
    }
    size_t closeCount() {
        std::lock_guard lock(mutex);
        return closes.size();
    }
};

TEST(RelayLoopback, PacedFramesSilenceAndTheExactFinishText) {
    LoopbackClient f([](const QString& ticket) { return ticket == "a+b/c=d"; });
    f.relay.scriptAfterFinish({{20, message({{"t", "dst"}, {"text", "最后"}, {"final", true}})},
                               {10, message({{"t", "done"}})}});
    f.open("a+b/c=d");
    ASSERT_TRUE(support::waitFor([&] { return f.count(ProfessionalMessage::Kind::ready) == 1; }));
    f.client->send(QByteArray(1000, '\x11'));
    ASSERT_TRUE(support::waitFor([&] { return f.relay.frames().size() >= 26; }));
    const QList<RelaySim::Frame> frames = f.relay.frames();
    for (const RelaySim::Frame& frame : frames) {
        EXPECT_FALSE(frame.text);
        EXPECT_EQ(frame.bytes.size(), 2560);
    }
    EXPECT_EQ(frames[0].bytes.left(1000), QByteArray(1000, '\x11'));
    EXPECT_EQ(frames[0].bytes.mid(1000), QByteArray(1560, '\0'));
    EXPECT_EQ(frames[5].bytes, QByteArray(2560, '\0')) << "silence when idle";
    // Real time through a real socket: the schedule itself is tested on the fake clock, so
    // this only checks the cadence survives the transport, loosely enough for a busy machine.
    const double mean = double(frames[25].atMs - frames[0].atMs) / 25.0;
    EXPECT_NEAR(mean, 80.0, 16.0);

    f.client->finish();
    ASSERT_TRUE(support::waitFor([&] { return f.count(ProfessionalMessage::Kind::done) == 1; }));
    const QList<RelaySim::Frame> all = f.relay.frames();
    ASSERT_TRUE(all.last().text);
    EXPECT_EQ(all.last().bytes, R"({"t":"finish"})");
    EXPECT_EQ(f.count(ProfessionalMessage::Kind::dst), 1u);
    EXPECT_EQ(f.closeCount(), 0u);
    EXPECT_EQ(f.relay.ticketsSeen(), QStringList{"a+b/c=d"});
}

TEST(RelayLoopback, RefusedTicketClosesWithTheRelaysMessage) {
    LoopbackClient f([](const QString&) { return false; });
    f.open("wrong");
    ASSERT_TRUE(support::waitFor([&] { return f.closeCount() == 1; }));
    EXPECT_EQ(f.closes[0], "Invalid ticket");
    EXPECT_EQ(f.count(ProfessionalMessage::Kind::error), 1u);
    EXPECT_EQ(f.relay.sessions(), 0);
}

TEST(RelayLoopback, ServerClosingMidSessionReportsTheLoss) {
    LoopbackClient f([](const QString&) { return true; });
    f.open("t");
    ASSERT_TRUE(support::waitFor([&] { return f.relay.frames().size() >= 2; }));
    f.relay.closeSession(1011, "relay restarting");
    ASSERT_TRUE(support::waitFor([&] { return f.closeCount() == 1; }));
    ASSERT_TRUE(f.closes[0]);
    EXPECT_FALSE(f.closes[0]->isEmpty());
}

TEST(RelayLoopback, WholeSessionThroughTheLoopbackRelay) {
    support::ModelFixture f;
    RelaySim relay([](const QString& ticket) { return ticket == "T+1"; });
    ASSERT_TRUE(relay.listen());
    qputenv("PARVANE_RELAY_URL", relay.url().toString().toUtf8());
    f.model->setRelayTransportFactory({}); // a real WebSocket
    support::scriptHelloSession(relay);
    auto task = f.start();
    ASSERT_TRUE(f.runUntil([&] { return f.model->captions().size() == 1; }));
    EXPECT_TRUE(f.model->listening());
    EXPECT_EQ(f.model->captions()[0].translation, "你好。");
    f.model->stop();
    ASSERT_TRUE(f.runUntil([&] { return !f.model->busy(); }, 3000));
    EXPECT_TRUE(f.model->error().isEmpty());
    EXPECT_EQ(relay.frames().last().bytes, R"({"t":"finish"})");
    const QList<Lesson> onDisk = f.lessonsOnDisk();
    ASSERT_EQ(onDisk.size(), 1);
    EXPECT_EQ(onDisk[0].captions.size(), 1);
}

} // namespace
} // namespace parvane
