#include "dictionary/ChineseLookup.h"

#include "dictionary/WordText.h"
#include "platform/ScriptTransform.h"

#include <QSet>

namespace parvane::ChineseLookup {

namespace {

constexpr int maximumTranslations = 60;

const char* const glossQuery =
    "WITH matches AS (\n"
    "    SELECT term, min(CASE WHEN gloss IN (?1, ?2) THEN 0\n"
    "                           WHEN instr(gloss, ?1) = 1 OR instr(gloss, ?2) = 1 THEN 1\n"
    "                           ELSE 2 END) AS grade,\n"
    "                 min(popularity) AS popularity, min(length(gloss)) AS size\n"
    "    FROM chinese\n"
    "    WHERE instr(gloss, ?1) > 0 OR instr(gloss, ?2) > 0\n"
    "    GROUP BY term\n"
    "    ORDER BY grade, popularity, size, term\n"
    "    LIMIT 61\n"
    ")\n"
    "SELECT d.spelling, d.zh FROM matches m JOIN dictionary d ON d.term = m.term\n"
    "ORDER BY m.grade, m.popularity, m.size, m.term";

} // namespace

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
    source.main().run(glossQuery, {c, s}, [&](const DictionaryRow& row) {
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
