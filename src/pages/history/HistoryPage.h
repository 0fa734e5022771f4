#pragma once

#include "ai/views/SummarySheet.h"
#include "pages/history/HistoryContext.h"
#include "records/DailySummaryRequest.h"
#include "records/HistoryBrowser.h"
#include "widgets/RecordRenameEditor.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QSplitter;
class QStackedWidget;

namespace parvane {

class HistoryCalendar;
class HistoryList;
class RecordDetail;

/// The history page: the header (title, "刷新", "最近删除" / "返回日历"), the record store's
/// failure line, and a split view of the calendar, the day toggle and the record list on the
/// left and the selected record's detail (or a placeholder) on the right. Its state and rules
/// live in `HistoryBrowser`; the page draws it from the window's session model and redraws on
/// every change of the records, the session or the state, except while it is hidden: then it
/// notes the change and redraws once when it is shown. A caption filed into a lesson redraws
/// nothing but what counts captions: the lesson's row and day stay, and the detail takes the
/// caption itself. Main thread only.
class HistoryPage : public QWidget {
    Q_OBJECT
public:
    explicit HistoryPage(HistoryContext context, QWidget* parent = nullptr);
    ~HistoryPage() override;

    HistoryBrowser& browser() { return browser_; }
    /// Opens a record here, as full text of its original side (the summaries page's jump).
    void showOriginal(const Lesson& lesson);
    /// Re-reads the session state (a start began or ended).
    void refreshControls();

    QLabel* titleLabel() const { return title_; }
    QPushButton* reloadButton() const { return reload_; }
    QPushButton* trashButton() const { return trash_; }
    QPushButton* daySummaryButton() const { return daySummary_; }
    /// The summary sheet of the selected day while it is open.
    SummarySheet* daySheet() const { return daySheet_; }
    /// Opens the summary sheet of the selected day (the "当天摘要" button).
    void openDaySummary();
    /// What the open day summary sheet was asked for; none while no sheet is open.
    const std::optional<DailySummaryRequest>& dailyRequest() const { return dailyRequest_; }
    /// The line of the lesson files the last load passed over.
    QLabel* messageLine() const { return message_; }
    /// The line of the record store's current failure (a write, a move, a load).
    QLabel* saveLine() const { return saveMessage_; }
    /// The line that tells how far a long reading of the lesson files has come.
    QLabel* progressLine() const { return progress_; }
    HistoryCalendar* calendar() const { return calendar_; }
    QPushButton* dayToggle() const { return dayToggle_; }
    HistoryList* list() const { return list_; }
    RecordDetail* detail() const { return detail_; }
    QLabel* placeholderTitle() const { return placeholderTitle_; }
    /// The rename sheet while it is open.
    RecordRenameEditor* renameEditor() const { return renaming_; }

    /// Opens the rename sheet for a record (the detail's and the row menu's "重命名").
    void rename(const Lesson& lesson);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void refresh();
    void relabel();
    void rowMenu(const QUuid& id, const QPoint& global);
    void refreshProgress();
    /// The lesson `id` took a caption: the browser takes its new outline in its place; false
    /// when the browser's list does not hold it where the window's does.
    bool takeOutline(const QUuid& id);

    HistoryContext context_;
    HistoryBrowser browser_;
    QLabel* title_ = nullptr;
    QPushButton* reload_ = nullptr;
    QPushButton* trash_ = nullptr;
    QPushButton* daySummary_ = nullptr;
    QPointer<SummarySheet> daySheet_;
    std::optional<DailySummaryRequest> dailyRequest_;
    QLabel* message_ = nullptr;
    QLabel* saveMessage_ = nullptr;
    QLabel* progress_ = nullptr;
    QSplitter* split_ = nullptr;
    QWidget* left_ = nullptr;
    HistoryCalendar* calendar_ = nullptr;
    QWidget* toggleRow_ = nullptr;
    QPushButton* dayToggle_ = nullptr;
    QLabel* localTime_ = nullptr;
    HistoryList* list_ = nullptr;
    QStackedWidget* right_ = nullptr;
    QWidget* placeholder_ = nullptr;
    QLabel* placeholderIcon_ = nullptr;
    QLabel* placeholderTitle_ = nullptr;
    RecordDetail* detail_ = nullptr;
    QPointer<RecordRenameEditor> renaming_;
    bool refreshing_ = false;
    bool lessonsStale_ = false;      ///< the lessons changed while the page was hidden
    bool refreshStale_ = false;      ///< the store's failure changed while it was hidden
    std::optional<QUuid> filedInto_; ///< the lesson a caption was just filed into
};

} // namespace parvane
