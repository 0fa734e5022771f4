#pragma once

#include "dictionary/DictionarySource.h"

namespace parvane::ChineseLookup {

/// Answers the key of a query with a Han character: the CC-CEDICT headwords equal to it, then
/// the English words whose Chinese glosses contain it (exact, then prefix, then anywhere),
/// each word once, at most 60, searched in the form typed and in Simplified characters.
/// Errors of the source propagate.
WordLookup answer(const QString& key, const DictionarySource& source);

} // namespace parvane::ChineseLookup
