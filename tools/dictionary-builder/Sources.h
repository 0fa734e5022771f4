#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// Readers of the public word lists the dictionary databases are made from. Each returns its
// rows in key form (WordDatabase::key), or an error line.
namespace parvane::DictionaryBuilder {

struct Failure {
    QString message;
};

struct HeadwordRow {
    QString term, spelling, ipa, zh, en;
    qint64 popularity = 0;
};
struct GlossRow {
    QString term, gloss;
    qint64 popularity = 0;
};
struct FormRow {
    QString form, base;
};
struct SenseRow {
    QString term;
    QString pos, gloss;
    QStringList examples; ///< the synset's example sentences, in WordNet's order
};
struct CedictRow {
    QString term, headword, spelling, simplified;
    qint64 rank = 0;
};

/// ECDICT's CSV: every row a headword, its Chinese translation split into glosses, and its
/// inflections (the "exchange" column) as forms.
struct Ecdict {
    QList<HeadwordRow> headwords;
    QList<GlossRow> glosses;
    QList<FormRow> forms;
    qsizetype bracketedRows = 0; ///< translations that hold a note in brackets
};
std::optional<Failure> readEcdict(const QString& path, Ecdict& out);

/// The Chinese glosses of one line of an ECDICT translation: the text outside the notes in
/// （…）, (…), […] and 〔…〕, cut at semicolons and commas outside them, without the line's
/// part-of-speech and subject labels; only pieces with Chinese text.
QStringList splitGlosses(const QString& line);

/// WordNet 3.0's database folder: each lemma's senses, most often tagged first across parts of
/// speech (the tag counts of cntlist.rev; equal counts keep the order nouns, verbs, adjectives,
/// adverbs and each part's sense numbers), and the irregular forms of the exception lists.
struct WordNet {
    QList<SenseRow> senses;
    QList<FormRow> forms;
    qsizetype reorderedTerms = 0; ///< lemmas whose senses the tag counts moved
};
std::optional<Failure> readWordNet(const QString& folder, WordNet& out);

/// The examples of a sense of `term` a learner reads: those that hold the term or one of its
/// `forms` as a word, in their order; all of them when none does.
QStringList examplesWithWord(const QStringList& examples, const QString& term,
                             const QStringList& forms);

/// CC-CEDICT as JSON: one row per English rendering and Chinese headword form, ranked by the
/// Chinese word's frequency (when `frequency` names jieba's dict.txt) and then by the number of
/// the definition among the headword's definitions, proper names after the others. A rendering
/// loses a leading "to", and "a", "an" or "the" unless the whole phrase is one of
/// `englishTerms` ("a bit").
std::optional<Failure> readCedict(const QString& path, const QString& frequency,
                                  const QSet<QString>& englishTerms, QList<CedictRow>& out);

/// The English renderings of one CC-CEDICT definition ("to run; to jog (informal)" → run, jog);
/// none for cross-references, classifiers and the like.
QStringList cedictRenderings(const QString& definition, const QSet<QString>& englishTerms);

} // namespace parvane::DictionaryBuilder
