/*
 * Looks up Chinese text in dictionary files and checks which English words come back, in what
 * order and from which source. Each test has its own DictionaryFiles, whose CC-CEDICT or main data
 * it may alter or remove before the look that is to see the change. The answer is then compared as
 * an ordered list of word and source, so a swapped, doubled or missing word fails.
 */
#include "DictionaryFixture.h"

using namespace parvane;
using namespace parvane::test;

namespace {

struct Row {
    QString word;
    bool fromCEDICT;
    bool operator==(const Row&) const = default;
};

QList<Row> rowsOf(const WordDatabase::LookupResult& result) {
    EXPECT_TRUE(result.answer);
    QList<Row> rows;
    // A failed EXPECT does not end the function, so this return keeps the lines below from
    // dereferencing an empty answer.
    if (!result.answer)
        return rows;
    // A Chinese query fills only the translations, never an English entry or spelling suggestions.
    EXPECT_FALSE(result.answer->entry);
    EXPECT_TRUE(result.answer->suggestions.isEmpty());
    for (const ReverseWord& word : result.answer->translations)
        rows.append(Row{word.word, word.fromCEDICT});
    return rows;
}

} // namespace

TEST(ChineseLookup, HeadwordsThenGlossesInBothScripts) {
    const QList<Row> apple = {{"apple", true},
                              {"Malus pumila", true},
                              {"apple pie", false},
                              {"cider", false},
                              {"applesauce", false}};
    struct Case {
        const char* query;
        QList<Row> rows;
    };
    // Punctuation, quotes and inner spaces do not change the result. Text mixed with Latin letters
    // gives no rows, yet rowsOf still expects an answer to be present.
    const std::vector<Case> cases = {
        {"苹果", apple},
        {"蘋果", apple},
        {"苹果。", apple},
        {"「苹果」", apple},
        {"苹 果", apple},
        {"apple 苹果", {}},
        {"西红柿", {{"tomato", true}}}, // found in both: once, at its CC-CEDICT place
        {"照片", {{"photo", false}, {"photograph", false}}},
        {"光合作用", {{"photosynthesis", false}}},
    };
    DictionaryFiles files;
    for (const Case& c : cases)
        EXPECT_EQ(rowsOf(look(QString::fromUtf8(c.query), files)), c.rows) << c.query;

    const auto result = look("苹果", files);
    EXPECT_EQ(result.answer->translations[0].chinese, "苹果");
    EXPECT_EQ(result.answer->translations[2].chinese, "苹果派");
    EXPECT_EQ(result.answer->translations[4].chinese, "n. 调味苹果酱");
    EXPECT_FALSE(result.answer->hasMoreTranslations);

    // Without CC-CEDICT, "Malus pumila" disappears, but "apple" stays first because the glosses
    // hold it too; only its source flag changes.
    files.removeCedict();
    QList<Row> glossesOnly = apple.mid(2);
    glossesOnly.prepend(Row{"apple", false});
    EXPECT_EQ(rowsOf(look("苹果", files)), glossesOnly);
}

TEST(ChineseLookup, GradeComesBeforePopularity) {
    DictionaryFiles files;
    files.removeCedict();
    files.alterMain("INSERT INTO dictionary VALUES ('pomme', 'pomme', '', '苹果', '');"
                    "INSERT INTO chinese VALUES ('pomme', '苹果', 5000), ('pomme', '大苹果', 1);");
    // pomme: exact gloss, and its popularity is the best of all its matching glosses.
    EXPECT_EQ(rowsOf(look("苹果", files)), (QList<Row>{{"pomme", false},
                                                       {"apple", false},
                                                       {"apple pie", false},
                                                       {"cider", false},
                                                       {"applesauce", false}}));
}

TEST(ChineseLookup, SixtyWordsAtMost) {
    struct Case {
        int cedict, glosses, shown;
        bool more;
    };
    // The limit covers both sources together: 25 + 61 = 86 is cut to 60 with more to come, while
    // exactly 60 is complete. The c and g prefixes keep the words distinct, so none merge and the
    // sums hold.
    for (const Case c : {Case{25, 61, 60, true}, Case{10, 30, 40, false}, Case{0, 60, 60, false},
                         Case{30, 0, 30, false}}) {
        DictionaryFiles files;
        // The recursion yields its seed row 1 even for a count of 0, so the final WHERE is what
        // leaves the table empty then.
        files.alterCedict("DELETE FROM cedict; WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL "
                          "SELECT x + 1 FROM n WHERE x < " +
                          QByteArray::number(c.cedict) +
                          ") INSERT INTO cedict SELECT 'c' || x, '测试', 'c' || x, '测试', x "
                          "FROM n WHERE " +
                          QByteArray::number(c.cedict) + " > 0;");
        files.alterMain(
            "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " +
            QByteArray::number(c.glosses) +
            ") INSERT INTO chinese SELECT 'g' || x, '测试', x FROM n WHERE " +
            QByteArray::number(c.glosses) +
            " > 0; INSERT INTO dictionary SELECT term, term, '', gloss, '' FROM "
            "chinese WHERE gloss = '测试';");
        const auto result = look("测试", files);
        ASSERT_TRUE(result.answer);
        EXPECT_EQ(result.answer->translations.size(), c.shown) << c.cedict << "+" << c.glosses;
        EXPECT_EQ(result.answer->hasMoreTranslations, c.more) << c.cedict << "+" << c.glosses;
    }
}
