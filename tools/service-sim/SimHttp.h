#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>
#include <vector>

namespace parvane::sim {

/// One request as the simulator received it.
struct SimRequest {
    int index = -1;    ///< position in the simulator's record
    QByteArray method; ///< as sent
    QByteArray target; ///< the request target as sent ("/api/me?x=1")
    QString path;      ///< the path below "/api/", still percent-encoded ("feedback/a%2Fb")
    QUrlQuery query;   ///< the target's query
    QList<QPair<QByteArray, QByteArray>> headers; ///< in order, names as sent
    QByteArray body;
    QHash<QString, QString> parameters; ///< "{name}" segments of the matched route, decoded
    qint64 receivedAtMs = 0;            ///< milliseconds since the simulator started

    /// The first header of that name (case-insensitive); empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    /// The token of an "Authorization: Bearer …" header; empty when there is none.
    QString bearer() const;
    /// The body parsed as a JSON value; undefined when it is not JSON.
    QJsonValue json() const;
};

/// A piece of a streamed (chunked) reply, sent `delayMs` after the previous one.
struct SimChunk {
    QByteArray data;
    int delayMs = 0;
    bool cut = false; ///< the connection is closed right after this piece: no proper end
};

/// How the simulator answers one request.
struct SimReply {
    enum class Mode {
        normal,   ///< status, headers and body with Content-Length
        streamed, ///< status and headers, then `chunks` with chunked transfer coding
        hang,     ///< never answers; the connection stays open
        drop,     ///< closes the connection without a reply
        raw,      ///< writes `body` as it is (need not be HTTP), then closes
        held,     ///< kept until the test answers it (ServiceSim::answerHeld)
    };

    Mode mode = Mode::normal;
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::vector<SimChunk> chunks;
    int delayMs = 0; ///< wait before anything is sent

    static SimReply json(int status, const QJsonValue& value);
    static SimReply text(int status, const QByteArray& body,
                         const QByteArray& contentType = "text/plain; charset=utf-8");
    /// A FastAPI-style failure: {"detail": detail}.
    static SimReply detail(int status, const QString& detail);
    static SimReply stream(int status, std::vector<SimChunk> chunks,
                           const QByteArray& contentType = "text/event-stream");
    static SimReply hang();
    static SimReply drop();
    static SimReply raw(const QByteArray& bytes);
    static SimReply held();
    /// A redirect to `location`.
    static SimReply redirect(int status, const QByteArray& location);

    SimReply& withHeader(const QByteArray& name, const QByteArray& value);
    SimReply& after(int milliseconds);
};

/// The reason phrase of a status ("OK", "Not Found"…).
QByteArray reasonPhrase(int status);

} // namespace parvane::sim
