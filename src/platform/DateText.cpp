#include "platform/DateText.h"

#include <memory>
#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace parvane::DateText {

QString day(const QDate& date, const char* skeleton, const QString& languageTag) {
    const QString fallback = date.toString(Qt::ISODate);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(languageTag.toStdString(), status);
    if (U_FAILURE(status))
        return fallback;
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createInstanceForSkeleton(
        icu::UnicodeString::fromUTF8(skeleton), locale, status));
    if (U_FAILURE(status) || !format)
        return fallback;
    // Noon of the day in UTC, formatted in UTC: the written day is the given one whatever the
    // machine's zone, and no daylight-saving change can move it.
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString(u"Etc/UTC")));
    icu::GregorianCalendar calendar(icu::TimeZone::createTimeZone(icu::UnicodeString(u"Etc/UTC")),
                                    status);
    if (U_FAILURE(status))
        return fallback;
    calendar.clear();
    calendar.set(date.year(), date.month() - 1, date.day(), 12, 0, 0);
    const UDate instant = calendar.getTime(status);
    if (U_FAILURE(status))
        return fallback;
    icu::UnicodeString text;
    format->format(instant, text);
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace parvane::DateText
