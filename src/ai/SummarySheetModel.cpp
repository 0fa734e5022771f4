/*
 * Runs the generation behind the summary sheet and publishes its state through the changed signal.
 * generate starts a detached coroutine that reports stages to setProgress and its result to
 * finished, which saves and shows the report. work_ is both the handle for cancelling and the sign
 * that a run is active, so each way of ending a run has to clear it or destroy the model.
 */
#include "ai/SummarySheetModel.h"

#include "ai/AIClient.h"
#include "platform/DetachedTask.h"
#include "workspace/InterfaceText.h"

#include <QPointer>

namespace parvane {

SummarySheetModel::SummarySheetModel(QString transcript, SaveReport saveReport,
                                     FollowUpStore followUpStore,
                                     std::optional<SummaryReport> report, bool allowsRefresh,
                                     std::optional<QUuid> conversationID, QObject* parent)
    : QObject(parent), transcript_(std::move(transcript)), saveReport_(std::move(saveReport)),
      followUpStore_(std::move(followUpStore)), allowsRefresh_(allowsRefresh),
      report_(std::move(report)), conversationID_(conversationID) {}

// The coroutine is detached and can outlive the model, so it has to be told to stop.
SummarySheetModel::~SummarySheetModel() {
    if (work_)
        work_->cancel();
}

void SummarySheetModel::generate() {
    if (generating())
        return;
    error_.clear();
    generationProgress_ =
        A(QStringLiteral("正在准备摘要…"), QStringLiteral("Preparing the summary…"));
    const InterfaceLanguage language = currentInterfaceLanguage();
    CancellationSource source;
    const CancellationToken cancel = source.token();
    // Set before the signal, so that listeners already see generating() as true.
    work_ = source;
    emit changed();

    // The lambda captures nothing on purpose: coroutine parameters are copied into its frame,
    // while captures would die with the temporary lambda at the first suspension.
    [](QPointer<SummarySheetModel> self, QString transcript, InterfaceLanguage language,
       CancellationToken cancel) -> DetachedTask {
        AIClient::Progress progress = [self, cancel](const QString& text) {
            if (self && !cancel.isCancelled())
                self->setProgress(text);
        };
        AIResult<SummaryReport> result =
            co_await AIClient::summarize(transcript, language, progress, cancel);
        // A sheet that closed, or a cancelled run (`cancel` already let go of it), ends here:
        // nothing is saved or shown.
        if (!self || cancel.isCancelled())
            co_return;
        if (result.ok())
            self->finished(std::move(result).value(), QString());
        else
            self->finished(std::nullopt,
                           result.error().isCancelled() ? QString() : result.error().description());
    }(QPointer<SummarySheetModel>(this), transcript_, language, cancel);
}

void SummarySheetModel::cancel() {
    if (!work_)
        return;
    work_->cancel();
    // The cancelled coroutine returns without calling finished, so the run is cleared here. A new
    // one can start at once, since each run checks its own token.
    work_.reset();
    emit changed();
}

void SummarySheetModel::setProgress(const QString& text) {
    if (generationProgress_ == text)
        return;
    generationProgress_ = text;
    emit changed();
}

// Ends a run in one of three ways: a report is saved and shown, a failure text is shown, or
// neither is given and the former report stays without an error.
void SummarySheetModel::finished(std::optional<SummaryReport> report, QString failure) {
    if (report) {
        const RecordResult<QUuid> saved = saveReport_(*report);
        if (saved.ok())
            conversationID_ = *saved;
        else
            error_ = L("摘要已生成，但未能保存：{0}", saved.error().description());
        // Shown even when saving failed, so the generated text is not lost to the reader.
        report_ = std::move(report);
    } else if (!failure.isEmpty()) {
        error_ = failure;
    }
    work_.reset();
    emit changed();
}

} // namespace parvane
