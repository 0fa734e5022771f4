#pragma once

#include <QList>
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
    QString pos, gloss, examples; ///< examples as a JSON array text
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
};
std::optional<Failure> readEcdict(const QString& path, Ecdict& out);

/// WordNet 3.0's database folder: each lemma's senses in sense order (nouns, verbs, adjectives,
/// adverbs), and the irregular forms of the exception lists.
struct WordNet {
    QList<SenseRow> senses;
    QList<FormRow> forms;
};
std::optional<Failure> readWordNet(const QString& folder, WordNet& out);

/// CC-CEDICT as JSON: one row per English rendering and Chinese headword form, ranked by the
/// Chinese word's frequency (when `frequency` names jieba's dict.txt) and the rendering's
/// position in its entry.
std::optional<Failure> readCedict(const QString& path, const QString& frequency,
                                  QList<CedictRow>& out);

} // namespace parvane::DictionaryBuilder
