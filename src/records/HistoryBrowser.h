#pragma once

#include "platform/Date.h"
#include "platform/Defaults.h"
#include "records/Lesson.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>

namespace parvane {

/// What the history page may offer, from the start and session state and the record shown:
/// `pending` while a professional start is pending or its run is going, `starting` while that
/// start is being prepared (until the run listens), `busy` while a session runs.
struct HistoryControls {
    bool daySummary = false;  ///< "当天摘要": a day record has captions, not pending
    bool reload = false;      ///< "刷新": not pending
    bool continues = false;   ///< "继续识别": not pending, no session, not deleted
    bool rename = false;      ///< "重命名": not pending, no session
    bool moveToTrash = false; ///< "移到最近删除": not pending
    /// The record's summary: no start being prepared, it has captions; a running session
    /// leaves it (it summarises the stored record, not the session).
    bool summarize = false;
    // The restore button and the reading-width button are never disabled.

    static HistoryControls of(bool pending, bool starting, bool busy,
                              const QList<Lesson>& dayRecords, const Lesson* record);
};

/// The history page's two red lines. `load` names the lesson files the last load passed over
/// and stays until the next load, whatever is written meanwhile; `save` is the store's current
/// failure text (a failed write, move to recently deleted or load), which a good write clears.
struct HistoryFailures {
    QString load;
    QString save;

    /// From the count of the last load and the store's failure text; a store text that only
    /// repeats the load line (as it does after that load) is not shown twice.
    static HistoryFailures of(int unreadableLessonFiles, const QString& storeError);
};

/// One section of the history list: a title (empty for the recently deleted list, which has
/// none) and its records; `empty` marks a section that shows "无记录" instead.
struct HistorySection {
    QString title;
    QList<Lesson> records;
    bool empty = false;
};

/// One row of the history list, pointing into the browser's lesson list rather than holding a
/// copy, so a list of twenty thousand records is made in a moment.
struct HistoryRow {
    enum Kind : quint8 { header, record, empty };
    Kind kind = record;
    qsizetype lesson = -1; ///< a record: its position in `HistoryRows::lessons`
    Date day;              ///< a day's header in the every-day list: the day's first moment
    QString title;         ///< the other headers ("上午", "下午"); empty for a day's header
    bool operator==(const HistoryRow&) const = default;
};

/// The history list as the current mode shows it: its rows and the lessons they point into (the
/// browser's own list, shared, not copied).
struct HistoryRows {
    QList<Lesson> lessons;
    QList<HistoryRow> rows;
    bool showDate = false; ///< records name their day too (recently deleted)

    /// The row's header text: its title, or the day's name in the interface language.
    QString headerText(const HistoryRow& row) const;
    const Lesson& lessonOf(const HistoryRow& row) const { return lessons[row.lesson]; }
};

/// The view state and rules of the history page: which records it shows (a day on the
/// calendar split into morning and afternoon, every day newest first, or recently deleted),
/// which record is selected, and how picks, toggles and selections move each other. It keeps
/// no copy beyond the window's lesson list, which the page hands it on every change.
///
/// Main thread only; emits `changed` after every change of state or records.
class HistoryBrowser : public QObject {
    Q_OBJECT
public:
    /// `store` holds the window-wide transcript preferences that `showOriginal` writes.
    explicit HistoryBrowser(Defaults store, QObject* parent = nullptr);

    // Inputs.
    void setLessons(const QList<Lesson>& lessons);
    const QList<Lesson>& lessons() const { return lessons_; }
    /// The lesson at `position` of the list took a caption (its captions' outline changed, and
    /// nothing else of it or of the list did): it takes `outline`, and its day, the days and the
    /// list's rows stand as they are; emits `outlineChanged`, not `changed`. False, doing
    /// nothing, when the list does not hold the lesson `id` there.
    bool setOutline(qsizetype position, const QUuid& id, const CaptionOutline& outline);
    /// Whether the records are still being read: the every-day list then shows no "无记录"
    /// line for a history without records, as none may be known yet.
    void setReading(bool reading);
    bool reading() const { return reading_; }

    // State.
    Date selectedDate() const { return selectedDate_; }
    bool showAllHistory() const { return showAllHistory_; }
    std::optional<QUuid> selectedLesson() const { return selectedLesson_; }
    bool showTrash() const { return showTrash_; }
    bool historyExpanded() const { return historyExpanded_; }
    int calendarSelectionEvent() const { return calendarSelectionEvent_; }

    // Derived, computed anew at each call.
    QList<Lesson> shownRecords() const;
    QList<Lesson> dayRecords() const;
    /// The shown records by the start of their day; each list in shown order.
    QMap<Date, QList<Lesson>> dayGroups() const;
    /// The start-of-day instants (seconds) of the days with shown records.
    QSet<double> recordedDays() const;
    std::optional<Lesson> selectedRecord() const;
    /// The list as the current mode shows it; every day of a history without records is one
    /// section of no title marked `empty` (while not `reading`).
    QList<HistorySection> sections() const;
    /// The same list as rows, made without copying a lesson.
    HistoryRows rows() const;
    /// The placeholder of the detail pane when no record is selected: its title and symbol.
    QString placeholderTitle() const;
    QString placeholderSymbol() const;

    // Actions.
    /// A day tapped on the calendar, or its "今天".
    void pickDay(Date date);
    /// "显示选中日" / "显示全部日期".
    void toggleDays();
    /// "最近删除" / "返回日历": always clears the selection.
    void toggleTrash();
    /// The list's selection.
    void select(std::optional<QUuid> id);
    void setExpanded(bool expanded);
    /// Opens a record on this page, as full text of its original side.
    void showOriginal(const Lesson& lesson);

    /// Whether a record begins in the afternoon (12:00 or later in the school calendar).
    static bool afternoon(const Lesson& lesson);
    /// The second line of a row: the day key and " · " when `showDate`, then "HH:mm".
    static QString rowDetail(const Lesson& lesson, bool showDate);
    /// "删除于 " with the day and the time of deletion; empty when not deleted.
    static QString deletionLine(const Lesson& lesson);
    /// The lesson's language pair in the interface language: from its language codes where it
    /// has both (the stored `direction` was written in the interface language of its day),
    /// else its stored pair label through the catalog.
    static QString pairLabel(const Lesson& lesson);

signals:
    void changed();
    /// A lesson's captions changed, through `setOutline`: what counts them (the day's summary,
    /// the record's) may be otherwise now; nothing shown in the list or the calendar is.
    void outlineChanged(const QUuid& id);

private:
    /// The shown records grouped by day, worked out once per list, mode and time zone.
    struct Days {
        struct Day {
            LessonDay keys;
            QList<qsizetype> lessons; ///< positions in `lessons_`, in list order
        };
        QList<Day> days;                ///< newest first
        QHash<qint64, qsizetype> byDay; ///< Julian day → position in `days`
        QSet<double> recorded;
        qsizetype shown = 0;
        quint64 zoneSerial = 0;
        bool valid = false;
    };
    const Days& days() const;
    const Days::Day* dayOf(const QDate& day) const;
    void selectionChanged();
    bool isDayRecord(const QUuid& id) const;

    Defaults store_;
    QList<Lesson> lessons_;
    Date selectedDate_;
    bool showAllHistory_ = true;
    std::optional<QUuid> selectedLesson_;
    bool showTrash_ = false;
    bool historyExpanded_ = false;
    bool reading_ = false;
    int calendarSelectionEvent_ = 0;
    mutable Days days_;
};

} // namespace parvane
