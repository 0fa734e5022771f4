/*
 * Builds the updater's settings once from compile-time macros and one environment variable, with a
 * mutex-guarded override that current() prefers. The built values sit in a function-local static,
 * so changing the environment after the first call has no effect.
 */
#include "platform/UpdateConfig.h"

#include "platform/BuildNumber.h"

#include <mutex>

#ifndef PARVANE_UPDATE_FEED_URL_DEFAULT
#define PARVANE_UPDATE_FEED_URL_DEFAULT ""
#endif
#ifndef PARVANE_UPDATE_PUBLIC_KEY
#define PARVANE_UPDATE_PUBLIC_KEY ""
#endif
#ifndef PARVANE_VERSION
#define PARVANE_VERSION ""
#endif

namespace parvane {
namespace {

std::mutex configMutex;
std::optional<UpdateConfig> overridden;

} // namespace

UpdateConfig UpdateConfig::fromBuild() {
    static const UpdateConfig build = [] {
        UpdateConfig config;
        const QByteArray feed = qgetenv("PARVANE_UPDATE_FEED_URL");
        // A variable that is set but empty counts as unset.
        config.feedUrl = feed.isEmpty() ? QString::fromUtf8(PARVANE_UPDATE_FEED_URL_DEFAULT)
                                        : QString::fromUtf8(feed);
        // Bad base64 decodes to an empty array, so a malformed key and one of the wrong length
        // both end as no key.
        const QByteArray key = QByteArray::fromBase64(QByteArray(PARVANE_UPDATE_PUBLIC_KEY),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        config.publicKey = key.size() == 32 ? key : QByteArray();
        config.currentBuild = buildNumberValue(buildNumber());
        config.currentVersion = QString::fromUtf8(PARVANE_VERSION);
        return config;
    }();
    return build;
}

UpdateConfig UpdateConfig::current() {
    {
        std::lock_guard lock(configMutex);
        if (overridden)
            return *overridden;
    }
    return fromBuild();
}

void UpdateConfig::overrideForTesting(std::optional<UpdateConfig> config) {
    std::lock_guard lock(configMutex);
    overridden = std::move(config);
}

} // namespace parvane
