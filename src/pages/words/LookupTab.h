#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace parvane {

class EntryView;
struct VocabularyEntry;
class WordPronouncer;
class WordsModel;
struct VocabularyEntry;

/// The lookup tab: the search bar (searching as the user types; Return and the button search
/// again) and below it the one content the model's state calls for: the error line, an opened
/// English word, the English words of a Chinese query, an entry, the not-found block with
/// suggestions, or the empty state.
class LookupTab : public QWidget {
    Q_OBJECT
public:
    LookupTab(WordsModel& model, WordPronouncer& speaker, QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    QPushButton* searchButton() const { return button_; }
    /// Which content is shown: "error", "translationEntry", "translations", "entry",
    /// "notFound" or "empty".
    QString contentKind() const { return kind_; }
    /// How long a lookup runs before the busy indicator shows.
    static constexpr int spinnerDelay = 150; // ms

    /// Redraws from the model.
    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    /// The content of the error line, the list of English words and the not-found block.
    QWidget* buildContent();
    QWidget* buildEmpty();
    QWidget* buildTranslations();
    QScrollArea* scrolled(QWidget* inside, const QString& identity);
    /// Makes the entry view showing `entry` and sets it in the entry's scroll area.
    void placeEntryView(const VocabularyEntry& entry);
    /// Shows `content` in place of what is shown.
    void showContent(QWidget* content);
    /// Shows one of the kept contents (the entry or the empty state) in place of what is shown.
    void showKept(QWidget* kept);
    void buildEntryPane();
    /// Shows `entry` in the one entry view the tab keeps, under the back button or the note
    /// on another word when asked.
    void showEntry(const VocabularyEntry& entry, bool back, bool note);

    WordsModel& model_;
    WordPronouncer& speaker_;
    QLineEdit* field_ = nullptr;
    QPushButton* button_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QTimer* spinnerDelay_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    QWidget* content_ = nullptr;
    QString kind_;
    // Kept between answers, since an entry with many senses is costly to build and the empty
    // state returns at every key: the entry and the empty state are built once and shown again.
    // Another language or palette builds them afresh.
    QWidget* empty_ = nullptr;
    QWidget* entryPane_ = nullptr;
    QPushButton* back_ = nullptr;
    QLabel* otherWordNote_ = nullptr;
    QScrollArea* entryScroll_ = nullptr;
    EntryView* entryView_ = nullptr;
    // Made in another language or palette: built afresh when next shown.
    bool entryStale_ = false;
    bool emptyStale_ = false;
};

} // namespace parvane
