// The history and timetable pages inside the main window: they join the sidebar, the window
// reloads the records when the history page comes up, and "继续识别" continues a record on the
// live page; while a session runs the record's actions follow the enabling rules.
#include "../app/AppFixture.h"
#include "app/ContentView.h"
#include "app/MainWindowPreferences.h"
#include "app/Sidebar.h"
#include "app/live/LivePage.h"
#include "display/views/TranscriptActions.h"
#include "engine/CaptionModel.h"
#include "pages/history/HistoryList.h"
#include "pages/history/HistoryPage.h"
#include "pages/history/RecordDetail.h"
#include "pages/summaries/SummaryArchivePage.h"
#include "pages/timetable/TimetablePage.h"
#include "records/SchoolCalendar.h"
#include "support/MainWindowSetUp.h"
#include "support/Screenshot.h"
#include "support/Wait.h"
#include "workspace/Preferences.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace parvane::testing {
namespace {

// Runs each test against a signed-in main window. Records reach it in two ways: through the
// window's own store, which knows them at once, or through a second RecordStore on the same
// folder, which the window notices only by reading the folder again.
class HistoryInWindowTest : public AppFixture {
protected:
    void SetUp() override {
        storeToken(user);
        // The token has to be stored before the session is restored. A failure here is fatal, so
        // GoogleTest skips the test body but still calls TearDown.
        ASSERT_TRUE(support::restoreSignedIn(account));
        support::showMainWindow(view, account, releaseNotices, feedbackNotices);
    }
    void TearDown() override {
        // The window is destroyed while the account and both notices it was given are still alive;
        // settle() then runs without it.
        view.reset();
        settle();
    }
    // Builds a lesson dated one hour before the fake clock's present, with a fresh id and one
    // caption, but does not write it. Two calls without moving the clock give lessons that differ
    // only in their ids.
    Lesson record() {
        Lesson lesson;
        lesson.id = QUuid::createUuid();
        lesson.date = clock->now().addingSeconds(-3600);
        lesson.name = QStringLiteral("Maths");
        lesson.direction = QString::fromUtf8("英式英语 → 简体中文");
        lesson.sourceLanguage = QStringLiteral("en");
        lesson.targetLanguage = QStringLiteral("zh");
        Caption caption;
        caption.id = QUuid::createUuid();
        caption.time = lesson.date;
        caption.original = QStringLiteral("Hello.");
        caption.translation = QString::fromUtf8("你好。");
        lesson.captions = {caption};
        return lesson;
    }

    AccountSession account;
    ReleaseNotices releaseNotices;
    FeedbackNotices feedbackNotices;
    std::unique_ptr<ContentView> view;
};

TEST_F(HistoryInWindowTest, PagesJoinTheSidebarAndContinueReachesTheLivePage) {
    // Both pages are listed, in the sidebar's order, with a row each.
    const QList<Page> pages = ContentView::availablePages();
    // Checked before the order, because indexOf gives -1 for a missing page: without history, the
    // comparison with timetable below would still pass.
    ASSERT_TRUE(pages.contains(Page::history) && pages.contains(Page::timetable));
    EXPECT_LT(pages.indexOf(Page::live), pages.indexOf(Page::history));
    EXPECT_LT(pages.indexOf(Page::history), pages.indexOf(Page::timetable));
    EXPECT_EQ(view->sidebar()->pageRows().size(), pages.size());
    view->setPage(Page::timetable);
    EXPECT_TRUE(qobject_cast<TimetablePage*>(view->currentPageWidget()));

    // Written behind the window's back: the switch to the page reloads the records.
    const Lesson lesson = record();
    {
        // A second store on the same folder, so the window's own store is not told of the lesson
        // and has to read it from disk.
        RecordStore other(view->model().store().folder(), std::nullopt);
        ASSERT_TRUE(other.writeLesson(lesson));
    }
    view->setPage(Page::history);
    auto* history = qobject_cast<HistoryPage*>(view->currentPageWidget());
    ASSERT_TRUE(history);
    // The records are read on a worker; the list fills when it is done.
    ASSERT_TRUE(support::waitFor([&] { return history->list()->indexOf(lesson.id).isValid(); }));
    history->browser().select(lesson.id);
    ASSERT_TRUE(history->detail()->continueButton()->isEnabled());
    history->detail()->continueButton()->click();
    // No events are processed after the click, so the page switch and the continued lesson must
    // both be in place when click() returns.
    EXPECT_EQ(view->page(), Page::live);
    ASSERT_TRUE(view->model().continuingLesson());
    EXPECT_EQ(view->model().continuingLesson()->id, lesson.id);
}

// The summaries page's "查看原文" opens the lesson's day on the history page, as full text of
// its spoken side.
TEST_F(HistoryInWindowTest, ShowOriginalOpensTheRecordOnItsDay) {
    const Lesson lesson = record();
    // The lesson is written first, then the summary is saved under its id; that id is what the
    // link on the summaries page leads back to.
    ASSERT_TRUE(view->model().store().writeLesson(lesson));
    ASSERT_TRUE(
        view->model().store().saveSummary(SummaryReport{"T", "O", {{"H", {"p"}}}}, lesson.id));
    view->setPage(Page::summaries);
    auto* summaries = qobject_cast<SummaryArchivePage*>(view->currentPageWidget());
    ASSERT_TRUE(summaries);
    ASSERT_EQ(summaries->lessonLinks().size(), 1);
    summaries->lessonLinks()[0]->click();
    EXPECT_EQ(view->page(), Page::history);
    auto* history = qobject_cast<HistoryPage*>(view->currentPageWidget());
    ASSERT_TRUE(history);
    EXPECT_EQ(history->browser().selectedLesson(), lesson.id);
    EXPECT_FALSE(history->browser().showAllHistory());
    // Both sides are reduced to their day, so the time of day in the selected date does not
    // matter.
    EXPECT_EQ(SchoolCalendar::day(history->browser().selectedDate()),
              SchoolCalendar::day(lesson.date));
    EXPECT_EQ(Preferences::read(MainWindowPreferences::store(), Preferences::transcriptLayout),
              TranscriptLayout::full);
}

// Every visit of the summaries page starts afresh: the list shown and the newest summary
// selected, also one written while another page was shown.
TEST_F(HistoryInWindowTest, TheSummariesPageIsFreshOnEveryVisit) {
    // Writes a lesson with its summary into the given store, then moves the clock on 60 seconds so
    // that no two share a time. If the first call runs at T, its lesson is dated T - 3600 s and
    // the next one T - 3540 s, which leaves no tie over which is newest. The checks are EXPECT
    // because the lambda returns the id.
    const auto summarise = [&](RecordStore& store, const QString& title) {
        const Lesson lesson = record();
        EXPECT_TRUE(store.writeLesson(lesson));
        EXPECT_TRUE(store.saveSummary(SummaryReport{title, "O", {{"H", {"p"}}}}, lesson.id));
        clock->advanceSeconds(60);
        return lesson.id;
    };
    const QUuid older = summarise(view->model().store(), "older");
    const QUuid newer = summarise(view->model().store(), "newer");
    view->setPage(Page::summaries);
    auto* first = qobject_cast<SummaryArchivePage*>(view->currentPageWidget());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->archive().selectedID(), newer);
    // Leaves the page in a state unlike a fresh one, with the older summary selected and expanded,
    // so the checks after the second visit can tell a reset from state carried over.
    first->archive().select(older);
    first->archive().setExpanded(true);

    view->setPage(Page::live);
    QUuid newest;
    {
        RecordStore other(view->model().store().folder(), std::nullopt);
        newest = summarise(other, "newest");
    }
    view->setPage(Page::summaries);
    // Fetched again rather than reusing first, so the test does not depend on the widget surviving
    // the visit to the live page.
    auto* second = qobject_cast<SummaryArchivePage*>(view->currentPageWidget());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->archive().selectedID(), newest);
    EXPECT_FALSE(second->archive().expanded());
    EXPECT_TRUE(second->list()->isVisible());
    ASSERT_EQ(second->archive().entries().size(), 3);
}

// The live page's bar and the record's bar share the window-wide layout and language.
TEST_F(HistoryInWindowTest, BothBarsFollowOneLayoutAndLanguage) {
    const Lesson lesson = record();
    ASSERT_TRUE(view->model().store().writeLesson(lesson));
    TranscriptActions* live = view->livePage()->transcriptActions();
    ASSERT_TRUE(live);
    EXPECT_FALSE(live->copyButton()->isVisible());
    QTest::mouseClick(live->fullButton(), Qt::LeftButton);
    EXPECT_TRUE(live->copyButton()->isVisible());
    // Visibility and enabling are separate rules: the full layout shows the copy button, but
    // without captions there is nothing for it to copy.
    EXPECT_FALSE(live->copyButton()->isEnabled()) << "no captions yet";
    support::grabToPng(view.get(), QStringLiteral("live-action-bar"));

    view->setPage(Page::history);
    auto* history = qobject_cast<HistoryPage*>(view->currentPageWidget());
    ASSERT_TRUE(history);
    history->browser().select(lesson.id);
    TranscriptActions* detail = history->detail()->actions();
    // Only the live bar was clicked, so a checked button here shows that the layout reached the
    // record's bar.
    EXPECT_TRUE(detail->fullButton()->isChecked());
    EXPECT_EQ(detail->text(), QString::fromUtf8("你好。"));
    detail->languagePicker()->setCurrentIndex(1);
    // In Qt, setCurrentIndex does not emit activated, which is kept for a choice made by the user,
    // so the test emits it to act as one. Index 1 gives the original text, where the bar showed
    // the translation before.
    emit detail->languagePicker()->activated(1);
    EXPECT_EQ(detail->text(), QStringLiteral("Hello."));
    EXPECT_EQ(live->languagePicker()->currentIndex(), 1);
    QTest::mouseClick(detail->bubblesButton(), Qt::LeftButton);
    EXPECT_TRUE(live->bubblesButton()->isChecked());
    EXPECT_FALSE(live->copyButton()->isVisible());
}

TEST_F(HistoryInWindowTest, WhileASessionRunsContinueAndRenameWaitButDeletingDoesNot) {
    const Lesson lesson = record();
    ASSERT_TRUE(view->model().store().writeLesson(lesson));
    view->setPage(Page::history);
    auto* history = qobject_cast<HistoryPage*>(view->currentPageWidget());
    ASSERT_TRUE(history);
    // Selected before the session starts: with a record selected and no session, continuing is
    // allowed, so the disabled button below is due to the busy model.
    history->browser().select(lesson.id);
    support::startFailingProfessional(view->model(), 5);
    ASSERT_TRUE(view->model().busy());
    RecordDetail* detail = history->detail();
    EXPECT_FALSE(detail->continueButton()->isEnabled());
    EXPECT_FALSE(detail->renameAction()->isEnabled());
    EXPECT_TRUE(detail->trashAction()->isEnabled());
    EXPECT_TRUE(history->reloadButton()->isEnabled());
    // Moving the fake clock 6 seconds and settling ends the session without real waiting. The same
    // detail widget must then enable continuing again, with no new selection.
    clock->advanceSeconds(6);
    settle();
    EXPECT_FALSE(view->model().busy());
    EXPECT_TRUE(detail->continueButton()->isEnabled());
}

} // namespace
} // namespace parvane::testing
