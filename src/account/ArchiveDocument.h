#pragma once

#include "account/ArchiveError.h"
#include "platform/Date.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>

namespace parvane {

/// The account archive: one JSON object {"entries", "exportedAt", "format", "preferences",
/// "version"} whose entries {"data", "path", "sha256"} carry the workspace's files as base64
/// with their SHA-256, and whose "preferences" is the base64 of a binary property list of the
/// account's preferences. Written with sorted keys, no blanks, non-ASCII text as it is and "/"
/// escaped as "\/"; read with the keys in any order, either form of the slash, unknown keys
/// passed over. Pure functions and values; any thread.
namespace ArchiveDocument {

inline constexpr auto format = "ParvaneLocalArchive";
inline constexpr int version = 1;

/// Limits shared by export and import.
inline constexpr int maxEntries = 20000;
inline constexpr qint64 maxTotalBytes = 99999999; ///< the file bytes of all entries together
inline constexpr qint64 maxArchiveFileBytes = 144999999;
inline constexpr qint64 maxPreferenceBytes = 4999999;
inline constexpr int minComponents = 2;
inline constexpr int maxComponents = 5;
inline constexpr int maxPathBytes = 299;

/// The two folders whose files travel.
QString captionsFolder(); ///< "字幕记录"
QString wordsFolder();    ///< "单词本"

struct Entry {
    QString path; ///< relative to the account folder, "/"-joined
    QByteArray data;
    QString sha256; ///< lower-case hexadecimal
    bool operator==(const Entry&) const = default;
};

struct Archive {
    QString format;
    qint64 version = 0;
    Date exportedAt;
    QList<Entry> entries;
    QByteArray preferences;
};

/// Whether a relative path names a file that belongs in an archive: 2 to 5 components, the
/// first "字幕记录" or "单词本", ending ".json" (or ".draft" under "字幕记录/摘要/追问/"), at
/// most 299 bytes of UTF-8, valid Unicode (no unpaired surrogate), and no component empty,
/// ".", "..", hidden, or holding "\", ":" or NUL.
bool validPath(const QString& path);

/// Lower-case hexadecimal SHA-256 of the bytes.
QString checksum(const QByteArray& data);

/// Whether the bytes are one JSON value (a bare number, text or literal included).
bool isJson(const QByteArray& bytes);
/// Whether the bytes are UTF-8.
bool isUtf8(const QByteArray& bytes);

/// Reads a whole archive document. Every structural fault (not JSON, a missing key, a wrong
/// type, base64 that is not strict) is the archive's rejection.
ArchiveResult<Archive> decode(const QByteArray& bytes);

/// Writes an archive document to a device entry by entry, so that an export never holds more
/// than one file besides its output.
class Writer {
public:
    explicit Writer(QIODevice& out);
    /// One entry; its checksum is computed here.
    bool entry(const QString& path, const QByteArray& data);
    /// Closes the entries and writes the rest of the document.
    bool finish(Date exportedAt, const QByteArray& preferences);

private:
    bool put(const QByteArray& bytes);
    QIODevice& out_;
    bool first_ = true;
    bool ok_ = true;
};

/// The whole document in memory (tests and small archives).
QByteArray encode(const Archive& archive);

} // namespace ArchiveDocument

} // namespace parvane
