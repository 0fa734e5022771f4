/*
 * Keeps one running program per data folder, using a file lock to decide who runs and a local
 * socket to reach the one that does. The constructor tries the lock without waiting, and only the
 * holder listens on the socket. A later launch calls activateRunning(), which sends one request
 * line and waits for the answer, while the holder emits activationRequested() before answering.
 * Both sides derive the socket path from the data folder, so they meet without sharing anything
 * else.
 */
#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parvane {
namespace {

// The one request a later launch sends, and the running program's answer once it has acted.
constexpr char request[] = "activate\n";
constexpr char answer[] = "ok\n";

} // namespace

SingleInstance::SingleInstance(const QString& dataHome, QObject* parent)
    : QObject(parent), dataHome_(dataHome) {
    const QString folder = dataHome + QStringLiteral("/Parvane");
    QDir().mkpath(folder);
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/instance.lock"));
    const int descriptor =
        ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (descriptor < 0)
        return;
    int taken = -1;
    do
        taken = ::flock(descriptor, LOCK_EX | LOCK_NB);
    while (taken != 0 && errno == EINTR);
    if (taken != 0) {
        // Only this error means another holder has the lock. It is read before close(), which may
        // overwrite errno.
        locked_ = errno == EWOULDBLOCK;
        ::close(descriptor);
        return;
    }
    // The lock lasts as long as this descriptor is open, so it is kept until destruction.
    lock_ = descriptor;
    listen();
}

SingleInstance::~SingleInstance() {
    // The socket goes before the lock: in the other order, a new holder could already be listening
    // on the path when this close removes it.
    if (server_)
        server_->close();
    if (lock_ >= 0)
        ::close(lock_);
}

QString SingleInstance::socketPath(const QString& dataHome) {
    // Resolving links gives one socket for different spellings of the same folder. The result is
    // empty when the folder does not exist, hence the fallback to the path as given.
    const QString canonical = QFileInfo(dataHome).canonicalFilePath();
    const QByteArray key =
        QCryptographicHash::hash((canonical.isEmpty() ? dataHome : canonical).toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
           QStringLiteral("/parvane-") + QString::fromLatin1(key) + QStringLiteral(".socket");
}

void SingleInstance::listen() {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    const QString path = socketPath(dataHome_);
    // Whatever socket is there was left by a program that ended: this one holds the lock.
    QLocalServer::removeServer(path);
    if (!server_->listen(path))
        return; // later launches then end without raising this window; nothing else depends on it
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer = QPointer(peer)] {
                // A line may arrive in pieces; an incomplete one stays buffered until the next
                // readyRead.
                if (!peer || !peer->canReadLine())
                    return;
                const QByteArray line = peer->readLine(64);
                if (line == request) {
                    emit activationRequested();
                    // The slots run by the signal may have led to the peer's deletion, so the
                    // guard is tested again.
                    if (peer)
                        peer->write(answer);
                }
                if (peer)
                    peer->disconnectFromServer();
            });
        }
    });
}

bool SingleInstance::activateRunning(std::chrono::milliseconds patience) {
    const QDeadlineTimer deadline(patience);
    const QString path = socketPath(dataHome_);
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(path);
        const int left = int(std::max<qint64>(1, deadline.remainingTime()));
        if (socket.waitForConnected(left)) {
            socket.write(request);
            if (socket.waitForBytesWritten(left)) {
                while (!socket.canReadLine() &&
                       socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
                    ;
                // The wait also ends on a timeout or a disconnect, so only a complete, matching
                // line counts as success.
                return socket.canReadLine() && socket.readLine(64) == answer;
            }
        }
        // Tested after the attempt, so even zero patience tries once.
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50); // the running program is still starting: not listening yet
    }
}

} // namespace parvane
