#include "records/Lesson.h"

#include "platform/Clock.h"
#include "records/RecordJson.h"

#include <QJsonArray>

namespace parvane {

Lesson Lesson::make(QString name, QString direction) {
    Lesson lesson;
    lesson.id = QUuid::createUuid();
    lesson.date = Clock::current().now();
    lesson.name = std::move(name);
    lesson.direction = std::move(direction);
    return lesson;
}

QString Lesson::fileName(const QUuid& id) {
    return uuidString(id) + QStringLiteral(".json");
}

QJsonObject Lesson::toJson() const {
    QJsonArray encodedCaptions;
    for (const Caption& caption : captions)
        encodedCaptions.append(caption.toJson());
    QJsonObject object;
    object.insert(QLatin1String("id"), RecordJson::value(id));
    object.insert(QLatin1String("date"), RecordJson::value(date));
    object.insert(QLatin1String("name"), name);
    object.insert(QLatin1String("direction"), direction);
    object.insert(QLatin1String("captions"), encodedCaptions);
    if (deletedAt)
        object.insert(QLatin1String("deletedAt"), RecordJson::value(*deletedAt));
    if (summary)
        object.insert(QLatin1String("summary"), summary->toJson());
    if (sourceLanguage)
        object.insert(QLatin1String("sourceLanguage"), *sourceLanguage);
    if (targetLanguage)
        object.insert(QLatin1String("targetLanguage"), *targetLanguage);
    return object;
}

QByteArray Lesson::encode() const {
    return RecordJson::compact(toJson());
}

std::optional<Lesson> Lesson::fromJson(const QJsonObject& object) {
    RecordJson::Reader reader(object);
    Lesson lesson;
    lesson.id = reader.uuid(QLatin1String("id"));
    lesson.date = reader.date(QLatin1String("date"));
    lesson.name = reader.string(QLatin1String("name"));
    lesson.direction = reader.string(QLatin1String("direction"));
    const QJsonArray captions = reader.array(QLatin1String("captions"));
    lesson.deletedAt = reader.optionalDate(QLatin1String("deletedAt"));
    const std::optional<QJsonObject> summary = reader.optionalObject(QLatin1String("summary"));
    lesson.sourceLanguage = reader.optionalString(QLatin1String("sourceLanguage"));
    lesson.targetLanguage = reader.optionalString(QLatin1String("targetLanguage"));
    if (!reader.ok())
        return std::nullopt;
    if (summary) {
        lesson.summary = SummaryReport::fromJson(*summary);
        if (!lesson.summary)
            return std::nullopt;
    }
    lesson.captions.reserve(captions.size());
    for (const QJsonValue& value : captions) {
        if (!value.isObject())
            return std::nullopt;
        std::optional<Caption> caption = Caption::fromJson(
            value.toObject(), lesson.captions.isEmpty() ? nullptr : &lesson.captions.last());
        if (!caption)
            return std::nullopt;
        lesson.captions.append(std::move(*caption));
    }
    return lesson;
}

std::optional<Lesson> Lesson::decode(const QByteArray& bytes) {
    const std::optional<QJsonObject> object = RecordJson::parseObject(bytes);
    if (!object)
        return std::nullopt;
    return fromJson(*object);
}

} // namespace parvane
