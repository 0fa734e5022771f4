/*
 * Checks how relay messages are decoded from JSON and how a table joins source and target messages
 * into caption pairs. Ingest returns the pair it changed, or nothing when the message was ignored
 * or has no text to show. A pair is complete once both sides are final; it is then marked emitted,
 * which keeps it out of later drafts and out of flush. Flush hands out the pairs still open at the
 * end of a session and marks them too.
 */
#include "engine/ProfessionalSegments.h"

#include <gtest/gtest.h>

namespace parvane {
namespace {

using Kind = ProfessionalMessage::Kind;

// Builds a message without going through JSON. An end of 0 stands for no end time, and leaving out
// the segment makes the table pair by start.
ProfessionalMessage msg(Kind kind, QString text, bool final, qint64 start, qint64 end = 0,
                        std::optional<qint64> segment = std::nullopt) {
    ProfessionalMessage m;
    m.kind = kind;
    m.text = std::move(text);
    m.isFinal = final;
    m.start = start;
    m.end = end;
    m.segmentKey = segment;
    return m;
}

TEST(ProfessionalSegments, OtherKindsChangeNothing) {
    ProfessionalSegments table;
    for (Kind kind : {Kind::ready, Kind::error, Kind::done})
        EXPECT_FALSE(table.ingest(msg(kind, "x", true, 900)));
    EXPECT_TRUE(table.pairs().empty());
    // Start 100 is older than the 900 used above. Had those messages moved the newest start, this
    // one would not count as newest and there would be no draft.
    table.ingest(msg(Kind::src, "a", false, 100));
    ASSERT_TRUE(table.latestDraft()) << "newest start was not moved to 900";
}

TEST(ProfessionalSegments, MessagesPairBySegmentKeyElseByStart) {
    ProfessionalSegments table;
    table.ingest(msg(Kind::src, "hello", false, 100, 0, 7));
    // The starts differ, 100 and 180, but the shared key 7 joins the messages.
    const auto pair = table.ingest(msg(Kind::dst, "你好", false, 180, 0, 7));
    ASSERT_TRUE(pair);
    EXPECT_EQ(table.pairs().size(), 1u);
    EXPECT_EQ(pair->start, 100) << "start of the first message";
    EXPECT_EQ(pair->source, "hello");
    EXPECT_EQ(pair->target, "你好");

    // Without keys, the equal start of 500 does the pairing, which makes this the second pair in
    // the table.
    table.ingest(msg(Kind::src, "a", false, 500));
    table.ingest(msg(Kind::dst, "甲", false, 500));
    EXPECT_EQ(table.pairs().size(), 2u);
}

TEST(ProfessionalSegments, FinalSidesAndTexts) {
    ProfessionalSegments table;
    table.ingest(msg(Kind::src, "first", true, 0, 1000));
    // Once a side is final, a late partial message is dropped whole: neither its text nor its
    // larger end of 1200 is taken over.
    EXPECT_FALSE(table.ingest(msg(Kind::src, "changed", false, 0, 1200)))
        << "non-final after final is ignored";
    EXPECT_EQ(table.pairs().at(0).source, "first");
    EXPECT_EQ(table.pairs().at(0).end, 1000) << "ignored message moved nothing";

    // A further final message is still accepted, but it can only add: empty text keeps "first",
    // and the end keeps the larger of 1000 and 900.
    auto pair = table.ingest(msg(Kind::src, "", true, 0, 900));
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->source, "first") << "empty text never clears a side";
    EXPECT_EQ(pair->end, 1000) << "smaller end leaves end";
    pair = table.ingest(msg(Kind::src, "final text", true, 0, -5));
    EXPECT_EQ(pair->source, "final text");
    EXPECT_EQ(pair->end, 1000);
    EXPECT_FALSE(pair->complete());

    pair = table.ingest(msg(Kind::dst, "译文", true, 0, 1500));
    ASSERT_TRUE(pair);
    EXPECT_TRUE(pair->complete());
    EXPECT_TRUE(pair->emitted);
    EXPECT_EQ(pair->end, 1500);
    // A correction after completion returns the pair again although it was already emitted, so a
    // caller can see the same complete pair more than once.
    pair = table.ingest(msg(Kind::dst, "译文二", true, 0));
    ASSERT_TRUE(pair);
    EXPECT_TRUE(pair->complete()) << "returned complete again";
    EXPECT_TRUE(table.flush().empty());
}

TEST(ProfessionalSegments, EmptySegmentIsStoredButNeverReturned) {
    ProfessionalSegments table;
    EXPECT_FALSE(table.ingest(msg(Kind::src, "", true, 40)));
    EXPECT_FALSE(table.ingest(msg(Kind::dst, "", true, 40)));
    ASSERT_EQ(table.pairs().size(), 1u);
    // Without a segment key the pair is stored under its start, here 40. It is marked emitted even
    // though nothing was returned, so flush does not hand out an empty caption.
    EXPECT_TRUE(table.pairs().at(40).emitted);
    EXPECT_TRUE(table.flush().empty());
}

TEST(ProfessionalSegments, DraftIsTheNewestOpenSegmentOnly) {
    ProfessionalSegments table;
    table.ingest(msg(Kind::src, "old", false, 100));
    table.ingest(msg(Kind::src, "newer", false, 200));
    ASSERT_TRUE(table.latestDraft());
    EXPECT_EQ(table.latestDraft()->source, "newer");

    table.ingest(msg(Kind::src, "newer", true, 200));
    table.ingest(msg(Kind::dst, "较新", true, 200));
    EXPECT_FALSE(table.latestDraft()) << "newest complete: no draft although 100 is open";

    // Keys 1 and 2 keep these apart although both start at 300. The check below looks at the start
    // alone, so it does not settle which of the two is the draft.
    table.ingest(msg(Kind::src, "same start a", false, 300, 0, 1));
    table.ingest(msg(Kind::src, "same start b", false, 300, 0, 2));
    ASSERT_TRUE(table.latestDraft());
    EXPECT_EQ(table.latestDraft()->start, 300);
    table.ingest(msg(Kind::src, "third", false, 400));
    EXPECT_EQ(table.latestDraft()->source, "third");

    const auto open = table.flush();
    // Open pairs come in order of start: 100, 300, 300 and 400. The one at 200 is complete and
    // therefore missing.
    ASSERT_EQ(open.size(), 4u);
    EXPECT_EQ(open[0].source, "old");
    EXPECT_EQ(open[1].start, 300);
    EXPECT_EQ(open[2].start, 300);
    EXPECT_EQ(open[3].source, "third");
    EXPECT_TRUE(table.flush().empty());
    EXPECT_FALSE(table.latestDraft());
}

TEST(ProfessionalSegments, FlushOnEmptyTable) {
    ProfessionalSegments table;
    EXPECT_TRUE(table.flush().empty());
}

TEST(ProfessionalMessage, DecodingTable) {
    struct Case {
        const char* json;
        bool decoded;
    };
    // The type must be a string that matches exactly, including case. Also refused is "finish",
    // which the client sends and does not expect to receive.
    const Case cases[] = {
        {R"({"t":"src","text":"a"})", true},
        {R"([{"t":"src"}])", false},
        {R"({"text":"a"})", false},
        {R"({"t":"Src"})", false},
        {R"({"t":"finish"})", false},
        {R"({"t":5})", false},
        {R"(not json)", false},
        {R"({"t":"done"})", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bool(ProfessionalMessage::decode(c.json)), c.decoded) << c.json;
}

TEST(ProfessionalMessage, MembersOfTheWrongTypeCountAsAbsent) {
    // One member of the wrong type does not spoil the message; it falls back to its default. A
    // start of 1.5 is no whole number and becomes 0, while a segment of 2.0 is whole and counts as
    // 2.
    auto decoded = ProfessionalMessage::decode(
        R"({"t":"src","text":3,"final":1,"start":1.5,"end":"9","segment":2.0,"source":"en","target":4})");
    ASSERT_TRUE(decoded);
    const ProfessionalMessage& m = decoded->message;
    EXPECT_EQ(m.kind, Kind::src);
    EXPECT_EQ(m.text, "");
    EXPECT_FALSE(m.isFinal);
    EXPECT_EQ(m.start, 0);
    EXPECT_EQ(m.end, 0);
    EXPECT_EQ(m.segmentKey, 2);
    EXPECT_EQ(m.sourceLanguage, "en");
    EXPECT_FALSE(m.targetLanguage);

    decoded = ProfessionalMessage::decode(
        R"({"t":"dst","text":"好","final":true,"start":2500,"end":4000,"segment":9007199254740993})");
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->message.isFinal);
    EXPECT_EQ(decoded->message.start, 2500);
    EXPECT_EQ(decoded->message.end, 4000);
    // This value is 2^53 + 1, which a double cannot hold, so the check fails if the key is ever
    // read through floating point.
    EXPECT_EQ(decoded->message.segmentKey, 9007199254740993LL);
}

TEST(ProfessionalMessage, ErrorReadsOnlyItsMessage) {
    auto decoded =
        ProfessionalMessage::decode(R"({"t":"error","message":"配额已用完","text":"x","start":5})");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->message.text, "配额已用完");
    EXPECT_TRUE(decoded->message.isFinal);
    EXPECT_EQ(decoded->message.start, 0);
    EXPECT_EQ(decoded->closeReason, "配额已用完");

    decoded = ProfessionalMessage::decode(R"({"t":"error"})");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->message.text, "专业同传中断，请重新开始。");
    // The stock text goes into the message while the close reason stays empty, so a caller can
    // tell whether the relay gave a reason of its own.
    EXPECT_FALSE(decoded->closeReason);
}

} // namespace
} // namespace parvane
