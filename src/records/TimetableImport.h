#pragma once

#include "platform/Result.h"
#include "records/Period.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace parvane {

/// Why a timetable import stopped. A bad or overlapping line names its line; the other kinds
/// are failures of the file itself. The text is chosen when asked, in the interface language of
/// that moment.
struct TimetableImportError {
    enum class Kind {
        line,       ///< a line is malformed or overlaps a period (`line` holds its number)
        unreadable, ///< the file could not be read (`detail` holds the system's reason)
        tooLarge,   ///< the file is larger than `TimetableImport::maximumBytes`
        notText,    ///< the bytes are not valid UTF-8
    };
    Kind kind = Kind::line;
    int line = 0;
    QString detail;

    static TimetableImportError atLine(int line) { return {Kind::line, line, {}}; }
    QString description() const;
    bool operator==(const TimetableImportError&) const = default;
};

/// The timetable's CSV import: one period per line as "weekday,start,end,subject". The import
/// is all or nothing: the first bad or overlapping line stops it and nothing is stored.
namespace TimetableImport {

/// Files larger than this are refused before they are read.
constexpr qint64 maximumBytes = 1024 * 1024; // 1 MiB: 1,048,576 bytes

/// Minutes after midnight of "H:MM" (hour 0…23, minute 0…59, each one or more ASCII digits
/// with an optional sign); none for anything else ("24:00", "9", "9:00:00", "9.00", "").
std::optional<int> parseTime(const QString& text);

/// The physical lines of a text: split at line feed, vertical tab, form feed, carriage return
/// (a CR LF pair ends one line), U+0085, U+2028 and U+2029. Blank lines are kept so that line
/// numbers match what an editor shows; nothing follows a final line end.
QStringList lines(const QString& text);

/// The whole timetable after importing `text` into `stored`: the stored periods, then the new
/// ones in file order. Lines that repeat a period already in the list (same title, weekday,
/// start and end) are passed over. None when no period was added (nothing is to be stored).
Result<std::optional<QList<Period>>, TimetableImportError> apply(const QString& text,
                                                                 const QList<Period>& stored);

/// The text of an import file: refused when larger than `maximumBytes`, when it cannot be read
/// or when it is not valid UTF-8 (never decoded with replacement characters).
Result<QString, TimetableImportError> readFile(const QString& path);
/// The same for bytes already read.
Result<QString, TimetableImportError> decode(const QByteArray& bytes);

} // namespace TimetableImport

} // namespace parvane
