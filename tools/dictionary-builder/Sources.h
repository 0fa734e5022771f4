#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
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

/// What the cleaning of ECDICT's glosses took out, counted by the glosses it touched.
struct GlossCleaning {
    qsizetype partOfSpeech = 0;  ///< "vi. 窃取", "& vi. 评论"
    qsizetype angleNotes = 0;    ///< "<美>消防队员", "<俚>"
    qsizetype subjectLabels = 0; ///< "【法律】" where it stands
    qsizetype sourceLines = 0; ///< "来源于拉丁语", dropped, or cut from "萨洛蒙来源于…"
    qsizetype ellipses = 0;    ///< "累及..." without its trailing dots
};

/// ECDICT's CSV: every row a headword, its Chinese translation split into glosses, and its
/// inflections (the "exchange" column) as forms.
struct Ecdict {
    QList<HeadwordRow> headwords;
    QList<GlossRow> glosses;
    QList<FormRow> forms;
    qsizetype bracketedRows = 0; ///< translations that hold a note in brackets
    GlossCleaning cleaning;
};
std::optional<Failure> readEcdict(const QString& path, Ecdict& out);

/// The Chinese glosses of one line of an ECDICT translation: the text outside the notes in
/// （…）, (…), […], 〔…〕 and 【…】, cut at semicolons and commas outside them, at usage
/// notes in angle brackets ("<美>") and at part-of-speech labels ("vi.", "& n.") wherever
/// they stand, without the line's leading labels and a gloss's trailing ellipsis ("累及...");
/// only pieces with Chinese text, without the word's source ("萨洛蒙来源于希伯来语" → 萨洛蒙).
/// `cleaning`, when given, counts what was taken out.
QStringList splitGlosses(const QString& line, GlossCleaning* cleaning = nullptr);

/// WordNet 3.0's database folder: each lemma's senses, most often tagged first across parts of
/// speech (the tag counts of cntlist.rev; equal counts keep the order nouns, verbs, adjectives,
/// adverbs and each part's sense numbers), and the irregular forms of the exception lists.
struct WordNet {
    QList<SenseRow> senses;
    QList<FormRow> forms;
    qsizetype reorderedTerms = 0; ///< lemmas whose senses the tag counts moved
    qsizetype brokenExamples = 0; ///< quoted texts of the data files that are no example
};
std::optional<Failure> readWordNet(const QString& folder, WordNet& out);

/// The examples of a sense of `term` in the order a learner reads them: those that hold the
/// term or one of its `forms` as a word first, then the others (which show a synonym), each
/// group in its order.
QStringList examplesWithWord(const QStringList& examples, const QString& term,
                             const QStringList& forms);

/// One English rendering of a CC-CEDICT definition and what it is.
struct CedictRendering {
    enum class Kind {
        plain,      ///< letters, spaces, hyphens and apostrophes, at most four words
        written,    ///< as written, with digits, punctuation or diacritics ("how?", "100 million")
        long_,      ///< a plain phrase of more than four words or 40 characters
        figurative, ///< "fig. livelihood", stored without its prefix
        literal,    ///< "lit. not even a hair", stored with it
    };
    QString spelling;
    Kind kind = Kind::plain;
};

/// CC-CEDICT as JSON: one row per English rendering and Chinese headword form, ranked by the
/// Chinese word's frequency (when `frequency` names jieba's dict.txt), then by the entry among
/// the headword's entries, then by the number of the definition within them. A headword's
/// entries (its readings) are ordered by how common they are: the ordinary ones first, then
/// those whose every definition is marked literary, archaic, old or dialect, then variants,
/// then proper names (whose pinyin is capitalised); within each, by the best popularity that
/// `englishPopularity` (an English key's frequency rank, smaller is more common) gives one of
/// the entry's plain renderings (a later definition's counting half its rank again for each
/// place it stands back; those marked literary and the like not at all; a phrase without a
/// rank of its own by its rarest word), then in the file's order. Within an entry, literal
/// renderings ("lit. …") and long descriptions follow the short ones. A rendering loses a leading
/// "to", and "a", "an" or "the" unless the whole phrase is an English headword ("a bit").
struct Cedict {
    QList<CedictRow> rows;
    qsizetype reorderedHeadwords = 0; ///< headwords whose entries popularity reordered
    std::array<qsizetype, 5> kept{};  ///< rows kept, by the kind of their rendering
};
std::optional<Failure> readCedict(const QString& path, const QString& frequency,
                                  const QHash<QString, qint64>& englishPopularity, Cedict& out);

/// The English renderings of one CC-CEDICT definition ("to run; to jog (informal)" → run, jog),
/// without the notes in brackets; none for cross-references, classifiers, surnames and the
/// like, nor for a piece that refers to another headword ("erhua form of 一下").
QList<CedictRendering> cedictRenderings(const QString& definition,
                                        const QHash<QString, qint64>& englishPopularity);

} // namespace parvane::DictionaryBuilder
