/*
 * Checks vocabulary entries and reverse words as plain records: when an entry counts as defined,
 * which JSON keys it writes and needs, and what a reverse word's identity is made of. Entries
 * start from VocabularyEntry::custom, and each test then sets just the fields it is about. The
 * JSON tests run both ways: toJson is compared with exact text, and its object goes back through
 * fromJson, which gives an empty optional for an object it cannot read.
 */
#include "dictionary/DictionaryRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace parvane;

namespace {

// Malformed text gives an empty object, which looks the same as one with every key absent. The
// JSON in a table must therefore be well formed for an unreadable case to prove anything.
QJsonObject parse(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

TEST(VocabularyEntry, HasDefinitionCountsOnlyChineseEnglishAndSenses) {
    struct Case {
        const char* name;
        VocabularyEntry entry;
        bool defined;
    };
    // Sets all three fields that do not count, so the entry would turn defined if hasDefinition()
    // looked at even one of them.
    VocabularyEntry phoneticOnly = VocabularyEntry::custom("apple");
    phoneticOnly.phonetic = "ˈæpl";
    phoneticOnly.cedictMatch = "苹果";
    phoneticOnly.glossaryReference = "https://example.org/";
    VocabularyEntry senseOnly = VocabularyEntry::custom("apple");
    senseOnly.senses = {WordSense{1, "名词", "fruit", {}}};
    VocabularyEntry englishOnly = VocabularyEntry::custom("a");
    englishOnly.english = "x";
    VocabularyEntry chineseOnly = VocabularyEntry::custom("a");
    chineseOnly.chinese = "啊";
    const std::vector<Case> cases = {
        {"custom", VocabularyEntry::custom("serendipity"), false},
        {"phonetic, match and reference only", phoneticOnly, false},
        {"one sense", senseOnly, true},
        {"one-character English", englishOnly, true},
        {"Chinese", chineseOnly, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.entry.hasDefinition(), c.defined) << c.name;
}

TEST(VocabularyEntry, EncodesTheDesignedKeysAndLeavesOutAbsentOptionals) {
    const QJsonObject custom = VocabularyEntry::custom("serendipity").toJson();
    // QJsonObject keeps its keys sorted, so the compact text can be compared byte for byte. The
    // five required keys are written even when empty, while the two optionals are left out and not
    // written as null.
    EXPECT_EQ(QJsonDocument(custom).toJson(QJsonDocument::Compact),
              QByteArray(R"({"chinese":"","english":"","phonetic":"","senses":[],)"
                         R"("word":"serendipity"})"));

    VocabularyEntry full = VocabularyEntry::custom("apple");
    full.senses = {WordSense{7, "名词", "fruit", {"an apple a day"}}};
    full.cedictMatch = "苹果";
    full.glossaryReference = QUrl("https://example.org/a b").toString(QUrl::FullyEncoded);
    const QJsonObject object = full.toJson();
    // Five required keys and the two optionals set above.
    EXPECT_EQ(object.keys().size(), 7);
    EXPECT_EQ(object.value("glossaryReference").toString(), "https://example.org/a%20b");
    EXPECT_EQ(object.value("senses").toArray().first().toObject().keys(),
              (QStringList{"examples", "gloss", "id", "part"}));
    EXPECT_EQ(VocabularyEntry::fromJson(object), full);

    const std::optional<VocabularyEntry> fiveKeys = VocabularyEntry::fromJson(custom);
    ASSERT_TRUE(fiveKeys);
    EXPECT_FALSE(fiveKeys->cedictMatch);
    EXPECT_FALSE(fiveKeys->glossaryReference);
}

// One unreadable sense makes the whole entry unreadable; it is not dropped from the list. An
// optional given as null reads as absent.
TEST(VocabularyEntry, DecodingNeedsEveryRequiredKeyAndIgnoresUnknownOnes) {
    struct Case {
        const char* name;
        const char* json;
        bool readable;
    };
    const std::vector<Case> cases = {
        {"complete", R"({"word":"a","phonetic":"","chinese":"","english":"","senses":[]})", true},
        {"unknown key", R"({"word":"a","phonetic":"","chinese":"","english":"","senses":[],"x":1})",
         true},
        {"null optionals",
         R"({"word":"a","phonetic":"","chinese":"","english":"","senses":[],"cedictMatch":null})",
         true},
        {"no senses", R"({"word":"a","phonetic":"","chinese":"","english":""})", false},
        {"no word", R"({"phonetic":"","chinese":"","english":"","senses":[]})", false},
        {"no phonetic", R"({"word":"a","chinese":"","english":"","senses":[]})", false},
        {"no chinese", R"({"word":"a","phonetic":"","english":"","senses":[]})", false},
        {"no english", R"({"word":"a","phonetic":"","chinese":"","senses":[]})", false},
        {"word not text", R"({"word":1,"phonetic":"","chinese":"","english":"","senses":[]})",
         false},
        {"sense without examples",
         R"({"word":"a","phonetic":"","chinese":"","english":"","senses":[{"id":1,"part":"",)"
         R"("gloss":""}]})",
         false},
        {"sense complete",
         R"({"word":"a","phonetic":"","chinese":"","english":"","senses":[{"id":1,"part":"",)"
         R"("gloss":"","examples":["x"]}]})",
         true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VocabularyEntry::fromJson(parse(c.json)).has_value(), c.readable) << c.name;
}

// The identity trims, lowers the case and turns the curly apostrophe into a straight one. The
// Chinese text and the CC-CEDICT flag play no part, so the first two words share "colour".
TEST(ReverseWord, IdentityIsTheKeyOfTheWord) {
    EXPECT_EQ((ReverseWord{"Colour", "颜色", false}).id(), "colour");
    EXPECT_EQ((ReverseWord{"  colour ", "色彩", true}).id(), "colour");
    EXPECT_EQ((ReverseWord{QStringLiteral("Don\u2019t"), "", true}).id(), "don't");
}
