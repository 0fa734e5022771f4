// Writes the answers a database gives, to compare two builds of the dictionary answer for
// answer (a change of its storage must keep every lookup's rows and their order):
//
//   parvane-dictionary-answers sample OLD/ParvaneDictionary.sqlite > queries.txt
//   parvane-dictionary-answers answer OLD/ParvaneDictionary.sqlite queries.txt > old.jsonl
//   parvane-dictionary-answers answer NEW/ParvaneDictionary.sqlite queries.txt > new.jsonl
//   cmp old.jsonl new.jsonl
//
// "sample" picks a few thousand queries of every kind the words page sends: English headwords
// as written, inflected forms, prefixes, near misses, single Chinese characters (the most
// frequent ones, which take the many-rows path, and a spread of the others), Chinese words,
// their Traditional forms and texts with punctuation around them. It reads only the tables and
// columns every dictionary file has. "answer" writes one JSON line per query: the query and the
// whole answer, or the error.
#include "dictionary/WordDatabase.h"
#include "platform/ScriptTransform.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTextStream>
#include <algorithm>
#include <sqlite3.h>

using namespace parvane;

namespace {

QStringList column(sqlite3* db, const char* sql) {
    QStringList values;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        QTextStream(stderr) << "parvane-dictionary-answers: " << sqlite3_errmsg(db) << "\n";
        return values;
    }
    while (sqlite3_step(statement) == SQLITE_ROW)
        values.append(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
    sqlite3_finalize(statement);
    return values;
}

// Every `step`-th value, starting with the first.
QStringList every(const QStringList& values, qsizetype step) {
    QStringList kept;
    for (qsizetype i = 0; i < values.size(); i += step)
        kept.append(values[i]);
    return kept;
}

// Misspellings of a word: a letter dropped, two letters swapped, a letter doubled, one changed.
QStringList misspellings(const QString& word) {
    const qsizetype middle = word.size() / 2;
    QString dropped = word;
    dropped.remove(middle, 1);
    QString swapped = word;
    std::swap(swapped[middle - 1], swapped[middle]);
    QString doubled = word;
    doubled.insert(middle, word[middle]);
    QString changed = word;
    changed[middle] = changed[middle] == u'z' ? u'a' : QChar(changed[middle].unicode() + 1);
    return {dropped, swapped, doubled, changed};
}

int sample(const QString& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        QTextStream(stderr) << "parvane-dictionary-answers: cannot open " << path << "\n";
        sqlite3_close(db);
        return 1;
    }
    QStringList queries;
    const QStringList spellings =
        column(db, "SELECT spelling FROM dictionary ORDER BY term, spelling");
    queries += every(spellings, 700);
    const QStringList lemmas = column(db, "SELECT DISTINCT term FROM terms ORDER BY term");
    queries += every(lemmas, 150);
    queries += every(column(db, "SELECT DISTINCT form FROM forms ORDER BY form"), 60);
    QStringList plain;
    for (const QString& lemma : every(lemmas, 97))
        if (lemma.size() >= 5 && lemma.size() <= 14 &&
            std::all_of(lemma.begin(), lemma.end(),
                        [](QChar c) { return c.unicode() >= u'a' && c.unicode() <= u'z'; }))
            plain.append(lemma);
    for (const QString& word : every(plain, 3))
        queries += misspellings(word);
    for (const QString& word : every(plain, 5))
        queries.append(word.left(word.size() - 2));
    for (const QString& word : every(plain, 11))
        queries += {word.toUpper(), "\"" + word + ".\"", word + "s", word + "ing"};

    // Chinese: characters by how many glosses hold them.
    const QStringList glosses = column(db, "SELECT gloss FROM chinese ORDER BY term, gloss");
    QHash<uint, qsizetype> counts;
    for (const QString& gloss : glosses) {
        const QList<uint> points = gloss.toUcs4();
        for (uint point : QSet<uint>(points.begin(), points.end()))
            ++counts[point];
    }
    QList<QPair<qsizetype, uint>> characters;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (WordDatabase::isChinese(
                QString::fromUcs4(reinterpret_cast<const char32_t*>(&it.key()), 1)))
            characters.append({-it.value(), it.key()});
    std::sort(characters.begin(), characters.end());
    QStringList chinese;
    for (qsizetype i = 0; i < characters.size(); ++i)
        if (i < 200 || i % 25 == 0)
            chinese.append(
                QString::fromUcs4(reinterpret_cast<const char32_t*>(&characters[i].second), 1));
    QStringList words = every(glosses, 1500);
    words += every(column(db, "SELECT DISTINCT gloss FROM chinese WHERE length(gloss) = 2 "
                              "ORDER BY gloss"),
                   300);
    sqlite3_close(db);
    chinese += words;
    QStringList traditional;
    for (const QString& text : every(chinese, 3))
        if (const auto converted = ScriptTransform::apply(text, "Simplified-Traditional");
            converted && *converted != text)
            traditional.append(*converted);
    chinese += traditional;
    for (const QString& text : every(words, 10))
        chinese += {"“" + text + "”。", " " + text + " ", text.left(1) + " " + text.mid(1)};
    queries += chinese;

    QSet<QString> seen;
    QTextStream out(stdout);
    for (const QString& query : queries)
        if (!query.contains('\n') && !seen.contains(query)) {
            seen.insert(query);
            out << query << "\n";
        }
    return 0;
}

QJsonObject answerJson(const WordDatabase::LookupResult& result) {
    QJsonObject object;
    if (result.error)
        object["error"] = int(result.error->kind);
    if (!result.answer)
        return object;
    const WordLookup& answer = *result.answer;
    if (answer.entry)
        object["entry"] = answer.entry->toJson();
    object["suggestions"] = QJsonArray::fromStringList(answer.suggestions);
    QJsonArray translations;
    for (const ReverseWord& word : answer.translations)
        translations.append(QJsonArray{word.word, word.chinese, word.fromCEDICT});
    object["translations"] = translations;
    object["more"] = answer.hasMoreTranslations;
    return object;
}

int answer(const QString& path, const QString& queriesPath) {
    QFile file(queriesPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream(stderr) << "parvane-dictionary-answers: cannot read " << queriesPath << "\n";
        return 1;
    }
    QTextStream out(stdout);
    const QStringList queries = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    for (const QString& query : queries) {
        const WordDatabase::LookupResult result =
            WordDatabase::lookup(query, path, nullptr, CancellationToken());
        QJsonObject line = answerJson(result);
        line["query"] = query;
        out << QJsonDocument(line).toJson(QJsonDocument::Compact) << "\n";
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == "sample")
        return sample(args[2]);
    if (args.size() == 4 && args[1] == "answer")
        return answer(args[2], args[3]);
    QTextStream(stderr) << "usage: parvane-dictionary-answers sample DATABASE\n"
                           "       parvane-dictionary-answers answer DATABASE QUERIES\n";
    return 2;
}
