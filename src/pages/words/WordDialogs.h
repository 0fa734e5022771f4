#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace parvane {

class WordPronouncer;
class WordsModel;

/// The new-folder and add-word alerts: a title, an optional message, one text field and a
/// confirm and a cancel button. Accepting hands the text to `confirmed`.
class WordPromptDialog : public QDialog {
    Q_OBJECT
public:
    WordPromptDialog(const QString& title, const QString& message, const QString& placeholder,
                     const QString& confirm, QWidget* parent);
    QLineEdit* field() const { return field_; }
    QPushButton* confirmButton() const { return confirm_; }

signals:
    void confirmed(const QString& text);

private:
    QLineEdit* field_ = nullptr;
    QPushButton* confirm_ = nullptr;
};

/// The save sheet: the entry's word, the folder picker (the top level, then every folder by
/// its path title), the book's error, Cancel (Escape) and Save (Return). Stays open while the
/// book refuses the entry.
class SaveEntrySheet : public QDialog {
    Q_OBJECT
public:
    SaveEntrySheet(WordsModel& model, QWidget* parent);
    QComboBox* picker() const { return picker_; }
    QPushButton* saveButton() const { return save_; }
    void refresh();

private:
    WordsModel& model_;
    QComboBox* picker_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* save_ = nullptr;
};

/// The detail sheet of a saved word: its stored entry, without a save button.
class WordDetailSheet : public QDialog {
    Q_OBJECT
public:
    WordDetailSheet(WordsModel& model, WordPronouncer& speaker, QWidget* parent);
};

} // namespace parvane
