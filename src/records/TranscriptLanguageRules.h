#pragma once

#include <QString>
#include <QStringList>

namespace parvane {

/// The language-aware rules that join caption sentences into running text. Every place that
/// shows or hands on a transcript as a paragraph (the live lanes, history, copying, export and
/// summaries) goes through `paragraph`, so they all read alike. Pure functions; safe on any
/// thread.
namespace TranscriptLanguageRules {

/// Whether the language's sentences are joined without spaces: the primary subtag of the code
/// ("_" counts as "-") is exactly "zh" or "ja". The test is case-sensitive.
bool compact(const QString& code);

/// "" for a compact language, one space otherwise.
QString separator(const QString& code);

/// Joins sentence texts into one paragraph. Each line has its white space collapsed to single
/// spaces; a line without any letter, digit or symbol is dropped; a line that does not end a
/// sentence (closing quotes and brackets passed over) loses trailing and leading clause marks
/// and gets "。" (compact languages) or "." — except for Thai ("th…"), whose lines are all
/// taken as complete. The normalised `draft` follows as the last piece, unmarked.
QString paragraph(const QStringList& lines, const QString& code, const QString& draft = {});
/// The same over views of the lines (a long list joined without copying each text).
QString paragraph(const QList<QStringView>& lines, const QString& code, const QString& draft = {});
/// A paragraph of `code` (made without a draft) continued with more lines: the same as giving
/// `paragraph` the lines that made it and then these, without joining those again.
QString continued(const QString& paragraph, const QList<QStringView>& lines, const QString& code);

/// A paragraph of `code` continued with a draft: the same as giving `paragraph` the draft
/// along with the lines that made `paragraph`.
QString withDraft(const QString& paragraph, const QString& code, const QString& draft);

/// Whether a caption text is laid out right to left: its first letter (or combining mark)
/// lies in U+0590…U+08FF or U+FB1D…U+FEFC. A text without letters is left to right.
bool isRTL(const QString& text);

/// Whether a code point is punctuation (any of Unicode's punctuation categories); the caption
/// rules and the desktop panel's line fitting agree on it.
bool isPunctuation(char32_t c);

/// A text with every run of white space turned into one space and the ends trimmed; empty when
/// the text holds nothing but punctuation and white space.
QString normalized(const QString& text);

} // namespace TranscriptLanguageRules

} // namespace parvane
