/*
 * Plays the server side of a WebSocket connection with bytes that the test chooses. An accepted
 * socket feeds read(), which first gathers the opening request, answers it together with the
 * scripted bytes, and then cuts what follows into client frames for the test to inspect. Frames
 * made by frame() go out through send() or setAfterOpening() unchecked, so broken ones reach the
 * client as they are. The script and the opening answer have to be set before the client's request
 * arrives.
 */
#include "support/RawRelayServer.h"

#include <QCryptographicHash>
#include <QSslServer>
#include <QtEndian>

namespace parvane::support {
namespace {

// Gives the first header of that name, in any letter case, or an empty array when there is none.
// Lines are split at the line feed alone; trimming takes off the carriage return.
QByteArray headerValue(const QByteArray& request, const QByteArray& name) {
    for (const QByteArray& line : request.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

} // namespace

RawRelayServer::RawRelayServer(std::optional<QSslConfiguration> tls) : tls_(tls.has_value()) {
    // The accept value as RFC 6455 defines it: the hash runs over the key's text as sent, not over
    // its decoded bytes.
    answer_ = [](const QByteArray& key) {
        const QByteArray accept =
            QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                     QCryptographicHash::Sha1)
                .toBase64();
        return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
               "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
               accept + "\r\n\r\n";
    };
    if (tls) {
        // QSslServer is a QTcpServer, so the rest of the class need not tell them apart; it hands
        // out a connection only after its TLS handshake.
        auto secure = std::make_unique<QSslServer>();
        secure->setSslConfiguration(*tls);
        server_ = std::move(secure);
    } else {
        server_ = std::make_unique<QTcpServer>();
    }
    server_->listen(QHostAddress::LocalHost);
    connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, &RawRelayServer::accept);
}

RawRelayServer::~RawRelayServer() {
    // Done while the members still exist, because the abort can emit disconnected, whose handler
    // writes gone_.
    if (client_)
        client_->abort();
}

QUrl RawRelayServer::url() const {
    return QUrl(tls_ ? QStringLiteral("wss://localhost:%1/ws/relay").arg(server_->serverPort())
                     : QStringLiteral("ws://127.0.0.1:%1/ws/relay").arg(server_->serverPort()));
}

void RawRelayServer::accept() {
    QTcpSocket* socket = server_->nextPendingConnection();
    if (!socket)
        return;
    // A disconnect does not clear client_, so a further connection is turned away even after the
    // first client has left.
    if (client_) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    client_ = socket;
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &RawRelayServer::read);
    connect(socket, &QTcpSocket::disconnected, this, [this] { gone_ = true; });
}

// Does not wait for the opening handshake; without a client the bytes are dropped.
void RawRelayServer::send(const QByteArray& bytes) {
    if (client_)
        client_->write(bytes);
}

void RawRelayServer::read() {
    incoming_ += client_->readAll();
    if (!opened_) {
        const qsizetype end = incoming_.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // The request keeps its closing blank line. Bytes that came behind it stay in the buffer
        // and are read as frames below, in the same call.
        request_ = incoming_.left(end + 4);
        incoming_.remove(0, end + 4);
        opened_ = true;
        client_->write(answer_(headerValue(request_, "Sec-WebSocket-Key")) + afterOpening_);
    }
    // The client's frames: final ones, as the transport under test sends them.
    while (incoming_.size() >= 2) {
        const auto* head = reinterpret_cast<const uchar*>(incoming_.constData());
        const bool masked = head[1] & 0x80;
        quint64 length = head[1] & 0x7F;
        qsizetype header = 2;
        // Lengths up to 125 stand in the second byte itself; 126 means that two more bytes hold
        // the length, 127 that eight do, in big-endian order.
        if (length == 126) {
            if (incoming_.size() < 4)
                return;
            length = qFromBigEndian<quint16>(head + 2);
            header = 4;
        } else if (length == 127) {
            if (incoming_.size() < 10)
                return;
            length = qFromBigEndian<quint64>(head + 2);
            header = 10;
        }
        // The masking key, when there is one, sits right before the payload, so the payload's
        // start moves by 4.
        const qsizetype keyAt = header;
        if (masked)
            header += 4;
        if (quint64(incoming_.size() - header) < length)
            return;
        ClientFrame frame;
        frame.opcode = head[0] & 0x0F;
        frame.masked = masked;
        frame.payload = incoming_.mid(header, qsizetype(length));
        // The key's four bytes repeat over the payload: byte 5 is combined with key byte 1.
        if (masked)
            for (qsizetype i = 0; i < frame.payload.size(); ++i)
                frame.payload[i] = char(frame.payload[i] ^ incoming_[keyAt + i % 4]);
        // Only after the payload has been copied and unmasked, as head and the key refer to this
        // buffer.
        incoming_.remove(0, header + qsizetype(length));
        frames_.append(frame);
    }
}

// Looks at the first close frame that carries a code, in network order: the bytes 03 E8 give 1000.
// A close frame with an empty payload gives none.
std::optional<quint16> RawRelayServer::clientCloseCode() const {
    for (const ClientFrame& frame : frames_)
        if (frame.opcode == 0x8 && frame.payload.size() >= 2)
            return qFromBigEndian<quint16>(frame.payload.constData());
    return std::nullopt;
}

// Builds the bytes in wire order: flags and opcode, length, key, payload. A final frame with
// opcode 1 and 5 unmasked bytes starts with 81 05.
QByteArray RawRelayServer::frame(quint8 opcode, const QByteArray& payload, bool fin,
                                 std::optional<quint32> mask, quint8 rsv) {
    QByteArray bytes;
    bytes.append(char((fin ? 0x80 : 0) | ((rsv & 0x7) << 4) | (opcode & 0x0F)));
    const quint8 maskBit = mask ? 0x80 : 0;
    const qsizetype length = payload.size();
    // The shortest length form is taken: 200 bytes are written as 126 and then 00 C8, while 65536
    // bytes need the eight-byte form.
    if (length <= 125) {
        bytes.append(char(maskBit | length));
    } else if (length <= 0xFFFF) {
        bytes.append(char(maskBit | 126));
        uchar extended[2];
        qToBigEndian(quint16(length), extended);
        bytes.append(reinterpret_cast<const char*>(extended), 2);
    } else {
        bytes.append(char(maskBit | 127));
        uchar extended[8];
        qToBigEndian(quint64(length), extended);
        bytes.append(reinterpret_cast<const char*>(extended), 8);
    }
    QByteArray body = payload;
    if (mask) {
        uchar key[4];
        // Big-endian, so the mask 0x01020304 goes out as 01 02 03 04 and its first byte covers the
        // payload's first.
        qToBigEndian(*mask, key);
        bytes.append(reinterpret_cast<const char*>(key), 4);
        for (qsizetype i = 0; i < body.size(); ++i)
            body[i] = char(body[i] ^ key[i % 4]);
    }
    return bytes + body;
}

} // namespace parvane::support
