#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>

namespace parvane::DataFile {

/// Whether a symbolic link in the file's own place is followed.
enum class Links { follow, refuse };

/// Why a data file was not read: the operating system's error number (ENOENT for a missing
/// file, EISDIR for a folder, ELOOP for a link that is refused, EFBIG for a file past the size
/// asked for, ENOTSUP for any other file that is not a regular file: a pipe, a device, a
/// socket).
struct Failure {
    int error = 0;

    bool missing() const;
    /// The operating system's text for the error, untranslated; empty for a file that is not a
    /// regular file or is too large, which the caller words itself.
    QString reason() const;
};

/// The whole of a regular file of at most `maximumSize` bytes. The file is opened without
/// blocking (a pipe without a writer, a device that never answers) and checked to be a regular
/// file through the open descriptor before anything is read, so nothing a user or a damaged
/// disk puts in a data file's place can stall the caller or fill its memory. Any thread.
Result<QByteArray, Failure> read(const QString& path, qint64 maximumSize,
                                 Links links = Links::follow);

/// Whether a regular file stands at the path (a link to one counts unless links are refused).
/// For a file that a library opens itself (a database, a speech model), which cannot be handed
/// the bytes: a pipe or a device given to it would stall it or never end. Any thread.
bool isRegularFile(const QString& path, Links links = Links::follow);

} // namespace parvane::DataFile
