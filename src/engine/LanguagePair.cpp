/*
 * Decides which source and target codes an engine may swap or take back from storage, keeping no
 * state of its own. The local flag picks the rule set: the on-device branch looks codes up in the
 * LocalLanguageStore passed in, the other branch in LanguageCatalog. Restoring tries the stored
 * code first, then a code of the same language, then a default, and on-device it settles the
 * source before the target because a fallback target is checked against it.
 */
#include "engine/LanguagePair.h"

#include "language/LanguageCatalog.h"

namespace parvane {

namespace LanguagePair {

QString languagePart(const QString& code) {
    for (const QString& piece : code.split(QLatin1Char('-')))
        if (!piece.isEmpty())
            return piece;
    // Reached when no piece has text, as for "" or "-".
    return code;
}

// The catalog's language of a code, also of an on-device code that names it with a script or
// region ("en-Latn-US", "zh-Hans-CN", "zh-Hant-TW"): Chinese in Traditional characters (by its
// script, or a region that writes them) is "zh-Hant", other Chinese "zh".
std::optional<LanguageOption> catalogRow(const QString& code) {
    // An exact row wins, so a code the catalog lists itself is not reduced to its language part.
    if (std::optional<LanguageOption> row = LanguageCatalog::option(code))
        return row;
    const QString part = languagePart(code);
    if (part != QLatin1String("zh"))
        return LanguageCatalog::option(part);
    const QStringList pieces = code.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    // The script outranks the region: "zh-Hans-TW" stays "zh" although it names TW, while "zh-TW",
    // having no script, goes by its region.
    const bool traditional =
        pieces.contains(QLatin1String("Hant")) ||
        (!pieces.contains(QLatin1String("Hans")) &&
         (pieces.contains(QLatin1String("TW")) || pieces.contains(QLatin1String("HK")) ||
          pieces.contains(QLatin1String("MO"))));
    return LanguageCatalog::option(traditional ? QStringLiteral("zh-Hant") : QStringLiteral("zh"));
}

bool canSwap(bool local, const QString& source, const QString& target,
             const LocalLanguageStore& store) {
    // Each code is looked up in the list of its new role: the target must be offered for speech,
    // the source for translation. Comparing keys refuses two codes of one language.
    if (local)
        return store.speechCode(target) && store.translationCode(source) &&
               LocalLanguageStore::key(source) != LocalLanguageStore::key(target);
    const std::optional<LanguageOption> targetRow = LanguageCatalog::option(target);
    const std::optional<LanguageOption> sourceRow = LanguageCatalog::option(source);
    return LanguageCatalog::supports(target, source) && targetRow && targetRow->canSource &&
           sourceRow && sourceRow->canTarget;
}

std::pair<QString, QString> swapped(bool local, const QString& source, const QString& target,
                                    const LocalLanguageStore& store) {
    if (!local)
        return {target, source};
    // The lists spell codes differently, so each side takes the spelling of its new list. These
    // are the lookups canSwap makes, so after it has agreed the fallbacks are not used.
    return {store.speechCode(target).value_or(source),
            store.translationCode(source).value_or(target)};
}

std::optional<std::pair<QString, QString>> restored(bool local, const QString& storedSource,
                                                    const QString& storedTarget,
                                                    const LocalLanguageStore& store) {
    if (!local) {
        const std::optional<LanguageOption> sourceRow = catalogRow(storedSource);
        const std::optional<LanguageOption> targetRow = catalogRow(storedTarget);
        const QString source = sourceRow ? sourceRow->code : QStringLiteral("en");
        QString target = targetRow ? targetRow->code : QStringLiteral("zh");
        // The source stays and the target gives way: an unsupported pair gets "en" beside the
        // source "zh" and "zh" beside another source.
        if (!LanguageCatalog::supports(source, target))
            target = source == QLatin1String("zh") ? QStringLiteral("en") : QStringLiteral("zh");
        return std::pair{source, target};
    }
    // Leaving on an empty list also protects options.front() below, which needs an element.
    const auto& options = store.options();
    const auto& targets = store.targets();
    if (options.empty() || targets.empty())
        return std::nullopt;

    QString source;
    if (std::optional<QString> code = store.speechCode(storedSource)) {
        source = *code;
    } else {
        // If "en-GB" has no speech code, the first option starting with "en" is taken, so the
        // list's order decides.
        const QString part = languagePart(storedSource);
        for (const LocalLanguageStore::Option& option : options)
            if (option.code.startsWith(part)) {
                source = option.code;
                break;
            }
        if (source.isEmpty())
            source = options.front().code;
    }

    // A fallback target is another language than the source, compared by language and script:
    // the translation list writes its codes with the script ("en-Latn-US"), the speech list
    // without ("en-US"), and a plain comparison of the codes would pick the source's own language.
    const QString sourceKey = LocalLanguageStore::key(source);
    const auto otherLanguage = [&sourceKey](const LocalLanguageStore::Option& option) {
        return LocalLanguageStore::key(option.code) != sourceKey;
    };
    QString target;
    // A stored target the store still knows is kept without comparing it to the source;
    // LiveSession::startLocal refuses a pair of one language later.
    if (std::optional<QString> code = store.translationCode(storedTarget)) {
        target = *code;
    } else {
        const QString part = languagePart(storedTarget);
        for (const LocalLanguageStore::Option& option : targets)
            if (option.code.startsWith(part) && otherLanguage(option)) {
                target = option.code;
                break;
            }
        if (target.isEmpty())
            for (const LocalLanguageStore::Option& option : targets)
                if (otherLanguage(option)) {
                    target = option.code;
                    break;
                }
        // Reached when the list offers nothing but the source's own language.
        if (target.isEmpty())
            target = QStringLiteral("zh-Hans");
    }
    return std::pair{source, target};
}

} // namespace LanguagePair

} // namespace parvane
