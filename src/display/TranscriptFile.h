#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace parvane {

/// Why a transcript document could not be read or written. The text is chosen when asked, in
/// the interface language of that moment.
struct TranscriptFileError {
    enum class Code {
        corruptFile, ///< no regular file to read, or bytes that are not valid UTF-8
        writeFailed, ///< the file could not be saved (`detail` holds the system's reason)
    };
    Code code = Code::corruptFile;
    QString detail;

    QString description() const;
    bool operator==(const TranscriptFileError&) const = default;
};

/// The plain-text (UTF-8) document a transcript is exported in: the bytes of `text`, with no
/// byte-order mark and no line break added.
struct TranscriptFile {
    QString text;

    /// The content types offered by the export and import dialogs: plain text only.
    static QStringList contentTypes(); ///< {"text/plain"}
    /// The file-name filter for the file dialogs, e.g. "Plain text (*.txt)".
    static QString nameFilter();

    /// A document from a file's contents; none (the file is not a regular file) and bytes that
    /// are not valid UTF-8 give the corrupt-file error, never a partial text.
    static Result<TranscriptFile, TranscriptFileError>
    fromContents(const std::optional<QByteArray>& contents);
    /// Reads a document from disk (a folder or a missing file gives the corrupt-file error).
    static Result<TranscriptFile, TranscriptFileError> read(const QString& path);

    /// The bytes to write: UTF-8 of `text`.
    QByteArray contents() const;
    /// Writes the document atomically, to the last byte, before it replaces a file of the same
    /// name; an error, with the system's reason, only when the disk refuses.
    std::optional<TranscriptFileError> write(const QString& path) const;

    bool operator==(const TranscriptFile&) const = default;
};

} // namespace parvane
