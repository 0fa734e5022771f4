#pragma once

#include "platform/CancellationToken.h"
#include "platform/PackInstaller.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace parvane {

/// One pack the catalog offers.
struct PackEntry {
    enum class Kind { speech, translation };

    Kind kind = Kind::speech;
    QString id;                           ///< folder name of the installed pack
    QString locale;                       ///< speech: the BCP-47 locale it recognizes
    QList<QPair<QString, QString>> pairs; ///< translation: (source, target) codes it serves
    PackSource source;
};

/// What a catalog read gave.
struct PackCatalogResult {
    std::vector<PackEntry> packs;
    std::optional<PackError> error;
};

/// The index of downloadable speech and translation packs, a JSON document at a URL setting:
///
///     {"format": "ParvanePackCatalog", "version": 1, "packs": [
///       {"kind": "speech", "id": "fr-FR", "locale": "fr-FR", "url": "fr-FR.tar.gz",
///        "sha256": "<64 hex digits>", "size": 123456},
///       {"kind": "translation", "id": "apertium-eng-cat", "url": "…", "sha256": "…",
///        "pairs": [{"source": "en", "target": "ca"}, {"source": "ca", "target": "en"}]}]}
///
/// Pack URLs may be relative to the catalog's. The catalog's URL comes from the environment
/// variable PARVANE_PACK_CATALOG_URL, else the build setting of the same name; there is none by
/// default, and then only the installed packages' models exist. Outside loopback hosts only
/// https is used. Entries that are incomplete, name an unsafe id or an insecure URL are left out.
/// Lives on the main thread.
class PackCatalog {
public:
    explicit PackCatalog(std::optional<QUrl> url);

    /// The process-wide catalog at the configured URL.
    static PackCatalog& shared();
    /// The configured catalog URL, if any.
    static std::optional<QUrl> configuredUrl();
    /// Reads a catalog document; `base` resolves relative pack URLs.
    static PackCatalogResult parse(const QByteArray& document, const QUrl& base);

    std::optional<QUrl> url() const { return url_; }
    /// Points the catalog at another URL (or none) and forgets the kept read.
    void setUrl(std::optional<QUrl> url);
    /// The offered packs. A successful read is kept for five minutes unless `fresh`; a failed
    /// read is not kept. Without a URL: no packs and no error. When `cancel` fires the read is
    /// dropped at once and gives no packs and no error; the caller checks its token.
    QCoro::Task<PackCatalogResult> packs(bool fresh = false, CancellationToken cancel = {});

    /// Downloads, checks and installs `entry` into the data home, with progress 0…1, then has
    /// the recognizer or the translator look at their folders again.
    QCoro::Task<std::optional<PackError>> install(PackEntry entry,
                                                  std::function<void(double)> progress);

    /// The folder an entry is installed into.
    static QString destination(const PackEntry& entry);

    QNetworkAccessManager& network() { return *network_; }

private:
    std::optional<QUrl> url_;
    std::unique_ptr<QNetworkAccessManager> network_;
    std::optional<PackCatalogResult> cached_;
    qint64 cachedAt_ = 0;
};

} // namespace parvane
