#pragma once

#include "records/Lesson.h"
#include "records/RecordError.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace parvane {

/// What the record store knows of each lesson file without reading it: per ".json" file of the
/// records folder, the file's size, modification time, change time and inode when it was last
/// read, and the lesson it held then without its captions (`Lesson::outlined`). Kept in memory
/// between loads and in the hidden file ".lessons.index" of the folder between runs, so a load
/// reads only the files that are new or changed; a file whose size or times differ from its
/// entry (written, replaced or touched by anyone) is read again, and entries of files that are
/// gone are dropped.
///
/// The index file is a cache of the lesson files and nothing else: a missing, damaged or
/// foreign one (its checksum does not match) reads as empty and every file is read. It is
/// written atomically.
///
/// A value type without shared state: a copy may be scanned on another thread.
class LessonIndex {
public:
    /// The index file's name in the records folder.
    static QString fileName();

    /// The file's identity as the file system reports it; equal keys mean an unchanged file.
    struct FileKey {
        qint64 size = -1;
        qint64 modified = 0; ///< nanoseconds since the epoch
        qint64 changed = 0;  ///< nanoseconds since the epoch
        quint64 inode = 0;

        /// Same size, times and inode (`racy` aside).
        bool operator==(const FileKey& other) const {
            return size == other.size && modified == other.modified && changed == other.changed &&
                   inode == other.inode;
        }
        /// The key of a regular file at `path` (following links); none for anything else.
        static std::optional<FileKey> of(const QString& path);
        /// Whether the file changed so shortly before its key was taken that a further change
        /// in the same tick of the file system's clock would leave the key as it is. Such an
        /// entry is not trusted: the next scan reads the file again.
        bool racy = false;
        /// The tick of the file system's clock as the key's times show it, in nanoseconds:
        /// two seconds for times without a fraction (file systems that keep whole seconds, or
        /// two), else 50 ms.
        qint64 granularity() const;
        /// Whether a key taken at `now` (nanoseconds since the epoch) is `racy`: its times are
        /// not older than its granularity.
        static bool isRacy(const FileKey& key, qint64 now);
    };

    /// The result of `scan`.
    struct Scan {
        QList<Lesson> lessons; ///< outlined, one per id, in the order of their files' paths
        int skipped = 0;       ///< ".json" files whose lesson is not among `lessons`
        int read = 0;          ///< files that had to be read and decoded
        bool changed = false;  ///< whether the index differs from the one scanned from
        bool stopped = false;  ///< `progress` stopped the scan: `lessons` is not the folder
    };

    /// The index stored in `folder`; empty when there is none or it cannot be used.
    static LessonIndex load(const QString& folder);
    /// Stores the index in `folder`, replacing the file atomically.
    RecordResult<void> save(const QString& folder) const;
    /// Whether something other than a regular file stands where the index file of `folder`
    /// belongs (a link, a pipe, a folder): it is neither read nor replaced, and the record store
    /// counts it with the files it cannot read.
    static bool refused(const QString& folder);

    /// The lessons of `folder` by the record store's rules (files in order of their paths; of
    /// two files with one id the one named after the id wins, else the first; unreadable and
    /// undecodable files counted in `skipped`), taking unchanged files from this index and
    /// updating it to what the folder holds now. Only a failure to list the folder is an error.
    /// Many files to read are read on several threads at once (this one and helpers of the
    /// scan's own), with the same outcome as reading them one by one. With `progress`, that is
    /// told before the first file is read and then, as the files are read and last when all
    /// are, how many of the files to read have been read, and how many there are (on the
    /// scanning thread); when it answers false the scan stops there, marks itself `stopped`
    /// and changes nothing.
    RecordResult<Scan> scan(const QString& folder,
                            const std::function<bool(int read, int total)>& progress = {});
    /// How many of these file names the index holds no entry for (files a scan would read).
    qsizetype unknown(const QStringList& names) const;

    /// Records what the store itself just wrote: `lesson` (with its captions or outlined) now
    /// stands in `fileName` of `folder`. Nothing is recorded when the file cannot be examined.
    void update(const QString& folder, const QString& fileName, const Lesson& lesson);
    /// Takes the entries of `newer` in place of its own for the same files.
    void merge(LessonIndex&& newer);
    /// Forgets a file, so the next scan reads it.
    void forget(const QString& fileName) { entries_.remove(fileName); }

    qsizetype size() const { return entries_.size(); }

private:
    struct Entry {
        FileKey key;
        Lesson lesson; ///< outlined
    };
    QHash<QString, Entry> entries_;
};

} // namespace parvane
