#pragma once

#include "platform/Result.h"
#include "platform/UpdateError.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace parvane {

/// One release offered by the feed.
struct UpdateItem {
    qint64 build = 0;     ///< "sparkle:version", compared with the running build
    QString version;      ///< "sparkle:shortVersionString", the display version
    QString title;        ///< the item's title
    QString notes;        ///< the item's description, shown as plain text
    QUrl url;             ///< the enclosure's package address
    qint64 length = 0;    ///< the enclosure's exact size in bytes
    QByteArray signature; ///< the enclosure's 64-byte Ed25519 signature of the package

    bool operator==(const UpdateItem&) const = default;
};

/// The signed release feed: an RSS 2.0 "appcast" whose items carry the Sparkle attributes
/// (version, short version, and an enclosure with url, length and edSignature), followed by
/// one trailing comment that signs the whole document before it:
///
///     <!-- sparkle-signatures:
///     edSignature: <base64 of the Ed25519 signature>
///     length: <bytes signed>
///     -->
///
/// Release tooling that writes signed appcasts produces this form.
namespace UpdateFeed {

inline constexpr char sparkleNamespace[] = "http://www.andymatuschak.org/xml-namespaces/sparkle";

/// Whether an address may be fetched: https anywhere, http only on loopback hosts.
bool isAllowedAddress(const QUrl& url);

/// Checks the feed's signature under `publicKey` and gives the newest item (the highest build)
/// whose enclosure is complete and at an allowed address. The signature is checked before
/// anything of the document is read.
Result<UpdateItem, UpdateError> read(const QByteArray& feed, const QByteArray& publicKey);

} // namespace UpdateFeed

} // namespace parvane
