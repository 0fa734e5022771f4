/*
 * Answers what the device can do for a language or a pair by joining two sources: the installed
 * models, asked of the current recognizer or translator, and the packs the catalog offers. In the
 * merged lists installed entries come first, and a pair is sought among the installed ones before
 * the catalog is read. The search for a pair collects the known languages, ranks them for each
 * side by closeness to the requested code, then probes the combinations one by one. Installing a
 * pack matches codes by the same test as the status query, so the two agree on which pack fits a
 * pair.
 */
#include "language/LocalAssets.h"

#include "language/LocalLanguageStore.h"
#include "language/PackCatalog.h"
#include "platform/Locale.h"
#include "workspace/InterfaceText.h"

#include <algorithm>

namespace parvane::LocalAssets {

namespace {

// Whether a catalog pack's language code serves the requested code: the same maximal
// identifier, or the pack names no region and the language and script agree.
bool serves(const QString& packCode, const QString& code) {
    if (Locale::maximalIdentifier(packCode) == Locale::maximalIdentifier(code))
        return true;
    // A bare pack code such as "en" expands to a single region, so the test above would turn down
    // a request for "en-GB". Comparing the language and script keys ("en-Latn" on both sides) lets
    // it serve that region too. A pack code with a separator in either style stays bound to the
    // exact match.
    return !packCode.contains(QLatin1Char('-')) && !packCode.contains(QLatin1Char('_')) &&
           LocalLanguageStore::key(packCode) == LocalLanguageStore::key(code);
}

// Keeps the order of first appearance, so installed codes added earlier stay in front. Codes are
// compared as plain strings: "en" and "en-US" both stay, and a caller that wants one entry per
// language has to expand them first.
void appendNew(QStringList& list, const QString& code) {
    if (!code.isEmpty() && !list.contains(code))
        list.append(code);
}

} // namespace

std::unique_ptr<TranslationSession> TextModel::session() const {
    return TranslationService::current()->makeSession(source, target);
}

QStringList orderedCodes(const QString& requested, const QStringList& candidates) {
    // The likely region of bare "en" is the United States, so the wanted code is swapped to make
    // Britain win rank 1. For "en" with candidates "en-Latn-US" and "en-Latn-GB", the ranks are 2
    // and 1 and the British one comes first. A request for "en-US" is not affected.
    const QString wanted = requested == QLatin1String("en") ? QStringLiteral("en-GB") : requested;
    const QString wantedMaximal = Locale::maximalIdentifier(wanted);
    const QString requestedKey = LocalLanguageStore::key(requested);
    std::vector<std::pair<int, QString>> kept;
    for (const QString& candidate : candidates) {
        // Script counts as well as language: a request for "zh-TW" has the key "zh-Hant", so a
        // "zh-Hans" candidate is dropped here rather than ranked last.
        if (LocalLanguageStore::key(candidate) != requestedKey)
            continue;
        const int rank = candidate == requested                                  ? 0
                         : Locale::maximalIdentifier(candidate) == wantedMaximal ? 1
                                                                                 : 2;
        kept.emplace_back(rank, candidate);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        return a.second.compare(b.second, Qt::CaseSensitive) < 0;
    });
    QStringList result;
    for (const auto& [rank, code] : kept)
        result.append(code);
    return result;
}

std::unique_ptr<SpeechAnalyzer> module(const QString& locale, std::optional<SpeechError>* error) {
    return SpeechRecognizer::current()->makeAnalyzer(locale, error);
}

QCoro::Task<QStringList> installedSpeechLocales() {
    const std::shared_ptr<SpeechRecognizer> recognizer = SpeechRecognizer::current();
    co_return co_await recognizer->installedLocales();
}

QCoro::Task<QStringList> supportedSpeechLocales(bool freshCatalog, CancellationToken cancel) {
    // The local shared pointer keeps this recognizer alive across the suspension, even if another
    // one has become current by then.
    const std::shared_ptr<SpeechRecognizer> recognizer = SpeechRecognizer::current();
    QStringList locales = co_await recognizer->installedLocales();
    // Checked before the catalog is asked, so a cancelled caller starts no catalog read.
    if (cancel.isCancelled())
        co_return locales;
    const PackCatalogResult catalog = co_await PackCatalog::shared().packs(freshCatalog, cancel);
    for (const PackEntry& entry : catalog.packs)
        if (entry.kind == PackEntry::Kind::speech)
            appendNew(locales, entry.locale);
    co_return locales;
}

QCoro::Task<bool> speechInstalled(QString locale) {
    const QString maximal = Locale::maximalIdentifier(locale);
    const std::shared_ptr<SpeechRecognizer> recognizer = SpeechRecognizer::current();
    const QStringList installed = co_await recognizer->installedLocales();
    // Both sides are expanded first, so "en-US" matches an installed "en-Latn-US". The region
    // still counts: an installed "en-US" does not answer for "en-GB".
    co_return std::any_of(installed.begin(), installed.end(), [&](const QString& code) {
        return Locale::maximalIdentifier(code) == maximal;
    });
}

QCoro::Task<QStringList> translationLanguages(CancellationToken cancel) {
    const std::shared_ptr<TranslationService> translator = TranslationService::current();
    QStringList languages = co_await translator->supportedLanguages();
    if (cancel.isCancelled())
        co_return languages;
    const PackCatalogResult catalog = co_await PackCatalog::shared().packs(false, cancel);
    for (const PackEntry& entry : catalog.packs)
        if (entry.kind == PackEntry::Kind::translation)
            for (const auto& [source, target] : entry.pairs) {
                // Both ends of a pair go into one list, so the list does not tell which direction
                // exists; that is left to pairStatus.
                appendNew(languages, source);
                appendNew(languages, target);
            }
    co_return languages;
}

QCoro::Task<TextModelStatus> pairStatus(QString source, QString target, CancellationToken cancel) {
    const std::shared_ptr<TranslationService> translator = TranslationService::current();
    if (co_await translator->isInstalled(source, target))
        co_return TextModelStatus::installed;
    // Here the value says nothing about the pair. textModel looks at its token after each probe
    // for that reason, before it uses the status.
    if (cancel.isCancelled())
        co_return TextModelStatus::unsupported;
    const PackCatalogResult catalog = co_await PackCatalog::shared().packs(false, cancel);
    // Both ends must match in order: a pack that lists only English to Chinese does not make
    // Chinese to English supported.
    for (const PackEntry& entry : catalog.packs)
        if (entry.kind == PackEntry::Kind::translation)
            for (const auto& [from, to] : entry.pairs)
                if (serves(from, source) && serves(to, target))
                    co_return TextModelStatus::supported;
    co_return TextModelStatus::unsupported;
}

QCoro::Task<TextModel> textModel(QString source, QString target, CancellationToken cancel) {
    const TextModel dropped{source, target, TextModelStatus::unsupported, false};
    QStringList identifiers;
    const QStringList languages = co_await translationLanguages(cancel);
    if (cancel.isCancelled())
        co_return dropped;
    // Expansion can turn two entries, such as "en" and "en-US", into the same identifier. A repeat
    // only probes the same pair again.
    for (const QString& language : languages)
        identifiers.append(Locale::maximalIdentifier(language));
    const QStringList sources = orderedCodes(source, identifiers);
    const QStringList targets = orderedCodes(target, identifiers);
    std::optional<TextModel> best;
    // Targets are the outer loop, so each source is tried with the best target before the next
    // target gets a turn. With sources GB, US and targets TW, HK the order is GB to TW, US to TW,
    // GB to HK, US to HK. If either list is empty, nothing is probed and the answer is
    // unsupported.
    for (const QString& to : targets)
        for (const QString& from : sources) {
            const TextModelStatus status = co_await pairStatus(from, to, cancel);
            if (cancel.isCancelled())
                co_return dropped;
            if (status == TextModelStatus::installed)
                co_return TextModel{from, to, status, false};
            // Only the first supported pair is remembered, and the search goes on, because a
            // lower-ranked combination may be installed and that beats a better-ranked one that
            // still needs a download.
            if (status == TextModelStatus::supported && !best)
                best = TextModel{from, to, status, false};
        }
    if (best)
        co_return *best;
    co_return TextModel{source, target, TextModelStatus::unsupported, false};
}

QCoro::Task<std::optional<PackError>> prepare(TextModelConfiguration configuration,
                                              std::function<void(double)> progress) {
    // Passes true where the pair queries pass false; it is the flag that supportedSpeechLocales
    // calls freshCatalog.
    const PackCatalogResult catalog = co_await PackCatalog::shared().packs(true);
    // A failed catalog read is reported as itself, so notOffered below is kept for a catalog that
    // was read and has no matching pack.
    if (catalog.error)
        co_return catalog.error;
    // The first matching pack decides: its install result, error or none, is returned as it is,
    // and no second pack is tried.
    for (const PackEntry& entry : catalog.packs)
        if (entry.kind == PackEntry::Kind::translation)
            for (const auto& [from, to] : entry.pairs)
                if (serves(from, configuration.source) && serves(to, configuration.target))
                    co_return co_await PackCatalog::shared().install(entry, std::move(progress));
    co_return PackError(PackError::Kind::notOffered);
}

QString describe(const PackError& error) {
    QString text;
    // Each text is given in Chinese first, then English. There is no default branch, so a new kind
    // needs its own case; without one the message would hold nothing but the detail.
    switch (error.kind()) {
    case PackError::Kind::unsafeAddress:
        text = A(QStringLiteral("语言包地址不是安全的 https 地址。"),
                 QStringLiteral("The pack address is not a secure https address."));
        break;
    case PackError::Kind::network:
        text = A(QStringLiteral("网络连接失败。"), QStringLiteral("The connection failed."));
        break;
    case PackError::Kind::http:
        text = A(QStringLiteral("语言包服务器返回了错误。"),
                 QStringLiteral("The pack server answered with an error."));
        break;
    case PackError::Kind::tooLarge:
        text = A(QStringLiteral("下载内容超出了目录标明的大小。"),
                 QStringLiteral("The download is larger than the catalog says."));
        break;
    case PackError::Kind::checksum:
        text = A(QStringLiteral("下载的语言包未通过 SHA-256 校验。"),
                 QStringLiteral("The downloaded pack failed its SHA-256 check."));
        break;
    case PackError::Kind::archive:
        text = A(QStringLiteral("语言包压缩文件已损坏或不安全。"),
                 QStringLiteral("The pack archive is damaged or unsafe."));
        break;
    case PackError::Kind::content:
        text = A(QStringLiteral("语言包中没有可用的语言模型。"),
                 QStringLiteral("The pack holds no usable language model."));
        break;
    case PackError::Kind::disk:
        text =
            A(QStringLiteral("无法保存语言包。"), QStringLiteral("The pack could not be saved."));
        break;
    case PackError::Kind::catalog:
        text = A(QStringLiteral("无法读取语言包目录。"),
                 QStringLiteral("The pack catalog cannot be read."));
        break;
    case PackError::Kind::notOffered:
        text = A(QStringLiteral("没有可下载的语言包。"),
                 QStringLiteral("No pack is available to download."));
        break;
    case PackError::Kind::notRemovable:
        text = A(QStringLiteral("该语言包属于已安装的系统软件包。"),
                 QStringLiteral("This pack belongs to an installed system package."));
        break;
    }
    if (!error.detail().isEmpty())
        text += QLatin1Char(' ') + error.detail();
    return text;
}

} // namespace parvane::LocalAssets
