#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <array>
#include <concepts>
#include <optional>
#include <type_traits>

namespace parvane {

/// The language the interface speaks. Never cached: read from the active account's
/// preference "parvaneInterfaceLanguage" at every use, so a change takes effect with the next
/// text produced.
enum class InterfaceLanguage { simplified, traditional, english };

/// All cases in picker order.
constexpr std::array<InterfaceLanguage, 3> allInterfaceLanguages = {
    InterfaceLanguage::simplified, InterfaceLanguage::traditional, InterfaceLanguage::english};

/// "zh-Hans", "zh-Hant" or "en-GB" (also the stored preference value and the id).
QString rawValue(InterfaceLanguage language);
/// The case whose raw value equals `raw` exactly (case-sensitive), or none.
std::optional<InterfaceLanguage> interfaceLanguageFromRaw(const QString& raw);
/// The language's own name in its own script ("简体中文", "繁體中文", "English").
QString label(InterfaceLanguage language);
/// A locale built afresh from the raw value, for dates and language names.
QLocale locale(InterfaceLanguage language);
/// The sentence that asks the AI service to answer in this language.
QString aiOutputInstruction(InterfaceLanguage language);
/// The interface language in force now: the stored preference, Simplified Chinese when it is
/// absent or not exactly one of the raw values.
InterfaceLanguage currentInterfaceLanguage();

/// A catalog text with its inserted values: `key` is the Simplified Chinese text with "{0}",
/// "{1}"… in place of the values, in order of appearance.
struct InterfaceText {
    QString key;
    QStringList values;
};

/// How many translations the text of an "InterfaceTranslations.json" gives (both tables
/// together); 0 for a text the catalog cannot use. Reads the text as the catalog does.
qsizetype decodedCatalogEntries(const QByteArray& bytes);

namespace detail {
// The plain textual description of an inserted value, as string interpolation gives it:
// text as it is, numbers in decimal, booleans as "true"/"false", characters as themselves.
QString describe(const QString& value);
QString describe(QStringView value);
QString describe(const char* value);
QString describe(QChar value);
QString describe(char value);
// Shortest form that reads back as the same number: "1.0", "0.1", "1e-05", "1e+16", "inf".
QString describe(double value);
QString describe(float value);
QString describe(bool value);
template <std::integral T>
requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char8_t> &&
         !std::same_as<T, char16_t> && !std::same_as<T, char32_t> &&
         !std::same_as<T, wchar_t>) QString describe(T value) {
    return QString::number(value);
}
} // namespace detail

/// The catalog text for `text` in the interface language, with its placeholders filled
/// after translation. Without values the looked-up text is returned unchanged.
QString L(const InterfaceText& text);
/// `L("已载入 {0} 条字幕", count)`: the key written with its placeholders, then the values.
/// Every key given here must have its "zh-Hant" and "en-GB" translations in
/// resources/InterfaceTranslations.json (a test checks this).
template <typename... Values> QString L(const char* key, const Values&... values) {
    return L(InterfaceText{QString::fromUtf8(key), QStringList{detail::describe(values)...}});
}

/// The catalog text of a key known only at run time; never fills placeholders.
QString LL(const QString& key);

/// Marks a catalog key kept in a variable and looked up later with LL, so that the
/// translation check finds it. Returns the key unchanged.
constexpr const char* LK(const char* key) {
    return key;
}

/// An inline Chinese/English pair that never reaches the catalog; Traditional Chinese is the
/// third text when given, else the first converted to Traditional characters and to the
/// Taiwan usage the catalog's Traditional texts are written in ("当前" reads "目前", "每周"
/// "每週", "账号" "帳號"). A text stored for others to read (a pair label) is not made here.
QString A(const QString& simplified, const QString& english,
          const std::optional<QString>& traditional = std::nullopt);

/// A dictionary text (Simplified Chinese) in the script of the interface language.
QString displayDictionaryText(const QString& text);

/// A stored lesson name as shown: only the unscheduled name "未排课" is translated.
QString displayLessonName(const QString& name);

/// Test hook: forget the loaded catalog so the next lookup reads the resource again.
void reloadInterfaceCatalogForTesting();

} // namespace parvane
