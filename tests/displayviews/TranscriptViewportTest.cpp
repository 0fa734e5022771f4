#include "display/views/TranscriptViewport.h"

#include "support/Wait.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <numeric>

namespace parvane {
namespace {

// Rows of a fixed height, built as plain widgets.
class FixedRows final : public TranscriptRows {
public:
    int rows = 0;
    int count() const override { return rows; }
    quint64 revision(int row) const override { return quint64(row) + 1; }
    int height(int, int) const override { return 50; }
    QWidget* create(int, QWidget* parent) const override { return new QWidget(parent); }
    bool refresh(QWidget*, int) const override { return true; }
};

class ViewportTest : public ::testing::Test {
protected:
    void SetUp() override {
        rows.rows = 100;
        viewport.resize(400, 300);
        viewport.setRows(&rows);
    }
    void show(bool autoFollow) {
        viewport.setAutoFollow(autoFollow);
        viewport.setUpdate(key());
        viewport.show();
        QApplication::processEvents();
    }
    TranscriptUpdate key() const {
        TranscriptUpdate update;
        update.count = rows.rows;
        return update;
    }
    void addRow() {
        ++rows.rows;
        viewport.rowsChanged();
        viewport.setUpdate(key());
    }
    // Moves the view as the user does: through a slider action.
    void userScrollTo(int value) {
        viewport.verticalScrollBar()->setSliderPosition(value);
        QApplication::processEvents();
    }
    QScrollBar* bar() { return viewport.verticalScrollBar(); }
    bool buttonShown() { return !viewport.returnButton()->isHidden(); }

    FixedRows rows;
    TranscriptViewport viewport;
};

TEST_F(ViewportTest, FirstAppearanceFollowingShowsTheEnd) {
    show(true);
    EXPECT_EQ(viewport.contentHeight(), 10 + 100 * 50 + 1 + 10);
    EXPECT_EQ(bar()->value(), bar()->maximum());
    EXPECT_TRUE(viewport.followingLatest());
    EXPECT_FALSE(buttonShown());
    // Only rows near the visible area are built.
    const auto range = viewport.builtRange();
    ASSERT_TRUE(range);
    EXPECT_EQ(range->second, 99);
    EXPECT_LT(range->second - range->first, 20);
}

TEST_F(ViewportTest, FirstAppearanceWithoutAutoFollowShowsTheStart) {
    show(false);
    EXPECT_EQ(bar()->value(), 0);
    EXPECT_TRUE(buttonShown()) << "with auto-follow off the button is always shown";
    addRow();
    EXPECT_EQ(bar()->value(), 0) << "updates never scroll without auto-follow";
}

TEST_F(ViewportTest, NewCaptionsFollowAtTheEnd) {
    show(true);
    addRow();
    EXPECT_EQ(bar()->value(), bar()->maximum());
    TranscriptUpdate changed = key();
    changed.drafts = {QStringLiteral("draft")};
    rows.rows += 1; // the draft's row
    viewport.rowsChanged();
    viewport.setUpdate(changed);
    EXPECT_EQ(bar()->value(), bar()->maximum());
    changed.layout = TranscriptLayout::full;
    viewport.setUpdate(changed);
    EXPECT_EQ(bar()->value(), bar()->maximum());
}

TEST_F(ViewportTest, ScrollingUpStopsFollowingAndTheButtonReturns) {
    show(true);
    userScrollTo(bar()->maximum() - 100);
    EXPECT_FALSE(viewport.followingLatest());
    EXPECT_TRUE(buttonShown());
    const int held = bar()->value();
    addRow();
    addRow();
    EXPECT_EQ(bar()->value(), held) << "new captions do not move the view";
    viewport.returnButton()->click();
    EXPECT_TRUE(viewport.followingLatest());
    EXPECT_EQ(bar()->value(), bar()->maximum());
    EXPECT_FALSE(buttonShown());
}

TEST_F(ViewportTest, FollowingResumesWithinFortyTwoPoints) {
    show(true);
    userScrollTo(bar()->maximum() - 100);
    ASSERT_FALSE(viewport.followingLatest());
    // distance to the end = maximum − value (the visible bottom is value + page height)
    userScrollTo(bar()->maximum() - 42);
    EXPECT_FALSE(viewport.followingLatest()) << "exactly 42 points is not near the end";
    userScrollTo(bar()->maximum() - 41);
    EXPECT_TRUE(viewport.followingLatest());
    EXPECT_FALSE(buttonShown());
}

TEST_F(ViewportTest, WheelScrollCountsAsTheUser) {
    show(true);
    QWheelEvent wheel(QPointF(100, 100), viewport.viewport()->mapToGlobal(QPointF(100, 100)),
                      QPoint(0, 300), QPoint(0, 360), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport.viewport(), &wheel);
    EXPECT_TRUE(viewport.scrollingManually());
    EXPECT_LT(bar()->value(), bar()->maximum() - 42);
    EXPECT_FALSE(viewport.followingLatest());
}

TEST_F(ViewportTest, ContentGrowthNeverChangesFollowing) {
    show(true);
    userScrollTo(bar()->maximum() - 41); // near the end, still following
    ASSERT_TRUE(viewport.followingLatest());
    // Let the manual scroll settle, then grow the content without the user.
    ASSERT_TRUE(support::waitFor([&] { return !viewport.scrollingManually(); }));
    viewport.setAutoFollow(false);
    viewport.setAutoFollow(true);
    ASSERT_TRUE(viewport.followingLatest());
    const int before = bar()->value();
    viewport.setAutoFollow(false); // following off, button visible
    EXPECT_FALSE(viewport.followingLatest());
    for (int i = 0; i < 5; ++i)
        addRow();
    EXPECT_EQ(bar()->value(), before);
    EXPECT_FALSE(viewport.followingLatest());
    EXPECT_TRUE(buttonShown());
    viewport.returnButton()->click();
    EXPECT_EQ(bar()->value(), bar()->maximum()) << "the button scrolls once";
    const int atEnd = bar()->value();
    addRow();
    EXPECT_EQ(bar()->value(), atEnd) << "later captions still do not scroll without auto-follow";
    EXPECT_TRUE(buttonShown());
    viewport.setAutoFollow(true);
    EXPECT_EQ(bar()->value(), bar()->maximum());
    EXPECT_FALSE(buttonShown());
}

TEST_F(ViewportTest, GrowthOutOfSightKeepsFollowingFlag) {
    show(true);
    QTest::qWait(200);
    // Not following: rows are added far below; the flag stays false and no scroll happens.
    userScrollTo(0);
    ASSERT_TRUE(support::waitFor([&] { return !viewport.scrollingManually(); }));
    ASSERT_FALSE(viewport.followingLatest());
    addRow();
    EXPECT_FALSE(viewport.followingLatest());
    EXPECT_EQ(bar()->value(), 0);
}

// Rows of a given height each; the last one grows like a draft that wraps onto more lines.
class GrowingRows final : public TranscriptRows {
public:
    QList<int> heights;
    QList<quint64> revisions;
    int count() const override { return int(heights.size()); }
    quint64 revision(int row) const override { return revisions[row]; }
    int height(int row, int) const override { return heights[row]; }
    QWidget* create(int, QWidget* parent) const override { return new QWidget(parent); }
    bool refresh(QWidget*, int) const override { return true; }
};

// Every built row sits where its offset says, whichever way the view got there.
void expectRowsInPlace(const TranscriptViewport& viewport, const QList<int>& heights) {
    const auto range = viewport.builtRange();
    ASSERT_TRUE(range);
    int top = 10;
    for (int row = 0; row < range->first; ++row)
        top += heights[row];
    for (int row = range->first; row <= range->second; ++row) {
        const QWidget* widget = viewport.rowWidget(row);
        ASSERT_TRUE(widget);
        EXPECT_EQ(widget->geometry(), QRect(10, top - viewport.verticalScrollBar()->value(),
                                            viewport.viewport()->width() - 20, heights[row]))
            << "row " << row;
        top += heights[row];
    }
}

TEST(ViewportGrowth, AGrowingLastRowKeepsTheEndInViewAndRowsInPlace) {
    GrowingRows rows;
    for (int i = 0; i < 60; ++i) {
        rows.heights.append(40 + i % 3 * 10);
        rows.revisions.append(quint64(i) + 1);
    }
    TranscriptViewport viewport;
    viewport.resize(400, 300);
    viewport.setRows(&rows);
    TranscriptUpdate key;
    key.count = 59;
    viewport.setUpdate(key);
    viewport.show();
    QApplication::processEvents();
    QScrollBar* bar = viewport.verticalScrollBar();
    for (int step = 0; step < 12; ++step) {
        // Only the last row changes: the draft gets another line every other step.
        rows.heights.last() += step % 2 ? 0 : 23;
        rows.revisions.last() += 1000;
        viewport.rowsChanged(59);
        key.drafts = {QStringLiteral("draft %1").arg(step)};
        viewport.setUpdate(key);
        QApplication::processEvents();
        EXPECT_EQ(bar->value(), bar->maximum()) << "step " << step;
        EXPECT_EQ(viewport.contentHeight(),
                  10 + std::accumulate(rows.heights.begin(), rows.heights.end(), 0) + 1 + 10);
        expectRowsInPlace(viewport, rows.heights);
    }
    // The user scrolls up past the threshold: following stops, the draft grows below, the view
    // stays; rows are still in place after the scroll moved them.
    bar->setSliderPosition(bar->maximum() - 150);
    QApplication::processEvents();
    EXPECT_FALSE(viewport.followingLatest());
    const int held = bar->value();
    rows.heights.last() += 23;
    rows.revisions.last() += 1000;
    viewport.rowsChanged(59);
    key.drafts = {QStringLiteral("longer")};
    viewport.setUpdate(key);
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), held);
    expectRowsInPlace(viewport, rows.heights);
    bar->setSliderPosition(0);
    QApplication::processEvents();
    expectRowsInPlace(viewport, rows.heights);
}

// Rows of varied heights that count how often they are measured.
class CountedRows final : public TranscriptRows {
public:
    QList<int> heights;
    QList<quint64> revisions;
    mutable int measured = 0;
    int count() const override { return int(heights.size()); }
    quint64 revision(int row) const override { return revisions[row]; }
    int height(int row, int) const override {
        ++measured;
        return heights[row];
    }
    QWidget* create(int, QWidget* parent) const override { return new QWidget(parent); }
    bool refresh(QWidget*, int) const override { return true; }
    void fill(int rows, int base) {
        heights.clear();
        revisions.clear();
        for (int i = 0; i < rows; ++i) {
            heights.append(base + i % 5 * 13);
            revisions.append(quint64(i) + 1);
        }
    }
    // Every row changes its height, as with another caption size.
    void grow(int extra) {
        for (int i = 0; i < heights.size(); ++i) {
            heights[i] += extra;
            revisions[i] += 100000;
        }
    }
    int total() const { return std::accumulate(heights.begin(), heights.end(), 0); }
};

// The built rows have their real heights and lie edge to edge, and the view is at the end.
void expectBuiltRowsExactAtTheEnd(const TranscriptViewport& viewport, const CountedRows& rows) {
    const auto range = viewport.builtRange();
    ASSERT_TRUE(range);
    EXPECT_EQ(range->second, rows.count() - 1);
    const QScrollBar* bar = viewport.verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    int top = viewport.rowWidget(range->first)->geometry().top();
    for (int row = range->first; row <= range->second; ++row) {
        const QRect geometry = viewport.rowWidget(row)->geometry();
        EXPECT_EQ(geometry.top(), top) << "row " << row;
        EXPECT_EQ(geometry.height(), rows.heights[row]) << "row " << row;
        top = geometry.bottom() + 1;
    }
    // The end marker and padding follow the last row at the bottom edge.
    EXPECT_EQ(top + 1 + 10, viewport.viewport()->height());
}

TEST(ViewportEstimates, OnlyRowsNearTheViewAreMeasuredAndTheEndStaysAtTheEnd) {
    CountedRows rows;
    rows.fill(2000, 40);
    TranscriptViewport viewport;
    viewport.setEstimatesHeights(true);
    viewport.resize(400, 300);
    viewport.setRows(&rows);
    TranscriptUpdate key;
    key.count = rows.count();
    viewport.setUpdate(key);
    viewport.show();
    QApplication::processEvents();
    EXPECT_LT(rows.measured, 200);
    expectBuiltRowsExactAtTheEnd(viewport, rows);

    // Every row gets taller: the rows on screen are measured again, the view stays at the end.
    rows.measured = 0;
    rows.grow(17);
    viewport.rowsChanged(0);
    viewport.setUpdate(key);
    QApplication::processEvents();
    EXPECT_LT(rows.measured, 200);
    EXPECT_TRUE(viewport.followingLatest());
    expectBuiltRowsExactAtTheEnd(viewport, rows);

    // Scrolled to the start, the first rows have their real heights from the top padding on.
    QScrollBar* bar = viewport.verticalScrollBar();
    bar->setValue(0);
    QApplication::processEvents();
    int top = 10;
    for (int row = 0; row <= viewport.builtRange()->second; ++row) {
        const QRect geometry = viewport.rowWidget(row)->geometry();
        EXPECT_EQ(geometry.top(), top) << "row " << row;
        EXPECT_EQ(geometry.height(), rows.heights[row]) << "row " << row;
        top += rows.heights[row];
    }
    // Paged through to the end, every row has been measured: the content is exact.
    for (int step = 0; step < 4000 && bar->value() < bar->maximum(); ++step)
        bar->setValue(bar->value() + bar->pageStep() / 2);
    EXPECT_EQ(viewport.contentHeight(), 10 + rows.total() + 1 + 10);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST(ViewportEstimates, AHiddenViewMeasuresWhenShownAndKeepsFollowing) {
    CountedRows rows;
    rows.fill(500, 40);
    QWidget page;
    auto* viewport = new TranscriptViewport(&page);
    viewport->setEstimatesHeights(true);
    viewport->setRows(&rows);
    TranscriptUpdate key;
    key.count = rows.count();
    viewport->setUpdate(key);
    page.resize(400, 300);
    viewport->resize(400, 300);
    page.show();
    QApplication::processEvents();
    expectBuiltRowsExactAtTheEnd(*viewport, rows);

    // The page leaves the screen; the rows grow and new ones arrive meanwhile.
    page.hide();
    rows.measured = 0;
    rows.grow(11);
    viewport->rowsChanged(0);
    for (int i = 0; i < 3; ++i) {
        rows.heights.append(70);
        rows.revisions.append(quint64(rows.heights.size()) + 900000);
        viewport->rowsChanged(rows.count() - 1);
        key.count = rows.count();
        key.lastID = QUuid::createUuid();
        viewport->setUpdate(key);
    }
    EXPECT_EQ(rows.measured, 0) << "a hidden view measures nothing";

    page.show();
    QApplication::processEvents();
    EXPECT_GT(rows.measured, 0);
    EXPECT_LT(rows.measured, 200);
    expectBuiltRowsExactAtTheEnd(*viewport, rows);
}

} // namespace
} // namespace parvane
