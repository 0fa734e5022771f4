#pragma once

#include "dictionary/DictionaryRecords.h"

#include <QUrl>
#include <QWidget>
#include <functional>

namespace parvane {

class WordPronouncer;
class WordsModel;

/// The one layout of a dictionary entry on the words page: the headword with its phonetic
/// transcription and the British and American buttons, the save row (when `allowSave`), the
/// Chinese definition, the numbered senses or the plain English definition, the examples, the
/// sources the entry was drawn from and a note on the voices. Rebuilt, not updated.
class EntryView : public QWidget {
    Q_OBJECT
public:
    EntryView(const VocabularyEntry& entry, bool allowSave, WordsModel& model,
              WordPronouncer& speaker, QWidget* parent = nullptr);

    /// The pair of pronunciation buttons, also used by the rows of the word book.
    static QWidget* pronunciation(const QString& word, WordPronouncer& speaker, QWidget* parent);
    /// The names of the sources lines' links for an entry, in order.
    static QStringList sourceNames(const VocabularyEntry& entry);
    /// Opens a link of a sources line; only http and https links are opened. Tests replace it.
    static std::function<void(const QUrl&)>& linkOpener();
    static bool openLink(const QUrl& url);
};

} // namespace parvane
