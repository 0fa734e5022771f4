// The texts of saved summaries: span labels, the summarised text and its rebuilding.
#include "RecordTestSupport.h"
#include "records/SavedSummary.h"

#include <gtest/gtest.h>

using namespace parvane;
using namespace parvane::support;

namespace {

// The zone scope is a member, so it is in place before a test body runs and ends after it. The
// expected clock times depend on that one zone, not on the machine's own.
class SummaryText : public ::testing::Test {
protected:
    TimeZoneScope zone{"Pacific/Auckland"};
};

Caption timed(const char* text, Date time, std::optional<Date> end = std::nullopt) {
    Caption made = caption(QString::fromUtf8(text), time, QStringLiteral("译文"));
    made.endTime = end;
    return made;
}

} // namespace

TEST_F(SummaryText, LabelsOfOneDayAcrossDaysAndOneInstant) {
    const Date start = localDate(2026, 3, 7, 9, 5, 3);
    EXPECT_EQ(SavedSummary::label({start, localDate(2026, 3, 7, 9, 50, 0)}),
              QStringLiteral("2026年3月7日 · 09:05:03–09:50:00"));
    // Across midnight both sides carry their date. Within one day the date is written once and the
    // dash has no spaces.
    EXPECT_EQ(SavedSummary::label({localDate(2026, 3, 7, 23, 50), localDate(2026, 3, 8, 0, 10)}),
              QStringLiteral("2026年3月7日 23:50:00 – 2026年3月8日 00:10:00"));
    EXPECT_EQ(SavedSummary::label({start, start}), QStringLiteral("2026年3月7日 · 09:05:03"));
    // This scope lasts to the end of the test, so the Chinese labels have to be checked before it.
    InterfaceLanguageScope english("en-GB");
    EXPECT_EQ(SavedSummary::label({localDate(2026, 3, 7, 13, 5, 3), localDate(2026, 3, 7, 14, 0)}),
              QStringLiteral("7 Mar 2026 · 13:05:03–14:00:00"));
}

TEST_F(SummaryText, RecordingRangeTakesTheLatestEndOfAnyCaption) {
    const Date fallback{42};
    EXPECT_EQ(SavedSummary::recordingRange({}, fallback), (DateRange{fallback, fallback}));
    // The start is the smallest time, 100. The end is the largest of 300, 500 and 400, since the
    // last caption's end of 350 lies before its own time; the result is 100 to 500.
    const QList<Caption> captions{
        timed("late start", Date{300}),
        timed("long", Date{100}, Date{500}),
        timed("end before time", Date{400}, Date{350}),
    };
    EXPECT_EQ(SavedSummary::recordingRange(captions, fallback), (DateRange{Date{100}, Date{500}}));
    // Taking 350 as the end would turn the range round, so it closes at 400. The fallback of 42
    // plays no part once there is a caption.
    EXPECT_EQ(SavedSummary::recordingRange({timed("x", Date{400}, Date{350})}, fallback),
              (DateRange{Date{400}, Date{400}}));
}

TEST_F(SummaryText, SourceTextListsLessonsOldestFirstWithHeaderAndOriginalParagraph) {
    EXPECT_EQ(SavedSummary::sourceText({}), QString());
    const Date day = localDate(2026, 3, 9, 9, 0);
    // Biology starts an hour after the other lesson but is passed first, so the expected order can
    // only come from sorting. Its first caption gains a full stop, while the second already has
    // one.
    Lesson biology = lesson(QStringLiteral("Biology"), day.addingSeconds(3600),
                            {timed("Plants need light", day.addingSeconds(3600)),
                             timed("They are green.", day.addingSeconds(3610))});
    Lesson free = lesson(QStringLiteral("未排课"), day);
    const QString text = SavedSummary::sourceText({biology, free});
    // A lesson without captions keeps its header and an empty paragraph.
    EXPECT_EQ(text, QStringLiteral("未排课 · 2026年3月9日 · 09:00:00\n\n\n"
                                   "Biology · 2026年3月9日 · 10:00:00–10:00:10\n"
                                   "Plants need light. They are green."));
    InterfaceLanguageScope english("en-GB");
    EXPECT_TRUE(
        SavedSummary::sourceText({free}).startsWith(QStringLiteral("Unscheduled · 9 Mar 2026")));
}

TEST_F(SummaryText, TranscriptPrefersTheFrozenTextAndElseRebuildsWithinTheSpan) {
    const Date t0 = localDate(2026, 3, 9, 9, 0);
    // The first caption is a minute before the span and drops out. The second sits exactly on the
    // start and stays.
    Lesson first = lesson(QStringLiteral("First"), t0,
                          {timed("before", t0.addingSeconds(-60)), timed("inside one", t0)});
    // This caption lies exactly on the end, 09:10:00, so the span includes both of its ends.
    Lesson second = lesson(QStringLiteral("Second"), t0.addingSeconds(600),
                           {timed("inside two", t0.addingSeconds(600))});
    Lesson outside = lesson(QStringLiteral("Outside"), t0.addingSeconds(-7200),
                            {timed("far away", t0.addingSeconds(-7200))});
    SavedSummary summary;
    summary.id = QUuid::createUuid();
    summary.start = t0;
    // Unlike sourceText(), the rebuilt transcript drops a lesson with no caption in the span,
    // header included, as happens to the outside lesson.
    summary.end = t0.addingSeconds(600);
    // Newest first in the record, and a lesson that no longer exists.
    summary.lessonIDs = {second.id, QUuid::createUuid(), outside.id, first.id};
    const QList<Lesson> lessons{outside, second, first};

    EXPECT_EQ(summary.transcript(lessons),
              QStringLiteral("First · 2026年3月9日 · 09:00:00\ninside one.\n\n"
                             "Second · 2026年3月9日 · 09:10:00\ninside two."));
    // An empty frozen text still counts as frozen. Testing for emptiness instead of for a value
    // would wrongly rebuild it from the lessons.
    summary.sourceTranscript = QString();
    EXPECT_EQ(summary.transcript(lessons), QString());
    summary.sourceTranscript = QStringLiteral("frozen");
    EXPECT_EQ(summary.transcript({}), QStringLiteral("frozen"));
    // Clearing the value brings rebuilding back, and without lessons there is nothing to build
    // from.
    summary.sourceTranscript.reset();
    EXPECT_EQ(summary.transcript({}), QString());

    // An end before the start keeps only what lies exactly at the start.
    summary.end = t0.addingSeconds(-3600);
    EXPECT_EQ(summary.timeRange(), (DateRange{t0, t0}));
    // The caption at 09:10:00 now falls outside the span, and its lesson's header goes with it.
    EXPECT_EQ(summary.transcript(lessons),
              QStringLiteral("First · 2026年3月9日 · 09:00:00\ninside one."));
}
