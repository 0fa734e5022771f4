#pragma once

#include "ai/SummarySheetModel.h"
#include "ai/views/SummaryFollowUp.h"

#include <QColor>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace parvane {

/// The summary sheet, a window-modal dialog 600 points wide over its opener: before a report
/// exists, the consent note and "生成摘要"; while the service works, the progress row; once a
/// report exists, the report (selectable), copying, the follow-up conversation and, where the
/// opener allows it, regeneration after a confirmation. It draws a SummarySheetModel; closing
/// it (the close button, Escape) cancels a running generation quietly. Main thread only.
class SummaryReportView;

class SummarySheet : public QDialog {
    Q_OBJECT
public:
    SummarySheet(QString transcript, SummarySheetModel::SaveReport saveReport,
                 FollowUpStore followUpStore, std::optional<SummaryReport> report,
                 bool allowsRefresh = false, std::optional<QUuid> conversationID = std::nullopt,
                 QWidget* parent = nullptr);

    SummarySheetModel& model() const { return *model_; }
    void setAccent(const QColor& accent);
    /// Says how many of the records asked for could not be read (and so are not in what the
    /// sheet summarises); nothing is said for none.
    void setLeftOut(int records);

    // For tests and accessibility checks.
    QPushButton* generateButton() const { return generate_; }
    QPushButton* copyButton() const { return copy_; }
    QPushButton* followUpButton() const { return followUp_; }
    QPushButton* refreshButton() const { return refresh_; }
    QLabel* errorLine() const { return error_; }
    QLabel* leftOutLine() const { return leftOut_; }
    QLabel* progressLine() const { return progress_; }
    QMessageBox* confirmation() const { return confirmation_; }
    SummaryFollowUp* followUp() const { return followUpSheet_; }
    SummaryReportView* reportView() const { return reportView_; }

    /// Asks to regenerate (the confirmation dialog); its action calls `generate`.
    void confirmRefresh();
    /// Opens the follow-up conversation over this sheet.
    void openFollowUp();

protected:
    void done(int result) override;
    void changeEvent(QEvent* event) override;

private:
    void build();
    void relabel();
    void refresh();
    void showReport();

    SummarySheetModel* model_;
    QColor accent_;
    std::optional<SummaryReport> shown_; ///< the report the report view was built for

    QLabel* title_ = nullptr;
    QPushButton* close_ = nullptr;
    QWidget* progressRow_ = nullptr;
    QLabel* progress_ = nullptr;
    QScrollArea* reportArea_ = nullptr;
    QWidget* reportContent_ = nullptr;
    SummaryReportView* reportView_ = nullptr;
    QLabel* note_ = nullptr;
    QLabel* error_ = nullptr;
    QLabel* leftOut_ = nullptr;
    int leftOutRecords_ = 0;
    QWidget* reportButtons_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* followUp_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QWidget* generateRow_ = nullptr;
    QPushButton* generate_ = nullptr;
    QPointer<QMessageBox> confirmation_;
    QPointer<SummaryFollowUp> followUpSheet_;
};

} // namespace parvane
