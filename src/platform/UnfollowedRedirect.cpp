/*
 * Works out from a reply's status and headers where a redirect that was not followed pointed,
 * trying Qt's parsed target before the raw header.
 */
#include "platform/UnfollowedRedirect.h"

#include <QNetworkReply>

namespace parvane {

std::optional<QUrl> unfollowedRedirect(const QNetworkReply& reply) {
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || status.toInt() < 300 || status.toInt() > 399)
        return std::nullopt;
    QUrl target = reply.attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (target.isEmpty() && reply.hasRawHeader("Location"))
        target = QUrl::fromEncoded(reply.rawHeader("Location"));
    if (target.isEmpty())
        return std::nullopt;
    // A relative target such as "/b" keeps the reply's scheme and host.
    return reply.url().resolved(target);
}

} // namespace parvane
