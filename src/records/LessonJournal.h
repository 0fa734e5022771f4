#pragma once

#include "records/Caption.h"
#include "records/Lesson.h"
#include "records/RecordError.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

namespace parvane {

/// The caption journals of the lessons being recorded: beside a lesson's file "<ID>.json", the
/// file "<ID>.journal" takes each caption filed into the lesson as one record (the caption's
/// JSON object on a line of its own), appended with one write, so filing a caption costs the
/// caption's own bytes instead of a rewrite of the whole lesson. A caption filed again (a
/// revision) is a further record of the same id.
///
/// A record is in the file as soon as `append` returns, so a process that is killed loses
/// nothing it appended; `sync` makes the records reach the disk (fdatasync), which the record
/// store does at most 500 ms after a record and at every pause, stop and quit. The lesson file
/// is rewritten from the journal ("compacted") at pause, stop, quit and load, and the journal
/// removed then.
///
/// A journal is the program's own working file: it is no record (its name does not end in
/// ".json"), so the record store, the account archive and the import pass it over.
///
/// Not thread-safe; the record store holds one on the main thread.
class LessonJournal {
public:
    LessonJournal() = default;
    LessonJournal(const LessonJournal&) = delete;
    LessonJournal& operator=(const LessonJournal&) = delete;
    /// Syncs and closes every open journal; their files stay for the next compaction.
    ~LessonJournal();

    /// The journal's file name for a lesson: the id in upper case followed by ".journal".
    static QString fileName(const QUuid& id);
    /// The lesson id a journal's file name names; none for any other name.
    static std::optional<QUuid> lessonOf(const QString& fileName);

    /// Appends one record for `caption` to the journal of lesson `id` in `folder`, opening it
    /// (created owner-only) when it is not open yet.
    RecordResult<void> append(const QString& folder, const QUuid& id, const Caption& caption);
    /// Makes every record appended so far durable (fdatasync of each journal written since its
    /// last sync). A failure is left for the next sync and the lesson file's compaction.
    void sync();
    /// Whether records were appended since the last sync.
    bool pending() const;
    /// Whether this object has the lesson's journal open.
    bool isOpen(const QUuid& id) const { return open_.contains(id); }
    /// The lessons whose journals are open.
    QList<QUuid> openLessons() const { return open_.keys(); }
    /// Closes the lesson's journal and removes its file (its records are in the lesson file
    /// now).
    void discard(const QString& folder, const QUuid& id);

    /// The captions of the journal file at `path`, in the order filed. A last record cut short
    /// (a write the process did not finish) and a record that is not a caption are passed
    /// over; a missing file has none.
    static QList<Caption> read(const QString& path);
    /// Applies journal records to a lesson's captions: a caption of a known id replaces it in
    /// place, a new one goes after every caption of its time or earlier.
    static void apply(QList<Caption>& captions, const QList<Caption>& records);

private:
    struct Open {
        int descriptor = -1;
        bool dirty = false;
    };
    QHash<QUuid, Open> open_;
};

} // namespace parvane
