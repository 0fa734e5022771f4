/*
 * Checks how DesktopCaptionRow::latest picks and orders the rows to show from final captions,
 * provisional texts, a row limit, a dual flag and drafts. Captions are built with a number in
 * their texts, so the results can be compared as a plain list of originals, oldest first. The
 * cases go from finals alone to drafts merged by time, and then to the stand-alone row made for
 * provisional text.
 */
#include "display/DesktopCaptionRow.h"

#include "support/FakeClock.h"
#include "workspace/InterfaceText.h"

#include <gtest/gtest.h>

namespace parvane {
namespace {

Caption caption(int n, double time, std::optional<CaptionSource> source = std::nullopt) {
    Caption c;
    c.id = QUuid::createUuid();
    c.time = Date{time};
    c.original = QStringLiteral("original %1").arg(n);
    c.translation = QStringLiteral("译文 %1").arg(n);
    c.source = source;
    return c;
}

QStringList originals(const QList<DesktopCaptionRow>& rows) {
    QStringList out;
    for (const DesktopCaptionRow& row : rows)
        out.append(row.original);
    return out;
}

TEST(DesktopCaptionRow, RowCountFollowsTheLimit) {
    QList<Caption> finals;
    for (int i = 1; i <= 6; ++i)
        finals.append(caption(i, i));
    struct Case {
        qint64 limit;
        QStringList expected;
    };
    // Six finals make both bounds visible: a limit of 1 is raised to two rows and 9 is cut to
    // three, while 2 and 3 are taken as they are.
    const Case cases[] = {
        {1, {"original 5", "original 6"}},
        {2, {"original 5", "original 6"}},
        {3, {"original 4", "original 5", "original 6"}},
        {9, {"original 4", "original 5", "original 6"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(originals(DesktopCaptionRow::latest(finals, {}, {}, c.limit, false, {})),
                  c.expected)
            << c.limit;
}

TEST(DesktopCaptionRow, DraftsAndProvisionalTexts) {
    support::FakeClock::Installed clock;
    clock->setNow(Date{100});
    const Caption a = caption(1, 10, CaptionSource::microphone);
    const Caption b = caption(2, 20, CaptionSource::playback);
    Caption draftOfB = b; // still provisional while also final
    draftOfB.original = QStringLiteral("original 2, longer");
    // Both texts are empty, so this draft must give no row. Its time of 30 is the latest here, so
    // it would otherwise come last in the first call, after 10, 15 and 20.
    const Caption blank = [] {
        Caption c = caption(9, 30, CaptionSource::microphone);
        c.original.clear();
        c.translation.clear();
        return c;
    }();
    const Caption early = caption(3, 15, CaptionSource::microphone);

    // A final caption that is still a draft is shown once, as the draft; drafts merge by time.
    auto rows = DesktopCaptionRow::latest({a, b}, {}, {}, 3, true, {blank, draftOfB, early});
    EXPECT_EQ(originals(rows), (QStringList{"original 1", "original 3", "original 2, longer"}));
    EXPECT_EQ(rows[0].source, CaptionSource::microphone);
    EXPECT_EQ(rows[0].id, uuidString(a.id));

    // All drafts blank but provisional text present: one synthetic row, newest.
    rows = DesktopCaptionRow::latest({a, b}, QStringLiteral("so"), {}, 3, false, {blank});
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.last().id, QStringLiteral("00000000-0000-0000-0000-000000000001"));
    // Only one of the two provisional texts is given, so there is no translation to show and
    // primary() falls back to the waiting text.
    EXPECT_EQ(rows.last().primary(), L("翻译中…"));
    EXPECT_EQ(rows.first().source, std::nullopt) << "no source unless dual";

    // No drafts and no provisional text: just the newest finals.
    EXPECT_EQ(originals(DesktopCaptionRow::latest({a, b}, {}, {}, 3, false, {})),
              (QStringList{"original 1", "original 2"}));
    EXPECT_TRUE(DesktopCaptionRow::latest({}, {}, {}, 3, false, {}).isEmpty());
}

} // namespace
} // namespace parvane
