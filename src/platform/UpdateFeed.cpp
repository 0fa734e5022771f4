/*
 * Verifies a signed release feed and picks the newest usable release from it. signedDocument()
 * cuts off the trailing signature comment and checks it against the bytes before it; only the
 * document it returns reaches the XML reader in read(), which gathers one item at a time and
 * judges it at its end tag. Rejected items are merely remembered, so they shape the error only
 * when no item is usable. A package's own signature is decoded and measured here, not checked
 * against a package.
 */
#include "platform/UpdateFeed.h"

#include "platform/Crypto.h"

#include <QHostAddress>
#include <QXmlStreamReader>

namespace parvane::UpdateFeed {
namespace {

constexpr char signatureMarker[] = "<!-- sparkle-signatures:";

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // QHostAddress parses literal addresses only and is null for a name, so no host name but
    // "localhost" counts as loopback and no lookup is made.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Splits the feed into the signed document and its signature; the comment must be the last
// thing in the feed, and its length must cover exactly the document before it.
Result<QByteArray, UpdateError> signedDocument(const QByteArray& feed,
                                               const QByteArray& publicKey) {
    // The last marker counts, so the same text earlier in the document stays part of the signed
    // bytes.
    const qsizetype marker = feed.lastIndexOf(signatureMarker);
    if (marker < 0)
        return UpdateError(UpdateError::Kind::missingSignature);
    const qsizetype close = feed.indexOf("-->", marker);
    if (close < 0 || !feed.mid(close + 3).trimmed().isEmpty())
        return UpdateError(UpdateError::Kind::malformed);
    QByteArray signature;
    // No document has size -1, so a missing or unreadable length line fails the comparison below
    // as badSignature.
    qint64 length = -1;
    // sizeof counts the marker's terminating null, hence the -1 in the start and the +1 in the
    // length: the body is exactly what lies between the marker and "-->".
    const QByteArray body = feed.mid(marker + qsizetype(sizeof signatureMarker) - 1,
                                     close - marker - qsizetype(sizeof signatureMarker) + 1);
    for (const QByteArray& rawLine : body.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith("edSignature:")) {
            // Undecodable base64 gives an empty array, which is reported as missingSignature, not
            // badSignature.
            signature = QByteArray::fromBase64(line.mid(12).trimmed(),
                                               QByteArray::AbortOnBase64DecodingErrors);
        } else if (line.startsWith("length:")) {
            bool ok = false;
            length = line.mid(7).trimmed().toLongLong(&ok);
            if (!ok)
                length = -1;
        }
    }
    if (signature.isEmpty())
        return UpdateError(UpdateError::Kind::missingSignature);
    const QByteArray document = feed.left(marker);
    if (length != document.size() || !Crypto::ed25519Verify(publicKey, document, signature))
        return UpdateError(UpdateError::Kind::badSignature);
    return document;
}

QString sparkle(const QXmlStreamAttributes& attributes, const char* name) {
    return attributes.value(QLatin1String(sparkleNamespace), QLatin1String(name)).toString();
}

// An item while its elements are still being read. The flag is needed because 0 is both the
// default build and a number the feed may state.
struct ParsedItem {
    UpdateItem item;
    bool hasBuild = false;
    bool hasEnclosure = false;
};

std::optional<qint64> number(const QString& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// A build given as an element wins over this attribute in either order: an earlier element has set
// hasBuild, and a later readable one overwrites the value.
void readEnclosure(const QXmlStreamAttributes& attributes, ParsedItem& parsed) {
    UpdateItem& item = parsed.item;
    item.url = QUrl(attributes.value(QLatin1String("url")).toString(), QUrl::StrictMode);
    // A missing or unreadable length becomes 0, which read() treats as an incomplete item.
    item.length = number(attributes.value(QLatin1String("length")).toString()).value_or(0);
    item.signature = QByteArray::fromBase64(sparkle(attributes, "edSignature").toLatin1(),
                                            QByteArray::AbortOnBase64DecodingErrors);
    if (const std::optional<qint64> build = number(sparkle(attributes, "version"));
        build && !parsed.hasBuild) {
        item.build = *build;
        parsed.hasBuild = true;
    }
    if (const QString version = sparkle(attributes, "shortVersionString");
        !version.isEmpty() && item.version.isEmpty())
        item.version = version;
    parsed.hasEnclosure = true;
}

} // namespace

bool isAllowedAddress(const QUrl& url) {
    // An address carrying a user name or password is refused even over https.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

Result<UpdateItem, UpdateError> read(const QByteArray& feed, const QByteArray& publicKey) {
    if (publicKey.size() != 32)
        return UpdateError(UpdateError::Kind::noKey);
    Result<QByteArray, UpdateError> document = signedDocument(feed, publicKey);
    if (!document)
        return document.error();

    QXmlStreamReader xml(document.value());
    std::optional<UpdateItem> newest;
    bool sawUnsafe = false;
    bool sawUnsigned = false;
    std::optional<ParsedItem> current;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.name();
            const bool plain = xml.namespaceUri().isEmpty();
            const bool ofSparkle = xml.namespaceUri() == QLatin1String(sparkleNamespace);
            if (plain && name == u"item") {
                current.emplace();
            } else if (current && plain && name == u"title") {
                // This reads up to the matching end tag, so nested markup is folded into the text
                // and its elements never reach this loop.
                current->item.title = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (current && plain && name == u"description") {
                current->item.notes =
                    xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            } else if (current && ofSparkle && name == u"version") {
                // Here a child element is an error by default, which ends the loop and makes the
                // feed malformed; text that is not a number just leaves the build as it was.
                if (const std::optional<qint64> build = number(xml.readElementText())) {
                    current->item.build = *build;
                    current->hasBuild = true;
                }
            } else if (current && ofSparkle && name == u"shortVersionString") {
                current->item.version = xml.readElementText().trimmed();
            } else if (current && plain && name == u"enclosure") {
                readEnclosure(xml.attributes(), *current);
            }
        } else if (token == QXmlStreamReader::EndElement && current && xml.name() == u"item" &&
                   xml.namespaceUri().isEmpty()) {
            const UpdateItem& item = current->item;
            // An incomplete item is dropped without setting either flag, so a feed of nothing else
            // ends as malformed.
            if (!current->hasBuild || !current->hasEnclosure || item.length <= 0) {
                current.reset();
                continue;
            }
            if (!isAllowedAddress(item.url)) {
                sawUnsafe = true;
            } else if (item.signature.size() != 64) {
                sawUnsigned = true;
            } else if (!newest || item.build > newest->build) {
                newest = item;
            }
            current.reset();
        }
    }
    // A parse error also ends the loop, and it discards an item already found.
    if (xml.hasError())
        return UpdateError(UpdateError::Kind::malformed);
    if (newest) {
        // Without a display version the build number stands in, so build 42 is shown as "42".
        if (newest->version.isEmpty())
            newest->version = QString::number(newest->build);
        return *newest;
    }
    // When both kinds of rejected item occurred, the unsafe address is the one reported.
    if (sawUnsafe)
        return UpdateError(UpdateError::Kind::unsafeAddress);
    if (sawUnsigned)
        return UpdateError(UpdateError::Kind::missingSignature);
    return UpdateError(UpdateError::Kind::malformed);
}

} // namespace parvane::UpdateFeed
