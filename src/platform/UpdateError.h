#pragma once

#include <QString>

namespace parvane {

/// Why an update check or download stopped. The kinds are the updater's; the notices layer
/// shows its own texts for them. `detail` carries a version or a status where one helps.
class UpdateError {
public:
    enum class Kind {
        noKey,            ///< the build carries no public key, so nothing can be verified
        unsafeAddress,    ///< the feed or package address is not https (outside loopback)
        network,          ///< the connection failed, timed out or was dropped
        http,             ///< the server answered with an error status (`detail`)
        missingSignature, ///< the feed or the package carries no signature
        badSignature,     ///< the feed's signature does not verify
        malformed,        ///< the feed is not a usable release feed
        olderBuild,       ///< the feed offers a build older than the running one (`detail`)
        lengthMismatch,   ///< the package's size differs from what the feed says
        packageSignature, ///< the package's signature does not verify
        disk,             ///< the package could not be saved
        notOpened,        ///< the desktop could not be asked to open the package
        cancelled,        ///< the user stopped the download
    };

    explicit UpdateError(Kind kind, QString detail = {})
        : kind_(kind), detail_(std::move(detail)) {}

    Kind kind() const { return kind_; }
    const QString& detail() const { return detail_; }
    bool operator==(const UpdateError&) const = default;

private:
    Kind kind_;
    QString detail_;
};

} // namespace parvane
