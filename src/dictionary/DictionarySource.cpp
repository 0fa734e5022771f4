/*
 * Reads dictionary content for one lookup from two databases: the main one, already open, and the
 * CC-CEDICT file, opened anew for each statement. `entry` joins a term's dictionary row with its
 * senses, and either alone is enough. Failures of either connection pass through to the caller.
 */
#include "dictionary/DictionarySource.h"

#include "dictionary/WordText.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace parvane {

void DictionarySource::fromCEDICT(const char* sql, const QStringList& values,
                                  const std::function<void(const DictionaryRow&)>& read) const {
    if (!QFileInfo(cedictPath_).isFile())
        return;
    // Shares the lookup's token but installs no progress handler, so cancellation is noticed
    // between steps and not within one.
    const DictionaryConnection cedict(cedictPath_, main_.cancel(), false);
    cedict.run(sql, values, read);
}

namespace {

// Text that is not a JSON array gives no examples instead of an error. One non-string item drops
// them all: `["a", 3]` gives an empty list, not `a`.
QStringList examplesOf(const QString& stored) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(stored.toUtf8(), &error);
    QStringList examples;
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return examples;
    for (const QJsonValue& value : document.array()) {
        if (!value.isString())
            return {};
        examples.append(value.toString());
    }
    return examples;
}

} // namespace

// The term is compared as given, so it must already have the form stored in the `term` columns.
std::optional<VocabularyEntry> DictionarySource::entry(const QString& term) const {
    struct Row {
        QString spelling, ipa, zh, en;
    };
    // Being optional, it separates no row from a row whose columns are all empty; the latter still
    // makes an entry.
    std::optional<Row> first;
    main_.runWhile("SELECT spelling,ipa,zh,en FROM dictionary WHERE term=?", {term},
                   [&](const DictionaryRow& row) {
                       first = Row{row.text(0), row.text(1), row.text(2), row.text(3)};
                       return false; // only the first row counts
                   });
    QList<WordSense> senses;
    main_.run("SELECT s.id,s.pos,s.gloss,s.examples FROM terms t JOIN synsets s ON t.id=s.id\n"
              "WHERE t.term=? ORDER BY s.id",
              {term}, [&](const DictionaryRow& row) {
                  senses.append(
                      WordSense{row.integer(0), row.text(1), row.text(2), examplesOf(row.text(3))});
              });
    if (!first && senses.isEmpty())
        return std::nullopt;
    VocabularyEntry entry;
    // A term known only by its senses has no stored spelling, so the term itself is shown.
    entry.word = first ? first->spelling : term;
    if (first) {
        entry.phonetic = first->ipa;
        entry.chinese = WordDatabase::detail::definitionText(first->zh);
        entry.english = WordDatabase::detail::definitionText(first->en);
    }
    entry.senses = senses;
    return entry;
}

} // namespace parvane
