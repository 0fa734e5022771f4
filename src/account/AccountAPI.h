#pragma once

#include "account/ServiceError.h"
#include "platform/CancellationToken.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>
#include <type_traits>

namespace parvane {

/// The client of the service's HTTP API: JSON requests below one base address, one request
/// and one reply per call, nothing cached, retried or queued. Any number of calls may run at
/// once, from any thread with an event loop.
namespace AccountAPI {

/// The API base from the service setting: an https address whose path ends in "api/" (plain
/// http is accepted only on loopback hosts). Invalid when the setting is not such an address;
/// every call then fails with the invalid-address issue.
QUrl base();

/// The build number sent with every call: the one in force (`ServiceConfig`), "36" when a test
/// set an empty one.
QString buildNumber();

/// The time-out of a call: 6 s for exactly "me", 25 s for every other path.
std::chrono::milliseconds timeout(const QString& path);

/// An id issued by the service made safe to place as one path segment ("feedback/" +
/// pathComponent(id)): every character but the unreserved ones is percent-encoded. Ids that
/// are "." or ".." cannot be a segment; a call with such a path fails with the
/// invalid-address issue rather than reaching another endpoint.
QString pathComponent(const QString& id);

/// The whole body of a 2xx reply, or the failure. `path` is relative to `base()` without a
/// leading "/", with its query if any ("feedback?offset=20"). With a token the call carries
/// "Authorization: Bearer <token>"; with a body it carries the body as JSON. Redirects are
/// never followed: a 3xx is a failure like any other status outside 200-299, so the token
/// never reaches another address. Cancelling `cancel` ends the transfer with a cancellation.
QCoro::Task<ServiceResult<QByteArray>> send(QString path, QByteArray method = "GET",
                                            std::optional<QString> token = std::nullopt,
                                            std::optional<QJsonObject> body = std::nullopt,
                                            CancellationToken cancel = {});

/// Parses a reply body as one JSON value of any kind (an object, a list, a text, a number,
/// true/false or null); none when it is not JSON, the empty body included.
std::optional<QJsonValue> parseJson(const QByteArray& body);

template <typename T> struct IsOptional : std::false_type {};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type { using Value = T; };

/// Decodes a 2xx reply body as `T` (a record with `fromJson`); a `std::optional<Record>`
/// decodes JSON null as none.
template <typename T> ServiceResult<T> decode(const QByteArray& body) {
    const std::optional<QJsonValue> json = parseJson(body);
    if (!json)
        return ServiceError::of(ServiceError::Kind::decoding);
    if constexpr (IsOptional<T>::value) {
        if (json->isNull())
            return T(std::nullopt);
        auto value = IsOptional<T>::Value::fromJson(*json);
        if (!value)
            return ServiceError::of(ServiceError::Kind::decoding);
        return T(std::move(*value));
    } else {
        auto value = T::fromJson(*json);
        if (!value)
            return ServiceError::of(ServiceError::Kind::decoding);
        return std::move(*value);
    }
}

/// One service call decoded as `T`; see `send`.
template <typename T>
QCoro::Task<ServiceResult<T>>
request(QString path, QByteArray method = "GET", std::optional<QString> token = std::nullopt,
        std::optional<QJsonObject> body = std::nullopt, CancellationToken cancel = {}) {
    ServiceResult<QByteArray> reply = co_await send(
        std::move(path), std::move(method), std::move(token), std::move(body), std::move(cancel));
    if (!reply)
        co_return reply.error();
    co_return decode<T>(reply.value());
}

} // namespace AccountAPI

} // namespace parvane
