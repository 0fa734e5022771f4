// Work that takes windows down runs in the application's own event loop: at once when no
// dialog's or menu's loop runs inside it, else once that loop has been ended (a question answered
// no, a menu closed) and has returned; never when its context went first.
#include "widgets/OuterLoop.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace parvane {
namespace {

int loopLevel() {
    return QThread::currentThread()->loopLevel();
}

/// Runs the application's loop as the program does; `start` is called inside it and may enter
/// a loop of its own. Ends when `done` holds (looked at every few milliseconds), or after the
/// test's ceiling; whether it ended by `done`.
bool runApplication(const std::function<void()>& start, const std::function<bool()>& done) {
    bool ended = false;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        if (loopLevel() == 1 && done()) {
            ended = true;
            QCoreApplication::exit(0);
        }
    });
    ticks.start(5);
    QTimer::singleShot(0, &ticks, start);
    QTimer::singleShot(60000, &ticks, [] { QCoreApplication::exit(1); });
    QApplication::exec();
    return ended;
}

TEST(OuterLoop, RunsAtOnceInTheApplicationsOwnLoop) {
    int ranAtLevel = -1;
    QObject context;
    ASSERT_TRUE(runApplication(
        [&] {
            EXPECT_FALSE(OuterLoop::nested());
            OuterLoop::run(&context, [&] { ranAtLevel = loopLevel(); });
            EXPECT_EQ(ranAtLevel, 1) << "at once";
        },
        [&] { return ranAtLevel >= 0; }));
}

TEST(OuterLoop, EndsTheLoopThatRunsInsideItsOwnFirst) {
    const struct {
        const char* name;
        bool menu;
    } cases[] = {{"a question's exec", false}, {"a menu's exec", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.show();
        // A sheet over the window, opened window-modal: it runs no loop and stays open.
        QDialog sheet(&window);
        sheet.open();
        QObject context;
        int ranAtLevel = -1;
        bool loopReturned = false;
        int answer = -2;
        QAction* chosen = nullptr;
        const auto askFromInside = [&] {
            // Called from inside the inner loop, as a signal's handler or a reply would be.
            QTimer::singleShot(0, &context, [&] {
                EXPECT_TRUE(OuterLoop::nested());
                OuterLoop::run(&context, [&] {
                    ranAtLevel = loopLevel();
                    EXPECT_TRUE(loopReturned) << "after the inner loop returned";
                });
                EXPECT_EQ(ranAtLevel, -1) << "not inside the inner loop";
                // Asked again in the same turn, before the inner loop has returned: the sheet
                // under the question is no loop of its own and stays.
                OuterLoop::run(&context, [] {});
            });
        };
        ASSERT_TRUE(runApplication(
            [&] {
                askFromInside();
                if (c.menu) {
                    QMenu menu(&window);
                    menu.addAction(QStringLiteral("One"));
                    chosen = menu.exec(window.mapToGlobal(QPoint(5, 5)));
                } else {
                    QMessageBox question(QMessageBox::Warning, QStringLiteral("Replace"),
                                         QStringLiteral("Replace it?"),
                                         QMessageBox::Yes | QMessageBox::No, &window);
                    answer = question.exec();
                }
                loopReturned = true;
            },
            [&] { return ranAtLevel >= 0; }));
        EXPECT_EQ(ranAtLevel, 1);
        EXPECT_TRUE(sheet.isVisible());
        if (c.menu)
            EXPECT_EQ(chosen, nullptr) << "closed, nothing chosen";
        else
            EXPECT_NE(answer, int(QMessageBox::Yes)) << "not answered yes";
    }
}

TEST(OuterLoop, NothingRunsWhenItsContextWentFirst) {
    QWidget window;
    window.show();
    bool ran = false;
    bool loopReturned = false;
    auto* context = new QObject;
    ASSERT_TRUE(runApplication(
        [&] {
            QTimer::singleShot(0, context, [&] {
                OuterLoop::run(context, [&] { ran = true; });
                delete context;
            });
            QMessageBox question(QMessageBox::Warning, QStringLiteral("Replace"),
                                 QStringLiteral("Replace it?"), QMessageBox::Yes | QMessageBox::No,
                                 &window);
            question.exec();
            loopReturned = true;
        },
        [&] { return loopReturned; }));
    // Give a late run every chance to come.
    QTest::qWait(50);
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace parvane
