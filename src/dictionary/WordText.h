#pragma once

#include <QString>
#include <QStringList>

// Text helpers of the English lookup path, public only so that their rules can be tested.
namespace parvane::WordDatabase::detail {

/// Guesses at the base form of an inflected or British/American-spelled word, in trial order;
/// may hold duplicates and non-words. Empty for words under 4 characters or not all a-z.
QStringList possibleStems(const QString& word);

/// True when every UTF-8 byte of the text lies in "a"…"z" (true for the empty text).
bool isLowercaseAscii(const QString& text);

/// True when the two texts, as UTF-8 bytes, differ by exactly one inserted, deleted or
/// substituted byte, or by one swap of neighbouring bytes. Identical texts fail.
bool isOneEdit(const QByteArray& query, const QByteArray& term);

/// The English path's trim: the fifteen quotation, stop and bracket characters off both ends,
/// then one pair of enclosing apostrophes when more than two characters remain.
QString trimEnglish(const QString& key);

/// The Chinese path's query: punctuation off both ends, then every white space removed.
QString compactChinese(const QString& key);

/// A stored definition as shown: each backslash-n pair becomes a line feed, then trimmed.
QString definitionText(const QString& stored);

} // namespace parvane::WordDatabase::detail
