/*
 * Writes chat requests as JSON and decodes the service's events and status. Decoding is all or
 * nothing: a known field of the wrong type rejects the whole value, while unknown keys are
 * ignored. Summary events go through a full JSON document and the `Fields` reader. Stream events
 * first try a flat reader and fall back to that same path, so both ways have to accept the same
 * types.
 */
#include "ai/AIRecords.h"

#include "ai/FlatJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <cmath>

namespace parvane {
namespace {

// Gives none for malformed or empty input and for JSON whose top level is not an object, such as
// an array.
std::optional<QJsonObject> parseObject(QByteArrayView json) {
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(json.data(), json.size()), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// Reads optional fields: missing or null is none; another type fails the whole event.
class Fields {
public:
    // Keeps a reference only, so the object must outlive the reader.
    explicit Fields(const QJsonObject& object) : object_(object) {}
    bool ok() const { return ok_; }

    std::optional<QString> text(QLatin1StringView key) {
        const QJsonValue value = object_.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isString()) {
            // An empty result alone cannot tell a missing field from a bad one. The flag stays
            // false once cleared, so a caller can read all its fields and ask `ok()` once at the
            // end.
            ok_ = false;
            return std::nullopt;
        }
        return value.toString();
    }
    std::optional<bool> boolean(QLatin1StringView key) {
        const QJsonValue value = object_.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isBool()) {
            ok_ = false;
            return std::nullopt;
        }
        return value.toBool();
    }
    std::optional<qint64> integer(QLatin1StringView key) {
        const QJsonValue value = object_.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        const double number = value.toDouble(std::nan(""));
        // JSON numbers arrive as doubles. The bound lies just below 2^53 (about 9.007e15), up to
        // which a double holds every whole number exactly. So 3.0 gives 3 and -1 passes, while 3.5
        // and 1e16 fail the event.
        if (!value.isDouble() || !std::isfinite(number) || number != std::trunc(number) ||
            std::fabs(number) > 9.0e15) {
            ok_ = false;
            return std::nullopt;
        }
        return qint64(number);
    }
    std::optional<QJsonArray> array(QLatin1StringView key) {
        const QJsonValue value = object_.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isArray()) {
            ok_ = false;
            return std::nullopt;
        }
        return value.toArray();
    }

private:
    const QJsonObject& object_;
    bool ok_ = true;
};

} // namespace

QJsonObject AIMessage::toJson() const {
    return QJsonObject{{QStringLiteral("role"), role}, {QStringLiteral("content"), content}};
}

QByteArray ChatRequest::encode() const {
    QJsonArray encoded;
    for (const AIMessage& message : messages)
        encoded.append(message.toJson());
    // The flags are written even when false, so the service never has to assume a default.
    const QJsonObject body{{QStringLiteral("messages"), encoded},
                           {QStringLiteral("json_mode"), json_mode},
                           {QStringLiteral("web"), web},
                           {QStringLiteral("kind"), kind}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// {"completed":2,"total":5,"stage":null} gives the two numbers and no stage; {"completed":"2"}
// gives none, as text is not taken for a number. An empty object decodes to an event with nothing
// set.
std::optional<SummaryEvent> SummaryEvent::decode(QByteArrayView json) {
    const std::optional<QJsonObject> object = parseObject(json);
    if (!object)
        return std::nullopt;
    Fields fields(*object);
    SummaryEvent event;
    event.stage = fields.text(QLatin1String("stage"));
    event.completed = fields.integer(QLatin1String("completed"));
    event.total = fields.integer(QLatin1String("total"));
    event.done = fields.boolean(QLatin1String("done"));
    event.content = fields.text(QLatin1String("content"));
    event.error = fields.text(QLatin1String("error"));
    if (!fields.ok())
        return std::nullopt;
    return event;
}

std::optional<StreamEvent> StreamEvent::decode(QByteArrayView json) {
    // Most events are one piece of text: read those without building a JSON document.
    {
        StreamEvent quick;
        bool typesOk = true;
        // Follows the rule of `Fields::text`: null leaves the field unset and another type fails
        // the event.
        auto text = [&](std::optional<QString>& out, FlatJson::Value& value) {
            if (value.kind == FlatJson::Value::Kind::text)
                out = std::move(value.text);
            else if (value.kind != FlatJson::Value::Kind::null)
                typesOk = false;
        };
        const FlatJson::Outcome outcome =
            FlatJson::read(json, [&](QByteArrayView key, FlatJson::Value& value) {
                if (key == "delta") {
                    text(quick.delta, value);
                } else if (key == "error") {
                    text(quick.error, value);
                } else if (key == "done") {
                    // Only a real boolean sets `done`; a 1 or "true" fails the event, as
                    // `Fields::boolean` does on the slower path.
                    if (value.kind == FlatJson::Value::Kind::boolean)
                        quick.done = value.flag;
                    else if (value.kind != FlatJson::Value::Kind::null)
                        typesOk = false;
                } else if (key == "citations" && value.kind != FlatJson::Value::Kind::null) {
                    // A citations value other than null needs the document path, which alone
                    // builds the list; if the flat reader still completes, the event is rejected.
                    typesOk = false;
                }
            });
        // On any other outcome `quick` may be half filled, so it is dropped and the same bytes are
        // parsed from the start.
        if (outcome == FlatJson::Outcome::read)
            return typesOk ? std::optional<StreamEvent>(std::move(quick)) : std::nullopt;
    }
    const std::optional<QJsonObject> object = parseObject(json);
    if (!object)
        return std::nullopt;
    Fields fields(*object);
    StreamEvent event;
    event.delta = fields.text(QLatin1String("delta"));
    event.done = fields.boolean(QLatin1String("done"));
    event.error = fields.text(QLatin1String("error"));
    const std::optional<QJsonArray> citations = fields.array(QLatin1String("citations"));
    // Checked before the sources are looked at, so a bad field elsewhere already ends the decoding
    // here.
    if (!fields.ok())
        return std::nullopt;
    if (citations) {
        QList<StreamCitation> sources;
        for (const QJsonValue& value : *citations) {
            const QJsonObject citation = value.toObject();
            const QJsonValue url = citation.value(QLatin1String("url"));
            const QJsonValue title = citation.value(QLatin1String("title"));
            // `toObject()` gives an empty object for an entry of another type, hence the test on
            // `value` itself. One entry without a text `url` and `title` rejects the whole event,
            // its `delta` included. Empty strings pass, and the kind of address is not checked
            // here.
            if (!value.isObject() || !url.isString() || !title.isString())
                return std::nullopt;
            sources.append(StreamCitation{url.toString(), title.toString()});
        }
        event.citations = std::move(sources);
    }
    return event;
}

// Stricter than the events: both fields are required, so {"available":true} or a null `web` gives
// none rather than a guessed false.
std::optional<AIStatus> AIStatus::fromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue available = object.value(QLatin1String("available"));
    const QJsonValue web = object.value(QLatin1String("web"));
    if (!available.isBool() || !web.isBool())
        return std::nullopt;
    return AIStatus{available.toBool(), web.toBool()};
}

} // namespace parvane
