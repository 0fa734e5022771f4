#pragma once

struct sqlite3;

namespace parvane::DictionaryBuilder {

/// Rewrites the headword table `dictionary(term, spelling, ipa, zh, en)` and the Chinese gloss
/// table `chinese(term, gloss, popularity)` of an open main database into their compact stored
/// form, leaving views of the same names and columns in their place, so every statement that
/// reads those tables reads the same rows:
///   dictionary_rows   the headwords in key order (byte order of the UTF-8 key, a key's rows in
///                     their order), the spelling left empty where it equals the key, and on a
///                     term's first row the numbers of its glosses (GlossPostings' stored form)
///   chinese_glosses   each distinct gloss once, numbered by the smallest popularity of its rows
///                     and then by its text
///   chinese_rows      (gloss number, headword row of the term, popularity), by gloss number;
///                     a term is named by its first headword row
///   chinese_grams     for every one or two characters beginning at a position of a gloss, the
///                     numbers of the glosses holding them there (GlossPostings' stored form)
///   chinese_starts    the same for the first position of each gloss only
/// with the indexes the lookups use. Every term of `chinese` must have a headword row, and a
/// popularity. Throws Failure on an error; the caller's transaction then holds a partial state.
void compactMainDatabase(sqlite3* db);

} // namespace parvane::DictionaryBuilder
