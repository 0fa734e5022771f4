// The timetable's CSV import: the file's bytes are decoded and imported into a small stored
// timetable. An import that adds periods must keep the stored ones first, add only periods
// that are whole and meet no other, and give a timetable that is stored and read back as it is.
#include "records/Period.h"
#include "records/PeriodRules.h"
#include "records/TimetableImport.h"

#include <QUuid>
#include <cstdlib>

namespace {

using namespace parvane;

QList<Period> stored() {
    Period biology = Period::make(QStringLiteral("Biology"), 1, 9 * 60, 9 * 60 + 50);
    biology.id = QUuid(QStringLiteral("{0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}"));
    Period maths = Period::make(QStringLiteral("数学"), 3, 13 * 60, 14 * 60);
    maths.id = QUuid(QStringLiteral("{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}"));
    return {biology, maths};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto text = TimetableImport::decode(bytes);
    if (!text)
        return 0;
    for (const QString& line : TimetableImport::lines(*text))
        (void)TimetableImport::parseTime(line);
    static const QList<Period> before = stored();
    const auto imported = TimetableImport::apply(*text, before);
    if (!imported || !imported.value())
        return 0;
    const QList<Period>& after = *imported.value();
    if (after.size() <= before.size() || after.mid(0, before.size()) != before)
        std::abort();
    for (qsizetype i = before.size(); i < after.size(); ++i) {
        const Period& period = after[i];
        if (period.title.trimmed().isEmpty() || period.weekday < 1 || period.weekday > 7 ||
            period.from < 0 || period.from >= period.to || period.to >= 24 * 60 ||
            overlaps(period, after))
            std::abort();
    }
    const std::optional<QList<Period>> reread = Period::decodeList(Period::encodeList(after));
    if (!reread || *reread != after)
        std::abort(); // the imported timetable would not survive being stored
    return 0;
}
