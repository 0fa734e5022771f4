#pragma once

#include "records/Caption.h"
#include "records/JournalClaim.h"
#include "records/Lesson.h"
#include "records/RecordError.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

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
/// is rewritten from the journal ("compacted") when a run has ended, at quit and at load, and
/// the journal removed then.
///
/// A caption whose record cannot be written (a full or read-only disk) is kept here, with every
/// later one, and written in order at the next attempt that succeeds; a record cut short by a
/// failed write is cut off the file first, so the file always ends after a whole record. A
/// journal is never removed before the lesson's file holds its records (`discard`).
///
/// A journal belongs to whoever holds it open for writing: each one is locked while open (see
/// `JournalClaim`), so a second writer on the same records folder, in another process or on a
/// worker of this one, neither appends to it nor joins and removes it.
///
/// A journal is the program's own working file: it is no record (its name does not end in
/// ".json"), so the record store and the import pass it over; whatever reads lesson files for
/// others (the account archive) applies it (`joined`).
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

    /// Files `caption` into the journal of lesson `id` in `folder`: writes the records still
    /// waiting for the lesson and then this one, opening the journal (created owner-only, never
    /// through a link) when it is not open. On failure the caption waits with the others
    /// (`unwritten`) and the error is returned.
    RecordResult<void> append(const QString& folder, const QUuid& id, const Caption& caption);
    /// Writes the records waiting for any lesson, in order; the first failure is returned and
    /// what it stopped keeps waiting.
    RecordResult<void> flush(const QString& folder);
    /// Makes every record appended so far durable (fdatasync of each journal written since its
    /// last sync). A failure is left for the next sync and the lesson file's compaction.
    void sync();
    /// Whether records were appended since the last sync.
    bool pending() const;
    /// Whether captions wait for their records to be written (after a failed write).
    bool unwritten() const;
    /// The captions of lesson `id` whose records wait to be written, in the order filed.
    QList<Caption> unwrittenOf(const QUuid& id) const;
    /// Whether this object keeps the lesson's journal (open, or with captions waiting).
    bool isOpen(const QUuid& id) const { return open_.contains(id); }
    /// Whether it holds the lesson's journal open, with its lock (see `JournalClaim`).
    bool holds(const QUuid& id) const;
    /// The lessons whose journals it keeps.
    QList<QUuid> openLessons() const { return open_.keys(); }
    /// Takes the lesson's journal in `folder` into this object's keeping, with its lock, so
    /// that its records can be joined into the lesson's file and the journal removed
    /// (`discard`): `owned` when it holds it now (or held it already), `missing` when there is
    /// no journal, `busy` when another writer holds it (its records are its own to join); an
    /// error when it cannot be opened for writing.
    RecordResult<JournalClaim::Outcome> claim(const QString& folder, const QUuid& id);
    /// Forgets the lesson's journal and what waits for it, and removes its file when this
    /// object holds it (while still locked): the lesson's file holds its records now. A
    /// journal another writer holds is left to it.
    void discard(const QString& folder, const QUuid& id);

    /// The captions of the journal file at `path`, in the order filed. A last record cut short
    /// (a write the process did not finish) and a record that is not a caption are passed
    /// over; a missing file has none. A journal that cannot be read whole (unreadable, not a
    /// regular file, too large) is an error: its records are not known, so nothing may take
    /// its place.
    static RecordResult<QList<Caption>> read(const QString& path);
    /// Applies journal records to a lesson's captions: a caption of a known id replaces it in
    /// place, a new one goes after every caption of its time or earlier.
    static void apply(QList<Caption>& captions, const QList<Caption>& records);
    /// The text of the lesson file `bytes` of `folder` with the captions of its lesson's
    /// journal applied; none when the text is no lesson or the lesson has no journal (the
    /// bytes stand as they are). An error when the journal cannot be read.
    static RecordResult<std::optional<QByteArray>> joined(const QString& folder,
                                                          const QByteArray& bytes);

private:
    struct Open {
        int descriptor = -1;
        bool dirty = false;
        /// The length of the whole records in the file, where the next one goes.
        qint64 length = 0;
        /// Captions whose records are not in the file yet, in the order filed.
        QList<Caption> waiting;
    };
    RecordResult<void> write(const QString& folder, const QUuid& id, Open& open);
    /// Makes `descriptor` (open and locked) the journal `open` writes to; the system's error
    /// number when it cannot (the file is closed then).
    static int attach(Open& open, int descriptor);
    QHash<QUuid, Open> open_;
};

} // namespace parvane
