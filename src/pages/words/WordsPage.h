#pragma once

#include "records/WordsModel.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace parvane {

class BookTab;
class LookupTab;
class SaveEntrySheet;
class SynthesisReader;
class WordDetailSheet;
class WordPromptDialog;
class WordPronouncer;

/// The words page: a two-way English–Chinese dictionary and the account's vocabulary book in
/// two tabs. It draws a `WordsModel` and forwards input; the main window builds it anew each
/// time the page is selected, so everything but the stored mask starts fresh.
class WordsPage : public QWidget {
    Q_OBJECT
public:
    explicit WordsPage(WordsModelOptions options = {},
                       std::shared_ptr<SynthesisReader> reader = nullptr,
                       QWidget* parent = nullptr);
    ~WordsPage() override;

    WordsModel& model() { return model_; }
    WordPronouncer& speaker() { return *speaker_; }
    LookupTab* lookupTab() const { return lookup_; }
    BookTab* bookTab() const { return bookTab_; }
    SaveEntrySheet* saveSheet() const;
    WordDetailSheet* wordSheet() const;
    WordPromptDialog* prompt() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relabel();
    void refresh();
    void openFolderPrompt();
    void openWordPrompt();

    WordsModel model_;
    std::unique_ptr<WordPronouncer> speaker_;
    QLabel* title_ = nullptr;
    QWidget* tabSwitch_ = nullptr;
    QList<QPushButton*> tabs_;
    QLabel* speakerError_ = nullptr;
    QLabel* bookError_ = nullptr;
    QLabel* bookNotice_ = nullptr; ///< the book's one-time line about folders placed at the top
    QStackedWidget* stack_ = nullptr;
    LookupTab* lookup_ = nullptr;
    BookTab* bookTab_ = nullptr;
    QPointer<SaveEntrySheet> saveSheet_;
    QPointer<WordDetailSheet> wordSheet_;
    QPointer<WordPromptDialog> prompt_;
};

} // namespace parvane
