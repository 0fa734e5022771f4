#pragma once

#include "ai/AIConnection.h"
#include "platform/CancellationToken.h"
#include "records/FollowUpStore.h"
#include "records/FollowUpTurn.h"
#include "records/SummaryReport.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <optional>

namespace parvane {

/// The state and rules of one follow-up conversation about a summary report: the stored turns,
/// the question being typed (kept in the conversation's draft file, so it survives closing and
/// quitting), the question being answered with the answer streaming in, an answered turn whose
/// storing failed, the web-search switch and the red message line.
///
/// The view calls `appear` when it is shown and `close` when the user closes it. At most one
/// request runs; closing cancels it, and a cancelled request stores nothing (the draft still
/// holds its question, so the next panel shows it again). Main thread only.
class FollowUpConversation : public QObject {
    Q_OBJECT
public:
    FollowUpConversation(SummaryReport report, QString transcript, QUuid id, FollowUpStore store,
                         QObject* parent = nullptr);
    /// Cancels a running request.
    ~FollowUpConversation() override;

    const SummaryReport& report() const { return report_; }
    const QString& transcript() const { return transcript_; }
    const QUuid& id() const { return id_; }

    /// The most of a stored answer the conversation holds, in UTF-16 code units: the cap on
    /// a service reply's body, so no answer a reply could bring is ever cut. A longer answer
    /// in the conversation file (another program's, a damaged file's) is shown, and sent back
    /// as context, cut to its beginning; the file keeps it whole.
    static constexpr qsizetype longestAnswer = qsizetype(AIConnection::maximumBody);

    /// The stored turns as shown: each answer at most `answerLimit()` long.
    const QList<FollowUpTurn>& turns() const { return turns_; }
    /// Whether the answer of `turns()[index]` was cut to fit.
    bool answerCut(qsizetype index) const { return cut_.value(index, false); }
    qsizetype answerLimit() const { return answerLimit_; }
    /// A cap below `longestAnswer` for the reads that follow, so a test can show a cut answer
    /// without laying out megabytes.
    void setAnswerLimit(qsizetype characters);
    const std::optional<FollowUpTurn>& unsaved() const { return unsaved_; }
    bool readFailed() const { return readFailed_; }
    bool loaded() const { return loaded_; }
    const QString& question() const { return question_; }
    const QString& submitted() const { return submitted_; }
    const QString& status() const { return status_; }
    const QString& streamingText() const { return streamingText_; }
    bool webSearch() const { return webSearch_; }
    /// A question is being answered.
    bool requesting() const { return request_.has_value(); }

    bool canSend() const;

    /// Reads the conversation and the draft (each time the panel is shown).
    void appear();
    /// The question field changed: saved as the draft once the conversation was read, while no
    /// question is being answered.
    void setQuestion(const QString& text);
    void setWebSearch(bool on);
    /// Sends the trimmed question with the report, the transcript and the stored turns.
    void send();
    /// Stores the turn whose storing failed again.
    void persistAnswer();
    /// The user closes the panel: cancels a running request and tries once more to store an
    /// unsaved turn. When that fails the failure is shown and the unsaved question is kept as
    /// the draft, and false says the panel stays open so the user sees it; closing again
    /// closes.
    bool close();

signals:
    /// Anything but the streaming text changed.
    void changed();
    /// Stored turns or the unsaved turn changed (the view rebuilds its message rows).
    void turnsChanged();
    /// The streaming answer grew or was emptied; the rest of the conversation is unchanged.
    void streamingTextChanged();
    /// The question was set by the conversation (from the draft, emptied, restored).
    void questionReset();

private:
    bool storeAnswer(const FollowUpTurn& turn);
    /// Takes in the turns as read, each answer cut to the limit.
    void setTurns(QList<FollowUpTurn> turns);
    void appendPiece(const QString& piece);
    void requestEnded(const QString& trimmed, std::optional<FollowUpTurn> turn, QString failure);
    void resetQuestion(const QString& text);

    SummaryReport report_;
    QString transcript_;
    QUuid id_;
    FollowUpStore store_;

    QList<FollowUpTurn> turns_;
    QList<bool> cut_; ///< per turn: its answer was cut
    qsizetype answerLimit_ = longestAnswer;
    bool webSearch_ = false;
    std::optional<FollowUpTurn> unsaved_;
    bool readFailed_ = false;
    bool loaded_ = false;
    QString question_;
    QString submitted_;
    QString status_;
    std::optional<CancellationSource> request_;
    QString streamingText_;
    bool closeReported_ = false;
};

} // namespace parvane
