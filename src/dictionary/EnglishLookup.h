#pragma once

#include "dictionary/DictionarySource.h"

namespace parvane::EnglishLookup {

/// Answers the key of an English query (not empty, no Han character): the first reading that
/// has a definition (exact, trimmed variants, a single listed base form, CC-CEDICT, a single
/// stem), else up to 12 suggestions (listed bases, stem words, near misses, prefix matches).
/// Errors of the source propagate.
WordLookup answer(const QString& key, const DictionarySource& source);

} // namespace parvane::EnglishLookup
