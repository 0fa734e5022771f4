/*
 * Loads the notices of the dictionary sources from a bundled JSON resource, all or none: a missing
 * resource, malformed JSON or one incomplete item gives an empty list.
 */
#include "dictionary/DictionarySources.h"

#include "platform/Resources.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace parvane::DictionarySources {

QList<Notice> notices() {
    const std::optional<QByteArray> bytes =
        Resources::read(QStringLiteral("DictionarySources.json"));
    if (!bytes)
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    QList<Notice> result;
    for (const QJsonValue& value : document.array()) {
        const QJsonObject object = value.toObject();
        Notice notice{object.value("name").toString(), object.value("licence").toString(),
                      object.value("url").toString(), object.value("use").toString(),
                      object.value("text").toString()};
        // An item that is not an object reads as an empty one and so fails here too. Licence,
        // address and use may be empty without rejecting the list.
        if (notice.name.isEmpty() || notice.text.isEmpty())
            return {};
        result.append(notice);
    }
    return result;
}

} // namespace parvane::DictionarySources
