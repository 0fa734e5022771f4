#pragma once

#include "dictionary/DictionarySource.h"

#include <optional>

namespace parvane::ChineseLookup {

/// Answers the key of a query with a Han character: the CC-CEDICT headwords equal to it, then
/// the English words whose Chinese glosses contain it (exact, then prefix, then anywhere),
/// each word once, at most 60, searched in the form typed and in Simplified characters.
/// Errors of the source propagate.
WordLookup answer(const QString& key, const DictionarySource& source);

/// The gloss search as one statement over the tables `dictionary` and `chinese` (values: the
/// compact and the Simplified query): the 61 best terms by the best grade of their matching
/// glosses (0 equal, 1 begins with, 2 contains), then their smallest popularity, their
/// shortest matching gloss and the term, with each term's dictionary rows (spelling, Chinese).
/// Any database with those tables answers it; it reads every gloss.
const char* plainGlossQuery();

/// How the search over the compact gloss tables finds its terms: by reading every gloss that
/// holds the query (quick when few do), or by reading only the terms that can reach the list
/// (those with a gloss equal to or beginning with the query, then by smallest popularity);
/// `automatic` picks by the number of glosses. All give the plain statement's rows and order.
enum class Strategy { automatic, everyGloss, likelyTerms };

/// One row of the gloss search: the term's spelling and its Chinese text as stored.
struct GlossRow {
    QString spelling, chinese;
    bool operator==(const GlossRow&) const = default;
};

/// The plain statement's rows, read through the compact tables the dictionary builder writes
/// (dictionary_rows, chinese_glosses, chinese_rows, chinese_grams, chinese_starts); none when
/// the database has no such tables. A damaged list of glosses ends the lookup with the corrupt
/// error.
std::optional<QList<GlossRow>> compactGlossRows(const QString& c, const QString& s,
                                                const DictionaryConnection& main,
                                                Strategy strategy = Strategy::automatic);

/// The range [first, second) of grams one of which every gloss containing `text` holds.
QStringList gramRange(const QString& text);

} // namespace parvane::ChineseLookup
