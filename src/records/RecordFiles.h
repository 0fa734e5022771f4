#pragma once

#include "records/RecordError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <sys/types.h>

namespace parvane::RecordFiles {

/// The most a record file (a lesson, the vocabulary book, a conversation, a draft) may hold
/// to be read: far above any real record, low enough that a file in the wrong place cannot
/// fill the memory.
inline constexpr qint64 maximumRecordSize = qint64(64) * 1024 * 1024;

/// The whole file, read without blocking. A missing file gives `noSuchFile`; a folder, a
/// symbolic link (never followed), a file that is not a regular file (a pipe, a device), one
/// larger than `maximumSize` or an unreadable file gives `readFailed`.
RecordResult<QByteArray> read(const QString& path, qint64 maximumSize = maximumRecordSize);

/// Replaces the file at `path` by `bytes` atomically, owner read and write only (see
/// `AtomicFile`): the bytes are written beside it and moved into place, so a failure leaves
/// the earlier file as it was. A symbolic link, a folder or any other entry that is not a
/// regular file at the path is refused (`writeFailed`) and left where it is.
RecordResult<void> writeAtomically(const QString& path, const QByteArray& bytes);

/// Makes sure the folder exists, creating missing parents; with `permissions` the folder's
/// POSIX mode is set to them also when it already existed (only when it differs).
RecordResult<void> makeFolder(const QString& path, std::optional<mode_t> permissions);

/// The names of the folder's entries, not recursive, hidden entries included, in the order the
/// file system gives them ("." and ".." left out).
RecordResult<QStringList> list(const QString& path);

/// Removes what an interrupted atomic write left in the folder: files named like the
/// temporary file of a record being saved ("<name>.json.", "<name>.draft." or
/// "<name>.index." and six letters or digits) that nothing has touched for `minimumAge`
/// seconds. Only regular files of that naming are
/// removed; everything else, and every failure, is left as it is.
void removeStaleSaves(const QString& folder, qint64 minimumAge = 600);

/// Whether anything (a file, a folder, a link) exists at the path.
bool exists(const QString& path);
/// Whether a folder exists at the path (following symbolic links).
bool isFolder(const QString& path);

/// The path with symbolic links resolved and "." and ".." removed; the cleaned absolute path
/// when it cannot be resolved.
QString resolved(const QString& path);

/// The text after the last ".", or "" when there is none or the name only starts with it
/// (".json" is a hidden file without an extension).
QString extension(const QString& name);
/// Paths compared by Unicode scalar values, so the order does not depend on the locale.
bool pathLess(const QString& a, const QString& b);

} // namespace parvane::RecordFiles
