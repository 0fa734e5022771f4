// Closing the main window, or quitting, while a professional session runs: the session ends as
// the stop control ends it before the window goes, against the loopback relay with the real
// capture on a private PulseAudio.
#include "AppFixture.h"
#include "RelaySim.h"
#include "app/ContentView.h"
#include "app/live/LivePage.h"
#include "engine/CaptionModel.h"
#include "engine/LiveSession.h"
#include "support/MainWindowSetUp.h"
#include "support/PulseServer.h"
#include "support/RelayScripts.h"
#include "workspace/Preferences.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace parvane;
using namespace parvane::testing;
using parvane::support::awaitTask;
using parvane::support::relayMessage;

namespace {

class ContentViewClose : public RelayAppFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(signInOverRelay(account));

        // The last segment arrives only after the finish, followed by the relay's "done".
        relay.setReadyMessage(relayMessage({{"t", "ready"}}));
        relay.scriptAfterFinish(support::finalSentence(20, QStringLiteral("The last words."),
                                                       QString::fromUtf8("最后的话。"), 500, 1500) +
                                QList<sim::RelaySim::Step>{{20, relayMessage({{"t", "done"}})}});

        chooseProfessionalFromTheMicrophone(true);

        support::showMainWindow(view, account, releaseNotices, feedbackNotices);
        view->livePage()->session().start();
        ASSERT_TRUE(support::runClockUntil(
            *clock.clock, [&] { return view->model().listening(); }, 10000))
            << view->model().error().toStdString();
    }
    void TearDown() override {
        view.reset();
        settle();
    }

    /// Runs the application's event loop, moving the fake clock along with real time, until
    /// the program would quit; false when it did not within 20 s.
    bool runUntilQuit() {
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            clock.clock->advance(std::chrono::milliseconds(10));
            elapsed += 10;
        });
        ticks.start(2);
        bool quit = true;
        // The limit goes with this call (its context is the local timer): it must not end a
        // later test's event loop, nor write into this frame once it has returned.
        QTimer::singleShot(20000, &ticks, [&] {
            quit = false;
            QCoreApplication::exit(1);
        });
        QApplication::exec();
        return quit;
    }

    QStringList captionsOnDisk() const {
        QStringList texts;
        const QDir folder(QDir(AccountWorkspace::root()).filePath(QStringLiteral("字幕记录")));
        for (const QString& name : folder.entryList({QStringLiteral("*.json")}, QDir::Files)) {
            QFile file(folder.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            if (const std::optional<Lesson> lesson = Lesson::decode(file.readAll()))
                for (const Caption& caption : lesson->captions)
                    texts << caption.original + QLatin1Char('|') + caption.translation;
        }
        return texts;
    }

    bool finishSent() const {
        for (const sim::RelaySim::Frame& frame : relay.frames())
            if (frame.text && frame.bytes == R"({"t":"finish"})")
                return true;
        return false;
    }

    AccountSession account;
    ReleaseNotices releaseNotices;
    FeedbackNotices feedbackNotices;
    std::unique_ptr<ContentView> view;
    int elapsed = 0; ///< milliseconds of the fake clock run by `runUntilQuit`
};

TEST_F(ContentViewClose, ClosingTheWindowFinishesTheSessionFirst) {
    EXPECT_FALSE(view->close()) << "the window waits for the session";
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->model().isDraining());
    ASSERT_TRUE(runUntilQuit()) << "the window closed and the program quit";
    EXPECT_FALSE(view->isVisible());
    EXPECT_FALSE(view->model().busy());
    EXPECT_LE(elapsed, 9500) << "within the stop's time limit";
    EXPECT_TRUE(finishSent());
    EXPECT_EQ(relay.lastCloseCode(), std::optional<int>(1000));
    EXPECT_EQ(captionsOnDisk(), QStringList{QString::fromUtf8("The last words.|最后的话。")});
    EXPECT_TRUE(view->model().error().isEmpty()) << view->model().error().toStdString();
}

TEST_F(ContentViewClose, QuittingFinishesTheSessionFirst) {
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    ASSERT_TRUE(runUntilQuit());
    EXPECT_FALSE(view->isVisible());
    EXPECT_FALSE(view->model().busy());
    EXPECT_TRUE(finishSent());
    EXPECT_EQ(relay.lastCloseCode(), std::optional<int>(1000));
    EXPECT_EQ(captionsOnDisk(), QStringList{QString::fromUtf8("The last words.|最后的话。")});
}

} // namespace
