#pragma once

#include "account/ArchiveError.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace parvane::ArchiveFiles {

// The file operations of the account archive, on POSIX calls so that none of them follows a
// symbolic link it was not asked to: walks and copies pass links over or copy them as links,
// files are opened with O_NOFOLLOW, and folders are entered only when they are real folders.
// Every failure names the path and the system's reason. Any thread; no state.

enum class Type { missing, file, folder, link, other };

/// What is at `path` itself (a link is not followed).
ArchiveResult<Type> typeOf(const QString& path);

/// Called for each regular file of a walk with its path relative to the base ("/"-joined), its
/// size and a reader of its whole content.
using FileVisitor = std::function<ArchiveResult<void>(
    const QString& relative, qint64 size, const std::function<ArchiveResult<QByteArray>()>& read)>;

/// Walks the folder `base` (a real folder; resolve it first): enters sub-folders that are not
/// links and whose names do not begin with "." as long as the relative path stays shorter
/// than `maxComponents`, and hands every regular file with a visible name to `visit`, in the
/// order the file system lists them. `topFolders`, when not empty, limits the first level to
/// folders of those names. A folder that cannot be listed below the base is passed over; the
/// base itself failing to open is an error.
ArchiveResult<void> walk(const QString& base, int maxComponents, const QStringList& topFolders,
                         const FileVisitor& visit);

/// The whole file at `path`, which must be a regular file and not a link.
ArchiveResult<QByteArray> read(const QString& path, qint64 maxSize);

/// Creates the folder and any missing parents, new ones owner-only (0700).
ArchiveResult<void> makeFolders(const QString& path);

/// Writes `bytes` beside `path` and renames it into place, owner read and write only (0600);
/// a failure leaves any earlier file at `path` as it was.
ArchiveResult<void> writeAtomically(const QString& path, const QByteArray& bytes);

/// Creates `path` with `bytes` only when nothing is there yet (0600): the one writer of
/// markers that must exist at most once.
ArchiveResult<void> createExclusively(const QString& path, const QByteArray& bytes);

/// Copies the folder `from` to `to` (which must not exist): folders keep their modes, files
/// their content and modes, links are copied as links, anything else is left out.
ArchiveResult<void> copyTree(const QString& from, const QString& to);

/// Removes `path` and, for a folder, everything in it, never following a link; a missing path
/// is no error.
ArchiveResult<void> removeTree(const QString& path);

/// Renames `from` to `to`, failing when something already exists at `to`.
ArchiveResult<void> rename(const QString& from, const QString& to);

/// Whether the names of files in `folder` are case-sensitive, found by creating a probe file
/// there and looking for it under another case.
ArchiveResult<bool> caseSensitive(const QString& folder);

/// Whether any step of `relative` below `base` (the last one included) is a symbolic link.
ArchiveResult<bool> linkOnPath(const QString& base, const QString& relative);

/// Flushes the file system holding `path` to disk.
void syncFileSystem(const QString& path);

/// The path with its links resolved, or none when nothing exists there.
std::optional<QString> resolved(const QString& path);

} // namespace parvane::ArchiveFiles
