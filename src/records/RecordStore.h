#pragma once

#include "platform/Date.h"
#include "records/Caption.h"
#include "records/FollowUpStore.h"
#include "records/Lesson.h"
#include "records/LessonEncoder.h"
#include "records/LessonIndex.h"
#include "records/LessonJournal.h"
#include "records/RecordError.h"
#include "records/SavedSummaries.h"
#include "records/SavedSummary.h"
#include "records/SummaryReport.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <optional>
#include <sys/types.h>

namespace parvane {

/// The workspace's record files: one JSON file per lesson in the records folder, one per saved
/// summary in its folder "摘要" (kept by its `SavedSummaries`). Loads them all into `lessons` and
/// `savedSummaries`, writes single records back as they change, renames lessons, marks them as
/// recently deleted and back, merges a legacy folder, and reports what fails in `saveError` and
/// `summaryError`.
///
/// The files are the truth; the lists are copies that `reload()` rebuilds. The lesson list holds
/// each lesson without its captions (`Lesson::outlined`): its fields and what its captions come
/// to, from the lesson index (see `LessonIndex`), so a load reads only files that changed. The
/// captions of a lesson are read from its file when they are asked for (`readLesson`,
/// `withCaptions`) and kept by whoever asked. Nothing here removes
/// a file: recently deleted is only a lesson's `deletedAt`, and a file that cannot be read is
/// counted, reported and left where it is. Every file is replaced atomically, so a failed write
/// leaves the earlier file as it was.
///
/// Lives on the main thread; every operation except `reloadInBackground` is synchronous on the
/// caller's turn. The session model owns one for its window.
class RecordStore : public QObject {
    Q_OBJECT
public:
    /// The records folder's permissions (also set when it already exists).
    static constexpr mode_t folderPermissions = 0700;

    /// Loads the records at once. Without `folder` the records live in "岚笺/字幕记录" under the
    /// data home, and the folder "Brackenhall/Lessons" there is merged in at every load unless
    /// `legacyFolder` names another; with `folder` only the given legacy folder (if any) is.
    explicit RecordStore(std::optional<QString> folder = std::nullopt,
                         std::optional<QString> legacyFolder = std::nullopt,
                         QObject* parent = nullptr);
    /// Compacts the lessons whose journals it keeps (see `compactJournals`) and stops a
    /// background load.
    ~RecordStore() override;

    /// A start that would read more lesson files than this (files the lesson index does not
    /// know, as on the first start over years of lessons) reads them on a worker, as
    /// `reloadInBackground` does, so the window is drawn at once and the list follows.
    static constexpr int readAtOnceLimit = 64;
    /// A start over a folder of more lesson files than this is loaded on a worker even when
    /// the lesson index knows them all: the index is taken there too.
    static constexpr int loadAtOnceLimit = 2000;

    /// How far a background load that reads lesson files has come.
    struct LoadProgress {
        int read = 0;  ///< files read so far
        int total = 0; ///< files to read
        bool operator==(const LoadProgress&) const = default;
        /// The progress line of the history page, "正在读取记录 3,000 / 20,000", the numbers
        /// grouped as the interface language writes them.
        QString description() const;
    };

    /// The longest a filed caption waits for its journal's fdatasync.
    static constexpr int journalSyncInterval = 500;
    /// How often captions that a full or read-only disk refused are tried again while no
    /// further caption comes (each caption filed tries them first).
    static constexpr int unwrittenRetryInterval = 5000;

    /// The folder the main window uses for the active account: its workspace plus "字幕记录".
    static QString workspaceFolder();

    /// All lessons of the folder, outlined (without captions): newest first after a load; a
    /// written lesson replaces its entry in place or, when new, goes first.
    const QList<Lesson>& lessons() const { return lessons_; }
    /// The entry of `lessons` with this id; null when there is none.
    const Lesson* find(const QUuid& id) const;
    /// The lesson with its captions, as its file holds it now with its journal applied: read
    /// from the file its list entry came from (`Lesson::file`), else "<ID>.json". An error
    /// when that file cannot be read or holds another lesson, and when the lesson's journal
    /// cannot be read.
    RecordResult<Lesson> readLesson(const QUuid& id) const;
    /// The lessons with their captions read from their files (those that hold them already
    /// are taken as they are), in the given order; a lesson whose file cannot be read is left
    /// out. By ids: the list's lessons of those ids.
    QList<Lesson> withCaptions(const QList<Lesson>& lessons) const;
    QList<Lesson> withCaptions(const QList<QUuid>& ids) const;
    /// How many lesson files the last load read and decoded (the others came from the index).
    int lastLoadReads() const { return lastLoadReads_; }
    /// Whether a `reloadInBackground` is under way.
    bool loading() const { return loading_; }
    /// While a `reloadInBackground` reads lesson files: how many of them it has read; none
    /// otherwise (a load that finds every file in the index reads none).
    const std::optional<LoadProgress>& loadProgress() const { return loadProgress_; }
    /// All saved summaries, in the order loaded and then written (see `SavedSummaries`).
    const QList<SavedSummary>& savedSummaries() const { return summaries_->list(); }
    /// The current failure text of the lesson files; empty when there is none.
    const QString& saveError() const { return saveError_; }
    /// The current failure text of the summary files; empty when there is none.
    const QString& summaryError() const { return summaries_->error(); }
    const QString& folder() const { return folder_; }
    const std::optional<QString>& legacyFolder() const { return legacyFolder_; }
    /// The folder "摘要" of the records folder.
    QString summaryFolder() const;
    /// How many files the last load passed over: ".json" files unreadable, undecodable or a
    /// second file of one id (in the records folder and in "摘要"), caption journals that
    /// cannot be read, and anything but a file in the lesson index's place.
    int unreadableLessonFiles() const { return unreadableLessonFiles_; }
    int unreadableSummaryFiles() const { return summaries_->unreadableFiles(); }

    /// Reads everything again: prepares the folder, merges the legacy folder, loads the lessons
    /// (newest first) and the saved summaries, and sets both failure texts.
    void reload();
    /// `reload` with the records folder read on a worker thread: the folder is prepared and
    /// the legacy folder merged at once, the lesson list (and the summaries) change when the
    /// worker is done, which `reloaded` then tells. A lesson this store writes meanwhile keeps
    /// what it wrote; a later `reload` supersedes this one. Asked for while one is under way,
    /// it follows that one (which goes on: a long first reading is not started over).
    void reloadInBackground();

    /// Makes sure the records folder exists (with missing parents) and is owner-only (0700).
    RecordResult<void> prepareFolder();

    /// Merges the legacy folder's lessons: a lesson missing here is copied byte for byte; one
    /// present gains the captions it lacks (sorted by time) and the legacy summary when it has
    /// none. The legacy folder is never changed. The last failure is returned after all entries.
    RecordResult<void> importLegacyRecords();

    /// Stores one lesson in its file (the one its entry came from, else "<ID>.json") and
    /// updates `lessons`; clears `saveError` unless captions still wait for the disk. A lesson
    /// without its captions (an entry of `lessons`) keeps the captions its file holds. The
    /// file takes its journal's place; a journal that cannot be read fails the write.
    RecordResult<void> writeLesson(const Lesson& lesson);
    /// `writeLesson`, reporting a failure in `saveError` ("保存失败：…").
    void save(const Lesson& lesson);
    /// Reports a failed write in `saveError` as `save` does.
    void reportSaveFailure(const RecordError& error);
    /// Files one caption of `lesson` (which holds it, with all its captions): a lesson in the
    /// list whose other fields are unchanged takes it as one record of its journal (see
    /// `LessonJournal`), made durable within `journalSyncInterval`; any other lesson, and one
    /// whose journal cannot be written, is written whole. Where both fail, the caption waits
    /// and is written, in order, by the next attempt that succeeds (the next caption, a retry
    /// every `unwrittenRetryInterval`, the compaction), and the failure is returned. Updates
    /// `lessons` (telling `captionFiled` first); clears `saveError` once nothing waits.
    RecordResult<void> fileCaption(const Lesson& lesson, const Caption& caption);
    /// Makes every journal record durable now (a pause, a stop).
    void syncJournals();
    /// Writes each lesson whose journal this store keeps from its file, its journal and the
    /// captions waiting for the disk, and removes the journal; a lesson that cannot be read or
    /// written keeps its journal, the failure is shown in `saveError` and the compaction is
    /// tried again (see `waiting`) until the file holds everything. Done when a run has ended
    /// (after its last caption) and at quit; each load does it for journals nobody holds (left
    /// by a process that ended).
    void compactJournals();
    /// Whether journal records wait for their sync.
    bool journalPending() const { return journal_.pending(); }
    /// Whether anything filed waits for the disk: captions whose records could not be written,
    /// a lesson whose first write failed, or a journal an ended run could not compact into its
    /// lesson's file. `saveError` stays shown and the store tries again every
    /// `unwrittenRetryInterval` while anything waits.
    bool waiting() const;
    /// Gives the lesson in its file a new name (trimmed; a blank name changes nothing).
    RecordResult<void> renameLesson(const Lesson& lesson, const QString& name);
    /// Sets (a date: delete) or clears (none: restore) the `deletedAt` of the lesson in its
    /// file; a failure is reported in `saveError`.
    void updateDeletion(const Lesson& lesson, std::optional<Date> date);
    /// Shows the records folder in the file manager; a failure is reported in `saveError`.
    void openFolder();
    /// The follow-up conversations, in "摘要/追问"; made anew, creating nothing.
    FollowUpStore followUpStore() const;

    // Saved summaries, kept by `SavedSummaries`.

    QList<SavedSummary> summaries() const { return summaries_->summaries(); }
    RecordResult<QUuid> saveSummary(const SummaryReport& report, const QUuid& lessonId) {
        return summaries_->saveSummary(report, lessonId);
    }
    RecordResult<QUuid> saveSummary(const SummaryReport& report, const Lesson& sent) {
        return summaries_->saveSummary(report, sent);
    }
    RecordResult<QUuid> saveSessionSummary(const SummaryReport& report, const QUuid& id,
                                           const QString& name,
                                           const QList<Caption>& sessionCaptions) {
        return summaries_->saveSessionSummary(report, id, name, sessionCaptions);
    }
    /// The day's lessons as they were summarised: those holding their captions are stored
    /// as they are (a caption filed since is not part of the summary); outlined ones are read.
    RecordResult<QUuid> saveDailySummary(const SummaryReport& report, Date date,
                                         const QList<Lesson>& dayLessons) {
        return summaries_->saveDailySummary(report, date, dayLessons);
    }
    RecordResult<void> renameSummary(const QUuid& id, const QString& title) {
        return summaries_->renameSummary(id, title);
    }
    RecordResult<QUuid> regenerateSummary(const QUuid& id, const SummaryReport& report) {
        return summaries_->regenerateSummary(id, report);
    }

signals:
    void lessonsChanged();
    /// `fileCaption` took `caption` into lesson `id` (a new caption or a revision), whose
    /// outline had the revision `before`: a holder of that lesson's captions as of `before` may
    /// apply the caption (as `LessonJournal::apply` does) instead of reading the lesson again.
    /// Told after the list entry changed and before `lessonsChanged`.
    void captionFiled(const QUuid& id, const Caption& caption, quint64 before);
    void savedSummariesChanged();
    void saveErrorChanged();
    void summaryErrorChanged();
    /// A `reloadInBackground` has set the lists.
    void reloaded();
    void loadProgressChanged();

private:
    bool prepareForLoad();
    void loadIndex();
    RecordResult<void> compact(const QUuid& id);
    QList<Caption> waitingCaptions(const QUuid& id) const;
    void scheduleRetry();
    void keepJournaled(QList<Lesson>& scanned) const;
    void retryUnwritten();
    void clearSaveErrorWhenWritten();
    QString fileOf(const QUuid& id) const;
    void applyScan(RecordResult<LessonIndex::Scan>& scanned);
    void loadSummaries() { summaries_->load(); }
    QString lessonPath(const QUuid& id) const;
    void setLessons(QList<Lesson> lessons);
    void setSaveError(const QString& text);
    void setLoadProgress(std::optional<LoadProgress> progress);
    void stopBackgroundLoad();

    QString folder_;
    std::optional<QString> legacyFolder_;
    QList<Lesson> lessons_;
    QString saveError_;
    int unreadableLessonFiles_ = 0;
    int lastLoadReads_ = 0;
    LessonIndex index_;
    /// Whether `index_` holds the stored index (a start that loads on a worker leaves that to
    /// the worker); before that it holds only what this store wrote.
    bool indexLoaded_ = false;
    quint64 loadSerial_ = 0;
    bool loading_ = false;
    bool reloadAgain_ = false;
    std::optional<LoadProgress> loadProgress_;
    QFuture<void> running_; ///< the background load's future, to stop it
    QSet<QUuid> writtenDuringLoad_;
    LessonJournal journal_;
    /// Lessons (with all their captions) whose whole write the disk refused, by id.
    QHash<QUuid, Lesson> unsaved_;
    /// Lessons whose journals an ended run could not compact into their files.
    QSet<QUuid> compactWanted_;
    QTimer syncTimer_;
    QTimer retryTimer_;         ///< tries captions the disk refused again
    SavedSummaries* summaries_; ///< a child of this store
    /// Writes the lesson files; keeps the text of the one written last.
    LessonEncoder encoder_;
};

} // namespace parvane
