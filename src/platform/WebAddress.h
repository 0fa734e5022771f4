#pragma once

#include <QUrl>

namespace parvane {

/// Whether a link may be opened in the browser: a valid absolute http or https address with a
/// host (scheme compared case-insensitively). "http:x" and "https:///path" have none.
bool isWebAddress(const QUrl& url);

} // namespace parvane
