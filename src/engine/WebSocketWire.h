#pragma once

#include "engine/RelayFailure.h"

#include <QByteArray>
#include <QUrl>
#include <optional>
#include <vector>

namespace parvane::WebSocketWire {

/// The client's side of the WebSocket protocol (RFC 6455) as the relay speaks it: the opening
/// handshake, the frames a client sends (always masked) and the reading of the frames a server
/// sends, which must never be masked (§5.1). No extension and no subprotocol is offered, so a
/// frame with reserved bits set or an answer that names one is refused. Pure functions and one
/// reader object; no socket.

enum class Opcode : quint8 {
    continuation = 0x0,
    text = 0x1,
    binary = 0x2,
    close = 0x8,
    ping = 0x9,
    pong = 0xA,
};

/// The Sec-WebSocket-Accept value that answers `key` (§4.2.2): base64 of the SHA-1 of the key
/// followed by the protocol's fixed GUID.
QByteArray acceptFor(const QByteArray& key);

/// The opening request for a "ws" or "wss" address: a GET of its path and query with the
/// Host, Upgrade, Connection, Sec-WebSocket-Key and Sec-WebSocket-Version 13 headers.
QByteArray openingRequest(const QUrl& url, const QByteArray& key);

/// What the bytes received so far say about the server's answer to the opening request.
struct Opening {
    enum class State { incomplete, accepted, failed } state = State::incomplete;
    /// accepted: the bytes of the header; what follows them is the first of the frames.
    qsizetype headerLength = 0;
    /// failed: why.
    std::optional<RelayFailure> failure;
};

/// Reads the server's answer from the start of `received`. A status other than 101 is
/// `upgradeRefused`; a 101 without "Upgrade: websocket", without the "Upgrade" token in
/// "Connection", with another accept value, or naming an extension or subprotocol is
/// `notWebSocket`; a header that does not end within 16 KiB is `notWebSocket` too.
Opening readOpening(const QByteArray& received, const QByteArray& key);

/// One final client frame of `opcode` carrying `payload`, masked with `mask` (§5.3).
QByteArray clientFrame(Opcode opcode, const QByteArray& payload, quint32 mask);

/// The payload of a close frame: the code in network order, then the reason's UTF-8.
QByteArray closePayload(quint16 code, const QByteArray& reason = {});

/// What one complete server frame or message means to the client.
struct Event {
    enum class Kind { text, binary, ping, pong, close, failure } kind = Kind::failure;
    /// text: the message's UTF-8 (checked); binary: its bytes; ping/pong: the payload;
    /// close: the server's reason (UTF-8, checked).
    QByteArray payload;
    /// close: the server's code; 1005 when the frame carried none.
    quint16 closeCode = 0;
    /// failure: why the connection must end.
    std::optional<RelayFailure> failure;
};

/// Reads the frames a server sends, in order, across any split of the bytes. Control frames
/// may come between the fragments of a message. The first broken frame or message ends the
/// reading: it gives one failure event and every later byte is ignored.
class FrameReader {
public:
    /// `maxMessage`: the largest message (all its fragments together) accepted, in bytes.
    explicit FrameReader(qint64 maxMessage);

    /// Takes the next bytes and gives the events of every frame they complete.
    std::vector<Event> read(const QByteArray& bytes);
    /// A failure has been given; nothing more is read.
    bool failed() const { return failed_; }

private:
    std::optional<Event> frame(quint8 first, quint8 opcode, const QByteArray& payload);
    Event fail(RelayFailure failure);

    qint64 maxMessage_;
    QByteArray buffer_;
    qsizetype offset_ = 0; ///< bytes of `buffer_` already read
    bool failed_ = false;
    std::optional<Opcode> messageType_; ///< the message whose fragments are arriving
    QByteArray message_;
};

} // namespace parvane::WebSocketWire
