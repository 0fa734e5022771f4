#pragma once

#include "dictionary/DictionaryRecords.h"
#include "platform/CancellationToken.h"
#include "platform/Defaults.h"
#include "records/VocabularyBook.h"
#include "workspace/WordMask.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>

namespace parvane {

/// The two tabs of the words page; the raw value is the Chinese label, shown through LL.
enum class WordPage { lookup, book };
QString rawValue(WordPage page); ///< "查词", "单词本"
std::optional<WordPage> wordPageFromRaw(const QString& raw);

/// Where the words page finds its files; the product uses the defaults.
struct WordsModelOptions {
    /// The book file; none = the active account's default book file.
    std::optional<QString> bookFile;
    /// The main dictionary database; `useDefaultDictionary` = the installed one.
    bool useDefaultDictionary = true;
    std::optional<QString> dictionary;
    /// The preference store of "wordMask"; none = the active account's store.
    std::optional<Defaults> store;
};

/// The state and rules of the words page: the lookup tab (search as the user types, one
/// lookup at a time off the main thread, a newer query cancelling the older, Chinese answers
/// and the opening of one of their English words), the word book tab (the open folder, the
/// memory mask, uncovered rows) and the three ways of writing into the book (a new folder, a
/// word added by hand, the save sheet). Views draw it and forward input.
///
/// A lookup's answer is applied only while its query is still the newest: each start cancels
/// the pending lookup and moves a generation on, and a finished lookup whose generation is not
/// the current one, or whose model is gone, writes nothing. Main thread only.
class WordsModel : public QObject {
    Q_OBJECT
public:
    explicit WordsModel(WordsModelOptions options = {}, QObject* parent = nullptr);
    /// Cancels the pending lookup.
    ~WordsModel() override;

    VocabularyBook& book() { return book_; }
    const VocabularyBook& book() const { return book_; }

    WordPage page() const { return page_; }
    /// Switches the tab; the feedback of the tab left is cleared.
    void setPage(WordPage page);

    // The lookup tab.
    const QString& query() const { return query_; }
    /// The text in the search field; a changed text is searched at once (an empty one returns
    /// the tab to its empty state).
    void setQuery(const QString& text);
    /// Looks `query` up: trims it, empties the old answer, cancels the pending lookup and
    /// starts a new one. A text of white space only changes nothing.
    void search();
    const QString& searched() const { return searched_; }
    const WordLookup& result() const { return result_; }
    bool loading() const { return loading_; }
    const QString& lookupError() const { return lookupError_; }
    /// Whether the entry shown is for another word than the one searched (a base form, a
    /// corrected form): the tab then names the query above it.
    bool entryIsForAnotherWord() const;

    /// Opens one English word of a Chinese answer as an entry; a CC-CEDICT row's Chinese text
    /// is merged into it.
    void openTranslation(const ReverseWord& word);
    const std::optional<VocabularyEntry>& translationEntry() const { return translationEntry_; }
    bool openingTranslation() const { return openingTranslation_; }
    const QString& translationError() const { return translationError_; }
    /// The back button above an opened entry: the list again.
    void closeTranslation();

    // The book tab.
    const std::optional<QUuid>& folderID() const { return folderID_; }
    /// Opens a folder (none: the top level), covers every row again and clears the feedback.
    void openFolder(const std::optional<QUuid>& folder);
    /// The open folder's subfolders by name and words by headword, in the localized order
    /// (case ignored, numbers by value, stable).
    QList<WordFolder> subfolders() const;
    QList<BookWord> folderWords() const;
    std::optional<WordFolder> currentFolder() const;
    /// The names along the folder's path, joined by " / ".
    QString folderTitle(const WordFolder& folder) const;

    WordMask mask() const;
    /// Stores the mask and covers every row again.
    void setMask(WordMask mask);
    bool masked(const BookWord& word) const { return !revealed_.contains(word.id); }
    void reveal(const BookWord& word);

    const QString& feedback() const { return feedback_; }

    const std::optional<BookWord>& selectedWord() const { return selectedWord_; }
    void setSelectedWord(const std::optional<BookWord>& word);

    // Writing into the book.
    /// Creates a folder inside the open folder; clears the feedback on success.
    bool createFolder(const QString& name);
    /// Adds an English word or phrase to the open folder with its dictionary entry (a bare
    /// entry when the dictionary has none or cannot be read). The outcome arrives later in
    /// `feedback`; the word is saved also when the page goes away meanwhile.
    void addDirectly(const QString& text);

    /// The save sheet: `beginSave` preselects the open folder and shows the sheet for the
    /// entry; `confirmSave` adds the entry to the chosen folder and closes the sheet on success.
    void beginSave(const VocabularyEntry& entry);
    const std::optional<VocabularyEntry>& saveEntry() const { return saveEntry_; }
    const std::optional<QUuid>& saveFolder() const { return saveFolder_; }
    void setSaveFolder(const std::optional<QUuid>& folder);
    bool confirmSave();
    void cancelSave();
    /// The sheet's folder choices after the top level, by title in code-point order.
    QList<WordFolder> saveFolderChoices() const;

    /// The line under the page's title about book folders and words shown at the top because
    /// the file places them where nothing leads: said from the first showing of the page
    /// that finds the book so until the page is shown again, and gone once a change has
    /// written the book as shown. Empty otherwise.
    QString bookNotice() const;

    /// The page came into view: the book rereads its file.
    void pageShown();
    /// The page went away: the pending lookup is cancelled. An interrupted search leaves no
    /// answer behind (the tab shows its empty state, the query stays in the field); an
    /// interrupted opening leaves the list as it was.
    void pageHidden();

signals:
    /// Any state of the page changed; views redraw.
    void changed();

private:
    void cancelPending();
    void startSearch(const QString& text, quint64 generation, CancellationToken cancel);
    void startOpening(const ReverseWord& word, quint64 generation, CancellationToken cancel);
    bool current(quint64 generation) const { return generation == generation_; }
    void setFeedback(const QString& text);

    WordsModelOptions options_;
    Defaults store_;
    VocabularyBook book_;
    WordPage page_ = WordPage::lookup;
    QString query_;
    QString searched_;
    WordLookup result_;
    std::optional<VocabularyEntry> translationEntry_;
    bool openingTranslation_ = false;
    QString translationError_;
    bool loading_ = false;
    QString lookupError_;
    std::optional<CancellationSource> pending_;
    quint64 generation_ = 0;
    std::optional<QUuid> folderID_;
    std::optional<VocabularyEntry> saveEntry_;
    std::optional<QUuid> saveFolder_;
    std::optional<BookWord> selectedWord_;
    QSet<QUuid> revealed_;
    QString feedback_;
    bool placementSaid_ = false;    ///< the line about placed folders has been shown
    bool placementShowing_ = false; ///< …and is shown during this showing of the page
};

} // namespace parvane
