/*
 * Fetches a JSON index of downloadable speech and translation packs, keeps the last good read in
 * memory for a short time, and installs a chosen entry. A read passes the address check, a
 * coroutine that sleeps between network signals, and a parser that drops unusable entries one by
 * one. An install hands the entry's source, its target folder and a check suited to its kind to
 * `installPack`, then has the matching engine rescan. Failures travel as `PackError` values, while
 * a cancelled read looks like an empty catalog, so callers must consult their own token.
 */
#include "language/PackCatalog.h"

#include "platform/Clock.h"
#include "platform/PackFolders.h"
#include "platform/SpeechModels.h"
#include "platform/SpeechRecognizer.h"
#include "platform/TranslationApertium.h"
#include "platform/TranslationService.h"
#include "platform/UnfollowedRedirect.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QRegularExpression>
#include <cmath>

namespace parvane {

namespace {

// 300,000 milliseconds, measured on the clock's uptime, so a change of the calendar time does not
// affect the age of a read.
constexpr qint64 cacheMs = 5 * 60 * 1000;
// 4 × 1,048,576 = 4,194,304 bytes.
constexpr qint64 largestCatalog = 4 << 20;

bool isSha256(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-fA-F]{64}$"));
    return pattern.match(text).hasMatch();
}

// None means that the folder is accepted; a returned text is the reason for refusing it. The
// translation check below follows the same convention.
std::optional<QString> validateSpeech(const QString& folder, const QString& locale) {
    const auto model = SpeechModels::readPack(folder);
    if (!model)
        return QStringLiteral("The folder has no usable pack.json and model files.");
    // The install folder is named after the catalog entry's locale, so a pack that declares
    // another one would end up under the wrong language.
    if (model->locale != locale)
        return QStringLiteral("The pack is for %1, not %2.").arg(model->locale, locale);
    return std::nullopt;
}

// One mode whose pipeline cannot be built refuses the whole pack, and so does a pack without any
// mode file.
std::optional<QString> validateTranslation(const QString& folder) {
    const QDir modes(folder + QStringLiteral("/modes"));
    int usable = 0;
    for (const QString& file : modes.entryList({QStringLiteral("*.mode")}, QDir::Files)) {
        ApertiumMode mode;
        // Cuts the five characters of ".mode": "eng-cat.mode" becomes "eng-cat".
        mode.name = file.chopped(5);
        mode.file = modes.filePath(file);
        mode.dataFolder = folder;
        mode.userPack = true;
        QString error;
        if (!ApertiumModes::pipeline(mode, &error))
            return QStringLiteral("%1: %2").arg(file, error);
        ++usable;
    }
    if (usable == 0)
        return QStringLiteral("The pack has no translation modes.");
    return std::nullopt;
}

} // namespace

PackCatalog::PackCatalog(std::optional<QUrl> url)
    : url_(std::move(url)), network_(std::make_unique<QNetworkAccessManager>()) {}

// The configured address is read once, at the first call. A later change of the environment has no
// effect on this object; `setUrl` does.
PackCatalog& PackCatalog::shared() {
    static PackCatalog catalog(configuredUrl());
    return catalog;
}

std::optional<QUrl> PackCatalog::configuredUrl() {
    QString text = qEnvironmentVariable("PARVANE_PACK_CATALOG_URL");
#ifdef PARVANE_PACK_CATALOG_URL_DEFAULT
    if (text.isEmpty())
        text = QStringLiteral(PARVANE_PACK_CATALOG_URL_DEFAULT);
#endif
    // Trimming comes after the choice of the default, so a variable that holds only spaces is not
    // replaced by the build's address and ends as no catalog at all.
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return QUrl(text);
}

PackCatalogResult PackCatalog::parse(const QByteArray& document, const QUrl& base) {
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(document, &parseError);
    if (!json.isObject())
        return {{}, PackError(PackError::Kind::catalog, parseError.errorString())};
    const QJsonObject root = json.object();
    // A wrong header fails the whole document, unlike a bad entry, which is only skipped. `toInt`
    // gives 0 for a missing version, for the string "1" and for 1.5, so each of these is refused.
    if (root.value(QStringLiteral("format")).toString() != QLatin1String("ParvanePackCatalog") ||
        root.value(QStringLiteral("version")).toInt() != 1 ||
        !root.value(QStringLiteral("packs")).isArray())
        return {{},
                PackError(PackError::Kind::catalog,
                          QStringLiteral("It is not a version 1 Parvane pack catalog."))};
    PackCatalogResult result;
    for (const QJsonValue& value : root.value(QStringLiteral("packs")).toArray()) {
        const QJsonObject object = value.toObject();
        PackEntry entry;
        const QString kind = object.value(QStringLiteral("kind")).toString();
        entry.id = object.value(QStringLiteral("id")).toString();
        const QString sha = object.value(QStringLiteral("sha256")).toString();
        // A relative "fr-FR.tar.gz" takes the place of the last path segment of the base, while an
        // absolute address stays as it is.
        const QUrl url = base.resolved(QUrl(object.value(QStringLiteral("url")).toString()));
        // The id must be fit to serve as a folder name. The address is also tested for emptiness
        // in its raw form, because an empty reference resolves to the base itself and would pass
        // as a pack address.
        if (!PackFolders::isPlainName(entry.id) || entry.id.startsWith(QLatin1Char('.')) ||
            !isSha256(sha) || object.value(QStringLiteral("url")).toString().isEmpty() ||
            !isAllowedPackUrl(url))
            continue;
        entry.source.url = url;
        // Hex digits are accepted in either case and stored in lower case, so later comparisons
        // have one spelling to deal with.
        entry.source.sha256 = sha.toLower().toLatin1();
        // An announced size caps the download, so a number that is no byte count (a fraction,
        // below zero, beyond the 64-bit range, not finite) rejects the entry rather than
        // dropping the cap.
        entry.source.size = -1;
        // The size stays -1, meaning not announced, when the member is absent or is not a number.
        if (const QJsonValue size = object.value(QStringLiteral("size")); size.isDouble()) {
            const double bytes = size.toDouble();
            // 9223372036854775808 is 2^63, the first value too large for `qint64`; converting it
            // or anything above would be undefined. 123456 passes, 1.5 and -1 drop the entry.
            if (!std::isfinite(bytes) || bytes < 0 || bytes >= 9223372036854775808.0 ||
                std::trunc(bytes) != bytes)
                continue;
            entry.source.size = qint64(bytes);
        }
        if (kind == QLatin1String("speech")) {
            entry.kind = PackEntry::Kind::speech;
            entry.locale = SpeechModels::localeFromFolderName(
                object.value(QStringLiteral("locale")).toString());
            if (entry.locale.isEmpty())
                continue;
        } else if (kind == QLatin1String("translation")) {
            entry.kind = PackEntry::Kind::translation;
            // A pair lacking either code is dropped alone; the entry goes only when no complete
            // pair remains.
            for (const QJsonValue& pair : object.value(QStringLiteral("pairs")).toArray()) {
                const QString source = pair.toObject().value(QStringLiteral("source")).toString();
                const QString target = pair.toObject().value(QStringLiteral("target")).toString();
                if (!source.isEmpty() && !target.isEmpty())
                    entry.pairs.append({source, target});
            }
            if (entry.pairs.isEmpty())
                continue;
        } else {
            continue;
        }
        // Entries keep the order of the document, and repeated ids are not merged.
        result.packs.push_back(entry);
    }
    return result;
}

void PackCatalog::setUrl(std::optional<QUrl> url) {
    url_ = std::move(url);
    // The kept read does not record which address it came from, so it cannot outlive a change of
    // address.
    cached_.reset();
}

QCoro::Task<PackCatalogResult> PackCatalog::packs(bool fresh, CancellationToken cancel) {
    if (!url_ || cancel.isCancelled())
        co_return PackCatalogResult{};
    const qint64 now = Clock::current()->uptime().count();
    // `fresh` skips only this test: a successful fresh read still replaces the kept one. At an age
    // of exactly five minutes the catalog is read again.
    if (!fresh && cached_ && now - cachedAt_ < cacheMs)
        co_return PackCatalogResult(*cached_); // a copy: co_return would move from the cache
    if (!isAllowedPackUrl(*url_))
        co_return PackCatalogResult{
            {}, PackError(PackError::Kind::unsafeAddress, url_->toDisplayString())};
    QNetworkRequest request(*url_);
    // Redirects are followed unless they lead from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    // Thirty seconds without any data abort the transfer; the reply then finishes with an error,
    // which ends the loop below.
    request.setTransferTimeout(30000);
    // Replies are deleted through the event loop: Qt may still refer to them from its own code.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        network_->get(request), [](QNetworkReply* r) { r->deleteLater(); });
    // Declared after the reply and before the cancellation registration, so on every exit the
    // registration goes first, then this object with its signal connections, then the reply.
    auto wakeup = std::make_unique<SpeechWakeup>();
    SpeechWakeup* wake = wakeup.get();
    QObject::connect(reply.get(), &QNetworkReply::finished, wake, [wake] { wake->wake(); });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, wake, [wake] { wake->wake(); });
    // The callback may run on another thread: it only wakes the loop, which aborts here.
    const CancellationRegistration cancelled = cancel.onCancel([wake] { wake->wake(); });
    // A wakeup does not say what caused it, so each round tests the conditions anew.
    while (!reply->isFinished()) {
        if (cancel.isCancelled()) {
            reply->abort();
            co_return PackCatalogResult{};
        }
        // Nothing is read before the end, so the bytes waiting are all that has arrived. Testing
        // here stops an oversized answer while it is still coming in.
        if (reply->bytesAvailable() > largestCatalog) {
            reply->abort();
            co_return PackCatalogResult{
                {}, PackError(PackError::Kind::catalog, QStringLiteral("It is too large."))};
        }
        co_await wake->wait();
    }
    if (reply->error() != QNetworkReply::NoError) {
        // A redirect Qt would not follow (to a file, to data in the address) is refused.
        if (const std::optional<QUrl> target = unfollowedRedirect(*reply);
            target && !isAllowedPackUrl(*target))
            co_return PackCatalogResult{{}, PackError(PackError::Kind::unsafeAddress)};
        // Without an HTTP answer the attribute is missing and reads as 0, so the failure is
        // reported as a network error.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 400)
            co_return PackCatalogResult{
                {}, PackError(PackError::Kind::http, QStringLiteral("HTTP %1").arg(status))};
        co_return PackCatalogResult{{}, PackError(PackError::Kind::network, reply->errorString())};
    }
    // The read is bounded as well, because the last data may arrive together with the end of the
    // reply, when the loop makes no further size test. The reply's address is the one reached
    // after redirects, so relative pack addresses resolve against the place that really served the
    // document.
    PackCatalogResult result = parse(reply->read(largestCatalog + 1), reply->url());
    if (!result.error) {
        cached_ = result;
        // The age counts from the end of the read, not from its start. A failed read changes
        // neither field, so an earlier success goes on serving until it expires.
        cachedAt_ = Clock::current()->uptime().count();
    }
    co_return result;
}

// Two speech entries for the same locale share one folder whatever their ids; translation packs
// are told apart by id.
QString PackCatalog::destination(const PackEntry& entry) {
    return (entry.kind == PackEntry::Kind::speech ? PackFolders::speech()
                                                  : PackFolders::translation()) +
           QLatin1Char('/') + (entry.kind == PackEntry::Kind::speech ? entry.locale : entry.id);
}

// Uses this object's network manager across the wait, so the catalog must outlive the task.
QCoro::Task<std::optional<PackError>> PackCatalog::install(PackEntry entry,
                                                           std::function<void(double)> progress) {
    const bool speech = entry.kind == PackEntry::Kind::speech;
    const QString locale = entry.locale;
    auto validate = [speech, locale](const QString& folder) {
        return speech ? validateSpeech(folder, locale) : validateTranslation(folder);
    };
    auto error = co_await installPack(*network_, entry.source, destination(entry), validate,
                                      std::move(progress));
    // Runs after a failure too, and only once the installer has returned, so the engine's view
    // matches what is in the folders by then.
    if (speech)
        SpeechRecognizer::current()->rescan();
    else
        TranslationService::current()->rescan();
    co_return error;
}

} // namespace parvane
