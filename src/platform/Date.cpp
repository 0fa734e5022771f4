/*
 * Converts between the stored seconds, the system clock and QDateTime, and writes and reads UUID
 * texts.
 */
#include "platform/Date.h"

#include <chrono>
#include <cmath>

namespace parvane {

Date Date::now() {
    using namespace std::chrono;
    const auto since = system_clock::now().time_since_epoch();
    return fromUnix(duration<double>(since).count());
}

Date Date::fromDateTime(const QDateTime& dateTime) {
    return fromUnix(double(dateTime.toMSecsSinceEpoch()) / 1000.0);
}

QDateTime Date::toDateTime() const {
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(unixSeconds() * 1000.0)));
}

QString uuidString(const QUuid& uuid) {
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

QUuid parseUuid(const QString& text) {
    // QUuid::fromString also takes a form with braces, 38 characters long; the plain form has 32
    // digits and 4 hyphens, 36 in all.
    if (text.size() != 36)
        return {};
    return QUuid::fromString(text);
}

} // namespace parvane
