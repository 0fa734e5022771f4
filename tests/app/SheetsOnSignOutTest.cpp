// A summary sheet goes with the main window: when the account refresh is refused (401, 403:
// the session signs out by itself) or a new workspace is built while a summary streams from
// the loopback service, the sheet of a history record and the live page's sheet close, their
// generation ends quietly and nothing is saved, also when the stream ends afterwards.
#include "AISim.h"
#include "AppFixture.h"
#include "RelaySim.h"
#include "SignInSim.h"
#include "ai/views/SummaryButton.h"
#include "app/AccountRoot.h"
#include "app/ContentView.h"
#include "app/Tallowmere.h"
#include "app/live/LivePage.h"
#include "engine/CaptionModel.h"
#include "engine/LiveSession.h"
#include "pages/history/HistoryPage.h"
#include "pages/history/RecordDetail.h"
#include "support/PulseServer.h"
#include "support/RelayScripts.h"
#include "support/Screenshot.h"
#include "support/Wait.h"
#include "workspace/Preferences.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace parvane;
using namespace parvane::testing;
using parvane::support::awaitTask;

namespace {

// The test signs in a real window, lets a summary stream into a sheet, then takes the main content
// away and checks that sheet, view and summary files are gone. A case runs open(), startSummary()
// and trigger() in that order, because the last two reach everything through the root that open()
// fills. startSummary() hands the sheet over only once the stream's progress has shown, so
// trigger() strikes in the middle of a generation. Opener picks whose summary button is used and
// Trigger how the content goes; the table crosses them into six cases.
enum class Opener { record, live };
enum class Trigger { refused401, refused403, newWorkspace };

class SheetsOnSignOut : public RelayAppFixture {
protected:
    void SetUp() override {
        useRelay();
        // A fatal failure inside a helper returns only from that helper, so SetUp has to look for
        // it before it goes on.
        if (HasFatalFailure())
            return;
        // Only the live opener plays this script; the record opener writes its lesson straight
        // into the store.
        support::scriptPlantsSession(relay);
        // A summary that streams for about two seconds, in small pieces.
        sim::AISim::Shape shape;
        // At 24 bytes every 40 ms, two seconds are about 50 pieces or 1200 bytes. A much quicker
        // stream could end before the trigger, with no generation left to cut off.
        shape.pieceBytes = 24;
        shape.delayMs = 40;
        ai.setShape(shape);
    }
    void TearDown() override {
        // Does nothing after a completed case, which resets the window itself; after a failed
        // assertion the window is still here.
        window.reset();
        settle();
    }

    /// A window signed in to the account, on its main window.
    void open() {
        // The token is stored before the window is built, so that the window can come up signed
        // in. The caller sets user first.
        token = storeToken(user);
        window = Tallowmere::makeWindow();
        root = Tallowmere::root(window.get());
        window->show();
        ASSERT_TRUE(
            support::waitFor([&] { return root->content() == AccountRoot::Content::main; }));
        chooseProfessionalFromTheMicrophone();
    }

    /// Opens the opener's summary sheet and starts a summary; returns once it streams.
    SummarySheet* startSummary(Opener opener) {
        // Every failed step returns nullptr, for the caller to assert on: gtest's ASSERT macros
        // need a function returning void.
        ContentView* view = root->contentView();
        SummaryButton* button = nullptr;
        if (opener == Opener::record) {
            const Lesson lesson = oneCaptionLesson(clock->now());
            EXPECT_TRUE(view->model().store().writeLesson(lesson));
            view->setPage(Page::history);
            auto* history = qobject_cast<HistoryPage*>(view->currentPageWidget());
            if (!history)
                return nullptr;
            history->browser().select(lesson.id);
            button = history->detail()->summaryButton();
        } else {
            LiveSession& live = view->livePage()->session();
            live.start();
            if (!support::runClockUntil(
                    *clock.clock, [&] { return view->model().captions().size() == 1; }, 10000))
                return nullptr;
            // One caption is enough to summarise, but the live button stays disabled until the
            // start is no longer pending and the model no longer busy.
            live.stopSession();
            if (!support::runClockUntil(
                    *clock.clock, [&] { return !live.startPending() && !view->model().busy(); },
                    10000))
                return nullptr;
            button = view->livePage()->summaryButton();
        }
        // Qt ignores click() on a disabled button, so this tells a locked button from a sheet that
        // failed to open.
        EXPECT_TRUE(button->isEnabled());
        button->click();
        SummarySheet* sheet = button->sheet();
        if (!sheet)
            return nullptr;
        // The cases share one simulated service, which may already count earlier requests: with 2
        // before the click, only a third proves this one.
        const int before = requests("POST", "ai/summary/stream");
        sheet->generateButton()->click();
        // Streaming: the request is out and the first stage has arrived.
        const QString preparing =
            A(QStringLiteral("正在准备摘要…"), QStringLiteral("Preparing the summary…"));
        if (!support::waitFor([&] {
                return requests("POST", "ai/summary/stream") > before &&
                       !sheet->progressLine()->text().isEmpty() &&
                       sheet->progressLine()->text() != preparing;
            }))
            return nullptr;
        return sheet;
    }

    void trigger(Trigger how) {
        if (how == Trigger::newWorkspace) {
            root->account().raiseWorkspaceRevision();
            return;
        }
        const int status = how == Trigger::refused401 ? 401 : 403;
        // Scripted before the refresh, so that the refresh meets the refusal.
        sim.script("GET", QStringLiteral("me"), sim::SimReply::detail(status, "refused"));
        awaitTask(root->account().refresh());
    }

    // Searches the application's top-level widgets instead of following a known pointer, so it
    // also finds a sheet that was opened anew.
    static QList<SummarySheet*> shownSheets() {
        QList<SummarySheet*> shown;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* sheet = qobject_cast<SummarySheet*>(top); sheet && sheet->isVisible())
                shown.append(sheet);
        return shown;
    }

    sim::SignInSim signIn{sim, accounts};
    sim::AISim ai{sim, [this](const QString& bearer) { return accounts.accountOfToken(bearer); }};
    QString token;
    std::unique_ptr<QWidget> window;
    // Borrowed from window: not to be used after window.reset() until open() sets it again.
    AccountRoot* root = nullptr;
};

TEST_F(SheetsOnSignOut, TheSheetAndItsSummaryGoWithTheMainWindow) {
    const struct {
        const char* name;
        Opener opener;
        Trigger trigger;
        AccountRoot::Content after;
    } cases[] = {
        {"record, refresh refused 401", Opener::record, Trigger::refused401,
         AccountRoot::Content::signIn},
        {"record, refresh refused 403", Opener::record, Trigger::refused403,
         AccountRoot::Content::signIn},
        {"record, new workspace", Opener::record, Trigger::newWorkspace,
         AccountRoot::Content::main},
        {"live page, refresh refused 401", Opener::live, Trigger::refused401,
         AccountRoot::Content::signIn},
        {"live page, refresh refused 403", Opener::live, Trigger::refused403,
         AccountRoot::Content::signIn},
        {"live page, new workspace", Opener::live, Trigger::newWorkspace,
         AccountRoot::Content::main},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        user = sampleUser();
        open();
        // Worked out before the trigger, so the later check looks in this case's workspace
        // whatever root() answers by then.
        const QString summaries =
            QDir(AccountWorkspace::root()).filePath(QStringLiteral("字幕记录/摘要"));
        // Becomes null when the sheet is destroyed, and is null at once if startSummary() failed.
        QPointer<SummarySheet> sheet = startSummary(c.opener);
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(sheet->model().generating());
        QPointer<ContentView> view = root->contentView();

        trigger(c.trigger);
        // A view that is merely hidden fails here. With a new workspace the content is main before
        // and after, so only this shows that the old view went.
        EXPECT_TRUE(view.isNull()) << "the main window went";
        EXPECT_EQ(root->content(), c.after);
        EXPECT_TRUE(sheet.isNull()) << "the sheet went with it";
        EXPECT_TRUE(shownSheets().isEmpty());
        // The rest of the stream, had it still been read, would have arrived by now.
        QTest::qWait(2500);
        EXPECT_TRUE(shownSheets().isEmpty());
        // A folder that was never created lists as empty too.
        EXPECT_TRUE(QDir(summaries).entryList({QStringLiteral("*.json")}, QDir::Files).isEmpty())
            << "nothing was saved";
        // The enum values keep the names apart: record with refused403 gives after-sheet-0-1.
        support::grabToPng(window.get(), QStringLiteral("after-sheet-") +
                                             QString::number(int(c.opener)) + QLatin1Char('-') +
                                             QString::number(int(c.trigger)));
        window.reset();
        settle();
        // A new workspace signs nobody out, so stored items are cleared before the next case.
        secrets->items.clear();
    }
}

} // namespace
