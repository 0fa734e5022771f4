#pragma once

#include <QString>
#include <optional>

namespace parvane {

/// The service settings of this build. The service and relay addresses and the build number
/// come from the build (CMake cache values) and may be overridden at run time by the
/// environment variables PARVANE_SERVICE_URL, PARVANE_RELAY_URL and PARVANE_BUILD_NUMBER. The
/// offline-record values are build settings only: they must match the keys the service signs
/// offline grants with, and the environment cannot change them.
struct ServiceConfig {
    QString serviceUrl;  ///< the API base, ending in "api/"
    QString relayUrl;    ///< the interpretation relay's WebSocket address
    QString buildNumber; ///< sent as "X-Parvane-Build"
    /// The service's Ed25519 public key for offline grants, standard base64 of 32 raw bytes;
    /// empty when the build has none, and then no offline record ever verifies.
    QString offlineVerifyingKey;
    QString offlineMessageTag; ///< 19 ASCII characters ending in "|", the signed message's start
    QString offlineKeyPrefix;  ///< 16 ASCII characters mixed into the local sealing key

    /// The build's values with the environment's overrides, read once per process.
    static ServiceConfig fromBuild();

    /// The settings in force: the build's unless a test set others.
    static ServiceConfig current();
    /// Replaces the settings for the whole process (tests only); none restores the build's.
    static void overrideForTesting(std::optional<ServiceConfig> config);
};

} // namespace parvane
