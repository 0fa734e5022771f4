#include "records/SchoolCalendar.h"

#include "platform/Clock.h"
#include "platform/DateText.h"
#include "workspace/InterfaceText.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>
#include <sys/stat.h>

namespace parvane::SchoolCalendar {
namespace {

int offsetAt(const QTimeZone& zone, qint64 unixSeconds) {
    return zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(unixSeconds, QTimeZone::utc()));
}

} // namespace

namespace {

QTimeZone systemZone() {
    QTimeZone system = QTimeZone::systemTimeZone();
    if (system.isValid())
        return system;
    // A TZ value that names no zone of the database (a POSIX rule string): keep the offset the
    // C library uses now.
    return QTimeZone(QDateTime::currentDateTime().offsetFromUtc());
}

// What the system setting of the zone stands on: the link /etc/localtime, the file it names
// and /etc/timezone. Any change of them shows in a time, an inode or a size.
std::array<qint64, 8> systemSetting() {
    std::array<qint64, 8> state{};
    struct stat info {};
    if (::lstat("/etc/localtime", &info) == 0)
        state = {qint64(info.st_ino), qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec),
                 qint64(info.st_size)};
    if (::stat("/etc/localtime", &info) == 0) {
        state[4] = qint64(info.st_ino);
        state[5] = info.st_mtim.tv_sec ^ info.st_mtim.tv_nsec;
    }
    if (::stat("/etc/timezone", &info) == 0) {
        state[6] = qint64(info.st_ino);
        state[7] = info.st_mtim.tv_sec ^ info.st_mtim.tv_nsec;
    }
    return state;
}

// The zone, looked up once and again only when it may have changed: when TZ changes (read at
// every call, it is one environment lookup) or, at most once a second, when the system
// setting's files changed. Looking the zone up costs far more than any calendar sum done with
// it, and lists of many lessons ask for it for every lesson.
struct ZoneCache {
    std::mutex lock;
    bool filled = false;
    std::optional<QByteArray> tz;
    std::array<qint64, 8> setting{};
    qint64 checkedAt = 0; // milliseconds of the monotonic clock
    QTimeZone zone;
    quint64 serial = 0;
};

ZoneCache& zoneCache() {
    static ZoneCache cache;
    return cache;
}

qint64 monotonicMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

QTimeZone zone() {
    ZoneCache& cache = zoneCache();
    const std::lock_guard<std::mutex> hold(cache.lock);
    std::optional<QByteArray> tz;
    if (const char* value = std::getenv("TZ"))
        tz = QByteArray(value);
    bool current = cache.filled && cache.tz == tz;
    const qint64 now = monotonicMilliseconds();
    std::optional<std::array<qint64, 8>> setting;
    if (current && now - cache.checkedAt >= 1000) {
        setting = systemSetting();
        cache.checkedAt = now;
        current = *setting == cache.setting;
    }
    if (!current) {
        cache.tz = std::move(tz);
        cache.setting = setting ? *setting : systemSetting();
        cache.checkedAt = now;
        const QTimeZone found = systemZone();
        if (!cache.filled || found != cache.zone)
            ++cache.serial;
        cache.zone = found;
        cache.filled = true;
    }
    return cache.zone;
}

quint64 zoneSerial() {
    zone();
    ZoneCache& cache = zoneCache();
    const std::lock_guard<std::mutex> hold(cache.lock);
    return cache.serial;
}

const std::array<const char*, 7>& weekdays() {
    static const std::array<const char*, 7> names = {LK("周日"), LK("周一"), LK("周二"), LK("周三"),
                                                     LK("周四"), LK("周五"), LK("周六")};
    return names;
}

QDateTime localDateTime(Date date) {
    // A date beyond what a QDateTime counts (a damaged or hand-made file may hold 1e300) is
    // held to its ends: converting it to whole milliseconds unchecked is undefined.
    constexpr double limit = 9.2e18; // within the range of qint64 milliseconds
    double milliseconds = std::floor(date.unixSeconds() * 1000.0);
    if (!(milliseconds > -limit)) // NaN too
        milliseconds = -limit;
    else if (milliseconds > limit)
        milliseconds = limit;
    return QDateTime::fromMSecsSinceEpoch(qint64(milliseconds), zone());
}

QDate localDay(Date date) {
    return localDateTime(date).date();
}

int weekday(Date date) {
    return localDay(date).dayOfWeek() % 7 + 1;
}

Date startOfDay(Date date) {
    const QTimeZone timeZone = zone();
    const QDateTime start = localDateTime(date).date().startOfDay(timeZone);
    return Date::fromUnix(double(start.toMSecsSinceEpoch()) / 1000.0);
}

bool sameDay(Date a, Date b) {
    return localDay(a) == localDay(b);
}

std::optional<Date> wallClock(const QDate& day, int hour, int minute) {
    if (!day.isValid() || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return std::nullopt;
    const QTimeZone timeZone = zone();
    // The wall-clock reading as if it were UTC; an instant t shows it when t + offset(t) equals it.
    const qint64 wall = QDateTime(day, QTime(hour, minute), QTimeZone::utc()).toSecsSinceEpoch();
    std::set<int> offsets;
    for (int step = -4; step <= 4; ++step)
        offsets.insert(offsetAt(timeZone, wall + step * 6 * 3600));
    std::optional<qint64> first;
    for (int offset : offsets) {
        const qint64 candidate = wall - offset;
        if (offsetAt(timeZone, candidate) == offset && (!first || candidate < *first))
            first = candidate;
    }
    if (first)
        return Date::fromUnix(double(*first));
    // The day skips this time: find the instant the gap ends, between the instants that the
    // larger and the smaller offset would give.
    qint64 low = wall - *offsets.rbegin();
    qint64 high = wall - *offsets.begin();
    const int before = offsetAt(timeZone, low);
    while (high - low > 1) {
        const qint64 middle = low + (high - low) / 2;
        if (offsetAt(timeZone, middle) == before)
            low = middle;
        else
            high = middle;
    }
    return Date::fromUnix(double(high));
}

std::optional<Match> match(const QList<Period>& periods, Date date) {
    const QDateTime local = localDateTime(date);
    const int dayNumber = local.date().dayOfWeek() % 7 + 1;
    const int m = local.time().hour() * 60 + local.time().minute();
    for (const Period& period : periods) {
        if (period.weekday != dayNumber || period.from > m || m >= period.to)
            continue;
        const std::optional<Date> start =
            wallClock(local.date(), period.from / 60, period.from % 60);
        if (!start)
            return std::nullopt;
        return Match{period, *start};
    }
    return std::nullopt;
}

Date unscheduledStart(const QList<Period>& periods, Date date) {
    const QDateTime local = localDateTime(date);
    const int dayNumber = local.date().dayOfWeek() % 7 + 1;
    const int m = local.time().hour() * 60 + local.time().minute();
    const Date dayStart = startOfDay(date);
    std::optional<int> latestEnd;
    for (const Period& period : periods)
        if (period.weekday == dayNumber && period.to <= m)
            latestEnd = std::max(latestEnd.value_or(period.to), period.to);
    if (!latestEnd || *latestEnd < 0 || *latestEnd > 1439)
        return dayStart;
    return wallClock(local.date(), *latestEnd / 60, *latestEnd % 60).value_or(dayStart);
}

QString day(Date date) {
    return dayKey(localDay(date));
}

QString dayKey(const QDate& local) {
    return QStringLiteral("%1 年 %2 月 %3 日")
        .arg(local.year())
        .arg(local.month())
        .arg(local.day());
}

int minutes(Date date) {
    const QTime local = localDateTime(date).time();
    return local.hour() * 60 + local.minute();
}

std::optional<int> weekdayIndex(const QString& text) {
    static const char16_t* const chinese[] = {u"周日", u"周一", u"周二", u"周三",
                                              u"周四", u"周五", u"周六"};
    static const char* const english[] = {"sunday",   "monday", "tuesday", "wednesday",
                                          "thursday", "friday", "saturday"};
    const QString lowered = text.toLower();
    for (int index = 0; index < 7; ++index)
        if (lowered == QStringView(chinese[index]))
            return index;
    for (int index = 0; index < 7; ++index)
        if (lowered == QLatin1String(english[index]))
            return index;
    return std::nullopt;
}

std::optional<QDate> dayFromKey(const QString& key) {
    static const QRegularExpression form(
        QStringLiteral("^([0-9]{1,6}) 年 ([0-9]{1,2}) 月 ([0-9]{1,2}) 日$"));
    const QRegularExpressionMatch match = form.match(key);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(),
                     match.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString displayDay(Date date) {
    return DateText::day(localDay(date), "yMMMd", rawValue(currentInterfaceLanguage()));
}

QString time(Date date) {
    const int m = minutes(date);
    return QString::asprintf("%02d:%02d", m / 60, m % 60);
}

Date date(int minutes) {
    const Date now = Clock::current()->now();
    return wallClock(localDay(now), minutes / 60, minutes % 60).value_or(now);
}

} // namespace parvane::SchoolCalendar
