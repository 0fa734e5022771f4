// Cutting streamed bodies into event lines, wherever the pieces break.
#include "ai/EventLineReader.h"

#include <QByteArrayList>
#include <gtest/gtest.h>

using namespace parvane;

namespace {

// Drains next() after each piece, before the next feed, so a line comes out as soon as its break
// is in. finish() then hands over a last line that had no break, such as "tail" below.
QByteArrayList linesOf(const QList<QByteArray>& pieces) {
    EventLineReader reader;
    QByteArrayList lines;
    for (const QByteArray& piece : pieces) {
        reader.feed(piece);
        while (std::optional<QByteArray> line = reader.next())
            lines.append(*line);
    }
    if (std::optional<QByteArray> last = reader.finish())
        lines.append(*last);
    return lines;
}

} // namespace

TEST(EventLineReader, SplitsAtLfCrAndCrLfOnlyWhereverThePiecesBreak) {
    // A multi-byte character (é, 汉, an emoji), U+2028 and U+2029 inside a line, and every kind
    // of break.
    const QByteArray body = QByteArray("data: {\"delta\":\"é汉😀\"}\r\n") +
                            "data: {\"delta\":\"a\u2028b\u2029c\"}\n" + "\r" +
                            "data: {\"done\":true}\r" + "tail";
    // The "\n" ending the second event and the "\r" after it are two breaks, hence the empty line.
    // U+2028 and U+2029 stay inside their line.
    const QByteArrayList expected{"data: {\"delta\":\"é汉😀\"}",
                                  "data: {\"delta\":\"a\u2028b\u2029c\"}", "",
                                  "data: {\"done\":true}", "tail"};
    ASSERT_EQ(linesOf({body}), expected);
    // The first and last cuts leave one piece empty, which must add no line.
    for (qsizetype cut = 0; cut <= body.size(); ++cut)
        EXPECT_EQ(linesOf({body.left(cut), body.mid(cut)}), expected) << "cut at " << cut;
    // The middle piece is empty whenever second equals first.
    for (qsizetype first = 1; first < body.size(); first += 3)
        for (qsizetype second = first; second <= body.size(); second += 5)
            EXPECT_EQ(
                linesOf({body.left(first), body.mid(first, second - first), body.mid(second)}),
                expected)
                << first << " " << second;
    // Single bytes split each multi-byte character and the CR LF pair.
    QList<QByteArray> bytes;
    for (char c : body)
        bytes.append(QByteArray(1, c));
    EXPECT_EQ(linesOf(bytes), expected);
}

TEST(EventLineReader, ACrLfCutBetweenItsTwoBytesIsOneBreak) {
    // A "\n" opening a piece belongs to the "\r" that ended the one before; counted alone, it
    // would add an empty line between a and b.
    EXPECT_EQ(linesOf({"a\r", "\nb\n"}), (QByteArrayList{"a", "b"}));
    // The empty piece in between must not make the reader forget that "\r".
    EXPECT_EQ(linesOf({"a\r", "", "\nb"}), (QByteArrayList{"a", "b"}));
    // CR, then CR LF: two breaks with an empty line between.
    EXPECT_EQ(linesOf({"a\r\r\nb"}), (QByteArrayList{"a", "", "b"}));
    EXPECT_EQ(linesOf({"a\n\rb"}), (QByteArrayList{"a", "", "b"}));
    // No bytes give no line, while a lone break gives one empty line and finish() adds nothing
    // after it.
    EXPECT_EQ(linesOf({""}), QByteArrayList{});
    EXPECT_EQ(linesOf({"\n"}), QByteArrayList{""});
}

TEST(EventLineReader, DataLinesAndTheLinesThatAreSkipped) {
    struct Case {
        QByteArray line;
        std::optional<QByteArray> data;
    };
    // The field name must open the line in lower case. Spaces and tabs are trimmed from both ends
    // of the payload, and a bare "data:" is a present but empty payload, unlike a skipped line.
    const Case cases[] = {
        {"data:{\"a\":1}", "{\"a\":1}"},
        {"data: {\"a\":1}", "{\"a\":1}"},
        {"data: \t  {\"a\":1} \t ", "{\"a\":1}"},
        {"data:", ""},
        {"Data: {\"a\":1}", std::nullopt},
        {"event: {\"a\":1}", std::nullopt},
        {": {\"a\":1}", std::nullopt},
        {"", std::nullopt},
        {" data: {}", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QByteArrayView> data = EventLineReader::dataOf(c.line);
        ASSERT_EQ(data.has_value(), c.data.has_value()) << c.line.constData();
        if (data) {
            EXPECT_EQ(data->toByteArray(), *c.data) << c.line.constData();
        }
    }
}
