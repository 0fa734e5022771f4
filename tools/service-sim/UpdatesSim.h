#pragma once

#include "OfflineSigner.h"
#include "ServiceSim.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace parvane::sim {

/// The simulator's software-update server: a signed release feed at GET "updates/appcast.xml"
/// and its package at GET "updates/<file name>", both below the service base. It signs with its
/// own Ed25519 key (a test setting: a seed given to it, or a fresh random key), never with the
/// key of a real build; a client must be given `publicKeyBase64()` to trust it.
class UpdatesSim {
public:
    /// Installs the routes on `sim`, which must outlive their use. A seed of 32 bytes fixes the
    /// key; anything else gives a fresh random key.
    explicit UpdatesSim(ServiceSim& sim, const QByteArray& seed = {});

    QByteArray publicKey() const { return signer_.publicKey(); }
    QString publicKeyBase64() const { return signer_.publicKeyBase64(); }
    QByteArray seed() const { return signer_.seed(); }

    /// The release offered; by default build 2, version "2.0" with short notes.
    void setRelease(qint64 build, const QString& version, const QString& notes);
    qint64 build() const { return build_; }
    /// The package's bytes; by default 256 KiB of generated content.
    void setPackage(const QByteArray& bytes) { package_ = bytes; }
    const QByteArray& package() const { return package_; }
    /// The package's file name in its address ("Parvane-2.0.deb").
    QString packageName() const;

    QUrl feedUrl() const;
    QUrl packageUrl() const;

    /// The feed document without its signing comment, for the package at `packageUrl`.
    QByteArray document() const;
    /// The feed as served: `document()` followed by its signing comment.
    QByteArray signedFeed() const { return withSignature(document()); }
    /// Any document followed by a signing comment made with this key.
    QByteArray withSignature(const QByteArray& document) const;
    /// The 64-byte signature of `bytes` with this key.
    QByteArray sign(const QByteArray& bytes) const { return signer_.sign(bytes); }

private:
    ServiceSim& sim_;
    OfflineSigner signer_;
    qint64 build_ = 2;
    QString version_ = QStringLiteral("2.0");
    QString notes_ = QStringLiteral("Faster captions.\nA clearer feedback page.");
    QByteArray package_;
};

} // namespace parvane::sim
