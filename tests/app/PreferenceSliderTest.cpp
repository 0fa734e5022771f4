// The settings slider on the fake clock: clamping, the 0.08 s write throttle while dragging,
// the write at the end of a drag and when the row goes away.
#include "widgets/PreferenceSlider.h"

#include "support/FakeClock.h"
#include "support/TemporaryHome.h"
#include "workspace/AccountWorkspace.h"

#include <QSlider>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <vector>

using namespace parvane;
using parvane::support::FakeClock;

namespace {

// The binding handed to each slider reads and writes `bound`, and every write made through it is
// logged with the fake clock's uptime, so a test can check both what was stored and when.
class PreferenceSliderTest : public ::testing::Test {
protected:
    FakeClock::Installed clock;
    // Stands in for the stored setting. Tests assign it directly to play a change from outside,
    // which leaves no entry in `writes`.
    double bound = 0.5;
    std::vector<std::pair<double, qint64>> writes; // value, uptime ms

    // The binding captures the fixture, so a slider must not outlive it; the tests keep theirs in
    // locals. The starting value goes straight into `bound` and is not logged as a write.
    std::unique_ptr<PreferenceSlider> make(double value, double lower = 0, double upper = 1,
                                           double step = 0.01, bool percent = false) {
        bound = value;
        PreferenceSlider::Binding binding{[this] { return bound; },
                                          [this](double v) {
                                              bound = v;
                                              writes.emplace_back(v, clock->uptime().count());
                                          }};
        return std::make_unique<PreferenceSlider>(binding, lower, upper, step,
                                                  QStringLiteral("Opacity"), percent);
    }
};

// Finite values go to the nearer end of the range, but NaN and infinity both open at the lower
// end, so infinity gives 0 and not 1.
TEST_F(PreferenceSliderTest, OpensOnTheClampedValueWithoutWriting) {
    const struct {
        double value;
        double draft;
    } rows[] = {{3.0, 1.0},
                {-2.0, 0.0},
                {std::numeric_limits<double>::quiet_NaN(), 0.0},
                {std::numeric_limits<double>::infinity(), 0.0},
                {0.35, 0.35}};
    for (const auto& row : rows) {
        auto slider = make(row.value);
        EXPECT_DOUBLE_EQ(slider->draft(), row.draft);
        // `writes` is not cleared between rows, so this also catches a write made when the
        // previous row's slider was destroyed.
        EXPECT_TRUE(writes.empty());
        EXPECT_FALSE(slider->editing());
    }
}

TEST_F(PreferenceSliderTest, ValueTextIsAPercentOrAWholeNumber) {
    auto percent = make(0.9, 0, 1, 0.01, true);
    // A percentage can be written differently in other languages, so the expected text needs a
    // fixed one.
    AccountWorkspace::defaults().setString(QStringLiteral("parvaneInterfaceLanguage"),
                                           QStringLiteral("en-GB"));
    EXPECT_EQ(percent->valueText(), QStringLiteral("90%"));
    AccountWorkspace::defaults().remove(QStringLiteral("parvaneInterfaceLanguage"));
    // The fraction is cut off and not rounded: 31.9 reads 31.
    auto whole = make(31.9, 10, 40, 0.1, false);
    EXPECT_EQ(whole->valueText(), QStringLiteral("31"));
}

TEST_F(PreferenceSliderTest, DragWritesAtMostEveryEightyMillisecondsAndOnceAtTheEnd) {
    auto slider = make(0.0, 0, 1, 0.001);
    slider->slider()->setSliderDown(true); // the drag begins
    ASSERT_TRUE(slider->editing());
    // One second of steady movement, a step every 10 ms.
    for (int i = 1; i <= 100; ++i) {
        // Positions count steps of 0.001, so each move adds 0.005 and the hundredth reaches 500,
        // or 0.5.
        slider->slider()->setValue(i * 5);
        clock->advance(std::chrono::milliseconds(10));
    }
    const std::size_t duringDrag = writes.size();
    // 1000 ms / 80 ms = 12.5, so about twelve writes fit; the bounds leave one either way.
    EXPECT_GE(duringDrag, 11u);
    EXPECT_LE(duringDrag, 13u);
    for (std::size_t i = 1; i < duringDrag; ++i)
        EXPECT_GE(writes[i].second - writes[i - 1].second, 80);
    // 777 steps of 0.001 make 0.777. This move and the release may add only one write between
    // them.
    slider->slider()->setValue(777);
    slider->slider()->setSliderDown(false); // the drag ends
    EXPECT_FALSE(slider->editing());
    ASSERT_EQ(writes.size(), duringDrag + 1);
    EXPECT_DOUBLE_EQ(bound, 0.777);
    // The cancelled pending write does not come afterwards.
    clock->advanceSeconds(1);
    EXPECT_EQ(writes.size(), duringDrag + 1);
}

TEST_F(PreferenceSliderTest, OutsideChangesFollowOnlyOutsideADrag) {
    auto slider = make(0.5);
    bound = 0.2;
    // A plain double announces nothing, so the test reports the change itself.
    slider->boundValueChanged();
    EXPECT_DOUBLE_EQ(slider->draft(), 0.2);
    EXPECT_TRUE(writes.empty()); // already equal: nothing written back

    bound = 7.0; // beyond the range: the thumb sits at the end, the stored value stays
    slider->boundValueChanged();
    EXPECT_DOUBLE_EQ(slider->draft(), 1.0);
    EXPECT_TRUE(writes.empty());
    EXPECT_DOUBLE_EQ(bound, 7.0);

    slider->slider()->setSliderDown(true);
    slider->slider()->setValue(40);
    // Set after the move to 0.4, so finding 0.4 at the end proves that the release wrote again.
    bound = 0.9; // someone else writes during the drag
    slider->boundValueChanged();
    EXPECT_DOUBLE_EQ(slider->draft(), 0.4);
    slider->slider()->setSliderDown(false);
    EXPECT_DOUBLE_EQ(bound, 0.4); // the drag's end wins
}

TEST_F(PreferenceSliderTest, GoingAwayMidDragWritesTheLastDraft) {
    for (bool hide : {true, false}) {
        SCOPED_TRACE(hide ? "hidden" : "destroyed");
        writes.clear();
        auto slider = make(0.1);
        // Qt sends no hide event to a widget that was never shown, so the hidden case depends on
        // this.
        slider->show();
        slider->slider()->setSliderDown(true);
        slider->slider()->setValue(60);
        clock->advance(std::chrono::milliseconds(100)); // the throttled write of 0.6
        // The clock stands still from here, so 0.65 can reach `bound` only through the hiding or
        // the destruction.
        slider->slider()->setValue(65);
        if (hide)
            slider->hide();
        else
            slider.reset();
        EXPECT_DOUBLE_EQ(bound, 0.65);
        clock->advanceSeconds(1);
        EXPECT_DOUBLE_EQ(bound, 0.65);
    }
}

TEST_F(PreferenceSliderTest, BoundToAPreferenceFollowsTheStore) {
    Defaults store = AccountWorkspace::defaults();
    store.remove(QStringLiteral("sidebarOpacity"));
    std::unique_ptr<PreferenceSlider> slider(PreferenceSlider::forPreference(
        store, Preferences::sidebarOpacity, 0, 1, 0.01, QStringLiteral("Opacity"), true));
    EXPECT_DOUBLE_EQ(slider->draft(), 0.9);
    // No boundValueChanged() call here: a slider made by forPreference must notice the store's
    // change by itself.
    store.setReal(QStringLiteral("sidebarOpacity"), 0.4);
    EXPECT_DOUBLE_EQ(slider->draft(), 0.4);
    // Without a drag the value is stored at once, with no clock advance.
    slider->slider()->setValue(70);
    EXPECT_DOUBLE_EQ(store.real(QStringLiteral("sidebarOpacity")), 0.7);
}

} // namespace
