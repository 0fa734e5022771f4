#pragma once

#include "SimHttp.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

class QTcpSocket;

namespace parvane::sim {

/// A loopback HTTP/1.1 server that stands in for the Parvane service. Requests below "/api/"
/// are routed by method and path to handlers; a test may script the next answers to one
/// method and path, which take precedence over the routes; every request is recorded. Lives on
/// the thread that created it, which needs an event loop.
class ServiceSim : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<SimReply(SimRequest& request)>;

    explicit ServiceSim(QObject* parent = nullptr);
    ~ServiceSim() override;

    /// Starts listening on 127.0.0.1; port 0 picks a free one.
    bool listen(quint16 port = 0);
    quint16 port() const;
    /// "http://127.0.0.1:<port>/".
    QUrl url() const;
    /// "http://127.0.0.1:<port>/api/", the service base.
    QUrl apiUrl() const;

    /// Routes `method` and `pattern` (below "api/", "{name}" matching one segment, as in
    /// "feedback/{id}/messages") to `handler`; a later route for the same pair replaces it.
    void route(const QByteArray& method, const QString& pattern, Handler handler);

    /// The next `times` requests to `method` and `path` (below "api/", without the query, as
    /// sent) get `reply` instead of their route's; `times` < 0 scripts every one.
    void script(const QByteArray& method, const QString& path, SimReply reply, int times = 1);
    void script(const QByteArray& method, const QString& path, Handler handler, int times = 1);
    void clearScripts();

    /// Every request received so far, in arrival order.
    const QList<SimRequest>& requests() const { return requests_; }
    int requestCount() const { return int(requests_.size()); }
    /// The requests to one method and path.
    QList<SimRequest> requestsTo(const QByteArray& method, const QString& path) const;
    void clearRequests();

    /// Requests answered with `SimReply::held()` wait here, oldest first.
    int heldCount() const { return int(held_.size()); }
    /// Answers a held request with `reply`; returns false when there is no such request.
    bool answerHeld(int position, const SimReply& reply);
    /// Answers a held request as its route would have.
    bool releaseHeld(int position);

    /// The requests whose streamed reply the client closed before it was complete, in the
    /// order the connections closed.
    const QList<int>& streamsClosedByClient() const { return closedStreams_; }

    /// Milliseconds since the simulator was created.
    qint64 elapsedMs() const { return clock_.elapsed(); }

signals:
    void requestReceived(int index);

private:
    struct Route {
        QByteArray method;
        QStringList segments;
        Handler handler;
    };
    struct Script {
        QByteArray method;
        QString path;
        Handler handler;
        int remaining;
    };
    struct Connection;
    struct Held {
        std::weak_ptr<Connection> connection;
        SimRequest request;
    };

    void accept();
    void readFrom(const std::shared_ptr<Connection>& connection);
    void dispatch(const std::shared_ptr<Connection>& connection, SimRequest request);
    SimReply answer(SimRequest& request, bool allowScripts);
    void send(const std::shared_ptr<Connection>& connection, const SimReply& reply, bool headOnly);
    void sendChunks(const std::shared_ptr<Connection>& connection, std::vector<SimChunk> chunks,
                    size_t next);
    void finish(const std::shared_ptr<Connection>& connection);

    QTcpServer server_;
    QElapsedTimer clock_;
    std::vector<Route> routes_;
    std::vector<Script> scripts_;
    QList<SimRequest> requests_;
    std::vector<Held> held_;
    std::vector<std::shared_ptr<Connection>> connections_;
    QList<int> closedStreams_;
};

} // namespace parvane::sim
