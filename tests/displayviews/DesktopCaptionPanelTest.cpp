/*
 * Checks the desktop caption panel as a window: its first position, size limits, hiding, resizing
 * by the grip, the rows it can fit and its font sizes. The fixture replaces the screen area with a
 * fixed rectangle, so positions can be worked out exactly. Whether the panel stays inactive and on
 * top depends on a real window system, so one test starts an X server and runs this same program
 * again as a child, limited to the X11 test. An environment variable tells the two processes apart
 * and keeps the child from starting another.
 */
#include "display/views/DesktopCaptionPanel.h"

#include "display/views/DesktopCaptionView.h"
#include "support/Screenshot.h"
#include "support/ScriptedCaptionFeed.h"
#include "support/Wait.h"
#include "widgets/LanguageChangeRelay.h"
#include "workspace/AccountWorkspace.h"
#include "workspace/InterfaceText.h"
#include "workspace/Preferences.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace parvane {
namespace {

using support::ScriptedCaptionFeed;

// Gives each test a workspace, a feed and a panel of its own. The panel is declared last, so it is
// destroyed before the feed it was given.
class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        AccountWorkspace::activate(QStringLiteral("panel-%1").arg(++counter));
        // A usable area that starts at y 25 and is 875 high, so the bottom edge is at 900 and the
        // right edge at 1440. The expected positions below follow from it.
        panel.screenArea = [] { return std::optional<QRect>(QRect(0, 25, 1440, 875)); };
    }
    void TearDown() override { AccountWorkspace::activate(std::nullopt); }
    static inline int counter = 0;
    ScriptedCaptionFeed feed;
    DesktopCaptionPanel panel;
};

TEST_F(PanelTest, OpensAtTheDefaultSizeCentredAboveTheBottom) {
    panel.show(&feed, [] {});
    ASSERT_TRUE(panel.window());
    EXPECT_TRUE(panel.visible());
    // Centred: (1440 - 680) / 2 = 380. The bottom margin is 18, so the top is 900 - 18 - 125 =
    // 757.
    EXPECT_EQ(panel.window()->geometry(), QRect(380, 25 + 875 - 18 - 125, 680, 125));
    const Qt::WindowFlags flags = panel.window()->windowFlags();
    // Together these keep the panel visible above other windows while the window the user works in
    // keeps the keyboard.
    EXPECT_TRUE(flags & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(flags & Qt::FramelessWindowHint);
    EXPECT_TRUE(panel.window()->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_NE(QApplication::activeWindow(), panel.window());
}

TEST_F(PanelTest, StoredSizesAreClampedToTheScreen) {
    struct Case {
        QVariant width, height;
        QSize expected;
    };
    // The largest size is 1440 - 34 = 1406 by 875 - 36 = 839 and the smallest 300 by 110. A stored
    // width that is not a number also ends at the minimum of 300, not at the default of 680.
    const Case cases[] = {{2000.0, 125.0, {1406, 125}},
                          {200.0, 125.0, {300, 125}},
                          {680.0, 1000.0, {680, 839}},
                          {680.0, 50.0, {680, 110}},
                          {QStringLiteral("wide"), 125.0, {300, 125}}};
    for (const Case& c : cases) {
        // Written under the raw names, so a value of the wrong type can be stored as well.
        Defaults store = AccountWorkspace::defaults();
        store.set(Preferences::desktopCompactWidth.name(), c.width);
        store.set(Preferences::desktopCompactHeight.name(), c.height);
        DesktopCaptionPanel fresh;
        // Has to be set before show(), where the size is limited to this area.
        fresh.screenArea = panel.screenArea;
        fresh.show(&feed, [] {});
        EXPECT_EQ(fresh.window()->size(), c.expected) << c.width.toString().toStdString();
    }
}

TEST_F(PanelTest, ShowHideKeepTheFrameAndCloseOnlyHides) {
    panel.show(&feed, [] {});
    QWidget* window = panel.window();
    const QRect frame = window->geometry();
    panel.hide();
    EXPECT_FALSE(panel.visible());
    panel.show(&feed, [] {});
    // The same window is used again, so pointers to it stay valid and its position needs no
    // restoring.
    EXPECT_EQ(panel.window(), window);
    EXPECT_EQ(window->geometry(), frame);
    // Closing has to act like hide(): the window object must survive, or the pointer compared
    // below would be dangling.
    window->close();
    EXPECT_FALSE(panel.visible());
    EXPECT_EQ(panel.window(), window);
}

TEST_F(PanelTest, ResizeKeepsAnEdgeAndStaysOnScreen) {
    panel.show(&feed, [] {});
    QWidget* window = panel.window();
    const QRect start = window->geometry();
    // Both values are below the minimum and are raised to 300 by 110. With true the top edge stays
    // where it is.
    panel.resize({250, 90}, true);
    EXPECT_EQ(window->geometry(), QRect(start.left(), start.top(), 300, 110));
    panel.resize({680, 125}, false);
    // With false the bottom edge stays and the panel grows upwards by 15. The panel was 110 high,
    // and QRect::bottom() is top + height - 1.
    EXPECT_EQ(window->geometry().bottom(), start.top() + 110 - 1);
    // Near the right edge, a wider panel moves left just enough.
    window->move(1440 - 700, window->y());
    // From x 740 a width of 900 would reach 1640. The left edge has to move to 540, which makes
    // the last column 540 + 900 - 1 = 1439.
    panel.resize({900, 125}, true);
    EXPECT_EQ(window->geometry().right(), 1439);
    EXPECT_EQ(window->width(), 900);
}

TEST_F(PanelTest, GripDragAsksForTheSizeAndReleaseStoresIt) {
    panel.show(&feed, [] {});
    QWidget* window = panel.window();
    PanelResizeGrip* grip = panel.view()->grip();
    const QPoint at = grip->rect().center();
    QTest::mousePress(grip, Qt::LeftButton, {}, at);
    // Built by hand so that it carries the left button as held and a matching global position,
    // which a drag needs.
    QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(50, 30)),
                     QPointF(grip->mapToGlobal(at + QPoint(50, 30))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(grip, &move);
    // The pointer moved by 50 and 30, so 680 by 125 becomes 730 by 155.
    EXPECT_EQ(window->size(), QSize(730, 155));
    Defaults store = AccountWorkspace::defaults();
    EXPECT_FALSE(store.contains(Preferences::desktopCompactWidth.name()))
        << "dragging stores nothing";
    QTest::mouseRelease(grip, Qt::LeftButton, {}, at + QPoint(50, 30));
    // Only the release writes the size, once for the whole drag.
    EXPECT_EQ(store.real(Preferences::desktopCompactWidth.name()), 730);
    EXPECT_EQ(store.real(Preferences::desktopCompactHeight.name()), 155);
}

TEST_F(PanelTest, ShowsTheNewestRowsThatFitAndFollowsLanguageAndStyle) {
    Defaults store = AccountWorkspace::defaults();
    QList<Caption> captions;
    for (int i = 1; i <= 5; ++i)
        captions.append(ScriptedCaptionFeed::caption(
            QStringLiteral("Sentence number %1 of the lecture about photosynthesis.").arg(i),
            QStringLiteral("关于光合作用的讲座第 %1 句。").arg(i), i));
    feed.setCaptions(captions);
    feed.setListening(true);
    panel.show(&feed, [] {});
    DesktopCaptionView* view = panel.view();
    QApplication::processEvents();
    // At the default height of 125 the view uses its compact layout; at 260, further down, it does
    // not.
    ASSERT_TRUE(view->compact());
    ASSERT_FALSE(view->shownRows().isEmpty());
    // When there is too little room the older rows are left out, so the last row shown is still
    // the newest caption.
    EXPECT_EQ(view->shownRows().last().row.original, captions.last().original);
    EXPECT_LT(view->shownRows().size(), 3) << "three rows do not fit 125 points";
    support::grabToPng(panel.window(), QStringLiteral("desktop-panel-compact"));

    panel.resize({680, 260}, true);
    QApplication::processEvents();
    EXPECT_FALSE(view->compact());
    EXPECT_EQ(view->shownRows().size(), 3);
    // The settings are changed while the panel is open, so the view has to follow them without
    // being shown again.
    store.setString(QStringLiteral("captionTheme"), QStringLiteral("深色"));
    store.setString(QStringLiteral("keywordText"), QStringLiteral("photosynthesis, 光合作用"));
    // Has to exist before the language is written, since it passes that change on to the open
    // widgets.
    LanguageChangeRelay languageRelay(store);
    store.setString(QStringLiteral("parvaneInterfaceLanguage"), QStringLiteral("en-GB"));
    QApplication::processEvents();
    // The first check shows that the button follows the current language, the second that this
    // language is really English. Alone, the first would also pass if nothing had changed.
    EXPECT_EQ(view->transcriptButton()->toolTip(), L("查看全部"));
    EXPECT_EQ(view->transcriptButton()->toolTip(), QStringLiteral("Show all"));
    EXPECT_EQ(panel.window()->windowTitle(), QStringLiteral("Live captions"))
        << "the window's own title follows the language too";
    support::grabToPng(panel.window(), QStringLiteral("desktop-panel-dark-english"));
    store.setString(QStringLiteral("parvaneInterfaceLanguage"), QStringLiteral("zh-Hans"));

    // No events are processed before the checks, so the rows and the hint have to be right as soon
    // as the feed has changed.
    feed.setHideLiveTranscript(true);
    feed.setListening(false);
    EXPECT_TRUE(view->shownRows().isEmpty());
    EXPECT_EQ(view->hint(), L("在 Parvane 中点击「开始翻译」。"));
}

TEST(DesktopCaptionViewSizes, FontSizes) {
    struct Case {
        double stored, translation, original;
    };
    // The stored size is held between 14 and 32, and the original takes 0.68 of it but at least
    // 12. So 40 gives 32 and 21.76, 10 gives 14 and 12 (not 9.52), and 20 gives 20 and 13.6.
    const Case cases[] = {{40, 32, 21.76}, {10, 14, 12}, {20, 20, 13.6}};
    for (const Case& c : cases) {
        Defaults store = AccountWorkspace::defaults();
        store.setReal(QStringLiteral("desktopFontSize"), c.stored);
        DesktopCaptionView view(nullptr, store, {});
        EXPECT_DOUBLE_EQ(view.translationSize(), c.translation) << c.stored;
        EXPECT_NEAR(DesktopCaptionView::originalSize(c.stored), c.original, 1e-9) << c.stored;
    }
    // A size that is not a number counts as 20, which gives 20 * 0.68 = 13.6.
    EXPECT_DOUBLE_EQ(DesktopCaptionView::originalSize(std::nan("")), 13.6);
}

// The same panel on a real X server: run by PanelUnderXvfb in a child process.
TEST(PanelOnX11, NeverBecomesActive) {
    // In an ordinary run this test is skipped; the parent test sets the variable for its child.
    if (qEnvironmentVariable("PARVANE_PANEL_X11") != QLatin1String("1"))
        GTEST_SKIP() << "runs only inside the Xvfb child process";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // An ordinary window is made active first, so there is a focus that the panel could wrongly
    // take.
    QWidget main;
    main.resize(400, 300);
    main.show();
    main.activateWindow();
    QTest::qWait(200);
    ScriptedCaptionFeed feed;
    feed.setCaptions({ScriptedCaptionFeed::caption(QStringLiteral("Hello class."),
                                                   QStringLiteral("同学们好。"), 1)});
    DesktopCaptionPanel panel;
    panel.show(&feed, [] {});
    QTest::qWait(300);
    EXPECT_TRUE(panel.window()->isVisible());
    EXPECT_NE(QApplication::activeWindow(), panel.window());
    EXPECT_EQ(panel.window()->size(), QSize(680, 125));
    // A click is the likeliest way to activate a window, so the check is made again after one.
    QTest::mouseClick(panel.view(), Qt::LeftButton, {}, QPoint(300, 80));
    QTest::qWait(100);
    EXPECT_NE(QApplication::activeWindow(), panel.window());

    // On every workspace and above other windows, also after the panel was hidden (a window
    // manager drops these states when a window is withdrawn).
    const QString xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
    // Without xprop the window states cannot be read, and the test ends with the focus checks
    // done.
    if (xprop.isEmpty())
        return;
    // Asks the X server anew on each call, because the states change after the window is shown.
    auto states = [&] {
        QProcess probe;
        probe.start(xprop, {QStringLiteral("-id"), QString::number(panel.window()->winId()),
                            QStringLiteral("_NET_WM_STATE"), QStringLiteral("_NET_WM_DESKTOP")});
        probe.waitForFinished(support::workCeilingMs);
        return QString::fromUtf8(probe.readAllStandardOutput());
    };
    // Window managers say "on every workspace" as the sticky state or as the desktop number
    // 0xFFFFFFFF (Openbox does the latter).
    auto everywhere = [](const QString& shown) {
        return shown.contains(QStringLiteral("_NET_WM_STATE_STICKY")) ||
               shown.contains(QStringLiteral("_NET_WM_DESKTOP(CARDINAL) = 4294967295"));
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first show" : "shown again after hiding");
        // The window manager sets the states in its own time.
        QString shown;
        // The last answer is kept outside the lambda so that a failure can print what the window
        // manager really reported.
        EXPECT_TRUE(support::waitFor([&] {
            shown = states();
            return everywhere(shown) && shown.contains(QStringLiteral("_NET_WM_STATE_ABOVE"));
        })) << shown.toStdString();
        panel.hide();
        // Gives the window manager time to withdraw the window and drop its states, so the next
        // round tests that they are set again.
        QTest::qWait(300);
        panel.show(&feed, [] {});
    }
}

TEST(PanelUnderXvfb, RunsOnARealXServer) {
    if (qEnvironmentVariable("PARVANE_PANEL_X11") == QLatin1String("1"))
        GTEST_SKIP() << "already the child";
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        GTEST_SKIP()
            << "Xvfb is not installed; the panel was tested on the offscreen platform only";
    // Gives a number from 90 to 189, so test runs side by side seldom meet on one display. Process
    // 12345, for example, uses :135.
    const QString display =
        QStringLiteral(":%1").arg(90 + QCoreApplication::applicationPid() % 100);
    QProcess server;
    server.start(xvfb, {display, QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1440x900x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
    ASSERT_TRUE(server.waitForStarted(support::workCeilingMs));
    // The server takes clients once its socket is there.
    const QString socket = QStringLiteral("/tmp/.X11-unix/X") + display.mid(1);
    // The wait also ends when the server stops, for instance because the display is taken, so the
    // next check can report its error output without waiting out the limit.
    ASSERT_TRUE(support::waitFor(
        [&] { return QFileInfo::exists(socket) || server.state() == QProcess::NotRunning; }));
    ASSERT_EQ(server.state(), QProcess::Running) << server.readAllStandardError().toStdString();
    // A real window manager, when the machine has one and can tell when it is in charge, so
    // the window states are its to keep.
    QProcess manager;
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    const QString xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
    // Both programs are needed, since xprop is how the test learns that the manager is ready.
    if (!openbox.isEmpty() && !xprop.isEmpty()) {
        QProcessEnvironment managerEnv = QProcessEnvironment::systemEnvironment();
        managerEnv.insert(QStringLiteral("DISPLAY"), display);
        manager.setProcessEnvironment(managerEnv);
        manager.start(openbox, {QStringLiteral("--sm-disable")});
        manager.waitForStarted(support::workCeilingMs);
        // The manager is in charge once it names its check window on the root.
        EXPECT_TRUE(support::waitFor([&] {
            QProcess probe;
            probe.setProcessEnvironment(managerEnv);
            probe.start(xprop,
                        {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
            probe.waitForFinished(support::workCeilingMs);
            // A manager that exits ends the wait too; the child then runs without one.
            return probe.readAllStandardOutput().contains("window id") ||
                   manager.state() == QProcess::NotRunning;
        }));
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The variables are set for the child only. It uses the xcb platform on the new display and
    // knows from the last one that it is the child.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("PARVANE_PANEL_X11"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    // The running program starts itself again, with the filter limiting it to the X11 test.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=PanelOnX11.*")});
    // Longer than a single wait, because the child has several waits of its own.
    ASSERT_TRUE(child.waitForFinished(3 * support::workCeilingMs));
    const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
    // The manager is a client of the server, so it is stopped first and can end in an orderly way.
    if (manager.state() != QProcess::NotRunning) {
        manager.terminate();
        manager.waitForFinished(5000);
    }
    server.terminate();
    server.waitForFinished(5000);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code is also 0 when the child skipped its test or the filter matched none, so the
    // summary must say that one test passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

} // namespace
} // namespace parvane
