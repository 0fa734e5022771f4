// The gram index may answer the gloss search only with exactly the plain scan's rows and order.
#include "DictionaryFixture.h"
#include "dictionary/ChineseLookup.h"
#include "dictionary/DictionaryConnection.h"
#include "platform/ScriptTransform.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

using namespace parvane;
using namespace parvane::test;

namespace {

enum class Form { plain, indexed, candidates };

QStringList glossRows(const QString& path, const QString& query, Form form) {
    const DictionaryConnection connection(path, CancellationToken(), true);
    const QString s = ScriptTransform::apply(query, "Traditional-Simplified").value_or(query);
    QStringList values{query, s};
    const char* sql = ChineseLookup::plainGlossQuery();
    if (form == Form::indexed) {
        values += ChineseLookup::gramRange(query) + ChineseLookup::gramRange(s);
        sql = ChineseLookup::indexedGlossQuery();
    } else if (form == Form::candidates) {
        const QStringList terms = ChineseLookup::candidateTerms(query, s, connection);
        values.append(QString::fromUtf8(
            QJsonDocument(QJsonArray::fromStringList(terms)).toJson(QJsonDocument::Compact)));
        sql = ChineseLookup::candidatesGlossQuery();
    }
    QStringList rows;
    connection.run(sql, values, [&](const DictionaryRow& row) {
        rows.append(row.text(0) + QLatin1Char('|') + row.text(1));
    });
    return rows;
}

} // namespace

TEST(GlossIndex, GramRanges) {
    EXPECT_EQ(ChineseLookup::gramRange("苹果派"),
              (QStringList{"苹果", QStringLiteral("苹果\u0001")}));
    EXPECT_EQ(ChineseLookup::gramRange("梨"),
              (QStringList{"梨", QStringLiteral("梨") + QString::fromUcs4(U"\U0010FFFF", 1)}));
    EXPECT_EQ(ChineseLookup::gramRange(QStringLiteral("\U00020000\U00020001x")),
              (QStringList{QStringLiteral("\U00020000\U00020001"),
                           QStringLiteral("\U00020000\U00020001\u0001")}));
}

TEST(GlossIndex, SameRowsAsThePlainScanOnTheFixture) {
    DictionaryFiles files;
    files.alterMain("INSERT INTO dictionary VALUES ('ring', 'ring', '', '果', '');"
                    "INSERT INTO chinese VALUES ('ring', '果', 3), ('ring', '苹', 7);");
    std::vector<WordLookup> plain;
    const QStringList queries = {"苹果",     "蘋果", "果", "苹",  "照片",
                                 "光合作用", "酒",   "梨", "不在"};
    for (const QString& query : queries)
        plain.push_back(*look(query, files).answer);
    files.alterMain(fixtureSql("grams.sql"));
    for (qsizetype i = 0; i < queries.size(); ++i) {
        const QString& query = queries[i];
        EXPECT_EQ(glossRows(files.mainPath(), query, Form::indexed),
                  glossRows(files.mainPath(), query, Form::plain))
            << query.toStdString();
        EXPECT_EQ(*look(query, files).answer, plain[size_t(i)]) << query.toStdString();
    }
}

TEST(GlossIndex, TheCandidatesFormOnTheFixture) {
    DictionaryFiles files;
    // 70 terms whose gloss begins with 果, and 5 better-ranked ones that only contain it; then
    // 果 alone begins fewer than 61 terms' glosses, so ties in popularity decide.
    files.alterMain("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 75)"
                    "INSERT INTO chinese SELECT 's' || x, CASE WHEN x <= 70 THEN '果' || x ELSE "
                    "'大果' END, 100 - x FROM n; INSERT INTO dictionary SELECT term, term, '', "
                    "gloss, '' FROM chinese WHERE term LIKE 's%';");
    files.alterMain(fixtureSql("grams.sql"));
    const QStringList plain = glossRows(files.mainPath(), "果", Form::plain);
    EXPECT_EQ(plain.size(), 61);
    EXPECT_EQ(glossRows(files.mainPath(), "果", Form::candidates), plain);
    EXPECT_EQ(glossRows(files.mainPath(), "果", Form::indexed), plain);

    files.alterMain("DELETE FROM chinese WHERE term LIKE 's%' AND CAST(substr(term, 2) AS "
                    "INTEGER) BETWEEN 11 AND 70;"
                    "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 80)"
                    "INSERT INTO chinese SELECT 't' || x, '大果' || (x % 3), 40 + x / 20 FROM n;"
                    "INSERT INTO dictionary SELECT DISTINCT term, term, '', gloss, '' FROM "
                    "chinese WHERE term LIKE 't%';");
    for (const char* query : {"果", "大果", "苹"}) {
        const QStringList fewer = glossRows(files.mainPath(), query, Form::plain);
        EXPECT_EQ(glossRows(files.mainPath(), query, Form::candidates), fewer) << query;
    }
}

TEST(GlossIndex, SameRowsAsThePlainScanOnTheBuiltDictionary) {
    const QString path = QStringLiteral(PARVANE_BUILT_DICTIONARY "/ParvaneDictionary.sqlite");
    if (!QFileInfo::exists(path))
        GTEST_SKIP() << "the dictionary databases were not built";
    for (const char* query :
         {"苹果", "蘋果", "光合作用", "数学", "鑫", "电子邮件", "的", "电脑", "學習", "点"}) {
        const QStringList indexed = glossRows(path, QString::fromUtf8(query), Form::indexed);
        EXPECT_FALSE(indexed.isEmpty()) << query;
        EXPECT_TRUE(indexed == glossRows(path, QString::fromUtf8(query), Form::plain)) << query;
    }
    // Frequent characters, with many matching rows: the candidates form gives the same list.
    for (const char* query : {"的", "不", "人", "使", "学", "苹果"}) {
        const QStringList candidates = glossRows(path, QString::fromUtf8(query), Form::candidates);
        const QStringList plain = glossRows(path, QString::fromUtf8(query), Form::plain);
        EXPECT_GE(candidates.size(), 61) << query;
        EXPECT_TRUE(candidates == plain)
            << query << ": " << candidates.size() << " rows, plain " << plain.size();
    }
}
