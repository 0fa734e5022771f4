// What a session locks in the main window: a professional start or run disables the history
// page's and the timetable's controls (a record's summary only while the start is prepared);
// an on-device one leaves them usable apart from what a
// running session itself forbids (continuing and renaming a record); the live page's summary
// waits for a start of either engine. Real runs: a professional one against the loopback relay
// and an on-device one with the fake recognizer and translator, both on the real capture of a
// private PulseAudio.
#include "AppFixture.h"
#include "RelaySim.h"
#include "ai/views/SummaryButton.h"
#include "app/ContentView.h"
#include "app/live/LivePage.h"
#include "engine/CaptionModel.h"
#include "engine/LiveSession.h"
#include "language/LocalLanguageStore.h"
#include "pages/history/HistoryPage.h"
#include "pages/history/RecordDetail.h"
#include "pages/timetable/TimetablePage.h"
#include "support/FakeSpeech.h"
#include "support/FakeTranslation.h"
#include "support/MainWindowSetUp.h"
#include "support/PulseServer.h"
#include "support/RelayScripts.h"
#include "support/Screenshot.h"
#include "workspace/Preferences.h"

#include <QAction>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace parvane;
using namespace parvane::testing;
using parvane::support::awaitTask;
using parvane::support::relayMessage;

namespace {

/// Which controls are enabled.
struct Controls {
    bool reload, daySummary, trash, recordSummary, continues, rename, timetable, liveSummary;
    bool operator==(const Controls&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Controls& c) {
    return out << "reload " << c.reload << ", day summary " << c.daySummary << ", trash " << c.trash
               << ", record summary " << c.recordSummary << ", continue " << c.continues
               << ", rename " << c.rename << ", timetable " << c.timetable << ", live summary "
               << c.liveSummary;
}

class SessionLocks : public RelayAppFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(signInOverRelay(account));

        relay.setReadyMessage(relayMessage({{"t", "ready"}}));
        relay.scriptAfterReady(support::finalSentence(10, QStringLiteral("Good morning."),
                                                      QString::fromUtf8("早上好。"), 0, 900));
        relay.scriptAfterFinish({{5, relayMessage({{"t", "done"}})}});

        speech->installed = {QStringLiteral("en-GB")};
        translation->pairs = {{QStringLiteral("en"), QStringLiteral("zh-Hans")}};
        LocalLanguageStore::shared().setLists(
            {{"en-GB", "英语（英国）"}, {"zh-CN", "中文（中国）"}},
            {{"zh-Hans", "简体中文"}, {"en-GB", "英语（英国）"}});

        store = AccountWorkspace::defaults();
        Preferences::write(store, Preferences::captureMicrophone, true);
        Preferences::write(store, Preferences::captureSystemAudio, false);
        Preferences::write(store, Preferences::keepHistory, false);
        Preferences::write(
            store, Preferences::weeklyTimetable,
            QByteArray(R"([{"id":"0D0A1F4E-5A9B-4C41-9B1E-2F7A0C3D4E5F","title":"Maths",)"
                       R"("weekday":2,"from":540,"to":590}])"));

        support::showMainWindow(view, account, releaseNotices, feedbackNotices, QSize(1100, 760));

        const Lesson lesson = oneCaptionLesson(clock->now());
        ASSERT_TRUE(view->model().store().writeLesson(lesson));

        view->setPage(Page::timetable);
        timetable = qobject_cast<TimetablePage*>(view->currentPageWidget());
        view->setPage(Page::history);
        history = qobject_cast<HistoryPage*>(view->currentPageWidget());
        ASSERT_TRUE(timetable && history);
        ASSERT_EQ(timetable->editButtons().size(), 1);
        history->browser().select(lesson.id);
        view->setPage(Page::live);
    }
    void TearDown() override {
        view.reset();
        settle();
        LocalLanguageStore::shared().setLists({}, {});
    }

    Controls controls() const {
        RecordDetail* detail = history->detail();
        bool timetableEnabled =
            timetable->importButton()->isEnabled() && timetable->addButton()->isEnabled();
        for (QPushButton* button : timetable->editButtons() + timetable->removeButtons())
            timetableEnabled = timetableEnabled && button->isEnabled();
        bool timetableDisabled =
            !timetable->importButton()->isEnabled() && !timetable->addButton()->isEnabled();
        for (QPushButton* button : timetable->editButtons() + timetable->removeButtons())
            timetableDisabled = timetableDisabled && !button->isEnabled();
        EXPECT_TRUE(timetableEnabled || timetableDisabled) << "the four buttons go together";
        return Controls{history->reloadButton()->isEnabled(),
                        history->daySummaryButton()->isEnabled(),
                        detail->trashAction()->isEnabled(),
                        detail->summaryButton()->isEnabled(),
                        detail->continueButton()->isEnabled(),
                        detail->renameAction()->isEnabled(),
                        timetableEnabled,
                        view->livePage()->summaryButton()->isEnabled()};
    }

    LiveSession& live() { return view->livePage()->session(); }
    template <typename Predicate> bool runUntil(Predicate done) {
        return support::runClockUntil(*clock.clock, done, 10000);
    }
    void stop() {
        live().stopSession();
        ASSERT_TRUE(runUntil([&] { return !live().startPending() && !view->model().busy(); }));
    }

    support::InstalledFakeSpeech speech;
    support::InstalledFakeTranslation translation;
    AccountSession account;
    ReleaseNotices releaseNotices;
    FeedbackNotices feedbackNotices;
    Defaults store = Defaults::standard();
    std::unique_ptr<ContentView> view;
    TimetablePage* timetable = nullptr;
    HistoryPage* history = nullptr;
};

TEST_F(SessionLocks, EachControlFollowsItsOwnFlags) {
    constexpr Controls everything{true, true, true, true, true, true, true, true};
    constexpr Controls professional{false, false, false, false, false, false, false, false};
    // Once the professional run listens, a record's own summary is offered again: it
    // summarises the stored record, not the session.
    constexpr Controls professionalRun{false, false, false, true, false, false, false, false};
    // An on-device run leaves the pages usable; a running session holds continue and rename.
    constexpr Controls localRun{true, true, true, true, false, false, true, false};
    // While the on-device start is prepared nothing runs yet; only the live summary waits.
    constexpr Controls localStart{true, true, true, true, true, true, true, false};

    const auto expect = [&](const char* state, const Controls& expected) {
        SCOPED_TRACE(state);
        EXPECT_EQ(controls(), expected);
    };

    // A professional session: pending from its start, then listening, then stopped. Its caption
    // stays on the live page for a summary.
    Preferences::write(store, Preferences::translationEngine, QStringLiteral("professional"));
    Preferences::write(store, Preferences::sourceLanguage, QStringLiteral("en"));
    Preferences::write(store, Preferences::targetLanguage, QStringLiteral("zh"));
    live().start();
    ASSERT_TRUE(live().pending());
    expect("professional start pending", professional);
    // The relay's caption may come before the run has opened its capture and listens: the
    // run's state is its listening, not its first caption.
    ASSERT_TRUE(runUntil([&] {
        return view->model().listening() && view->model().captions().size() == 1;
    })) << view->model().error().toStdString();
    expect("professional run", professionalRun);
    stop();
    expect("after the professional run", everything);

    // An on-device session: its pack check held, then its run.
    Preferences::write(store, Preferences::translationEngine, QStringLiteral("local"));
    Preferences::write(store, Preferences::sourceLanguage, QStringLiteral("en-GB"));
    Preferences::write(store, Preferences::targetLanguage, QStringLiteral("zh-CN"));
    speech->holdAnswers = true;
    live().start();
    ASSERT_TRUE(live().localPending());
    ASSERT_FALSE(view->model().busy());
    ASSERT_FALSE(view->model().captions().isEmpty()) << "the last session's caption is shown";
    expect("on-device start prepared", localStart);
    speech->release();
    ASSERT_TRUE(runUntil([&] { return view->model().listening(); }))
        << view->model().error().toStdString();
    ASSERT_FALSE(speech->analyzers.empty()) << "the fake recognizer hears the run";
    expect("on-device run", localRun);
    view->setPage(Page::history);
    support::grabToPng(view.get(), QStringLiteral("history-during-on-device-run"));
    view->setPage(Page::timetable);
    support::grabToPng(view.get(), QStringLiteral("timetable-during-on-device-run"));
    view->setPage(Page::live);
    stop();
    Controls after = everything;
    after.liveSummary = !view->model().captions().isEmpty();
    expect("after the on-device run", after);
}

} // namespace
