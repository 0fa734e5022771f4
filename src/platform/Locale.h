#pragma once

#include <QString>
#include <memory>
#include <optional>

namespace parvane::Locale {

/// Locale services on ICU's locale data (CLDR). A code may be written as a BCP-47 tag
/// ("en-GB", "zh-Hans-CN") or with underscores ("en_GB"); letter case of subtags does not
/// matter. Every function is pure and may be called from any thread.

/// The maximal identifier of a code's language after likely-subtag expansion, written as a
/// BCP-47 tag: "en" → "en-Latn-US", "en-GB" → "en-Latn-GB", "zh" → "zh-Hans-CN",
/// "zh-TW" → "zh-Hant-TW". A code without likely-subtag data comes back in canonical form
/// ("xx-GB"); an empty code expands like "und".
QString maximalIdentifier(const QString& code);

/// The minimal identifier that expands to the same maximal identifier: "en-Latn-US" → "en",
/// "zh-Hans-CN" → "zh", "zh-Hant-TW" → "zh-TW".
QString minimalIdentifier(const QString& code);

/// The code in canonical BCP-47 form ("en_gb" → "en-GB"); empty for an empty or unparsable code.
QString bcp47Identifier(const QString& code);

/// The language subtag alone ("en" for "en-GB", "zh" for "zh-Hant"); empty when there is none.
QString languageCode(const QString& code);

/// The display name of `code` in the language of `displayLocale` ("英语（英国）" for "en-GB"
/// shown in "zh-Hans"). None when the locale data has no name for the code's language (an
/// unknown or private-use code, "und"); an unknown region or script is shown as its code.
std::optional<QString> displayName(const QString& code, const QString& displayLocale);

/// The ordering of names in lists, as a file manager sorts file names: by the collation of
/// `localeIdentifier` (the user's system locale when empty), ignoring letter case, with runs
/// of digits compared by their numeric value ("Mic 2" before "Mic 10"). Names that differ only
/// in letter case compare equal, so a stable sort keeps their given order. One object serves
/// one thread at a time; make one per sort.
class StandardOrder {
public:
    explicit StandardOrder(const QString& localeIdentifier = {});
    ~StandardOrder();
    StandardOrder(const StandardOrder&) = delete;
    StandardOrder& operator=(const StandardOrder&) = delete;

    /// Negative, zero or positive as `a` sorts before, with or after `b`.
    int compare(const QString& a, const QString& b) const;
    bool operator()(const QString& a, const QString& b) const { return compare(a, b) < 0; }

private:
    struct State;
    std::unique_ptr<State> state_;
};

/// One comparison by `StandardOrder` (builds the collator each time; sort with a
/// `StandardOrder` object instead).
int standardCompare(const QString& a, const QString& b, const QString& localeIdentifier = {});

} // namespace parvane::Locale
