#pragma once

#include "platform/Result.h"

#include <QString>
#include <optional>
#include <utility>
#include <variant>

namespace parvane {

/// A failure of the record files: reading, decoding, writing or preparing folders. Its text is
/// chosen when it is described, in the interface language of that moment; the reason the
/// operating system gave (such as "Permission denied") is kept as it came.
class RecordError {
public:
    enum class Kind {
        noSuchFile,   ///< the file the operation needs does not exist
        readFailed,   ///< the file exists but could not be read (or is a folder)
        corruptFile,  ///< the file was read but does not hold the expected record
        writeFailed,  ///< the file could not be written; the earlier file is unchanged
        folderFailed, ///< a folder could not be created or given its permissions
        listFailed,   ///< a folder's entries could not be listed
    };

    static RecordError noSuchFile(QString path) { return {Kind::noSuchFile, std::move(path)}; }
    static RecordError readFailed(QString path, QString reason = {}) {
        return {Kind::readFailed, std::move(path), std::move(reason)};
    }
    static RecordError corruptFile(QString path) { return {Kind::corruptFile, std::move(path)}; }
    static RecordError writeFailed(QString path, QString reason = {}) {
        return {Kind::writeFailed, std::move(path), std::move(reason)};
    }
    static RecordError folderFailed(QString path, QString reason = {}) {
        return {Kind::folderFailed, std::move(path), std::move(reason)};
    }
    static RecordError listFailed(QString path, QString reason = {}) {
        return {Kind::listFailed, std::move(path), std::move(reason)};
    }

    Kind kind() const { return kind_; }
    /// The file or folder concerned, as a full path.
    const QString& path() const { return path_; }
    /// What the operating system reported, untranslated; may be empty.
    const QString& reason() const { return reason_; }
    /// The text shown to the user, naming the file by its last path component.
    QString description() const;

    bool operator==(const RecordError&) const = default;

private:
    RecordError(Kind kind, QString path, QString reason = {})
        : kind_(kind), path_(std::move(path)), reason_(std::move(reason)) {}
    Kind kind_;
    QString path_;
    QString reason_;
};

/// The outcome of a record operation: a value, or the error that stopped it.
template <typename T> using RecordResult = Result<T, RecordError>;

} // namespace parvane
