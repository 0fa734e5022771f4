#include "dictionary/ChineseLookup.h"

#include "dictionary/WordText.h"
#include "platform/ScriptTransform.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <optional>

namespace parvane::ChineseLookup {

namespace {

constexpr int maximumTranslations = 60;

// The gloss search, ranked by the best grade of a term's matching glosses (0 equal, 1 begins
// with, 2 contains), then by their smallest popularity, their shortest length and the term.
// The indexed form narrows the rows through the gram index first (which names one row of each
// distinct gloss; the gloss index finds the others); it keeps the same filter, so both forms
// give the same rows in the same order.
#define GLOSS_QUERY_BODY(NARROWING, CLOSING)                                                       \
    "matches AS (\n"                                                                               \
    "    SELECT term, min(CASE WHEN gloss IN (?1, ?2) THEN 0\n"                                    \
    "                           WHEN instr(gloss, ?1) = 1 OR instr(gloss, ?2) = 1 THEN 1\n"        \
    "                           ELSE 2 END) AS grade,\n"                                           \
    "                 min(popularity) AS popularity, min(length(gloss)) AS size\n"                 \
    "    FROM chinese\n"                                                                           \
    "    WHERE " NARROWING "instr(gloss, ?1) > 0 OR instr(gloss, ?2) > 0" CLOSING "\n"             \
    "    GROUP BY term\n"                                                                          \
    "    ORDER BY grade, popularity, size, term\n"                                                 \
    "    LIMIT 61\n"                                                                               \
    ")\n"                                                                                          \
    "SELECT d.spelling, d.zh FROM matches m JOIN dictionary d ON d.term = m.term\n"                \
    "ORDER BY m.grade, m.popularity, m.size, m.term"

const char* const plainQuery = "WITH " GLOSS_QUERY_BODY("", "");
const char* const indexedQuery = "WITH " GLOSS_QUERY_BODY(
    "gloss IN (SELECT gloss FROM chinese WHERE rowid IN (\n"
    "        SELECT r.value FROM chinese_grams g, json_each(g.rows) r\n"
    "        WHERE (g.gram >= ?3 AND g.gram < ?4) OR (g.gram >= ?5 AND g.gram < ?6)))\n"
    "    AND (",
    ")");
// Only the given terms (a JSON array): used when the terms that can reach the list are known.
const char* const candidatesQuery =
    "WITH " GLOSS_QUERY_BODY("term IN (SELECT value FROM json_each(?3)) AND (", ")");
#undef GLOSS_QUERY_BODY

// Above this many index entries the plain scan is the quicker of the two.
constexpr int indexedRowLimit = 40000;

} // namespace

const char* plainGlossQuery() {
    return plainQuery;
}

const char* indexedGlossQuery() {
    return indexedQuery;
}

const char* candidatesGlossQuery() {
    return candidatesQuery;
}

QStringList candidateTerms(const QString& c, const QString& s, const DictionaryConnection& main) {
    // Every term with a gloss equal to or beginning with the query ranks first (grades 0, 1).
    const QString top = QString::fromUcs4(U"\U0010FFFF", 1);
    QStringList starting;
    main.run("SELECT DISTINCT term FROM chinese WHERE (gloss >= ?1 AND gloss < ?3) OR "
             "(gloss >= ?2 AND gloss < ?4)",
             {c, s, c + top, s + top},
             [&](const DictionaryRow& row) { starting.append(row.text(0)); });
    QSet<QString> candidates(starting.begin(), starting.end());
    qsizetype wanted = 61 - candidates.size();
    if (wanted <= 0)
        return starting;
    // Then terms that only contain it, by their smallest popularity: reading the matching rows
    // in popularity order, a term's first row holds its smallest. Every term whose smallest
    // equals that of the last one wanted may still win on length or name, so all of those come.
    QStringList result = starting;
    std::optional<qint64> last;
    main.runWhile("SELECT term, popularity FROM chinese INDEXED BY chinese_popularity\n"
                  "WHERE instr(gloss, ?1) > 0 OR instr(gloss, ?2) > 0 ORDER BY popularity",
                  {c, s}, [&](const DictionaryRow& row) {
                      const qint64 popularity = row.integer(1);
                      if (last && popularity > *last)
                          return false;
                      const QString term = row.text(0);
                      if (candidates.contains(term))
                          return true;
                      candidates.insert(term);
                      result.append(term);
                      if (--wanted == 0)
                          last = popularity;
                      return true;
                  });
    return result;
}

QStringList gramRange(const QString& text) {
    const QList<uint> points = text.toUcs4();
    if (points.size() >= 2) {
        const QString gram = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.data()), 2);
        return {gram, gram + QChar(1)};
    }
    return {text, text + QString::fromUcs4(U"\U0010FFFF", 1)};
}

const char* glossQuery(const QString& c, const QString& s, const DictionarySource& source,
                       QStringList& values) {
    values = {c, s};
    bool indexed = false;
    source.main().run("SELECT count(*) FROM sqlite_master WHERE (type = 'table' AND name = "
                      "'chinese_grams') OR (type = 'index' AND name IN ('chinese_gloss', "
                      "'chinese_popularity'))",
                      {}, [&](const DictionaryRow& row) { indexed = row.integer(0) == 3; });
    if (!indexed)
        return plainQuery;
    const QStringList ranges = gramRange(c) + gramRange(s);
    qint64 entries = 0;
    const QByteArray count =
        "SELECT total(size) FROM (SELECT size FROM chinese_grams WHERE gram >= ?1 AND gram < ?2 "
        "UNION ALL SELECT size FROM chinese_grams WHERE ?3 <> ?1 AND gram >= ?3 AND gram < ?4)";
    source.main().run(count.constData(), ranges,
                      [&](const DictionaryRow& row) { entries = row.integer(0); });
    if (entries >= indexedRowLimit) {
        // Many matching rows: find the few terms that can reach the list first.
        const QStringList terms = candidateTerms(c, s, source.main());
        values.append(QString::fromUtf8(
            QJsonDocument(QJsonArray::fromStringList(terms)).toJson(QJsonDocument::Compact)));
        return candidatesQuery;
    }
    values += ranges;
    return indexedQuery;
}

WordLookup answer(const QString& key, const DictionarySource& source) {
    const QString c = WordDatabase::detail::compactChinese(key);
    const QString s = ScriptTransform::apply(c, "Traditional-Simplified").value_or(c);

    QList<ReverseWord> found;
    source.fromCEDICT("SELECT spelling, simplified FROM cedict\n"
                      "WHERE headword = ?1 OR headword = ?2\n"
                      "ORDER BY rank, length(spelling), spelling LIMIT 30",
                      {c, s}, [&](const DictionaryRow& row) {
                          found.append(ReverseWord{row.text(0), row.text(1), true});
                      });
    QStringList values;
    const char* const query = glossQuery(c, s, source, values);
    source.main().run(query, values, [&](const DictionaryRow& row) {
        found.append(
            ReverseWord{row.text(0), WordDatabase::detail::definitionText(row.text(1)), false});
    });

    WordLookup answer;
    QSet<QString> seen;
    for (const ReverseWord& word : found) {
        const QString id = word.id();
        if (seen.contains(id))
            continue;
        seen.insert(id);
        if (answer.translations.size() == maximumTranslations) {
            answer.hasMoreTranslations = true;
            break;
        }
        answer.translations.append(word);
    }
    return answer;
}

} // namespace parvane::ChineseLookup
