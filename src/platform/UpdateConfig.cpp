#include "platform/UpdateConfig.h"

#include <mutex>

#ifndef PARVANE_UPDATE_FEED_URL_DEFAULT
#define PARVANE_UPDATE_FEED_URL_DEFAULT ""
#endif
#ifndef PARVANE_UPDATE_PUBLIC_KEY
#define PARVANE_UPDATE_PUBLIC_KEY ""
#endif
#ifndef PARVANE_UPDATE_BUILD_NUMBER
#define PARVANE_UPDATE_BUILD_NUMBER "36"
#endif
#ifndef PARVANE_VERSION
#define PARVANE_VERSION ""
#endif

namespace parvane {
namespace {

std::mutex configMutex;
std::optional<UpdateConfig> overridden;

// A decimal integer with an optional sign, within 64 bits; 0 otherwise.
qint64 buildFrom(const QString& text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? value : 0;
}

} // namespace

UpdateConfig UpdateConfig::fromBuild() {
    static const UpdateConfig build = [] {
        UpdateConfig config;
        const QByteArray feed = qgetenv("PARVANE_UPDATE_FEED_URL");
        config.feedUrl = feed.isEmpty() ? QString::fromUtf8(PARVANE_UPDATE_FEED_URL_DEFAULT)
                                        : QString::fromUtf8(feed);
        const QByteArray key = QByteArray::fromBase64(QByteArray(PARVANE_UPDATE_PUBLIC_KEY),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        config.publicKey = key.size() == 32 ? key : QByteArray();
        const QByteArray number = qgetenv("PARVANE_BUILD_NUMBER");
        config.currentBuild =
            buildFrom(number.isEmpty() ? QString::fromLatin1(PARVANE_UPDATE_BUILD_NUMBER)
                                       : QString::fromUtf8(number));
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
