// The text of a lesson file as our writer makes it and our reader takes it: escapes, dates,
// absent and null keys, unknown keys, malformed input and repeated keys.
// Qt's JSON parser serves as an independent judge of what the writer puts out.
#include "RecordTestSupport.h"
#include "RecordTextChecks.h"
#include "records/JsonReader.h"
#include "records/Lesson.h"
#include "records/SavedSummary.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <bit>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <random>

using namespace parvane;
using namespace parvane::support;

namespace {

// A valid lesson file with every key, to be broken in one place by the cases below.
const QString fullText =
    R"({"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","date":795000000.5,"name":"Biology",)"
    R"("direction":"英式英语 → 简体中文","captions":[{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",)"
    R"("time":795000001.25,"original":"Light.","translation":"光。","endTime":795000003,)"
    R"("source":"microphone","engine":"local","sourceLanguage":"en-GB","targetLanguage":"zh"}],)"
    R"("deletedAt":795100000,"summary":{"title":"T","overview":"O","sections":[{"heading":"H",)"
    R"("points":["p"]}]},"sourceLanguage":"en-GB","targetLanguage":"zh"})";

// Every text these tests read is also read the short way, which must agree.
std::optional<Lesson> decodeText(const QString& text) {
    // A failed ASSERT inside the helper leaves just the helper, so the full read below still runs
    // and the caller gets its result; the mismatch is recorded as a failure of the running test
    // all the same.
    expectOutlineAgrees(text.toUtf8());
    return Lesson::decode(text.toUtf8());
}

// The full text with its first occurrence of `from` replaced.
QString replacedOnce(const QString& from, const QString& to) {
    // A copy is edited, so the shared sample stays whole for the next case.
    QString text = fullText;
    // The first occurrence counts. A key that stands in both the caption and the lesson, such as
    // "sourceLanguage", is therefore changed in the caption, which comes earlier in the text; "id"
    // is the lesson's.
    const qsizetype at = text.indexOf(from);
    // A search text that no longer fits the sample has to be reported. Otherwise the unchanged,
    // valid text would go back to the caller, and a case that expects a readable file would pass
    // without having tested its change.
    if (at < 0)
        ADD_FAILURE() << "not in the text: " << from.toStdString();
    else
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

// Each text goes through the writer once, and the bytes are then judged three ways: against the
// expected spelling, by our own reader, and by Qt's parser. A fault that writer and reader share,
// and that would cancel out in a round trip, still shows in the other two.
TEST(RecordText, TextsAreEscapedAsJsonRequiresAndReadBackUnchanged) {
    struct Case {
        const char* what;
        QString text;
        QByteArray written; // the text between the quotes, as written
    };
    const Case cases[] = {
        {"plain", QStringLiteral("Light, water."), "Light, water."},
        {"empty", QString(), ""},
        {"quote and backslash", QStringLiteral("say \"hi\" \\ bye"), R"(say \"hi\" \\ bye)"},
        {"short escapes", QStringLiteral("a\nb\rc\td\be\ff"), R"(a\nb\rc\td\be\ff)"},
        {"other control characters", units({0x0000, 0x0001, 0x001F, u'x'}),
         R"(\u0000\u0001\u001fx)"},
        {"delete and slash are plain", units({0x007F, u'/'}), "\x7f/"},
        {"line and paragraph separators", units({0x2028, 0x2029}), "\xE2\x80\xA8\xE2\x80\xA9"},
        {"Chinese", QStringLiteral("光合作用需要光。"), "光合作用需要光。"},
        {"two-byte letters", QStringLiteral("é ß"), "é ß"},
        {"emoji as a surrogate pair", QStringLiteral("🙂👩‍🔬"), "🙂👩‍🔬"},
        {"highest scalar value", units({0xDBFF, 0xDFFF}), "\xF4\x8F\xBF\xBF"},
        {"noncharacter", units({0xFFFF}), "\xEF\xBF\xBF"},
        {"lone high surrogate", units({u'a', 0xD83D, u'b'}), R"(a\ud83db)"},
        {"lone low surrogate", units({0xDE42}), R"(\ude42)"},
        {"surrogates in the wrong order", units({0xDE42, 0xD83D}), R"(\ude42\ud83d)"},
        {"high surrogate at the end", units({u'x', 0xD800}), R"(x\ud800)"},
    };
    for (const Case& c : cases) {
        // The translation differs from every text in the table, so a mix-up of the two fields
        // would show.
        Caption written = caption(c.text, Date{1}, QStringLiteral("-"));
        const QByteArray bytes = written.encode();
        EXPECT_TRUE(validUtf8(bytes)) << c.what;
        // The pattern takes in the key, both quotes and the comma after them, so nothing extra
        // before or after the text can slip through. For the empty text it is "original":"", with
        // nothing between the quotes.
        EXPECT_TRUE(bytes.contains("\"original\":\"" + c.written + "\","))
            << c.what << ": " << bytes.toStdString();
        const std::optional<Caption> read = Caption::decode(bytes);
        ASSERT_TRUE(read) << c.what;
        // Qt counts a null QString and an empty one as equal, so the "empty" case holds whichever
        // of the two the reader gives.
        EXPECT_EQ(read->original, c.text) << c.what;
        // Qt's parser reads the same text from it.
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << c.what;
        EXPECT_EQ(document.object().value("original").toString(), c.text) << c.what;
        // A whole lesson with the text in every text field reads back too.
        Lesson lesson = support::lesson(c.text, Date{2}, {written});
        // Besides the name and the caption's original, the text now fills the direction, a
        // language and every level of the summary, so a field written without escaping would break
        // the file or come back changed.
        lesson.direction = c.text;
        lesson.sourceLanguage = c.text;
        lesson.summary = SummaryReport{c.text, c.text, {{c.text, {c.text, c.text}}}};
        const std::optional<Lesson> readLesson = Lesson::decode(lesson.encode());
        expectOutlineAgrees(lesson.encode());
        ASSERT_TRUE(readLesson) << c.what;
        expectSameLesson(*readLesson, lesson);
    }
}

// The reading side by itself: the JSON is put together by hand, so it can hold spellings that the
// writer does not choose, such as \/ or an escaped letter.
TEST(RecordText, EscapesReadAsTheirCharacters) {
    struct Case {
        const char* what;
        QByteArray json; // the text between the quotes
        QString text;
    };
    const Case cases[] = {
        {"all short escapes", R"(\"\\\/\b\f\n\r\t)", QStringLiteral("\"\\/\b\f\n\r\t")},
        {"unicode escapes in either case", R"(\u00e9\u00C9\u0041)", QStringLiteral("éÉA")},
        {"escaped NUL", R"(a\u0000b)", units({u'a', 0, u'b'})},
        {"escaped surrogate pair", R"(\ud83d\ude42)", QStringLiteral("🙂")},
        {"escaped pair of upper-case digits", R"(\uD83D\uDE42)", QStringLiteral("🙂")},
        {"escaped Chinese beside raw Chinese", R"(\u5149光)", QStringLiteral("光光")},
        // Written that way for a text holding a lone surrogate, so they read back as one.
        {"lone high surrogate", R"(\ud800)", units({0xD800})},
        {"high surrogate before a letter", R"(\ud800\u0041)", units({0xD800, u'A'})},
        {"high surrogate before a raw letter", R"(\ud800A)", units({0xD800, u'A'})},
        {"two high surrogates then a low one", R"(\ud800\ud83d\ude42)",
         units({0xD800, 0xD83D, 0xDE42})},
        {"lone low surrogate", R"(\udc00)", units({0xDC00})},
    };
    for (const Case& c : cases) {
        // The escapes go in as they stand, with no writer involved. The other three keys are there
        // because a caption needs them to be readable.
        const QByteArray text =
            R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","time":1,"original":")" + c.json +
            R"(","translation":""})";
        const std::optional<Caption> read = Caption::decode(text);
        ASSERT_TRUE(read) << c.what;
        EXPECT_EQ(read->original, c.text) << c.what;
        EXPECT_EQ(QJsonDocument::fromJson(text).object().value("original").toString(), c.text)
            << c.what;
        EXPECT_EQ(Caption::decode(read->encode())->original, c.text) << c.what;
    }
}

// Comparing with == would be too weak here, since 0.0 == -0.0 holds although the sign bit differs.
// The 64 bits of the value are compared instead, in all four date fields of a lesson with one
// caption.
TEST(RecordText, DatesSurviveAWriteAndAReadBitForBit) {
    // The edges of the double format and values that print awkwardly. 9007199254740993 is 2^53 +
    // 1, which a double cannot hold, so the literal itself is already rounded to 9007199254740992.
    // The last entry is the next double above 795000000, about 0.00000012 away, and is lost if too
    // few digits are written.
    const double values[] = {
        0.0,
        -0.0,
        1.0,
        -86400.75,
        795000000.123456789,
        0.1,
        1.0 / 3.0,
        -978307200.0, // the Unix epoch
        1e21,
        1e-7,
        9007199254740993.0,
        std::numeric_limits<double>::max(),
        std::numeric_limits<double>::lowest(),
        std::numeric_limits<double>::min(),
        std::numeric_limits<double>::denorm_min(),
        std::nextafter(795000000.0, 1e300),
    };
    // The fixed seed gives the same sequence on every run, so a value that fails once can be met
    // again.
    std::mt19937_64 random(20010101);
    std::vector<double> all(std::begin(values), std::end(values));
    // The 16 values above are topped up with 1984 random ones.
    while (all.size() < 2000) {
        // Random bits, not random numbers from a range, reach both signs and the whole span of
        // exponents, from tiny to huge.
        const double value = std::bit_cast<double>(random());
        // JSON has no form for infinity or NaN, so such a pattern is dropped and the loop draws
        // another.
        if (std::isfinite(value))
            all.push_back(value);
    }
    for (const double value : all) {
        // The qualified name is needed: the new variable is already in scope in its own
        // initialiser and hides the function of the same name.
        Lesson lesson = support::lesson(QStringLiteral("x"), Date{value});
        lesson.deletedAt = Date{value};
        Caption held = caption(QStringLiteral("a"), Date{value});
        held.endTime = Date{value};
        lesson.captions = {held};
        const QByteArray bytes = lesson.encode();
        const std::optional<Lesson> read = Lesson::decode(bytes);
        expectOutlineAgrees(bytes);
        ASSERT_TRUE(read) << bytes.toStdString();
        // The bytes are printed on failure because they show whether the digits were already wrong
        // in the file or were misread afterwards.
        EXPECT_EQ(bits(read->date.seconds), bits(value)) << bytes.toStdString();
        EXPECT_EQ(bits(read->deletedAt->seconds), bits(value)) << bytes.toStdString();
        EXPECT_EQ(bits(read->captions[0].time.seconds), bits(value)) << bytes.toStdString();
        EXPECT_EQ(bits(read->captions[0].endTime->seconds), bits(value)) << bytes.toStdString();
        // The files stay readable by Qt's parser, which finds the same number.
        EXPECT_EQ(QJsonDocument::fromJson(bytes).object().value("date").toDouble(), value)
            << bytes.toStdString();
    }
    // The shortest exact form: no digits beyond what the double needs.
    EXPECT_TRUE(support::lesson("x", Date{0}).encode().contains(R"("date":0,)"));
    // The quarter is exact in binary, so two decimals are enough. The comma in the pattern ends
    // the number, so a longer spelling such as 795000000.250 would not match.
    EXPECT_TRUE(
        support::lesson("x", Date{795000000.25}).encode().contains(R"("date":795000000.25,)"));
    // A whole number has neither a fraction nor an exponent, and the minus stands directly before
    // the digits.
    EXPECT_TRUE(support::lesson("x", Date{-86400}).encode().contains(R"("date":-86400,)"));
}

// The writer has one form for a number, but the reader must take every form that JSON allows, as a
// file may have been written by something else.
TEST(RecordText, NumbersInEveryJsonFormReadAsDates) {
    struct Case {
        const char* json;
        double value;
    };
    // The value column is the double nearest to the written number: 25e-1 is 2.5, 5e-324 is
    // rounded to the smallest positive double, and the thirty-digit integer loses the digits that
    // a double has no room for.
    const Case cases[] = {
        {"0", 0.0},
        {"-0", -0.0},
        {"12", 12.0},
        {"-12.5", -12.5},
        {"1e3", 1000.0},
        {"1E3", 1000.0},
        {"1e+3", 1000.0},
        {"25e-1", 2.5},
        {"0.000001", 1e-6},
        {"1.5E-2", 0.015},
        {"7.950000001234568e+08", 795000000.1234568},
        {"5e-324", std::numeric_limits<double>::denorm_min()},
        {"123456789012345678901234567890", 1.2345678901234568e29},
    };
    for (const Case& c : cases) {
        // The replaced piece ends before the comma, so the number under test is followed directly
        // by a comma, with no blank to mark its end.
        const QString text =
            replacedOnce(R"("date":795000000.5)", QStringLiteral("\"date\":") + c.json);
        const std::optional<Lesson> read = decodeText(text);
        ASSERT_TRUE(read) << c.json;
        // The bits tell "-0" from "0"; a plain comparison would let a lost sign pass.
        EXPECT_EQ(bits(read->date.seconds), bits(c.value)) << c.json;
    }
}

// Each optional key is tried in four states: with its value, left out, null, and with a value of
// the wrong type. The second and third must read alike, while the fourth must refuse the whole
// file instead of dropping the key quietly.
TEST(RecordText, OptionalKeysAbsentOrNullReadAsAbsentAndOtherTypesMakeTheFileUnreadable) {
    struct Case {
        bool ofCaption; // the caption's key, else the lesson's (of the same name)
        const char* key;
        const char* value; // as it stands in the full text
        const char* wrongType;
    };
    // The values must match the sample character for character, because key and value are searched
    // for together below. A change to the sample's text has to be repeated here.
    const Case cases[] = {
        {false, "deletedAt", "795100000", R"("x")"},
        {false, "summary",
         R"({"title":"T","overview":"O","sections":[{"heading":"H","points":["p"]}]})", "[]"},
        {false, "sourceLanguage", R"("en-GB")", "5"},
        {false, "targetLanguage", R"("zh")", "false"},
        {true, "endTime", "795000003", "true"},
        {true, "source", R"("microphone")", "{}"},
        {true, "engine", R"("local")", "1"},
        {true, "sourceLanguage", R"("en-GB")", R"(["en"])"},
        {true, "targetLanguage", R"("zh")", "0"},
    };
    for (const Case& c : cases) {
        const QString key = QString::fromUtf8(c.key);
        // Turns a key's name into the question whether its field is set. The two language keys
        // exist at both levels, so they also look at ofCaption.
        const auto present = [&](const Lesson& lesson) {
            const Caption& first = lesson.captions[0];
            if (key == "deletedAt")
                return lesson.deletedAt.has_value();
            if (key == "summary")
                return lesson.summary.has_value();
            if (key == "endTime")
                return first.endTime.has_value();
            if (key == "source")
                return first.source.has_value();
            if (key == "engine")
                return first.engine.has_value();
            if (key == "sourceLanguage")
                return c.ofCaption ? first.sourceLanguage.has_value()
                                   : lesson.sourceLanguage.has_value();
            // This last line serves "targetLanguage", and would also answer for a name not handled
            // above, so a new key in the table needs its own branch before it.
            return c.ofCaption ? first.targetLanguage.has_value()
                               : lesson.targetLanguage.has_value();
        };
        // Every one of these keys follows a comma in the full text. The caption's language
        // keys come before the lesson's: the first occurrence is the caption's.
        const QString entry = QStringLiteral(",\"%1\":%2").arg(key, QString::fromUtf8(c.value));
        // The whole entry goes, its leading comma included, so leaving a key out gives valid JSON
        // even for the last key of an object: ,"targetLanguage":"zh"} becomes }.
        const auto replaced = [&](const QString& to) {
            QString text = fullText;
            // For the lesson the search runs from the end, which finds its own language keys
            // behind the caption's. For a key that occurs once, both searches find the same place.
            const qsizetype at = c.ofCaption ? text.indexOf(entry) : text.lastIndexOf(entry);
            // An ASSERT cannot stand here: it leaves by a return without a value, and this lambda
            // returns a text.
            EXPECT_GE(at, 0) << c.key;
            return text.replace(at, entry.size(), to);
        };
        const QString what = QString::fromUtf8(c.ofCaption ? "caption " : "lesson ") + key;
        // The untouched sample must have the key set. Without this check the two "absent" results
        // below would prove nothing, as a mistake in the lambda could give the same answer.
        const std::optional<Lesson> full = decodeText(fullText);
        ASSERT_TRUE(full && present(*full)) << what.toStdString();
        const std::optional<Lesson> absent = decodeText(replaced(QString()));
        ASSERT_TRUE(absent) << what.toStdString();
        EXPECT_FALSE(present(*absent)) << what.toStdString();
        const std::optional<Lesson> null =
            decodeText(replaced(QStringLiteral(",\"%1\":null").arg(key)));
        ASSERT_TRUE(null) << what.toStdString();
        EXPECT_FALSE(present(*null)) << what.toStdString();
        // The text is still well-formed JSON, so the refusal has to come from the type of the
        // value.
        EXPECT_FALSE(decodeText(
            replaced(QStringLiteral(",\"%1\":%2").arg(key, QString::fromUtf8(c.wrongType)))))
            << what.toStdString();
    }
}

TEST(RecordText, UnknownKeysOfEveryKindArePassedOverAtEveryLevel) {
    // The sample read without additions is the measure for all the texts with an unknown key.
    const std::optional<Lesson> plain = decodeText(fullText);
    ASSERT_TRUE(plain);
    // The first text holds }] and escaped quotes, which would mislead a reader that counted
    // brackets without regard to strings. The nested values use known names such as "id",
    // "captions" and "time" with wrong types; these belong to the unknown value and must neither
    // set a field nor refuse the file.
    const char* values[] = {
        R"("text with \"escapes\" \u00e9 and }] inside")",
        "-12.5e3",
        "true",
        "false",
        "null",
        "{}",
        "[]",
        R"({"id":"not a uuid","captions":7,"a":[1,{"b":[null,"x\"]",{}]}],"c":{"d":{"e":[]}}})",
        R"([[[[["deep"]]]],{"time":"x"},-0,"",[{}]])",
    };
    // Right after the opening brace of the lesson, a caption, the summary and a section.
    const char* places[] = {
        R"({"id":"0A1B)",
        R"({"id":"E621)",
        R"({"title")",
        R"({"heading")",
    };
    // Four places and nine values make 36 texts.
    for (const char* place : places)
        for (const char* value : values) {
            const QString at = QString::fromUtf8(place);
            // The added key brings its own opening brace, so mid(1) takes the old one away:
            // {"id":"0A1B with the value true becomes {"unknown":true,"id":"0A1B.
            const QString text = replacedOnce(at, QStringLiteral("{\"unknown\":") + value +
                                                      QLatin1Char(',') + at.mid(1));
            const std::optional<Lesson> read = decodeText(text);
            ASSERT_TRUE(read) << place << " " << value;
            expectSameLesson(*read, *plain);
        }
    // Escaped key names are the same keys.
    const std::optional<Lesson> escaped =
        decodeText(replacedOnce(R"("name":"Biology")", R"("n\u0061me":"Biology")"));
    ASSERT_TRUE(escaped);
    EXPECT_EQ(escaped->name, QStringLiteral("Biology"));
    // Names differing only in case are other keys.
    EXPECT_FALSE(decodeText(replacedOnce(R"("name":)", R"("Name":)")));
    // An unknown key is gone once the lesson is written again.
    const QString extra = replacedOnce(R"({"id":"0A1B)", R"({"colour":[1,2],"id":"0A1B)");
    EXPECT_FALSE(decodeText(extra)->encode().contains("colour"));
}

// The last value also decides whether the file is readable. A reader may therefore not give up at
// the first bad value of a known key, nor rest content with a good one, until it knows that the
// key does not come again.
TEST(RecordText, AKeyGivenTwiceCountsWithItsLastValue) {
    struct Case {
        const char* what;
        const char* from;
        const char* to;
        bool readable;
    };
    // Where the replacement ends in an open bracket or brace, the sample's own list or object
    // carries on from there: "captions":[7],"captions":[ is followed by the real caption. The
    // value added in front is complete in itself, so the text stays valid JSON.
    const Case cases[] = {
        {"name twice", R"("name":"Biology")", R"("name":"First","name":"Biology")", true},
        {"a bad value overridden", R"("date":795000000.5)", R"("date":"x","date":795000000.5)",
         true},
        {"a good value overridden by a bad one", R"("date":795000000.5)",
         R"("date":795000000.5,"date":"x")", false},
        {"a required key overridden by null", R"("name":"Biology")",
         R"("name":"Biology","name":null)", false},
        {"an optional key overridden by null", R"("deletedAt":795100000)",
         R"("deletedAt":795100000,"deletedAt":null)", true},
        {"a bad caption list overridden", R"("captions":[)", R"("captions":[7],"captions":[)",
         true},
        {"a bad source overridden", R"("source":"microphone")",
         R"("source":"camera","source":"microphone")", true},
        {"a bad summary overridden", R"("summary":{)", R"("summary":{"title":1},"summary":{)",
         true},
        {"a bad point list overridden", R"("points":["p"])", R"("points":[1],"points":["p"])",
         true},
    };
    for (const Case& c : cases) {
        const QString text = replacedOnce(QString::fromUtf8(c.from), QString::fromUtf8(c.to));
        const std::optional<Lesson> read = decodeText(text);
        ASSERT_EQ(read.has_value(), c.readable) << c.what;
        // The old reader, built on Qt's objects, kept the last value as well.
        const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
        // A refused file has no fields to compare.
        if (!read)
            continue;
        EXPECT_EQ(read->name, object.value("name").toString()) << c.what;
        EXPECT_EQ(read->date.seconds, object.value("date").toDouble()) << c.what;
        // The key stands in every one of these texts, so isNull() is enough. For a missing key Qt
        // gives an undefined value, which does not count as null.
        EXPECT_EQ(read->deletedAt.has_value(), !object.value("deletedAt").isNull()) << c.what;
        EXPECT_EQ(read->captions.size(), object.value("captions").toArray().size()) << c.what;
        // The table changes nothing else in this caption, so its source must be the second of the
        // two, not "camera".
        EXPECT_EQ(read->captions[0].source, CaptionSource::microphone) << c.what;
        EXPECT_EQ(read->summary->sections[0].points, QStringList{"p"}) << c.what;
    }
}

// The sample closes with the lesson's own brace, so even a text short of one byte is incomplete
// and must be refused, not read as far as it goes.
TEST(RecordText, EveryCutOfAValidFileIsUnreadable) {
    const QByteArray bytes = fullText.toUtf8();
    // Without this the loop would prove nothing, as a sample that could not be read at all would
    // pass it.
    ASSERT_TRUE(Lesson::decode(bytes));
    // The cut is made by bytes, from the empty text up to one byte short of the whole, so some
    // cuts fall inside a Chinese character.
    for (qsizetype length = 0; length < bytes.size(); ++length) {
        EXPECT_FALSE(Lesson::decode(bytes.left(length))) << length;
        EXPECT_FALSE(Lesson::decodeOutlined(bytes.left(length))) << length;
    }
}

// One small change to the sample makes it something that a lenient parser might let through. The
// full read and the outlined read must both refuse it.
TEST(RecordText, TextThatIsNotStrictJsonIsUnreadable) {
    struct Case {
        const char* what;
        QByteArray from;
        QByteArray to;
    };
    // The NUL case gives its length, 6, because a QByteArray made from a plain C string would stop
    // at the NUL. 1e400 and 1e-400 are correct JSON but lie outside what a double can hold, and
    // must not turn into infinity or zero. Biology\" escapes its closing quote, so the string runs
    // on to the next key's opening quote and a bare word follows. C0 AF would give a slash if the
    // overlong form were accepted, ED A0 80 is U+D800, F4 90 80 80 is U+110000, and E5 85 lacks
    // its third byte.
    const Case cases[] = {
        // After the value.
        {"trailing letters", "\"zh\"}", "\"zh\"} x"},
        {"a second object", "\"zh\"}", "\"zh\"}{}"},
        {"a trailing comma after the value", "\"zh\"}", "\"zh\"},"},
        {"a NUL after the value", "\"zh\"}", QByteArray("\"zh\"}\0", 6)},
        // Structure.
        {"a missing comma", R"("name":"Biology",)", R"("name":"Biology" )"},
        {"a trailing comma in an object", R"("points":["p"]})", R"("points":["p"],})"},
        {"a trailing comma in an array", R"("points":["p"])", R"("points":["p",])"},
        {"a leading comma in an array", R"("points":["p"])", R"("points":[,"p"])"},
        {"a missing colon", R"("name":"Biology")", R"("name" "Biology")"},
        {"an unquoted key", R"("name":"Biology")", R"(name:"Biology")"},
        {"single quotes", R"("name":"Biology")", R"("name":'Biology')"},
        {"a comment", R"("name":"Biology",)", R"("name":"Biology",/* c */)"},
        {"a bracket closing an object", R"("points":["p"]})", R"("points":["p"]])"},
        {"a brace closing an array", R"("points":["p"])", R"("points":["p"})"},
        {"an unknown literal", R"("deletedAt":795100000)", R"("deletedAt":nul)"},
        {"a literal in capitals", R"("deletedAt":795100000)", R"("deletedAt":NULL)"},
        // Numbers.
        {"a leading zero", "\"date\":795000000.5", "\"date\":0795000000.5"},
        {"a bare fraction point", "\"date\":795000000.5", "\"date\":795000000."},
        {"no digit before the point", "\"date\":795000000.5", "\"date\":.5"},
        {"a plus sign", "\"date\":795000000.5", "\"date\":+795000000.5"},
        {"an empty exponent", "\"date\":795000000.5", "\"date\":7e"},
        {"a lone minus", "\"date\":795000000.5", "\"date\":-"},
        {"hexadecimal", "\"date\":795000000.5", "\"date\":0x10"},
        {"infinity", "\"date\":795000000.5", "\"date\":Infinity"},
        {"not a number", "\"date\":795000000.5", "\"date\":NaN"},
        {"too large for a double", "\"date\":795000000.5", "\"date\":1e400"},
        {"too small to tell from zero", "\"date\":795000000.5", "\"date\":1e-400"},
        // Texts.
        {"a raw line break", R"("name":"Biology")", "\"name\":\"Bio\nlogy\""},
        {"a raw tab", R"("name":"Biology")", "\"name\":\"Bio\tlogy\""},
        {"an unknown escape", R"("name":"Biology")", R"("name":"Bio\xlogy")"},
        {"a short unicode escape", R"("name":"Biology")", R"("name":"Bio\u12")"},
        {"a unicode escape with a bad digit", R"("name":"Biology")", R"("name":"\u12G4")"},
        {"a backslash at the end", R"("name":"Biology")", R"("name":"Biology\")"},
        {"a stray continuation byte", R"("name":"Biology")", "\"name\":\"Bio\x80logy\""},
        {"an overlong slash", R"("name":"Biology")", "\"name\":\"\xC0\xAF\""},
        {"an overlong three-byte form", R"("name":"Biology")", "\"name\":\"\xE0\x80\xAF\""},
        {"an encoded surrogate", R"("name":"Biology")", "\"name\":\"\xED\xA0\x80\""},
        {"beyond U+10FFFF", R"("name":"Biology")", "\"name\":\"\xF4\x90\x80\x80\""},
        {"a byte that never occurs", R"("name":"Biology")", "\"name\":\"\xFF\""},
        {"a sequence cut short", R"("name":"Biology")", "\"name\":\"\xE5\x85\""},
        {"invalid bytes in an unknown key", R"("name":)", "\"\xC3\x28\":1,\"name\":"},
        {"invalid bytes in an unknown value", R"("name":)", "\"x\":\"\xC3\x28\",\"name\":"},
        {"invalid bytes in a caption's text", R"("Light.")", "\"Li\xC3\x28ght.\""},
        {"an unknown escape in a caption's translation", R"("光。")", R"("光\q")"},
        {"a control character in a caption's text", R"("Light.")", "\"Li\x01ght.\""},
    };
    for (const Case& c : cases) {
        // The change is made on bytes and not with replacedOnce, since a QString cannot carry the
        // invalid UTF-8 that several cases need.
        QByteArray text = fullText.toUtf8();
        const qsizetype at = text.indexOf(c.from);
        // A search text that is not in the sample ends the test here, before -1 is used as a
        // position.
        ASSERT_GE(at, 0) << c.what;
        text.replace(at, c.from.size(), c.to);
        EXPECT_FALSE(Lesson::decode(text)) << c.what;
        // The full read has just been seen to refuse the text, so agreement here means that the
        // outlined read refuses it too.
        expectOutlineAgrees(text);
    }
    // Nothing at all, blanks alone, and valid JSON whose outermost value is not an object: none of
    // these is a lesson.
    EXPECT_FALSE(Lesson::decode(""));
    EXPECT_FALSE(Lesson::decode("   "));
    EXPECT_FALSE(Lesson::decode("null"));
    EXPECT_FALSE(Lesson::decode("[]"));
    EXPECT_FALSE(Lesson::decode(R"("a lesson")"));
    // Blanks around the value and a byte-order mark before it are fine.
    EXPECT_TRUE(Lesson::decode(" \r\n\t" + fullText.toUtf8() + " \n"));
    // The mark is passed over in front of the value. Inside a text the same character is content
    // and has to stay, as the saved summary test below checks.
    EXPECT_TRUE(Lesson::decode("\xEF\xBB\xBF" + fullText.toUtf8()));
    // No text in the sample holds a colon or a comma, so the replacement reaches the separators
    // alone and the content stays the same.
    QString spaced = fullText;
    spaced.replace(QLatin1String(":"), QLatin1String(" : "))
        .replace(QLatin1String(","), QLatin1String(" ,\n "));
    EXPECT_TRUE(decodeText(spaced));
}

// A wrong part deep inside refuses the whole file. The summary may be missing altogether, but one
// that is there has to be complete, down to the last point of a section.
TEST(RecordText, WrongTypesAnywhereMakeTheFileUnreadable) {
    struct Case {
        const char* what;
        const char* from;
        const char* to;
    };
    // Where "summary" becomes a text, the old object moves to the unknown key "x", which keeps the
    // JSON valid. The id in braces is a spelling that Qt's own QUuid::fromString takes, but a
    // lesson file must not hold it. The short lesson id lacks one digit of its last group.
    const Case cases[] = {
        {"captions as an object", R"("captions":[)", R"("captions":{"a":[)"},
        {"a caption that is a number", R"("captions":[)", R"("captions":[1,)"},
        {"a caption that is null", R"("captions":[)", R"("captions":[null,)"},
        {"a caption without an id", R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",)", "{"},
        {"a caption id in braces", R"("E621E1F8-C36C-495A-93FC-0C247A3E6E5F")",
         R"("{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}")"},
        {"a caption time that is null", R"("time":795000001.25)", R"("time":null)"},
        {"an original that is a number", R"("original":"Light.")", R"("original":1)"},
        {"a source in capitals", R"("source":"microphone")", R"("source":"Microphone")"},
        {"the summary as a text", R"("summary":{)", R"("summary":"none","x":{)"},
        {"a summary without sections", R"(,"sections":[{"heading":"H","points":["p"]}])", ""},
        {"a section that is a text", R"("sections":[)", R"("sections":["H",)"},
        {"a section without points", R"(,"points":["p"])", ""},
        {"a point that is null", R"("points":["p"])", R"("points":["p",null])"},
        {"a lesson id in lower case but short", R"("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D")",
         R"("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4")"},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(decodeText(replacedOnce(QString::fromUtf8(c.from), QString::fromUtf8(c.to))))
            << c.what;
}

// The record reader and parseUuid must accept the same spellings and give the same id for them.
TEST(RecordText, IdsReadLikeTheUuidParser) {
    // Several of the bad texts have the right length of 36 characters, so a check of the length
    // alone would let them in: one has a dash out of place, one has braces, and one begins with a
    // blank. The plus signs would get past a number parser that allows a sign.
    const char* texts[] = {
        "E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
        "e621e1f8-c36c-495a-93fc-0c247a3e6e5f",
        "e621E1F8-c36C-495a-93FC-0c247A3E6E5F",
        "00000000-0000-0000-0000-000000000000",
        "E621E1F8C36C-495A-93FC-0C247A3E6E5F0",
        "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
        "E621E1F8-C36C-495A-93FC-0C247A3E6E5FF",
        "E621E1F8-C36C-495A-93FC-0C247A3E6E5G",
        "{621E1F8-C36C-495A-93FC-0C247A3E6E5}",
        " 621E1F8-C36C-495A-93FC-0C247A3E6E5F",
        "+621E1F8-C36C-495A-93FC-0C247A3E6E5F",
        "E621E1F8-+36C-495A-93FC-0C247A3E6E5F",
        "",
    };
    for (const char* text : texts) {
        const QByteArray file =
            R"({"id":")" + QByteArray(text) + R"(","time":1,"original":"","translation":""})";
        const std::optional<Caption> read = Caption::decode(file);
        const QString id = QString::fromLatin1(text);
        const QUuid parsed = parseUuid(id);
        // The id of all zeros is valid, yet it parses to the same null id that stands for a failed
        // parse. Its text is therefore compared as well.
        const bool valid =
            !parsed.isNull() || id == QLatin1String("00000000-0000-0000-0000-000000000000");
        ASSERT_EQ(read.has_value(), valid) << text;
        if (read) {
            EXPECT_EQ(read->id, parsed) << text;
        }
    }
}

// The depth is tested on both sides of the limit, so a change that moves it by one shows up here.
TEST(RecordText, NestingAndSizeHaveLimits) {
    // Builds a text exactly `depth` levels deep: the lesson, depth - 2 arrays and an empty object
    // at the centre. For 5 that is the lesson, [[[ and {}. The depth must be at least 2, or the
    // count of brackets would be negative.
    const auto nested = [](int depth) {
        // The lesson itself is the first level.
        return replacedOnce(R"({"id":"0A1B)",
                            QStringLiteral("{\"deep\":") + QString(depth - 2, QLatin1Char('[')) +
                                "{}" + QString(depth - 2, QLatin1Char(']')) + R"(,"id":"0A1B)");
    };
    EXPECT_TRUE(decodeText(nested(JsonReader::maxDepth)));
    EXPECT_FALSE(decodeText(nested(JsonReader::maxDepth + 1)));
    // Here the brackets are all closed properly, so the depth is the sole ground for refusal.
    EXPECT_FALSE(decodeText(nested(100000)));
    // Far deeper than any stack would take in a reader that recursed without a limit.
    EXPECT_FALSE(Lesson::decode(QByteArray(4'000'000, '[')));

    // A text beyond the size limit is refused before a byte of it is looked at.
    const QByteArray small = fullText.toUtf8();
    // Just the stated size is beyond the limit; the buffer is the short sample, so no huge text
    // has to be made. The reader must go by the number it is given and not touch the bytes.
    JsonReader tooLarge(small.constData(), JsonReader::maxSize + 1);
    // The refusal shows at once, before the first read, and the calls after it must fail as well
    // instead of starting on the text.
    EXPECT_FALSE(tooLarge.ok());
    EXPECT_EQ(tooLarge.next(), JsonReader::Kind::invalid);
    EXPECT_FALSE(tooLarge.enterObject());
    // The same bytes with their true size. skip() has to pass over the whole object before
    // finish() can find the end of the text.
    JsonReader atLimit(small.constData(), small.size());
    EXPECT_TRUE(atLimit.skip() && atLimit.finish());
}
// A saved summary keeps every text exactly through a save and a reload, like a lesson: a
// leading U+FEFF (which a generic JSON parser drops) and lone surrogates included.
TEST(RecordText, SavedSummaryTextsReadBackExactly) {
    const struct {
        const char* what;
        QString text;
    } cases[] = {
        {"leading byte-order mark", units({0xFEFF, u'T'})},
        {"only a byte-order mark", units({0xFEFF})},
        {"inner byte-order mark", units({u'a', 0xFEFF, u'b'})},
        {"lone high surrogate", units({u'a', 0xD83D, u'b'})},
        {"lone low surrogate first", units({0xDE42, u'x'})},
        {"NUL and separators", units({0x0000, 0x2028, 0x2029})},
    };
    for (const auto& c : cases) {
        // Names the case in every failure inside this block, so the checks below need no message
        // of their own.
        SCOPED_TRACE(c.what);
        SavedSummary summary;
        summary.id = QUuid::fromString(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
        // The same text goes into each text field, the nested report included, so a single field
        // read or written differently is enough to fail the comparison.
        summary.recordingName = c.text;
        // Start and end differ, so the two being swapped would be noticed.
        summary.start = Date{1};
        summary.end = Date{2};
        summary.report = SummaryReport{c.text, c.text, {{c.text, {c.text, c.text}}}};
        summary.dayKey = c.text;
        summary.customTitle = c.text;
        summary.sourceTranscript = c.text;
        const QByteArray bytes = summary.encode();
        // Holds for the lone surrogates too, which have to leave as escapes because they have no
        // valid UTF-8 bytes.
        EXPECT_TRUE(validUtf8(bytes));
        const std::optional<SavedSummary> read = SavedSummary::decode(bytes);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, summary);
    }
}
