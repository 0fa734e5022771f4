// One filed caption taken into the captions a view holds lands where the journal's replay puts
// it, so a view that applies captions as they are filed shows what reading the lesson shows.
#include "records/CaptionPlacement.h"

#include "RecordTestSupport.h"
#include "records/LessonJournal.h"

#include <gtest/gtest.h>

namespace parvane {
namespace {

using support::caption;

TEST(CaptionPlacementTest, PlacesAsTheJournalReplayDoes) {
    const QList<Caption> held = {caption("a", Date{10}), caption("b", Date{20}),
                                 caption("c", Date{20}), caption("d", Date{30})};
    Caption reviseLast = held[3];
    reviseLast.original = "d revised";
    Caption reviseFirst = held[0];
    reviseFirst.original = "a revised";
    Caption revisedLater = held[1];
    revisedLater.original = "b moved";
    revisedLater.time = Date{40}; // a revision keeps its place, whatever its new time
    const struct {
        const char* name;
        QList<Caption> captions;
        Caption filed;
        QStringList expected;
    } cases[] = {
        {"into none", {}, caption("new", Date{5}), {"new"}},
        {"after the last", held, caption("new", Date{31}), {"a", "b", "c", "d", "new"}},
        {"at the last time", held, caption("new", Date{30}), {"a", "b", "c", "d", "new"}},
        {"after equal times", held, caption("new", Date{20}), {"a", "b", "c", "new", "d"}},
        {"before all", held, caption("new", Date{1}), {"new", "a", "b", "c", "d"}},
        {"revision of the last", held, reviseLast, {"a", "b", "c", "d revised"}},
        {"revision of the first", held, reviseFirst, {"a revised", "b", "c", "d"}},
        {"revision with a later time", held, revisedLater, {"a", "b moved", "c", "d"}},
    };
    for (const auto& c : cases) {
        QList<Caption> placed = c.captions;
        CaptionPlacement::place(placed, c.filed);
        QList<Caption> replayed = c.captions;
        LessonJournal::apply(replayed, {c.filed});
        EXPECT_EQ(support::originalsOf(placed), c.expected) << c.name;
        EXPECT_EQ(placed, replayed) << c.name;
    }
}

} // namespace
} // namespace parvane
