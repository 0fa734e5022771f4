#include "account/AccountAPI.h"

#include "account/ServiceConfig.h"
#include "platform/Clock.h"
#include "platform/DetachedTask.h"
#include "platform/OneShotUpload.h"
#include "platform/SharedNetwork.h"

#include <QCoroNetworkReply>
#include <QHostAddress>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <cmath>
#include <memory>

namespace parvane::AccountAPI {
namespace {

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// A relative reference that stays below the base: no scheme, no host, no leading "/", and no
// "." or ".." segment (also not percent-encoded, which the resolution would decode).
bool staysBelowBase(const QString& path) {
    if (path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\')))
        return false;
    const QUrl reference(path, QUrl::StrictMode);
    if (!reference.isValid() || !reference.isRelative() || !reference.authority().isEmpty())
        return false;
    const QString pathPart = path.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0);
    for (const QString& segment : pathPart.split(QLatin1Char('/'))) {
        const QString decoded = QUrl::fromPercentEncoding(segment.toUtf8());
        if (decoded == QLatin1String(".") || decoded == QLatin1String(".."))
            return false;
    }
    return true;
}

// Bodies are written as standard JSON, which has no NaN or infinity.
bool writable(const QJsonValue& value) {
    if (value.isDouble())
        return std::isfinite(value.toDouble());
    if (value.isArray()) {
        for (const QJsonValue& item : value.toArray())
            if (!writable(item))
                return false;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (!writable(it.value()))
                return false;
    }
    return true;
}

std::optional<QString> textDetail(const QByteArray& body) {
    const std::optional<QJsonValue> json = parseJson(body);
    if (!json || !json->isObject())
        return std::nullopt;
    const QJsonValue detail = json->toObject().value(QLatin1String("detail"));
    if (!detail.isString())
        return std::nullopt;
    return detail.toString();
}

// What ended a transfer early, set before the reply is aborted.
struct Transfer {
    QPointer<QNetworkReply> reply;
    bool timedOut = false;
    bool cancelled = false;
};

DetachedTask watchTimeout(std::shared_ptr<Transfer> transfer, std::chrono::milliseconds limit) {
    const std::shared_ptr<Clock> clock = Clock::current();
    co_await clock->sleep(limit);
    if (transfer->reply && transfer->reply->isRunning()) {
        transfer->timedOut = true;
        transfer->reply->abort();
    }
}

} // namespace

QUrl base() {
    const QUrl url(ServiceConfig::current().serviceUrl, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() ||
        url.hasFragment() || !url.path().endsWith(QLatin1String("api/")))
        return {};
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return url;
    if (scheme == QLatin1String("http") && isLoopbackHost(url.host()))
        return url;
    return {};
}

QString buildNumber() {
    const QString configured = ServiceConfig::current().buildNumber;
    return configured.isEmpty() ? QStringLiteral("36") : configured;
}

std::chrono::milliseconds timeout(const QString& path) {
    return path == QLatin1String("me") ? std::chrono::seconds(6) : std::chrono::seconds(25);
}

QString pathComponent(const QString& id) {
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

std::optional<QJsonValue> parseJson(const QByteArray& body) {
    // Wrapped in a list so that any JSON value, not only an object or a list, parses; exactly
    // one element means the body was exactly one value.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson("[" + body + "]", &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray array = document.array();
    if (array.size() != 1)
        return std::nullopt;
    return array.at(0);
}

QCoro::Task<ServiceResult<QByteArray>> send(QString path, QByteArray method,
                                            std::optional<QString> token,
                                            std::optional<QJsonObject> body,
                                            CancellationToken cancel) {
    const QUrl root = base();
    if (!root.isValid() || !staysBelowBase(path))
        co_return AccountIssue::message(AccountIssue::Message::invalidAddress);
    const QUrl url = root.resolved(QUrl(path, QUrl::StrictMode));

    QByteArray payload;
    if (body) {
        if (!writable(*body))
            co_return ServiceError::of(ServiceError::Kind::encoding);
        payload = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    }
    if (cancel.isCancelled())
        co_return ServiceError::of(ServiceError::Kind::cancelled);

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // The client keeps no state between calls: no cookies are stored or sent.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setRawHeader("X-Parvane-Build", buildNumber().toUtf8());
    request.setRawHeader("Accept", "application/json");
    if (token)
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    if (body)
        request.setRawHeader("Content-Type", "application/json");

    auto transfer = std::make_shared<Transfer>();
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        sendOnce(sharedNetwork(), request, method, body ? payload : QByteArray()),
        [](QNetworkReply* r) { r->deleteLater(); });
    transfer->reply = reply.get();

    CancellationRegistration onCancel = cancel.onCancel([transfer] {
        // Cancellation may come from another thread; the abort runs on the reply's own.
        if (QNetworkReply* r = transfer->reply)
            QMetaObject::invokeMethod(
                r,
                [transfer] {
                    if (transfer->reply && transfer->reply->isRunning()) {
                        transfer->cancelled = true;
                        transfer->reply->abort();
                    }
                },
                Qt::AutoConnection);
    });
    watchTimeout(transfer, timeout(path));

    co_await qCoro(reply.get()).waitForFinished(std::chrono::milliseconds(-1));
    onCancel = {};

    if (transfer->timedOut)
        co_return ServiceError::of(ServiceError::Kind::timeout);
    if (transfer->cancelled)
        co_return ServiceError::of(ServiceError::Kind::cancelled);

    const QNetworkReply::NetworkError error = reply->error();
    const int code = int(error);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        // No status line: the connection failed, or what came back was not HTTP.
        if (error == QNetworkReply::NoError || (code >= 300 && code < 400))
            co_return AccountIssue::message(AccountIssue::Message::invalidResponse);
        co_return ServiceError::ofTransport(error);
    }
    // A status arrived, but the connection broke before the reply was complete.
    if (code >= 1 && code < 100)
        co_return ServiceError::ofTransport(error);
    const int statusCode = status.toInt();
    // A success status whose body could not be read (a broken content coding, a protocol
    // failure) is not a usable reply.
    if (statusCode >= 200 && statusCode <= 299 && error != QNetworkReply::NoError)
        co_return AccountIssue::message(AccountIssue::Message::invalidResponse);

    const QByteArray content = reply->readAll();
    if (statusCode >= 200 && statusCode <= 299)
        co_return content;
    co_return AccountIssue::http(statusCode, textDetail(content));
}

} // namespace parvane::AccountAPI
