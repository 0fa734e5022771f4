/*
 * Runs one client WebSocket connection on a Qt socket and turns its signals into handler calls.
 * open wires up the socket, connected sends the upgrade request, and received first collects the
 * server's answer, then feeds later bytes to the frame reader and acts on its events. Outgoing
 * messages pass through write and queued, and written reports them sent by comparing stream
 * positions. ended_ is the shared latch: once it is set, write refuses frames and no further
 * connection failure is reported, so a close frame has to go out first.
 */
#include "engine/WebSocketRelayTransport.h"

#include <QRandomGenerator>
#include <QSslSocket>

namespace parvane {

using WebSocketWire::Event;
using WebSocketWire::Opcode;

WebSocketRelayTransport::WebSocketRelayTransport() = default;

WebSocketRelayTransport::~WebSocketRelayTransport() {
    if (socket_) {
        // Detaching the signals first keeps abort from reaching ended and calling handlers during
        // destruction.
        socket_->disconnect();
        socket_->abort();
    }
}

void WebSocketRelayTransport::open(const QUrl& address, qint64 maxIncoming) {
    address_ = address;
    reader_.emplace(maxIncoming);
    // Sixteen random bytes, filled as four 32-bit words, give a 24-character base64 key, kept
    // because the server's answer is checked against it.
    QByteArray nonce(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(nonce.data()), 4);
    key_ = nonce.toBase64();

    const bool secure = address.scheme() == u"wss";
    if (!secure && address.scheme() != u"ws") {
        const QString description =
            RelayFailure(RelayFailure::Kind::notWebSocket, address.scheme()).description();
        // socket_ stays null on this path, which is why received, write and cancel test it.
        deliver([this, description] { ended(description); });
        return;
    }
    if (secure) {
        auto* ssl = new QSslSocket;
        socket_.reset(ssl);
        // Over TLS the request must wait for encrypted; connected fires before the TLS handshake
        // is done.
        QObject::connect(ssl, &QSslSocket::encrypted, ssl, [this] { connected(); });
    } else {
        socket_ = std::make_unique<QTcpSocket>();
        QObject::connect(socket_.get(), &QTcpSocket::connected, socket_.get(),
                         [this] { connected(); });
    }
    QTcpSocket* socket = socket_.get();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this] { received(); });
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket,
                     [this](qint64 bytes) { written(bytes); });
    // A lost connection can raise both errorOccurred and disconnected; ended reports the first and
    // drops the second.
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket,
                     [this, socket](QAbstractSocket::SocketError error) {
                         ended(
                             RelayFailure::fromSocket(error, socket->errorString()).description());
                     });
    QObject::connect(socket, &QTcpSocket::disconnected, socket,
                     [this] { ended(RelayFailure(RelayFailure::Kind::lost).description()); });
    const QString host = address.host();
    if (secure)
        static_cast<QSslSocket*>(socket)->connectToHostEncrypted(host, quint16(address.port(443)));
    else
        socket->connectToHost(host, quint16(address.port(80)));
}

void WebSocketRelayTransport::connected() {
    if (ended_)
        return;
    socket_->write(WebSocketWire::openingRequest(address_, key_));
}

void WebSocketRelayTransport::received() {
    if (ended_ || !socket_)
        return;
    QByteArray bytes = socket_->readAll();
    if (!open_) {
        opening_ += bytes;
        const WebSocketWire::Opening answer = WebSocketWire::readOpening(opening_, key_);
        if (answer.state == WebSocketWire::Opening::State::incomplete)
            return;
        if (answer.state == WebSocketWire::Opening::State::failed) {
            refuse(*answer.failure);
            return;
        }
        open_ = true;
        // Bytes after the header are already frames: with a 150-byte header in 170 bytes received,
        // the last 20 go to the reader.
        bytes = opening_.mid(answer.headerLength);
        opening_.clear();
    }
    for (const Event& event : reader_->read(bytes)) {
        // A handler may have ended the connection (a relay "error" closes the client).
        if (ended_)
            return;
        handle(event);
    }
}

void WebSocketRelayTransport::handle(const Event& event) {
    switch (event.kind) {
    case Event::Kind::text:
        if (handlers().text)
            handlers().text(event.payload);
        return;
    case Event::Kind::binary:
        if (handlers().binary)
            handlers().binary(event.payload);
        return;
    case Event::Kind::ping:
        write(Opcode::pong, event.payload);
        return;
    case Event::Kind::pong:
        return;
    case Event::Kind::close: {
        // The server ends the connection: its close is answered with the same code, and the
        // server then closes the TCP connection.
        write(Opcode::close, event.closeCode == 1005
                                 ? QByteArray()
                                 : WebSocketWire::closePayload(event.closeCode));
        // 1005 stands for a frame without a code, so it is left out: code 1000 with the reason
        // "bye" gives "1000 bye", and 1005 without a reason gives an empty detail.
        QString detail = event.closeCode == 1005 ? QString() : QString::number(event.closeCode);
        const QString reason = QString::fromUtf8(event.payload);
        if (!reason.isEmpty())
            detail = detail.isEmpty() ? reason : detail + u' ' + reason;
        // Reported before the socket closes, whose end would otherwise be reported first.
        ended(RelayFailure(RelayFailure::Kind::closedByServer, detail).description());
        socket_->disconnectFromHost();
        return;
    }
    case Event::Kind::failure:
        refuse(*event.failure);
        return;
    }
}

bool WebSocketRelayTransport::write(Opcode opcode, const QByteArray& payload) {
    if (!socket_ || !open_ || ended_ || socket_->state() != QAbstractSocket::ConnectedState)
        return false;
    const QByteArray frame =
        WebSocketWire::clientFrame(opcode, payload, QRandomGenerator::system()->generate());
    return socket_->write(frame) == frame.size();
}

// Numbers the message, refused or not, and arranges for its outcome. It must run right after
// write, because the end offset comes from what the socket has buffered at that moment.
quint64 WebSocketRelayTransport::queued(bool accepted) {
    const quint64 message = nextMessage_++;
    if (!accepted) {
        const QString error = RelayFailure(RelayFailure::Kind::lost).description();
        // Calling the handler directly would report a number that the caller has not received yet.
        deliver([this, message, error] {
            if (handlers().sent)
                handlers().sent(message, error);
        });
        return message;
    }
    // The socket appends the whole frame to its write buffer; the frame is out once everything
    // queued up to now has been written.
    pending_.push_back(Pending{message, writtenTotal_ + socket_->bytesToWrite()});
    return message;
}

quint64 WebSocketRelayTransport::sendBinary(const QByteArray& bytes) {
    return queued(write(Opcode::binary, bytes));
}

quint64 WebSocketRelayTransport::sendText(const QString& text) {
    return queued(write(Opcode::text, text.toUtf8()));
}

void WebSocketRelayTransport::written(qint64 bytes) {
    // The total covers the whole stream, including the upgrade request and pongs, to match the
    // offsets set in queued. With 200 bytes written and two 16-byte frames buffered, the offsets
    // are 216 and 232; 20 more bytes report only the first.
    writtenTotal_ += bytes;
    while (!pending_.empty() && pending_.front().endOffset <= writtenTotal_) {
        const quint64 message = pending_.front().message;
        // Removed before the handler runs, since the handler may itself send or end the
        // connection.
        pending_.pop_front();
        if (handlers().sent)
            handlers().sent(message, std::nullopt);
    }
}

void WebSocketRelayTransport::refuse(const RelayFailure& failure) {
    if (ended_)
        return;
    // A connection failed for a broken frame says why before it goes (RFC 6455 §7.1.7).
    if (open_)
        write(Opcode::close, WebSocketWire::closePayload(failure.closeCode()));
    // Reported before disconnecting, because the disconnected signal would otherwise report a
    // plain loss first.
    ended(failure.description());
    socket_->disconnectFromHost();
}

void WebSocketRelayTransport::ended(const QString& description) {
    if (ended_)
        return;
    // Set before any handler runs, so one that calls back in can neither write a frame nor cause a
    // second report.
    ended_ = true;
    // Messages still queued will never leave.
    std::deque<Pending> lost;
    lost.swap(pending_);
    for (const Pending& entry : lost)
        if (handlers().sent)
            handlers().sent(entry.message, description);
    if (handlers().failed)
        handlers().failed(description);
}

void WebSocketRelayTransport::cancel() {
    if (!socket_)
        return;
    if (!ended_ && open_)
        write(Opcode::close, WebSocketWire::closePayload(1000));
    // Set directly instead of through ended, so a deliberate close does not reach the failed
    // handler when the socket disconnects.
    ended_ = true;
    socket_->disconnectFromHost();
}

} // namespace parvane
