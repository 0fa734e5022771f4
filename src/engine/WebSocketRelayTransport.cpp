#include "engine/WebSocketRelayTransport.h"

#include "workspace/InterfaceText.h"

#include <QNetworkRequest>

namespace parvane {

WebSocketRelayTransport::WebSocketRelayTransport() = default;

WebSocketRelayTransport::~WebSocketRelayTransport() {
    if (socket_) {
        socket_->disconnect();
        socket_->abort();
    }
}

void WebSocketRelayTransport::open(const QUrl& address, qint64 maxIncoming) {
    socket_ = std::make_unique<QWebSocket>();
    socket_->setMaxAllowedIncomingMessageSize(quint64(maxIncoming));
    socket_->setMaxAllowedIncomingFrameSize(quint64(maxIncoming));
    QWebSocket* socket = socket_.get();
    QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [this](const QString& text) {
        if (handlers().text)
            handlers().text(text.toUtf8());
    });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket,
                     [this](const QByteArray& bytes) {
                         if (handlers().binary)
                             handlers().binary(bytes);
                     });
    QObject::connect(socket, &QWebSocket::bytesWritten, socket,
                     [this](qint64 bytes) { written(bytes); });
    QObject::connect(
        socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket,
        [this, socket](QAbstractSocket::SocketError) { ended(socket->errorString()); });
    QObject::connect(socket, &QWebSocket::disconnected, socket, [this, socket] {
        QString description = socket->closeReason();
        if (description.isEmpty() && socket->error() != QAbstractSocket::UnknownSocketError)
            description = socket->errorString();
        if (description.isEmpty())
            description = L("同传连接已断开。");
        ended(description);
    });
    socket->open(QNetworkRequest(address));
}

quint64 WebSocketRelayTransport::queued(qint64 accepted) {
    const quint64 message = nextMessage_++;
    if (accepted < 0 || ended_ || !socket_ || socket_->state() != QAbstractSocket::ConnectedState) {
        const QString error = L("同传连接已断开。");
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
    const qint64 accepted = socket_ ? socket_->sendBinaryMessage(bytes) : -1;
    return queued(accepted);
}

quint64 WebSocketRelayTransport::sendText(const QString& text) {
    const qint64 accepted = socket_ ? socket_->sendTextMessage(text) : -1;
    return queued(accepted);
}

void WebSocketRelayTransport::written(qint64 bytes) {
    writtenTotal_ += bytes;
    while (!pending_.empty() && pending_.front().endOffset <= writtenTotal_) {
        const quint64 message = pending_.front().message;
        pending_.pop_front();
        if (handlers().sent)
            handlers().sent(message, std::nullopt);
    }
}

void WebSocketRelayTransport::ended(const QString& description) {
    if (ended_)
        return;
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
    ended_ = true;
    socket_->close(QWebSocketProtocol::CloseCodeNormal);
}

} // namespace parvane
