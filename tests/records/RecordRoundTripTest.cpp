// Random lessons written by our writer and read back by our reader, with Qt's JSON parser as an
// independent judge of the text in between; and texts that must survive exactly.
#include "RecordTestSupport.h"
#include "RecordTextChecks.h"
#include "records/JsonReader.h"
#include "records/Lesson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>

using namespace parvane;
using namespace parvane::support;

namespace {

// Texts made of the characters that matter to a JSON writer, with now and then a lone
// surrogate; both readers must give them back unchanged.
QString randomText(std::mt19937& random, int maxLength) {
    // The draw below runs from 0 to 20, and 0 to 17 index this table, so its 18 entries and the
    // bound in `pick < 18` have to change together.
    static const char16_t pool[] = {u'a', u'Z', u'0', u' ', u'"',   u'\\',  u'/',   u'\n',  u'\t',
                                    0x01, 0x1F, 0x7F, 0xE9, 0x2028, 0x5149, 0x3002, 0xFFFD, 0xFFFF};
    const int length = std::uniform_int_distribution<int>(0, maxLength)(random);
    QString text;
    for (int i = 0; i < length; ++i) {
        const int pick = std::uniform_int_distribution<int>(0, 20)(random);
        if (pick < 18) {
            text.append(QChar(pool[pick]));
        } else if (pick == 18) { // a character beyond the BMP
            const char32_t scalar =
                std::uniform_int_distribution<char32_t>(0x10000, 0x10FFFF)(random);
            // One draw adds two UTF-16 units here, a surrogate pair, so a text can be up to twice
            // maxLength units long.
            text.append(QString::fromUcs4(&scalar, 1));
        } else if (pick == 19) {
            // A lone surrogate has no UTF-8 form, yet the round-trip test demands valid UTF-8 from
            // the writer, so these draws show whether it finds another way to write one.
            text.append(
                QChar(char16_t(std::uniform_int_distribution<int>(0xD800, 0xDFFF)(random))));
        } else {
            // The range ends below the surrogates, so U+FEFF can't come from here, nor from the
            // pool. Qt's parser would drop it at the start of a text, and the comparison with Qt
            // would then fail.
            text.append(QChar(char16_t(std::uniform_int_distribution<int>(0x20, 0xD7FF)(random))));
        }
    }
    return text;
}

// Dates come in four kinds: any fraction in a wide range, whole numbers, eighths and random bit
// patterns. The test compares the doubles with ==, so the digits in the text must lead back to an
// equal value.
double randomDate(std::mt19937& random) {
    std::uniform_int_distribution<int> kind(0, 3);
    switch (kind(random)) {
    case 0:
        return std::uniform_real_distribution<double>(-1e9, 2e9)(random);
    case 1:
        return double(std::uniform_int_distribution<int>(-1000000, 1000000000)(random));
    case 2:
        // Eighths are exact in binary: a draw of 5 gives 0.625, with a short decimal form.
        return std::uniform_int_distribution<int>(0, 1000)(random) / 8.0;
    default:
        for (;;) {
            // The high half is drawn in its own statement because the two operands of | have no
            // fixed order of evaluation. The 64-bit type also leaves room for the shift by 32.
            const std::uint64_t high = random();
            const double value = std::bit_cast<double>(high << 32 | random());
            // A pattern whose exponent bits are all ones is an infinity or a NaN, about one in
            // 2048. JSON has no number for these, so the loop draws again.
            if (std::isfinite(value))
                return value;
        }
    }
}

// Absent about one time in three. A present text may still have length 0, so unset and empty both
// occur and have to stay distinct.
std::optional<QString> maybeText(std::mt19937& random) {
    if (random() % 3 == 0)
        return std::nullopt;
    return randomText(random, 8);
}

// The texts, dates and counts follow the generator, but the ids come from createUuid() and differ
// on each run. A failing round can be repeated with the same contents, not with the same ids.
Lesson randomLesson(std::mt19937& random) {
    Lesson lesson;
    // About one lesson in 50 has the null id, roughly eight in 400 rounds.
    lesson.id = random() % 50 == 0 ? QUuid() : QUuid::createUuid();
    lesson.date = Date{randomDate(random)};
    lesson.name = randomText(random, 20);
    lesson.direction = randomText(random, 12);
    const int count = std::uniform_int_distribution<int>(0, 12)(random);
    for (int i = 0; i < count; ++i) {
        Caption held;
        held.id = QUuid::createUuid();
        held.time = Date{randomDate(random)};
        held.original = randomText(random, 60);
        held.translation = randomText(random, 30);
        // Drawn without regard to held.time, so an end time can be earlier than the time itself.
        if (random() % 2)
            held.endTime = Date{randomDate(random)};
        // 0 gives microphone, 1 gives playback, and 2 leaves the source unset.
        if (const auto pick = random() % 3; pick < 2)
            held.source = pick ? CaptionSource::playback : CaptionSource::microphone;
        held.engine = maybeText(random);
        held.sourceLanguage = maybeText(random);
        held.targetLanguage = maybeText(random);
        lesson.captions.append(held);
    }
    if (random() % 2)
        lesson.deletedAt = Date{randomDate(random)};
    if (random() % 3 == 0) {
        // Braces evaluate their items from left to right, so the two texts take their draws in a
        // fixed order.
        SummaryReport report{randomText(random, 10), randomText(random, 30), {}};
        const int sections = std::uniform_int_distribution<int>(0, 3)(random);
        for (int s = 0; s < sections; ++s) {
            SummaryReport::Section section{randomText(random, 10), {}};
            const int points = std::uniform_int_distribution<int>(0, 3)(random);
            for (int p = 0; p < points; ++p)
                section.points.append(randomText(random, 20));
            report.sections.append(section);
        }
        lesson.summary = report;
    }
    lesson.sourceLanguage = maybeText(random);
    lesson.targetLanguage = maybeText(random);
    return lesson;
}

} // namespace

TEST(RecordText, RandomLessonsRoundTripAndQtReadsTheSameText) {
    std::mt19937 random(1101);
    for (int round = 0; round < 400; ++round) {
        const Lesson lesson = randomLesson(random);
        const QByteArray bytes = lesson.encode();
        ASSERT_TRUE(validUtf8(bytes)) << round;
        const std::optional<Lesson> read = Lesson::decode(bytes);
        ASSERT_TRUE(read) << round << ": " << bytes.toStdString();
        expectSameLesson(*read, lesson);
        EXPECT_EQ(read->encode(), bytes) << round;

        // The same content by Qt's parser.
        QJsonParseError error;
        // On a parse error the document is null and object() is empty, so the error is asserted
        // before a value is looked up.
        const QJsonObject object = QJsonDocument::fromJson(bytes, &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << round << ": " << bytes.toStdString();
        EXPECT_EQ(object.value("id").toString(), uuidString(lesson.id));
        EXPECT_EQ(object.value("name").toString(), lesson.name);
        EXPECT_EQ(object.value("date").toDouble(), lesson.date.seconds);
        // An unset optional must leave its key out altogether: contains() is true for a key
        // written as null.
        EXPECT_EQ(object.contains("deletedAt"), lesson.deletedAt.has_value());
        EXPECT_EQ(object.contains("summary"), lesson.summary.has_value());
        EXPECT_EQ(object.contains("targetLanguage"), lesson.targetLanguage.has_value());
        const QJsonArray captions = object.value("captions").toArray();
        // The loop below indexes the lesson's captions by the parsed count, so a difference in
        // size has to end the test here.
        ASSERT_EQ(captions.size(), lesson.captions.size());
        for (qsizetype i = 0; i < captions.size(); ++i) {
            const QJsonObject caption = captions[i].toObject();
            const Caption& held = lesson.captions[i];
            EXPECT_EQ(caption.value("original").toString(), held.original);
            EXPECT_EQ(caption.value("translation").toString(), held.translation);
            EXPECT_EQ(caption.value("time").toDouble(), held.time.seconds);
            EXPECT_EQ(caption.contains("source"), held.source.has_value());
            EXPECT_EQ(caption.contains("engine"), held.engine.has_value());
            if (held.engine) {
                EXPECT_EQ(caption.value("engine").toString(), *held.engine);
            }
        }
        // And the converters to and from Qt's objects agree with the text.
        const std::optional<Lesson> viaObject = Lesson::fromJson(lesson.toJson());
        ASSERT_TRUE(viaObject) << round;
        expectSameLesson(*viaObject, lesson);
    }
}

TEST(RecordText, ATextStartingWithAByteOrderMarkCharacterKeepsIt) {
    // Qt's parser drops a leading U+FEFF from every text; ours keeps the text as written.
    const QString text = units({0xFEFF, u'a', 0xFEFF});
    const std::optional<Caption> read = Caption::decode(caption(text, Date{1}).encode());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->original, text);
}

// isSharedWith() is true only for strings using the same storage, which an equality check can't
// show. Captions 0 and 2 aren't neighbours, so sharing with the previous caption alone isn't what
// is checked.
TEST(RecordText, CaptionsOfALessonShareTheirRepeatedCodes) {
    Lesson lesson = support::lesson(QStringLiteral("x"), Date{1});
    lesson.sourceLanguage = QStringLiteral("en-GB");
    for (int i = 0; i < 3; ++i) {
        Caption held = caption(QStringLiteral("a"), Date{double(i)});
        held.engine = QStringLiteral("local");
        held.sourceLanguage = QStringLiteral("en-GB");
        lesson.captions.append(held);
    }
    const std::optional<Lesson> read = Lesson::decode(lesson.encode());
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->captions[0].engine->isSharedWith(*read->captions[2].engine));
    EXPECT_TRUE(read->captions[1].sourceLanguage->isSharedWith(*read->sourceLanguage));
}
