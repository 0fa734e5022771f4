/*
 * Serves HTTP/1.1 on loopback sockets with replies that routes or scripts choose. Bytes gather in
 * a buffer per connection, readFrom() cuts out one whole request at a time, dispatch() records it
 * and gets a reply from answer(), and send() writes that reply. The busy flag keeps replies in
 * request order: dispatch() sets it and finish() clears it, then has the buffer looked at again.
 * connections_ owns the connection records, so delayed and held replies keep weak pointers and do
 * nothing once the client has gone.
 */
#include "ServiceSim.h"

#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

namespace parvane::sim {

// State of one client socket. The socket pointer turns null when Qt deletes the socket, which can
// happen while a pending chunk still holds this record, so it is tested before use.
struct ServiceSim::Connection {
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
    bool busy = false;      ///< a request is being answered; later ones wait in the buffer
    int request = -1;       ///< the request being answered
    bool streaming = false; ///< a streamed reply is still being sent
};

namespace {

// Applies only while the blank line that ends the headers has not arrived; body size is not
// limited by it.
constexpr qsizetype maximumHeaderBlock = 64 * 1024;

QStringList segmentsOf(const QString& path) {
    return path.split(QLatin1Char('/'));
}

// Compares segment by segment, so the counts must agree: "feedback/{id}/messages" matches
// "feedback/7/messages" with id = "7". `parameters` is written only on a full match, so a failed
// try leaves nothing behind.
bool matches(const QStringList& pattern, const QStringList& segments,
             QHash<QString, QString>& parameters) {
    if (pattern.size() != segments.size())
        return false;
    QHash<QString, QString> found;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QString& want = pattern[i];
        if (want.startsWith(QLatin1Char('{')) && want.endsWith(QLatin1Char('}'))) {
            // "feedback/" splits into "feedback" and an empty segment, which must not pass as an
            // id.
            if (segments[i].isEmpty())
                return false;
            // Decoding comes after the split, so an encoded slash stays inside its value: "a%2Fb"
            // is one segment and gives "a/b".
            found.insert(want.mid(1, want.size() - 2),
                         QUrl::fromPercentEncoding(segments[i].toUtf8()));
        } else if (want != segments[i]) {
            return false;
        }
    }
    parameters = found;
    return true;
}

} // namespace

ServiceSim::ServiceSim(QObject* parent) : QObject(parent) {
    clock_.start();
    connect(&server_, &QTcpServer::newConnection, this, &ServiceSim::accept);
}

// Signals are cut before the abort; otherwise the disconnected handler would run and change
// connections_ in the middle of the teardown.
ServiceSim::~ServiceSim() {
    const auto all = std::move(connections_);
    connections_.clear();
    for (const auto& connection : all) {
        if (connection->socket) {
            connection->socket->disconnect(this);
            connection->socket->abort();
        }
    }
}

bool ServiceSim::listen(quint16 port) {
    return server_.listen(QHostAddress::LocalHost, port);
}

quint16 ServiceSim::port() const {
    return server_.serverPort();
}

QUrl ServiceSim::url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port()));
}

QUrl ServiceSim::apiUrl() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/api/").arg(port()));
}

// A replacement keeps the position of the old route. Order matters because answer() takes the
// first route that fits, so a literal pattern that overlaps a "{name}" one must be added before
// it.
void ServiceSim::route(const QByteArray& method, const QString& pattern, Handler handler) {
    const QStringList segments = segmentsOf(pattern);
    for (Route& existing : routes_) {
        if (existing.method == method && existing.segments == segments) {
            existing.handler = std::move(handler);
            return;
        }
    }
    routes_.push_back(Route{method, segments, std::move(handler)});
}

void ServiceSim::script(const QByteArray& method, const QString& path, SimReply reply, int times) {
    script(
        method, path, [reply](SimRequest&) { return reply; }, times);
}

void ServiceSim::script(const QByteArray& method, const QString& path, Handler handler, int times) {
    // A stored count of 0 would never be decremented in answer(), so the script would last for
    // ever.
    if (times == 0)
        return;
    scripts_.push_back(Script{method, path, std::move(handler), times});
}

void ServiceSim::clearScripts() {
    scripts_.clear();
}

QList<SimRequest> ServiceSim::requestsTo(const QByteArray& method, const QString& path) const {
    QList<SimRequest> found;
    for (const SimRequest& request : requests_)
        if (request.method == method && request.path == path)
            found.append(request);
    return found;
}

// Request indexes are list positions, so numbering starts again from 0 after this and indexes
// noted earlier no longer fit.
void ServiceSim::clearRequests() {
    requests_.clear();
}

void ServiceSim::accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        auto connection = std::make_shared<Connection>();
        connection->socket = socket;
        socket->setParent(this);
        connections_.push_back(connection);
        // The handlers hold weak pointers so that the socket's signal connections do not keep the
        // record alive after it leaves connections_.
        std::weak_ptr<Connection> weak = connection;
        connect(socket, &QTcpSocket::readyRead, this, [this, weak] {
            if (auto c = weak.lock())
                readFrom(c);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, weak, socket] {
            // A stream that ends or is cut by a script clears this flag first, so a flag still set
            // here means the client left early.
            if (auto c = weak.lock(); c && c->streaming) {
                c->streaming = false;
                closedStreams_.append(c->request);
            }
            socket->deleteLater();
            std::erase_if(connections_, [&](const auto& c) { return c == weak.lock(); });
        });
    }
}

// Adds what has arrived to the buffer and takes whole requests off its front. While a request is
// being answered the new bytes are only stored; finish() brings them back here.
void ServiceSim::readFrom(const std::shared_ptr<Connection>& connection) {
    if (!connection->socket)
        return;
    connection->buffer += connection->socket->readAll();
    while (!connection->busy) {
        const qsizetype end = connection->buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (connection->buffer.size() > maximumHeaderBlock)
                connection->socket->abort();
            return;
        }
        const QList<QByteArray> lines = connection->buffer.left(end).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        // Method, target and version are required; anything else ends the connection without a
        // reply.
        if (requestLine.size() != 3) {
            connection->socket->abort();
            return;
        }
        SimRequest request;
        request.method = requestLine[0];
        request.target = requestLine[1];
        qint64 length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append(QPair<QByteArray, QByteArray>(name, value));
            // Only Content-Length gives the size of a body here, so a client must send it with
            // one. A value that is not a number reads as 0.
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        // The headers stay in the buffer and are parsed again when more arrives. With the blank
        // line at offset 100 and a length of 20, 124 bytes are needed.
        if (connection->buffer.size() < end + 4 + length)
            return;
        request.body = connection->buffer.mid(end + 4, length);
        connection->buffer.remove(0, end + 4 + length);

        const QUrl target(QString::fromUtf8(request.target), QUrl::TolerantMode);
        request.query = QUrlQuery(target);
        const qsizetype question = request.target.indexOf('?');
        // The path stays percent-encoded, as scripts and requestsTo() compare it:
        // "/api/challenge?x=1" becomes "challenge". A target outside "/api/" keeps its leading
        // slash.
        const QByteArray rawPath = question < 0 ? request.target : request.target.left(question);
        if (rawPath.startsWith("/api/"))
            request.path = QString::fromUtf8(rawPath.mid(5));
        else
            request.path = QString::fromUtf8(rawPath);
        request.receivedAtMs = clock_.elapsed();
        request.index = int(requests_.size());
        // An immediate reply clears the busy flag before this returns, so the loop goes straight
        // on to a request already buffered behind it.
        dispatch(connection, std::move(request));
    }
}

void ServiceSim::dispatch(const std::shared_ptr<Connection>& connection, SimRequest request) {
    connection->busy = true;
    connection->request = request.index;
    const bool below = request.target.startsWith("/api/");
    // Recorded before the handler runs, so a handler that looks at requests() finds its own
    // request there.
    requests_.append(request);
    const int index = request.index;
    SimReply reply =
        below ? answer(request, true) : SimReply::detail(404, QStringLiteral("Not Found"));
    // The route fills in the parameters on the local copy, so they are written back by index. A
    // handler must therefore not clear the recorded requests.
    requests_[index].parameters = request.parameters;
    emit requestReceived(index);
    // The connection stays busy while its request is held, so later requests on it wait until
    // answerHeld().
    if (reply.mode == SimReply::Mode::held) {
        held_.push_back(Held{connection, request});
        return;
    }
    const bool headOnly = request.method == "HEAD";
    if (reply.delayMs > 0) {
        std::weak_ptr<Connection> weak = connection;
        QTimer::singleShot(reply.delayMs, this, [this, weak, reply, headOnly] {
            if (auto c = weak.lock())
                send(c, reply, headOnly);
        });
        return;
    }
    send(connection, reply, headOnly);
}

// Tries scripts in the order they were added, then routes. Scripts compare the literal path, so a
// scripted handler gets no path parameters.
SimReply ServiceSim::answer(SimRequest& request, bool allowScripts) {
    if (allowScripts) {
        for (auto it = scripts_.begin(); it != scripts_.end(); ++it) {
            if (it->method != request.method || it->path != request.path)
                continue;
            // The handler is copied first because the erase destroys the script that owns it. With
            // a count of 2 the second match erases it; a negative count is left alone.
            Handler handler = it->handler;
            if (it->remaining > 0 && --it->remaining == 0)
                scripts_.erase(it);
            return handler(request);
        }
    }
    const QStringList segments = segmentsOf(request.path);
    bool pathKnown = false;
    for (const Route& route : routes_) {
        QHash<QString, QString> parameters;
        if (!matches(route.segments, segments, parameters))
            continue;
        // Remembered so that a known path with the wrong method gives 405 rather than 404.
        pathKnown = true;
        if (route.method != request.method)
            continue;
        request.parameters = parameters;
        return route.handler(request);
    }
    if (pathKnown)
        return SimReply::detail(405, QStringLiteral("Method Not Allowed"));
    return SimReply::detail(404, QStringLiteral("Not Found"));
}

bool ServiceSim::answerHeld(int position, const SimReply& reply) {
    if (position < 0 || position >= int(held_.size()))
        return false;
    Held held = held_[size_t(position)];
    // Later held requests move down one position. The result is true even if the client has gone
    // and nothing can be sent.
    held_.erase(held_.begin() + position);
    if (auto connection = held.connection.lock())
        send(connection, reply, held.request.method == "HEAD");
    return true;
}

bool ServiceSim::releaseHeld(int position) {
    if (position < 0 || position >= int(held_.size()))
        return false;
    SimRequest request = held_[size_t(position)].request;
    // Scripts are off here, so the script that held the request cannot catch it again.
    SimReply reply = answer(request, false);
    // send() writes nothing for a held reply, and the request would already be off the list, so a
    // route that holds gets an error instead.
    if (reply.mode == SimReply::Mode::held)
        reply = SimReply::detail(500, QStringLiteral("held twice"));
    return answerHeld(position, reply);
}

void ServiceSim::send(const std::shared_ptr<Connection>& connection, const SimReply& reply,
                      bool headOnly) {
    QTcpSocket* socket = connection->socket;
    if (!socket)
        return;
    switch (reply.mode) {
    case SimReply::Mode::hang:
    // Nothing is written and the connection stays busy, so the client waits until one side closes.
    case SimReply::Mode::held:
        return;
    case SimReply::Mode::drop:
        socket->abort();
        return;
    case SimReply::Mode::raw:
        // The body must hold the whole response, status line included, since nothing is added. The
        // close waits until the bytes are written.
        socket->write(reply.body);
        socket->disconnectFromHost();
        return;
    case SimReply::Mode::normal:
    case SimReply::Mode::streamed:
        break;
    }
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    if (reply.mode == SimReply::Mode::streamed) {
        head += "Transfer-Encoding: chunked\r\n\r\n";
        socket->write(head);
        // Set before the first chunk, so that a client leaving at any point of the stream is
        // noticed.
        connection->streaming = true;
        sendChunks(connection, reply.chunks, 0);
        return;
    }
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    // A HEAD reply still states the length its body would have had.
    socket->write(head);
    if (!headOnly)
        socket->write(reply.body);
    finish(connection);
}

// Writes one chunk and calls itself for the next, at once or after that chunk's delay. The chunks
// are copied into the lambda because it may run after this call has returned.
void ServiceSim::sendChunks(const std::shared_ptr<Connection>& connection,
                            std::vector<SimChunk> chunks, size_t next) {
    QTcpSocket* socket = connection->socket;
    if (!socket)
        return;
    if (next >= chunks.size()) {
        connection->streaming = false;
        socket->write("0\r\n\r\n");
        finish(connection);
        return;
    }
    auto write = [this, connection, chunks, next] {
        QTcpSocket* s = connection->socket;
        if (!s)
            return;
        const QByteArray& data = chunks[next].data;
        // The size line is hexadecimal: 26 bytes are announced as "1a". An empty chunk is not
        // written, since a zero size would end the body, so it serves as a plain pause.
        if (!data.isEmpty())
            s->write(QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n");
        s->flush();
        // The connection closes without the zero-size end mark, so the client sees a truncated
        // reply.
        if (chunks[next].cut) {
            connection->streaming = false;
            s->disconnectFromHost();
            return;
        }
        sendChunks(connection, chunks, next + 1);
    };
    if (chunks[next].delayMs > 0)
        QTimer::singleShot(chunks[next].delayMs, this, write);
    else
        write();
}

void ServiceSim::finish(const std::shared_ptr<Connection>& connection) {
    connection->busy = false;
    if (connection->socket)
        connection->socket->flush();
    // Requests that arrived while this one was answered are taken up now.
    std::weak_ptr<Connection> weak = connection;
    // Going through the event loop keeps readFrom() from being entered again while it is still in
    // its own loop.
    QTimer::singleShot(0, this, [this, weak] {
        if (auto c = weak.lock())
            readFrom(c);
    });
}

} // namespace parvane::sim
