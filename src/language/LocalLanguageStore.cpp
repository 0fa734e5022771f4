/*
 * Builds the speech and translation language lists for the on-device engine and resolves requested
 * codes against them. Loading fetches both sets of codes through LocalAssets, normalises them,
 * removes duplicates, sorts them by label and stores them, with a signal for each list that
 * changed. The lookups then rank the stored lists with LocalAssets::orderedCodes, which in turn
 * relies on the language key defined here, so they find nothing until the lists are filled.
 */
#include "language/LocalLanguageStore.h"

#include "language/LanguageCatalog.h"
#include "language/LocalAssets.h"
#include "platform/Locale.h"
#include "workspace/InterfaceText.h"

#include <QSet>
#include <algorithm>

namespace parvane {

namespace {

QString displayLabel(const QString& code) {
    return LanguageCatalog::localeName(code);
}

// Only labels are compared, so they must be in place already; equal labels keep their incoming
// order.
void sortByLabel(std::vector<LocalLanguageStore::Option>& list, const QString& interfaceLocale) {
    const Locale::StandardOrder order(interfaceLocale);
    std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
        return order.compare(a.label, b.label) < 0;
    });
}

QStringList codesOf(const std::vector<LocalLanguageStore::Option>& list) {
    QStringList codes;
    for (const auto& option : list)
        codes.append(option.code);
    return codes;
}

} // namespace

LocalLanguageStore& LocalLanguageStore::shared() {
    static LocalLanguageStore* store = new LocalLanguageStore; // lives until the process ends
    return *store;
}

QString LocalLanguageStore::key(const QString& code) {
    const QStringList parts =
        Locale::maximalIdentifier(code).split(QLatin1Char('-'), Qt::SkipEmptyParts);
    // Dropping what follows the second part removes the region: "en-GB" expands to "en-Latn-GB"
    // and yields "en-Latn".
    return parts.mid(0, 2).join(QLatin1Char('-'));
}

bool LocalLanguageStore::isEnglish(const QString& code) {
    // An empty or undetermined code expands to English in the likely-subtag data; it names no
    // language, so it is not English.
    const QString language = Locale::languageCode(code);
    if (language.isEmpty() || language == QLatin1String("und"))
        return false;
    return Locale::languageCode(Locale::maximalIdentifier(code)) == QLatin1String("en");
}

QCoro::Task<> LocalLanguageStore::load() {
    const QStringList speech = co_await LocalAssets::supportedSpeechLocales();
    const QStringList translation = co_await LocalAssets::translationLanguages();
    // Read after both waits, so names and sorting follow the interface language in force once the
    // data has arrived.
    const QString interfaceLocale = rawValue(currentInterfaceLanguage());

    std::vector<Option> targets;
    QSet<QString> translatable;
    QSet<QString> listed;
    for (const QString& language : translation) {
        // Recorded before the duplicate check and by language alone, for the filter on speech
        // locales below.
        translatable.insert(Locale::languageCode(language));
        // The translator may name one language twice ("en" and "en-US" of two pairs); both
        // expand to the same code, and the picker lists it once.
        const QString code = Locale::maximalIdentifier(language);
        if (listed.contains(code))
            continue;
        listed.insert(code);
        targets.push_back({code, displayLabel(code)});
    }
    sortByLabel(targets, interfaceLocale);

    std::vector<Option> options;
    QSet<QString> seen;
    for (const QString& locale : speech) {
        const QString code = Locale::bcp47Identifier(locale);
        if (seen.contains(code))
            continue;
        seen.insert(code);
        // Script and region do not matter here: speech in "en-GB" is kept even if the translator
        // lists only "en-US". Speech in a language that no translation pair mentions is left out.
        if (!translatable.contains(Locale::languageCode(code)))
            continue;
        options.push_back({code, displayLabel(code)});
    }
    sortByLabel(options, interfaceLocale);
    setLists(std::move(targets), std::move(options));
}

void LocalLanguageStore::setLists(std::vector<Option> targets, std::vector<Option> options) {
    // Labels are part of the comparison, so a change of interface language alone can also notify.
    // A slot connected directly to targetsChanged still sees the old options, which are replaced
    // afterwards.
    if (targets != targets_) {
        targets_ = std::move(targets);
        emit targetsChanged();
    }
    if (options != options_) {
        options_ = std::move(options);
        emit optionsChanged();
    }
}

std::optional<QString> LocalLanguageStore::speechCode(const QString& code) const {
    // The label order of the list does not affect the choice: "en" against "en-US" and "en-GB"
    // gives "en-GB".
    const QStringList ordered = LocalAssets::orderedCodes(code, codesOf(options_));
    if (ordered.isEmpty())
        return std::nullopt;
    return ordered.first();
}

std::optional<QString> LocalLanguageStore::translationCode(const QString& code) const {
    const QStringList ordered = LocalAssets::orderedCodes(code, codesOf(targets_));
    if (ordered.isEmpty())
        return std::nullopt;
    return ordered.first();
}

} // namespace parvane
