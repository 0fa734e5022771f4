/*
 * Answers HTTP requests on a loopback port that the system picks. Bytes of a connection gather in
 * its own buffer until the blank line that ends the request head; the path is then recorded and
 * looked up among the set answers, and the reply goes out as a head followed by timed pieces of
 * the body. Reading and sending run in slots and timers, so the owner's thread needs a running
 * event loop.
 */
#include "support/PackServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace parvane::support {

PackServer::PackServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // Buffers are keyed by the socket's address, so an entry must go with its socket; a
            // later one at the same address would inherit old bytes.
            connect(socket, &QObject::destroyed, this, [this, socket] { pending_.remove(socket); });
        }
    });
}

PackServer::~PackServer() = default;

QUrl PackServer::url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(server_.serverPort()).arg(path));
}

void PackServer::answer(const QString& path, Answer answer) {
    // A new answer cancels an earlier redirect of the path, which is why redirect() adds its
    // location after calling this.
    answers_.insert(path, answer);
    locations_.remove(path);
}

void PackServer::serve(QTcpSocket* socket) {
    QByteArray& pending = pending_[socket];
    pending += socket->readAll();
    const int end = pending.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    // "GET /a/b HTTP/1.1" gives the path "a/b", matching the keys of answer(); a query string
    // stays part of it.
    const QList<QByteArray> line = pending.left(pending.indexOf("\r\n")).split(' ');
    pending.remove(0, end + 4);
    const QString path = line.size() > 1 ? QString::fromUtf8(line[1]).mid(1) : QString();
    requests_.append(path);
    const Answer answer = answers_.value(path, Answer{404, "not found", "text/plain"});
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\n";
    head += "Content-Type: " + answer.contentType + "\r\n";
    if (const auto location = locations_.constFind(path); location != locations_.constEnd())
        head += "Location: " + *location + "\r\n";
    // The full size is announced even when cutAfter shortens the body, so the client can tell that
    // bytes are lacking.
    head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    const QByteArray body =
        answer.cutAfter >= 0 ? answer.body.left(int(answer.cutAfter)) : answer.body;
    const int pieces = std::max(1, answer.pieces);
    // Rounded up: 10 bytes in 3 pieces make a step of 4 and pieces of 4, 4 and 2.
    const int step = std::max<int>(1, (body.size() + pieces - 1) / pieces);
    QPointer<QTcpSocket> guarded = socket;
    // The first round runs for an empty body too, since its timer is what closes the connection.
    for (int i = 0, at = 0; at < body.size() || i == 0; ++i, at += step) {
        const QByteArray piece = body.mid(at, step);
        const bool last = at + step >= body.size();
        // Pieces leave 20 ms apart; the client may be gone by then, hence the guarded pointer.
        QTimer::singleShot(i * 20, this, [guarded, piece, last] {
            if (!guarded)
                return;
            guarded->write(piece);
            if (last) {
                guarded->flush();
                guarded->disconnectFromHost();
            }
        });
    }
}

} // namespace parvane::support
