#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <compare>

namespace parvane {

/// A point in time as the records store it: seconds since 2001-01-01 00:00:00 UTC.
/// Kept as the double itself so that a value read from a file is written back bit for bit;
/// conversion to QDateTime (milliseconds) happens only for display and calendar work.
struct Date {
    double seconds = 0; ///< seconds since the reference date

    static constexpr double unixOffset = 978307200.0; ///< 2001-01-01 in Unix seconds

    static Date now();
    static Date fromUnix(double unixSeconds) { return Date{unixSeconds - unixOffset}; }
    static Date fromDateTime(const QDateTime& dateTime);

    double unixSeconds() const { return seconds + unixOffset; }
    QDateTime toDateTime() const; ///< in the local time zone, rounded to milliseconds

    Date addingSeconds(double delta) const { return Date{seconds + delta}; }
    double secondsSince(Date other) const { return seconds - other.seconds; }

    auto operator<=>(const Date&) const = default;
    bool operator==(const Date&) const = default;
};

/// UUIDs are written in upper case, without braces ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F").
QString uuidString(const QUuid& uuid);

/// Parses an upper- or lower-case UUID text without braces; a null QUuid when it is not one.
QUuid parseUuid(const QString& text);

} // namespace parvane
