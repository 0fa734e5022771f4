// What assistive technologies find in the desktop caption panel: the painted rows as buttons
// with their texts, hint and press action, the source icons with their help text, the hint
// line while there is no row, and the resize grip.
#include "display/views/CaptionLabel.h"
#include "display/views/DesktopCaptionPanel.h"
#include "display/views/DesktopCaptionView.h"
#include "support/ScriptedCaptionFeed.h"
#include "support/Wait.h"
#include "workspace/AccountWorkspace.h"
#include "workspace/InterfaceText.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

namespace parvane {
namespace {

using support::ScriptedCaptionFeed;

// The painted items among an interface's children: those without an object of their own.
QList<QAccessibleInterface*> paintedChildren(QAccessibleInterface* parent) {
    // Child widgets such as the grip have an object and are skipped. The order of the children is
    // kept, so item i can be compared with shown row i.
    QList<QAccessibleInterface*> items;
    for (int i = 0; i < parent->childCount(); ++i)
        if (QAccessibleInterface* child = parent->child(i); child && !child->object())
            items.append(child);
    return items;
}

// Gives an empty list for a null popup. The texts come in the order in which the labels are found,
// which the tests compare as well.
QStringList popupTexts(QWidget* popup) {
    QStringList texts;
    if (popup)
        for (const CaptionLabel* label : popup->findChildren<CaptionLabel*>())
            texts.append(label->text());
    return texts;
}

// Puts a panel on a fixed screen area over a scripted feed. The tests then read the panel through
// its accessible interfaces, and change the feed to see those interfaces follow.
class DesktopCaptionAccessibleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A different workspace name for each test keeps settings stored by one test out of the
        // next.
        AccountWorkspace::activate(QStringLiteral("panel-a11y-%1").arg(++counter));
        panel.screenArea = [] { return std::optional<QRect>(QRect(0, 25, 1440, 875)); };
    }
    void TearDown() override {
        // An open popup or tooltip would otherwise reach into the next test, where a check such as
        // QToolTip::isVisible() could succeed too early.
        if (DesktopCaptionView* view = panel.view(); view && view->popup())
            view->popup()->close();
        QToolTip::hideText();
        AccountWorkspace::activate(std::nullopt);
    }

    // Three captions from two sources (the middle one not translated yet) in a panel tall
    // enough to show them all.
    DesktopCaptionView* showThreeRows() {
        // The feed is filled before the panel is shown, so the first layout already has all three
        // captions. Dual track has to be on for the rows to carry a source.
        feed.setDualTrack(true);
        feed.setListening(true);
        feed.setCaptions(
            {ScriptedCaptionFeed::caption("Plants make sugar.", "植物制造糖。", 1,
                                          CaptionSource::microphone),
             ScriptedCaptionFeed::caption("They need light.", "", 2, CaptionSource::playback),
             ScriptedCaptionFeed::caption("And water.", "还需要水。", 3,
                                          CaptionSource::microphone)});
        panel.show(&feed, [] {});
        // The default height of 125 is too low for three rows. Handling the pending events lets
        // the new size take effect before a test reads the shown rows.
        panel.resize({680, 260}, true);
        QApplication::processEvents();
        return panel.view();
    }

    // Static because the test framework makes a new fixture object for each test; an ordinary
    // member would start at 0 every time.
    static inline int counter = 0;
    // Declared before the panel, and so destroyed after it, because the panel is given this
    // object's address.
    ScriptedCaptionFeed feed;
    DesktopCaptionPanel panel;
};

TEST_F(DesktopCaptionAccessibleTest, RowsAreButtonsNamedByWhatTheyShowWithAHint) {
    DesktopCaptionView* view = showThreeRows();
    ASSERT_EQ(view->shownRows().size(), 3);
    QAccessibleInterface* panelView = QAccessible::queryAccessibleInterface(view);
    ASSERT_TRUE(panelView);
    const QList<QAccessibleInterface*> rows = paintedChildren(panelView);
    ASSERT_EQ(rows.size(), 3);

    // A name has the source, the translation and the original on lines of their own. The second
    // caption has no translation, so the waiting text takes that line.
    const QString expected[] = {"麦克风\n植物制造糖。\nPlants make sugar.",
                                "电脑声音\n翻译中…\nThey need light.",
                                "麦克风\n还需要水。\nAnd water."};
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface* row = rows[i];
        const QRect shown = view->shownRows()[i].rect;
        EXPECT_TRUE(row->isValid());
        EXPECT_EQ(row->role(), QAccessible::Button);
        EXPECT_EQ(row->text(QAccessible::Name), expected[i]);
        EXPECT_EQ(row->text(QAccessible::Description), L("点击查看完整原文和译文"));
        EXPECT_EQ(row->parent(), panelView);
        // The index is looked up and not assumed to be i, since the panel's children also include
        // widgets.
        EXPECT_EQ(panelView->child(panelView->indexOfChild(row)), row);
        // The view keeps row rectangles in its own coordinates, while accessible rectangles are in
        // screen coordinates, so the corner is mapped and the size kept.
        EXPECT_EQ(row->rect(), QRect(view->mapToGlobal(shown.topLeft()), shown.size()));
        const QPoint middle = view->mapToGlobal(shown.center());
        // A hit test also takes screen coordinates. The middle of the row lies away from the icon,
        // and the panel answers with the row itself.
        EXPECT_EQ(panelView->childAt(middle.x(), middle.y()), row);

        // The source icon: a graphic named by the source, with the same help text.
        ASSERT_EQ(row->childCount(), 1);
        QAccessibleInterface* icon = row->child(0);
        EXPECT_EQ(icon->role(), QAccessible::Graphic);
        // The first line of the row's name is the source, so "麦克风\n植物制造糖。\n…" gives "麦克风".
        EXPECT_EQ(icon->text(QAccessible::Name), expected[i].section('\n', 0, 0));
        EXPECT_EQ(icon->text(QAccessible::Help), expected[i].section('\n', 0, 0));
        EXPECT_EQ(icon->parent(), row);
        EXPECT_TRUE(row->rect().contains(icon->rect()));
    }

    // In English the hint follows the interface language.
    AccountWorkspace::defaults().setString(QStringLiteral("parvaneInterfaceLanguage"),
                                           QStringLiteral("en-GB"));
    // This interface was obtained before the language changed, so the description has to be worked
    // out when it is asked for.
    EXPECT_EQ(rows[0]->text(QAccessible::Description),
              QStringLiteral("Click to see the full original and translation"));
    AccountWorkspace::defaults().setString(QStringLiteral("parvaneInterfaceLanguage"),
                                           QStringLiteral("zh-Hans"));
}

TEST_F(DesktopCaptionAccessibleTest, PressingARowOpensItsFullTextAsAClickDoes) {
    DesktopCaptionView* view = showThreeRows();
    const QList<QAccessibleInterface*> rows =
        paintedChildren(QAccessible::queryAccessibleInterface(view));
    ASSERT_EQ(rows.size(), 3);

    // A real click comes first, and the texts it shows become the measure for the press action
    // below.
    QTest::mouseClick(view, Qt::LeftButton, {}, view->shownRows()[0].rect.center());
    ASSERT_TRUE(view->popup());
    const QStringList clicked = popupTexts(view->popup());
    view->popup()->close();
    // The popup must be gone before the action runs; otherwise the popup found afterwards could be
    // the one left from the click.
    QApplication::processEvents();
    ASSERT_FALSE(view->popup());

    QAccessibleActionInterface* actions = rows[0]->actionInterface();
    ASSERT_TRUE(actions);
    // Press is the one action offered, so a screen reader finds nothing else to do on a row.
    EXPECT_EQ(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    actions->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(view->popup());
    EXPECT_TRUE(view->popup()->isVisible());
    EXPECT_EQ(popupTexts(view->popup()), clicked);
    EXPECT_EQ(clicked, (QStringList{"植物制造糖。", "Plants make sugar."}));
}

TEST_F(DesktopCaptionAccessibleTest, RowsFollowTheCaptionsAndGiveWayToTheHint) {
    DesktopCaptionView* view = showThreeRows();
    QAccessibleInterface* panelView = QAccessible::queryAccessibleInterface(view);
    // The id is kept instead of the pointer because it can still be looked up after the interface
    // is deleted, as the end of this test does.
    const QAccessible::Id newest = QAccessible::uniqueId(paintedChildren(panelView).last());

    // A new caption: the oldest row leaves, the newest keeps its interface one place up.
    feed.appendCaption(
        ScriptedCaptionFeed::caption("Then sugar.", "然后是糖。", 4, CaptionSource::playback));
    QApplication::processEvents();
    QList<QAccessibleInterface*> rows = paintedChildren(panelView);
    ASSERT_EQ(rows.size(), 3);
    // Of four captions the newest three are shown. "And water." moves from index 2 to 1, and the
    // same id shows that its interface was carried along and not made anew.
    EXPECT_EQ(QAccessible::uniqueId(rows[1]), newest);
    EXPECT_EQ(rows[2]->text(QAccessible::Name), "电脑声音\n然后是糖。\nThen sugar.");

    // Without dual sources the rows have no icon.
    feed.setDualTrack(false);
    QApplication::processEvents();
    rows = paintedChildren(panelView);
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.last()->childCount(), 0);
    // With the icon gone the source line leaves the name too, so the name starts with the
    // translation.
    EXPECT_EQ(rows.last()->text(QAccessible::Name), "然后是糖。\nThen sugar.");

    // After the session the hint line is the one painted item.
    feed.setHideLiveTranscript(true);
    const struct {
        bool listening;
        QString hint;
    } cases[] = {{true, L("等待语音…")}, {false, L("在 Parvane 中点击「开始翻译」。")}};
    for (const auto& c : cases) {
        feed.setListening(c.listening);
        QApplication::processEvents();
        const QList<QAccessibleInterface*> items = paintedChildren(panelView);
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items[0]->role(), QAccessible::StaticText);
        EXPECT_EQ(items[0]->text(QAccessible::Name), c.hint);
        EXPECT_TRUE(panelView->rect().contains(items[0]->rect()));
    }
    // Looking up the id of a deleted interface gives null, so this fails if the panel still holds
    // the interface of a row that has left.
    EXPECT_EQ(QAccessible::accessibleInterface(newest), nullptr)
        << "the interface of a row no longer shown is gone";
}

TEST_F(DesktopCaptionAccessibleTest, GripIsNamedByItsHelpText) {
    // No captions are needed, as the grip is there whatever the panel shows.
    panel.show(&feed, [] {});
    QAccessibleInterface* grip = QAccessible::queryAccessibleInterface(panel.view()->grip());
    ASSERT_TRUE(grip);
    EXPECT_EQ(grip->role(), QAccessible::Grip);
    EXPECT_EQ(grip->text(QAccessible::Name), L("拖动调整小窗大小"));
    EXPECT_EQ(grip->text(QAccessible::Description), L("拖动调整小窗大小"));
}

TEST_F(DesktopCaptionAccessibleTest, SourceIconShowsItsHelpWhileThePanelIsInactive) {
    DesktopCaptionView* view = showThreeRows();
    // Another window holds the focus, as the main window does (the test platform activates
    // every window it shows).
    QWidget other;
    // Stays clear of the panel: this window ends at x 199, and a panel 680 wide centred on a 1440
    // wide area starts at 380.
    other.setGeometry(0, 25, 200, 100);
    other.show();
    QApplication::processEvents();
    ASSERT_NE(QApplication::activeWindow(), panel.window());
    const QRect newest = view->shownRows().last().rect;
    // The pointer rests on the icon, then on the text beside it.
    const QPoint onIcon(newest.left() + 8, newest.top() + 4);
    // A few points in from the row's top left corner is where the icon is painted. The tooltip
    // comes only after a delay, hence the wait. The newest row is from the microphone, which gives
    // the expected text.
    QTest::mouseMove(view, onIcon);
    ASSERT_TRUE(support::waitFor([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text(), "麦克风");

    // The help event is sent directly instead of waiting for the pointer to rest. Its point is in
    // the middle of the row, beside the icon, so the view has to take the tooltip down.
    QHelpEvent onText(QEvent::ToolTip, newest.center(), view->mapToGlobal(newest.center()));
    QApplication::sendEvent(view, &onText);
    // Qt hides a tooltip after a short delay, so its state cannot be checked at once.
    EXPECT_TRUE(support::waitFor([] { return !QToolTip::isVisible(); }));
}

} // namespace
} // namespace parvane
