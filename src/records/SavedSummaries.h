#pragma once

#include "platform/Date.h"
#include "records/Caption.h"
#include "records/Lesson.h"
#include "records/RecordError.h"
#include "records/SavedSummary.h"
#include "records/SummaryReport.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

namespace parvane {

class RecordStore;

/// The saved summaries of a records folder: one JSON file per summary in its folder "摘要".
/// Loads them all into `list`, writes single summaries back as they change, and makes the
/// summary of a lesson, of a live session or of a school day from the captions the record
/// store reads; reports what fails in `error`. Nothing here removes a file: one that cannot be
/// read is counted and left where it is. Every file is replaced atomically.
///
/// Part of a `RecordStore`, which owns it, loads it with its lessons and passes its changes on;
/// main thread only.
class SavedSummaries : public QObject {
    Q_OBJECT
public:
    explicit SavedSummaries(RecordStore& store);

    /// All saved summaries, in the order loaded and then written.
    const QList<SavedSummary>& list() const { return list_; }
    /// The current failure text of the summary files; empty when there is none.
    const QString& error() const { return error_; }
    /// How many ".json" files of "摘要" the last load passed over.
    int unreadableFiles() const { return unreadable_; }

    /// Reads the folder again and sets the failure text.
    void load();

    /// `list` and, for lessons with an embedded report and no saved summary of their id, an
    /// entry made from the lesson; newest first by `sortDate` (stable).
    QList<SavedSummary> summaries() const;
    /// Saves the report of one lesson under the lesson's id and returns that id.
    RecordResult<QUuid> saveSummary(const SummaryReport& report, const QUuid& lessonId);
    /// The summary of a lesson as it was sent (`sent` holds the captions summarised): its text
    /// and span are those captions', not what the lesson's file holds by the time the report is
    /// saved. The lesson must be in the store's list.
    RecordResult<QUuid> saveSummary(const SummaryReport& report, const Lesson& sent);
    /// Saves the report of the live session whose captions are `sessionCaptions`: under the one
    /// lesson that holds exactly those captions, else under `id` with the lessons they lie in.
    RecordResult<QUuid> saveSessionSummary(const SummaryReport& report, const QUuid& id,
                                           const QString& name,
                                           const QList<Caption>& sessionCaptions);
    /// Saves the report of a school day; a day keeps one summary, overwritten each time.
    RecordResult<QUuid> saveDailySummary(const SummaryReport& report, Date date,
                                         const QList<Lesson>& dayLessons);
    /// Gives a summary a title of its own (trimmed; a blank title changes nothing).
    RecordResult<void> renameSummary(const QUuid& id, const QString& title);
    /// Replaces a summary's report, freezing the text the old report was made from first.
    RecordResult<QUuid> regenerateSummary(const QUuid& id, const SummaryReport& report);

signals:
    void listChanged();
    void errorChanged();

private:
    RecordResult<void> writeSummary(const SavedSummary& summary);
    /// Writes a newly made summary; a failure is also shown as the store's error.
    RecordResult<QUuid> saveMade(const SavedSummary& summary);
    void setList(QList<SavedSummary> summaries);
    void setError(const QString& text);

    RecordStore& store_;
    QList<SavedSummary> list_;
    QString error_;
    int unreadable_ = 0;
};

} // namespace parvane
