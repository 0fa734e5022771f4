#pragma once

#include <QAbstractSocket>
#include <QString>

namespace parvane {

/// Why the relay's connection ended, as the live page shows it: a line of its own for each
/// cause, in the interface language of the moment, with what the network layer or the server
/// said only as detail in brackets. The socket library's English never stands alone.
class RelayFailure {
public:
    enum class Kind {
        hostNotFound,   ///< the relay's host name has no address
        refused,        ///< nothing listens at the relay's address
        timedOut,       ///< the network gave up waiting
        insecure,       ///< the TLS handshake failed (certificate, protocol)
        lost,           ///< the connection broke, or the server went without a word
        upgradeRefused, ///< the server answered the opening request with another HTTP status
        notWebSocket,   ///< the server's answer to the opening request is not a WebSocket one
        maskedFrame,    ///< a server frame carried a mask, which only a client may send
        reservedBits,   ///< a frame had reserved bits set (no extension was agreed)
        unknownOpcode,  ///< a frame of a type the protocol does not define
        controlFrame,   ///< a close, ping or pong frame over 125 bytes or in fragments
        continuation,   ///< a continuation frame without a message, or a message inside one
        closeFrame,     ///< a close frame whose code or reason is malformed
        frameLength,    ///< a 64-bit frame length with its highest bit set
        invalidText,    ///< a text message that is not valid UTF-8
        tooLarge,       ///< a message larger than the largest one accepted
        closedByServer, ///< the server closed the connection with a close frame
        sendFailed,     ///< the socket refused data to send
    };

    /// `detail` is shown as given (the socket library's description, the server's close code
    /// and reason, an HTTP status, a frame type); `limitBytes` only for `tooLarge`.
    explicit RelayFailure(Kind kind, QString detail = {}, qint64 limitBytes = 0);

    /// A socket error as the connection reports it, with the library's description as detail.
    static RelayFailure fromSocket(QAbstractSocket::SocketError error, const QString& description);

    Kind kind() const { return kind_; }
    const QString& detail() const { return detail_; }
    /// The close code a client sends when it ends the connection for this failure (RFC 6455
    /// §7.4.1): 1002 for a broken frame, 1007 for invalid text, 1009 for a message too large,
    /// 1000 otherwise.
    quint16 closeCode() const;
    /// The line shown, chosen in the interface language when asked.
    QString description() const;

private:
    Kind kind_;
    QString detail_;
    qint64 limitBytes_ = 0;
};

} // namespace parvane
