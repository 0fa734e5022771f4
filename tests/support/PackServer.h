#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

namespace parvane::support {

/// A small HTTP/1.1 server on the loopback interface for pack catalogs and pack downloads.
/// Each path answers with a fixed status and body; a body can be cut off after some bytes
/// (the connection is then closed, like a dropped download), and a path can answer slowly in
/// pieces so that progress can be watched. Runs on the thread that creates it.
class PackServer : public QObject {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/octet-stream";
        qint64 cutAfter = -1; ///< close the connection after this many body bytes
        int pieces = 1;       ///< send the body in this many pieces, one per event-loop turn
    };

    PackServer();
    ~PackServer() override;

    /// "http://127.0.0.1:<port>/" followed by `path` (without a leading slash).
    QUrl url(const QString& path) const;
    void answer(const QString& path, Answer answer);
    void answer(const QString& path, const QByteArray& body) { answer(path, Answer{200, body}); }
    /// Answers `path` with a redirect of `status` to `location`.
    void redirect(const QString& path, int status, const QByteArray& location) {
        answer(path, Answer{status, {}, "text/plain"});
        locations_.insert(path, location);
    }
    /// The paths asked for, in order.
    const QStringList& requests() const { return requests_; }

private:
    void serve(QTcpSocket* socket);

    QTcpServer server_;
    QHash<QString, Answer> answers_;
    QHash<QString, QByteArray> locations_;
    QStringList requests_;
    QHash<QTcpSocket*, QByteArray> pending_; ///< request bytes read so far, per connection
};

} // namespace parvane::support
