/*
 * Checks how voices are looked up, listed, chosen and labelled. `SynthesisVoices` matches a
 * language loosely, while `LocalVoices` lists voices by exact code and falls back to the loose
 * match for a code that no voice carries. Apart from the label test, the tests run against the
 * espeak-ng voices installed on the machine, so the expected identifiers and languages depend on
 * that set.
 */
#include "display/LocalVoices.h"

#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace parvane {
namespace {

// Keeps the order of the voices, which the ordering test relies on.
QStringList names(const QList<SynthesisVoice>& voices) {
    QStringList result;
    for (const SynthesisVoice& voice : voices)
        result.append(voice.name);
    return result;
}

TEST(SynthesisVoices, InstalledVoicesCarryTheirLanguages) {
    const auto british = SynthesisVoices::withIdentifier("gmw/en");
    ASSERT_TRUE(british) << "espeak-ng's British English voice";
    EXPECT_EQ(british->language, "en-GB");
    EXPECT_EQ(british->quality, SynthesisVoice::Quality::standard);
    const auto american = SynthesisVoices::withIdentifier("gmw/en-US");
    ASSERT_TRUE(american);
    EXPECT_EQ(american->language, "en-US");
    const auto mandarin = SynthesisVoices::withIdentifier("sit/cmn");
    ASSERT_TRUE(mandarin);
    EXPECT_EQ(mandarin->language, "zh-CN");
    EXPECT_FALSE(SynthesisVoices::withIdentifier("no/such-voice"));

    struct Case {
        const char* code;
        const char* identifier;
    };
    // Case is ignored (`en-us`, `EN-GB`), and a code without a voice of its own goes to a related
    // one: `zh-TW` and `zh-Hans-CN` both give the Mandarin voice, whose language is `zh-CN`, and
    // plain `en` gives the British voice rather than the American.
    for (const Case c :
         {Case{"zh-TW", "sit/cmn"}, Case{"zh-Hans-CN", "sit/cmn"}, Case{"en", "gmw/en"},
          Case{"en-us", "gmw/en-US"}, Case{"EN-GB", "gmw/en"}}) {
        const auto voice = SynthesisVoices::forLanguage(c.code);
        ASSERT_TRUE(voice) << c.code;
        EXPECT_EQ(voice->identifier, c.identifier) << c.code;
    }
    // An unknown language and an empty code give no voice, not a default one.
    EXPECT_FALSE(SynthesisVoices::forLanguage("xx-YY"));
    EXPECT_FALSE(SynthesisVoices::forLanguage(""));
}

TEST(LocalVoices, AvailableIsExactAndOrderedByName) {
    const QList<SynthesisVoice> british = LocalVoices::available("en-GB");
    const QStringList listed = names(british);
    // With fewer than two names, the order check below would pass for any list.
    ASSERT_GE(listed.size(), 2);
    QStringList sorted = listed;
    // `QString` compares by code unit, not by locale, so the list has to follow that same order.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(listed, sorted);
    for (const SynthesisVoice& voice : british)
        EXPECT_EQ(voice.language, "en-GB");
    EXPECT_FALSE(LocalVoices::available("zh-CN").isEmpty());
    EXPECT_TRUE(LocalVoices::available("zh-Hans-CN").isEmpty()) << "codes compare exactly";
    // Holds whether or not an installed voice is tagged plain `zh`; it fails if a voice such as a
    // `zh-CN` one comes first under `zh`.
    EXPECT_TRUE(LocalVoices::available("zh").isEmpty() ||
                LocalVoices::available("zh").first().language == "zh");
    EXPECT_EQ(LocalVoices::locales(), (QStringList{"en-GB", "zh-CN", "zh-TW"}));
}

TEST(LocalVoices, SelectHonoursOnlyAValidChoiceOfTheSameLanguage) {
    // Comes before the store, so the suite is loaded from the temporary home and starts with no
    // saved choice.
    support::TemporaryHome home;
    Defaults store = *Defaults::suite("Parvane.account.voices");
    const SynthesisVoice best = LocalVoices::available("en-GB").first();
    struct Case {
        const char* stored;
        QString expected;
    };
    // `gmw/en-GB-x-rp` is installed and British, so it is taken. `gone/voice` is not installed and
    // `gmw/en-US` has the language `en-US`, so both give `best`, the first British voice by name.
    // A null entry stands for a missing key, "" for a stored empty string.
    const Case cases[] = {
        {nullptr, best.identifier},           {"", best.identifier},
        {"gmw/en-GB-x-rp", "gmw/en-GB-x-rp"}, {"gone/voice", best.identifier},
        {"gmw/en-US", best.identifier}, // a voice of another language is ignored
    };
    for (const Case& c : cases) {
        if (c.stored)
            store.setString("voice.en-GB", c.stored);
        else
            store.remove("voice.en-GB");
        const auto voice = LocalVoices::select("en-GB", store);
        ASSERT_TRUE(voice) << (c.stored ? c.stored : "(none)");
        EXPECT_EQ(voice->identifier, c.expected) << (c.stored ? c.stored : "(none)");
    }
    // A code no voice names exactly falls back to the synthesizer's voice for it.
    store.setString("voice.zh-TW", "gmw/en");
    // The stored `gmw/en` is installed but British, so it is passed over; the result is the voice
    // `forLanguage` gives for `zh-TW` in the first test.
    const auto taiwan = LocalVoices::select("zh-TW", store);
    ASSERT_TRUE(taiwan);
    EXPECT_EQ(taiwan->identifier, "sit/cmn");
}

TEST(LocalVoices, Labels) {
    SynthesisVoice voice;
    voice.name = "Anna";
    EXPECT_EQ(LocalVoices::label(voice), "Anna");
    voice.gender = SynthesisVoice::Gender::female;
    voice.quality = SynthesisVoice::Quality::premium;
    // Gender comes before quality, each set off by " · "; with neither set, as above, the name
    // stands alone.
    EXPECT_EQ(LocalVoices::label(voice), "Anna · 女声 · 优质");
    voice.gender = SynthesisVoice::Gender::male;
    voice.quality = SynthesisVoice::Quality::enhanced;
    EXPECT_EQ(LocalVoices::label(voice), "Anna · 男声 · 增强");
}

} // namespace
} // namespace parvane
