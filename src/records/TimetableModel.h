#pragma once

#include "platform/Defaults.h"
#include "records/Period.h"
#include "records/TimetableImport.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

namespace parvane {

/// The timetable page's state and rules over the account's stored timetable
/// ("weeklyTimetable"): the periods grouped by weekday, the period being edited, the page's
/// failure line, and the stores of the editor, the remove button and the CSV import.
///
/// The stored preference is the only copy; every read decodes it anew. Stored bytes that do
/// not decode are kept: the failure line says so and a store refuses to replace them until
/// the user confirms with `confirmReplace`.
///
/// Main thread only; emits `changed` after every change of state and when the stored
/// timetable changes (also through another store object of the same account).
class TimetableModel : public QObject {
    Q_OBJECT
public:
    struct Day {
        int weekday = 0;       ///< 1 = Sunday … 7 = Saturday
        QList<Period> periods; ///< by start, equal starts in stored order
    };

    explicit TimetableModel(Defaults store, QObject* parent = nullptr);

    /// The stored timetable; empty when absent or unreadable.
    QList<Period> schedule() const;
    /// Stores the whole list. Refused while unreadable stored bytes wait for the user's
    /// confirmation (the failure line then says so); false when refused or not written.
    bool storeSchedule(const QList<Period>& periods);
    /// Stored bytes exist but do not decode as a timetable.
    bool storedUnreadable() const;
    /// The user agreed to replace the unreadable stored timetable with the next store.
    void confirmReplace();
    bool replaceConfirmed() const { return replaceConfirmed_; }

    /// Weekdays Monday … Sunday that have periods; periods of other weekday numbers are kept
    /// but shown nowhere.
    QList<Day> days() const;

    const QString& scheduleError() const { return scheduleError_; }
    const std::optional<Period>& editingPeriod() const { return editingPeriod_; }

    /// "添加课程": a new period into the editor; nothing is stored yet.
    void beginAdd();
    void beginEdit(const Period& period);
    /// The editor closed without saving.
    void endEdit();
    /// The editor saved: the period first, then the other stored periods; closes the editor.
    void saveEdited(const Period& period);
    /// "移除": the stored list without this period, at once.
    void remove(const QUuid& id);

    /// The import of a text: on success the failure line is emptied (also when nothing was
    /// added); on failure it shows the error and the stored timetable is untouched.
    void importText(const QString& text);
    /// The import of a chosen file (size, reading and UTF-8 checked first).
    void importFile(const QString& path);

    /// The text of the failure line shown while unreadable stored bytes are kept.
    static QString unreadableText();

signals:
    void changed();

private:
    void setError(const QString& text);
    void showImportError(const TimetableImportError& error);

    Defaults store_;
    QString scheduleError_;
    std::optional<Period> editingPeriod_;
    bool replaceConfirmed_ = false;
};

} // namespace parvane
