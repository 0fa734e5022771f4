/*
 * Serves a release feed and its package from the same few members, so both follow `setRelease` and
 * `setPackage` from the next request on. The feed is built and signed anew for each request:
 * `document` embeds a signature of the package, and `withSignature` then signs the finished
 * document.
 */
#include "UpdatesSim.h"

namespace parvane::sim {
namespace {

// Numbered lines are added until the size is reached, then the overshoot is cut, giving exactly
// 262144 bytes, the same in each run.
QByteArray generatedPackage() {
    QByteArray bytes;
    bytes.reserve(256 * 1024);
    for (int i = 0; bytes.size() < 256 * 1024; ++i)
        bytes += "Parvane simulated package, block " + QByteArray::number(i) + "\n";
    return bytes.left(256 * 1024);
}

// Also escapes double quotes, which the feed's url attribute needs.
QString escaped(const QString& text) {
    return text.toHtmlEscaped();
}

} // namespace

// The routes capture `this`, so this object must exist for as long as `sim` answers requests.
UpdatesSim::UpdatesSim(ServiceSim& sim, const QByteArray& seed)
    : sim_(sim), signer_(seed.size() == 32 ? OfflineSigner(seed) : OfflineSigner()),
      package_(generatedPackage()) {
    sim.route("GET", QStringLiteral("updates/appcast.xml"), [this](SimRequest&) {
        return SimReply::text(200, signedFeed(), "application/rss+xml");
    });
    // Only the current name is found: after a change from version 2.0 to 2.1, "Parvane-2.0.deb"
    // gets 404.
    sim.route("GET", QStringLiteral("updates/{file}"), [this](SimRequest& request) {
        if (request.parameters.value(QStringLiteral("file")) != packageName())
            return SimReply::detail(404, QStringLiteral("Not Found"));
        return SimReply::text(200, package_, "application/vnd.debian.binary-package");
    });
}

// Leaves the package bytes alone; only their name and the feed change.
void UpdatesSim::setRelease(qint64 build, const QString& version, const QString& notes) {
    build_ = build;
    version_ = version;
    notes_ = notes;
}

QString UpdatesSim::packageName() const {
    return QStringLiteral("Parvane-%1.deb").arg(version_);
}

// Resolving keeps the base path only up to its last slash, so `apiUrl()` must end in one for
// "updates/" to land below it.
QUrl UpdatesSim::feedUrl() const {
    return sim_.apiUrl().resolved(QUrl(QStringLiteral("updates/appcast.xml")));
}

QUrl UpdatesSim::packageUrl() const {
    return sim_.apiUrl().resolved(QUrl(QStringLiteral("updates/") + packageName()));
}

// The length and signature describe the current `package_`, so a client can check the download
// against the feed.
QByteArray UpdatesSim::document() const {
    const QString xml =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<rss version=\"2.0\" "
            "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
            "  <channel>\n"
            "    <title>Parvane</title>\n"
            "    <item>\n"
            "      <title>Parvane %1</title>\n"
            "      <sparkle:version>%2</sparkle:version>\n"
            "      <sparkle:shortVersionString>%1</sparkle:shortVersionString>\n"
            "      <description>%3</description>\n"
            "      <enclosure url=\"%4\" length=\"%5\" "
            "type=\"application/vnd.debian.binary-package\" sparkle:edSignature=\"%6\"/>\n"
            "    </item>\n"
            "  </channel>\n"
            "</rss>\n")
            .arg(escaped(version_))
            .arg(build_)
            .arg(escaped(notes_))
            .arg(escaped(packageUrl().toString()))
            .arg(package_.size())
            .arg(QString::fromLatin1(sign(package_).toBase64()));
    return xml.toUtf8();
}

// Signature and length cover the document's bytes before the comment: for 1000 bytes it says
// "length: 1000", and a client verifies just those.
QByteArray UpdatesSim::withSignature(const QByteArray& document) const {
    return document + "<!-- sparkle-signatures:\nedSignature: " + sign(document).toBase64() +
           "\nlength: " + QByteArray::number(document.size()) + "\n-->\n";
}

} // namespace parvane::sim
