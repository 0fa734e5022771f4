#pragma once

#include "ai/views/SummarySheet.h"

#include <QColor>
#include <QPointer>
#include <QToolButton>
#include <functional>
#include <optional>

namespace parvane {

/// What a transcript's summary button needs from its host, read when the sheet opens.
struct SummarySource {
    /// The text to summarise; called only when the sheet is built.
    std::function<QString()> summaryText;
    /// The report already stored for this transcript, and its id (the conversation id).
    std::function<std::optional<SummaryReport>()> existingReport;
    std::function<std::optional<QUuid>()> reportID;
    SummarySheetModel::SaveReport saveReport;
    std::function<FollowUpStore()> followUpStore;
    bool allowsRefresh = false;
};

/// The transcript action bar's summary button: "AI 摘要" before any report is known, "摘要报告"
/// once one is stored or made through this button; it opens the summary sheet over the
/// transcript. A report saved from its sheet is remembered until `reset` (a new session or
/// another lesson), so reopening shows it when the host has none of its own. Main thread only.
class SummaryButton : public QToolButton {
    Q_OBJECT
public:
    SummaryButton(SummarySource source, bool compact, QWidget* parent = nullptr);
    /// Closes an open sheet, whose generation ends quietly: the sheet calls back into this
    /// button's host, which goes with it.
    ~SummaryButton() override;

    void setCanSummarize(bool enabled) { setEnabled(enabled); }
    /// Forgets the report made here and closes an open sheet (the bar's identity changed).
    void reset();
    /// Reads the host's report again for the label.
    void relabel();
    /// Opens the summary sheet, owned by the window's sheet host (see `SheetHost`).
    void openSheet();
    /// Closes the open sheet at once, without saving anything it is still making.
    void closeSheet();
    SummarySheet* sheet() const { return sheet_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    SummarySource source_;
    bool compact_;
    std::optional<SummaryReport> generatedReport_;
    std::optional<QUuid> generatedID_;
    QPointer<SummarySheet> sheet_;
    /// The colour the icon was drawn in: the live page relabels the button on every change of
    /// the session, and an icon made anew each time leaves a fresh copy in Qt's pixmap cache.
    QColor iconInk_;
};

} // namespace parvane
