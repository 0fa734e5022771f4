/*
 * Reads fields out of a simulated HTTP request and builds the replies that route handlers return.
 * The request side looks up headers, takes out the bearer token and parses the body as JSON. On
 * the reply side, static factories set a mode, status, headers and body as far as each kind needs
 * them, and withHeader and after then adjust the result in a chain. Nothing is sent from here; a
 * reply is plain data.
 */
#include "SimHttp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace parvane::sim {

// The first match wins when a header is repeated. A missing header and one with an empty value
// both come back empty; hasHeader tells them apart.
QByteArray SimRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

bool SimRequest::hasHeader(const QByteArray& name) const {
    for (const auto& entry : headers)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString SimRequest::bearer() const {
    const QByteArray value = header("Authorization");
    // The scheme must match exactly, capital and single space included; 7 is the length of "Bearer
    // ". Any other form yields an empty token, which SimAccounts treats as not signed in.
    if (!value.startsWith("Bearer "))
        return {};
    return QString::fromUtf8(value.mid(7));
}

QJsonValue SimRequest::json() const {
    QJsonParseError error{};
    // A QJsonDocument holds only an array or object at its top, so the body is wrapped to let bare
    // values through: 5 is parsed as [5]. The size check then refuses an empty body ([] has none)
    // and "1,2" (two elements). Undefined means unusable, while a body of null gives a JSON null.
    const QJsonDocument document = QJsonDocument::fromJson("[" + body + "]", &error);
    if (error.error != QJsonParseError::NoError || document.array().size() != 1)
        return QJsonValue(QJsonValue::Undefined);
    return document.array().at(0);
}

SimReply SimReply::json(int status, const QJsonValue& value) {
    SimReply reply;
    reply.status = status;
    reply.headers.append(QPair<QByteArray, QByteArray>("Content-Type", "application/json"));
    // The same wrapping in reverse: "a" is written as ["a"], 5 bytes, and the middle 3 are kept.
    // Compact form matters, as indented output would leave line breaks around the value.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    reply.body = wrapped.mid(1, wrapped.size() - 2);
    return reply;
}

SimReply SimReply::text(int status, const QByteArray& body, const QByteArray& contentType) {
    SimReply reply;
    reply.status = status;
    // An empty content type leaves the header out altogether, instead of sending it blank.
    if (!contentType.isEmpty())
        reply.headers.append(QPair<QByteArray, QByteArray>("Content-Type", contentType));
    reply.body = body;
    return reply;
}

SimReply SimReply::detail(int status, const QString& detail) {
    return json(status, QJsonObject{{QStringLiteral("detail"), detail}});
}

SimReply SimReply::stream(int status, std::vector<SimChunk> chunks, const QByteArray& contentType) {
    SimReply reply;
    reply.mode = Mode::streamed;
    reply.status = status;
    reply.headers.append(QPair<QByteArray, QByteArray>("Content-Type", contentType));
    reply.chunks = std::move(chunks);
    return reply;
}

SimReply SimReply::hang() {
    SimReply reply;
    reply.mode = Mode::hang;
    return reply;
}

SimReply SimReply::drop() {
    SimReply reply;
    reply.mode = Mode::drop;
    return reply;
}

SimReply SimReply::raw(const QByteArray& bytes) {
    SimReply reply;
    reply.mode = Mode::raw;
    reply.body = bytes;
    return reply;
}

SimReply SimReply::held() {
    SimReply reply;
    reply.mode = Mode::held;
    return reply;
}

SimReply SimReply::redirect(int status, const QByteArray& location) {
    SimReply reply;
    reply.status = status;
    reply.headers.append(QPair<QByteArray, QByteArray>("Location", location));
    return reply;
}

// Appends without replacing, so naming Content-Type on a reply from json() leaves two such
// headers. The reference returned is to this same reply; when chaining on a temporary, keep the
// result by value.
SimReply& SimReply::withHeader(const QByteArray& name, const QByteArray& value) {
    headers.append(QPair<QByteArray, QByteArray>(name, value));
    return *this;
}

// A later call replaces the delay: after(100).after(50) leaves 50.
SimReply& SimReply::after(int milliseconds) {
    delayMs = milliseconds;
    return *this;
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    // A status not listed, such as 418, still gets a non-empty phrase.
    default:
        return "Status";
    }
}

} // namespace parvane::sim
