/*
 * Builds and parses the bytes of a client WebSocket connection without touching a socket. A
 * connection uses openingRequest and readOpening with the same key, then passes what follows the
 * answer's header to one FrameReader. There read cuts the stream into frames and checks their
 * headers, while frame joins fragments into messages and checks finished content. The reader keeps
 * the unread tail and the half-built message between calls, so input may be split anywhere, and
 * fail shuts it for good. clientFrame and closePayload make the bytes for the other direction.
 */
#include "engine/WebSocketWire.h"

#include <QCryptographicHash>
#include <QHash>
#include <QList>
#include <QStringDecoder>
#include <QtEndian>

namespace parvane::WebSocketWire {
namespace {

constexpr qsizetype maxOpeningHeader = 16 * 1024;
constexpr int maxControlPayload = 125;

bool isValidUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder is lazy: bytes are converted only when its result becomes a QString, so without
    // this variable hasError would have nothing to report. Stateless mode also counts a sequence
    // cut off at the end as an error.
    const QString decoded = decoder(bytes);
    return !decoder.hasError();
}

// Close codes a server may send (§7.4): the defined ones that may appear in a frame, and those
// left to libraries and applications.
bool isSendableCloseCode(quint16 code) {
    if (code >= 3000 && code <= 4999)
        return true;
    switch (code) {
    case 1000:
    case 1001:
    case 1002:
    case 1003:
    case 1007:
    case 1008:
    case 1009:
    case 1010:
    case 1011:
    case 1012:
    case 1013:
    case 1014:
        return true;
    // 1005 ends up here, so a close event with that code can only mean that the frame carried
    // none.
    default:
        return false;
    }
}

bool isKnownOpcode(quint8 opcode) {
    switch (Opcode(opcode)) {
    case Opcode::continuation:
    case Opcode::text:
    case Opcode::binary:
    case Opcode::close:
    case Opcode::ping:
    case Opcode::pong:
        return true;
    }
    return false;
}

RelayFailure notWebSocket(const char* what) {
    return RelayFailure(RelayFailure::Kind::notWebSocket, QString::fromLatin1(what));
}

} // namespace

QByteArray acceptFor(const QByteArray& key) {
    // The key is hashed as the base64 text that was sent, not as the 16 bytes it encodes.
    return QCryptographicHash::hash(key + QByteArrayLiteral("258EAFA5-E914-47DA-95CA-C5AB0DC85B11"),
                                    QCryptographicHash::Sha1)
        .toBase64();
}

QByteArray openingRequest(const QUrl& url, const QByteArray& key) {
    QByteArray resource = url.path(QUrl::FullyEncoded).toUtf8();
    if (resource.isEmpty())
        resource = "/";
    if (url.hasQuery())
        resource += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    // QUrl gives an IPv6 address without brackets, and the Host header needs them to keep the
    // address apart from the port.
    if (host.contains(':'))
        host = '[' + host + ']';
    const int defaultPort = url.scheme() == u"wss" ? 443 : 80;
    // Port 443 is left out for wss but written for ws, whose default is 80.
    if (url.port() != -1 && url.port() != defaultPort)
        host += ':' + QByteArray::number(url.port());
    return "GET " + resource + " HTTP/1.1\r\n" + "Host: " + host + "\r\n" +
           "Upgrade: websocket\r\n" + "Connection: Upgrade\r\n" + "Sec-WebSocket-Key: " + key +
           "\r\n" + "Sec-WebSocket-Version: 13\r\n\r\n";
}

Opening readOpening(const QByteArray& received, const QByteArray& key) {
    Opening opening;
    const qsizetype end = received.indexOf("\r\n\r\n");
    // The limit covers the header with its blank line: 16384 bytes pass and 16385 fail, while
    // frame bytes behind it do not count. With no blank line yet, the answer stays incomplete
    // until more than 16384 bytes have come.
    if (end < 0 || end + 4 > maxOpeningHeader) {
        if (end >= 0 || received.size() > maxOpeningHeader) {
            opening.state = Opening::State::failed;
            opening.failure = notWebSocket("header too long");
        }
        return opening;
    }
    // Failure is assumed from here on, so each early return only has to name its reason.
    opening.state = Opening::State::failed;
    const QList<QByteArray> lines = received.left(end).split('\n');
    const QList<QByteArray> status = lines.first().trimmed().split(' ');
    bool numeric = false;
    const int code = status.size() >= 2 ? status[1].toInt(&numeric) : 0;
    if (!status.first().startsWith("HTTP/1.") || !numeric) {
        opening.failure = notWebSocket("status line");
        return opening;
    }
    if (code != 101) {
        opening.failure = RelayFailure(RelayFailure::Kind::upgradeRefused, QString::number(code));
        return opening;
    }

    QHash<QByteArray, QByteArray> headers;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            opening.failure = notWebSocket("header line");
            return opening;
        }
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        QByteArray& joined = headers[name];
        // A repeated header becomes one list: "keep-alive" and "Upgrade" give "keep-alive,
        // Upgrade", which the token search below accepts, whereas two accept values joined this
        // way no longer match.
        joined = joined.isEmpty() ? value : joined + ", " + value;
    }
    if (headers.value("upgrade").toLower() != "websocket") {
        opening.failure = notWebSocket("Upgrade");
        return opening;
    }
    bool upgrade = false;
    for (const QByteArray& token : headers.value("connection").split(','))
        upgrade = upgrade || token.trimmed().toLower() == "upgrade";
    if (!upgrade) {
        opening.failure = notWebSocket("Connection");
        return opening;
    }
    if (headers.value("sec-websocket-accept") != acceptFor(key)) {
        opening.failure = notWebSocket("Sec-WebSocket-Accept");
        return opening;
    }
    // Nothing was offered, so nothing may be agreed.
    if (!headers.value("sec-websocket-extensions").isEmpty()) {
        opening.failure = notWebSocket("Sec-WebSocket-Extensions");
        return opening;
    }
    if (!headers.value("sec-websocket-protocol").isEmpty()) {
        opening.failure = notWebSocket("Sec-WebSocket-Protocol");
        return opening;
    }
    opening.state = Opening::State::accepted;
    opening.headerLength = end + 4;
    return opening;
}

QByteArray clientFrame(Opcode opcode, const QByteArray& payload, quint32 mask) {
    QByteArray frame;
    const qsizetype length = payload.size();
    frame.reserve(length + 14);
    frame.append(char(0x80 | quint8(opcode)));
    // The protocol demands the shortest form: 125 fits in the second byte, 300 becomes the marker
    // 126 followed by 0x01 0x2C, and 65536 needs the 8-byte form.
    if (length <= 125) {
        frame.append(char(0x80 | length));
    } else if (length <= 0xFFFF) {
        frame.append(char(0x80 | 126));
        uchar extended[2];
        qToBigEndian(quint16(length), extended);
        frame.append(reinterpret_cast<const char*>(extended), 2);
    } else {
        frame.append(char(0x80 | 127));
        uchar extended[8];
        qToBigEndian(quint64(length), extended);
        frame.append(reinterpret_cast<const char*>(extended), 8);
    }
    uchar key[4];
    qToBigEndian(mask, key);
    frame.append(reinterpret_cast<const char*>(key), 4);
    const qsizetype start = frame.size();
    frame.append(payload);
    // Taken after the last append, which could have moved the buffer. Masking changes the frame's
    // own copy and leaves payload as it was.
    char* data = frame.data() + start;
    for (qsizetype i = 0; i < length; ++i)
        data[i] = char(data[i] ^ key[i % 4]);
    return frame;
}

QByteArray closePayload(quint16 code, const QByteArray& reason) {
    uchar bytes[2];
    qToBigEndian(code, bytes);
    return QByteArray(reinterpret_cast<const char*>(bytes), 2) + reason;
}

FrameReader::FrameReader(qint64 maxMessage) : maxMessage_(maxMessage) {}

Event FrameReader::fail(RelayFailure failure) {
    failed_ = true;
    // With buffer and offset reset, the cleanup at the end of read finds nothing to remove.
    buffer_.clear();
    offset_ = 0;
    message_.clear();
    Event event;
    event.kind = Event::Kind::failure;
    event.failure = std::move(failure);
    return event;
}

std::vector<Event> FrameReader::read(const QByteArray& bytes) {
    std::vector<Event> events;
    if (failed_)
        return events;
    buffer_.append(bytes);
    using Kind = RelayFailure::Kind;
    // Each pass takes one whole frame. A break for missing bytes leaves offset_ at the frame's
    // start, so the next call parses that header again.
    while (!failed_) {
        const qsizetype available = buffer_.size() - offset_;
        if (available < 2)
            break;
        const auto* head = reinterpret_cast<const uchar*>(buffer_.constData() + offset_);
        const quint8 first = head[0];
        const quint8 second = head[1];
        const quint8 opcode = first & 0x0F;
        const bool final = first & 0x80;
        const bool control = opcode & 0x08;
        const quint8 length7 = second & 0x7F;

        // Every rule that the first two bytes can break is applied before waiting for more.
        if (first & 0x70) {
            events.push_back(fail(RelayFailure(Kind::reservedBits)));
            break;
        }
        if (!isKnownOpcode(opcode)) {
            events.push_back(fail(RelayFailure(Kind::unknownOpcode, QString::number(opcode))));
            break;
        }
        if (second & 0x80) {
            events.push_back(fail(RelayFailure(Kind::maskedFrame)));
            break;
        }
        if (control && (!final || length7 > maxControlPayload)) {
            events.push_back(fail(RelayFailure(Kind::controlFrame)));
            break;
        }
        // Catches both mismatches: a continuation with no message open, and a new text or binary
        // frame while one is still open.
        if (!control && (Opcode(opcode) == Opcode::continuation) != messageType_.has_value()) {
            events.push_back(fail(RelayFailure(Kind::continuation)));
            break;
        }

        // 126 and 127 are markers rather than lengths; the real length follows in 2 or 8 bytes.
        const qsizetype headerLength = length7 == 126 ? 4 : length7 == 127 ? 10 : 2;
        if (available < headerLength)
            break;
        quint64 length = length7;
        if (length7 == 126)
            length = qFromBigEndian<quint16>(head + 2);
        else if (length7 == 127)
            length = qFromBigEndian<quint64>(head + 2);
        // The protocol forbids a set top bit, and ruling it out here keeps the sum below from
        // overflowing.
        if (length >> 63) {
            events.push_back(fail(RelayFailure(Kind::frameLength)));
            break;
        }
        // Checked before the payload is awaited, so an oversized frame is refused on its header
        // alone. With a limit of 1000 and 600 bytes gathered, a 500-byte fragment fails at 1100.
        if (!control && quint64(message_.size()) + length > quint64(maxMessage_)) {
            events.push_back(fail(RelayFailure(Kind::tooLarge, {}, maxMessage_)));
            break;
        }
        if (quint64(available - headerLength) < length)
            break;
        const QByteArray payload = buffer_.mid(offset_ + headerLength, qsizetype(length));
        offset_ += headerLength + qsizetype(length);
        if (std::optional<Event> event = frame(first, opcode, payload)) {
            if (event->kind == Event::Kind::failure)
                failed_ = true;
            events.push_back(std::move(*event));
        }
    }
    // Used bytes are dropped once per call, since removing them after each frame would shift the
    // tail every time.
    if (offset_ > 0) {
        buffer_.remove(0, offset_);
        offset_ = 0;
    }
    return events;
}

// Turns one whole frame into an event, or into nothing while a message lacks its final fragment.
// It relies on the checks in read: a continuation comes only with a message open, so messageType_
// is set where it is dereferenced. Control frames return early and leave the message untouched.
std::optional<Event> FrameReader::frame(quint8 first, quint8 opcode, const QByteArray& payload) {
    Event event;
    switch (Opcode(opcode)) {
    case Opcode::ping:
        event.kind = Event::Kind::ping;
        event.payload = payload;
        return event;
    case Opcode::pong:
        event.kind = Event::Kind::pong;
        event.payload = payload;
        return event;
    case Opcode::close: {
        event.kind = Event::Kind::close;
        event.closeCode = 1005;
        if (payload.isEmpty())
            return event;
        // A close payload is either empty or starts with a two-byte code, so a single byte is
        // broken.
        if (payload.size() < 2)
            return fail(RelayFailure(RelayFailure::Kind::closeFrame));
        event.closeCode = qFromBigEndian<quint16>(payload.constData());
        event.payload = payload.mid(2);
        if (!isSendableCloseCode(event.closeCode) || !isValidUtf8(event.payload))
            return fail(RelayFailure(RelayFailure::Kind::closeFrame));
        return event;
    }
    case Opcode::text:
    case Opcode::binary:
        messageType_ = Opcode(opcode);
        message_ = payload;
        break;
    case Opcode::continuation:
        message_.append(payload);
        break;
    }
    if (!(first & 0x80))
        return std::nullopt;
    const Opcode type = *messageType_;
    messageType_.reset();
    event.payload = std::move(message_);
    // The size of message_ counts towards the next message's limit, so it must be empty again.
    message_.clear();
    if (type == Opcode::text) {
        // Checked only on the whole message, since a character may be split: 0xC3 ending one
        // fragment and 0xA9 starting the next form one valid letter.
        if (!isValidUtf8(event.payload))
            return fail(RelayFailure(RelayFailure::Kind::invalidText));
        event.kind = Event::Kind::text;
    } else {
        event.kind = Event::Kind::binary;
    }
    return event;
}

} // namespace parvane::WebSocketWire
