#pragma once

#include "platform/Date.h"
#include "records/Caption.h"
#include "records/Lesson.h"
#include "records/SchoolCalendar.h"
#include "support/TemporaryHome.h"
#include "workspace/AccountWorkspace.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>

namespace parvane::support {

/// Sets TZ for the life of the object (and tells the C library), so calendar work runs in a
/// zone of the test's choosing; the previous zone comes back afterwards.
class TimeZoneScope {
public:
    explicit TimeZoneScope(const char* zone) {
        if (const char* previous = std::getenv("TZ"))
            previous_ = previous;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZoneScope() {
        if (previous_)
            setenv("TZ", previous_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    TimeZoneScope(const TimeZoneScope&) = delete;
    TimeZoneScope& operator=(const TimeZoneScope&) = delete;

private:
    std::optional<std::string> previous_;
};

/// Sets the interface language of the standard store for the life of the object.
class InterfaceLanguageScope {
public:
    explicit InterfaceLanguageScope(const char* raw) {
        AccountWorkspace::defaults().setString(QStringLiteral("parvaneInterfaceLanguage"),
                                               QString::fromLatin1(raw));
    }
    ~InterfaceLanguageScope() {
        AccountWorkspace::defaults().remove(QStringLiteral("parvaneInterfaceLanguage"));
    }
};

/// The instant of a wall-clock time in the current zone.
inline Date localDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return Date::fromDateTime(
        QDateTime(QDate(year, month, day), QTime(hour, minute, second), SchoolCalendar::zone()));
}

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

inline QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline Caption caption(const QString& original, Date time, const QString& translation = {}) {
    Caption made;
    made.id = QUuid::createUuid();
    made.time = time;
    made.original = original;
    made.translation = translation;
    return made;
}

/// The original texts of captions, in their order.
inline QStringList originalsOf(const QList<Caption>& captions) {
    QStringList texts;
    for (const Caption& caption : captions)
        texts.append(caption.original);
    return texts;
}

/// A small report of one section with one point, titled `title`.
inline SummaryReport report(const char* title) {
    return SummaryReport{QString::fromUtf8(title),
                         QStringLiteral("overview"),
                         {{QStringLiteral("Heading"), {QStringLiteral("point")}}}};
}

inline Lesson lesson(const QString& name, Date date, QList<Caption> captions = {}) {
    Lesson made;
    made.id = QUuid::createUuid();
    made.date = date;
    made.name = name;
    made.direction = QStringLiteral("英式英语 → 简体中文");
    made.captions = std::move(captions);
    return made;
}

} // namespace parvane::support

// Readable failure output for texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
