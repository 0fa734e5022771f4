#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace parvane {

/// A failure while fetching or installing a language pack. Its description is in the words of
/// the pack service itself; the language layer shows its own texts for the kinds.
class PackError {
public:
    enum class Kind {
        unsafeAddress, ///< not https (outside loopback), or not a valid address
        network,       ///< the connection failed or was dropped
        http,          ///< the server answered with an error status
        tooLarge,      ///< the download is larger than announced
        checksum,      ///< the SHA-256 of the download differs from the catalog's
        archive,       ///< the archive is malformed or holds an unsafe member
        content,       ///< the unpacked folder is not a usable pack
        disk,          ///< a file or folder could not be written
        catalog,       ///< the catalog is malformed
        notOffered,    ///< the catalog offers no pack for this
        notRemovable,  ///< the pack belongs to an installed package
    };

    PackError(Kind kind, QString detail = {}) : kind_(kind), detail_(std::move(detail)) {}

    Kind kind() const { return kind_; }
    const QString& detail() const { return detail_; }
    QString description() const;

private:
    Kind kind_;
    QString detail_;
};

/// Where a pack comes from, as the catalog lists it.
struct PackSource {
    QUrl url;
    QByteArray sha256; ///< lower-case hexadecimal
    qint64 size = -1;  ///< bytes, or -1 when not announced
};

/// Whether a URL may be fetched: https anywhere, http only on loopback hosts.
bool isAllowedPackUrl(const QUrl& url);

/// Unpacks a tar archive (optionally gzip-compressed) into `destination`, which must exist and
/// be empty. Only plain files and folders are accepted: an absolute member name, a ".." part,
/// a link or a special file makes the whole archive refused, and nothing is left in
/// `destination` on failure. gzip data is decompressed by the system's `gzip -dc` run with a
/// fixed argument list; the tar format is read here.
std::optional<PackError> extractPackArchive(const QString& archive, const QString& destination);

/// Downloads, checks and installs one pack:
/// 1. downloads `source` into a fresh folder under `PackFolders::staging()`, reporting
///    `progress` from 0 to 0.95 as bytes arrive;
/// 2. refuses the file when its SHA-256 differs from `source.sha256`, or it grows past
///    `source.size`;
/// 3. unpacks it (`extractPackArchive`) and asks `validate` about the unpacked pack folder (the
///    archive's root, or its single top-level folder); a non-empty answer refuses the pack;
/// 4. moves the pack into `destination`, replacing an older copy only once the new one is
///    complete.
/// Whatever fails, an installed pack at `destination` stays as it was and the staging folder
/// is removed. Must be awaited on the thread of `network`.
QCoro::Task<std::optional<PackError>>
installPack(QNetworkAccessManager& network, PackSource source, QString destination,
            std::function<std::optional<QString>(const QString& folder)> validate,
            std::function<void(double)> progress);

/// Removes an installed pack folder (moved aside first, so a half-removed pack is never seen).
std::optional<PackError> removePack(const QString& folder);

} // namespace parvane
