#pragma once

#include "dictionary/DictionaryError.h"
#include "dictionary/DictionaryRecords.h"
#include "platform/CancellationToken.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace parvane::WordDatabase {

/// The dictionary key of a word or phrase, the one normalisation by which English entries,
/// glossary forms and queries are compared: Unicode compatibility composition (NFKC), lower
/// case, the curly apostrophes U+2018, U+2019 and U+02BC as "'", the hyphens and dashes
/// U+2010, U+2011, U+2013, U+2014 and U+2212 as "-", and white space collapsed to single
/// spaces with none at either end. An empty or all-white-space text gives an empty key.
/// Pure; may be called from any thread.
QString key(const QString& text);

/// Whether the text holds a character of the Han script. Pure; any thread.
bool isChinese(const QString& text);

/// File names of the two databases; the CC-CEDICT file lies beside the main one.
inline constexpr const char* mainFileName = "ParvaneDictionary.sqlite";
inline constexpr const char* cedictFileName = "ParvaneCCCEDICT.sqlite";

/// Where the main database is looked for, first match wins: the folder named by
/// PARVANE_RESOURCE_DIR, "resources" beside the program's folder (the build tree), and
/// "share/parvane" beside it (an installed program). None when no such file exists.
std::optional<QString> defaultResource();

/// The subject-glossary record that answers a query before any database is opened. The
/// glossary lives a floor above the dictionary and is passed in through `GlossaryFinder`.
struct GlossaryTerm {
    QString term;
    QStringList aliases;
    QString meaning;
    QString chinese;
    QString reference;
};
using GlossaryFinder = std::function<std::optional<GlossaryTerm>(const QString& query)>;

/// The outcome of one lookup: the answer, or the error that ended it.
struct LookupResult {
    std::optional<WordLookup> answer;
    std::optional<DictionaryError> error;
};

/// The entry made from a glossary term: its term, its Chinese name, as English text its first
/// alias (only for an acronym) above its meaning, and always a `glossaryReference` (the term's
/// reference, a link only when it is an address).
VocabularyEntry glossaryEntry(const GlossaryTerm& term);

/// Answers one query, synchronously, on the calling thread (never the main thread): an empty
/// key gives the empty answer; a glossary term answers at once; otherwise the main database at
/// `resource` is opened read-only and the Chinese path (a key with a Han character) or the
/// English path answers. `cancel` is checked before every step and by a SQLite progress
/// handler, and a cancelled lookup ends with the cancelled error, never a read error. Every
/// connection is closed before it returns. Safe to run several at once.
LookupResult lookup(const QString& query, const std::optional<QString>& resource,
                    const GlossaryFinder& glossary, const CancellationToken& cancel);

} // namespace parvane::WordDatabase
