#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace parvane {

/// One numbered WordNet sense of an English word.
struct WordSense {
    qint64 id = 0;        ///< the sense's number in the dictionary; an entry's senses ascend by it
    QString part;         ///< part-of-speech label as stored (an interface catalog key)
    QString gloss;        ///< English definition
    QStringList examples; ///< example sentences in stored order

    bool operator==(const WordSense&) const = default;

    QJsonObject toJson() const;
    /// None when one of the four keys is missing or has the wrong JSON type.
    static std::optional<WordSense> fromJson(const QJsonObject& object);
};

/// One dictionary entry; also the content of a saved vocabulary-book word, so its JSON form is
/// a file format: "word", "phonetic", "chinese", "english" and "senses" are required, and
/// "cedictMatch" and "glossaryReference" are written only when present.
struct VocabularyEntry {
    QString word;
    QString phonetic;
    QString chinese;
    QString english;
    QList<WordSense> senses;
    std::optional<QString> cedictMatch;
    /// Present on every entry made from the subject glossary: the term's reference in its
    /// encoded form, a web address or a relative reference holding plain text (empty when the
    /// term has none). Kept as the text it was read as, so a saved word is written back exactly.
    std::optional<QString> glossaryReference;

    /// The reference as an address; none without a reference.
    std::optional<QUrl> glossaryAddress() const;

    bool operator==(const VocabularyEntry&) const = default;

    /// True when the entry says something about the word: Chinese or English text, or a sense.
    bool hasDefinition() const;
    /// An entry for a word the dictionary does not define: only `word` is set.
    static VocabularyEntry custom(const QString& word);

    QJsonObject toJson() const;
    /// None when a required key is missing or a value has the wrong JSON type. Unknown keys are
    /// ignored.
    static std::optional<VocabularyEntry> fromJson(const QJsonObject& object);
};

/// One English word offered for a Chinese query.
struct ReverseWord {
    QString word;    ///< English headword as displayed
    QString chinese; ///< the Chinese text that matched
    bool fromCEDICT = false;

    bool operator==(const ReverseWord&) const = default;

    /// The dictionary key of `word`, so words differing only in case, width or spacing are one.
    QString id() const;
};

/// The whole answer to one query. All empty means nothing was found, which is not an error.
struct WordLookup {
    std::optional<VocabularyEntry> entry; ///< the entry of an English query
    QStringList suggestions;              ///< words to try instead; at most 12, no repeats
    QList<ReverseWord> translations;      ///< answers to a Chinese query; at most 60
    bool hasMoreTranslations = false;     ///< the Chinese query had more than 60 answers

    bool operator==(const WordLookup&) const = default;
    bool isEmpty() const {
        return !entry && suggestions.isEmpty() && translations.isEmpty() && !hasMoreTranslations;
    }
};

} // namespace parvane
