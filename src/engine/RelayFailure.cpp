/*
 * Turns a failure kind into two independent answers: the close code sent to the server and the
 * line shown to the user. Socket errors enter through fromSocket, which folds the library's many
 * codes into a few kinds, while other failures are constructed with their kind directly. Text is
 * put together in description on each call and never stored, so the same object can follow a
 * change of interface language. A new kind needs a look at both closeCode and description.
 */
#include "engine/RelayFailure.h"

#include "workspace/InterfaceText.h"

namespace parvane {
namespace {

// The rule a broken frame broke, as the detail of the protocol line.
QString brokenRule(RelayFailure::Kind kind, const QString& detail) {
    // Only unknownOpcode puts the detail into its text; the other named rules drop it. A detail of
    // "3" there ends up inside the brackets of the general protocol line.
    switch (kind) {
    case RelayFailure::Kind::maskedFrame:
        return L("服务器的数据帧带有掩码");
    case RelayFailure::Kind::reservedBits:
        return L("数据帧的保留位不为零");
    case RelayFailure::Kind::unknownOpcode:
        return L("未知的数据帧类型 {0}", detail);
    case RelayFailure::Kind::controlFrame:
        return L("控制帧过长或被分片");
    case RelayFailure::Kind::continuation:
        return L("续帧的顺序不对");
    case RelayFailure::Kind::closeFrame:
        return L("关闭帧的格式不对");
    case RelayFailure::Kind::frameLength:
        return L("数据帧的长度超出范围");
    default:
        return detail;
    }
}

// An empty detail yields the bare line, so no empty brackets appear.
QString withDetail(const QString& line, const QString& detail) {
    return detail.isEmpty() ? line : L("{0}（{1}）", line, detail);
}

} // namespace

RelayFailure::RelayFailure(Kind kind, QString detail, qint64 limitBytes)
    : kind_(kind), detail_(std::move(detail)), limitBytes_(limitBytes) {}

RelayFailure RelayFailure::fromSocket(QAbstractSocket::SocketError error,
                                      const QString& description) {
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        return RelayFailure(Kind::hostNotFound, description);
    case QAbstractSocket::ConnectionRefusedError:
        return RelayFailure(Kind::refused, description);
    case QAbstractSocket::SocketTimeoutError:
        return RelayFailure(Kind::timedOut, description);
    // Three separate TLS errors share one line; the description kept as detail still tells them
    // apart.
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return RelayFailure(Kind::insecure, description);
    // Any error without a kind of its own counts as a lost connection, so the caller always gets a
    // usable failure.
    default:
        return RelayFailure(Kind::lost, description);
    }
}

quint16 RelayFailure::closeCode() const {
    switch (kind_) {
    case Kind::maskedFrame:
    case Kind::reservedBits:
    case Kind::unknownOpcode:
    case Kind::controlFrame:
    case Kind::continuation:
    case Kind::closeFrame:
    case Kind::frameLength:
        return 1002;
    case Kind::invalidText:
        return 1007;
    case Kind::tooLarge:
        return 1009;
    // Every kind that fromSocket yields lands here, as do a refused upgrade and a failed send.
    default:
        return 1000;
    }
}

QString RelayFailure::description() const {
    switch (kind_) {
    case Kind::hostNotFound:
        return withDetail(L("找不到同传服务器。"), detail_);
    case Kind::refused:
        return withDetail(L("同传服务器拒绝了连接。"), detail_);
    case Kind::timedOut:
        return withDetail(L("连接同传服务器超时。"), detail_);
    case Kind::insecure:
        return withDetail(L("无法与同传服务器建立安全连接。"), detail_);
    case Kind::lost:
        return withDetail(L("同传连接已断开。"), detail_);
    case Kind::upgradeRefused:
        // The detail is part of the sentence here, so this kind must be built with the HTTP status
        // as its detail.
        return L("同传服务器没有接受连接（HTTP {0}）。", detail_);
    case Kind::notWebSocket:
        return withDetail(L("同传服务器的应答不是 WebSocket 连接。"), detail_);
    case Kind::maskedFrame:
    case Kind::reservedBits:
    case Kind::unknownOpcode:
    case Kind::controlFrame:
    case Kind::continuation:
    case Kind::closeFrame:
    case Kind::frameLength:
        return withDetail(L("同传服务器发来的数据不合协议，连接已关闭。"),
                          brokenRule(kind_, detail_));
    case Kind::invalidText:
        return L("同传服务器发来的文字不是有效的 UTF-8，连接已关闭。");
    case Kind::tooLarge:
        // Whole-number division: 16777216 bytes reads as 16, and a part of a megabyte is dropped.
        return L("同传服务器发来的消息超过 {0} MB，连接已关闭。", limitBytes_ / (1024 * 1024));
    case Kind::closedByServer:
        return withDetail(L("同传服务器关闭了连接。"), detail_);
    case Kind::sendFailed:
        return withDetail(L("无法向同传服务器发送数据。"), detail_);
    }
    // The switch names every kind and has no default, which lets a compiler warn when a new one is
    // left out; this line only covers a value outside the enumeration.
    return withDetail(L("同传连接已断开。"), detail_);
}

} // namespace parvane
