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
        // Labels and usage notes wherever they stand; a title's text; no source line.
        {"vt. 点燃；abbr. 点", {"点燃", "点"}},
        {"vt. 偷, 窃取; n. 偷窃", {"偷", "窃取", "偷窃"}},
        {"n. 评论 & vi. 评论", {"评论", "评论"}},
        {"<美>消防队员", {"消防队员"}},
        {"零乱的东西<X>零乱<DDX>vt.", {"零乱的东西", "零乱"}},
        {"<<圣约书>>", {"圣约书"}},
        {"【生物学】头状的；【法律】判例", {"头状的", "判例"}},
        {"= ladybug 【动物", {}},
        {"来源于拉丁语；萨洛蒙来源于希伯来语男子名；或来源于古诺斯语", {"萨洛蒙"}},
        {"朝...；累及…；一当...就...", {"朝", "累及", "一当...就"}},
        {"DOS内部命令:CONFIG.SYS文件", {"DOS内部命令:CONFIG.SYS文件"}},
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
    using Kind = CedictRendering::Kind;
    const QHash<QString, qint64> popularity = {{"a bit", 1}, {"a little bit", 1}, {"to order", 1}};
    const struct {
        const char* definition;
        QList<QPair<QString, Kind>> renderings;
    } cases[] = {
        {"a bit; a little bit", {{"a bit", Kind::plain}, {"a little bit", Kind::plain}}},
        {"a taxi; a cab (abbr. for 的士[di1 shi4])", {{"taxi", Kind::plain}, {"cab", Kind::plain}}},
        {"of; ~'s (possessive particle)", {{"of", Kind::plain}, {"~'s", Kind::plain}}},
        {"-ism", {{"-ism", Kind::plain}}},
        {"to touch briefly; to tap", {{"touch briefly", Kind::plain}, {"tap", Kind::plain}}},
        {"to order (food etc); to select", {{"order", Kind::plain}, {"select", Kind::plain}}},
        // Questions, digits, diacritics and ellipses stay as written.
        {"how?", {{"how?", Kind::written}}},
        {"100 million", {{"100 million", Kind::written}}},
        {"to sauté", {{"sauté", Kind::written}}},
        {"to be in the process of (doing sth); to be currently ...-ing",
         {{"be in the process of", Kind::long_}, {"be currently ...-ing", Kind::written}}},
        {"media, esp. news media", {{"media, esp. news media", Kind::written}}},
        // A note taken out leaves no space before a comma, nor a comma at the end.
        {"to see, to one's surprise, (sth happen suddenly)",
         {{"see, to one's surprise", Kind::written}}},
        {"Mao Zedong (1893-1976), leader of the Chinese Communist Party 1935–1976",
         {{"Mao Zedong, leader of the Chinese Communist Party 1935–1976", Kind::long_}}},
        {"plural marker for pronouns, and nouns referring to individuals",
         {{"plural marker for pronouns, and nouns referring to individuals", Kind::long_}}},
        // Figurative meanings lose their prefix; literal ones keep it, and lose "to".
        {"fig. livelihood", {{"livelihood", Kind::figurative}}},
        {"fig. to be stingy", {{"be stingy", Kind::figurative}}},
        {"lit. to gnaw a book (idiom); to cram",
         {{"lit. gnaw a book", Kind::literal}, {"cram", Kind::plain}}},
        {"component in Chinese character 殷", {{"component in Chinese character 殷", Kind::long_}}},
        // Cross-references, classifiers and bare notes give none.
        {"CL:個|个[ge4]", {}},
        {"(used after an attribute when it modifies a noun)", {}},
        {"variant of 屌[diao3]", {}},
        {"erhua form of 一下", {}},
        {"euphemistic variant of 屄", {}},
        {"to cram; similar to 啃書|啃书", {{"cram", Kind::plain}}},
        {"which? (interrogative); Taiwan pr. [nei3]; also pr. [na3]; coll. pr. [na3]",
         {{"which?", Kind::written}}},
        {"to see clearly", {{"see clearly", Kind::plain}}},
        {"...", {}},
    };
    // "spelling kind", so that a failure reads as text.
    const auto named = [](const QString& spelling, Kind kind) {
        static const char* const names[] = {"plain", "written", "long", "figurative", "literal"};
        return spelling + " " + names[size_t(kind)];
    };
    for (const auto& c : cases) {
        QStringList found, wanted;
        for (const CedictRendering& r :
             cedictRenderings(QString::fromUtf8(c.definition), popularity))
            found.append(named(r.spelling, r.kind));
        for (const auto& [spelling, kind] : c.renderings)
            wanted.append(named(spelling, kind));
        EXPECT_EQ(found, wanted) << c.definition;
    }
}

// A headword's readings in the order a learner needs them: the one with the commonest plain
// rendering first, readings marked literary, variants and proper names after the others.
TEST(DictionaryBuilder, CedictRanksReadingsByHowCommonTheyAre) {
    QTemporaryDir dir;
    const QString path = writeFile(dir, "cedict.json", R"json([
        {"traditional":"蘋果","simplified":"苹果","pinyin":"Ping2 guo3",
         "english":["Apple (American tech company)"]},
        {"traditional":"蘋果","simplified":"苹果","pinyin":"ping2 guo3",
         "english":["apple","CL:個|个[ge4]"]},
        {"traditional":"听","simplified":"听","pinyin":"yin3","english":["smile (archaic)"]},
        {"traditional":"聽","simplified":"听","pinyin":"ting1",
         "english":["to listen to; to hear","to obey"]},
        {"traditional":"价","simplified":"价","pinyin":"jie4",
         "english":["(literary) messenger; servant"]},
        {"traditional":"價","simplified":"价","pinyin":"jia4","english":["price"]},
        {"traditional":"鳥","simplified":"鸟","pinyin":"diao3","english":["variant of 屌[diao3]","penis"]},
        {"traditional":"鳥","simplified":"鸟","pinyin":"niao3","english":["bird"]},
        {"traditional":"乘","simplified":"乘","pinyin":"sheng4",
         "english":["(archaic) four","generic term for history books"]},
        {"traditional":"乘","simplified":"乘","pinyin":"cheng2","english":["to ride"]},
        {"traditional":"一毛不拔","simplified":"一毛不拔","pinyin":"yi1 mao2 bu4 ba2",
         "english":["lit. unwilling to spare a single hair (idiom)","fig. extremely stingy"]},
        {"traditional":"哪些","simplified":"哪些","pinyin":"na3 xie1","english":["which ones?"]}])json");
    const QHash<QString, qint64> popularity = {
        {"apple", 2446},     {"smile", 1500},   {"listen", 400},  {"hear", 195},   {"obey", 3000},
        {"messenger", 5000}, {"servant", 4000}, {"price", 300},   {"penis", 6000}, {"bird", 900},
        {"four", 184},       {"ride", 1283},    {"stingy", 20000}};
    Cedict cedict;
    ASSERT_FALSE(readCedict(path, QString(), popularity, cedict));
    QStringList ranked;
    for (const CedictRow& row : cedict.rows)
        ranked.append(row.headword + " " + row.spelling + " " + QString::number(row.rank));
    EXPECT_EQ(ranked, (QStringList{"苹果 apple 32",
                                   "蘋果 apple 32",
                                   "苹果 Apple 33",
                                   "蘋果 Apple 33",
                                   "听 listen to 32",
                                   "聽 listen to 32",
                                   "听 hear 32",
                                   "聽 hear 32",
                                   "听 obey 33",
                                   "聽 obey 33",
                                   "听 smile 34",
                                   "价 price 32",
                                   "價 price 32",
                                   "价 messenger 33",
                                   "价 servant 33",
                                   "鸟 bird 32",
                                   "鳥 bird 32",
                                   "鸟 penis 33",
                                   "鳥 penis 33",
                                   "乘 ride 32",
                                   "乘 four 33",
                                   "乘 generic term for history books 34",
                                   "一毛不拔 extremely stingy 32",
                                   "一毛不拔 lit. unwilling to spare a single hair 33",
                                   "哪些 which ones? 32"}));
    // The last round kept the file's order with proper names last: 听, 价, 鸟 and 乘 moved.
    EXPECT_EQ(cedict.reorderedHeadwords, 4);
    using Kind = CedictRendering::Kind;
    EXPECT_EQ(cedict.kept[size_t(Kind::figurative)], 1);
    EXPECT_EQ(cedict.kept[size_t(Kind::literal)], 1);
    EXPECT_EQ(cedict.kept[size_t(Kind::written)], 1);
    EXPECT_EQ(cedict.kept[size_t(Kind::long_)], 1);
}

TEST(DictionaryBuilder, CedictWithoutRenderingsFails) {
    QTemporaryDir dir;
    const QString path = writeFile(
        dir, "cedict.json",
        R"json([{"traditional":"個","simplified":"个","pinyin":"ge4","english":["CL:個"]}])json");
    Cedict cedict;
    EXPECT_TRUE(readCedict(path, QString(), {}, cedict));
    EXPECT_TRUE(readCedict(dir.filePath("missing.json"), QString(), {}, cedict));
}

TEST(DictionaryBuilder, ExamplesWithTheWordComeFirst) {
    const QStringList synonyms = {"he was a better craftsman", "she improved her score",
                                  "The Bettering of the roads", "a betterment"};
    const struct {
        const char* term;
        QStringList forms;
        QStringList examples;
        QStringList ordered;
    } cases[] = {
        {"better",
         {"bettering", "bettered"},
         synonyms,
         {"he was a better craftsman", "The Bettering of the roads", "she improved her score",
          "a betterment"}},
        {"improve",
         {"improved"},
         synonyms,
         {"she improved her score", "he was a better craftsman", "The Bettering of the roads",
          "a betterment"}},
        // None shows the word: all of them stay in their order.
        {"ameliorate", {}, synonyms, synonyms},
        {"look up",
         {},
         {"they looked it up", "look-up the word"},
         {"look-up the word", "they looked it up"}},
        {"c++", {}, {"c code", "c++ code"}, {"c++ code", "c code"}},
        // The same sentence twice stays twice.
        {"run", {}, {"walk", "run", "walk"}, {"run", "walk", "walk"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(examplesWithWord(c.examples, c.term, c.forms), c.ordered) << c.term;
}

// WordNet's quoted examples, where a line misses a quotation mark or uses one as an
// apostrophe: what pairs wrongly is dropped and counted, the rest stays.
TEST(DictionaryBuilder, WordNetDropsBrokenExamples) {
    QTemporaryDir dir;
    const char* parts[] = {"noun", "verb", "adj", "adv"};
    for (const char* part : parts) {
        const QByteArray name(part);
        const QByteArray data =
            name == "verb"
                ? "00000001 31 v 01 side 0 000 | take sides; \"Who are you siding with?\"; "
                  "\"I\"m siding against the candidate\"; \"side by side\"\n"
                : "00000001 03 " + name.left(1) + " 01 " + name + "word 0 000 | a " + name +
                      "; \"a " + name + "word here\"\n";
        writeFile(dir, ("data." + name).constData(), "  licence header\n" + data);
        const QByteArray lemma = name == "verb" ? "side" : name + "word";
        writeFile(dir, ("index." + name).constData(),
                  lemma + " " + name.left(1) + " 1 0 1 0 00000001\n");
        writeFile(dir, (name + ".exc").constData(), "");
    }
    writeFile(dir, "cntlist.rev", "side%2:31:00:: 1 3\n");
    WordNet wordnet;
    ASSERT_FALSE(readWordNet(dir.path(), wordnet));
    QStringList sideExamples;
    for (const SenseRow& sense : wordnet.senses)
        if (sense.term == "side")
            sideExamples = sense.examples;
    // "; " holds no letter, and "I" ends where its mark is an apostrophe ("I"m).
    EXPECT_EQ(sideExamples, QStringList{"Who are you siding with?"});
    EXPECT_EQ(wordnet.brokenExamples, 2);
}
