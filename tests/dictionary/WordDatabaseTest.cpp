/*
 * Checks WordDatabase::key, which folds the many ways of typing a word or phrase into one lookup
 * key. A table pairs raw text with the exact key it must give. A second test feeds a key back in
 * and then compares concurrent calls with a result computed beforehand on one thread.
 */
#include "dictionary/WordDatabase.h"

#include <gtest/gtest.h>
#include <thread>

using namespace parvane;

TEST(WordDatabaseKey, NormalisesWordsAndPhrasesToOneKey) {
    struct Case {
        const char* name;
        QString text;
        QString key;
    };
    const std::vector<Case> cases = {
        {"plain word", "photosynthesis", "photosynthesis"},
        {"lower case", "Newton's LAW", "newton's law"},
        {"white space collapsed and trimmed", "  achievement \t standard\n\n",
         "achievement standard"},
        {"other white space", QStringLiteral("a\u00A0b\u3000c\u2003d\u2028e\u0085f"),
         "a b c d e f"},
        {"curly apostrophes", QStringLiteral("newton\u2019s ma\u2018am o\u02BCclock"),
         "newton's ma'am o'clock"},
        {"hyphens and dashes", QStringLiteral("a\u2010b\u2011c\u2013d\u2014e\u2212f"),
         "a-b-c-d-e-f"},
        {"other dashes stay", QStringLiteral("a\u2012b\u2015c"), QStringLiteral("a\u2012b\u2015c")},
        // Compatibility composition first: full-width letters, ligatures and composed accents.
        {"full-width letters", QStringLiteral("\uFF30\uFF48 \uFF11"), "ph 1"},
        {"ligature", QStringLiteral("\uFB01sh"), "fish"},
        {"decomposed accent composes", QStringLiteral("Cafe\u0301"), QStringLiteral("caf\u00E9")},
        {"superscript digit", QStringLiteral("x\u00B2"), "x2"},
        // Full-width punctuation becomes ASCII through the composition, then is mapped.
        {"full-width apostrophe", QStringLiteral("it\uFF07s"), "it's"},
        {"full lower-casing", QStringLiteral("\u0130stanbul STRASSE \u1E9E"),
         QStringLiteral("i\u0307stanbul strasse \u00DF")},
        {"Chinese unchanged", "光合作用", "光合作用"},
        {"Traditional stays Traditional", "光合作用 數學", "光合作用 數學"},
        {"characters outside the basic plane", QStringLiteral("\U0001D400\U0001F600"),
         QStringLiteral("a\U0001F600")},
        {"empty", "", ""},
        {"only white space", " \t\n\u3000 ", ""},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the streamed
    // name tells which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(WordDatabase::key(c.text), c.key) << c.name;
}

TEST(WordDatabaseKey, IsStableAndSafeFromManyThreads) {
    const QString text = QStringLiteral("  Newton\u2019s   Second\u2013Law ");
    const QString key = WordDatabase::key(text);
    EXPECT_EQ(key, QStringLiteral("newton's second-law"));
    // A key is its own key, so text that has already been normalised can go through again
    // unchanged.
    EXPECT_EQ(WordDatabase::key(key), key);

    std::vector<std::thread> threads;
    // One counter per thread, all allocated before the first thread starts: each thread writes
    // only its own element, so the test adds no data race of its own.
    std::vector<int> wrong(4, 0);
    for (size_t t = 0; t < wrong.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i)
                if (WordDatabase::key(text) != key)
                    ++wrong[t];
        });
    // Join before reading the counters: it makes the threads' writes visible here, and destroying
    // a joinable std::thread would terminate the program.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(wrong.size(), 0));
}
