/*
 * Pins down, with literal inputs and outputs, the string helpers in WordDatabase's detail
 * namespace and its test for Chinese text. No database is opened: stems, for instance, are
 * candidates that may not be real words. Their order is part of the expectation.
 */
#include "dictionary/WordText.h"

#include "dictionary/WordDatabase.h"

#include <gtest/gtest.h>

using namespace parvane;
using namespace parvane::WordDatabase::detail;

// One Han character anywhere is enough, even among Latin letters. Chinese punctuation alone does
// not count.
TEST(WordDatabaseText, HanTest) {
    EXPECT_TRUE(WordDatabase::isChinese("apple 苹果"));
    EXPECT_TRUE(WordDatabase::isChinese("蘋"));
    EXPECT_TRUE(WordDatabase::isChinese(QStringLiteral("\U00020000"))); // extension B
    EXPECT_FALSE(WordDatabase::isChinese(QStringLiteral("caf\u00E9")));
    EXPECT_FALSE(WordDatabase::isChinese("「」。"));
    EXPECT_FALSE(WordDatabase::isChinese(""));
}

// For "running" the doubled consonant is undone first (run), then the bare stem follows (runn),
// then the stem with an "e" (runne). Capitals, apostrophes and accented letters give no stems, and
// neither do "bus" and "sing", although they end like inflected words.
TEST(WordDatabaseText, StemsInTrialOrder) {
    struct Case {
        const char* word;
        QStringList stems;
    };
    const std::vector<Case> cases = {
        {"studies", {"study", "studie", "studi"}},
        {"running", {"run", "runn", "runne"}},
        {"happier", {"happy", "happi", "happie"}},
        {"boxes", {"boxe", "box"}},
        {"colour", {"color"}},
        {"centre", {"center"}},
        {"organisation", {"organization"}},
        {"cats", {"cat"}},
        {"bus", {}},
        {"Cats", {}},
        {"it's", {}},
        {"naïve", {}},
        {"sing", {}},
        {"analyse", {"analyze"}},
        {"catalogue", {"catalog"}},
        {"hoped", {"hop", "hope"}},
        {"stopped", {"stop", "stopp", "stoppe"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(possibleStems(c.word), c.stems) << c.word;
}

// One edit is an insertion, a deletion, a substitution or a swap of neighbours, as in recieve and
// receive. Equal words are not near, and "abcd" to "acbe" needs a swap and a substitution, so it
// is too far.
TEST(WordDatabaseText, OneEdit) {
    struct Case {
        const char* a;
        const char* b;
        bool near;
    };
    const std::vector<Case> cases = {
        {"recieve", "receive", true}, {"cat", "cats", true},   {"cats", "cat", true},
        {"cat", "cut", true},         {"cat", "cast", true},   {"cat", "coat", true},
        {"cat", "cat", false},        {"cat", "dog", false},   {"abcd", "badc", false},
        {"cat", "catch", false},      {"ab", "ba", true},      {"", "a", true},
        {"abc", "acb", true},         {"abcd", "acbe", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isOneEdit(c.a, c.b), c.near) << c.a << " / " << c.b;
}

TEST(WordDatabaseText, LowercaseAscii) {
    EXPECT_TRUE(isLowercaseAscii("abcxyz"));
    // Empty text passes, as it holds no character that breaks the rule.
    EXPECT_TRUE(isLowercaseAscii(""));
    for (const char* text : {"Abc", "ab1", "a b", "it's", "a-b", "naïve"})
        EXPECT_FALSE(isLowercaseAscii(QString::fromUtf8(text))) << text;
}

TEST(WordDatabaseText, EnglishTrimAndChineseCompaction) {
    EXPECT_EQ(trimEnglish("apple."), "apple");
    EXPECT_EQ(trimEnglish(QStringLiteral("\u201Capple\u201D")), "apple");
    EXPECT_EQ(trimEnglish("(\"apple!?\")"), "apple");
    EXPECT_EQ(trimEnglish("'apple'"), "apple");
    // Quotes with nothing between them stay. Otherwise a single surrounding pair is removed, so
    // ''a'' becomes 'a'.
    EXPECT_EQ(trimEnglish("''"), "''");
    EXPECT_EQ(trimEnglish("'a'"), "a");
    EXPECT_EQ(trimEnglish("''a''"), "'a'");
    EXPECT_EQ(trimEnglish("don't"), "don't");
    EXPECT_EQ(trimEnglish(".,;"), "");

    EXPECT_EQ(compactChinese("苹果。"), "苹果");
    EXPECT_EQ(compactChinese("「苹果」"), "苹果");
    EXPECT_EQ(compactChinese("苹 果"), "苹果");
    EXPECT_EQ(compactChinese("apple 苹果"), "apple苹果");
    EXPECT_EQ(compactChinese("+苹果¥"), "+苹果¥"); // symbols are not punctuation
    EXPECT_EQ(compactChinese("“苹果”！"), "苹果");

    // The input holds a backslash followed by "n", not a real line feed. Each pair becomes a line
    // break, the lines are trimmed, and the blank last one disappears.
    EXPECT_EQ(definitionText("  a\\nb \\n "), "a\nb");
}
