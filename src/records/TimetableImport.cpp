/*
 * Reads a CSV timetable and merges it with the stored periods, without storing anything itself.
 * readFile fetches the bytes under the size limit and passes them to decode for the UTF-8 check.
 * apply then takes the text, splits it into lines, parses each candidate into a period and adds it
 * to a working copy of the stored list. An error returns at once and drops that copy, so a caller
 * gets either the full merged list or no list.
 */
#include "records/TimetableImport.h"

#include "platform/DataFile.h"
#include "records/PeriodRules.h"
#include "records/SchoolCalendar.h"
#include "workspace/InterfaceText.h"
#include "workspace/SystemReason.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace parvane {

QString TimetableImportError::description() const {
    switch (kind) {
    case Kind::line:
        return L("第 {0} 行格式不正确或与已有时段重叠。课表未改动。", line);
    case Kind::unreadable:
        return L("无法读取文件：{0}", detail);
    case Kind::tooLarge:
        return L("文件大于 1 MiB（1,048,576 字节），课表未改动。");
    case Kind::notText:
        return L("文件不是 UTF-8 文本，课表未改动。");
    }
    return {};
}

namespace TimetableImport {
namespace {

// One or more ASCII digits with an optional sign; values beyond any hour or minute are only
// known to be too large.
std::optional<int> integer(QStringView text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // An empty text or a lone sign has no digits and is no number.
    if (i == text.size())
        return std::nullopt;
    int value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // Capping after each digit keeps the next step within int: at most 1000000 * 10 + 9.
        // "99999999" therefore ends as 1000000, which parseTime refuses as out of range, however
        // long the digits run.
        value = std::min(value * 10 + int(c - u'0'), 1000000);
    }
    return negative ? -value : value;
}

bool isLineEnd(char16_t c) {
    return c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == 0x0085 || c == 0x2028 ||
           c == 0x2029;
}

// Apart from case the whole line must match. With a space after a comma it is no header, and it
// then fails as a period because its first field names no weekday.
bool isHeader(const QString& line) {
    const QString lower = line.toLower();
    return lower == QString::fromUtf8("星期,开始,结束,课程") ||
           lower == QString::fromUtf8("星期,開始,結束,課程") ||
           lower == QLatin1String("weekday,start,end,subject");
}

// The line's fields: split at the first three commas, each trimmed.
QStringList fields(const QString& line) {
    // Commas after the third stay in the last field, so "周一,9:00,9:45,数学,上" gives the title
    // "数学,上". Fewer than three commas give fewer than four parts, which period refuses.
    QStringList parts;
    qsizetype start = 0;
    while (parts.size() < 3) {
        const qsizetype comma = line.indexOf(u',', start);
        if (comma < 0)
            break;
        parts.append(line.mid(start, comma - start).trimmed());
        start = comma + 1;
    }
    parts.append(line.mid(start).trimmed());
    return parts;
}

std::optional<Period> period(const QString& line) {
    const QStringList parts = fields(line);
    if (parts.size() != 4)
        return std::nullopt;
    const std::optional<int> weekday = SchoolCalendar::weekdayIndex(parts[0]);
    const std::optional<int> from = parseTime(parts[1]);
    const std::optional<int> to = parseTime(parts[2]);
    if (!weekday || !from || !to || *from >= *to || parts[3].isEmpty())
        return std::nullopt;
    // weekdayIndex counts from 0 and Period from 1, hence the added one: "周一" is index 1 and
    // weekday 2. The start must lie before the end on the same day, so no period runs past
    // midnight.
    return Period::make(parts[3], *weekday + 1, *from, *to);
}

} // namespace

std::optional<int> parseTime(const QString& text) {
    const QList<QStringView> pieces = QStringView(text).split(u':');
    if (pieces.size() != 2)
        return std::nullopt;
    const std::optional<int> hour = integer(pieces[0]);
    const std::optional<int> minute = integer(pieces[1]);
    if (!hour || !minute || *hour < 0 || *hour > 23 || *minute < 0 || *minute > 59)
        return std::nullopt;
    // "9:05" and "09:5" both give 9 * 60 + 5 = 545; the largest result is 1439, for "23:59".
    return *hour * 60 + *minute;
}

QStringList lines(const QString& text) {
    QStringList result;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!isLineEnd(c))
            continue;
        result.append(text.mid(start, i - start));
        // Skipping the line feed of a CR LF pair keeps it from adding an empty line, which would
        // shift the number of each later line.
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // Only text after the last line end makes a further line: "a\n" gives one line, "a\n\nb" gives
    // three with an empty one between.
    if (start < text.size())
        result.append(text.mid(start));
    return result;
}

Result<std::optional<QList<Period>>, TimetableImportError> apply(const QString& text,
                                                                 const QList<Period>& stored) {
    // New periods join this copy as they are accepted, so each line is compared with earlier lines
    // of the same text as well as with the stored periods.
    QList<Period> working = stored;
    int added = 0;
    bool first = true;
    const QStringList all = lines(text);
    for (qsizetype index = 0; index < all.size(); ++index) {
        const int number = int(index) + 1;
        if (all[index].isEmpty())
            continue; // a blank line keeps its number but is no candidate for the header
        QString line = all[index].trimmed();
        line.remove(QChar(0xFEFF));
        const bool mayBeHeader = first;
        // Cleared only once a line that is not empty has been seen, so empty lines may stand above
        // the header, but a header below a period is an error.
        first = false;
        if (line.isEmpty() || (mayBeHeader && isHeader(line)))
            continue;
        const std::optional<Period> candidate = period(line);
        if (!candidate)
            return TimetableImportError::atLine(number);
        // Must come before the overlap test: a repeat has the same weekday and minutes as the
        // period it repeats, and importing the same file twice should pass over its lines.
        const bool repeated = std::any_of(working.begin(), working.end(), [&](const Period& p) {
            return p.title == candidate->title && p.weekday == candidate->weekday &&
                   p.from == candidate->from && p.to == candidate->to;
        });
        if (repeated)
            continue;
        if (overlaps(*candidate, working))
            return TimetableImportError::atLine(number);
        working.append(*candidate);
        ++added;
    }
    if (added == 0)
        return std::optional<QList<Period>>();
    return std::optional<QList<Period>>(working);
}

Result<QString, TimetableImportError> decode(const QByteArray& bytes) {
    // Exactly 1,048,576 bytes are still accepted; one more is refused.
    if (bytes.size() > maximumBytes)
        return TimetableImportError{TimetableImportError::Kind::tooLarge, 0, {}};
    // Stateless makes a sequence cut off at the end of the bytes an error instead of input held
    // back for a next call.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // Asked only after the result has become a QString, since the decoder does its work, and notes
    // errors, during that conversion.
    if (decoder.hasError())
        return TimetableImportError{TimetableImportError::Kind::notText, 0, {}};
    return text;
}

Result<QString, TimetableImportError> readFile(const QString& path) {
    // Opened without blocking, so a pipe or a device chosen as the file cannot stall the page.
    const Result<QByteArray, DataFile::Failure> bytes = DataFile::read(path, maximumBytes);
    if (!bytes) {
        const int error = bytes.error().error;
        // Gives the same error kind as the size test in decode, so the user reads one message for
        // both.
        if (error == EFBIG)
            return TimetableImportError{TimetableImportError::Kind::tooLarge, 0, {}};
        // A pipe or a device is named by the line itself, without a reason.
        const QString reason = error == ENOTSUP ? QString() : SystemReason::of(error);
        return TimetableImportError{TimetableImportError::Kind::unreadable, 0, reason};
    }
    return decode(*bytes);
}

} // namespace TimetableImport

} // namespace parvane
