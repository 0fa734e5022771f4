/*
 * Carries a follow-up question from the input field to a stored turn. Sending saves the draft
 * first, then starts a detached coroutine that streams pieces into the conversation and reports
 * its end through requestEnded. Storing goes through storeAnswer, whether first tried, repeated by
 * the user or retried on closing. A turn that could not be stored waits in unsaved_ and blocks
 * further questions until it is stored.
 */
#include "ai/FollowUpConversation.h"

#include "ai/AIClient.h"
#include "platform/DetachedTask.h"
#include "workspace/InterfaceText.h"

#include <QPointer>
#include <algorithm>

namespace parvane {

FollowUpConversation::FollowUpConversation(SummaryReport report, QString transcript, QUuid id,
                                           FollowUpStore store, QObject* parent)
    : QObject(parent), report_(std::move(report)), transcript_(std::move(transcript)), id_(id),
      store_(std::move(store)) {}

FollowUpConversation::~FollowUpConversation() {
    if (request_)
        request_->cancel();
}

bool FollowUpConversation::canSend() const {
    // The same conditions are tested again in send, so a call that bypasses the button is
    // harmless; a new condition belongs in both places.
    return !requesting() && !readFailed_ && !unsaved_ && !question_.trimmed().isEmpty();
}

void FollowUpConversation::setAnswerLimit(qsizetype characters) {
    // The lower bound of 1 matters because setTurns reads the unit just before the cut.
    answerLimit_ = std::clamp<qsizetype>(characters, 1, longestAnswer);
}

void FollowUpConversation::setTurns(QList<FollowUpTurn> turns) {
    // Sized and reset with each new list, so that cut_ and turns_ agree index by index.
    cut_.fill(false, turns.size());
    for (qsizetype i = 0; i < turns.size(); ++i) {
        QString& answer = turns[i].answer;
        if (answer.size() <= answerLimit_)
            continue;
        // Never half of a surrogate pair.
        qsizetype keep = answerLimit_;
        // With a limit of 4 and "abc" plus an emoji, five units in all, the cut would fall between
        // units 3 and 4, so only 3 are kept. Reading answer[keep] is in range because the answer
        // is longer than the limit.
        if (answer[keep - 1].isHighSurrogate() && answer[keep].isLowSurrogate())
            --keep;
        answer = answer.left(keep);
        cut_[i] = true;
    }
    turns_ = std::move(turns);
}

void FollowUpConversation::appear() {
    RecordResult<QList<FollowUpTurn>> stored = store_.load(id_);
    if (stored.ok())
        setTurns(std::move(stored).value());
    const RecordResult<QString> draft = stored.ok() ? store_.draft(id_) : RecordResult<QString>("");
    if (!stored.ok() || !draft.ok()) {
        readFailed_ = true;
        const RecordError& failure = stored.ok() ? draft.error() : stored.error();
        status_ = L("追问记录读取失败：{0}", failure.description());
    } else {
        // Until a read succeeds this stays false, which keeps setQuestion from overwriting a draft
        // that could not be read.
        loaded_ = true;
        resetQuestion(*draft);
    }
    emit turnsChanged();
    emit changed();
}

void FollowUpConversation::resetQuestion(const QString& text) {
    // Sets the field without touching the draft file. This lets send empty the field while the
    // file keeps the question for a cancelled or failed request.
    question_ = text;
    emit questionReset();
}

void FollowUpConversation::setQuestion(const QString& text) {
    if (text == question_)
        return;
    question_ = text;
    // While a question is being answered the draft file holds that question, so newly typed text
    // stays in memory only.
    if (loaded_ && !requesting() && submitted_.isEmpty()) {
        const RecordResult<void> saved = store_.saveDraft(text, id_);
        if (!saved.ok())
            status_ = L("无法保存追问记录：{0}", saved.error().description());
    }
    emit changed();
}

void FollowUpConversation::setWebSearch(bool on) {
    if (requesting() || on == webSearch_)
        return;
    webSearch_ = on;
    emit changed();
}

void FollowUpConversation::send() {
    const QString trimmed = question_.trimmed();
    if (requesting() || readFailed_ || unsaved_ || trimmed.isEmpty())
        return;
    // Saved before any state changes, so a failure leaves the question in the field and sends
    // nothing.
    const RecordResult<void> saved = store_.saveDraft(trimmed, id_);
    if (!saved.ok()) {
        status_ = L("无法保存追问记录：{0}", saved.error().description());
        emit changed();
        return;
    }
    submitted_ = trimmed;
    status_.clear();
    closeReported_ = false;
    FollowUpQuestion asked;
    asked.question = trimmed;
    asked.transcript = transcript_;
    asked.report = report_;
    asked.turns = turns_;
    asked.webSearch = webSearch_;
    asked.language = currentInterfaceLanguage();
    streamingText_.clear();
    CancellationSource source;
    const CancellationToken cancel = source.token();
    // Set before the signals below, so their receivers already see requesting() as true and typing
    // cannot replace the saved draft.
    request_ = source;
    resetQuestion(QString());
    emit changed();
    emit streamingTextChanged();

    // The question, token and guarded pointer are parameters because the coroutine frame keeps
    // those across the await; captures would vanish with the temporary lambda.
    [](QPointer<FollowUpConversation> self, FollowUpQuestion asked,
       CancellationToken cancel) -> DetachedTask {
        AIClient::Delta delta = [self, cancel](const QString& piece) {
            if (self && !cancel.isCancelled())
                self->appendPiece(piece);
        };
        AIResult<FollowUpTurn> result = co_await AIClient::followUpStream(asked, delta, cancel);
        // A closed panel drops even an answer that has already arrived.
        if (!self)
            co_return;
        if (cancel.isCancelled())
            self->requestEnded(asked.question, std::nullopt, QString());
        else if (result.ok())
            self->requestEnded(asked.question, std::move(result).value(), QString());
        else
            self->requestEnded(asked.question, std::nullopt, result.error().description());
    }(QPointer<FollowUpConversation>(this), std::move(asked), cancel);
}

void FollowUpConversation::appendPiece(const QString& piece) {
    streamingText_ += piece;
    emit streamingTextChanged();
}

void FollowUpConversation::requestEnded(const QString& trimmed, std::optional<FollowUpTurn> turn,
                                        QString failure) {
    if (turn) {
        storeAnswer(*turn);
    } else {
        // The field gets the question back; the draft still holds it.
        resetQuestion(trimmed);
        // An empty failure stands for a cancelled request, which leaves the message line as it
        // was.
        if (!failure.isEmpty())
            status_ = failure;
    }
    // Cleared before the signals, so a view that asks canSend while handling them gets the final
    // answer.
    request_.reset();
    submitted_.clear();
    streamingText_.clear();
    emit turnsChanged();
    emit streamingTextChanged();
    emit changed();
}

bool FollowUpConversation::storeAnswer(const FollowUpTurn& turn) {
    RecordResult<QList<FollowUpTurn>> appended = store_.append(turn, id_);
    if (appended.ok())
        setTurns(std::move(appended).value());
    // When the append failed the draft is left alone, so it still holds the question; the default
    // result only fills the place of an attempt not made.
    const RecordResult<void> emptied =
        appended.ok() ? store_.saveDraft(QString(), id_) : RecordResult<void>();
    if (!appended.ok() || !emptied.ok()) {
        unsaved_ = turn;
        const RecordError& failure = appended.ok() ? emptied.error() : appended.error();
        status_ = L("无法保存追问记录：{0}", failure.description());
        return false;
    }
    unsaved_.reset();
    status_.clear();
    return true;
}

void FollowUpConversation::persistAnswer() {
    if (!unsaved_)
        return;
    // A copy, because storeAnswer takes its argument by reference and itself assigns and resets
    // unsaved_.
    const FollowUpTurn turn = *unsaved_;
    storeAnswer(turn);
    emit turnsChanged();
    emit changed();
}

// With a turn that cannot be stored, the first call shows the failure and answers false, and the
// next answers true even if storing fails again. The next question sent clears closeReported_, so
// a later failure is shown once too.
bool FollowUpConversation::close() {
    if (request_) {
        request_->cancel();
        request_.reset();
        // The question comes back from the draft next time; the streaming text goes.
        submitted_.clear();
        streamingText_.clear();
        emit streamingTextChanged();
        emit changed();
    }
    if (!unsaved_)
        return true;
    const FollowUpTurn turn = *unsaved_;
    if (storeAnswer(turn)) {
        emit turnsChanged();
        emit changed();
        return true;
    }
    // Keep the question of the unstored turn for the next panel, unless the user has begun
    // another one.
    if (question_.trimmed().isEmpty())
        (void)store_.saveDraft(turn.question, id_);
    emit changed();
    if (closeReported_)
        return true;
    closeReported_ = true;
    return false;
}

} // namespace parvane
