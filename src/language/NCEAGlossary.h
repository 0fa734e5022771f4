#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace parvane::NCEAGlossary {

/// One subject term of the glossary resource "NCEAGlossary.json".
struct Term {
    QString term;        ///< the term as written
    QStringList aliases; ///< abbreviations and variants; the first is shown beside the term
    QString meaning;     ///< explanation, carried to the dictionary answer
    QString chinese;     ///< the Chinese term (Simplified characters)
    QString reference;   ///< reference text, carried to the dictionary answer
    std::optional<QString> speech; ///< the term as the recognizer writes it when spoken

    bool operator==(const Term&) const = default;
};

/// The entries of a glossary file's text, or none when one entry has a required member
/// missing or of the wrong type (the whole file is then unusable).
std::optional<QList<Term>> decode(const QByteArray& bytes);

/// The glossary entries in file order. Loaded once per process, at first use of any function
/// here; a missing, unreadable or malformed resource (one bad entry is enough) gives an empty
/// glossary. Every function may be called from any thread.
QList<Term> terms();

/// Contextual hints for English speech recognition: each entry's term, aliases and spoken
/// form in that order, keeping only those longer than 2 characters. Duplicates stay.
QStringList speechHints();

/// Recognized English text with each multi-word spoken form replaced, ignoring letter case
/// and only as whole words, by its written term.
QString normalize(const QString& text);

/// English text about to be machine-translated, with each whole-word occurrence of a term
/// followed by its first alias in brackets ("Achievement Standard (AS)"), unless the alias
/// already occurs in the text. Only entries with a spoken form take part.
QString expandForTranslation(const QString& text);

/// The first entry one of whose forms (term, Chinese term, aliases) has the dictionary key of
/// the query; the query may be typed in Traditional characters. A form of 2 characters or
/// fewer matches only when typed exactly, so that an abbreviation is not found through a key
/// that differs only in letter case or punctuation.
std::optional<Term> lookup(const QString& query);

/// Forgets the loaded glossary so that the next use reads the resource again (tests).
void reloadForTesting();

} // namespace parvane::NCEAGlossary
