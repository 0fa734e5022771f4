#pragma once

#include "engine/RelayTransport.h"

#include <QWebSocket>
#include <deque>
#include <memory>

namespace parvane {

/// The relay transport over a real WebSocket (QWebSocket). A message counts as sent once the
/// socket has written all of its bytes to the network (QWebSocket::bytesWritten), so frames
/// that pile up behind a slow network stay "in flight". Lives on the relay client's thread.
class WebSocketRelayTransport final : public RelayTransport {
public:
    WebSocketRelayTransport();
    ~WebSocketRelayTransport() override;

    void open(const QUrl& address, qint64 maxIncoming) override;
    quint64 sendBinary(const QByteArray& bytes) override;
    quint64 sendText(const QString& text) override;
    void cancel() override;

private:
    quint64 queued(qint64 accepted);
    void written(qint64 bytes);
    void ended(const QString& description);

    struct Pending {
        quint64 message;
        qint64 endOffset; ///< stream position at which the message's last byte is written
    };

    std::unique_ptr<QWebSocket> socket_;
    qint64 writtenTotal_ = 0;
    quint64 nextMessage_ = 1;
    std::deque<Pending> pending_;
    bool ended_ = false;
};

} // namespace parvane
