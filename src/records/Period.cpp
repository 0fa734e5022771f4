/*
 * Turns timetable periods into JSON and back, singly or as a list. The list functions go through
 * `toJson` and `fromJson`, so these two must agree on the five key names or stored timetables stop
 * loading. No range is checked on the way in: a weekday of 9, or a `from` after `to`, is not
 * refused here.
 */
#include "records/Period.h"

#include "records/RecordJson.h"

#include <QJsonArray>

namespace parvane {

Period Period::make(QString title, int weekday, int from, int to) {
    return Period{QUuid::createUuid(), std::move(title), weekday, from, to};
}

QJsonObject Period::toJson() const {
    QJsonObject object;
    object.insert(QLatin1String("id"), RecordJson::value(id));
    object.insert(QLatin1String("title"), title);
    object.insert(QLatin1String("weekday"), weekday);
    object.insert(QLatin1String("from"), from);
    object.insert(QLatin1String("to"), to);
    return object;
}

std::optional<Period> Period::fromJson(const QJsonObject& object) {
    RecordJson::Reader reader(object);
    Period period;
    period.id = reader.uuid(QLatin1String("id"));
    period.title = reader.string(QLatin1String("title"));
    period.weekday = reader.integer(QLatin1String("weekday"));
    period.from = reader.integer(QLatin1String("from"));
    period.to = reader.integer(QLatin1String("to"));
    // Asked once after all five reads, so one bad key refuses the whole period.
    if (!reader.ok())
        return std::nullopt;
    return period;
}

QByteArray Period::encodeList(const QList<Period>& periods) {
    QJsonArray array;
    for (const Period& period : periods)
        array.append(period.toJson());
    return RecordJson::compact(array);
}

std::optional<QList<Period>> Period::decodeList(const QByteArray& bytes) {
    const std::optional<QJsonArray> array = RecordJson::parseArray(bytes);
    if (!array)
        return std::nullopt;
    // An empty array gives an empty list, which callers can tell from none.
    QList<Period> periods;
    periods.reserve(array->size());
    for (const QJsonValue& value : *array) {
        // Checked first because `toObject()` turns any other value into an empty object.
        if (!value.isObject())
            return std::nullopt;
        std::optional<Period> period = fromJson(value.toObject());
        if (!period)
            return std::nullopt;
        periods.append(std::move(*period));
    }
    return periods;
}

} // namespace parvane
