#include "language/LanguageCatalog.h"

#include "language/Direction.h"
#include "platform/Locale.h"
#include "platform/ScriptTransform.h"
#include "workspace/InterfaceText.h"

#include <QHash>
#include <QStringList>
#include <array>

namespace parvane {
namespace {

struct Row {
    const char16_t* code;
    const char16_t* zh;
    const char16_t* en;
    bool canSource;
    bool canTarget;
    // The name in Taiwan usage ("英文", "義大利文") that earlier builds showed and stored in pair
    // labels in the Traditional interface. It is read back, never written again: a stored
    // label names a language by its Chinese name in Traditional characters, which every reader
    // of lesson records finds.
    const char16_t* hant;
};

// The pickers list these rows in this order, and every search walks them in it.
constexpr std::array<Row, 23> rows = {{
    {u"zh", u"简体中文", u"Chinese (Simplified)", true, true, u"簡體中文"},
    {u"zh-Hant", u"繁体中文", u"Chinese (Traditional)", true, true, u"繁體中文"},
    {u"en", u"英语", u"English", true, true, u"英文"},
    {u"ja", u"日语", u"Japanese", true, true, u"日文"},
    {u"ko", u"韩语", u"Korean", true, true, u"韓文"},
    {u"fr", u"法语", u"French", true, true, u"法文"},
    {u"de", u"德语", u"German", true, true, u"德文"},
    {u"es", u"西班牙语", u"Spanish", true, true, u"西班牙文"},
    {u"pt", u"葡萄牙语", u"Portuguese", true, true, u"葡萄牙文"},
    {u"it", u"意大利语", u"Italian", true, true, u"義大利文"},
    {u"ru", u"俄语", u"Russian", true, true, u"俄文"},
    {u"ar", u"阿拉伯语", u"Arabic", true, true, u"阿拉伯文"},
    {u"tr", u"土耳其语", u"Turkish", true, true, u"土耳其文"},
    {u"ms", u"马来语", u"Malay", true, true, u"馬來文"},
    {u"id", u"印尼语", u"Indonesian", true, true, u"印尼文"},
    {u"vi", u"越南语", u"Vietnamese", true, true, u"越南文"},
    {u"th", u"泰语", u"Thai", true, true, u"泰文"},
    {u"nl", u"荷兰语", u"Dutch", true, true, u"荷蘭文"},
    {u"ro", u"罗马尼亚语", u"Romanian", true, true, u"羅馬尼亞文"},
    {u"pl", u"波兰语", u"Polish", true, true, u"波蘭文"},
    {u"cs", u"捷克语", u"Czech", true, true, u"捷克文"},
    {u"yue", u"粤语", u"Cantonese", true, false, u"粵語"},
    {u"sh", u"上海话", u"Shanghainese", true, false, u"上海話"},
}};

// The fixed pair of each label of the earliest records.
std::pair<QString, QString> codesOf(Direction direction) {
    switch (direction) {
    case Direction::english:
        return {QStringLiteral("en"), QStringLiteral("zh")};
    case Direction::mandarin:
        return {QStringLiteral("zh"), QStringLiteral("en")};
    case Direction::englishTraditional:
        return {QStringLiteral("en"), QStringLiteral("zh-Hant")};
    case Direction::traditionalEnglish:
        return {QStringLiteral("zh-Hant"), QStringLiteral("en")};
    }
    return {QStringLiteral("en"), QStringLiteral("zh")};
}

bool isPivot(const QString& code) {
    return code == u"zh" || code == u"zh-Hant" || code == u"en";
}

// The Chinese names in Traditional characters, converted once.
const std::vector<QString>& traditionalNames() {
    static const std::vector<QString> names = [] {
        std::vector<QString> result;
        for (const LanguageOption& option : LanguageCatalog::all())
            result.push_back(ScriptTransform::apply(option.zh, "Hans-Hant").value_or(QString()));
        return result;
    }();
    return names;
}

std::optional<QString> codeOfName(const QString& piece) {
    const std::vector<LanguageOption>& options = LanguageCatalog::all();
    const std::vector<QString>& traditional = traditionalNames();
    for (size_t i = 0; i < options.size(); ++i) {
        const LanguageOption& option = options[i];
        if (piece == option.zh || piece == option.en || piece == option.code ||
            piece == QString::fromUtf16(rows[i].hant))
            return option.code;
        if (!traditional[i].isEmpty() && piece == traditional[i])
            return option.code;
    }
    return std::nullopt;
}

// A locale code without its script where nothing is lost by leaving it out: the code names a
// region, and the script is the one the language is written in both by default and in that
// region. "es-Latn-ES" is "es-ES" and "zh-Hans-CN" "zh-CN", while "zh-Hant-TW" keeps its script
// (Chinese is written in Simplified characters by default), as do "sr-Latn-RS" (Serbian in
// Serbia is written in Cyrillic) and "zh-Hans" (no region would be left to tell it apart).
QString withoutImpliedScript(const QString& code) {
    QStringList parts = Locale::bcp47Identifier(code).split(QLatin1Char('-'));
    if (parts.size() < 3 || parts[1].size() != 4)
        return code;
    const QString script = parts.takeAt(1);
    const QString without = parts.join(QLatin1Char('-'));
    const auto scriptOf = [](const QString& identifier) {
        return Locale::maximalIdentifier(identifier).split(QLatin1Char('-')).value(1);
    };
    return scriptOf(parts[0]) == script && scriptOf(without) == script ? without : code;
}

} // namespace

QString LanguageOption::label() const {
    // What the pickers show is what a pair label stores: in the Traditional interface the
    // Chinese name in Traditional characters by the "Hans-Hant" transform alone, the name a
    // reader of the label looks for.
    switch (currentInterfaceLanguage()) {
    case InterfaceLanguage::simplified:
        return zh;
    case InterfaceLanguage::english:
        return en;
    case InterfaceLanguage::traditional:
        return ScriptTransform::apply(zh, "Hans-Hant").value_or(zh);
    }
    return zh;
}

size_t qHash(const LanguageOption& option, size_t seed) noexcept {
    return qHashMulti(seed, option.code, option.zh, option.en, option.canSource, option.canTarget);
}

namespace LanguageCatalog {

QString displayName(const QString& code) {
    if (const std::optional<LanguageOption> known = option(code))
        return known->label();
    return localeName(code);
}

QString localeName(const QString& code) {
    return Locale::displayName(withoutImpliedScript(code), rawValue(currentInterfaceLanguage()))
        .value_or(code);
}

QString pairLabel(const QString& source, const QString& target) {
    return displayName(source) + QString::fromUtf8(" → ") + displayName(target);
}

const std::vector<LanguageOption>& all() {
    static const std::vector<LanguageOption> options = [] {
        std::vector<LanguageOption> result;
        result.reserve(rows.size());
        for (const Row& row : rows)
            result.push_back({QString::fromUtf16(row.code), QString::fromUtf16(row.zh),
                              QString::fromUtf16(row.en), row.canSource, row.canTarget});
        return result;
    }();
    return options;
}

std::optional<LanguageOption> option(const QString& code) {
    for (const LanguageOption& candidate : all())
        if (candidate.code == code)
            return candidate;
    return std::nullopt;
}

bool supports(const QString& source, const QString& target) {
    const auto same = [](const QString& code) {
        return code == u"zh-Hant" ? QStringLiteral("zh") : code;
    };
    if (same(source) == same(target))
        return false;
    const std::optional<LanguageOption> from = option(source);
    if (!from || !from->canSource)
        return false;
    const std::optional<LanguageOption> to = option(target);
    if (!to || !to->canTarget)
        return false;
    return isPivot(source) || isPivot(target);
}

std::optional<std::pair<QString, QString>> codes(const QString& label) {
    if (const std::optional<Direction> direction = directionFromRaw(label))
        return codesOf(*direction);

    const QStringList pieces = label.split(QChar(u'→'));
    if (pieces.size() != 2)
        return std::nullopt;
    const std::optional<QString> source = codeOfName(pieces[0].trimmed());
    const std::optional<QString> target = codeOfName(pieces[1].trimmed());
    if (!source || !target)
        return std::nullopt;
    return std::pair{*source, *target};
}

} // namespace LanguageCatalog

} // namespace parvane

size_t std::hash<parvane::LanguageOption>::operator()(
    const parvane::LanguageOption& option) const noexcept {
    return parvane::qHash(option);
}
