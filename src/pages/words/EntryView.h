#pragma once

#include "dictionary/DictionaryRecords.h"

#include <QHash>
#include <QUrl>
#include <QWidget>
#include <chrono>
#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;
class QHBoxLayout;

namespace parvane {

class WordPronouncer;
class WordsModel;

/// The one layout of a dictionary entry on the words page: the headword with its phonetic
/// transcription and the British and American buttons, the save row (when `allowSave`), the
/// Chinese definition, the numbered senses or the plain English definition, the examples, the
/// sources the entry was drawn from and a note on the voices.
///
/// An entry may have dozens of senses and examples, and a wrapping selectable label costs a
/// text layout each, so the rows are filled over several turns of the event loop, none of them
/// spending more than `sliceBudget()` on rows: the header, the save row, the Chinese definition
/// and the first sense at once, then the senses, then the examples, then the sources line; a turn,
/// its layout and the drawing of the rows it brought into sight thus stay a few milliseconds
/// together however long the entry. A row is shown below the view's bottom and then laid out
/// in its place, so showing it draws nothing over the rows on screen. Parts below
/// the rows being filled stay hidden until the rows above them are in place, so the entry grows
/// downwards and never shows a part out of order. Another entry reuses the same widgets; a row
/// of the previous entry is hidden before the new entry is shown and never filled again for it.
/// Main thread.
class EntryView : public QWidget {
    Q_OBJECT
public:
    EntryView(const VocabularyEntry& entry, bool allowSave, WordsModel& model,
              WordPronouncer& speaker, QWidget* parent = nullptr);

    /// Shows `entry` in place of the current one; the same entry again only redraws the
    /// feedback beside the save button.
    void setEntry(const VocabularyEntry& entry);
    const VocabularyEntry& entry() const { return entry_; }
    /// Whether every part of the entry is in place.
    bool complete() const { return finished_; }
    /// Redraws the feedback beside the save button from the model.
    void refresh();

    /// The pair of pronunciation buttons, also used by the rows of the word book.
    static QWidget* pronunciation(const QString& word, WordPronouncer& speaker, QWidget* parent);
    /// The names of the sources lines' links for an entry, in order.
    static QStringList sourceNames(const VocabularyEntry& entry);
    /// Opens a link of a sources line; only http and https links are opened. Tests replace it.
    static std::function<void(const QUrl&)>& linkOpener();
    static bool openLink(const QUrl& url);
    static bool isWebAddress(const QUrl& url);
    /// The longest time one turn of the event loop spends filling rows (at least one row is
    /// filled per turn). Tests shorten it to see the filling turn by turn.
    static std::chrono::microseconds& sliceBudget();

signals:
    /// Every part of the entry is in place.
    void completed();

private:
    struct SenseRow {
        QWidget* row;
        QLabel* index;
        QLabel* part;
        QLabel* gloss;
    };

    /// Fills rows for one turn, at least one and more until `spend` is spent, and goes on at
    /// the next turn.
    void fillRows(std::chrono::microseconds spend);
    /// Fills the next part; false once everything is in place.
    bool fillNext(int width);
    /// Shows a part below the rows in place, where showing it repaints nothing on screen.
    void showBelow(QWidget* part);
    void showSense(qsizetype index, int width);
    void showExample(qsizetype index, int width);
    SenseRow addSenseRow();
    QLabel* addExampleBlock();
    void showSources();
    /// Opens the fonts of the view and renders a sample of each script in them, once a process.
    void warmFonts();

    WordsModel& model_;
    WordPronouncer& speaker_;
    const bool allowSave_;
    VocabularyEntry entry_;
    QStringList examples_;
    qsizetype sensesShown_ = 0;
    qsizetype examplesShown_ = 0;
    bool drawn_ = false;
    bool finished_ = false;
    QTimer* slice_ = nullptr;
    // Rows made with the view, about a screenful.
    static constexpr int preparedSenses = 12;
    static constexpr int preparedExamples = 6;

    QLabel* word_ = nullptr;
    QLabel* phonetic_ = nullptr;
    QLabel* feedback_ = nullptr;
    QLabel* chinese_ = nullptr;
    QLabel* english_ = nullptr;
    QLabel* englishTitle_ = nullptr;
    QVBoxLayout* senseColumn_ = nullptr;
    QLabel* examplesTitle_ = nullptr;
    QLabel* noExamples_ = nullptr;
    QVBoxLayout* exampleColumn_ = nullptr;
    QFrame* lowerDivider_ = nullptr;
    QHBoxLayout* sourcesRow_ = nullptr;
    QLabel* from_ = nullptr;
    QLabel* note_ = nullptr;
    QList<SenseRow> senses_;
    QList<QLabel*> exampleBlocks_;
    QList<QPushButton*> sourceLinks_;
    // The glossary named without a link, for a reference that is no web address.
    QLabel* glossarySource_ = nullptr;
    QHash<QString, QString> projectPages_;
};

} // namespace parvane
