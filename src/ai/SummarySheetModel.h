#pragma once

#include "platform/CancellationToken.h"
#include "records/FollowUpStore.h"
#include "records/RecordError.h"
#include "records/SummaryReport.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace parvane {

/// The state and rules of the summary sheet: the transcript it summarises, the report on
/// screen, the id of that report's follow-up conversation, the progress line of a running
/// generation and the red failure line. The sheet does not know where reports are stored: its
/// opener hands it `SaveReport`, which stores a new report and gives the stored summary's id.
///
/// At most one generation runs at a time. Cancelling it (`cancel`, or destroying the model
/// when the sheet closes) ends it quietly: nothing is saved, shown or reported. Main thread
/// only.
class SummarySheetModel : public QObject {
    Q_OBJECT
public:
    using SaveReport = std::function<RecordResult<QUuid>(const SummaryReport& report)>;

    SummarySheetModel(QString transcript, SaveReport saveReport, FollowUpStore followUpStore,
                      std::optional<SummaryReport> report, bool allowsRefresh = false,
                      std::optional<QUuid> conversationID = std::nullopt,
                      QObject* parent = nullptr);
    /// Cancels a running generation.
    ~SummarySheetModel() override;

    const QString& transcript() const { return transcript_; }
    const FollowUpStore& followUpStore() const { return followUpStore_; }
    bool allowsRefresh() const { return allowsRefresh_; }
    const std::optional<SummaryReport>& report() const { return report_; }
    const std::optional<QUuid>& conversationID() const { return conversationID_; }
    const QString& generationProgress() const { return generationProgress_; }
    const QString& error() const { return error_; }
    /// A generation is running (the progress row shows, the start buttons are disabled).
    bool generating() const { return work_.has_value(); }

    bool canGenerate() const { return !generating(); }
    /// The regenerate button: offered only with `allowsRefresh`, enabled while nothing runs
    /// and the transcript is not empty.
    bool canRefresh() const { return allowsRefresh_ && !generating() && !transcript_.isEmpty(); }
    /// The follow-up button: the shown report has a stored conversation.
    bool canFollowUp() const { return conversationID_.has_value(); }
    /// The plain-text form of the report shown now; "" without one.
    QString copyText() const { return report_ ? report_->text() : QString(); }

    /// Starts one generation of the transcript in the interface language of now: clears the
    /// failure line, shows the first progress text at once, then each stage the service
    /// reports; a new report is saved and replaces the shown one. Ignored while one runs.
    void generate();
    /// Ends a running generation quietly.
    void cancel();

signals:
    void changed();

private:
    void setProgress(const QString& text);
    void finished(std::optional<SummaryReport> report, QString failure);

    QString transcript_;
    SaveReport saveReport_;
    FollowUpStore followUpStore_;
    bool allowsRefresh_;
    std::optional<SummaryReport> report_;
    std::optional<QUuid> conversationID_;
    QString generationProgress_;
    QString error_;
    std::optional<CancellationSource> work_;
};

} // namespace parvane
