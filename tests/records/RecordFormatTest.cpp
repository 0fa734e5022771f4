// The lesson record file: exact keys, the date encoding, and which files are unreadable.
#include "RecordTestSupport.h"
#include "audio/CaptionError.h"
#include "language/Direction.h"
#include "records/CaptionSource.h"
#include "records/Lesson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace parvane;
using namespace parvane::support;

namespace {

// Pins down the JSON form of captions and lessons, then the raw values, labels and error texts
// that go with them. The record tests build a value with fullLesson or the shared helpers and
// encode it, then either inspect the parsed JSON directly or decode it and compare. Key lists are
// sorted on both sides through keysOf and sorted, so a comparison checks the exact set of keys and
// ignores their order. The last tests switch the interface language with a scope object and expect
// Chinese text outside it.
QStringList keysOf(const QJsonObject& object) {
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

// Works on its own copy, so a test can list the expected keys in reading order straight in the
// call.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// Fills each optional that the key and round-trip tests look for, in the lesson and in its first
// caption. A new optional field belongs here too, or those tests won't exercise it.
Lesson fullLesson() {
    Caption first;
    // Given in lower case on purpose: the key test expects the upper-case form, which shows that
    // the writer converts it.
    first.id = QUuid::fromString(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    // A double of this size has steps of 2^-23, about 0.00000012 s, so the fraction survives well
    // past milliseconds. A writer that rounded to .123 would be caught by the round-trip test.
    first.time = Date{795000000.123456789};
    first.original = QStringLiteral("Photosynthesis needs light.");
    first.translation = QStringLiteral("光合作用需要光。");
    first.endTime = Date{795000003.987654321};
    first.source = CaptionSource::playback;
    first.engine = QStringLiteral("professional");
    first.sourceLanguage = QStringLiteral("en-GB");
    first.targetLanguage = QStringLiteral("zh-Hans-CN");

    Lesson lesson;
    lesson.id = QUuid::fromString(QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"));
    lesson.date = Date{795000000.123456789};
    lesson.name = QStringLiteral("Biology");
    lesson.direction = QStringLiteral("英式英语 → 简体中文");
    lesson.captions = {first, caption(QStringLiteral("Chlorophyll is green."), Date{795000010.5})};
    lesson.deletedAt = Date{795100000.25};
    lesson.summary = SummaryReport{
        QStringLiteral("T"), QStringLiteral("O"), {{QStringLiteral("H"), {QStringLiteral("p")}}}};
    lesson.sourceLanguage = QStringLiteral("en-GB");
    lesson.targetLanguage = QStringLiteral("zh-Hans-CN");
    return lesson;
}

} // namespace

TEST(CaptionRecord, WritesOnlyTheFourRequiredKeysWhenOptionalsAreAbsent) {
    // The empty QString is the translation. It is a required field, so its key must be written
    // even with no text in it.
    Caption bare = caption(QStringLiteral("Hello"), Date{12.5}, QString());
    const QJsonObject object = bare.toJson();
    EXPECT_EQ(keysOf(object), sorted({"id", "time", "original", "translation"}));
    EXPECT_EQ(object.value("id").toString(), uuidString(bare.id));
    // Compares the id with its own upper-case form, so the check holds even if uuidString changes
    // its letter case.
    EXPECT_EQ(object.value("id").toString(), object.value("id").toString().toUpper());
    EXPECT_TRUE(object.value("time").isDouble());
    // A missing key would also give an empty string here. It is the key list above that proves the
    // key is present.
    EXPECT_EQ(object.value("translation").toString(), QString());
}

TEST(CaptionRecord, MakeGivesAFreshIdAndTheCurrentTime) {
    const Date before = Date::now();
    // Both captions get the same text, so a difference between their ids can come only from the id
    // generation.
    const Caption a = Caption::make(QStringLiteral("a"), QStringLiteral("b"));
    const Caption b = Caption::make(QStringLiteral("a"), QStringLiteral("b"));
    EXPECT_FALSE(a.id.isNull());
    EXPECT_NE(a.id, b.id);
    // The time is bracketed by two clock readings, since the exact moment of the call can't be
    // known.
    EXPECT_GE(a.time, before);
    EXPECT_LE(a.time, Date::now());
}

TEST(CaptionRecord, EqualOnlyWhenEveryFieldIsEqual) {
    Caption a = caption(QStringLiteral("x"), Date{1}, QStringLiteral("one"));
    Caption b = a;
    EXPECT_EQ(a, b);
    b.translation = QStringLiteral("two");
    EXPECT_NE(a, b);
    // Starts again from a, so that the engine is the only difference in the second comparison.
    b = a;
    b.engine = QStringLiteral("local");
    EXPECT_NE(a, b);
}

TEST(LessonRecord, WritesExactlyTheDesignedKeys) {
    const Lesson lesson = fullLesson();
    // Parsed with Qt and not with Lesson::decode, so a mistake shared by writer and reader can't
    // hide.
    const QJsonObject object = QJsonDocument::fromJson(lesson.encode()).object();
    EXPECT_EQ(keysOf(object), sorted({"id", "date", "name", "direction", "captions", "deletedAt",
                                      "summary", "sourceLanguage", "targetLanguage"}));
    const QJsonObject first = object.value("captions").toArray().at(0).toObject();
    EXPECT_EQ(keysOf(first), sorted({"id", "time", "original", "translation", "endTime", "source",
                                     "engine", "sourceLanguage", "targetLanguage"}));
    EXPECT_EQ(first.value("id").toString(), QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    EXPECT_EQ(first.value("source").toString(), QStringLiteral("playback"));
    EXPECT_EQ(keysOf(object.value("summary").toObject()),
              sorted({"title", "overview", "sections"}));
    EXPECT_EQ(object.value("id").toString(),
              QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"));
}

TEST(LessonRecord, OutputIsCompactAndLeavesAbsentOptionalsOut) {
    const Lesson empty = lesson(QStringLiteral("未排课"), Date{0});
    const QByteArray bytes = empty.encode();
    // These searches cover the whole output, string values included, so the lesson used here must
    // not hold a line break, a colon with a space, or the word null in its texts.
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_FALSE(bytes.contains(": "));
    EXPECT_FALSE(bytes.contains("null"));
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    EXPECT_EQ(keysOf(object), sorted({"id", "date", "name", "direction", "captions"}));
    EXPECT_TRUE(object.value("captions").isArray());
    EXPECT_TRUE(object.value("captions").toArray().isEmpty());
}

TEST(LessonRecord, RoundTripsEveryFieldAndEveryDateBitForBit) {
    const Lesson original = fullLesson();
    const std::optional<Lesson> read = Lesson::decode(original.encode());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->id, original.id);
    EXPECT_EQ(read->name, original.name);
    EXPECT_EQ(read->direction, original.direction);
    EXPECT_EQ(read->captions, original.captions);
    EXPECT_EQ(read->summary, original.summary);
    EXPECT_EQ(read->sourceLanguage, original.sourceLanguage);
    EXPECT_EQ(read->targetLanguage, original.targetLanguage);
    // Exactly the same doubles, not values rounded to milliseconds.
    EXPECT_EQ(read->date.seconds, 795000000.123456789);
    EXPECT_EQ(read->deletedAt->seconds, 795100000.25);
    EXPECT_EQ(read->captions[0].endTime->seconds, 795000003.987654321);
    // Encoding again must give the same bytes, which also covers anything written but not compared
    // field by field above.
    EXPECT_EQ(read->encode(), original.encode());
}

TEST(LessonRecord, DatesAreSecondsSinceTheStartOf2001) {
    // The reference moment is midnight in UTC. Midnight in a zone eight hours ahead would come out
    // as -28800 instead of 0.
    const Date start =
        Date::fromDateTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()));
    EXPECT_EQ(start.seconds, 0.0);
    Lesson atStart = lesson(QStringLiteral("x"), start);
    EXPECT_EQ(QJsonDocument::fromJson(atStart.encode()).object().value("date").toDouble(), 0.0);
    // Unix time 1 000 000 000 (2001-09-09 01:46:40 UTC) is 21 692 800 s after the reference date.
    atStart.date = Date::fromUnix(1000000000.0);
    // The start of 2001 is 978 307 200 in Unix time, and 1 000 000 000 - 978 307 200 = 21 692 800.
    EXPECT_EQ(QJsonDocument::fromJson(atStart.encode()).object().value("date").toDouble(),
              21692800.0);
    // Dates before 2001 are negative and survive too.
    atStart.date = Date{-86400.75};
    // This is 2000-12-30 23:59:59.25 UTC: one day and three quarters of a second before the
    // reference date.
    EXPECT_EQ(Lesson::decode(atStart.encode())->date.seconds, -86400.75);
}

TEST(LessonRecord, ReadsAnyKeyOrderLowerCaseIdsNullOptionalsAndDropsUnknownKeys) {
    const QByteArray text = R"({"captions":[{"translation":"","original":"Hi","time":3,
        "id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","engine":"someday","source":null,
        "endTime":null}],"direction":"普通话 → 英语","name":"Maths","date":1.5,
        "id":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d","deletedAt":null,"summary":null,
        "colour":"blue"})";
    const std::optional<Lesson> read = Lesson::decode(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->date.seconds, 1.5);
    EXPECT_FALSE(read->deletedAt);
    EXPECT_FALSE(read->summary);
    ASSERT_EQ(read->captions.size(), 1);
    // The engine is free text, so a value nobody has listed is kept. The source is a closed set,
    // and the next test shows an unknown one making the file unreadable.
    EXPECT_EQ(read->captions[0].engine, QStringLiteral("someday"));
    EXPECT_FALSE(read->captions[0].source);
    EXPECT_FALSE(read->captions[0].endTime);
    // Unknown keys are not carried along: reading a file and writing it back loses them.
    const QByteArray written = read->encode();
    EXPECT_FALSE(written.contains("colour"));
    EXPECT_TRUE(written.contains("\"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\""));
    EXPECT_TRUE(written.contains("\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\""));
}

TEST(LessonRecord, AFileWithOneBadFieldIsUnreadableAsAWhole) {
    // The smallest readable lesson, with required keys only. Each case below changes one spot in
    // it.
    const QString good =
        R"({"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","date":1,"name":"n","direction":"d",)"
        R"("captions":[{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","time":2,"original":"o",)"
        R"("translation":"t"}]})";
    // If this text were not readable to begin with, all the refusals below would pass for the
    // wrong reason.
    ASSERT_TRUE(Lesson::decode(good.toUtf8()));
    struct Case {
        const char* what;
        QString from;
        QString to;
    };
    // Each replacement leaves well-formed JSON, so the refusal comes from the field and not from
    // the parser. That is why removed keys take a comma with them, and why the case with captions
    // as text moves the real array under "old": the result is "captions":"none","old":[...]. The
    // malformed UUID is one digit short, with 11 in its last group instead of 12.
    const Case cases[] = {
        {"no captions key",
         R"(,"captions":[{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","time":2,"original":"o","translation":"t"}])",
         ""},
        {"no id", R"("id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D",)", ""},
        {"id not a UUID", "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D",
         "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4"},
        {"id as a number", R"("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D")", "7"},
        {"date as text", R"("date":1)", R"("date":"1")"},
        {"null name", R"("name":"n")", R"("name":null)"},
        {"captions not an array", R"("captions":[)", R"("captions":"none","old":[)"},
        {"caption without translation", R"(,"translation":"t")", ""},
        {"caption time as boolean", R"("time":2)", R"("time":true)"},
        {"unknown source", R"("translation":"t")", R"("translation":"t","source":"camera")"},
        {"source as a number", R"("translation":"t")", R"("translation":"t","source":1)"},
        {"engine as a number", R"("translation":"t")", R"("translation":"t","engine":2)"},
        {"deletedAt as text", R"("date":1)", R"("date":1,"deletedAt":"yesterday")"},
        {"summary without overview", R"("date":1)",
         R"("date":1,"summary":{"title":"t","sections":[]})"},
        {"summary point as a number", R"("date":1)",
         R"("date":1,"summary":{"title":"t","overview":"o","sections":[{"heading":"h","points":[1]}]})"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that faults don't add up.
        QString text = good;
        // A pattern that no longer matches would change nothing, and the failure would then
        // wrongly point at the decoder.
        ASSERT_TRUE(text.contains(c.from)) << c.what;
        text.replace(c.from, c.to);
        EXPECT_FALSE(Lesson::decode(text.toUtf8())) << c.what;
    }
    // Three refusals before any field is looked at: broken JSON, valid JSON that is an array and
    // not an object, and no bytes at all.
    EXPECT_FALSE(Lesson::decode("{not json"));
    EXPECT_FALSE(Lesson::decode("[]"));
    EXPECT_FALSE(Lesson::decode(""));
}

TEST(LessonRecord, ALessonUnderTheAllZeroIdStillReadsBack) {
    Lesson zero = lesson(QStringLiteral("x"), Date{1}, {caption("a", Date{1})});
    // QUuid gives this same null value for text it can't parse, so the reader can't take a null id
    // alone as the sign of a bad one.
    zero.id = QUuid();
    zero.captions[0].id = QUuid();
    const std::optional<Lesson> read = Lesson::decode(zero.encode());
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->id.isNull());
    EXPECT_EQ(Lesson::fileName(read->id),
              QStringLiteral("00000000-0000-0000-0000-000000000000.json"));
}

TEST(CaptionSourceValues, RawValuesLabelsAndIcons) {
    EXPECT_EQ(rawValue(CaptionSource::microphone), QStringLiteral("microphone"));
    EXPECT_EQ(rawValue(CaptionSource::playback), QStringLiteral("playback"));
    EXPECT_EQ(captionSourceFromRaw(QStringLiteral("playback")), CaptionSource::playback);
    // Raw values match by exact case, as they are file data and not text for people.
    EXPECT_FALSE(captionSourceFromRaw(QStringLiteral("Playback")));
    EXPECT_EQ(icon(CaptionSource::microphone), QStringLiteral("mic"));
    EXPECT_EQ(icon(CaptionSource::playback), QStringLiteral("speaker.wave.2"));
    EXPECT_EQ(label(CaptionSource::microphone), QStringLiteral("麦克风"));
    // From here to the end of the test labels are in English. The label check above has to come
    // before it.
    InterfaceLanguageScope english("en-GB");
    EXPECT_EQ(label(CaptionSource::playback), QStringLiteral("Computer audio"));
}

TEST(DirectionValues, LabelsReadBackOnlyWhenExact) {
    EXPECT_EQ(directionFromRaw(QStringLiteral("英式英语 → 简体中文")), Direction::english);
    EXPECT_EQ(directionFromRaw(QStringLiteral("普通话 → 英语")), Direction::mandarin);
    EXPECT_EQ(directionFromRaw(QStringLiteral("英式英语 → 繁体中文")),
              Direction::englishTraditional);
    EXPECT_EQ(directionFromRaw(QStringLiteral("繁体中文 → 英式英语")),
              Direction::traditionalEnglish);
    // The same words without the spaces around the arrow are not a stored label, so nothing comes
    // back.
    EXPECT_FALSE(directionFromRaw(QStringLiteral("英式英语→简体中文")));
    EXPECT_TRUE(fromEnglish(Direction::english));
    EXPECT_TRUE(fromEnglish(Direction::englishTraditional));
    EXPECT_FALSE(fromEnglish(Direction::mandarin));
    EXPECT_FALSE(fromEnglish(Direction::traditionalEnglish));
}

TEST(CaptionErrorText, ChosenWhenDescribed) {
    // Both errors are made before any language is set, so the texts below can differ only if
    // description() picks the wording when called.
    const CaptionError format = CaptionError::format();
    const CaptionError message = CaptionError::message(QStringLiteral("Relay said no"));
    EXPECT_EQ(format.description(), QStringLiteral("无法读取或转换音频。请检查麦克风设置。"));
    {
        // The inner block ends the English scope before the traditional Chinese one opens.
        InterfaceLanguageScope english("en-GB");
        EXPECT_EQ(
            format.description(),
            QStringLiteral("Couldn’t read or convert the audio. Check your microphone settings."));
        EXPECT_EQ(message.description(), QStringLiteral("Relay said no"));
    }
    InterfaceLanguageScope traditional("zh-Hant");
    // A message carries its text as given, so it reads the same in each language, unlike the
    // format error.
    EXPECT_EQ(message.description(), QStringLiteral("Relay said no"));
    EXPECT_EQ(format.description(), QStringLiteral("無法讀取或轉換音訊。請檢查麥克風設定。"));
}
