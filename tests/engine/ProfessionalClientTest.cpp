/*
 * Drives the client that streams audio to a relay, on a fake transport and a fake clock. The
 * fixture starts the client and records its messages and close reasons; a test feeds relay texts
 * or failures in through the wire, moves the clock and reads back what was sent. Audio waits in a
 * backlog until the relay says ready, then leaves one frame a tick until the finish text or a
 * close. Sends complete only when a test says so, and frames stay in flight until then.
 */
#include "engine/ProfessionalClient.h"

#include "FakeRelayTransport.h"
#include "support/FakeClock.h"
#include "support/Wait.h"

#include <QTest>
#include <gtest/gtest.h>
#include <mutex>

namespace parvane {
namespace {

using namespace std::chrono_literals;
using support::FakeRelayTransport;
using Kind = ProfessionalMessage::Kind;

const QByteArray ready = R"({"t":"ready"})";
const QByteArray finishText = R"({"t":"finish"})";

// Starts a client on a fake transport and a fake clock and records what it tells its owner.
struct ClientFixture {
    support::FakeClock::Installed clock; // first: the client keeps the clock in force
    std::shared_ptr<FakeRelayTransport::Wire> wire = std::make_shared<FakeRelayTransport::Wire>();
    std::unique_ptr<ProfessionalClient> client;
    // Guards messages and closes, which the callbacks fill while a test may be reading. Tests read
    // closes[0] without it only after closeCount has seen the entry.
    std::mutex mutex;
    std::vector<ProfessionalMessage> messages;
    std::vector<std::optional<QString>> closes;

    ClientFixture() {
        // Set before the client is made, since its address comes from here. A plain ws address is
        // accepted because the host is loopback.
        qputenv("PARVANE_RELAY_URL", "ws://127.0.0.1:9/ws/relay");
        client = std::make_unique<ProfessionalClient>("ticket",
                                                      std::make_unique<FakeRelayTransport>(wire));
        client->onMessage = [this](const ProfessionalMessage& m) {
            std::lock_guard lock(mutex);
            messages.push_back(m);
        };
        client->onClosed = [this](const std::optional<QString>& reason) {
            std::lock_guard lock(mutex);
            closes.push_back(reason);
        };
        client->start();
        EXPECT_TRUE(support::waitFor([&] {
            std::lock_guard lock(wire->mutex);
            return wire->opened;
        }));
    }
    ~ClientFixture() {
        // The client goes first: it is declared ahead of the mutex and the vectors, so plain
        // member destruction would take those away while its callbacks could still write to them.
        client.reset();
        qunsetenv("PARVANE_RELAY_URL");
    }
    size_t closeCount() {
        std::lock_guard lock(mutex);
        return closes.size();
    }
    std::vector<ProfessionalMessage> received() {
        std::lock_guard lock(mutex);
        return messages;
    }
    /// The relay's "ready", handled by the client.
    void receiveReady() {
        wire->receive(ready);
        EXPECT_TRUE(wire->flush());
    }
    /// Moves the clock on by `count` periods of 80 ms; each tick has run when this returns.
    void ticks(int count) {
        for (int i = 0; i < count; ++i)
            clock->advance(80ms);
    }
};

TEST(ProfessionalClient, NothingGoesOutBeforeReadyThenBacklogAndSilenceEvery80ms) {
    ClientFixture f;
    f.client->send(QByteArray(3000, '\x7f'));
    f.clock->advance(1s);
    ASSERT_TRUE(f.wire->flush());
    EXPECT_TRUE(f.wire->messages().empty()) << "no audio before ready";

    f.receiveReady();
    const qint64 readyAt = f.clock->uptime().count();
    f.clock->advance(79ms);
    EXPECT_TRUE(f.wire->frames().empty()) << "the first frame goes one period after ready";
    f.clock->advance(1ms);
    EXPECT_EQ(f.wire->frames().size(), 1u);
    f.ticks(7);
    f.wire->complete();
    const auto frames = f.wire->frames();
    ASSERT_EQ(frames.size(), 8u) << "one frame a tick";
    for (size_t i = 0; i < frames.size(); ++i) {
        // 2560 bytes are 80 ms of 16-bit mono audio at 16000 Hz: 16000 × 2 × 0.08.
        EXPECT_EQ(frames[i].bytes.size(), 2560);
        EXPECT_EQ(frames[i].atMs, readyAt + 80 * qint64(i + 1)) << "frame " << i;
    }
    EXPECT_EQ(frames[0].bytes, QByteArray(2560, '\x7f'));
    // Of the 3000 bytes sent, the first frame took 2560; the other 440 are filled up with 2120
    // zero bytes so that the frame keeps its length.
    EXPECT_EQ(frames[1].bytes, QByteArray(440, '\x7f') + QByteArray(2120, '\0'));
    EXPECT_EQ(frames[2].bytes, QByteArray(2560, '\0')) << "silence when idle";
    ASSERT_EQ(f.received().size(), 1u);
    EXPECT_EQ(f.received()[0].kind, Kind::ready);
}

TEST(ProfessionalClient, BacklogHoldsAtMost64000Bytes) {
    {
        // The inner scope ends this fixture before the next one is built; otherwise its destructor
        // would unset the address that the second had set.
        ClientFixture f;
        f.client->send(QByteArray(63000, '\1'));
        f.client->send(QByteArray(1000, '\1'));
        ASSERT_TRUE(f.wire->flush());
        EXPECT_EQ(f.closeCount(), 0u) << "exactly 64,000 bytes fit";
    }
    ClientFixture f;
    f.client->send(QByteArray(63000, '\1'));
    f.client->send(QByteArray(1001, '\1'));
    ASSERT_TRUE(support::waitFor([&] { return f.closeCount() == 1; }));
    EXPECT_EQ(f.closes[0], "音频连接积压，请检查网络后重新开始。");
    EXPECT_TRUE(f.wire->cancelled);
    f.receiveReady();
    f.ticks(3);
    EXPECT_TRUE(f.wire->messages().empty()) << "closed: no clock, nothing sent";
}

TEST(ProfessionalClient, FinishDrainsTheBacklogUnfilledThenSendsTheFinishTextOnce) {
    ClientFixture f;
    f.client->send(QByteArray(3000, '\5'));
    f.receiveReady();
    f.ticks(1);
    // The tick above sent 2560 of the 3000 bytes, the next sends the remaining 440, and the third
    // finds nothing left and sends the finish text.
    f.client->finish();
    f.client->send(QByteArray(100, '\6')); // no audio accepted while finishing
    f.ticks(1);
    EXPECT_EQ(f.wire->textCount(finishText), 0) << "the backlog drains first";
    f.ticks(1);
    EXPECT_EQ(f.wire->textCount(finishText), 1) << "on the tick that finds the backlog empty";
    f.ticks(5);
    f.wire->complete();
    ASSERT_TRUE(f.wire->flush());
    const auto messages = f.wire->messages();
    ASSERT_EQ(messages.size(), 3u) << "no ticks after the finish text";
    EXPECT_EQ(messages[0].bytes, QByteArray(2560, '\5'));
    // While finishing, the short last frame goes out at 440 bytes, without the silence that would
    // otherwise fill it.
    EXPECT_EQ(messages[1].bytes, QByteArray(440, '\5'));
    EXPECT_TRUE(messages[2].text);
    EXPECT_EQ(messages[2].bytes, finishText);
    EXPECT_EQ(messages[2].bytes.size(), 14);
    EXPECT_EQ(f.clock->sleepers(), 0) << "the clock stopped";
    EXPECT_EQ(f.closeCount(), 0u) << "the client keeps receiving after finishing";
}

TEST(ProfessionalClient, FinishBeforeReadySendsAtOnceAndNoClockStarts) {
    ClientFixture f;
    f.client->send(QByteArray(500, '\1'));
    // Before ready there is no clock to drain the backlog, so finish sends its text at once and
    // the 500 waiting bytes are given up.
    f.client->finish();
    ASSERT_TRUE(f.wire->flush());
    EXPECT_EQ(f.wire->textCount(finishText), 1);
    f.wire->complete(-1, QString("ignored failure"));
    f.receiveReady();
    f.client->send(QByteArray(500, '\1'));
    f.client->finish();
    f.ticks(4);
    ASSERT_TRUE(f.wire->flush());
    EXPECT_EQ(f.wire->messages().size(), 1u);
    EXPECT_EQ(f.closeCount(), 0u) << "a failed owner finish is not reported";
}

TEST(ProfessionalClient, SecondReadyStartsNoSecondClock) {
    ClientFixture f;
    f.wire->receive(ready);
    f.receiveReady();
    f.ticks(10);
    EXPECT_EQ(f.wire->frames().size(), 10u);
    EXPECT_EQ(f.received().size(), 2u);
}

TEST(ProfessionalClient, TwentyFiveFramesInFlightCloseTheClient) {
    ClientFixture f;
    f.receiveReady();
    // Nothing completes here, so each tick adds one frame in flight; 25 of them cover 2 s of
    // audio. The limit is checked before sending, so the 26th tick closes the client.
    f.ticks(25);
    EXPECT_EQ(f.closeCount(), 0u);
    f.ticks(1);
    ASSERT_EQ(f.closeCount(), 1u);
    EXPECT_EQ(f.wire->frames().size(), 25u) << "the 26th tick finds 25 in flight and sends none";
    EXPECT_EQ(f.closes[0], "同传连接发送超时，请检查网络后重新开始。");
}

TEST(ProfessionalClient, CompletedSendsKeepTheStreamGoing) {
    ClientFixture f;
    f.receiveReady();
    for (int round = 0; round < 6; ++round) {
        f.ticks(20);
        ASSERT_EQ(f.wire->frames().size(), size_t(20 * (round + 1)));
        // With two left open each round, the count in flight peaks at 20 in the first round and 22
        // in the later ones, below the limit of 25, while 120 frames go out altogether.
        f.wire->complete(f.wire->uncompletedCount() - 2); // two stay in flight
        ASSERT_TRUE(f.wire->flush());
    }
    EXPECT_EQ(f.closeCount(), 0u);
}

TEST(ProfessionalClient, RelayErrorReportsThenClosesWithItsMessage) {
    struct Case {
        QByteArray json;
        QString text;
        // Empty when the relay gave no message: the owner then gets the default text in the
        // message and a close without a reason.
        std::optional<QString> reason;
    };
    const Case cases[] = {
        {R"({"t":"error"})", "专业同传中断，请重新开始。", std::nullopt},
        {R"({"t":"error","message":"票据已过期"})", "票据已过期", QString("票据已过期")},
    };
    for (const Case& c : cases) {
        ClientFixture f;
        f.wire->receive(c.json);
        ASSERT_TRUE(support::waitFor([&] { return f.closeCount() == 1; }));
        ASSERT_EQ(f.received().size(), 1u);
        EXPECT_EQ(f.received()[0].kind, Kind::error);
        EXPECT_EQ(f.received()[0].text, c.text);
        EXPECT_EQ(f.closes[0], c.reason);
    }
}

TEST(ProfessionalClient, AfterClosingEverythingIsIgnored) {
    ClientFixture f;
    f.receiveReady();
    f.ticks(1);
    f.client->close();
    ASSERT_TRUE(f.wire->flush());
    ASSERT_EQ(f.closeCount(), 1u);
    EXPECT_FALSE(f.closes[0]);
    f.wire->fail("socket cancelled");
    f.client->close(QString("again"));
    f.client->send(QByteArray(10, '\1'));
    f.client->finish();
    f.wire->receive(R"({"t":"src","text":"late"})");
    // Taken after the close, so the ticks below can add to it only if the clock still runs.
    const size_t framesAtClose = f.wire->frames().size();
    f.ticks(3);
    ASSERT_TRUE(f.wire->flush());
    EXPECT_EQ(f.closeCount(), 1u);
    EXPECT_EQ(f.wire->frames().size(), framesAtClose);
    EXPECT_EQ(f.wire->textCount(finishText), 0);
    EXPECT_EQ(f.received().size(), 1u);
}

TEST(ProfessionalClient, FailuresCloseWithTheirDescription) {
    {
        ClientFixture f;
        f.wire->fail("Connection refused");
        ASSERT_TRUE(support::waitFor([&] { return f.closeCount() == 1; }));
        EXPECT_EQ(f.closes[0], "Connection refused");
    }
    ClientFixture f;
    f.receiveReady();
    f.ticks(1);
    // A failed audio send closes the client, unlike a failed finish text, which is ignored.
    f.wire->complete(1, QString("Broken pipe"));
    ASSERT_TRUE(support::waitFor([&] { return f.closeCount() == 1; }));
    EXPECT_EQ(f.closes[0], "Broken pipe");
}

TEST(ProfessionalClient, MalformedMessagesAreDroppedAndTheLoopGoesOn) {
    ClientFixture f;
    f.wire->receive(QByteArray("\xff\xfe{\"t\":\"src\"}"), true);
    f.wire->receive(R"([{"t":"src"}])");
    f.wire->receive(R"({"text":"no kind"})");
    f.wire->receive(R"({"t":"finish"})");
    f.wire->receive("{broken");
    // Valid JSON with unfitting values: a number for final and a fraction for start. The message
    // is kept, and those two fields fall back to false and 0.
    f.wire->receive(R"({"t":"src","text":"ok","final":1,"start":1.5})", true);
    ASSERT_TRUE(f.wire->flush());
    const auto received = f.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].text, "ok");
    EXPECT_FALSE(received[0].isFinal);
    EXPECT_EQ(received[0].start, 0);
    EXPECT_EQ(f.closeCount(), 0u);
    EXPECT_EQ(f.wire->maxIncoming, 4194304);
}

TEST(ProfessionalClient, AddressCarriesOnlyTheEncodedTicket) {
    struct Case {
        const char* setting;
        bool valid;
    };
    const Case cases[] = {
        {"wss://relay.example.com/ws/relay", true},
        {"ws://relay.example.com/ws/relay", false},
        {"https://relay.example.com/ws/relay", false},
        {"ws://127.0.0.1:8080/ws/relay", true},
        {"ws://localhost:8080/ws/relay", true},
        {"ws://[::1]:8080/ws/relay", true},
        {"wss://relay.example.com/ws/relay?old=1#x", true},
        {"not a url", false},
    };
    for (const Case& c : cases) {
        qputenv("PARVANE_RELAY_URL", c.setting);
        const auto url = ProfessionalClient::address("a+b/c=d&e f");
        EXPECT_EQ(bool(url), c.valid) << c.setting;
        if (url) {
            // The ticket replaces the setting's own query and fragment. Its reserved characters
            // are escaped: a bare & would begin another parameter, and a bare + is often read as a
            // space.
            EXPECT_EQ(url->query(QUrl::FullyEncoded), "ticket=a%2Bb%2Fc%3Dd%26e%20f") << c.setting;
            EXPECT_TRUE(url->fragment().isEmpty());
        }
    }
    qunsetenv("PARVANE_RELAY_URL");
    EXPECT_TRUE(ProfessionalClient::address("t")) << "the build setting is a wss address";
}

TEST(ProfessionalClient, InvalidAddressClosesWithoutConnecting) {
    qputenv("PARVANE_RELAY_URL", "ws://relay.example.com/ws/relay");
    auto wire = std::make_shared<FakeRelayTransport::Wire>();
    std::optional<QString> reason;
    std::atomic<bool> closed = false;
    {
        ProfessionalClient client("secret-ticket", std::make_unique<FakeRelayTransport>(wire));
        client.onClosed = [&](const std::optional<QString>& r) {
            reason = r;
            // Set after the reason, so that once the wait sees the flag, the reason is fully
            // written.
            closed = true;
        };
        client.start();
        ASSERT_TRUE(support::waitFor([&] { return closed.load(); }));
    }
    qunsetenv("PARVANE_RELAY_URL");
    EXPECT_FALSE(wire->opened);
    ASSERT_TRUE(reason);
    EXPECT_FALSE(reason->contains("secret-ticket"));
    EXPECT_TRUE(reason->contains("ws://relay.example.com/ws/relay"));
}

} // namespace
} // namespace parvane
