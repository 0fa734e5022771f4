/*
 * Tests the WebSocket protocol code on plain bytes, without a socket: the opening request, the
 * judgement of the server's answer, the client's masked frames and the reader that turns server
 * bytes into events. Frames for the reader come from RawRelayServer::frame and not from
 * clientFrame, because the two directions differ in masking. Streams of several frames are fed
 * both whole and byte by byte, since the reader keeps state between reads and must give the same
 * events either way. A failure is the last event a reader gives.
 */
#include "engine/WebSocketWire.h"

#include "support/RawRelayServer.h"

#include <QtEndian>
#include <gtest/gtest.h>

using namespace parvane;
using namespace parvane::WebSocketWire;
using Kind = RelayFailure::Kind;
using support::RawRelayServer;

namespace {

// The sample key of RFC 6455, so acceptFor can be held against the accept value published with it.
const QByteArray key = "dGhlIHNhbXBsZSBub25jZQ==";

// Each header passed in must bring its own line end; the one added here is the blank line that
// closes the header block.
QByteArray answer(const QByteArray& headers) {
    return "HTTP/1.1 101 Switching Protocols\r\n" + headers + "\r\n";
}

// Uses acceptFor itself, which is sound because another test pins that function to the RFC's
// value.
QByteArray goodHeaders() {
    return "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " + acceptFor(key) +
           "\r\n";
}

// Every event of `bytes` fed to a reader in one piece, and again one byte at a time.
std::vector<Event> readWhole(const QByteArray& bytes, qint64 limit = 4 * 1024 * 1024) {
    FrameReader reader(limit);
    return reader.read(bytes);
}
// One reader lives through the whole loop, so a frame's header, length and payload are each cut at
// every possible place.
std::vector<Event> readByteByByte(const QByteArray& bytes, qint64 limit = 4 * 1024 * 1024) {
    FrameReader reader(limit);
    std::vector<Event> events;
    for (char byte : bytes)
        for (Event& event : reader.read(QByteArray(1, byte)))
            events.push_back(std::move(event));
    return events;
}

// Leaves out the mask key and the reserved bits, which gives the plain form a server has to send.
QByteArray frame(quint8 opcode, const QByteArray& payload, bool fin = true) {
    return RawRelayServer::frame(opcode, payload, fin);
}

} // namespace

TEST(WebSocketWire, TheAcceptValueIsTheOneOfTheProtocolsExample) {
    // RFC 6455 §1.3.
    EXPECT_EQ(acceptFor(key), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(WebSocketWire, TheOpeningRequestAsksForTheAddressItself) {
    // The escapes in the query must go out as they stand. Decoded, %2B would become a plus sign,
    // which many servers read as a space, and the ticket would no longer match.
    const QByteArray request =
        openingRequest(QUrl(QStringLiteral("ws://127.0.0.1:8080/ws/relay?ticket=a%2Bb%2Fc")), key);
    EXPECT_TRUE(request.startsWith("GET /ws/relay?ticket=a%2Bb%2Fc HTTP/1.1\r\n"));
    EXPECT_TRUE(request.contains("\r\nHost: 127.0.0.1:8080\r\n"));
    EXPECT_TRUE(request.contains("\r\nUpgrade: websocket\r\n"));
    EXPECT_TRUE(request.contains("\r\nConnection: Upgrade\r\n"));
    EXPECT_TRUE(request.contains("\r\nSec-WebSocket-Key: " + key + "\r\n"));
    EXPECT_TRUE(request.contains("\r\nSec-WebSocket-Version: 13\r\n"));
    EXPECT_TRUE(request.endsWith("\r\n\r\n"));

    // A port that is the scheme's default is left out even when the address spells it, any other
    // port is kept, and an IPv6 host needs its brackets so that its colons are not taken for the
    // port's.
    const std::pair<const char*, const char*> hosts[] = {
        {"wss://relay.example.com/ws/relay", "Host: relay.example.com\r\n"},
        {"wss://relay.example.com:443/ws/relay", "Host: relay.example.com\r\n"},
        {"ws://[::1]:9000/ws/relay", "Host: [::1]:9000\r\n"},
        {"ws://localhost", "Host: localhost\r\n"},
    };
    for (const auto& [address, host] : hosts)
        EXPECT_TRUE(openingRequest(QUrl(QString::fromLatin1(address)), key).contains(host))
            << address;
    // An address without a path still needs one in the request line, so the slash is filled in.
    EXPECT_TRUE(openingRequest(QUrl(QStringLiteral("ws://localhost")), key).startsWith("GET / "));
}

TEST(WebSocketWire, TheServersAnswerMustBeAWebSocketUpgrade) {
    // The kind and detail are compared just for failed answers; in the other rows Kind::lost and
    // the empty detail are fillers.
    struct Case {
        const char* name;
        QByteArray received;
        Opening::State state;
        Kind kind;
        const char* detail;
    };
    const QByteArray good = answer(goodHeaders());
    // Most rows change one thing in a good answer, so the detail must name the header at fault.
    // Cutting the last two bytes removes the blank line, which means waiting for more and not
    // failure. The endless header also lacks a blank line, but at over 17 KiB it has to fail, or a
    // server could keep the client waiting and storing without end.
    const Case cases[] = {
        {"the protocol's answer", good, Opening::State::accepted, Kind::lost, ""},
        {"header names in any case, tokens in a list",
         answer("upgrade: WebSocket\r\nconnection: keep-alive, upgrade\r\n"
                "sec-websocket-accept: " +
                acceptFor(key) + "\r\n"),
         Opening::State::accepted, Kind::lost, ""},
        {"not yet whole", good.left(good.size() - 2), Opening::State::incomplete, Kind::lost, ""},
        {"another status", "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n",
         Opening::State::failed, Kind::upgradeRefused, "403"},
        {"a wrong accept value",
         answer("Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: AAAA\r\n"),
         Opening::State::failed, Kind::notWebSocket, "Sec-WebSocket-Accept"},
        {"no upgrade header",
         answer("Connection: Upgrade\r\nSec-WebSocket-Accept: " + acceptFor(key) + "\r\n"),
         Opening::State::failed, Kind::notWebSocket, "Upgrade"},
        {"no upgrade token",
         answer("Upgrade: websocket\r\nConnection: keep-alive\r\nSec-WebSocket-Accept: " +
                acceptFor(key) + "\r\n"),
         Opening::State::failed, Kind::notWebSocket, "Connection"},
        {"an extension nobody offered",
         answer(goodHeaders() + "Sec-WebSocket-Extensions: permessage-deflate\r\n"),
         Opening::State::failed, Kind::notWebSocket, "Sec-WebSocket-Extensions"},
        {"a subprotocol nobody offered", answer(goodHeaders() + "Sec-WebSocket-Protocol: x\r\n"),
         Opening::State::failed, Kind::notWebSocket, "Sec-WebSocket-Protocol"},
        {"not HTTP", "SSH-2.0-OpenSSH_9.2\r\n\r\n", Opening::State::failed, Kind::notWebSocket,
         "status line"},
        {"a header that never ends", "HTTP/1.1 101 OK\r\nX: " + QByteArray(17 * 1024, 'a'),
         Opening::State::failed, Kind::notWebSocket, "header too long"},
    };
    for (const Case& c : cases) {
        const Opening opening = readOpening(c.received, key);
        EXPECT_EQ(opening.state, c.state) << c.name;
        // Nothing follows the header in these rows, so its length, blank line included, is the
        // whole input.
        if (c.state == Opening::State::accepted) {
            EXPECT_EQ(opening.headerLength, c.received.size()) << c.name;
        }
        if (c.state == Opening::State::failed) {
            ASSERT_TRUE(opening.failure) << c.name;
            EXPECT_EQ(opening.failure->kind(), c.kind) << c.name;
            EXPECT_EQ(opening.failure->detail(), QString::fromLatin1(c.detail)) << c.name;
        }
    }
    // Frames that came in the same read follow the header.
    const Opening withFrame = readOpening(good + frame(0x1, "{}"), key);
    // The header length is where the frame bytes begin. If it counted the frame too, the server's
    // first message would be lost.
    EXPECT_EQ(withFrame.headerLength, good.size());
}

TEST(WebSocketWire, ClientFramesAreMaskedAndCarryTheirLengthInTheShortestForm) {
    // The sizes sit on both sides of each change of form. Two fixed bytes and a four-byte key make
    // 6; from 126 on, a 16-bit length adds 2 for 8; from 65536 on, a 64-bit length adds 8 for 14.
    const std::pair<qsizetype, qsizetype> sizes[] = {
        {0, 6}, {125, 6}, {126, 8}, {65535, 8}, {65536, 14}};
    for (const auto& [size, header] : sizes) {
        QByteArray payload(size, Qt::Uninitialized);
        // Neighbouring bytes differ, so a payload that is shifted or masked from the wrong key
        // byte cannot pass by chance.
        for (qsizetype i = 0; i < size; ++i)
            payload[i] = char(i * 7);
        const QByteArray bytes = clientFrame(Opcode::binary, payload, 0x01020304);
        ASSERT_EQ(bytes.size(), header + size) << size;
        // 0x80 is the final-frame bit and 0x02 the binary opcode.
        EXPECT_EQ(quint8(bytes[0]), 0x82) << "final binary frame";
        EXPECT_TRUE(quint8(bytes[1]) & 0x80) << "masked";
        EXPECT_EQ(bytes.mid(header - 4, 4), QByteArray("\x01\x02\x03\x04", 4));
        QByteArray unmasked = bytes.mid(header);
        // Masking is an exclusive or with key byte i % 4, so applying it again restores the
        // payload. The key is the last four bytes of the header.
        for (qsizetype i = 0; i < unmasked.size(); ++i)
            unmasked[i] = char(unmasked[i] ^ bytes[header - 4 + i % 4]);
        EXPECT_EQ(unmasked, payload) << size;
    }
    // The code goes out high byte first: 3 * 256 + 234 is 1002.
    EXPECT_EQ(closePayload(1002), QByteArray("\x03\xea", 2));
}

TEST(WebSocketWire, MessagesControlFramesAndCloseAcrossAnySplit) {
    // Above 65535 bytes, so the reader must take in the 64-bit length form.
    const QByteArray large(70000, 'x');
    // Seven frames give six events. The first text message is split in two with a ping between its
    // parts, so the ping is reported first and the text once its last fragment is in.
    const QByteArray stream = frame(0x1, R"({"t":)", false) + frame(0x9, "beat") +
                              frame(0x0, R"("ready"})") + frame(0x2, large) + frame(0xA, "") +
                              frame(0x1, QByteArray()) +
                              frame(0x8, closePayload(1011, "relay restarting"));
    for (const auto& events : {readWhole(stream), readByteByByte(stream)}) {
        ASSERT_EQ(events.size(), 6u);
        EXPECT_EQ(events[0].kind, Event::Kind::ping) << "a control frame between fragments";
        EXPECT_EQ(events[0].payload, "beat");
        EXPECT_EQ(events[1].kind, Event::Kind::text);
        EXPECT_EQ(events[1].payload, R"({"t":"ready"})");
        EXPECT_EQ(events[2].kind, Event::Kind::binary);
        EXPECT_EQ(events[2].payload, large);
        EXPECT_EQ(events[3].kind, Event::Kind::pong);
        EXPECT_EQ(events[4].kind, Event::Kind::text);
        // An empty message is still a message and must not be swallowed.
        EXPECT_TRUE(events[4].payload.isEmpty());
        EXPECT_EQ(events[5].kind, Event::Kind::close);
        EXPECT_EQ(events[5].closeCode, 1011);
        EXPECT_EQ(events[5].payload, "relay restarting");
    }
    // 1005 stands for "no code given" and is made up on the receiving side. It may not travel in a
    // frame, which is why the same code sent by a server is a failure in the next test.
    const std::vector<Event> bare = readWhole(frame(0x8, QByteArray()));
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_EQ(bare[0].closeCode, 1005) << "a close without a code";
}

// Each broken frame ends the reading with its own failure, whole or split, and nothing of it
// or after it is delivered.
TEST(WebSocketWire, BrokenFramesEndTheReadingWithTheirFailure) {
    struct Case {
        const char* name;
        QByteArray bytes;
        Kind kind;
        quint16 closeCode;
    };
    // A good text frame put behind each broken one; if it comes out as an event, the reader went
    // on after the failure.
    const QByteArray after = frame(0x1, R"({"t":"src","text":"after"})");
    // Masking is judged by the mask bit, whatever the key. The argument 4 sets reserved bit 1 and
    // the argument 1 sets bit 3. Text is checked once joined: \xe6\x97 opens a three-byte
    // character that the next fragment's "x" cannot finish. Size is summed over fragments as well:
    // 600 and 500 bytes each fit the limit of 1024, but 1100 do not. Close code 1002 means a
    // protocol error, 1007 bad text and 1009 a message too big.
    const Case cases[] = {
        {"a masked text frame",
         RawRelayServer::frame(0x1, R"({"t":"src","text":"Masked"})", true, 0x11223344),
         Kind::maskedFrame, 1002},
        {"a masked frame with a zero key", RawRelayServer::frame(0x2, "abc", true, 0u),
         Kind::maskedFrame, 1002},
        {"a masked ping", RawRelayServer::frame(0x9, "", true, 0x01020304), Kind::maskedFrame,
         1002},
        {"reserved bit 1", RawRelayServer::frame(0x1, "{}", true, std::nullopt, 4),
         Kind::reservedBits, 1002},
        {"reserved bit 3", RawRelayServer::frame(0x1, "{}", true, std::nullopt, 1),
         Kind::reservedBits, 1002},
        {"opcode 3", frame(0x3, "x"), Kind::unknownOpcode, 1002},
        {"opcode 11", frame(0xB, ""), Kind::unknownOpcode, 1002},
        {"a fragmented ping", frame(0x9, "a", false), Kind::controlFrame, 1002},
        {"a ping of 126 bytes", frame(0x9, QByteArray(126, 'p')), Kind::controlFrame, 1002},
        {"a continuation without a message", frame(0x0, "x"), Kind::continuation, 1002},
        {"a message inside a message", frame(0x1, "a", false) + frame(0x1, "b"), Kind::continuation,
         1002},
        {"a close of one byte", frame(0x8, "\x03"), Kind::closeFrame, 1002},
        {"close code 1005 in a frame", frame(0x8, closePayload(1005)), Kind::closeFrame, 1002},
        {"close code 999", frame(0x8, closePayload(999)), Kind::closeFrame, 1002},
        {"a close reason that is not UTF-8", frame(0x8, closePayload(1000, "\xff")),
         Kind::closeFrame, 1002},
        {"the length's highest bit", QByteArray("\x82\x7f\x80\x00\x00\x00\x00\x00\x00\x01", 10),
         Kind::frameLength, 1002},
        {"text that is not UTF-8", frame(0x1, "\xc3\x28"), Kind::invalidText, 1007},
        {"fragments that join into bad UTF-8", frame(0x1, "\xe6\x97", false) + frame(0x0, "x"),
         Kind::invalidText, 1007},
        {"a message over the limit in fragments",
         frame(0x2, QByteArray(600, 'a'), false) + frame(0x0, QByteArray(500, 'b')), Kind::tooLarge,
         1009},
    };
    for (const Case& c : cases) {
        for (const auto& events :
             {readWhole(c.bytes + after, 1024), readByteByByte(c.bytes + after, 1024)}) {
            ASSERT_FALSE(events.empty()) << c.name;
            // The failure has to be the last event, though not the sole one; events from earlier
            // good frames may stand before it.
            const Event& last = events.back();
            ASSERT_EQ(last.kind, Event::Kind::failure) << c.name;
            EXPECT_EQ(last.failure->kind(), c.kind) << c.name;
            EXPECT_EQ(last.failure->closeCode(), c.closeCode) << c.name;
            for (const Event& event : events)
                EXPECT_NE(event.kind, Event::Kind::text) << c.name << ": nothing is delivered";
        }
    }
}

TEST(WebSocketWire, AFrameTooLargeOrMaskedIsRefusedBeforeItsPayloadArrives) {
    // The length field below holds 1 followed by four zero bytes, so 2 to the power 32, far over
    // this limit. Waiting for the payload before checking would mean buffering it.
    FrameReader reader(1024);
    // Only the header of a 4 GiB frame: refused at once, not waited for.
    std::vector<Event> events =
        reader.read(QByteArray("\x82\x7f\x00\x00\x00\x01\x00\x00\x00\x00", 10));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].failure->kind(), Kind::tooLarge);
    EXPECT_TRUE(reader.failed());
    // The failure sticks: after a broken frame the reader cannot know where the next one starts,
    // so even a good frame gives nothing.
    EXPECT_TRUE(reader.read(frame(0x1, "{}")).empty()) << "nothing is read after a failure";

    FrameReader masked(1024);
    // 0x85 is the mask bit plus a length of 5. Neither key nor payload has come, so the second
    // byte alone must settle it.
    events = masked.read(QByteArray("\x81\x85", 2));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].failure->kind(), Kind::maskedFrame);
}
