#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace parvane {

class WordPronouncer;
class WordsModel;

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

    /// Redraws from the model.
    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildContent();
    QWidget* buildTranslations();
    QWidget* scrolled(QWidget* inside, const QString& identity);

    WordsModel& model_;
    WordPronouncer& speaker_;
    QLineEdit* field_ = nullptr;
    QPushButton* button_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    QWidget* content_ = nullptr;
    QString kind_;
};

} // namespace parvane
