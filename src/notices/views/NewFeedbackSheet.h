#pragma once

#include "notices/FeedbackRecords.h"
#include "notices/NewFeedbackModel.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace parvane {

class AccountSession;

/// The sheet in which a signed-in user files a new ticket; it draws `NewFeedbackModel` and
/// forwards input to it. While a submission runs it cannot be closed. After a successful
/// submission the sheet steps aside for a confirmation alert over the window that opened it;
/// either of the alert's buttons closes both.
class NewFeedbackSheet : public QDialog {
    Q_OBJECT
public:
    NewFeedbackSheet(AccountSession& account, std::function<void(const FeedbackThread&)> created,
                     QWidget* parent = nullptr);
    ~NewFeedbackSheet() override;

    NewFeedbackModel& model() { return model_; }
    QLineEdit* titleField() const { return title_; }
    QPlainTextEdit* messageField() const { return message_; }
    QComboBox* categoryPicker() const { return category_; }
    QCheckBox* versionToggle() const { return versions_; }
    QPushButton* submitButton() const { return submit_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* failureLabel() const { return failure_; }
    QLabel* counterLabel() const { return counter_; }
    /// The confirmation alert while it is shown.
    QMessageBox* confirmation() const { return confirmation_; }

protected:
    void changeEvent(QEvent* event) override;
    void reject() override;

private:
    void relabel();
    void refresh();
    void showConfirmation();

    NewFeedbackModel model_;
    QLabel* heading_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QLabel* categoryLabel_ = nullptr;
    QComboBox* category_ = nullptr;
    QLineEdit* title_ = nullptr;
    QPlainTextEdit* message_ = nullptr;
    QCheckBox* versions_ = nullptr;
    QLabel* counter_ = nullptr;
    QLabel* failure_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QPushButton* submit_ = nullptr;
    QPointer<QMessageBox> confirmation_;
};

} // namespace parvane
