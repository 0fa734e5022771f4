/*
 * Builds the service settings once from compiled-in values and the environment, and lets a test
 * put others in their place. `current` is the way in: it returns the override when one is set,
 * else the result of `fromBuild`. Both return copies, so a caller's settings stay as they were
 * when an override is later set or cleared.
 */
#include "account/ServiceConfig.h"

#include "platform/BuildNumber.h"

#include <QByteArray>
#include <mutex>

// The build passes these in; the fallbacks keep a build without them usable.
#ifndef PARVANE_SERVICE_URL_DEFAULT
#define PARVANE_SERVICE_URL_DEFAULT "https://service.parvane.app/api/"
#endif
#ifndef PARVANE_RELAY_URL_DEFAULT
#define PARVANE_RELAY_URL_DEFAULT "wss://service.parvane.app/ws/relay"
#endif
#ifndef PARVANE_OFFLINE_VERIFYING_KEY
#define PARVANE_OFFLINE_VERIFYING_KEY ""
#endif
#ifndef PARVANE_OFFLINE_MESSAGE_TAG
#define PARVANE_OFFLINE_MESSAGE_TAG "parvane-offline-v1|"
#endif
#ifndef PARVANE_OFFLINE_KEY_PREFIX
#define PARVANE_OFFLINE_KEY_PREFIX "parvane.offline."
#endif

namespace parvane {
namespace {

// Guards `overridden`, which any thread may read through `current`.
std::mutex configMutex;
std::optional<ServiceConfig> overridden;

QString fromEnvironment(const char* name, const char* fallback) {
    const QByteArray value = qgetenv(name);
    // A variable set to nothing counts as unset and gives the fallback.
    return value.isEmpty() ? QString::fromUtf8(fallback) : QString::fromUtf8(value);
}

} // namespace

ServiceConfig ServiceConfig::fromBuild() {
    // The first call fills this static, and C++ makes concurrent first calls wait for it; later
    // changes to the environment have no effect.
    static const ServiceConfig build = [] {
        ServiceConfig config;
        config.serviceUrl = fromEnvironment("PARVANE_SERVICE_URL", PARVANE_SERVICE_URL_DEFAULT);
        config.relayUrl = fromEnvironment("PARVANE_RELAY_URL", PARVANE_RELAY_URL_DEFAULT);
        config.buildNumber = parvane::buildNumber();
        config.offlineVerifyingKey = QString::fromLatin1(PARVANE_OFFLINE_VERIFYING_KEY);
        config.offlineMessageTag = QString::fromLatin1(PARVANE_OFFLINE_MESSAGE_TAG);
        config.offlineKeyPrefix = QString::fromLatin1(PARVANE_OFFLINE_KEY_PREFIX);
        return config;
    }();
    return build;
}

ServiceConfig ServiceConfig::current() {
    {
        std::lock_guard lock(configMutex);
        if (overridden)
            return *overridden;
    }
    return fromBuild();
}

void ServiceConfig::overrideForTesting(std::optional<ServiceConfig> config) {
    std::lock_guard lock(configMutex);
    overridden = std::move(config);
}

} // namespace parvane
