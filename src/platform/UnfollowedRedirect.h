#pragma once

#include <QUrl>
#include <optional>

class QNetworkReply;

namespace parvane {

/// Where a finished reply that ended on a redirect pointed, resolved against the reply's own
/// address; none when it did not end on one. Qt stops by itself at a redirect to an address it
/// cannot fetch over the network (a file on this computer, data in the address) before anyone
/// is asked, and the reply ends with the redirect's status; a caller that refuses addresses
/// reports such a redirect as a refused address, not as the server's error status.
std::optional<QUrl> unfollowedRedirect(const QNetworkReply& reply);

} // namespace parvane
