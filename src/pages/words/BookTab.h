#pragma once

#include <QWidget>

class QVBoxLayout;
class QScrollArea;
class QButtonGroup;
class QPushButton;
class QLabel;

namespace parvane {

struct BookWord;
class WordPronouncer;
class WordsModel;

/// The word book tab: breadcrumbs of the open folder with the new-folder and add-word buttons,
/// the memory mask with the last feedback, and the open folder's subfolders and words (each
/// word with its reveal buttons under a mask, the two voices, a details button and a context
/// menu that removes it).
class BookTab : public QWidget {
    Q_OBJECT
public:
    BookTab(WordsModel& model, WordPronouncer& speaker, QWidget* parent = nullptr);
    void refresh();

signals:
    void newFolderRequested();
    void addWordRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildBreadcrumbs();
    QWidget* buildRow(const BookWord& word, QWidget* parent);

    WordsModel& model_;
    WordPronouncer& speaker_;
    QVBoxLayout* layout_ = nullptr;
    QScrollArea* crumbs_ = nullptr;
    QPushButton* newFolder_ = nullptr;
    QPushButton* addWord_ = nullptr;
    QWidget* maskPicker_ = nullptr;
    QList<QPushButton*> masks_;
    QLabel* feedback_ = nullptr;
    QWidget* content_ = nullptr;
};

} // namespace parvane
