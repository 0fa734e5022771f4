#pragma once

#include <QString>

namespace parvane::WordDatabase {

/// The dictionary key of a word or phrase, the one normalisation by which English entries,
/// glossary forms and queries are compared: Unicode compatibility composition (NFKC), lower
/// case, the curly apostrophes U+2018, U+2019 and U+02BC as "'", the hyphens and dashes
/// U+2010, U+2011, U+2013, U+2014 and U+2212 as "-", and white space collapsed to single
/// spaces with none at either end. An empty or all-white-space text gives an empty key.
/// Pure; may be called from any thread.
QString key(const QString& text);

} // namespace parvane::WordDatabase
