/*
 * Sorts Qt's network errors into the few kinds the program tells apart, and turns a kind into text
 * for the user. `ofTransport` does the sorting; `description` hands a Chinese and an English
 * wording to `A`, except for an issue, which describes itself.
 */
#include "account/ServiceError.h"

#include "workspace/InterfaceText.h"

namespace parvane {

QString ServiceError::description() const {
    switch (kind_) {
    case Kind::issue:
        // `of(Kind::issue)` makes an error without an issue, and its text is then empty.
        return issue_ ? issue_->description() : QString();
    case Kind::connection:
        return A(QStringLiteral("无法连接服务器，请检查网络连接。"),
                 QStringLiteral("Could not connect to the server. Check your network connection."));
    case Kind::timeout:
        return A(QStringLiteral("请求超时。"), QStringLiteral("The request timed out."));
    case Kind::secure:
        return A(QStringLiteral("无法与服务器建立安全连接。"),
                 QStringLiteral("A secure connection to the server could not be made."));
    case Kind::cancelled:
        return A(QStringLiteral("请求已取消。"), QStringLiteral("The request was cancelled."));
    case Kind::network:
        return A(QStringLiteral("网络请求失败。"), QStringLiteral("The network request failed."));
    case Kind::decoding:
        return A(QStringLiteral("无法读取服务器返回的数据。"),
                 QStringLiteral("The server’s reply could not be read."));
    case Kind::encoding:
        return A(QStringLiteral("无法编码请求内容。"),
                 QStringLiteral("The request could not be encoded."));
    }
    // The switch has no default, so a compiler can warn when a new kind lacks a text; this line
    // serves values outside the enum.
    return {};
}

ServiceError ServiceError::ofTransport(QNetworkReply::NetworkError error) {
    using E = QNetworkReply::NetworkError;
    switch (error) {
    case E::OperationCanceledError:
        return of(ServiceError::Kind::cancelled);
    case E::TimeoutError:
        return of(ServiceError::Kind::timeout);
    case E::SslHandshakeFailedError:
    // A redirect from an encrypted address to an unencrypted one counts as a failed secure
    // connection.
    case E::InsecureRedirectError:
        return of(ServiceError::Kind::secure);
    case E::ConnectionRefusedError:
    case E::RemoteHostClosedError:
    case E::ContentReSendError: // the connection closed and the request was not sent again
    case E::HostNotFoundError:
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
    case E::BackgroundRequestNotAllowedError:
    case E::UnknownNetworkError:
    case E::ProxyConnectionRefusedError:
    case E::ProxyConnectionClosedError:
    case E::ProxyNotFoundError:
    // A proxy that times out means the server was not reached, so it is `connection`, not
    // `timeout`.
    case E::ProxyTimeoutError:
        return of(ServiceError::Kind::connection);
    // Everything not listed lands here, HTTP status errors and `NoError` included, so call this
    // only for a reply that failed in transport.
    default:
        return of(ServiceError::Kind::network);
    }
}

} // namespace parvane
