/*
 * Filters links by validity, host and scheme, so that a mailto or file link is turned down.
 */
#include "platform/WebAddress.h"

namespace parvane {

bool isWebAddress(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme();
    return scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ||
           scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

} // namespace parvane
