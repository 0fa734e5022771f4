// Checks the databases the build made from the real word lists.
#include "DictionaryFixture.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

using namespace parvane;
using namespace parvane::test;

namespace {

// The build sets this folder at compile time. The tests read the databases where they lie, not
// copies, so nothing here may write to them.
const QString builtMain = QStringLiteral(PARVANE_BUILT_DICTIONARY "/ParvaneDictionary.sqlite");
const QString builtCedict = QStringLiteral(PARVANE_BUILT_DICTIONARY "/ParvaneCCCEDICT.sqlite");

// Skips each test when the main database is absent; a skip in SetUp keeps the test body from
// running. The member look() hides the fixture header's function of the same name, so test bodies
// reach the built database with a plain look(query). It passes no glossary, so answers come from
// the databases alone, with CC-CEDICT found beside the main one.
class BuiltDictionary : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFileInfo::exists(builtMain))
            GTEST_SKIP() << "the dictionary databases were not built (PARVANE_DICTIONARY off)";
    }
    WordDatabase::LookupResult look(const QString& query) const {
        return WordDatabase::lookup(query, builtMain, nullptr, CancellationToken());
    }
};

// Reads every value of one column of a read-only database.
QStringList column(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    QStringList values;
    // SQL that cannot be prepared leaves the list empty and reports nothing here. Comparing with a
    // row such as "0", or asking for more than 1000 rows, then makes the test fail.
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK)
        while (sqlite3_step(statement) == SQLITE_ROW)
            values.append(QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
    // The statement goes first, because sqlite3_close refuses a connection that still has one.
    // Finalizing a null statement does nothing.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return values;
}

} // namespace

TEST_F(BuiltDictionary, IntegrityAndSources) {
    for (const QString& path : {builtMain, builtCedict}) {
        // SQLite answers with the single row "ok" for a sound file and with rows describing the
        // problems otherwise, so the whole list is compared.
        EXPECT_EQ(column(path, "PRAGMA integrity_check"), QStringList{"ok"}) << path.toStdString();
        const QStringList keys = column(path, "SELECT key FROM meta ORDER BY key");
        for (const char* key : {"licence.cedict", "licence.ecdict", "licence.wordnet",
                                "source.cedict", "source.ecdict", "source.wordnet"})
            EXPECT_TRUE(keys.contains(key)) << key;
    }
}

// Stored terms must already be in the folded form that key() gives, so that they can equal a
// folded query. A term stored as "Colour" would fail, since its key is "colour".
TEST_F(BuiltDictionary, EveryStoredKeyIsItsOwnKey) {
    const struct {
        const QString& path;
        const char* sql;
    } columns[] = {
        {builtMain, "SELECT DISTINCT term FROM dictionary"},
        {builtMain, "SELECT DISTINCT term FROM chinese"},
        {builtMain, "SELECT DISTINCT form FROM forms UNION SELECT base FROM forms"},
        {builtMain, "SELECT DISTINCT term FROM terms"},
        {builtCedict, "SELECT DISTINCT term FROM cedict"},
    };
    for (const auto& c : columns) {
        const QStringList terms = column(c.path, c.sql);
        // An empty or cut-off table would pass the loop below without proving anything.
        EXPECT_GT(terms.size(), 1000) << c.sql;
        int wrong = 0;
        // Each mismatch is counted, but only the first five are printed: 200 wrong terms give five
        // messages and then the total.
        for (const QString& term : terms)
            if (WordDatabase::key(term) != term && ++wrong <= 5)
                ADD_FAILURE() << c.sql << ": " << term.toStdString();
        EXPECT_EQ(wrong, 0) << c.sql;
    }
}

TEST_F(BuiltDictionary, KnownWords) {
    const auto apple = look("apple");
    ASSERT_TRUE(apple.answer && apple.answer->entry);
    EXPECT_FALSE(apple.answer->entry->senses.isEmpty());
    EXPECT_TRUE(apple.answer->entry->chinese.contains("苹果"));

    // The whole list is compared, so "ran" must lead to "run" and to no second base.
    EXPECT_EQ(column(builtMain, "SELECT base FROM forms WHERE form = 'ran'"), QStringList{"run"});

    for (const char* query : {"苹果", "蘋果"}) {
        const auto result = look(QString::fromUtf8(query));
        ASSERT_TRUE(result.answer) << query;
        // An id is the folded key of the word, so the comparison does not depend on how the
        // dictionary capitalises it.
        QStringList ids;
        for (const ReverseWord& word : result.answer->translations)
            ids.append(word.id());
        EXPECT_TRUE(ids.contains("apple")) << query;
    }
    const auto photosynthesis = look("光合作用");
    ASSERT_TRUE(photosynthesis.answer);
    ASSERT_FALSE(photosynthesis.answer->translations.isEmpty());
    EXPECT_EQ(photosynthesis.answer->translations.first().id(), "photosynthesis");
}

namespace {

// Keeps the order of the translations, so a position in the list is a rank. A failed lookup gives
// an empty list, and the caller's own check then reports the query.
QStringList translationIds(const WordDatabase::LookupResult& result) {
    QStringList ids;
    if (result.answer)
        for (const ReverseWord& word : result.answer->translations)
            ids.append(word.id());
    return ids;
}

} // namespace

// What a learner types first: plural forms found through their bracketed notes, the common
// sense of a word first, the dictionary's own renderings of function words.
TEST_F(BuiltDictionary, WordsOfAFirstLesson) {
    // The listed words must be present, but their order is free and other words may stand among
    // them.
    const struct {
        const char* query;
        QStringList found;
    } reverse[] = {
        {"苹果", {"apple", "apples", "pomme"}},
        {"蘋果", {"apple", "apples", "pomme"}},
        {"电脑", {"computer", "computers"}},
        {"電腦", {"computer", "computers"}},
        {"书籍", {"book", "books"}},
        {"的", {"of", "~'s"}},
        {"一点", {"a bit"}},
    };
    for (const auto& c : reverse) {
        const QStringList ids = translationIds(look(QString::fromUtf8(c.query)));
        for (const QString& id : c.found)
            EXPECT_TRUE(ids.contains(id)) << c.query << " lacks " << id.toStdString();
    }
    // An abbreviation listing English words ranks below every word glossed 苹果 itself.
    const QStringList apple = translationIds(look("苹果"));
    // indexOf gives -1 for an absent word. Without "app." both comparisons fail, as no position is
    // below -1; an absent "pomme" or "apples" would pass here and is caught by the loop above.
    EXPECT_LT(apple.indexOf("pomme"), apple.indexOf("app."));
    EXPECT_LT(apple.indexOf("apples"), apple.indexOf("app."));

    const auto better = look("better");
    ASSERT_TRUE(better.answer && better.answer->entry);
    ASSERT_FALSE(better.answer->entry->senses.isEmpty());
    // "better" is also a noun and a verb, so this fixes which part of speech leads.
    EXPECT_EQ(better.answer->entry->senses.first().part, "形容词");
    EXPECT_TRUE(better.answer->entry->senses.first().gloss.contains("superior to another"));
}

TEST_F(BuiltDictionary, NoGlossHoldsABracket) {
    // In a GLOB set a "]" placed first stands for itself, so this one set covers square, round,
    // full-width and tortoise-shell brackets. The second condition finds glosses with no text left
    // in them.
    EXPECT_EQ(column(builtMain, "SELECT count(*) FROM chinese WHERE gloss GLOB "
                                "'*[][()（）〔〕]*' OR gloss = ''"),
              QStringList{"0"});
    EXPECT_TRUE(
        QFileInfo::exists(QStringLiteral(PARVANE_BUILT_DICTIONARY "/dictionary-build.txt")));
}

// A Chinese word as a learner looks it up, in either script: the common reading's rendering
// first, every rendering CC-CEDICT gives kept as written, and the cleaned glosses of the main
// dictionary ranked with their clean twins.
TEST_F(BuiltDictionary, ChineseWordsAsALearnerReadsThem) {
    // Any one of the listed words may lead, so a reordering among good renderings does not break
    // the test. Where both scripts write the word alike, as with 看, the same query simply runs
    // twice.
    const struct {
        const char* simplified;
        const char* traditional;
        QStringList first; ///< the first translation is one of these
    } common[] = {
        {"听", "聽", {"hear", "listen to"}},
        {"说", "說", {"say", "speak", "talk"}},
        {"看", "看", {"see", "look at", "watch", "read"}},
        {"要", "要", {"want", "need", "will", "important"}},
        {"后", "後", {"after", "behind", "back"}},
        {"鸟", "鳥", {"bird"}},
        {"结果", "結果", {"result", "outcome"}},
        {"价", "價", {"price", "value"}},
        {"故事", "故事", {"story", "tale"}},
        {"告诉", "告訴", {"tell"}},
        {"几", "幾", {"how many", "how much", "several", "a few"}},
        {"汤", "湯", {"soup"}},
    };
    for (const auto& c : common)
        for (const char* query : {c.simplified, c.traditional}) {
            const QStringList ids = translationIds(look(QString::fromUtf8(query)));
            // Has to stop the test, because first() must not be called on an empty list.
            ASSERT_FALSE(ids.isEmpty()) << query;
            EXPECT_TRUE(c.first.contains(ids.first()))
                << query << " begins with " << ids.first().toStdString();
        }

    // These renderings must survive as written, with the question mark in "how?" and the digits in
    // "100 million".
    const struct {
        const char* query;
        QStringList found;
    } kept[] = {
        {"哪些", {"which ones?"}},
        {"怎么", {"how?"}},
        {"怎麼", {"how?"}},
        {"为什么", {"why?"}},
        {"亿", {"100 million"}},
        {"億", {"100 million"}},
        {"饭碗", {"rice bowl", "livelihood"}},
        {"飯碗", {"rice bowl", "livelihood"}},
        {"一毛不拔", {"extremely stingy"}},
    };
    for (const auto& c : kept) {
        const QStringList ids = translationIds(look(QString::fromUtf8(c.query)));
        for (const QString& id : c.found)
            EXPECT_TRUE(ids.contains(id)) << c.query << " lacks " << id.toStdString();
    }
    for (const char* query : {"吗", "媒体", "正在", "巴黎", "们"}) {
        const auto result = look(QString::fromUtf8(query));
        ASSERT_TRUE(result.answer) << query;
        // A reference into result, which therefore has to be a named variable that outlives it.
        const auto& words = result.answer->translations;
        EXPECT_TRUE(std::any_of(words.cbegin(), words.cend(),
                                [](const ReverseWord& w) { return w.fromCEDICT; }))
            << query << " has no CC-CEDICT rendering";
    }

    // 消防队员's gloss once stood behind a usage note ("<美>消防队员"): firefighter is now the
    // first word the main dictionary gives, right after CC-CEDICT's own.
    for (const char* query : {"消防队员", "消防隊員"}) {
        const auto result = look(QString::fromUtf8(query));
        ASSERT_TRUE(result.answer) << query;
        // Leaving out the CC-CEDICT words keeps the order of the rest, so the first one here is
        // the main dictionary's own best word.
        QStringList glossWords;
        for (const ReverseWord& word : result.answer->translations)
            if (!word.fromCEDICT)
                glossWords.append(word.id());
        ASSERT_FALSE(glossWords.isEmpty()) << query;
        EXPECT_EQ(glossWords.first(), "firefighter") << query;
    }
}

TEST_F(BuiltDictionary, NoGlossHoldsALabel) {
    // The angle and lenticular brackets and 来源于 are refused anywhere in a gloss, but an ellipsis
    // only at its end. The dots in the LIKE pattern are plain dots.
    EXPECT_EQ(column(builtMain,
                     "SELECT count(*) FROM chinese WHERE gloss GLOB '*[<>【】]*'"
                     " OR gloss LIKE '%来源于%' OR gloss LIKE '%…' OR gloss LIKE '%...'"),
              QStringList{"0"});
    // A label is one of these abbreviations followed by a dot, with no letter or dot before it.
    // "n. 苹果" matches; "plan." does not, because a letter stands before its "n". The order of "v"
    // and "vt" does not matter: on "vt." the "v" branch finds no dot and the next ones are tried.
    static const QRegularExpression partOfSpeech(QStringLiteral(
        "(?<![A-Za-z.])(?:n|v|vt|vi|a|adj|adv|ad|abbr|int|interj|prep|pron|pl|conj|pref|suf|num|"
        "vbl|art|aux)\\."));
    int labelled = 0;
    // The GLOB thins out the rows before the expression runs. It loses no match, since every label
    // ends in a small letter directly before its dot.
    for (const QString& gloss : column(builtMain, "SELECT gloss FROM chinese WHERE gloss GLOB "
                                                  "'*[a-z].*'"))
        if (gloss.contains(partOfSpeech) && ++labelled <= 5)
            ADD_FAILURE() << "a gloss holds a part-of-speech label: " << gloss.toStdString();
    EXPECT_EQ(labelled, 0);
}
