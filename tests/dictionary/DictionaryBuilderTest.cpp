// How the dictionary builder cleans the public word lists: the Chinese glosses the Chinese path
// matches, their popularity, and CC-CEDICT's renderings and ranks.
#include "Sources.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace parvane::DictionaryBuilder;

namespace {

QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& content) {
    const QString path = dir.filePath(QString::fromUtf8(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

} // namespace

TEST(DictionaryBuilder, GlossesLeaveTheirBracketedNotesOut) {
    const struct {
        const char* line;
        QStringList glosses;
    } cases[] = {
        {"n. 苹果（复数）；井架小零件", {"苹果", "井架小零件"}},
        {"n. 计算机, 电脑（computer的复数）", {"计算机", "电脑"}},
        {"n. （法）苹果", {"苹果"}},
        {"[化] 酸式苹果酸盐(或酯)", {"酸式苹果酸盐"}},
        {"〔口〕好的；[计] 宏", {"好的", "宏"}},
        {"vt. 点燃；abbr. 点", {"点燃", "abbr. 点"}},
        // Separators inside a note do not cut it into halves.
        {"n. 苹果（复数；井架）, 家伙", {"苹果", "家伙"}},
        {"abbr. (=apparatus； apparent；appendix)", {}},
        // A note that never closes runs to the end; a closing bracket that never opened ends
        // a note whose opening lies outside the line.
        {"n. 苹果（复数；井架", {"苹果"}},
        {"复数）苹果；梨", {"苹果", "梨"}},
        {"n. （[医] 苹果〕）梨", {"梨"}},
        {"n. apple pie", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitGlosses(QString::fromUtf8(c.line)), c.glosses) << c.line;
}

TEST(DictionaryBuilder, GlossPopularity) {
    QTemporaryDir dir;
    const QString path = writeFile(
        dir, "ecdict.csv",
        "word,phonetic,definition,translation,pos,collins,oxford,tag,bnc,frq,exchange,detail,"
        "audio\n"
        "apple,,,\"n. 苹果, 家伙\",,,,,2446,2695,s:apples,,\n"
        "apples,,,n. 苹果（复数）；井架小零件,,,,,0,0,0:apple/1:s,,\n"
        "app.,,,abbr. (=apparatus； apparent)\\n[网络] 附录；苹果,,,,,0,0,,,\n"
        "pomme,,,n. （法）苹果,,,,,41554,0,,,\n"
        "queen,,,n. 女王,,,,,1224,1300,,,\n"
        "queening,,,n. 一种冬季苹果,,,,,0,0,0:queen,,\n"
        "ming,,,n. 明,,,,,0,7000,,,\n");
    Ecdict ecdict;
    ASSERT_FALSE(readEcdict(path, ecdict));
    QHash<QString, qint64> popularity;
    for (const GlossRow& row : ecdict.glosses)
        popularity.insert(row.term + "|" + row.gloss, row.popularity);
    // The smaller of the two frequency ranks; only frq when bnc is missing.
    EXPECT_EQ(popularity.value("apple|苹果"), 2446);
    EXPECT_EQ(popularity.value("ming|明"), 7000);
    // An unranked form takes its lemma's rank in the glosses they share, and only in those.
    EXPECT_EQ(popularity.value("apples|苹果"), 2447);
    EXPECT_EQ(popularity.value("apples|井架小零件"), 500000);
    EXPECT_EQ(popularity.value("queening|一种冬季苹果"), 500000);
    // The glosses of an abbreviation whose own lines list English words only (here its web
    // glosses) rank below every dictionary gloss of a word without a rank.
    EXPECT_EQ(popularity.value("pomme|苹果"), 41554);
    EXPECT_GT(popularity.value("app.|苹果"), 2000000);
    EXPECT_EQ(ecdict.bracketedRows, 3);
}

TEST(DictionaryBuilder, CedictRenderingsKeepTheDefinitionsOwnWords) {
    const QSet<QString> terms = {"a bit", "a little bit", "to order"};
    const struct {
        const char* definition;
        QStringList words;
    } cases[] = {
        {"a bit; a little bit", {"a bit", "a little bit"}},
        {"a taxi; a cab (abbr. for 的士[di1 shi4])", {"taxi", "cab"}},
        {"of; ~'s (possessive particle)", {"of", "~'s"}},
        {"-ism", {"-ism"}},
        {"to touch briefly; to tap", {"touch briefly", "tap"}},
        {"to order (food etc); to select", {"order", "select"}},
        {"CL:個|个[ge4]", {}},
        {"(used after an attribute when it modifies a noun)", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cedictRenderings(QString::fromUtf8(c.definition), terms), c.words)
            << c.definition;
}

TEST(DictionaryBuilder, CedictRanksByDefinitionProperNamesLast) {
    QTemporaryDir dir;
    const QString path =
        writeFile(dir, "cedict.json",
                  R"json([{"traditional":"蘋果","simplified":"苹果","pinyin":"Ping2 guo3",
              "english":["Apple (American tech company)"]},
             {"traditional":"蘋果","simplified":"苹果","pinyin":"ping2 guo3",
              "english":["apple","CL:個|个[ge4]"]},
             {"traditional":"的","simplified":"的","pinyin":"de5",
              "english":["of; ~'s (possessive particle)","(used after an attribute)"]},
             {"traditional":"的","simplified":"的","pinyin":"di1","english":["a taxi; a cab"]}])json");
    QList<CedictRow> rows;
    ASSERT_FALSE(readCedict(path, QString(), {}, rows));
    QStringList ranked;
    for (const CedictRow& row : rows)
        ranked.append(row.headword + " " + row.spelling + " " + QString::number(row.rank));
    EXPECT_EQ(ranked,
              (QStringList{"苹果 apple 32", "蘋果 apple 32", "苹果 Apple 33", "蘋果 Apple 33",
                           "的 of 32", "的 ~'s 32", "的 taxi 33", "的 cab 33"}));
}

TEST(DictionaryBuilder, ExamplesWithTheWordComeFirst) {
    const QStringList synonyms = {"he was a better craftsman", "she improved her score",
                                  "The Bettering of the roads", "a betterment"};
    const struct {
        const char* term;
        QStringList forms;
        QStringList examples;
        QStringList kept;
    } cases[] = {
        {"better",
         {"bettering", "bettered"},
         synonyms,
         {"he was a better craftsman", "The Bettering of the roads"}},
        {"improve", {"improved"}, synonyms, {"she improved her score"}},
        // None shows the word: all of them stay.
        {"ameliorate", {}, synonyms, synonyms},
        {"look up", {}, {"look-up the word", "they looked it up"}, {"look-up the word"}},
        {"c++", {}, {"c++ code", "c code"}, {"c++ code"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(examplesWithWord(c.examples, c.term, c.forms), c.kept) << c.term;
}
