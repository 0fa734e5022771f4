#pragma once

#include "ai/FollowUpConversation.h"
#include "ai/FollowUpFormatting.h"

#include <QColor>
#include <QDialog>
#include <QList>
#include <functional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace parvane {

class MessageRow;

/// The follow-up conversation about one summary report, a window-modal 590 × 520 dialog that
/// draws a FollowUpConversation and forwards input to it: the stored turns with their sources,
/// the question being answered and the answer as it streams in (formatted as it grows, in
/// place), the red message line, the retry button, the web-search switch, the question field
/// and the send button. Every AI text is shown through the answer formatting. Main thread only.
class SummaryFollowUp : public QDialog {
    Q_OBJECT
public:
    SummaryFollowUp(SummaryReport report, QString transcript, QUuid id, FollowUpStore store,
                    QWidget* parent = nullptr);
    ~SummaryFollowUp() override;

    FollowUpConversation& conversation() const { return *conversation_; }
    void setAccent(const QColor& accent);
    /// Where source links go (the default browser unless a test replaces it).
    void setLinkOpener(std::function<void(const QUrl&)> opener);

    // For tests and accessibility checks.
    QPlainTextEdit* questionField() const { return question_; }
    QPushButton* sendButton() const { return send_; }
    QPushButton* retryButton() const { return retry_; }
    QCheckBox* webSearchSwitch() const { return webSearch_; }
    QLabel* statusLine() const { return status_; }
    QScrollArea* scrollArea() const { return scroll_; }
    /// The AI row of the streaming answer (hidden while nothing has arrived).
    MessageRow* streamingRow() const { return streamingRow_; }

    /// Closes unless closing must first report a failed store (see FollowUpConversation).
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void build();
    void relabel();
    void refresh();
    void rebuildTurns();
    void refreshStreaming();
    void scrollToLatest();
    MessageRow* addMessage(const QString& label, const QString& text, bool fromUser, bool ai);
    QWidget* citations(const QList<FollowUpCitation>& sources);
    QWidget* cutLine();

    FollowUpConversation* conversation_;
    QColor accent_;
    std::function<void(const QUrl&)> opener_;
    bool appeared_ = false;
    bool settingQuestion_ = false;

    QLabel* heading_ = nullptr;
    QPushButton* close_ = nullptr;
    QLabel* reportTitle_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* messages_ = nullptr;
    QList<QWidget*> turnWidgets_;
    MessageRow* submittedRow_ = nullptr;
    MessageRow* streamingRow_ = nullptr;
    StreamedAnswer streamed_; ///< the streaming answer's formatting, by paragraph
    QWidget* waiting_ = nullptr;
    QLabel* waitingText_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* retry_ = nullptr;
    QCheckBox* webSearch_ = nullptr;
    QPlainTextEdit* question_ = nullptr;
    QPushButton* send_ = nullptr;
    QLabel* note_ = nullptr;
};

} // namespace parvane
