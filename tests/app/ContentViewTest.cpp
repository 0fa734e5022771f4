// The main window on the fake clock against the loopback service: its periodic work and
// their minimums, activation, the per-engine language pairs, the release-notice alert, the
// account session's running flag, the sidebar and the teardown.
#include "app/ContentView.h"

#include "AppFixture.h"
#include "app/MainWindowPreferences.h"
#include "app/Sidebar.h"
#include "app/live/LiveColumns.h"
#include "app/live/LivePage.h"
#include "display/views/CaptionBubbles.h"
#include "notices/views/UpdateWindow.h"
#include "pages/words/LookupTab.h"
#include "pages/words/WordsPage.h"
#include "records/SchoolCalendar.h"
#include "support/MainWindowSetUp.h"
#include "support/Screenshot.h"
#include "support/Wait.h"
#include "widgets/ProgramMark.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <malloc.h>
#include <memory>

using namespace parvane;
using namespace parvane::testing;
using parvane::support::awaitTask;

namespace {

class ContentViewTest : public AppFixture {
protected:
    void SetUp() override {
        token = storeToken(user);
        ASSERT_TRUE(support::restoreSignedIn(account));
        ASSERT_EQ(requests("GET", "me"), 1);
    }
    void TearDown() override {
        view.reset();
        settle();
    }

    ContentView& open() {
        support::showMainWindow(view, account, releaseNotices, feedbackNotices);
        return *view;
    }

    /// Keeps the model busy with a professional start whose ticket takes `seconds` of the
    /// fake clock and then fails.
    void beginBusySession(double seconds) {
        support::startFailingProfessional(view->model(), seconds);
        ASSERT_TRUE(view->model().busy());
    }

    AccountSession account;
    QString token;
    ReleaseNotices releaseNotices;
    FeedbackNotices feedbackNotices;
    std::unique_ptr<ContentView> view;
};

TEST_F(ContentViewTest, PeriodicWorkFollowsItsCycles) {
    open();
    // Notices: at once, then every 60 s; account: 10 s after opening, then every 10 s.
    ASSERT_TRUE(waitForCount("GET", "release-status", 1));
    ASSERT_TRUE(waitForCount("GET", "feedback/unread", 1));
    ASSERT_TRUE(settleCalls());
    EXPECT_EQ(requests("GET", "me"), 1);
    clock->advanceSeconds(9.9);
    ASSERT_TRUE(settleCalls());
    EXPECT_EQ(requests("GET", "me"), 1);
    for (int pass = 1; pass <= 5; ++pass) {
        clock->advanceSeconds(pass == 1 ? 0.1 : 10);
        ASSERT_TRUE(waitForCount("GET", "me", 1 + pass)) << "account pass " << pass;
        ASSERT_TRUE(settleCalls());
    }
    EXPECT_EQ(requests("GET", "release-status"), 1); // 50 s: not yet
    clock->advanceSeconds(10.5);                     // 60.5 s
    ASSERT_TRUE(waitForCount("GET", "release-status", 2));
    ASSERT_TRUE(waitForCount("GET", "feedback/unread", 2));
    ASSERT_TRUE(settleCalls());
    const QList<sim::SimRequest> unread = sim.requestsTo("GET", "feedback/unread");
    EXPECT_EQ(unread.last().header("authorization"), "Bearer " + token.toUtf8());

    // Closing the window ends every loop: no further work however long the clock runs.
    view.reset();
    const int me = requests("GET", "me"), release = requests("GET", "release-status");
    clock->advanceSeconds(700);
    ASSERT_TRUE(settleCalls());
    EXPECT_EQ(requests("GET", "me"), me);
    EXPECT_EQ(requests("GET", "release-status"), release);
}

TEST_F(ContentViewTest, ActivationRespectsTheMinimumsOfItsCallees) {
    open();
    ASSERT_TRUE(waitForCount("GET", "feedback/unread", 1));
    ASSERT_TRUE(settleCalls());
    const struct {
        double at; // seconds since opening
        int release, unread, me;
    } rows[] = {
        {5, 1, 1, 1},  // release within 30 s, unread within 10 s, account within 8 s
        {9, 1, 1, 2},  // the account is 9 s old: refreshed
        {10, 1, 2, 3}, // unread is 10 s old; the account loop's own refresh
        {11, 1, 2, 3}, // everything fresh
        {29, 1, 3, 5}, // the loop refreshed at 20 s, 9 s ago: once more; unread 19 s old
        {31, 2, 3, 6}, // release is 31 s old; the loop refreshed at 30 s
    };
    double now = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.at);
        // A second at a time, so each loop's reply arrives before its next sleep begins.
        for (; now < row.at; now += 1) {
            clock->advanceSeconds(1);
            ASSERT_TRUE(support::waitForNetworkIdle());
        }
        view->applicationBecameActive();
        // The calls due have arrived; then a moment for any that should not come.
        EXPECT_TRUE(waitForCount("GET", "release-status", row.release));
        EXPECT_TRUE(waitForCount("GET", "feedback/unread", row.unread));
        EXPECT_TRUE(waitForCount("GET", "me", row.me));
        ASSERT_TRUE(settleCalls());
        EXPECT_EQ(requests("GET", "release-status"), row.release);
        EXPECT_EQ(requests("GET", "feedback/unread"), row.unread);
        EXPECT_EQ(requests("GET", "me"), row.me);
    }
}

TEST_F(ContentViewTest, ActivationDuringASessionSkipsTheAccountButNotTheNotices) {
    open();
    ASSERT_TRUE(waitForCount("GET", "feedback/unread", 1));
    ASSERT_TRUE(settleCalls());
    beginBusySession(100);
    EXPECT_TRUE(account.interpretationRunning()) << "the session is told a run is going";
    clock->advanceSeconds(9); // stale account, notices throttled by time only
    clock->advanceSeconds(0.5);
    ASSERT_TRUE(settleCalls());
    const int me = requests("GET", "me");
    clock->advanceSeconds(31);
    ASSERT_TRUE(settleCalls());
    const int meBefore = requests("GET", "me");
    const int release = requests("GET", "release-status");
    view->applicationBecameActive();
    ASSERT_TRUE(waitForCount("GET", "release-status", release + 1));
    ASSERT_TRUE(settleCalls());
    EXPECT_EQ(requests("GET", "me"), meBefore) << "no account refresh while busy";
    EXPECT_EQ(requests("GET", "release-status"), release + 1);
    EXPECT_GE(me, 1);

    // The run ends: the running flag goes with it.
    clock->advanceSeconds(100);
    ASSERT_TRUE(support::waitFor([&] { return !view->model().busy(); }));
    EXPECT_FALSE(account.interpretationRunning());
}

TEST_F(ContentViewTest, EngineSwitchStoresThePairUnderTheEngineItLeaves) {
    open();
    Defaults store = MainWindowPreferences::store();
    EXPECT_FALSE(store.contains(QStringLiteral("professionalSourceCode")));
    store.setString(Preferences::translationEngine.name(), QStringLiteral("local"));
    EXPECT_EQ(store.string(QStringLiteral("professionalSourceCode")), QStringLiteral("en"));
    EXPECT_EQ(store.string(QStringLiteral("professionalTargetCode")), QStringLiteral("zh"));

    // Changes of the pair are kept under the engine now chosen.
    store.setString(Preferences::sourceLanguage.name(), QStringLiteral("fr-FR"));
    EXPECT_EQ(store.string(QStringLiteral("localSourceCode")), QStringLiteral("fr-FR"));
    store.setString(Preferences::targetLanguage.name(), QStringLiteral("zh-Hant-TW"));
    EXPECT_EQ(store.string(QStringLiteral("localTargetCode")), QStringLiteral("zh-Hant-TW"));
    EXPECT_EQ(store.string(QStringLiteral("professionalSourceCode")), QStringLiteral("en"));

    // Back to the professional engine: the local pair is saved, the professional one returns.
    store.setString(Preferences::translationEngine.name(), QStringLiteral("professional"));
    EXPECT_EQ(store.string(QStringLiteral("localSourceCode")), QStringLiteral("fr-FR"));
    EXPECT_EQ(MainWindowPreferences::sourceCode(), QStringLiteral("en"));
    EXPECT_EQ(MainWindowPreferences::targetCode(), QStringLiteral("zh"));
}

TEST_F(ContentViewTest, LanguageChangeClearsTheErrorOnlyWhenIdle) {
    open();
    Defaults store = MainWindowPreferences::store();
    view->model().setError(QStringLiteral("旧的错误"));
    store.setString(Preferences::sourceLanguage.name(), QStringLiteral("zh"));
    store.setString(Preferences::targetLanguage.name(), QStringLiteral("en"));
    EXPECT_EQ(view->model().error(), QString());

    beginBusySession(50);
    view->model().setError(QStringLiteral("运行中的错误"));
    store.setString(Preferences::sourceLanguage.name(), QStringLiteral("en"));
    EXPECT_EQ(view->model().error(), QStringLiteral("运行中的错误"));
    EXPECT_EQ(store.string(QStringLiteral("professionalSourceCode")), QStringLiteral("en"));
    clock->advanceSeconds(50);
    ASSERT_TRUE(support::waitFor([&] { return !view->model().busy(); }));
}

TEST_F(ContentViewTest, ReleaseAlertWaitsForTheSessionAndIsDismissedOnce) {
    sim.script("GET", QStringLiteral("release-status"),
               sim::SimReply::json(
                   200, QJsonObject{{"build", 1},
                                    {"version", "1.0"},
                                    {"notes", ""},
                                    {"announcement", QJsonObject{{"id", "n1"},
                                                                 {"title", "期末安排"},
                                                                 {"message", "<b>周五</b>停课"}}}}),
               10);
    open();
    beginBusySession(40);
    ASSERT_TRUE(waitForCount("GET", "release-status", 1));
    ASSERT_TRUE(support::waitFor([&] { return releaseNotices.present(); }));
    EXPECT_EQ(view->releaseAlert(), nullptr) << "not during a session";
    EXPECT_TRUE(view->sidebar()->noticeRow()->isVisible());
    EXPECT_FALSE(view->sidebar()->noticeRow()->isEnabled());

    clock->advanceSeconds(40);
    ASSERT_TRUE(support::waitFor([&] { return view->releaseAlert() != nullptr; }));
    QMessageBox* alert = view->releaseAlert();
    EXPECT_EQ(alert->text(), QStringLiteral("期末安排"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("<b>周五</b>停课"));
    auto* informative = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(informative, nullptr);
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().first()->text(), QStringLiteral("知道了"));
    parvane::support::grabToPng(view.get(), QStringLiteral("app-release-alert-window"));
    parvane::support::grabToPng(alert, QStringLiteral("app-release-alert"));
    alert->buttons().first()->click();
    settle();
    EXPECT_FALSE(releaseNotices.present());
    EXPECT_EQ(view->releaseAlert(), nullptr);
    EXPECT_EQ(Defaults::standard().string(QStringLiteral("parvaneLastReleaseNotice")),
              releaseNotices.key());
    EXPECT_TRUE(view->sidebar()->noticeRow()->isVisible()) << "the notice stays reachable";

    // The same notice does not come back by itself when the service is asked again; the
    // sidebar row opens it again. The next check may come from the 60 s loop or from the
    // application becoming active (the alert's window can change that), so move the clock
    // until one more check has been answered, whichever asks.
    const int checksBefore = requests("GET", "release-status");
    for (int second = 0; second < 130 && requests("GET", "release-status") == checksBefore;
         ++second) {
        clock->advanceSeconds(1);
        ASSERT_TRUE(support::waitForNetworkIdle());
    }
    ASSERT_TRUE(waitForCount("GET", "release-status", checksBefore + 1));
    ASSERT_TRUE(support::waitFor([&] { return !releaseNotices.checking(); }));
    ASSERT_TRUE(settleCalls());
    EXPECT_EQ(view->releaseAlert(), nullptr);
    view->sidebar()->noticeRow()->click();
    EXPECT_NE(view->releaseAlert(), nullptr);
}

TEST(SidebarRowText, AnAmpersandIsShownAndMakesNoShortcut) {
    // The account row shows the nickname the user chose; a button's text would take "R&D" for
    // the shortcut Alt+D.
    SidebarRow row;
    row.setText(QStringLiteral("R&D"));
    EXPECT_EQ(row.text(), QStringLiteral("R&D"));
    EXPECT_TRUE(row.shortcut().isEmpty()) << row.shortcut().toString().toStdString();
}

TEST_F(ContentViewTest, SidebarListsTheExistingPagesAndFollowsTheWindow) {
    open();
    Sidebar* sidebar = view->sidebar();
    ASSERT_EQ(sidebar->pageRows().size(), ContentView::availablePages().size());
    EXPECT_EQ(sidebar->pageRows().first()->text(), QStringLiteral("实时翻译"));
    EXPECT_TRUE(sidebar->pageRows().first()->selected());
    EXPECT_EQ(view->currentPageWidget(), view->livePage());
    EXPECT_EQ(sidebar->width(), Sidebar::expandedWidth);
    EXPECT_EQ(sidebar->accountRow()->text(), QStringLiteral("Mina"));
    EXPECT_EQ(sidebar->accountRow()->subtitle(),
              QStringLiteral("ID ") + user.value("id").toString().left(8));
    EXPECT_FALSE(sidebar->noticeRow()->isVisible());
    EXPECT_FALSE(sidebar->captureStatus()->isVisible());
    EXPECT_TRUE(sidebar->privacyStatus()->isVisible());
    EXPECT_EQ(sidebar->toggle()->toolTip(), QStringLiteral("收起侧栏"));
    EXPECT_EQ(view->minimumSize(), QSize(780, 560));
    // The program's own mark, as the sign-in view draws it.
    const auto* mark = sidebar->findChild<QLabel*>(QStringLiteral("programMark"));
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->pixmap().toImage(), programMark(32).toImage());
    parvane::support::grabToPng(view.get(), QStringLiteral("app-main-window"));

    sidebar->toggle()->click();
    EXPECT_TRUE(MainWindowPreferences::sidebarCollapsed());
    EXPECT_EQ(sidebar->width(), Sidebar::collapsedWidth);
    EXPECT_EQ(sidebar->toggle()->toolTip(), QStringLiteral("展开侧栏"));
    EXPECT_EQ(sidebar->pageRows().first()->toolTip(), QStringLiteral("实时翻译"));
    parvane::support::grabToPng(view.get(), QStringLiteral("app-main-window-collapsed"));
    sidebar->toggle()->click();
    EXPECT_FALSE(MainWindowPreferences::sidebarCollapsed());
    EXPECT_EQ(sidebar->width(), Sidebar::expandedWidth);

    beginBusySession(5);
    EXPECT_FALSE(sidebar->accountRow()->isEnabled());
    EXPECT_TRUE(sidebar->pageRows().first()->isEnabled());
    EXPECT_TRUE(sidebar->toggle()->isEnabled());
    clock->advanceSeconds(5);
    ASSERT_TRUE(support::waitFor([&] { return !view->model().busy(); }));
    EXPECT_TRUE(sidebar->accountRow()->isEnabled());
}

TEST_F(ContentViewTest, SessionUpdatesRedrawTheSidebarWithoutNewIcons) {
    open();
    Sidebar* sidebar = view->sidebar();
    // What a draft does to the window: the session model reports a change, and the sidebar
    // refreshes and draws again.
    const auto update = [&](int times) {
        for (int i = 0; i < times; ++i) {
            emit view->model().changed();
            view->repaint();
            QCoreApplication::processEvents();
        }
    };
    update(3);
    const qint64 toggle = sidebar->toggle()->icon().cacheKey();
    const qint64 held = qint64(mallinfo2().uordblks);
    update(200);
    EXPECT_EQ(sidebar->toggle()->icon().cacheKey(), toggle);
    // Rows that drew a new icon at every paint kept a fresh copy of it in the pixmap cache.
    EXPECT_LT(qint64(mallinfo2().uordblks) - held, 256 * 1024);
}

TEST_F(ContentViewTest, SelectingTheWordsPageAgainStartsAFreshPage) {
    open();
    view->setPage(Page::words);
    QPointer<WordsPage> first = qobject_cast<WordsPage*>(view->currentPageWidget());
    ASSERT_TRUE(first);
    first->model().setPage(WordPage::book);
    first->lookupTab()->field()->setText(QStringLiteral("apple"));
    ASSERT_EQ(first->model().query(), QStringLiteral("apple"));

    view->setPage(Page::history);
    view->setPage(Page::words);
    auto* second = qobject_cast<WordsPage*>(view->currentPageWidget());
    ASSERT_TRUE(second);
    EXPECT_NE(second, first.data());
    EXPECT_EQ(second->model().page(), WordPage::lookup);
    EXPECT_TRUE(second->model().query().isEmpty());
    EXPECT_TRUE(second->lookupTab()->field()->text().isEmpty());
    EXPECT_EQ(second->lookupTab()->contentKind(), QStringLiteral("empty"));
    ASSERT_TRUE(support::waitFor([&] { return first.isNull(); })) << "the old page goes";
}

TEST_F(ContentViewTest, InterfaceLanguageRebuildsTheShellAndKeepsTheWindowState) {
    open();
    Sidebar* before = view->sidebar();
    LivePage* live = view->livePage();
    QPointer<Sidebar> watch(before);
    MainWindowPreferences::store().setString(Preferences::interfaceLanguage.name(),
                                             QStringLiteral("en-GB"));
    EXPECT_TRUE(watch.isNull()) << "a new sidebar in the new language";
    EXPECT_TRUE(view->sidebar()->isVisible());
    EXPECT_EQ(view->sidebar()->pageRows().first()->text(), QStringLiteral("Live"));
    EXPECT_EQ(view->livePage(), live);
    EXPECT_EQ(view->currentPageWidget(), live);
    EXPECT_EQ(view->locale().name(), QStringLiteral("en_GB"));
    // The relabelled widgets' layouts settle over a few event-loop turns (more on a busy
    // machine); then the sidebar's status lines show their whole text on one line (at a size
    // down to 9 pixels where the caption size is too wide), and the transcript bar's buttons
    // take the width of their English texts.
    const auto statusLines = [&] {
        QList<QLabel*> lines;
        for (QLabel* label : view->sidebar()->privacyStatus()->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                lines.push_back(label);
        return lines;
    };
    const auto needed = [](QLabel* label) {
        QFont font = label->font();
        while (font.pixelSize() > 9 &&
               QFontMetrics(font).horizontalAdvance(label->text()) > label->width())
            font.setPixelSize(font.pixelSize() - 1);
        return QRect(0, 0, QFontMetrics(font).horizontalAdvance(label->text()),
                     QFontMetrics(font).height());
    };
    const auto barButtons = [&] {
        QList<QToolButton*> shown;
        for (QToolButton* button : view->livePage()
                                       ->findChild<QWidget*>(QStringLiteral("transcriptActions"))
                                       ->findChildren<QToolButton*>())
            if (button->isVisible())
                shown.push_back(button);
        return shown;
    };
    // Waits for the relabelled layouts to settle; the checks below say what did not.
    (void)support::waitFor([&] {
        for (QLabel* label : statusLines())
            if (needed(label).width() > label->width() || needed(label).height() > label->height())
                return false;
        for (QToolButton* button : barButtons())
            if (button->width() < button->sizeHint().width())
                return false;
        return true;
    });
    for (QLabel* label : statusLines()) {
        EXPECT_LE(needed(label).width(), label->width()) << label->text().toStdString();
        EXPECT_LE(needed(label).height(), label->height()) << label->text().toStdString();
        EXPECT_LT(label->height(), 2 * label->fontMetrics().lineSpacing())
            << label->text().toStdString() << " takes two lines";
    }
    for (QToolButton* button : barButtons())
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    parvane::support::grabToPng(view.get(), QStringLiteral("app-main-window-english"));
    MainWindowPreferences::store().remove(Preferences::interfaceLanguage.name());
}

TEST_F(ContentViewTest, AccentFollowsTheForcedThemeOrTheSystem) {
    open();
    Defaults store = MainWindowPreferences::store();
    store.setString(Preferences::accentChoice.name(), QStringLiteral("靛蓝"));
    store.setString(Preferences::captionTheme.name(), QStringLiteral("深色"));
    EXPECT_EQ(view->accent(), color(AccentChoice::blue, true));
    EXPECT_EQ(view->palette().color(QPalette::Highlight), color(AccentChoice::blue, true));
    EXPECT_LT(view->palette().color(QPalette::Window).lightness(), 128);
    EXPECT_TRUE(view->sidebar()->isVisible());
    parvane::support::grabToPng(view.get(), QStringLiteral("app-main-window-dark"));
    store.setString(Preferences::captionTheme.name(), QStringLiteral("浅色"));
    EXPECT_EQ(view->accent(), color(AccentChoice::blue, false));
    store.setString(Preferences::accentChoice.name(), QStringLiteral("none"));
    EXPECT_EQ(view->accent(), color(AccentChoice::mono, false));
}

// A window made in the dark theme draws its sidebar's secondary lines light on dark from the
// start, not in the colours of the light palette it would otherwise be made in.
TEST_F(ContentViewTest, AWindowMadeInTheDarkThemeDrawsItsSidebarForIt) {
    Defaults store = MainWindowPreferences::store();
    store.setString(Preferences::captionTheme.name(), QStringLiteral("深色"));
    open();
    QLabel* privacy = nullptr;
    for (QLabel* label : view->sidebar()->privacyStatus()->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            privacy = label;
    ASSERT_TRUE(privacy);
    EXPECT_LT(view->sidebar()->palette().color(QPalette::Window).lightness(), 128);
    EXPECT_GE(privacy->palette().color(QPalette::WindowText).lightness(), 128);
    parvane::support::grabToPng(view.get(), QStringLiteral("app-main-window-made-dark"));
}

// A sheet, and an alert opened from that sheet, are windows of their own: each is drawn in the
// main window's appearance and follows a change of it.
TEST_F(ContentViewTest, WindowsOpenedFromTheWindowTakeItsAppearance) {
    open();
    Defaults store = MainWindowPreferences::store();
    store.setString(Preferences::captionTheme.name(), QStringLiteral("深色"));
    auto* sheet = new QDialog(view.get());
    auto* alert = new QMessageBox(QMessageBox::Information, QStringLiteral("t"),
                                  QStringLiteral("t"), QMessageBox::Ok, sheet);
    sheet->show();
    alert->show();
    for (QWidget* window : {static_cast<QWidget*>(sheet), static_cast<QWidget*>(alert)})
        EXPECT_EQ(window->palette().color(QPalette::Window),
                  view->palette().color(QPalette::Window));
    EXPECT_LT(alert->palette().color(QPalette::Window).lightness(), 128);
    parvane::support::grabToPng(alert, QStringLiteral("app-alert-dark"));
    store.setString(Preferences::captionTheme.name(), QStringLiteral("浅色"));
    EXPECT_GE(sheet->palette().color(QPalette::Window).lightness(), 128);
    EXPECT_GE(alert->palette().color(QPalette::Window).lightness(), 128);
}

// Changes made on the settings page reach the window in place: an accent change keeps the
// sidebar (its selected row takes the new accent), and the transcript behind the settings page
// shows a new caption size, whole, when the live page comes back.
TEST_F(ContentViewTest, AccentAndCaptionSizeFromTheSettingsPageRedrawInPlace) {
    open();
    SessionRequest request;
    request.label = QStringLiteral("英语 → 中文");
    request.keepHistory = false;
    for (int i = 0; i < 300; ++i) {
        Caption caption;
        caption.id = QUuid::createUuid();
        caption.time = Date{double(i)};
        caption.original = QStringLiteral("Sentence %1 about the light reactions.").arg(i);
        caption.translation = QStringLiteral("第 %1 句，关于光反应。").arg(i);
        caption.sourceLanguage = QStringLiteral("en");
        caption.targetLanguage = QStringLiteral("zh");
        view->model().acceptCaption(caption, request);
    }
    QTest::qWait(20);
    view->setPage(Page::settings);
    QTest::qWait(20);
    Defaults store = MainWindowPreferences::store();
    Sidebar* sidebar = view->sidebar();
    SidebarRow* selected = sidebar->pageRows().last();
    ASSERT_TRUE(selected->selected());
    const QPoint fill(4, selected->height() / 2);
    store.setString(Preferences::accentChoice.name(), rawValue(AccentChoice::blue));
    QTest::qWait(20);
    const QColor blue = selected->grab().toImage().pixelColor(fill);
    store.setString(Preferences::accentChoice.name(), rawValue(AccentChoice::rose));
    QTest::qWait(20);
    EXPECT_EQ(view->sidebar(), sidebar) << "the sidebar is kept";
    const QColor rose = selected->grab().toImage().pixelColor(fill);
    EXPECT_GT(rose.red(), blue.red());
    EXPECT_LT(rose.blue(), blue.blue());
    EXPECT_EQ(view->livePage()->accent(), view->accent());
    parvane::support::grabToPng(view.get(), QStringLiteral("app-settings-after-accent"));

    Preferences::write(store, Preferences::captionSize, 28.0);
    QTest::qWait(20);
    view->setPage(Page::live);
    QTest::qWait(20);
    TranscriptViewport* viewport = view->livePage()->columns()->single()->viewport();
    const auto range = viewport->builtRange();
    ASSERT_TRUE(range);
    EXPECT_EQ(range->second, 299);
    for (int row = range->first; row <= range->second; ++row) {
        auto* bubble = viewport->rowWidget(row)->findChild<CaptionBubbleView*>();
        ASSERT_TRUE(bubble) << "row " << row;
        EXPECT_EQ(bubble->value().size, 28.0);
        EXPECT_EQ(bubble->height(), CaptionBubbleView::heightFor(bubble->value(), bubble->width()))
            << "row " << row;
    }
    EXPECT_EQ(viewport->verticalScrollBar()->value(), viewport->verticalScrollBar()->maximum());
    parvane::support::grabToPng(view.get(), QStringLiteral("app-live-after-size"));
    store.remove(Preferences::accentChoice.name());
    store.remove(Preferences::captionSize.name());
}

TEST_F(ContentViewTest, ClosingDuringASessionStopsItAndHidesThePanel) {
    open();
    beginBusySession(30);
    view->livePage()->setMode(TranslationMode::desktop);
    EXPECT_TRUE(view->desktopPanel().visible());
    QPointer<QWidget> panel = view->desktopPanel().window();
    view.reset();
    EXPECT_FALSE(account.interpretationRunning());
    EXPECT_TRUE(panel.isNull() || !panel->isVisible());
    clock->advanceSeconds(30);
    ASSERT_TRUE(settleCalls());
}

// The window goes with the live page shown over pages made before it: as the live page leaves
// the page area another page comes up and asks the window about the session, which must not
// reach the live page while it goes (the sanitizers see such a call).
TEST_F(ContentViewTest, TheWindowGoesWithTheLivePageShownOverEarlierPages) {
    open();
    for (const Page page : {Page::history, Page::timetable, Page::summaries, Page::live})
        view->setPage(page);
    ASSERT_EQ(view->page(), Page::live);
    // A lesson the history page has not shown yet: coming up, it shows it and asks.
    ASSERT_TRUE(view->model().store().writeLesson(oneCaptionLesson(clock->now())));
    view.reset();
}

TEST(LessonsByDay, GroupsByLocalDayKeepingTheOrder) {
    const QDate day(2026, 3, 9);
    auto at = [&](int dayOffset, int hour, int minute) {
        Lesson lesson;
        lesson.id = QUuid::createUuid();
        lesson.date = *SchoolCalendar::wallClock(day.addDays(dayOffset), hour, minute);
        return lesson;
    };
    const Lesson late = at(0, 23, 50), early = at(0, 0, 10), midnight = at(1, 0, 0);
    const QMap<Date, QList<Lesson>> days = ContentView::lessonsByDay({late, midnight, early});
    ASSERT_EQ(days.size(), 2);
    const QList<Lesson> first = days.value(SchoolCalendar::startOfDay(early.date));
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first[0].id, late.id);
    EXPECT_EQ(first[1].id, early.id);
    EXPECT_EQ(days.value(SchoolCalendar::startOfDay(midnight.date)).size(), 1);
    EXPECT_TRUE(ContentView::lessonsByDay({}).isEmpty());
}

} // namespace

TEST_F(ContentViewTest, TheReleaseAlertOffersTheUpdateCheckOnlyForANewerBuild) {
    sim.script(
        "GET", QStringLiteral("release-status"),
        sim::SimReply::json(
            200, QJsonObject{{"build", 5000}, {"version", "3.0"}, {"notes", "Better captions"}}),
        10);
    open();
    ASSERT_TRUE(support::waitFor([&] { return view->releaseAlert() != nullptr; }));
    QMessageBox* alert = view->releaseAlert();
    ASSERT_EQ(alert->buttons().size(), 2);
    auto* update = alert->findChild<QPushButton*>(QStringLiteral("releaseAlertUpdate"));
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->text(), QStringLiteral("查看并更新"));
    update->click();
    settle();
    EXPECT_FALSE(releaseNotices.present());
    EXPECT_EQ(Defaults::standard().string(QStringLiteral("parvaneLastReleaseNotice")),
              releaseNotices.key());
    ASSERT_NE(UpdateWindow::current(), nullptr) << "the update check was asked for";
    EXPECT_TRUE(UpdateWindow::current()->isVisible());
    UpdateWindow::current()->close();
}

// A sheet opened from a page's own widget (the words page's save sheet, the feedback page's
// new-ticket sheet), not from the window, is drawn in the window's appearance too, and so is
// the alert it opens in turn.
TEST_F(ContentViewTest, WindowsOpenedFromInsideAPageTakeTheWindowsAppearance) {
    open();
    Defaults store = MainWindowPreferences::store();
    store.setString(Preferences::captionTheme.name(), QStringLiteral("深色"));
    auto* deep = new QWidget(new QWidget(view.get()));
    auto* sheet = new QDialog(deep);
    auto* alert = new QMessageBox(QMessageBox::Information, QStringLiteral("t"),
                                  QStringLiteral("t"), QMessageBox::Ok, new QWidget(sheet));
    sheet->show();
    alert->show();
    for (QWidget* window : {static_cast<QWidget*>(sheet), static_cast<QWidget*>(alert)}) {
        EXPECT_EQ(window->palette().color(QPalette::Window),
                  view->palette().color(QPalette::Window));
        EXPECT_EQ(window->locale(), view->locale());
    }
    store.setString(Preferences::captionTheme.name(), QStringLiteral("浅色"));
    EXPECT_GE(sheet->palette().color(QPalette::Window).lightness(), 128);
    EXPECT_GE(alert->palette().color(QPalette::Window).lightness(), 128);
    // A window outside every host keeps the desktop's look.
    QDialog outside;
    store.setString(Preferences::captionTheme.name(), QStringLiteral("深色"));
    EXPECT_FALSE(outside.testAttribute(Qt::WA_WindowPropagation));
}
