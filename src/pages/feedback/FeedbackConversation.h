#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace parvane {

class FeedbackPageModel;

/// The conversation pane of the feedback page: the selected ticket's messages, opened at the
/// newest, the reply box and Send; a placeholder while no conversation of the selected ticket
/// is loaded. A newly arrived last message scrolls to the bottom; a reload that brings the same
/// last message keeps the reading position.
class FeedbackConversation : public QWidget {
    Q_OBJECT
public:
    explicit FeedbackConversation(FeedbackPageModel& model, QWidget* parent = nullptr);

    bool showsThread() const;
    QPlainTextEdit* replyBox() const { return reply_; }
    QPushButton* sendButton() const { return send_; }
    QScrollArea* messages() const { return scroll_; }
    /// The message blocks shown (tests).
    int messageCount() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh(bool force = false);
    void rebuildMessages();
    void relabel();

    FeedbackPageModel& model_;
    QStackedLayout* stack_ = nullptr;
    QWidget* placeholder_ = nullptr;
    QLabel* placeholderIcon_ = nullptr;
    QLabel* placeholderTitle_ = nullptr;
    QLabel* placeholderText_ = nullptr;
    QWidget* thread_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* status_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QPlainTextEdit* reply_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QPushButton* send_ = nullptr;
    QString shownTicket_;
    QString shownLastMessage_;
    QStringList shownKey_;
    // Where the messages should rest once their new layout is known: at the bottom, or at a
    // kept position (-1: none). Any scrolling by the user ends it.
    bool pinBottom_ = false;
    int keepValue_ = -1;
};

} // namespace parvane
