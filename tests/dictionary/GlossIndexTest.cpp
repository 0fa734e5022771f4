// The gram index may answer the gloss search only with exactly the plain scan's rows and order.
#include "DictionaryFixture.h"
#include "dictionary/ChineseLookup.h"
#include "dictionary/DictionaryConnection.h"
#include "platform/ScriptTransform.h"

#include <QFileInfo>

using namespace parvane;
using namespace parvane::test;

namespace {

QStringList glossRows(const QString& path, const QString& query, bool indexed) {
    const DictionaryConnection connection(path, CancellationToken(), true);
    const QString s = ScriptTransform::apply(query, "Traditional-Simplified").value_or(query);
    QStringList values{query, s};
    if (indexed)
        values += ChineseLookup::gramRange(query) + ChineseLookup::gramRange(s);
    QStringList rows;
    connection.run(indexed ? ChineseLookup::indexedGlossQuery() : ChineseLookup::plainGlossQuery(),
                   values, [&](const DictionaryRow& row) {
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
        EXPECT_EQ(glossRows(files.mainPath(), query, true),
                  glossRows(files.mainPath(), query, false))
            << query.toStdString();
        EXPECT_EQ(*look(query, files).answer, plain[size_t(i)]) << query.toStdString();
    }
}

TEST(GlossIndex, SameRowsAsThePlainScanOnTheBuiltDictionary) {
    const QString path = QStringLiteral(PARVANE_BUILT_DICTIONARY "/ParvaneDictionary.sqlite");
    if (!QFileInfo::exists(path))
        GTEST_SKIP() << "the dictionary databases were not built";
    for (const char* query : {"苹果", "蘋果", "光合作用", "数学", "鑫", "电子邮件", "的"}) {
        const QStringList indexed = glossRows(path, QString::fromUtf8(query), true);
        EXPECT_FALSE(indexed.isEmpty()) << query;
        EXPECT_EQ(indexed, glossRows(path, QString::fromUtf8(query), false)) << query;
    }
}
