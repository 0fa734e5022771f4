#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace parvane {

/// The user's keyword text ("keywordText") as a keyword list: split at ",", "，", ";", "；" and
/// line breaks (spaces do not split, so a phrase is one keyword), each piece trimmed, empty
/// pieces and case-insensitive repeats skipped; first-seen order and spelling are kept.
QStringList captionKeywords(const QString& text);

/// One stretch of a caption text to highlight, in UTF-16 code units of that text.
struct KeywordRange {
    int start = 0;
    int length = 0;
    bool operator==(const KeywordRange&) const = default;
};

/// Where the keywords occur in `text`, ignoring case and diacritics ("resume" finds "Résumé").
/// Each keyword is searched from the start and again right after each occurrence, so one
/// keyword's occurrences never overlap; occurrences of different keywords may overlap and are
/// listed keyword by keyword. The caption is never interpreted as markup: the views turn these
/// ranges into formats of their own.
QList<KeywordRange> keywordRanges(const QString& text, const QStringList& keywords);

} // namespace parvane
