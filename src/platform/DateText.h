#pragma once

#include <QDate>
#include <QString>

namespace parvane::DateText {

/// A calendar day written by ICU for a locale, from a skeleton such as "yMMMd" (the locale
/// decides order, separators and month names: "2026年3月7日", "7 Mar 2026"). `languageTag` is a
/// BCP-47 tag ("zh-Hans", "zh-Hant", "en-GB"). The day is given as a date, so no time zone is
/// involved. The ISO form "yyyy-MM-dd" when ICU cannot build the formatter.
QString day(const QDate& date, const char* skeleton, const QString& languageTag);

} // namespace parvane::DateText
