#pragma once

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace parvane {

/// One selectable interpretation language: its catalog code (as the professional engine
/// uses it: "zh", "zh-Hant", "en"…), its Simplified Chinese and English names, and whether it
/// may be spoken (source) or written (target).
struct LanguageOption {
    QString code;
    QString zh;
    QString en;
    bool canSource = true;
    bool canTarget = true;

    /// Identity in lists and pickers.
    const QString& id() const { return code; }
    /// The name to show in the interface language: `zh` in Simplified Chinese, `en` in English,
    /// and in the Traditional interface `zh` in Traditional characters ("英語", "意大利語"), the
    /// name that pair labels store and `LanguageCatalog::codes` reads back.
    QString label() const;

    bool operator==(const LanguageOption&) const = default;
};

/// Hash over all five fields, for QSet and QHash.
size_t qHash(const LanguageOption& option, size_t seed = 0) noexcept;

/// The fixed list of interpretation languages. Every supported pair has a pivot language
/// ("zh", "zh-Hant" or "en") on at least one side. All functions are pure and may be called
/// from any thread.
namespace LanguageCatalog {

/// The 23 languages in picker order.
const std::vector<LanguageOption>& all();

/// The language with exactly this code (case-sensitive), or none.
std::optional<LanguageOption> option(const QString& code);

/// Whether speech in `source` may be interpreted into `target`: both in the catalog with the
/// right role, not the same language ("zh" and "zh-Hant" count as one here), and a pivot
/// language on at least one side.
bool supports(const QString& source, const QString& target);

/// A language's name in the interface language: the catalog's name of that code (`label`),
/// else `localeName`.
QString displayName(const QString& code);

/// The locale data's name of a code in the interface language, without the script where the
/// language is written in it by default and in the code's region ("es-Latn-ES" reads
/// "西班牙语（西班牙）", while "sr-Latn-RS" keeps "拉丁文" and "zh-Hant-TW" "繁体"); the code
/// itself when the locale data has no name for its language.
QString localeName(const QString& code);

/// The pair label of two codes in the interface language: both `displayName`s joined by
/// " → ", as a session names its pair.
QString pairLabel(const QString& source, const QString& target);

/// The (source, target) codes of a stored pair label (a lesson's `direction`): one of the
/// four fixed labels of the earliest records, or two names joined by "→" where each side is
/// a catalog language's Chinese name (Simplified or Traditional characters, or the Taiwan-usage
/// name earlier builds stored), English name or code. None when the label has no such reading.
std::optional<std::pair<QString, QString>> codes(const QString& label);

} // namespace LanguageCatalog

} // namespace parvane

template <> struct std::hash<parvane::LanguageOption> {
    size_t operator()(const parvane::LanguageOption& option) const noexcept;
};
