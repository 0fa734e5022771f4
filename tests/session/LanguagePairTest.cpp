// Restoring and swapping the language pair of each engine.
#include "engine/LanguagePair.h"

#include <gtest/gtest.h>

namespace parvane {
namespace {

using Pair = std::pair<QString, QString>;

class LanguagePairRules : public ::testing::Test {
protected:
    void SetUp() override {
        // Translation targets first, then speech input languages.
        store.setLists({{"en-GB", "英语（英国）"}, {"en-US", "英语（美国）"}, {"zh-CN", "中文"}},
                       {{"zh-Hans", "简体中文"}, {"en-GB", "英语（英国）"}, {"fr-FR", "法语"}});
    }
    LocalLanguageStore store;
};

TEST_F(LanguagePairRules, RestoringAPair) {
    struct Row {
        const char* name;
        bool local;
        QString source, target;
        std::optional<Pair> expected;
    };
    const Row rows[] = {
        {"professional, both in the catalog", false, "en", "zh", Pair{"en", "zh"}},
        {"professional, codes not in the catalog", false, "en-GB", "xx", Pair{"en", "zh"}},
        {"professional, same language twice", false, "en", "en", Pair{"en", "zh"}},
        {"professional, Chinese twice", false, "zh", "zh", Pair{"zh", "en"}},
        {"professional, no pivot language", false, "fr", "de", Pair{"fr", "zh"}},
        {"professional, on-device codes", false, "en-Latn-US", "zh-Hans-CN", Pair{"en", "zh"}},
        {"professional, Traditional Chinese by script or region", false, "zh-Hant-TW", "en-GB",
         Pair{"zh-Hant", "en"}},
        {"professional, Chinese of Taiwan", false, "fr-FR", "zh-TW", Pair{"fr", "zh-Hant"}},
        {"local, best speech and translation codes", true, "en-US", "zh-Hans",
         Pair{"en-GB", "zh-CN"}},
        {"local, unknown languages fall back to the first entries", true, "ja", "ko",
         Pair{"zh-Hans", "en-GB"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(LanguagePair::restored(row.local, row.source, row.target, store), row.expected);
    }
    // A translation target written with its script ("en-Latn-US") is the same language as the
    // speech code "en-US": it is never chosen as the fallback target of an English source,
    // whatever the order of the list (the interface language sorts it).
    store.setLists({{"en-Latn-US", "English (Latin, United States)"}, {"es-Latn-ES", "Spanish"}},
                   {{"en-US", "English (United States)"}});
    EXPECT_EQ(LanguagePair::restored(true, "en-US", "zh", store), (Pair{"en-US", "es-Latn-ES"}));
    // The target falls back to "zh-Hans" when every translation language is the new source.
    store.setLists({{"en-GB", "英语"}}, {{"en-GB", "英语"}});
    EXPECT_EQ(LanguagePair::restored(true, "en-GB", "ja", store), (Pair{"en-GB", "zh-Hans"}));
    // Before the on-device store has loaded nothing changes.
    store.setLists({}, {});
    EXPECT_EQ(LanguagePair::restored(true, "en-GB", "zh-CN", store), std::nullopt);
}

TEST_F(LanguagePairRules, SwappingAPair) {
    EXPECT_TRUE(LanguagePair::canSwap(false, "en", "zh", store));
    EXPECT_EQ(LanguagePair::swapped(false, "en", "zh", store), (Pair{"zh", "en"}));
    EXPECT_FALSE(LanguagePair::canSwap(false, "en", "xx", store));
    EXPECT_TRUE(LanguagePair::canSwap(true, "en-GB", "zh-CN", store));
    EXPECT_EQ(LanguagePair::swapped(true, "en-GB", "zh-CN", store), (Pair{"zh-Hans", "en-GB"}));
    EXPECT_FALSE(LanguagePair::canSwap(true, "en-GB", "en-US", store)) << "one language";
    EXPECT_FALSE(LanguagePair::canSwap(true, "fr-FR", "zh-CN", store)) << "no French target";
}

} // namespace
} // namespace parvane
