/*
 * Drives TrackRevision through revise, publish and finalize, the path a caption takes from
 * provisional text through translation to final text. Each case starts with a fresh object and
 * reads its public current, displayed and lastFinal fields between calls. Times are offsets from
 * one fixed date, so results hang on differences of hundredths of a second and not on the clock.
 * The order of calls matters: publish judges a translation against whatever is current at that
 * moment, and finalize clears it.
 */
#include "engine/TrackRevision.h"

#include <gtest/gtest.h>

namespace parvane {
namespace {

const Date t0{800000000.0};
Date at(double seconds) {
    return t0.addingSeconds(seconds);
}

// The window includes both its edges: starts 0.15 s earlier or later continue the utterance, while
// 0.16 s begins another with a new id.
TEST(TrackRevision, UtteranceIdentityFollowsTheStartWindow) {
    struct Case {
        double secondStart;
        bool sameId;
    };
    for (const Case c :
         {Case{0.15, true}, Case{-0.15, true}, Case{0.16, false}, Case{0.5, false}}) {
        TrackRevision revision;
        const auto first = revision.revise("hello", at(0), at(1), CaptionSource::microphone);
        ASSERT_TRUE(first);
        // Without this snapshot, the later check that a new utterance clears displayed would pass
        // for nothing.
        revision.publish("你好", *revision.current);
        ASSERT_TRUE(revision.displayed);
        const auto second =
            revision.revise("hello there", at(c.secondStart), at(2), CaptionSource::microphone);
        ASSERT_TRUE(second);
        // The id is read from current because revise returns what should be shown, which may be
        // the older translated snapshot.
        EXPECT_EQ(revision.current->id == first->id, c.sameId) << c.secondStart;
        if (!c.sameId) {
            EXPECT_FALSE(revision.displayed);
            EXPECT_EQ(second->original, "hello there");
            EXPECT_TRUE(second->translation.isEmpty());
        }
    }
}

TEST(TrackRevision, SameTextKeepsTranslationChangedTextEmptiesIt) {
    TrackRevision revision;
    revision.revise("hello", at(0), at(1), CaptionSource::playback);
    revision.publish("你好", *revision.current);
    EXPECT_EQ(revision.current->translation, "你好");

    revision.revise("hello", at(0.01), at(1.5), CaptionSource::playback);
    EXPECT_EQ(revision.current->translation, "你好");
    EXPECT_EQ(revision.current->endTime, at(1.5));
    EXPECT_EQ(revision.current->time, at(0)) << "the start stays";

    // The end is overwritten even by nullopt, unlike the start, which stays at the first
    // revision's value.
    revision.revise("hello", at(0.02), std::nullopt, CaptionSource::playback);
    EXPECT_FALSE(revision.current->endTime) << "an absent end is taken over too";

    // Two states part here: current takes the new text without a translation, while the returned
    // caption is still the last translated one, so the screen does not flicker back to
    // untranslated text.
    const auto shown = revision.revise("hello world", at(0.03), at(2), CaptionSource::playback);
    EXPECT_TRUE(revision.current->translation.isEmpty());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->original, "hello") << "the translated snapshot stays on screen";
    EXPECT_EQ(shown->translation, "你好");
}

TEST(TrackRevision, PublishIsDroppedForAnotherUtteranceOrEmptyText) {
    TrackRevision revision;
    revision.revise("one", at(0), at(1), std::nullopt);
    // A copy, as a translation request would hold; it keeps the text "one" while current moves on.
    const Caption sent = *revision.current;
    EXPECT_FALSE(revision.publish("", sent));
    EXPECT_FALSE(revision.displayed);

    revision.revise("one two", at(0.05), at(1.2), std::nullopt);
    // The id still matches, so the translation is shown with the text it was made for, but it is
    // not attached to current, whose text is now "one two".
    const auto published = revision.publish("一", sent);
    ASSERT_TRUE(published) << "same utterance, older text";
    EXPECT_EQ(published->original, "one");
    EXPECT_TRUE(revision.current->translation.isEmpty()) << "text changed since the request";

    revision.finalize("one two", at(0.05), at(1.3), std::nullopt);
    EXPECT_FALSE(revision.publish("一二", sent)) << "utterance finalized meanwhile";
}

// Reuse needs equal text down to the punctuation; dropping the full stop or changing it to an
// exclamation mark leaves the translation empty.
TEST(TrackRevision, FinalReusesOnlyAnExactlyMatchingTranslation) {
    struct Case {
        QString finalText;
        QString expected;
    };
    for (const Case& c :
         {Case{"Good morning.", "早上好。"}, Case{"Good morning", ""}, Case{"Good morning!", ""}}) {
        TrackRevision revision;
        revision.revise("Good morning.", at(0), at(1), CaptionSource::microphone);
        // Read before finalize, which empties current.
        const QUuid id = revision.current->id;
        revision.publish("早上好。", *revision.current);
        const auto final =
            revision.finalize(c.finalText, at(0.1), at(1.2), CaptionSource::microphone);
        ASSERT_TRUE(final);
        EXPECT_EQ(final->translation, c.expected) << c.finalText.toStdString();
        EXPECT_EQ(final->id, id);
        EXPECT_EQ(final->time, at(0.1)) << "the final's own start";
        EXPECT_FALSE(revision.current);
        EXPECT_FALSE(revision.displayed);
        EXPECT_EQ(revision.lastFinal, final);
    }
}

TEST(TrackRevision, TranslationFromTheSnapshotIsReusedWhenTheFinalMatchesIt) {
    TrackRevision revision;
    revision.revise("a", at(0), at(1), std::nullopt);
    revision.publish("甲", *revision.current);
    // The translation now survives in displayed alone, so finalize has to look there as well as in
    // current.
    revision.revise("a b", at(0), at(1.1), std::nullopt); // current loses its translation
    const auto final = revision.finalize("a", at(0), at(1.2), std::nullopt);
    ASSERT_TRUE(final);
    EXPECT_EQ(final->translation, "甲");
}

// A final is dropped if it repeats the last text less than 0.1 s from its start, or if its end is
// not later than the last end. An absent end passes the second test.
TEST(TrackRevision, RepeatedAndLateFinals) {
    struct Case {
        const char* name;
        double start;
        QString text;
        std::optional<double> end;
        bool accepted;
    };
    const Case cases[] = {
        {"same text within 0.1 s", 0.05, "first", 3.0, false},
        {"other text, later end", 0.05, "other", 3.0, true},
        {"other text, end not later", 0.05, "other", 2.0, false},
        {"other text, no end", 0.05, "other", std::nullopt, true},
        {"same text 0.2 s later", 0.2, "first", 3.0, true},
        {"same text exactly 0.1 s later", 0.1, "first", 3.0, true},
    };
    for (const Case& c : cases) {
        TrackRevision revision;
        ASSERT_TRUE(revision.finalize("first", at(0), at(2), std::nullopt));
        const auto result =
            revision.finalize(c.text, at(c.start),
                              c.end ? std::optional<Date>(at(*c.end)) : std::nullopt, std::nullopt);
        EXPECT_EQ(bool(result), c.accepted) << c.name;
    }
}

// The last final ends at 2, so provisional results ending at 2 or 1.5 are stale. The end decides:
// 2.5 passes, and so does a missing end.
TEST(TrackRevision, LateVolatileResultsAreIgnored) {
    TrackRevision revision;
    revision.finalize("done", at(0), at(2), std::nullopt);
    EXPECT_FALSE(revision.revise("late", at(1), at(2), std::nullopt));
    EXPECT_FALSE(revision.revise("late", at(1), at(1.5), std::nullopt));
    EXPECT_FALSE(revision.current);
    EXPECT_TRUE(revision.revise("no end", at(1), std::nullopt, std::nullopt));
    EXPECT_TRUE(revision.revise("next", at(3), at(2.5), std::nullopt));
}

TEST(TrackRevision, FinalWithoutMatchingProvisionalGetsFreshIdAndNoTranslation) {
    TrackRevision revision;
    const auto alone = revision.finalize("x", at(0), at(1), std::nullopt);
    ASSERT_TRUE(alone);
    EXPECT_FALSE(alone->id.isNull());
    EXPECT_TRUE(alone->translation.isEmpty());

    revision.revise("y", at(5), at(6), CaptionSource::playback);
    const QUuid heard = revision.current->id;
    revision.publish("乙", *revision.current);
    // Equal text is not enough: 5.2 lies 0.2 s from the provisional start, outside the 0.15 s
    // window, so neither id nor translation carries over.
    const auto far = revision.finalize("y", at(5.2), at(6.1), CaptionSource::playback);
    ASSERT_TRUE(far);
    EXPECT_NE(far->id, heard);
    EXPECT_TRUE(far->translation.isEmpty());
    EXPECT_FALSE(far->engine);
}

} // namespace
} // namespace parvane
