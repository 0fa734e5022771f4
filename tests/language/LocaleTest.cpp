/*
 * Checks how locale codes are brought into standard forms, how they are named in a given language,
 * and how names are sorted for a locale. The first two parts compare table rows with exact text,
 * so they depend on the locale data in use. The sorting part uses one order object per locale,
 * both through stable sorts and by direct comparison.
 */
#include "platform/Locale.h"

#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>

using namespace parvane;

TEST(Locale, IdentifiersAreExpandedMinimisedAndCanonicalised) {
    struct Case {
        const char* code;
        const char* maximal;
        const char* minimal;
        const char* bcp47;
        const char* language;
    };
    // The minimal form drops whatever the rest implies: "en-US" becomes "en", and "zh-Hant"
    // becomes "zh-TW" because the region alone implies the script. The BCP 47 form only repairs
    // separators and letter case, so "en-US" stays whole. For the unknown "xx-GB" no script is
    // filled in.
    const std::vector<Case> cases = {
        {"en", "en-Latn-US", "en", "en", "en"},
        {"en-GB", "en-Latn-GB", "en-GB", "en-GB", "en"},
        {"en_GB", "en-Latn-GB", "en-GB", "en-GB", "en"},
        {"EN-gb", "en-Latn-GB", "en-GB", "en-GB", "en"},
        {"en-US", "en-Latn-US", "en", "en-US", "en"},
        {"zh", "zh-Hans-CN", "zh", "zh", "zh"},
        {"zh-Hans-CN", "zh-Hans-CN", "zh", "zh-Hans-CN", "zh"},
        {"zh-Hant", "zh-Hant-TW", "zh-TW", "zh-Hant", "zh"},
        {"zh-TW", "zh-Hant-TW", "zh-TW", "zh-TW", "zh"},
        {"zh-HK", "zh-Hant-HK", "zh-HK", "zh-HK", "zh"},
        {"zh_hant_tw", "zh-Hant-TW", "zh-TW", "zh-Hant-TW", "zh"},
        {"yue", "yue-Hant-HK", "yue", "yue", "yue"},
        {"ja", "ja-Jpan-JP", "ja", "ja", "ja"},
        {"xx-GB", "xx-GB", "xx-GB", "xx-GB", "xx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const QString code = QString::fromLatin1(c.code);
        EXPECT_EQ(Locale::maximalIdentifier(code), QString::fromLatin1(c.maximal));
        EXPECT_EQ(Locale::minimalIdentifier(code), QString::fromLatin1(c.minimal));
        EXPECT_EQ(Locale::bcp47Identifier(code), QString::fromLatin1(c.bcp47));
        EXPECT_EQ(Locale::languageCode(code), QString::fromLatin1(c.language));
    }
    // An empty code gives an empty string here; a null and an empty QString compare equal, so
    // either would pass.
    EXPECT_EQ(Locale::bcp47Identifier(QString()), QString());
    EXPECT_EQ(Locale::languageCode(QString()), QString());
}

TEST(Locale, DisplayNamesAreInTheLanguageAskedFor) {
    struct Case {
        const char* code;
        const char* in;
        std::optional<QString> name;
    };
    // The script is kept even where the region implies it: "zh-Hans-CN" is "Chinese (Simplified,
    // China)", whereas LanguageCatalog::localeName() leaves it out. A known region does not rescue
    // an unknown language, as "xx-GB" shows.
    const std::vector<Case> cases = {
        {"en-GB", "zh-Hans", "英语（英国）"},
        {"en-GB", "zh-Hant", "英文（英國）"},
        {"en-GB", "en-GB", "English (United Kingdom)"},
        {"en_GB", "en-GB", "English (United Kingdom)"},
        {"zh-Hans-CN", "en-GB", "Chinese (Simplified, China)"},
        {"ja", "zh-Hans", "日语"},
        {"yue", "zh-Hant", "粵語"},
        // An unknown region is shown as its code; an unknown language has no name.
        {"en-XY", "en-GB", "English (XY)"},
        {"xx", "en-GB", std::nullopt},
        {"xx-GB", "zh-Hans", std::nullopt},
        {"und", "en-GB", std::nullopt},
        {"", "en-GB", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Locale::displayName(QString::fromLatin1(c.code), QString::fromLatin1(c.in)),
                  c.name)
            << c.code << " in " << c.in;
}

TEST(Locale, StandardOrderIgnoresCaseAndComparesNumbersByValue) {
    Locale::StandardOrder english(QStringLiteral("en-GB"));
    QStringList names = {"Mic 10", "Zebra", "mic 2", "USB Audio", "Mic 1", "apple", "Äpfel"};
    // The sort takes its comparator by value; std::cref makes it call this one object instead of
    // copying it.
    std::stable_sort(names.begin(), names.end(), std::cref(english));
    // "Äpfel" precedes "apple" because letters are compared before accents, and f comes before p.
    EXPECT_EQ(names,
              (QStringList{"Äpfel", "apple", "Mic 1", "mic 2", "Mic 10", "USB Audio", "Zebra"}));

    EXPECT_EQ(english.compare(QStringLiteral("Built-in"), QStringLiteral("BUILT-IN")), 0);
    // Letter case is ignored, but an accent still decides between otherwise equal names.
    EXPECT_LT(english.compare(QStringLiteral("a"), QStringLiteral("á")), 0);
    EXPECT_LT(Locale::standardCompare(QStringLiteral("Track 9"), QStringLiteral("track 10"),
                                      QStringLiteral("en-GB")),
              0);

    // Names that differ only in letter case keep their given order in a stable sort.
    QStringList equal = {"b", "B", "a", "b"};
    std::stable_sort(equal.begin(), equal.end(), std::cref(english));
    EXPECT_EQ(equal, (QStringList{"a", "b", "B", "b"}));

    // Chinese names sort by their reading in a Chinese locale.
    Locale::StandardOrder chinese(QStringLiteral("zh-Hans"));
    QStringList languages = {"中文", "英语", "阿拉伯语", "德语"};
    std::stable_sort(languages.begin(), languages.end(), std::cref(chinese));
    // The readings begin with a, d, y and zh, which gives this order.
    EXPECT_EQ(languages, (QStringList{"阿拉伯语", "德语", "英语", "中文"}));

    // Without a locale the user's system locale is used; it still orders numbers by value.
    Locale::StandardOrder system;
    // The machine's locale is unknown to the test, so only the order of numbers is checked.
    EXPECT_LT(system.compare(QStringLiteral("Mic 2"), QStringLiteral("Mic 10")), 0);
}
