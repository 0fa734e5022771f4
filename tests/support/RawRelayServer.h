#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace parvane::support {

/// A loopback WebSocket server that writes its frames byte by byte as a test gives them, for
/// what a well-behaved relay never sends (a masked frame, reserved bits, a broken close). It
/// answers the opening request with a proper 101 (or the answer a test sets), then writes the
/// scripted bytes, and reads back the client's frames, unmasked. One client at a time; lives
/// on the thread that made it, which needs an event loop.
class RawRelayServer : public QObject {
public:
    struct ClientFrame {
        quint8 opcode = 0;
        bool masked = false;
        QByteArray payload; ///< unmasked
    };

    /// A plain server; with `tls`, a TLS one ("wss") that presents that configuration's
    /// certificate and key.
    explicit RawRelayServer(std::optional<QSslConfiguration> tls = std::nullopt);
    ~RawRelayServer() override;

    /// "ws://127.0.0.1:<port>/ws/relay", or "wss://localhost:<port>/ws/relay" over TLS.
    QUrl url() const;

    /// Replaces the answer to the opening request: given the client's Sec-WebSocket-Key, the
    /// bytes to write back. By default a 101 with the right accept value.
    void setOpeningAnswer(std::function<QByteArray(const QByteArray& key)> answer) {
        answer_ = std::move(answer);
    }
    /// Bytes written right after the answer, in the same write.
    void setAfterOpening(QByteArray bytes) { afterOpening_ = std::move(bytes); }
    /// Writes bytes to the connected client now.
    void send(const QByteArray& bytes);

    /// One server frame: `fin`, the reserved bits `rsv` (0 to 7), the opcode, and, when `mask`
    /// is given, the mask bit with that key and the payload masked by it.
    static QByteArray frame(quint8 opcode, const QByteArray& payload, bool fin = true,
                            std::optional<quint32> mask = std::nullopt, quint8 rsv = 0);

    /// The opening request as it came.
    const QByteArray& request() const { return request_; }
    /// The client's frames after the handshake, in order.
    const QList<ClientFrame>& clientFrames() const { return frames_; }
    /// The code of the client's close frame, once one came.
    std::optional<quint16> clientCloseCode() const;
    /// The client's connection has ended.
    bool clientGone() const { return gone_; }

private:
    void accept();
    void read();

    std::unique_ptr<QTcpServer> server_;
    bool tls_ = false;
    QPointer<QTcpSocket> client_;
    std::function<QByteArray(const QByteArray&)> answer_;
    QByteArray afterOpening_;
    QByteArray request_;
    QByteArray incoming_;
    bool opened_ = false;
    bool gone_ = false;
    QList<ClientFrame> frames_;
};

} // namespace parvane::support
