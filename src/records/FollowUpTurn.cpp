/*
 * Turns follow-up turns and their web sources into JSON objects and back. Reading takes the fields
 * of an object through one reader and asks ok() once afterwards, so a half-read value is never
 * returned. The turn holds its citations as nested objects, which are written and read by the
 * citation's own pair of methods.
 */
#include "records/FollowUpTurn.h"

#include "records/RecordJson.h"

#include <QJsonArray>

namespace parvane {

QJsonObject FollowUpCitation::toJson() const {
    QJsonObject object;
    object.insert(QLatin1String("url"), url);
    object.insert(QLatin1String("title"), title);
    return object;
}

std::optional<FollowUpCitation> FollowUpCitation::fromJson(const QJsonObject& object) {
    RecordJson::Reader reader(object);
    FollowUpCitation citation;
    citation.url = reader.string(QLatin1String("url"));
    citation.title = reader.string(QLatin1String("title"));
    if (!reader.ok() || !citation.address().isValid())
        return std::nullopt;
    return citation;
}

// Makes the real round trip, so the test for storing a citation cannot drift from the rule for
// reading one. An address that strict parsing refuses gives nullopt in fromJson and therefore
// false here.
bool FollowUpCitation::readsBack() const {
    const std::optional<FollowUpCitation> read = fromJson(toJson());
    return read && *read == *this;
}

QJsonObject FollowUpTurn::toJson() const {
    QJsonArray sources;
    for (const FollowUpCitation& citation : citations)
        sources.append(citation.toJson());
    QJsonObject object;
    object.insert(QLatin1String("id"), RecordJson::value(id));
    object.insert(QLatin1String("question"), question);
    object.insert(QLatin1String("answer"), answer);
    object.insert(QLatin1String("citations"), sources);
    if (sentAt)
        object.insert(QLatin1String("sentAt"), RecordJson::value(*sentAt));
    return object;
}

std::optional<FollowUpTurn> FollowUpTurn::fromJson(const QJsonObject& object) {
    RecordJson::Reader reader(object);
    FollowUpTurn turn;
    turn.id = reader.uuid(QLatin1String("id"));
    turn.question = reader.string(QLatin1String("question"));
    turn.answer = reader.string(QLatin1String("answer"));
    const QJsonArray sources = reader.array(QLatin1String("citations"));
    turn.sentAt = reader.optionalDate(QLatin1String("sentAt"));
    // A failed field ends the read before the citations are looked at. Past this point a bad
    // source costs just itself: of three sources with a number in second place, the first and
    // third are kept, in that order.
    if (!reader.ok())
        return std::nullopt;
    for (const QJsonValue& value : sources) {
        std::optional<FollowUpCitation> citation =
            value.isObject() ? FollowUpCitation::fromJson(value.toObject()) : std::nullopt;
        if (citation)
            turn.citations.append(std::move(*citation));
    }
    return turn;
}

} // namespace parvane
