/*
 * Creates captions and converts them to and from JSON. Both directions pass through bytes:
 * toJson() parses what encode() wrote, and fromJson() compacts its object and hands it to
 * LessonReader through decode(), so objects and stored text follow the same rules.
 */
#include "records/Caption.h"

#include "platform/Clock.h"
#include "records/JsonWriter.h"
#include "records/LessonReader.h"
#include "records/RecordJson.h"

#include <QJsonDocument>

namespace parvane {

Caption Caption::make(QString original, QString translation) {
    Caption caption;
    caption.id = QUuid::createUuid();
    caption.time = Clock::current()->now();
    caption.original = std::move(original);
    caption.translation = std::move(translation);
    return caption;
}

void Caption::write(JsonWriter& writer) const {
    writer.beginObject();
    writer.key("id");
    writer.value(id);
    writer.key("time");
    writer.value(time.seconds);
    writer.key("original");
    writer.value(original);
    writer.key("translation");
    writer.value(translation);
    if (endTime) {
        writer.key("endTime");
        writer.value(endTime->seconds);
    }
    if (source) {
        writer.key("source");
        // These are the same two texts that rawValue() gives for a source, and the two places must
        // stay in step.
        writer.plainValue(*source == CaptionSource::microphone ? "microphone" : "playback");
    }
    writer.optionalMember("engine", engine);
    writer.optionalMember("sourceLanguage", sourceLanguage);
    writer.optionalMember("targetLanguage", targetLanguage);
    writer.endObject();
}

QByteArray Caption::encode() const {
    // UTF-8 takes at most 3 bytes for a UTF-16 unit, so texts of 20 and 10 units give 160 + 3 * 30
    // = 250.
    JsonWriter writer(160 + 3 * (original.size() + translation.size()));
    write(writer);
    return writer.take();
}

std::optional<Caption> Caption::decode(const QByteArray& bytes) {
    return LessonReader::caption(bytes);
}

QJsonObject Caption::toJson() const {
    return QJsonDocument::fromJson(encode()).object();
}

std::optional<Caption> Caption::fromJson(const QJsonObject& object) {
    return fromJson(object, nullptr);
}

namespace {

// Keeps the earlier caption's text object when the new one is equal to it.
void share(std::optional<QString>& text, const std::optional<QString>& earlier) {
    // The assignment changes no value, only which implicitly shared QString buffer is held.
    if (text && earlier && *text == *earlier)
        text = earlier;
}

} // namespace

std::optional<Caption> Caption::fromJson(const QJsonObject& object, const Caption* previous) {
    std::optional<Caption> caption = decode(RecordJson::compact(object));
    if (caption && previous) {
        share(caption->engine, previous->engine);
        share(caption->sourceLanguage, previous->sourceLanguage);
        share(caption->targetLanguage, previous->targetLanguage);
    }
    return caption;
}

} // namespace parvane
