#pragma once

#include "platform/Date.h"
#include "records/CaptionSource.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>

namespace parvane {

class JsonWriter;

/// One confirmed bilingual sentence. Stored inside its lesson's file under exactly the keys
/// "id", "time", "original", "translation", "endTime", "source", "engine", "sourceLanguage" and
/// "targetLanguage"; absent optional fields are left out, never written as null.
struct Caption {
    QUuid id;            ///< identity of the sentence
    Date time;           ///< when the sentence began
    QString original;    ///< the recognised text in the spoken language
    QString translation; ///< the translated text; may be empty
    std::optional<Date> endTime;
    /// Absent in records made before sources were kept.
    std::optional<CaptionSource> source;
    /// "local" for the on-device engine, "professional" for the relay; any other text is kept.
    std::optional<QString> engine;
    std::optional<QString> sourceLanguage; ///< language code of `original` ("en", "en-GB")
    std::optional<QString> targetLanguage; ///< language code of `translation` ("zh")

    /// A new caption with a fresh random id that began now (by the current clock).
    static Caption make(QString original, QString translation);

    /// The compact JSON text of the caption object, as it stands in its lesson's file.
    QByteArray encode() const;
    /// Writes the caption object as the next value of `writer`.
    void write(JsonWriter& writer) const;
    /// The caption of one caption object's text; none when it is not JSON or breaks a rule of
    /// `fromJson`.
    static std::optional<Caption> decode(const QByteArray& bytes);

    /// The caption object as a JSON object (made from `encode()`).
    QJsonObject toJson() const;
    /// None when a required key is missing, a value has the wrong type, the id is not a UUID
    /// or "source" is neither "microphone" nor "playback". Other keys are ignored.
    static std::optional<Caption> fromJson(const QJsonObject& object);
    /// The same, sharing the engine and language texts of `previous` when they are equal, so a
    /// lesson's captions hold one copy of each instead of one per caption.
    static std::optional<Caption> fromJson(const QJsonObject& object, const Caption* previous);

    /// Equal only when all nine fields are equal.
    bool operator==(const Caption&) const = default;
};

} // namespace parvane
