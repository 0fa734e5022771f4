#pragma once

#include "notices/FeedbackPageModel.h"
#include "notices/views/NewFeedbackSheet.h"

#include <QPointer>
#include <QWidget>

class QDialog;
class QLabel;
class QPushButton;
class QSplitter;

namespace parvane {

class AccountSession;
class FeedbackConversation;
class FeedbackNotices;
class FeedbackTicketList;

/// The feedback page: the user's tickets with paging beside the selected conversation, a
/// Refresh and a New feedback button, the last error in red and a note on where feedback is
/// kept. It draws `FeedbackPageModel` and runs its page task while it is shown.
class FeedbackPage : public QWidget {
    Q_OBJECT
public:
    explicit FeedbackPage(AccountSession& account, QWidget* parent = nullptr,
                          FeedbackNotices* notices = nullptr);
    ~FeedbackPage() override;

    /// Opens the page in a sheet over `parent` (at least 900 × 620), as the settings page's
    /// feedback pane does; closing the sheet ends the page and its reloads. A fresh page each
    /// time.
    static QDialog* openSheet(AccountSession& account, QWidget* parent);

    FeedbackPageModel& model() { return model_; }
    FeedbackTicketList* ticketList() const { return list_; }
    FeedbackConversation* conversation() const { return conversation_; }
    QPushButton* refreshButton() const { return refresh_; }
    QPushButton* newButton() const { return new_; }
    QLabel* failureLabel() const { return failure_; }
    /// The new-feedback sheet while it is shown.
    NewFeedbackSheet* newFeedbackSheet() const { return sheet_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relabel();
    void refresh();
    void openNewFeedback();

    FeedbackPageModel model_;
    QLabel* title_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QPushButton* new_ = nullptr;
    QLabel* failure_ = nullptr;
    QSplitter* split_ = nullptr;
    FeedbackTicketList* list_ = nullptr;
    FeedbackConversation* conversation_ = nullptr;
    QLabel* note_ = nullptr;
    QPointer<NewFeedbackSheet> sheet_;
};

} // namespace parvane
