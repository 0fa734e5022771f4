// The mode row: its buttons' paint and their accessible actions.
#include "app/live/ModeControls.h"

#include "LiveFixture.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QSignalSpy>
#include <QToolButton>

namespace parvane {
namespace {

using support::LiveFixture;

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    // Starts at zero when the filter is installed, so earlier paints of the widget are not
    // counted.
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false passes the event on, so the widget still paints and the counter only
        // observes.
        return false;
    }
};

class ModeRow : public LiveFixture {
protected:
    void SetUp() override {
        page->show();
        // Lets the paints that follow the first show finish, so a counter installed later sees
        // only what its test causes.
        settle(100);
    }
    QToolButton* button(TranslationMode mode) const {
        return page->modeControls()->modeButton(mode);
    }
    // Returns void because the ASSERT macros need it. A failed one leaves this helper only, and
    // the calling test goes on.
    static void toggleAccessibly(QToolButton* button) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_TRUE(accessible && accessible->actionInterface());
        QAccessibleActionInterface* actions = accessible->actionInterface();
        ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        actions->doAction(QAccessibleActionInterface::toggleAction());
    }
};

TEST_F(ModeRow, PaintingTheSelectedButtonChangesNothingAndAsksForNoOtherPaint) {
    QToolButton* paired = button(TranslationMode::paired);
    ASSERT_TRUE(paired->isChecked());
    PaintCounter counter(paired);
    QSignalSpy toggled(paired, &QToolButton::toggled);
    // Paints at once, before the call returns. The wait that follows gives a paint scheduled from
    // inside the paint code time to arrive, which would raise the count to 2.
    paired->repaint();
    settle(300);
    EXPECT_EQ(counter.paints, 1) << "a paint scheduled another";
    EXPECT_EQ(toggled.count(), 0);
    EXPECT_TRUE(paired->isChecked());
}

TEST_F(ModeRow, TheAccessibleToggleActionChoosesTheMode) {
    // The page starts in paired mode, so this order makes each step a real change of mode.
    for (TranslationMode mode :
         {TranslationMode::focus, TranslationMode::paired, TranslationMode::desktop}) {
        SCOPED_TRACE(rawValue(mode).toStdString());
        toggleAccessibly(button(mode));
        EXPECT_EQ(page->mode(), mode);
        for (TranslationMode other : allTranslationModes)
            EXPECT_EQ(button(other)->isChecked(), other == mode);
    }
    // Desktop was the last mode chosen, so its panel must be open.
    EXPECT_TRUE(panel.visible());
}

// Toggling a checked button would normally uncheck it; here one mode has to stay selected.
TEST_F(ModeRow, ToggledAgainTheSelectedButtonStaysSelected) {
    toggleAccessibly(button(TranslationMode::paired));
    EXPECT_EQ(page->mode(), TranslationMode::paired);
    EXPECT_TRUE(button(TranslationMode::paired)->isChecked());

    // In the desktop mode the selected button brings back a panel the user closed, whether it
    // is clicked or toggled.
    button(TranslationMode::desktop)->click();
    ASSERT_TRUE(panel.visible());
    // Hiding the panel leaves the mode at desktop, so the next action meets a button that is
    // already selected.
    panel.hide();
    toggleAccessibly(button(TranslationMode::desktop));
    EXPECT_TRUE(panel.visible());
    EXPECT_TRUE(button(TranslationMode::desktop)->isChecked());
    panel.hide();
    button(TranslationMode::desktop)->click();
    EXPECT_TRUE(panel.visible());
    EXPECT_EQ(page->mode(), TranslationMode::desktop);
}

} // namespace
} // namespace parvane
