#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace parvane {

/// One weekly class slot of the timetable. Stored as {"id", "title", "weekday", "from", "to"}.
struct Period {
    QUuid id;
    /// The course name; it becomes the name of the lessons recorded in the period.
    QString title;
    /// Gregorian weekday number: 1 = Sunday, 2 = Monday, …, 7 = Saturday.
    int weekday = 1;
    /// Start in minutes after midnight.
    int from = 0;
    /// End in minutes after midnight, not included. A period whose `to` is not greater than
    /// its `from` never matches; the record does not enforce it.
    int to = 0;

    /// A period with a fresh random id.
    static Period make(QString title, int weekday, int from, int to);

    QJsonObject toJson() const;
    /// All five keys are required; other keys are ignored.
    static std::optional<Period> fromJson(const QJsonObject& object);

    /// The compact JSON array of the timetable preference.
    static QByteArray encodeList(const QList<Period>& periods);
    /// None when the bytes are not a JSON array of periods (one bad element spoils the list).
    static std::optional<QList<Period>> decodeList(const QByteArray& bytes);

    bool operator==(const Period&) const = default;
};

} // namespace parvane
