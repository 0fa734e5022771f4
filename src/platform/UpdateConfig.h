#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace parvane {

/// The settings of the software updater. The feed address is a build setting
/// (PARVANE_UPDATE_FEED_URL) that the environment variable of the same name overrides at run
/// time. The public key that verifies the feed and the packages is fixed at build time
/// (PARVANE_UPDATE_PUBLIC_KEY): the environment cannot change whose signature is trusted.
struct UpdateConfig {
    QString feedUrl;         ///< the signed release feed (https; http only on loopback)
    QByteArray publicKey;    ///< raw 32-byte Ed25519 key; empty when the build has none
    qint64 currentBuild = 0; ///< the running build number
    QString currentVersion;  ///< the running display version ("0.1.0")

    /// The build's values with the environment's feed override, read once per process. The
    /// build number is the one the service is told (`buildNumber()`), 0 when it is not a
    /// decimal number.
    static UpdateConfig fromBuild();
    /// The settings in force: the build's unless a test set others.
    static UpdateConfig current();
    /// Replaces the settings for the whole process (tests only); none restores the build's.
    static void overrideForTesting(std::optional<UpdateConfig> config);
};

} // namespace parvane
