// The compact gloss tables the builder writes may answer the gloss search only with exactly the
// plain scan's rows and order, whichever way the search reads them.
#include "CompactStorage.h"
#include "DictionaryFixture.h"
#include "Sources.h"
#include "dictionary/ChineseLookup.h"
#include "dictionary/DictionaryConnection.h"
#include "dictionary/GlossPostings.h"
#include "platform/ScriptTransform.h"

#include <QFileInfo>

using namespace parvane;
using namespace parvane::test;

namespace {

using ChineseLookup::Strategy;

// Text that cannot be converted is used as it is, and a query already in simplified script simply
// appears twice in the search.
QString simplified(const QString& query) {
    return ScriptTransform::apply(query, "Traditional-Simplified").value_or(query);
}

// The reference the compact search is held to. Each row becomes "spelling|chinese", the same form
// compactRows uses, so comparing two lists checks the rows and their order at once.
QStringList plainRows(const QString& path, const QString& query) {
    const DictionaryConnection connection(path, CancellationToken(), true);
    QStringList rows;
    connection.run(ChineseLookup::plainGlossQuery(), {query, simplified(query)},
                   [&](const DictionaryRow& row) {
                       rows.append(row.text(0) + QLatin1Char('|') + row.text(1));
                   });
    return rows;
}

// An empty optional means that the compact tables could not be used, while an empty list means a
// search that found nothing. The two never compare equal, so a query without matches must still
// give a list.
std::optional<QStringList> compactRows(const QString& path, const QString& query,
                                       Strategy strategy) {
    const DictionaryConnection connection(path, CancellationToken(), true);
    const auto rows =
        ChineseLookup::compactGlossRows(query, simplified(query), connection, strategy);
    if (!rows)
        return std::nullopt;
    QStringList texts;
    for (const ChineseLookup::GlossRow& row : *rows)
        texts.append(row.spelling + QLatin1Char('|') + row.chinese);
    return texts;
}

// Rewrites a fixture database into the builder's compact form.
void compact(const DictionaryFiles& files) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(files.mainPath().toUtf8().constData(), &db), SQLITE_OK);
    // A builder failure is caught here, so the handle is closed either way and the failure is
    // reported under the running test.
    try {
        DictionaryBuilder::compactMainDatabase(db);
    } catch (const DictionaryBuilder::Failure& failure) {
        ADD_FAILURE() << failure.message.toStdString();
    }
    sqlite3_close(db);
}

// The plain scan still works on a compacted database, so both readings come from the same file.
// Forcing each strategy also covers the one that automatic would not choose.
void expectEveryStrategyGivesThePlainRows(const QString& path, const QStringList& queries) {
    for (const QString& query : queries) {
        const QStringList plain = plainRows(path, query);
        for (const Strategy strategy :
             {Strategy::automatic, Strategy::everyGloss, Strategy::likelyTerms})
            EXPECT_EQ(compactRows(path, query, strategy), plain)
                << query.toStdString() << " by strategy " << int(strategy);
    }
}

} // namespace

TEST(GlossIndex, GramRanges) {
    // The gram is the first two characters. The end of its range sorts just after the gram and
    // before the gram followed by any ordinary character.
    EXPECT_EQ(ChineseLookup::gramRange("苹果派"),
              (QStringList{"苹果", QStringLiteral("苹果\u0001")}));
    // A single character has to take in every pair that begins with it, so its range ends with the
    // highest code point there is.
    EXPECT_EQ(ChineseLookup::gramRange("梨"),
              (QStringList{"梨", QStringLiteral("梨") + QString::fromUcs4(U"\U0010FFFF", 1)}));
    // These characters take two UTF-16 units each, so the cut must count code points: four units
    // are kept and the x is dropped.
    EXPECT_EQ(ChineseLookup::gramRange(QStringLiteral("\U00020000\U00020001x")),
              (QStringList{QStringLiteral("\U00020000\U00020001"),
                           QStringLiteral("\U00020000\U00020001\u0001")}));
}

TEST(GlossIndex, GlossListsReadBackAsWrittenAndDamagedOnesAreRefused) {
    for (std::vector<qint64> numbers :
         std::vector<std::vector<qint64>>{{}, {1}, {1, 2, 3}, {127, 128, 16384, 4194303}}) {
        // The 99 already there must stay in front: decode adds to the list and does not replace
        // it.
        std::vector<qint64> read{99};
        EXPECT_TRUE(GlossPostings::decode(GlossPostings::encode(numbers), read));
        numbers.insert(numbers.begin(), 99);
        EXPECT_EQ(read, numbers);
    }
    // Numbers are stored as differences, seven bits to a byte with the low bits first, and a set
    // high bit means more follow. 1 gives 01, and 129 - 1 = 128 gives 80 01.
    EXPECT_EQ(GlossPostings::encode({1, 129}), QByteArray::fromHex("018001"));
    // In turn: a byte that promises another but ends the list; a difference of zero, which would
    // repeat a number; a value too large for a signed 64-bit number; and 2^41 - 1, which would fit
    // and is refused all the same. A refused list leaves the output untouched.
    for (const char* damaged : {"80", "0100", "ffffffffffffffffff01", "ffffffffff3f"}) {
        std::vector<qint64> read{7};
        EXPECT_FALSE(GlossPostings::decode(QByteArray::fromHex(damaged), read)) << damaged;
        EXPECT_EQ(read, std::vector<qint64>{7}) << damaged;
    }
}

TEST(GlossIndex, SameRowsAsThePlainScanOnTheFixture) {
    DictionaryFiles files;
    // Gives "ring" two spellings and several glosses, two of them the same text with popularity 7
    // and 2, so both searches must settle on the same spelling and row.
    files.alterMain("INSERT INTO dictionary VALUES ('ring', 'ring', '', '果', ''),"
                    " ('ring', 'Ring', '', '果环', '');"
                    "INSERT INTO chinese VALUES ('ring', '果', 3), ('ring', '苹', 7),"
                    " ('ring', '苹', 2);");
    const QStringList queries = {"苹果",     "蘋果", "果", "苹",  "照片",
                                 "光合作用", "酒",   "梨", "不在"};
    // Whole answers are taken before compacting, to be compared with those from the compacted file
    // at the end.
    std::vector<WordLookup> before;
    for (const QString& query : queries)
        before.push_back(*look(query, files).answer);
    // The file has no compact tables yet, so the search must decline and not report zero rows.
    EXPECT_FALSE(compactRows(files.mainPath(), "果", Strategy::automatic));

    compact(files);
    expectEveryStrategyGivesThePlainRows(files.mainPath(), queries);
    for (qsizetype i = 0; i < queries.size(); ++i)
        EXPECT_EQ(*look(queries[i], files).answer, before[size_t(i)]) << queries[i].toStdString();
}

TEST(GlossIndex, ManyMatchingTermsAndTiesOnTheFixture) {
    DictionaryFiles files;
    // 70 terms whose gloss begins with 果, and 5 better-ranked ones that only contain it; then
    // 果 alone begins fewer than 61 terms' glosses, so ties in popularity decide.
    files.alterMain("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 75)"
                    "INSERT INTO chinese SELECT 's' || x, CASE WHEN x <= 70 THEN '果' || x ELSE "
                    "'大果' END, 100 - x FROM n; INSERT INTO dictionary SELECT term, term, '', "
                    "gloss, '' FROM chinese WHERE term LIKE 's%';");
    {
        // Compacts a copy holding the same rows, because the original is altered again below and
        // has to stay in its plain form until then.
        DictionaryFiles copy;
        copy.alterMain("DELETE FROM chinese; DELETE FROM dictionary;"
                       "ATTACH '" +
                       files.mainPath().toUtf8() +
                       "' AS f;"
                       "INSERT INTO chinese SELECT * FROM f.chinese;"
                       "INSERT INTO dictionary SELECT * FROM f.dictionary;");
        compact(copy);
        // The 75 added terms all match 果, so the plain scan is cut off at 61 rows and the compact
        // search must stop at the same one.
        EXPECT_EQ(plainRows(copy.mainPath(), "果").size(), 61);
        expectEveryStrategyGivesThePlainRows(copy.mainPath(), {"果", "大果", "苹"});
    }
    // Leaves s1 to s10 and s71 to s75, then adds 80 terms whose popularity is 40 + x / 20 in whole
    // numbers, so x from 20 to 39 all tie at 41. t1, t7 and t60 also get a gloss that begins with
    // 果 but ranks far worse, so they match in two ways.
    files.alterMain("DELETE FROM chinese WHERE term LIKE 's%' AND CAST(substr(term, 2) AS "
                    "INTEGER) BETWEEN 11 AND 70;"
                    "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 80)"
                    "INSERT INTO chinese SELECT 't' || x, '大果' || (x % 3), 40 + x / 20 FROM n;"
                    "INSERT INTO chinese SELECT 't' || x, '果' || x, 1000 + x FROM"
                    " (SELECT 1 AS x UNION SELECT 7 UNION SELECT 60);"
                    "INSERT INTO dictionary SELECT DISTINCT term, term, '', gloss, '' FROM "
                    "chinese WHERE term LIKE 't%' GROUP BY term;");
    compact(files);
    // 果1 begins glosses of s1, s10 and t1, and also lies inside 大果1.
    expectEveryStrategyGivesThePlainRows(files.mainPath(), {"果", "大果", "苹", "果1"});
}

TEST(GlossIndex, ADamagedGlossListEndsTheLookupAsDamaged) {
    for (const char* stored : {"x'80'", "x'0100'", "x'ffffffffffffffffff01'"}) {
        DictionaryFiles files;
        compact(files);
        // Runs after compacting, which creates this table. Only the list for 苹果 is spoiled: its
        // lookup must end in an error and not in a shortened answer, while 梨 reads another list
        // and still answers.
        files.alterMain("UPDATE chinese_grams SET glosses = " + QByteArray(stored) +
                        " WHERE gram = '苹果'");
        const auto result = look("苹果", files);
        ASSERT_TRUE(result.error) << stored;
        EXPECT_EQ(result.error->kind, DictionaryError::Kind::corrupt) << stored;
        EXPECT_TRUE(look("梨", files).answer) << stored;
    }
}

// Needs no compacting step, as the builder has already written the compact tables into this file.
TEST(GlossIndex, SameRowsAsThePlainScanOnTheBuiltDictionary) {
    const QString path = QStringLiteral(PARVANE_BUILT_DICTIONARY "/ParvaneDictionary.sqlite");
    if (!QFileInfo::exists(path))
        GTEST_SKIP() << "the dictionary databases were not built";
    // Few matching glosses, and frequent characters with many.
    expectEveryStrategyGivesThePlainRows(path, {"苹果", "蘋果", "光合作用", "数学", "鑫",
                                                "电子邮件", "电脑", "學習", "点", "點", "的", "不",
                                                "人", "使", "学"});
}
