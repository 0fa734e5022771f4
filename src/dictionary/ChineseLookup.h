#pragma once

#include "dictionary/DictionarySource.h"

namespace parvane::ChineseLookup {

/// Answers the key of a query with a Han character: the CC-CEDICT headwords equal to it, then
/// the English words whose Chinese glosses contain it (exact, then prefix, then anywhere),
/// each word once, at most 60, searched in the form typed and in Simplified characters.
/// Errors of the source propagate.
WordLookup answer(const QString& key, const DictionarySource& source);

/// The gloss statement as a plain scan of `chinese` (values: the compact and the Simplified
/// query), and its form narrowed through the gram index "chinese_grams" (values: those two,
/// then the gram ranges of each). Both give the same rows in the same order.
const char* plainGlossQuery();
const char* indexedGlossQuery();
/// Its form limited to the given terms (values: the two queries, then a JSON array of terms).
const char* candidatesGlossQuery();

/// The terms that can reach the gloss list of a query with many matching rows: those with a
/// gloss equal to or beginning with it, then, by smallest popularity, enough of those that
/// only contain it to fill 61 places, with every term tied with the last. Needs the indexes
/// "chinese_gloss" and "chinese_popularity".
QStringList candidateTerms(const QString& c, const QString& s, const DictionaryConnection& main);

/// The range [first, second) of grams one of which every gloss containing `text` holds.
QStringList gramRange(const QString& text);

/// The gloss statement to run and its values: without the indexes the plain scan; with them,
/// the indexed form when the query's grams are few, else the candidates form.
const char* glossQuery(const QString& c, const QString& s, const DictionarySource& source,
                       QStringList& values);

} // namespace parvane::ChineseLookup
