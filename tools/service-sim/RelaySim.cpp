/*
 * Runs a loopback WebSocket endpoint that serves one session at a time: accept() checks the path
 * and ticket of an incoming connection, and a good one replaces the session that was open.
 * Received frames go into frames_ with a time from clock_, while replies come from timed scripts,
 * an answerer or direct send() calls. generation_ ties delayed work to its session: it rises with
 * each accepted one, and a script step or answerer message that carries an older number is
 * dropped.
 */
#include "RelaySim.h"

#include "SimAccounts.h"

#include <QJsonDocument>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

namespace parvane::sim {

RelaySim::RelaySim(std::function<bool(const QString&)> acceptTicket, QObject* parent)
    : QObject(parent),
      server_(QStringLiteral("parvane-relay-sim"), QWebSocketServer::NonSecureMode),
      acceptTicket_(std::move(acceptTicket)), ready_{
                                                  {QStringLiteral("t"), QStringLiteral("ready")}} {
    clock_.start();
    connect(&server_, &QWebSocketServer::newConnection, this, &RelaySim::accept);
}

// The lambda holds a reference, so `accounts` must outlive the relay; its ticket list is asked for
// at connection time.
RelaySim::RelaySim(const SimAccounts& accounts, QObject* parent)
    : RelaySim([&accounts](const QString& ticket) { return accounts.tickets().contains(ticket); },
               parent) {}

RelaySim::~RelaySim() {
    answerer_.reset();
    if (session_)
        session_->abort();
    server_.close();
}

bool RelaySim::listen(quint16 port) {
    return server_.listen(QHostAddress::LocalHost, port);
}

QUrl RelaySim::url() const {
    return QUrl(QStringLiteral("ws://127.0.0.1:%1/ws/relay").arg(server_.serverPort()));
}

void RelaySim::accept() {
    while (QWebSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        const QUrl requested = socket->requestUrl();
        const QString ticket =
            QUrlQuery(requested).queryItemValue(QStringLiteral("ticket"), QUrl::FullyDecoded);
        // Recorded before the checks, so a connection with no ticket adds an empty string.
        ticketsSeen_.append(ticket);
        const auto reject = [socket](const QString& message) {
            socket->sendTextMessage(QString::fromUtf8(
                QJsonDocument(QJsonObject{{QStringLiteral("t"), QStringLiteral("error")},
                                          {QStringLiteral("message"), message}})
                    .toJson(QJsonDocument::Compact)));
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, message);
            socket->deleteLater();
        };
        if (requested.path() != QLatin1String("/ws/relay")) {
            reject(QStringLiteral("Unknown path"));
            continue;
        }
        // Only an accepted ticket enters used_, so one the checker refused may be presented again
        // later.
        if (ticket.isEmpty() || used_.contains(ticket) || !acceptTicket_(ticket)) {
            reject(QStringLiteral("Invalid ticket"));
            continue;
        }
        used_.append(ticket);
        // During the abort session_ still names the old socket, so a disconnect reported then
        // counts as the end of that session.
        answerer_.reset();
        if (session_)
            session_->abort();
        session_ = socket;
        ++sessions_;
        ++generation_;
        frames_.clear();
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [this, socket](const QByteArray& b) {
                    // A replaced socket may still deliver frames; they must not mix with the new
                    // session's.
                    if (socket != session_)
                        return;
                    frames_.append(Frame{false, b, clock_.elapsed()});
                    emit frameReceived();
                    if (answerer_)
                        answerer_->audio(b);
                });
        connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& t) {
            if (socket != session_)
                return;
            frames_.append(Frame{true, t.toUtf8(), clock_.elapsed()});
            emit frameReceived();
            const QJsonObject message = QJsonDocument::fromJson(t.toUtf8()).object();
            // Text that is not a JSON object parses to an empty one, so it is recorded and
            // otherwise ignored.
            if (message.value(QLatin1String("t")).toString() == QLatin1String("finish")) {
                if (answerer_)
                    answerer_->finish();
                else
                    play(afterFinish_, 0);
            }
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            if (socket == session_) {
                closeCode_ = int(socket->closeCode());
                answerer_.reset();
                emit sessionClosed();
            }
            socket->deleteLater();
        });
        // With an empty ready message the script after it is not started either.
        if (!ready_.isEmpty()) {
            send(ready_);
            play(afterReady_, 0);
        }
        if (answerers_) {
            const quint64 generation = generation_;
            // The answerer may keep this sender longer than the relay lives, hence the guarded
            // pointer.
            QPointer<RelaySim> self(this);
            answerer_ = answerers_(ticket, [self, generation](const QJsonObject& message) {
                if (self && self->generation_ == generation)
                    self->send(message);
            });
        }
    }
}

// Sends one step per timer and then schedules the next, so delays add up: steps of 100 and 50 ms
// go out about 100 and 150 ms after the trigger. The list is copied, so setting a new script
// leaves a running one as it was.
void RelaySim::play(QList<Step> steps, int index) {
    if (index >= steps.size())
        return;
    const quint64 generation = generation_;
    QTimer::singleShot(steps[index].afterMs, this, [this, steps, index, generation] {
        if (generation != generation_ || !session_)
            return;
        send(steps[index].message);
        play(steps, index + 1);
    });
}

void RelaySim::send(const QJsonObject& message) {
    if (session_)
        session_->sendTextMessage(
            QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void RelaySim::closeSession(int code, const QString& reason) {
    if (session_)
        session_->close(QWebSocketProtocol::CloseCode(code), reason);
}

} // namespace parvane::sim
