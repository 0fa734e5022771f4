#pragma once

#include <QChar>
#include <QString>
#include <optional>

namespace parvane {

/// What inline Markdown writes in place of a character: backslash escapes and character
/// references ("&amp;", "&#39;", "&#x1F600;").
namespace MarkdownEscapes {

/// A character reference found at an "&": the characters it stands for (one, or two for some
/// of HTML's names) and where it ends.
struct Reference {
    QString text;
    qsizetype end; ///< after the ";"
};

/// Whether `c` is ASCII punctuation: what a backslash escapes.
bool isAsciiPunctuation(QChar c);

/// The character reference at the "&" at `at` of `text`, if one is written there: a decimal or
/// hexadecimal number (zero, a surrogate or a number beyond U+10FFFF stand for U+FFFD) or one
/// of the names HTML defines ("&copy;", "&NotEqualTilde;"), with its ";".
std::optional<Reference> referenceAt(const QString& text, qsizetype at);

/// The characters of `text` from `from` up to `to` without their backslash escapes and with
/// their character references replaced (a reference reaching past `to` stays as written).
QString unescaped(const QString& text, qsizetype from, qsizetype to);

} // namespace MarkdownEscapes

} // namespace parvane
