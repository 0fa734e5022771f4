/*
 * Pins down which languages the catalog lists, which source and target pairs it accepts, and how a
 * pair is turned into a stored label and read back. Tables of literal cases carry the expected
 * results, so a failure names the row that broke. The tests whose names depend on the interface
 * language activate a workspace under a temporary home, then write the language preference before
 * each group of queries. The labels are asked for after that write, because they follow the
 * preference in force at the time of the call.
 */
#include "language/LanguageCatalog.h"

#include "language/Direction.h"
#include "platform/ScriptTransform.h"
#include "support/TemporaryHome.h"
#include "workspace/AccountWorkspace.h"

#include <QSet>
#include <gtest/gtest.h>
#include <unordered_set>

using namespace parvane;

namespace {

using Pair = std::optional<std::pair<QString, QString>>;

// Gives a filled optional, so a table can hold expected pairs and std::nullopt in the same column.
// The text is decoded as UTF-8.
Pair pair(const char* source, const char* target) {
    return std::pair{QString::fromUtf8(source), QString::fromUtf8(target)};
}

} // namespace

TEST(LanguageCatalog, ListsTheLanguagesInPickerOrderWithTheirRoles) {
    const std::vector<LanguageOption>& all = LanguageCatalog::all();
    // Stops the test on a list of another length, since the fixed indexes up to 22 below would
    // otherwise read past the end. A language added before the last entry shifts those indexes
    // too.
    ASSERT_EQ(all.size(), 23u);
    EXPECT_EQ(all.front(), (LanguageOption{"zh", "简体中文", "Chinese (Simplified)", true, true}));
    EXPECT_EQ(all[1], (LanguageOption{"zh-Hant", "繁体中文", "Chinese (Traditional)", true, true}));
    EXPECT_EQ(all[2].code, QStringLiteral("en"));
    EXPECT_EQ(all[20], (LanguageOption{"cs", "捷克语", "Czech", true, true}));
    // The last flag is the target role: the loop below requires canSource of every entry, so the
    // false here means that Cantonese can be translated from but not into.
    EXPECT_EQ(all[21], (LanguageOption{"yue", "粤语", "Cantonese", true, false}));
    EXPECT_EQ(all[22], (LanguageOption{"sh", "上海话", "Shanghainese", true, false}));

    // A repeated entry would collapse in the set and leave it smaller than the list. The standard
    // set and QSet each need their own hash for the type, so both are tried.
    std::unordered_set<LanguageOption> distinct(all.begin(), all.end());
    EXPECT_EQ(distinct.size(), all.size());
    EXPECT_EQ(QSet<LanguageOption>(all.begin(), all.end()).size(), qsizetype(all.size()));
    for (const LanguageOption& option : all) {
        // An empty result compares unequal to any option, so a code that its own lookup misses
        // fails here without being dereferenced.
        EXPECT_EQ(LanguageCatalog::option(option.code), option);
        EXPECT_EQ(option.id(), option.code);
        EXPECT_TRUE(option.canSource);
    }
}

TEST(LanguageCatalog, FindsOnlyExactCodes) {
    EXPECT_EQ(LanguageCatalog::option(QStringLiteral("ja"))->en, QStringLiteral("Japanese"));
    // Near misses of real codes: wrong letter case, an added region or script, a leading blank and
    // the empty string. None is trimmed or matched to a close relative.
    for (const char* code : {"ZH", "zh-hant", "EN", "en-GB", "zh-Hans", "", " en", "xx"})
        EXPECT_EQ(LanguageCatalog::option(QString::fromUtf8(code)), std::nullopt) << code;
}

TEST(LanguageCatalog, SupportsOnlyPairsWithAPivotLanguageAndTheRightRoles) {
    struct Case {
        const char* source;
        const char* target;
        bool supported;
    };
    // One side must be Chinese or English and the other a different language: "ja" to "ko" has
    // neither, while "zh" to "zh-Hant" is Chinese on both sides. Roles count as well, so "yue" to
    // "en" passes but "en" to "yue" fails, Cantonese being no target.
    const std::vector<Case> cases = {
        {"en", "zh", true},
        {"zh", "en", true},
        {"en", "zh-Hant", true},
        {"zh-Hant", "en", true},
        {"ja", "zh", true},
        {"fr", "en", true},
        {"zh", "de", true},
        {"yue", "en", true},
        {"sh", "zh-Hant", true},
        {"yue", "zh", true},
        {"zh", "zh-Hant", false},
        {"zh-Hant", "zh", false},
        {"zh-Hant", "zh-Hant", false},
        {"en", "en", false},
        {"ja", "ko", false},
        {"yue", "ja", false},
        {"en", "yue", false},
        {"zh", "sh", false},
        {"EN", "zh", false},
        {"en", "ZH", false},
        {"en", "en-GB", false},
        {"xx", "en", false},
        {"en", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            LanguageCatalog::supports(QString::fromUtf8(c.source), QString::fromUtf8(c.target)),
            c.supported)
            << c.source << " → " << c.target;
}

TEST(LanguageCatalog, ReadsStoredPairLabelsBack) {
    struct Case {
        const char* label;
        Pair codes;
    };
    // Reading a label does not ask whether the pair is supported: "Chinese (Traditional) → zh"
    // gives zh-Hant and zh, a pair that supports() refuses. Blanks around each name are dropped,
    // but letter case must match, and there must be exactly one arrow with a known name on both
    // sides.
    const std::vector<Case> cases = {
        // The four labels of the earliest records keep their fixed pairs.
        {"英式英语 → 简体中文", pair("en", "zh")},
        {"普通话 → 英语", pair("zh", "en")},
        {"英式英语 → 繁体中文", pair("en", "zh-Hant")},
        {"繁体中文 → 英式英语", pair("zh-Hant", "en")},
        // Other labels name each side by Chinese name, English name, code or Traditional name.
        {"英语 → 日语", pair("en", "ja")},
        {"English → Japanese", pair("en", "ja")},
        {"en→ja", pair("en", "ja")},
        {"英語 → 日語", pair("en", "ja")},
        // Earlier builds stored Taiwan-usage names in the Traditional interface.
        {"英文 → 義大利文", pair("en", "it")},
        {"英文 → 繁體中文", pair("en", "zh-Hant")},
        {"  简体中文\n→\t法语 ", pair("zh", "fr")},
        {"繁體中文 → English", pair("zh-Hant", "en")},
        {"粤语 → 简体中文", pair("yue", "zh")},
        {"Chinese (Traditional) → zh", pair("zh-Hant", "zh")},
        // The fixed labels need their blanks; without them the names are looked up, and
        // "英式英语" is no catalog name.
        {"英式英语→简体中文", std::nullopt},
        {"英语 → 日语 → 法语", std::nullopt},
        {"英语", std::nullopt},
        {"", std::nullopt},
        {"英语 → ", std::nullopt},
        {"英语 → 克林贡语", std::nullopt},
        {"english → japanese", std::nullopt},
        {"EN → JA", std::nullopt},
        {"英语 -> 日语", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LanguageCatalog::codes(QString::fromUtf8(c.label)), c.codes) << c.label;

    // Checks only that each direction's stored text can be read, not which pair it gives; the
    // pairs themselves are compared in the table above.
    for (Direction direction : allDirections)
        EXPECT_TRUE(LanguageCatalog::codes(rawValue(direction)))
            << rawValue(direction).toStdString();
}

TEST(LanguageCatalog, LabelsFollowTheInterfaceLanguage) {
    support::TemporaryHome home;
    AccountWorkspace::activate(std::nullopt);
    // The options are copied out once, before any language is set. The same four objects must then
    // answer differently on each pass, so label() cannot rely on a name fixed at lookup.
    const LanguageOption traditional = *LanguageCatalog::option(QStringLiteral("zh-Hant"));
    const LanguageOption cantonese = *LanguageCatalog::option(QStringLiteral("yue"));
    const LanguageOption english = *LanguageCatalog::option(QStringLiteral("en"));
    const LanguageOption italian = *LanguageCatalog::option(QStringLiteral("it"));
    struct Case {
        const char* raw;
        const char* traditionalLabel;
        const char* cantoneseLabel;
        const char* englishLabel;
        const char* italianLabel;
    };
    // The Traditional interface shows the names pair labels store: the Chinese names in
    // Traditional characters.
    for (const Case& c :
         std::vector<Case>{{"zh-Hans", "繁体中文", "粤语", "英语", "意大利语"},
                           {"zh-Hant", "繁體中文", "粵語", "英語", "意大利語"},
                           {"en-GB", "Chinese (Traditional)", "Cantonese", "English", "Italian"}}) {
        AccountWorkspace::defaults().setString(QStringLiteral("parvaneInterfaceLanguage"),
                                               QString::fromLatin1(c.raw));
        EXPECT_EQ(traditional.label(), QString::fromUtf8(c.traditionalLabel)) << c.raw;
        EXPECT_EQ(cantonese.label(), QString::fromUtf8(c.cantoneseLabel)) << c.raw;
        // In the Traditional interface this is "英語", the catalog's "英语" converted character by
        // character, and not the Taiwan-usage "英文", which codes() still accepts when reading.
        EXPECT_EQ(english.label(), QString::fromUtf8(c.englishLabel)) << c.raw;
        EXPECT_EQ(italian.label(), QString::fromUtf8(c.italianLabel)) << c.raw;
    }
}

// A pair label stored in any interface language reads back as its pair; in the Traditional
// interface each side is the Chinese name converted by "Hans-Hant", which a reader that knows
// only the catalog's Simplified and English names and their conversion finds.
TEST(LanguageCatalog, StoredPairLabelsRoundTripInEveryInterfaceLanguage) {
    support::TemporaryHome home;
    AccountWorkspace::activate(std::nullopt);
    for (const char* language : {"zh-Hans", "zh-Hant", "en-GB"}) {
        AccountWorkspace::defaults().setString(QStringLiteral("parvaneInterfaceLanguage"),
                                               QString::fromLatin1(language));
        // Counted afresh for each language. Without the lower bound checked after the loops, a
        // supports() that refused everything would leave nothing to compare and the test would
        // pass.
        int pairs = 0;
        for (const LanguageOption& source : LanguageCatalog::all())
            for (const LanguageOption& target : LanguageCatalog::all()) {
                if (!LanguageCatalog::supports(source.code, target.code))
                    continue;
                ++pairs;
                const QString label = LanguageCatalog::pairLabel(source.code, target.code);
                // A label that cannot be read gives an empty optional, which is unequal to the
                // pair and so fails like a wrong pair would.
                EXPECT_EQ(LanguageCatalog::codes(label), std::pair(source.code, target.code))
                    << language << ": " << label.toStdString();
                if (QByteArray(language) == "zh-Hant") {
                    // Each name is converted on its own and joined by an arrow with one blank on
                    // either side. The results are dereferenced directly, so the conversion has to
                    // succeed for every catalog name.
                    const QString partsReading = *ScriptTransform::apply(source.zh, "Hans-Hant") +
                                                 QStringLiteral(" → ") +
                                                 *ScriptTransform::apply(target.zh, "Hans-Hant");
                    EXPECT_EQ(label, partsReading);
                }
            }
        EXPECT_GT(pairs, 40) << language;
    }
    // Removes the key once the last language has been tried, so the English setting does not
    // outlast the loop.
    AccountWorkspace::defaults().remove(QStringLiteral("parvaneInterfaceLanguage"));
}

// Languages outside the catalog (the on-device engine's) are named by the locale data, without
// the script where the language is written in it by default and in the code's region.
TEST(LanguageCatalog, LocaleNamesLeaveOutTheScriptALanguageAlwaysHas) {
    support::TemporaryHome home;
    AccountWorkspace::activate(std::nullopt);
    struct Case {
        const char* language;
        const char* code;
        const char* name;
    };
    // The script goes only when both conditions hold. "es-Latn-ES" loses Latn; "zh-Hant-TW" keeps
    // its script because Chinese defaults to Simplified, and "zh-Hans-TW" because Taiwan defaults
    // to Traditional. A code without a region, such as "zh-Hans", keeps it too, and "qaa-Latn",
    // which has no name, comes back as the code.
    const Case cases[] = {
        {"zh-Hans", "es-Latn-ES", "西班牙语（西班牙）"},
        {"zh-Hant", "es-Latn-ES", "西班牙文（西班牙）"},
        {"en-GB", "es-Latn-ES", "Spanish (Spain)"},
        {"zh-Hans", "en-Latn-US", "英语（美国）"},
        {"zh-Hans", "zh-Hant-TW", "中文（繁体，台湾）"},
        {"zh-Hans", "zh-Hans-CN", "中文（中国）"},
        {"zh-Hans", "zh-Hans-TW", "中文（简体，台湾）"},
        {"zh-Hans", "zh-Hans", "中文（简体）"},
        {"en-GB", "sr-Latn-RS", "Serbian (Latin, Serbia)"},
        {"en-GB", "zh-Hant-CN", "Chinese (Traditional, China)"},
        {"en-GB", "ca", "Catalan"},
        {"en-GB", "qaa-Latn", "qaa-Latn"},
    };
    for (const Case& c : cases) {
        AccountWorkspace::defaults().setString(QStringLiteral("parvaneInterfaceLanguage"),
                                               QString::fromLatin1(c.language));
        EXPECT_EQ(LanguageCatalog::localeName(QString::fromLatin1(c.code)),
                  QString::fromUtf8(c.name))
            << c.language << " " << c.code;
        // displayName() must agree with localeName() for all of these codes. "zh-Hans" is no
        // catalog code, so it reads "中文（简体）" and not the catalog's "简体中文".
        EXPECT_EQ(LanguageCatalog::displayName(QString::fromLatin1(c.code)),
                  QString::fromUtf8(c.name));
    }
    AccountWorkspace::defaults().remove(QStringLiteral("parvaneInterfaceLanguage"));
}
