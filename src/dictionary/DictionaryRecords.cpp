/*
 * Converts dictionary entries and their senses to and from JSON, and answers small questions about
 * them. Reading is all or nothing: an entry reads its texts, then its senses through
 * `WordSense::fromJson`, then the two optional keys, and the first unfit value discards the whole
 * entry. Writing leaves out an absent optional, which reading takes back as absent.
 */
#include "dictionary/DictionaryRecords.h"

#include "dictionary/WordDatabase.h"

#include <QJsonArray>

namespace parvane {

QJsonObject WordSense::toJson() const {
    // JSON numbers are held as doubles here, so ids are exact up to 2^53.
    return QJsonObject{{QStringLiteral("id"), double(id)},
                       {QStringLiteral("part"), part},
                       {QStringLiteral("gloss"), gloss},
                       {QStringLiteral("examples"), QJsonArray::fromStringList(examples)}};
}

std::optional<WordSense> WordSense::fromJson(const QJsonObject& object) {
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue part = object.value(QStringLiteral("part"));
    const QJsonValue gloss = object.value(QStringLiteral("gloss"));
    const QJsonValue examples = object.value(QStringLiteral("examples"));
    if (!id.isDouble() || !part.isString() || !gloss.isString() || !examples.isArray())
        return std::nullopt;
    WordSense sense;
    sense.id = id.toInteger();
    sense.part = part.toString();
    sense.gloss = gloss.toString();
    for (const QJsonValue& example : examples.toArray()) {
        // One example that is not a string rejects the sense, and through
        // `VocabularyEntry::fromJson` the entry holding it.
        if (!example.isString())
            return std::nullopt;
        sense.examples.append(example.toString());
    }
    return sense;
}

// Phonetics, a CEDICT match or a glossary reference alone do not count, so an entry from `custom`
// gives false.
bool VocabularyEntry::hasDefinition() const {
    return !chinese.isEmpty() || !english.isEmpty() || !senses.isEmpty();
}

VocabularyEntry VocabularyEntry::custom(const QString& word) {
    VocabularyEntry entry;
    entry.word = word;
    return entry;
}

// An empty reference still gives a value, an empty QUrl, so callers must tell that apart from
// none.
std::optional<QUrl> VocabularyEntry::glossaryAddress() const {
    if (!glossaryReference)
        return std::nullopt;
    return QUrl(*glossaryReference, QUrl::StrictMode);
}

QJsonObject VocabularyEntry::toJson() const {
    QJsonArray senseArray;
    for (const WordSense& sense : senses)
        senseArray.append(sense.toJson());
    QJsonObject object{{QStringLiteral("word"), word},
                       {QStringLiteral("phonetic"), phonetic},
                       {QStringLiteral("chinese"), chinese},
                       {QStringLiteral("english"), english},
                       {QStringLiteral("senses"), senseArray}};
    // Tests presence, not content: a match that is present but empty is still written, and reads
    // back as present.
    if (cedictMatch)
        object.insert(QStringLiteral("cedictMatch"), *cedictMatch);
    if (glossaryReference)
        object.insert(QStringLiteral("glossaryReference"), *glossaryReference);
    return object;
}

std::optional<VocabularyEntry> VocabularyEntry::fromJson(const QJsonObject& object) {
    VocabularyEntry entry;
    // Pairs each required key with the field it fills, so the four share one check. The pointers
    // aim into the local `entry`, which therefore has to outlive the table.
    const struct {
        const char16_t* key;
        QString* field;
    } texts[] = {{u"word", &entry.word},
                 {u"phonetic", &entry.phonetic},
                 {u"chinese", &entry.chinese},
                 {u"english", &entry.english}};
    for (const auto& text : texts) {
        const QJsonValue value = object.value(QString::fromUtf16(text.key));
        if (!value.isString())
            return std::nullopt;
        *text.field = value.toString();
    }
    const QJsonValue senses = object.value(QStringLiteral("senses"));
    if (!senses.isArray())
        return std::nullopt;
    for (const QJsonValue& value : senses.toArray()) {
        if (!value.isObject())
            return std::nullopt;
        std::optional<WordSense> sense = WordSense::fromJson(value.toObject());
        if (!sense)
            return std::nullopt;
        entry.senses.append(*sense);
    }
    const QJsonValue match = object.value(QStringLiteral("cedictMatch"));
    // Both a missing key and an explicit null leave the match absent; a number or any other type
    // fails the entry.
    if (!match.isUndefined() && !match.isNull()) {
        if (!match.isString())
            return std::nullopt;
        entry.cedictMatch = match.toString();
    }
    const QJsonValue reference = object.value(QStringLiteral("glossaryReference"));
    if (!reference.isUndefined() && !reference.isNull()) {
        if (!reference.isString())
            return std::nullopt;
        // A glossary term without reference text is written as the empty string.
        const QUrl url(reference.toString(), QUrl::StrictMode);
        // An empty QUrl counts as invalid, so without the second test an entry with an empty
        // reference would be refused.
        if (!url.isValid() && !reference.toString().isEmpty())
            return std::nullopt;
        entry.glossaryReference = reference.toString();
    }
    return entry;
}

// Worked out from `word` on each call, so it follows any change to `word`.
QString ReverseWord::id() const {
    return WordDatabase::key(word);
}

} // namespace parvane
