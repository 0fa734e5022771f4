#pragma once

#include "dictionary/WordDatabase.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace parvane::test {

/// Runs SQL text on a database file, creating it; fails the test on an error.
inline void runSql(const QString& path, const QByteArray& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* message = nullptr;
    const int result = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &message);
    const QString text = QString::fromUtf8(message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
    ASSERT_EQ(result, SQLITE_OK) << text.toStdString();
}

inline QByteArray fixtureSql(const char* name) {
    QFile file(QStringLiteral(PARVANE_DICTIONARY_FIXTURES "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

/// The two fixture databases, made from the SQL text beside the tests, in a fresh folder.
class DictionaryFiles {
public:
    DictionaryFiles() {
        runSql(mainPath(), fixtureSql("main.sql"));
        runSql(cedictPath(), fixtureSql("cedict.sql"));
    }
    QString mainPath() const { return dir_.filePath(WordDatabase::mainFileName); }
    QString cedictPath() const { return dir_.filePath(WordDatabase::cedictFileName); }
    void removeCedict() const { QFile::remove(cedictPath()); }
    /// Runs more SQL on the main database (before the lookups under test).
    void alterMain(const QByteArray& sql) const { runSql(mainPath(), sql); }
    void alterCedict(const QByteArray& sql) const { runSql(cedictPath(), sql); }

private:
    QTemporaryDir dir_;
};

/// A glossary with one acronym and one plain term, standing in for the subject glossary.
inline std::optional<WordDatabase::GlossaryTerm> fixtureGlossary(const QString& query) {
    const QString key = WordDatabase::key(query);
    if (key == QStringLiteral("ncea"))
        return WordDatabase::GlossaryTerm{"NCEA",
                                          {"National Certificate of Educational Achievement"},
                                          "New Zealand's main secondary school qualification",
                                          "国家教育成绩证书",
                                          "https://www2.nzqa.govt.nz/ncea/"};
    if (key == QStringLiteral("achievement standard") || query == QStringLiteral("成绩标准"))
        return WordDatabase::GlossaryTerm{"Achievement Standard",
                                          {"AS"},
                                          "A standard that describes what a student must do",
                                          "成绩标准",
                                          "not a link"};
    return std::nullopt;
}

inline WordDatabase::LookupResult look(const QString& query, const DictionaryFiles& files) {
    return WordDatabase::lookup(query, files.mainPath(), fixtureGlossary, CancellationToken());
}

} // namespace parvane::test
