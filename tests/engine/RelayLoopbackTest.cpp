/*
 * Runs the real relay client, and in two tests the whole caption model, over sockets on the local
 * machine. One server plays a proper relay from a script; the other writes whatever bytes a test
 * hands it, so that broken frames can be sent. The client finds its server through
 * PARVANE_RELAY_URL, which must be set before it opens and is shared by the whole process. Client
 * callbacks add to lists under a mutex, and tests poll those lists with a time limit.
 */
#include "EngineFixture.h"
#include "RelaySim.h"
#include "engine/ProfessionalClient.h"
#include "platform/Defaults.h"
#include "support/RawRelayServer.h"
#include "support/RelayScripts.h"
#include "support/Wait.h"

#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

namespace parvane {
namespace {

using sim::RelaySim;

QJsonObject message(std::initializer_list<std::pair<QString, QJsonValue>> members) {
    return support::relayMessage(members);
}

// The client's side of a session: what it delivered and why it closed.
struct ClientRecord {
    // Declared first, so it would be destroyed last. It has to be reset by hand while the lists
    // and the mutex that its callbacks use still exist.
    std::unique_ptr<ProfessionalClient> client;
    std::vector<ProfessionalMessage> messages;
    std::vector<std::optional<QString>> closes;
    std::mutex mutex;

    // The callbacks are set before start so that no early message is missed. They hold this
    // object's address, so the record must stay where it is.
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
    // Takes the same lock as the callbacks, since a message may arrive while the test is counting.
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

// A scripted relay and one client joined for a test. The accept function decides which tickets the
// relay lets in.
struct LoopbackClient {
    RelaySim relay;
    std::unique_ptr<ProfessionalClient> client;
    std::vector<ProfessionalMessage> messages;
    std::vector<std::optional<QString>> closes;
    std::mutex mutex;

    // The relay has to be listening before its address is put in the environment.
    explicit LoopbackClient(std::function<bool(const QString&)> accept) : relay(std::move(accept)) {
        EXPECT_TRUE(relay.listen());
        qputenv("PARVANE_RELAY_URL", relay.url().toString().toUtf8());
    }
    ~LoopbackClient() {
        // The client goes first, while the relay and the lists that its callbacks write to are
        // still there.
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

// Follows the audio from a short write to fixed frames, then through finish to the relay's last
// messages.
TEST(RelayLoopback, PacedFramesSilenceAndTheExactFinishText) {
    LoopbackClient f([](const QString& ticket) { return ticket == "a+b/c=d"; });
    f.relay.scriptAfterFinish({{20, message({{"t", "dst"}, {"text", "最后"}, {"final", true}})},
                               {10, message({{"t", "done"}})}});
    // The plus, slash and equals sign would be damaged by careless escaping; the relay must see
    // the ticket unchanged.
    f.open("a+b/c=d");
    ASSERT_TRUE(support::waitFor([&] { return f.count(ProfessionalMessage::Kind::ready) == 1; }));
    f.client->send(QByteArray(1000, '\x11'));
    // 26 frames give the 25 intervals used for the mean below.
    ASSERT_TRUE(support::waitFor([&] { return f.relay.frames().size() >= 26; }));
    const QList<RelaySim::Frame> frames = f.relay.frames();
    for (const RelaySim::Frame& frame : frames) {
        EXPECT_FALSE(frame.text);
        EXPECT_EQ(frame.bytes.size(), 2560);
    }
    EXPECT_EQ(frames[0].bytes.left(1000), QByteArray(1000, '\x11'));
    // A frame is 2560 bytes, so 1000 bytes of audio are filled up with 1560 zero bytes instead of
    // waiting for more.
    EXPECT_EQ(frames[0].bytes.mid(1000), QByteArray(1560, '\0'));
    EXPECT_EQ(frames[5].bytes, QByteArray(2560, '\0')) << "silence when idle";
    // Real time through a real socket: the schedule itself is tested on the fake clock, so
    // this only checks the cadence survives the transport, loosely enough for a busy machine.
    const double mean = double(frames[25].atMs - frames[0].atMs) / 25.0;
    // 2560 bytes are 1280 samples of 16 bits, sent every 80 ms. The tolerance accepts a mean from
    // 64 to 96 ms.
    EXPECT_NEAR(mean, 80.0, 16.0);

    f.client->finish();
    ASSERT_TRUE(support::waitFor([&] { return f.count(ProfessionalMessage::Kind::done) == 1; }));
    // Fetched again, because the earlier list is a copy taken before finish was sent.
    const QList<RelaySim::Frame> all = f.relay.frames();
    ASSERT_TRUE(all.last().text);
    EXPECT_EQ(all.last().bytes, R"({"t":"finish"})");
    EXPECT_EQ(f.count(ProfessionalMessage::Kind::dst), 1u);
    // A done message does not close the client by itself; ending the connection is left to its
    // owner.
    EXPECT_EQ(f.closeCount(), 0u);
    EXPECT_EQ(f.relay.ticketsSeen(), QStringList{"a+b/c=d"});
}

// A refused ticket shows up twice at the client, as an error message and as the close reason with
// the same cause, and the relay counts no session.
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
    // Two frames prove that the session is running, so the close below really comes in the middle
    // of it.
    ASSERT_TRUE(support::waitFor([&] { return f.relay.frames().size() >= 2; }));
    f.relay.closeSession(1011, "relay restarting");
    ASSERT_TRUE(support::waitFor([&] { return f.closeCount() == 1; }));
    // A reason must be present and not empty. Its wording is not fixed here.
    ASSERT_TRUE(f.closes[0]);
    EXPECT_FALSE(f.closes[0]->isEmpty());
}

TEST(RelayLoopback, WholeSessionThroughTheLoopbackRelay) {
    support::ModelFixture f;
    // The fixture's ticket contains a plus sign, so the relay accepts the run only if that
    // character survives the address.
    RelaySim relay([](const QString& ticket) { return ticket == "T+1"; });
    ASSERT_TRUE(relay.listen());
    qputenv("PARVANE_RELAY_URL", relay.url().toString().toUtf8());
    f.model->setRelayTransportFactory({}); // a real WebSocket
    support::scriptHelloSession(relay);
    auto task = f.start();
    // The relay answers as soon as it is ready, which may be before the run has opened its
    // capture: the session is whole once the run listens and has the caption.
    ASSERT_TRUE(
        f.runUntil([&] { return f.model->listening() && f.model->captions().size() == 1; }));
    EXPECT_EQ(f.model->captions()[0].translation, "你好。");
    f.model->stop();
    ASSERT_TRUE(f.runUntil([&] { return !f.model->busy(); }));
    EXPECT_TRUE(f.model->error().isEmpty());
    EXPECT_EQ(relay.frames().last().bytes, R"({"t":"finish"})");
    const QList<Lesson> onDisk = f.lessonsOnDisk();
    ASSERT_EQ(onDisk.size(), 1);
    EXPECT_EQ(onDisk[0].captions.size(), 1);
}

// A relay that writes whatever bytes a test gives it, for frames a real relay must never send.
struct RawLoopback {
    support::RawRelayServer server;
    ClientRecord record;

    // The server's address is usable as soon as it is built, so any later open by the test reaches
    // it.
    RawLoopback() { qputenv("PARVANE_RELAY_URL", server.url().toString().toUtf8()); }
    // The language is removed along with the address, because a language left behind would change
    // the failure lines that later tests expect.
    ~RawLoopback() {
        record.client.reset();
        qunsetenv("PARVANE_RELAY_URL");
        Defaults::standard().remove("parvaneInterfaceLanguage");
    }
};

// Opcode 0x1 marks a text frame. The mask is left out by default because frames from a server must
// not be masked; passing one produces the forbidden kind.
QByteArray textFrame(const QByteArray& json, std::optional<quint32> mask = std::nullopt) {
    return support::RawRelayServer::frame(0x1, json, true, mask);
}

// A client must close the connection on a masked frame from the server (RFC 6455 §5.1): the
// masked sentence is never delivered, the relay hears a protocol-error close, and the run is
// told why in the interface language, in the relay's own words.
TEST(RelayLoopback, AMaskedServerFrameClosesTheRelayWithItsFailureLine) {
    struct Case {
        const char* language;
        const char* line;
    };
    const Case cases[] = {
        {"zh-Hans", "同传服务器发来的数据不合协议，连接已关闭。（服务器的数据帧带有掩码）"},
        {"zh-Hant", "同傳伺服器傳來的資料不合協定，連線已關閉。（伺服器的資料訊框帶有遮罩）"},
        {"en-GB", "The interpretation server sent data that breaks the protocol, so the connection "
                  "was closed. (the server masked a frame)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        RawLoopback f;
        // Set before the client opens, since the line given on close is worded in this language.
        Defaults::standard().setString("parvaneInterfaceLanguage", c.language);
        f.server.setAfterOpening(textFrame(R"({"t":"ready"})"));
        f.record.open("t");
        ASSERT_TRUE(support::waitFor(
            [&] { return f.record.count(ProfessionalMessage::Kind::ready) == 1; }));
        // Both frames go out in one write. The second is well formed, so a source count of zero
        // shows that nothing behind the bad frame is delivered either.
        f.server.send(
            textFrame(R"({"t":"src","text":"Masked","final":true,"segment":1})", 0x5a5a5a5a) +
            textFrame(R"({"t":"src","text":"After","final":true,"segment":2})"));
        ASSERT_TRUE(support::waitFor([&] { return f.record.closeCount() == 1; }));
        EXPECT_EQ(f.record.closes[0], QString::fromUtf8(c.line));
        EXPECT_EQ(f.record.count(ProfessionalMessage::Kind::src), 0u);
        ASSERT_TRUE(support::waitFor([&] { return f.server.clientGone(); }));
        // 1002 is the WebSocket close code for a protocol error.
        EXPECT_EQ(f.server.clientCloseCode(), 1002);
        for (const support::RawRelayServer::ClientFrame& frame : f.server.clientFrames())
            EXPECT_TRUE(frame.masked) << "every client frame is masked";
    }
}

// How the opening and the connection fail, each in its own line with what was said as detail.
TEST(RelayLoopback, FailuresReadInTheRelaysOwnWords) {
    {
        RawLoopback f;
        // The server answers the upgrade request with a plain HTTP refusal, so the connection
        // never becomes a WebSocket. The status number ends up in the close line.
        f.server.setOpeningAnswer(
            [](const QByteArray&) { return QByteArray("HTTP/1.1 403 Forbidden\r\n\r\n"); });
        f.record.open("t");
        ASSERT_TRUE(support::waitFor([&] { return f.record.closeCount() == 1; }));
        EXPECT_EQ(f.record.closes[0], "同传服务器没有接受连接（HTTP 403）。");
    }
    {
        RawLoopback f;
        // The last argument sets a reserved bit in the frame header, which must be zero unless an
        // extension was agreed. The ready message ahead of it is still delivered.
        f.server.setAfterOpening(textFrame(R"({"t":"ready"})") +
                                 support::RawRelayServer::frame(0x1, "{}", true, std::nullopt, 4));
        f.record.open("t");
        ASSERT_TRUE(support::waitFor([&] { return f.record.closeCount() == 1; }));
        EXPECT_EQ(f.record.closes[0],
                  "同传服务器发来的数据不合协议，连接已关闭。（数据帧的保留位不为零）")
            << "not the socket library's English";
        EXPECT_EQ(f.record.count(ProfessionalMessage::Kind::ready), 1u);
    }
    {
        // Nothing listens at the relay's address any more.
        QTcpServer closed;
        // Listening for a moment and closing again yields a port number on which nothing answers.
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        qputenv("PARVANE_RELAY_URL",
                QByteArray("ws://127.0.0.1:") + QByteArray::number(port) + "/ws/relay");
        ClientRecord record;
        record.open("t");
        ASSERT_TRUE(support::waitFor([&] { return record.closeCount() == 1; }));
        ASSERT_TRUE(record.closes[0]);
        // Only the start is compared, because the detail in the brackets comes from the network
        // layer and can differ between systems.
        EXPECT_TRUE(record.closes[0]->startsWith("同传服务器拒绝了连接。（"))
            << record.closes[0]->toStdString();
        record.client.reset();
        qunsetenv("PARVANE_RELAY_URL");
    }
}

TEST(RelayLoopback, PingsAreAnsweredAndAServersCloseIsReportedWithItsReason) {
    RawLoopback f;
    f.server.setAfterOpening(textFrame(R"({"t":"ready"})") +
                             support::RawRelayServer::frame(0x9, "beat"));
    f.record.open("t");
    // A pong (0xA) must repeat the payload of the ping (0x9). The first pong found decides the
    // result.
    ASSERT_TRUE(support::waitFor([&] {
        for (const support::RawRelayServer::ClientFrame& frame : f.server.clientFrames())
            if (frame.opcode == 0xA)
                return frame.payload == "beat";
        return false;
    }));
    // A close payload is a two-byte status, high byte first, then the reason: 0x03f3 is 1011. The
    // length of 18 is those 2 bytes plus the 16 of the text, and must change along with it.
    QByteArray close("\x03\xf3relay restarting", 18); // 1011
    f.server.send(support::RawRelayServer::frame(0x8, close));
    ASSERT_TRUE(support::waitFor([&] { return f.record.closeCount() == 1; }));
    EXPECT_EQ(f.record.closes[0], "同传服务器关闭了连接。（1011 relay restarting）");
    ASSERT_TRUE(support::waitFor([&] { return f.server.clientCloseCode().has_value(); }));
    EXPECT_EQ(f.server.clientCloseCode(), 1011) << "the close is answered with its code";
}

// A whole session: the sentence of a masked frame is never filed, and the run ends with the
// relay's failure line.
TEST(RelayLoopback, AMaskedSentenceIsNeverFiled) {
    support::ModelFixture f;
    support::RawRelayServer server;
    qputenv("PARVANE_RELAY_URL", server.url().toString().toUtf8());
    f.model->setRelayTransportFactory({}); // a real WebSocket
    server.setAfterOpening(textFrame(R"({"t":"ready","source":"en","target":"zh"})"));
    auto task = f.start();
    ASSERT_TRUE(f.runUntil([&] { return f.model->listening(); }));
    // Both sides are final and share segment 1, so without the mask this pair would be complete
    // and filed as a caption.
    server.send(
        textFrame(R"({"t":"src","text":"Masked.","final":true,"segment":1,"start":0,"end":900})",
                  0x01010101) +
        textFrame(R"({"t":"dst","text":"掩码。","final":true,"segment":1,"start":0})", 0x01010101));
    ASSERT_TRUE(f.runUntil([&] { return !f.model->busy(); }));
    EXPECT_TRUE(f.model->captions().empty());
    EXPECT_TRUE(f.model->error().contains(
        QString::fromUtf8("同传服务器发来的数据不合协议，连接已关闭。（服务器的数据帧带有掩码）")))
        << f.model->error().toStdString();
    // The run may leave no lesson at all or one without captions; both count as nothing filed.
    EXPECT_TRUE(f.lessonsOnDisk().empty() || f.lessonsOnDisk()[0].captions.empty());
}

// A certificate for "localhost" and its key, made by the openssl program for this test.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
};
std::optional<TestCertificate> makeCertificate(const QString& folder) {
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                   "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1",
                   "-keyout", folder + "/key.pem", "-out", folder + "/cert.pem"});
    if (!openssl.waitForFinished(support::workCeilingMs) || openssl.exitCode() != 0)
        return std::nullopt;
    QFile cert(folder + "/cert.pem");
    QFile key(folder + "/key.pem");
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        return std::nullopt;
    return TestCertificate{QSslCertificate(&cert, QSsl::Pem), QSslKey(&key, QSsl::Rsa, QSsl::Pem)};
}

// Over "wss" the relay's certificate is checked: one the system does not trust ends the
// connection with the relay's own line; a trusted one carries the session, and a masked
// frame inside TLS is refused as in the clear.
TEST(RelayLoopback, ASecureRelayIsTrustedOnlyWithAValidCertificate) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::optional<TestCertificate> made = makeCertificate(folder.path());
    ASSERT_TRUE(made) << "the openssl program made no certificate";
    QSslConfiguration served = QSslConfiguration::defaultConfiguration();
    served.setLocalCertificate(made->certificate);
    served.setPrivateKey(made->key);
    // The default TLS settings are shared by the whole process, so the original is kept to put
    // back at the end.
    const QSslConfiguration systemDefault = QSslConfiguration::defaultConfiguration();
    {
        // The certificate signs itself and has not been added to the trusted ones yet, so the
        // handshake must fail.
        support::RawRelayServer server(served);
        qputenv("PARVANE_RELAY_URL", server.url().toString().toUtf8());
        ClientRecord record;
        record.open("t");
        ASSERT_TRUE(support::waitFor([&] { return record.closeCount() == 1; }));
        ASSERT_TRUE(record.closes[0]);
        EXPECT_TRUE(record.closes[0]->startsWith("无法与同传服务器建立安全连接。（"))
            << record.closes[0]->toStdString();
        // The ticket is part of the request, so an empty request also means the ticket was not
        // given away.
        EXPECT_TRUE(server.request().isEmpty()) << "nothing was sent to an untrusted relay";
        record.client.reset();
    }
    {
        QSslConfiguration trusting = systemDefault;
        trusting.addCaCertificate(made->certificate);
        // New sockets take the default settings when they are created, so this has to come before
        // the client opens.
        QSslConfiguration::setDefaultConfiguration(trusting);
        support::RawRelayServer server(served);
        qputenv("PARVANE_RELAY_URL", server.url().toString().toUtf8());
        server.setAfterOpening(textFrame(R"({"t":"ready"})"));
        ClientRecord record;
        record.open("ticket+1");
        ASSERT_TRUE(
            support::waitFor([&] { return record.count(ProfessionalMessage::Kind::ready) == 1; }));
        // Compares the raw request line, where the plus must appear as %2B.
        EXPECT_TRUE(server.request().startsWith("GET /ws/relay?ticket=ticket%2B1 HTTP/1.1\r\n"));
        // The audio flows: its frames count as sent once TLS has written them, so more than 25
        // (two seconds) go out without the client finding them stuck in flight.
        const auto audioFrames = [&] {
            // Opcode 0x2 marks binary frames, so pongs and text messages are not counted as audio.
            return std::count_if(
                server.clientFrames().begin(), server.clientFrames().end(),
                [](const support::RawRelayServer::ClientFrame& f) { return f.opcode == 0x2; });
        };
        // 30 frames at 80 ms take about 2.4 s, past the two-second mark at which stuck frames
        // would close the client.
        ASSERT_TRUE(support::waitFor([&] { return audioFrames() >= 30; }));
        EXPECT_EQ(record.closeCount(), 0u);
        server.send(textFrame(R"({"t":"src","text":"Masked"})", 0x0badf00d));
        ASSERT_TRUE(support::waitFor([&] { return record.closeCount() == 1; }));
        EXPECT_EQ(record.closes[0],
                  "同传服务器发来的数据不合协议，连接已关闭。（服务器的数据帧带有掩码）");
        EXPECT_EQ(record.count(ProfessionalMessage::Kind::src), 0u);
        record.client.reset();
        // Restored so that later connections in this process do not trust the test certificate.
        QSslConfiguration::setDefaultConfiguration(systemDefault);
    }
    qunsetenv("PARVANE_RELAY_URL");
}

} // namespace
} // namespace parvane
