#pragma once

#include "engine/RelayTransport.h"
#include "engine/WebSocketWire.h"

#include <QTcpSocket>
#include <deque>
#include <memory>
#include <optional>

namespace parvane {

/// The relay transport over a WebSocket of its own (RFC 6455, client side) on a TCP socket, or
/// a TLS socket for "wss". Qt's WebSocket takes masked frames from a server as if they were
/// fine, and a client must close the connection on one (§5.1); so the opening handshake and the
/// frames are handled here (`WebSocketWire`), and every failure is reported in the relay's own
/// words (`RelayFailure`), with the socket library's only as detail.
///
/// A message counts as sent once the socket has written all of its bytes to the network
/// (QAbstractSocket::bytesWritten), so frames that pile up behind a slow network stay "in
/// flight". Pings are answered; the first failure or close frame ends the connection and is
/// reported once. Lives on the relay client's thread.
class WebSocketRelayTransport final : public RelayTransport {
public:
    WebSocketRelayTransport();
    ~WebSocketRelayTransport() override;

    void open(const QUrl& address, qint64 maxIncoming) override;
    quint64 sendBinary(const QByteArray& bytes) override;
    quint64 sendText(const QString& text) override;
    void cancel() override;

private:
    void connected();
    void received();
    void handle(const WebSocketWire::Event& event);
    /// Writes one masked frame; false when the socket refused it.
    bool write(WebSocketWire::Opcode opcode, const QByteArray& payload);
    quint64 queued(bool accepted);
    void written(qint64 bytes);
    /// Sends the close frame of `failure` (when the connection is open), closes the socket and
    /// reports the failure.
    void refuse(const RelayFailure& failure);
    void ended(const QString& description);

    struct Pending {
        quint64 message;
        qint64 endOffset; ///< stream position at which the message's last byte is written
    };

    std::unique_ptr<QTcpSocket> socket_;
    QUrl address_;
    QByteArray key_;
    QByteArray opening_; ///< the server's answer to the opening request, until it is whole
    bool open_ = false;  ///< the handshake is done and frames flow
    std::optional<WebSocketWire::FrameReader> reader_;
    qint64 writtenTotal_ = 0;
    quint64 nextMessage_ = 1;
    std::deque<Pending> pending_;
    bool ended_ = false;
};

} // namespace parvane
