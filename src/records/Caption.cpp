#include "records/Caption.h"

#include "platform/Clock.h"
#include "records/RecordJson.h"

namespace parvane {

Caption Caption::make(QString original, QString translation) {
    Caption caption;
    caption.id = QUuid::createUuid();
    caption.time = Clock::current().now();
    caption.original = std::move(original);
    caption.translation = std::move(translation);
    return caption;
}

QJsonObject Caption::toJson() const {
    QJsonObject object;
    object.insert(QLatin1String("id"), RecordJson::value(id));
    object.insert(QLatin1String("time"), RecordJson::value(time));
    object.insert(QLatin1String("original"), original);
    object.insert(QLatin1String("translation"), translation);
    if (endTime)
        object.insert(QLatin1String("endTime"), RecordJson::value(*endTime));
    if (source)
        object.insert(QLatin1String("source"), rawValue(*source));
    if (engine)
        object.insert(QLatin1String("engine"), *engine);
    if (sourceLanguage)
        object.insert(QLatin1String("sourceLanguage"), *sourceLanguage);
    if (targetLanguage)
        object.insert(QLatin1String("targetLanguage"), *targetLanguage);
    return object;
}

std::optional<Caption> Caption::fromJson(const QJsonObject& object) {
    return fromJson(object, nullptr);
}

namespace {

// Keeps the earlier caption's text object when the new one is equal to it.
void share(std::optional<QString>& text, const std::optional<QString>& earlier) {
    if (text && earlier && *text == *earlier)
        text = earlier;
}

} // namespace

std::optional<Caption> Caption::fromJson(const QJsonObject& object, const Caption* previous) {
    RecordJson::Reader reader(object);
    Caption caption;
    caption.id = reader.uuid(QLatin1String("id"));
    caption.time = reader.date(QLatin1String("time"));
    caption.original = reader.string(QLatin1String("original"));
    caption.translation = reader.string(QLatin1String("translation"));
    caption.endTime = reader.optionalDate(QLatin1String("endTime"));
    if (const auto raw = reader.optionalString(QLatin1String("source"))) {
        caption.source = captionSourceFromRaw(*raw);
        if (!caption.source)
            reader.fail();
    }
    caption.engine = reader.optionalString(QLatin1String("engine"));
    caption.sourceLanguage = reader.optionalString(QLatin1String("sourceLanguage"));
    caption.targetLanguage = reader.optionalString(QLatin1String("targetLanguage"));
    if (!reader.ok())
        return std::nullopt;
    if (previous) {
        share(caption.engine, previous->engine);
        share(caption.sourceLanguage, previous->sourceLanguage);
        share(caption.targetLanguage, previous->targetLanguage);
    }
    return caption;
}

} // namespace parvane
