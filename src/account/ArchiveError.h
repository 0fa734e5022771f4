#pragma once

#include "platform/Result.h"

#include <QString>

namespace parvane {

/// Why an account archive could not be written, checked or brought in. `invalid` is the one
/// rejection of the archive itself (malformed, too large, another version, a hostile path, a
/// preference out of range); the others carry what the file system or a record check said,
/// with the path concerned. The text is chosen when it is described.
class ArchiveError {
public:
    enum class Kind {
        invalid,     ///< the archive is invalid, too large or incompatible
        notJson,     ///< a ".json" file of the workspace or the archive is not JSON
        notLesson,   ///< a lesson file is JSON but no lesson record
        fileSystem,  ///< a file operation failed; see `operation` and `errorNumber`
        preferences, ///< the preference store could not be written
        busy,        ///< a live interpretation runs, or another claim holds the lock
    };
    enum class Operation { read, write, createFolder, copy, move, remove, permissions, inspect };

    static ArchiveError invalid() { return ArchiveError(Kind::invalid); }
    static ArchiveError notJson(QString path) { return ArchiveError(Kind::notJson, path); }
    static ArchiveError notLesson(QString path) { return ArchiveError(Kind::notLesson, path); }
    static ArchiveError preferences() { return ArchiveError(Kind::preferences); }
    static ArchiveError busy() { return ArchiveError(Kind::busy); }
    static ArchiveError fileSystem(Operation operation, QString path, int errorNumber) {
        ArchiveError error(Kind::fileSystem, std::move(path));
        error.operation_ = operation;
        error.errorNumber_ = errorNumber;
        return error;
    }

    Kind kind() const { return kind_; }
    const QString& path() const { return path_; }
    Operation operation() const { return operation_; }
    int errorNumber() const { return errorNumber_; }

    QString description() const;
    /// The same error naming a path under `to` where it named one under `from` (a working
    /// folder that is gone by the time the error is read, for the folder it stood in for).
    ArchiveError relocated(const QString& from, const QString& to) const;

    bool operator==(const ArchiveError&) const = default;

private:
    explicit ArchiveError(Kind kind, QString path = {}) : kind_(kind), path_(std::move(path)) {}

    Kind kind_;
    QString path_;
    Operation operation_ = Operation::read;
    int errorNumber_ = 0;
};

template <typename T> using ArchiveResult = Result<T, ArchiveError>;

} // namespace parvane
