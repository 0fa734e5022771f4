// The feedback page, the new-feedback sheet and the update card driven as a person would,
// against the loopback service, with pictures for a person to look at.
#include "../notices/FeedbackSessionFixture.h"
#include "UpdatesSim.h"
#include "notices/FeedbackNotices.h"
#include "notices/views/NewFeedbackSheet.h"
#include "notices/views/UpdateSettings.h"
#include "notices/views/UpdateWindow.h"
#include "pages/feedback/FeedbackConversation.h"
#include "pages/feedback/FeedbackPage.h"
#include "pages/feedback/FeedbackTicketList.h"
#include "platform/AppUpdates.h"
#include "platform/UpdateConfig.h"
#include "support/Screenshot.h"
#include "support/Wait.h"
#include "workspace/AccountWorkspace.h"
#include "workspace/Preferences.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace parvane;
using namespace parvane::sim;

namespace {

// Adds a signed-in account to the base fixture, whose session, simulated service and notices the
// tests share. Tests file tickets for that account on the service side first and then open a page,
// which has to fetch them over the loopback connection; hence the many waits.
class FeedbackViewsTest : public parvane::testing::FeedbackSessionFixture {
protected:
    FeedbackViewsTest() {
        // The token comes first because the account is looked up from it.
        token = signInSession();
        account = accountOf(token);
    }

    // The caller owns the page, and the page uses the fixture's counter. As a local of the test it
    // is destroyed before the fixture, so the counter outlives it.
    std::unique_ptr<FeedbackPage> openPage() {
        auto page = std::make_unique<FeedbackPage>(session, nullptr, &counter);
        page->resize(960, 660);
        page->show();
        return page;
    }

    // Writes to stored preferences and not to the fixture, so a test that changes the language has
    // to set it back.
    static void useLanguage(InterfaceLanguage language) {
        Preferences::write(AccountWorkspace::defaults(), Preferences::interfaceLanguage, language);
    }
    /// Types text as a keyboard with an input method would, one character at a time.
    static void type(QWidget* widget, const QString& text) {
        for (const QChar character : text) {
            // The key code is 0 and the character travels in the event's text alone, as there is
            // no key for a Chinese character. Each event carries one UTF-16 unit, which is enough
            // for the characters used here.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
            QCoreApplication::sendEvent(widget, &press);
        }
    }

    QString token;
    QString account;
    FeedbackNotices counter;
};

} // namespace

TEST_F(FeedbackViewsTest, APersonReadsAConversationAndReplies) {
    const QString first = notices.addTicket(account, "Captions stop after ten minutes",
                                            "The captions stop when the lesson runs long.");
    notices.addTicket(account, "导出字幕时能否保留时间？", "希望导出的文本带上时间。",
                      "suggestion");
    notices.adminReply(first, "Thanks — which engine were you using?");
    notices.close(notices.addTicket(account, "Sign-in code never arrives", "Checked spam too."));
    auto page = openPage();
    ASSERT_TRUE(support::waitFor([&] { return page->ticketList()->rows().size() == 3; }));
    EXPECT_FALSE(page->ticketList()->emptyLabel()->isVisible());
    EXPECT_FALSE(page->ticketList()->loadMoreButton()->isVisible());
    EXPECT_FALSE(page->conversation()->showsThread());
    parvane::support::grabToPng(page.get(), "feedback-page-list");

    // The newest ticket is on top, so the last row is the first one filed, the one with the
    // admin's reply.
    QTest::mouseClick(page->ticketList()->rows().last(), Qt::LeftButton);
    ASSERT_TRUE(support::waitFor([&] { return page->conversation()->showsThread(); }));
    EXPECT_EQ(page->conversation()->messageCount(), 3);
    // With an empty reply box there is nothing to send, so the button stays off until text is
    // typed.
    EXPECT_FALSE(page->conversation()->sendButton()->isEnabled());

    QTest::keyClicks(page->conversation()->replyBox(), "The on-device engine.");
    EXPECT_TRUE(page->conversation()->sendButton()->isEnabled());
    QTest::mouseClick(page->conversation()->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(support::waitFor([&] { return page->conversation()->messageCount() == 4; }));
    // The new message can be in view while the model is still at work, so the test also waits for
    // it to be idle before it looks at the reply box and refreshes.
    ASSERT_TRUE(support::waitFor([&] { return !page->model().busy(); }));
    EXPECT_TRUE(page->conversation()->replyBox()->toPlainText().isEmpty());
    // The scroll bar gets its new maximum when the added message is laid out, which takes a turn
    // of the event loop.
    QTest::qWait(50);
    QScrollBar* bar = page->conversation()->messages()->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum()) << "opened at the newest message";
    parvane::support::grabToPng(page.get(), "feedback-page-conversation");

    // A failure shows in red above the split and goes with the next good list.
    sim.script("GET", "feedback", SimReply::detail(503, "服务维护中"));
    // This request uses up the scripted 503, so the second click gets the ordinary list and the
    // failure line can go.
    QTest::mouseClick(page->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(support::waitFor([&] { return page->failureLabel()->isVisible(); }));
    EXPECT_EQ(page->failureLabel()->text(), "服务维护中");
    QTest::mouseClick(page->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(support::waitFor([&] { return !page->failureLabel()->isVisible(); }));
}

// Long titles, with breaks or without, wrap within their row in at most two lines: every row
// stays as wide as the list, and each row's status and date stay in view.
TEST_F(FeedbackViewsTest, LongTitlesKeepEveryRowAndItsDateInView) {
    // The first title is 320 characters without a space, the second can break between any two
    // characters and the third breaks at its spaces. They are put straight into the service, past
    // the sheet's limit of 100 characters, since the list must cope with whatever it is sent.
    const QString titles[] = {
        QStringLiteral("Captions").repeated(40),
        QStringLiteral("字幕窗口能否记住上次的位置和大小").repeated(12),
        QStringLiteral("The caption panel forgets where it was after a restart ").repeated(6),
        QStringLiteral("Short"),
    };
    for (const QString& title : titles)
        notices.addTicket(account, title, "Body.");
    auto page = openPage();
    ASSERT_TRUE(support::waitFor([&] { return page->ticketList()->rows().size() == 4; }));
    // Lets pending layout finish; the sizes read below would otherwise be those from before the
    // rows were filled.
    QCoreApplication::processEvents();
    QWidget* viewport = page->ticketList()->viewport();
    EXPECT_FALSE(page->ticketList()->horizontalScrollBar()->isVisible());
    for (QWidget* row : page->ticketList()->rows()) {
        // The row's right edge is measured in the viewport's coordinates, so a row that is too
        // wide is caught even though the list would merely clip it.
        EXPECT_LE(row->mapTo(viewport, QPoint(row->width(), 0)).x(), viewport->width());
        // Covers the status and date labels as well as the title: a title that grows too wide
        // would push them out on the right.
        for (QLabel* label : row->findChildren<QLabel*>()) {
            const QRect shown(label->mapTo(viewport, QPoint()), label->size());
            EXPECT_LE(shown.right(), viewport->width())
                << label->text().left(40).toStdString() << " runs out of view";
            // The bound is three font heights and not two, which leaves two lines room for their
            // leading and margins.
            EXPECT_LE(label->height(), 3 * label->fontMetrics().height())
                << label->text().left(40).toStdString() << " takes more than two lines";
            // Its lines are whole: neither cut at the bottom nor running past the side.
            EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                << label->text().left(40).toStdString() << " is cut at the bottom";
            // The minimum width of a wrapping label is that of its longest unbreakable piece. For
            // the title without spaces this holds only if it has been given places to break.
            EXPECT_LE(label->minimumSizeHint().width(), label->width())
                << label->text().left(40).toStdString() << " runs past its side";
        }
    }
    parvane::support::grabToPng(page.get(), "feedback-page-long-titles");

    // Opened, the title without breaks wraps inside the conversation's header.
    QTest::mouseClick(page->ticketList()->rows().last(), Qt::LeftButton);
    ASSERT_TRUE(support::waitFor([&] { return page->conversation()->showsThread(); }));
    QCoreApplication::processEvents();
    // Found by object name, so the name is part of what this test relies on.
    auto* heading = page->conversation()->findChild<QLabel*>("feedbackThreadTitle");
    ASSERT_TRUE(heading);
    EXPECT_LE(heading->mapTo(page.get(), QPoint(heading->width(), 0)).x(), page->width());
    EXPECT_LE(heading->minimumSizeHint().width(), heading->width());
    parvane::support::grabToPng(page.get(), "feedback-page-long-title-open");
}

TEST_F(FeedbackViewsTest, AnEmptyPageInEnglishShowsItsPlaceholders) {
    // Set before the page is built, so its texts are made in English from the start.
    useLanguage(InterfaceLanguage::english);
    auto page = openPage();
    // The empty label is meaningful once the list has been asked for, so the request is awaited
    // before the label.
    ASSERT_TRUE(support::waitFor([&] { return sim.requestsTo("GET", "feedback").size() == 1; }));
    EXPECT_TRUE(support::waitFor([&] { return page->ticketList()->emptyLabel()->isVisible(); }));
    EXPECT_EQ(page->ticketList()->emptyLabel()->text(), "No feedback yet.");
    EXPECT_FALSE(page->ticketList()->loadMoreButton()->isVisible());
    EXPECT_FALSE(page->conversation()->showsThread());
    parvane::support::grabToPng(page.get(), "feedback-page-empty-en");
    // Other tests compare Chinese texts, and the preference would outlast this one.
    useLanguage(InterfaceLanguage::simplified);
}

TEST_F(FeedbackViewsTest, TheNewFeedbackSheetFilesATicketAndThePageShowsIt) {
    auto page = openPage();
    ASSERT_TRUE(support::waitFor([&] { return sim.requestsTo("GET", "feedback").size() == 1; }));
    QTest::mouseClick(page->newButton(), Qt::LeftButton);
    ASSERT_TRUE(support::waitFor([&] { return page->newFeedbackSheet() != nullptr; }));
    NewFeedbackSheet* sheet = page->newFeedbackSheet();
    EXPECT_EQ(sheet->width(), 570);
    EXPECT_FALSE(sheet->submitButton()->isEnabled());
    EXPECT_EQ(sheet->counterLabel()->text(), "0/4000");

    // Typing 120 characters must stop at 100: the field cuts the input itself and does not leave
    // it to the service to refuse.
    QTest::keyClicks(sheet->titleField(), QString(120, QChar('t')));
    EXPECT_EQ(sheet->titleField()->text().size(), 100);
    sheet->titleField()->setText(QString());
    type(sheet->titleField(), "字幕窗口能否记住位置");
    // These are 16 characters with the full stop, which is what the counter must show: it counts
    // characters and not bytes.
    type(sheet->messageField(), "每次打开桌面字幕都回到屏幕中间。");
    sheet->categoryPicker()->setCurrentIndex(1);
    // Setting the index from code does not raise activated, which Qt keeps for a person's choice,
    // so the test raises it itself.
    emit sheet->categoryPicker()->activated(1);
    EXPECT_EQ(sheet->counterLabel()->text(), "16/4000");
    EXPECT_TRUE(sheet->submitButton()->isEnabled());
    parvane::support::grabToPng(sheet, "feedback-new-sheet");

    QTest::mouseClick(sheet->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(support::waitFor([&] { return sheet->confirmation() != nullptr; }));
    // The request has to carry the service's own word for the category and not the label shown in
    // the picker.
    EXPECT_EQ(sim.requestsTo("POST", "feedback").last().json().toObject().value("category"),
              "suggestion");
    // By the time the confirmation is up, the new ticket already heads the list and its
    // conversation is open behind it.
    EXPECT_EQ(page->model().tickets().first().title, "字幕窗口能否记住位置");
    EXPECT_TRUE(page->conversation()->showsThread());
    parvane::support::grabToPng(sheet->confirmation(), "feedback-new-confirmation");
    // The sheet is deleted after the confirmation is answered. The QPointer turns null then, while
    // the plain pointer would dangle, so the wait goes through the QPointer.
    QPointer<NewFeedbackSheet> watched(sheet);
    sheet->confirmation()->buttons().first()->click();
    ASSERT_TRUE(support::waitFor([&] { return !watched; }));
    EXPECT_FALSE(page->model().creating());
}

TEST_F(FeedbackViewsTest, FilingATicketFromTheFeedbackSheetShowsOneModalWindowAtATime) {
    QWidget window;
    window.resize(1040, 720);
    window.show();
    // Held by a QPointer because the dialog deletes itself once closed, which the end of the test
    // waits for.
    QPointer<QDialog> feedback = FeedbackPage::openSheet(session, &window);
    auto* page = feedback->findChild<FeedbackPage*>();
    ASSERT_TRUE(page);
    // The modal windows on screen over the main window, innermost last.
    const auto modals = [] {
        QStringList shown;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->isModal())
                shown.append(top->objectName());
        // Qt gives top-level widgets in no fixed order, so the names are sorted and the expected
        // lists are alphabetical: feedbackConfirmation stands before feedbackSheet whichever
        // opened first.
        shown.sort();
        return shown;
    };
    EXPECT_EQ(modals(), QStringList{"feedbackSheet"});

    QTest::mouseClick(page->newButton(), Qt::LeftButton);
    ASSERT_TRUE(support::waitFor([&] { return page->newFeedbackSheet() != nullptr; }));
    QPointer<NewFeedbackSheet> sheet = page->newFeedbackSheet();
    EXPECT_EQ(modals(), (QStringList{"feedbackSheet", "newFeedbackSheet"}));
    type(sheet->titleField(), "字幕窗口能否记住位置");
    type(sheet->messageField(), "每次打开桌面字幕都回到屏幕中间。");
    QTest::mouseClick(sheet->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(support::waitFor([&] { return sheet->confirmation() != nullptr; }));
    QMessageBox* confirmation = sheet->confirmation();
    // The new-feedback sheet has left the screen but still exists, as it is what hands out the
    // confirmation. Had it stayed visible, its name would make a third entry.
    EXPECT_EQ(modals(), (QStringList{"feedbackConfirmation", "feedbackSheet"}));
    // The confirmation hangs on the feedback window and not on the hidden sheet, so it has a
    // visible window to sit over.
    EXPECT_EQ(confirmation->window()->parentWidget()->window(), feedback.data());

    confirmation->buttons().first()->click();
    // Answering the confirmation is what finally deletes the hidden sheet; the feedback window
    // stays as the one modal window.
    ASSERT_TRUE(support::waitFor([&] { return !sheet; }));
    EXPECT_EQ(modals(), QStringList{"feedbackSheet"});
    EXPECT_TRUE(page->conversation()->showsThread());
    feedback->close();
    ASSERT_TRUE(support::waitFor([&] { return !feedback; }));
}

TEST_F(FeedbackViewsTest, TheSheetOpensAtLeastNineHundredBySixHundredTwenty) {
    QWidget window;
    window.resize(1040, 720);
    window.show();
    QDialog* sheet = FeedbackPage::openSheet(session, &window);
    // The minimum is checked and not the current size, so a person cannot shrink the sheet below
    // it either.
    EXPECT_GE(sheet->minimumWidth(), 900);
    EXPECT_GE(sheet->minimumHeight(), 620);
    QPointer<QDialog> watched(sheet);
    sheet->close();
    // The deletion is awaited while the parent window, a local declared earlier, still exists.
    ASSERT_TRUE(support::waitFor([&] { return !watched; }));
}

TEST_F(FeedbackViewsTest, TheUpdateCardChecksOnlyWhenAskedAndTheWindowOffersAVerifiedPackage) {
    UpdatesSim updates(sim);
    updates.setRelease(40, "1.4", "更快的字幕。\n新的反馈页面。\n<b>不是标记</b>");
    // Build 36 is below the release's 40, which is what makes it an update. The key has to be the
    // one the simulator signs with, or the feed would be refused from the start.
    UpdateConfig config;
    config.feedUrl = updates.feedUrl().toString();
    config.publicKey = updates.publicKey();
    config.currentBuild = 36;
    config.currentVersion = "1.3";
    // The override holds for the whole process, so it is set before the card is built and taken
    // back at the end of the test.
    UpdateConfig::overrideForTesting(config);

    QWidget card;
    auto* layout = new QVBoxLayout(&card);
    layout->setContentsMargins(18, 18, 18, 18);
    auto* settings = new UpdateSettings(&card);
    layout->addWidget(settings);
    card.resize(520, 200);
    card.show();
    // Gives a check started by merely showing the card time to happen; without the pause the two
    // expectations below would prove little.
    QTest::qWait(20);
    EXPECT_FALSE(AppUpdates::sharedExists()) << "showing the card creates no updater";
    EXPECT_TRUE(sim.requestsTo("GET", "updates/appcast.xml").isEmpty());
    EXPECT_EQ(settings->headline()->text(), "Parvane 1.3");
    EXPECT_FALSE(settings->offerLine()->isVisible());
    parvane::support::grabToPng(&card, "update-card");

    QTest::mouseClick(settings->checkButton(), Qt::LeftButton);
    // No wait here: the click itself creates the updater and its window, and just the network work
    // follows later.
    ASSERT_TRUE(AppUpdates::sharedExists());
    UpdateWindow* window = UpdateWindow::current();
    ASSERT_NE(window, nullptr);
    AppUpdates& shared = AppUpdates::shared();
    shared.setOpener([](const QString&) { return true; });
    ASSERT_TRUE(support::waitFor([&] { return shared.state() == AppUpdates::State::available; }));
    EXPECT_EQ(window->headline()->text(), "Parvane 1.4") << "the headline names the offer";
    // The card says both: the installed version heads it, the offer follows.
    EXPECT_EQ(settings->headline()->text(), "Parvane 1.3");
    EXPECT_TRUE(settings->offerLine()->isVisible());
    EXPECT_EQ(settings->offerLine()->text(), "可更新到 Parvane 1.4");
    parvane::support::grabToPng(&card, "update-card-offer");
    EXPECT_EQ(window->statusLabel()->text(), "有新版本 Parvane 1.4 可用（当前 1.3）。");
    parvane::support::grabToPng(window, "update-window-available");

    // One button serves both steps: while an update is available it fetches the package, and once
    // that is ready its text changes to opening it.
    QTest::mouseClick(window->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(support::waitFor([&] { return shared.state() == AppUpdates::State::ready; }));
    EXPECT_EQ(window->actionButton()->text(), "打开安装包");
    EXPECT_EQ(window->headline()->text(), "Parvane 1.4");
    parvane::support::grabToPng(window, "update-window-ready");

    // A tampered package on the next try is a visible red line, and no file stays.
    sim.script("GET", "updates/appcast.xml",
               SimReply::text(200, updates.withSignature(updates.document().replace("1.4", "1.5"))
                                       .replace("edSignature: ", "edSignature: AAAA")));
    // The scripted feed names version 1.5, but AAAA has been put in front of its signature, so the
    // signature no longer fits the text. The status line accordingly speaks of the feed's
    // signature.
    QTest::mouseClick(settings->checkButton(), Qt::LeftButton);
    ASSERT_TRUE(support::waitFor([&] { return shared.state() == AppUpdates::State::failed; }));
    EXPECT_EQ(window->statusLabel()->text(), "更新源的签名验证失败，已拒绝。");
    // A failed check also withdraws the earlier offer of 1.4, so the headline falls back to the
    // installed version.
    EXPECT_EQ(window->headline()->text(), "Parvane 1.3") << "nothing is on offer";
    EXPECT_EQ(settings->headline()->text(), "Parvane 1.3");
    EXPECT_FALSE(settings->offerLine()->isVisible());
    // The 1.4 package fetched earlier in this test must be gone as well, or a file would remain
    // that no offer stands behind.
    EXPECT_TRUE(QDir(AppUpdates::folder()).entryList(QDir::Files).isEmpty());
    parvane::support::grabToPng(window, "update-window-refused");
    window->close();
    UpdateConfig::overrideForTesting(std::nullopt);
}

TEST_F(FeedbackViewsTest, OnlyARealAppearanceStartsThePageLoop) {
    // The admin's reply leaves something unseen, so opening the page has to send the request that
    // marks it seen.
    notices.adminReply(notices.addTicket(account, "Captions stop", "After ten minutes."), "Hi");
    auto page = openPage();
    ASSERT_TRUE(support::waitFor([&] { return page->ticketList()->rows().size() == 1; }));
    ASSERT_TRUE(
        support::waitFor([&] { return !sim.requestsTo("POST", "feedback/seen").isEmpty(); }));
    // Lets late requests arrive before the baseline is taken; a straggler counted afterwards would
    // look like a second load.
    QTest::qWait(100);
    const int started = sim.requestCount(); // replies marked seen, the list loaded

    // Minimised and restored, the page stays open: nothing is marked seen or loaded again.
    page->setWindowState(Qt::WindowMinimized);
    // Delivers the minimising before it is undone, so that the page really goes through both
    // changes.
    QApplication::processEvents();
    page->setWindowState(Qt::WindowNoState);
    page->show();
    // An unwanted reload would need time to reach the service, so the count is read after a pause.
    QTest::qWait(200);
    EXPECT_EQ(sim.requestCount(), started);

    // Leaving the page and coming back starts it anew.
    page->hide();
    page->show();
    // Coming back repeats the opening requests, so the total at least doubles: from a baseline of
    // 3 the test waits for 6.
    EXPECT_TRUE(support::waitFor([&] { return sim.requestCount() >= 2 * started; }));
}

TEST_F(FeedbackViewsTest, OnlyANewLastMessageMovesTheConversationToTheBottom) {
    const QString id = notices.addTicket(account, "Long thread", "First");
    // Twelve replies make the conversation taller than its view; without overflow there would be
    // no scroll position to keep.
    for (int i = 0; i < 12; ++i)
        notices.adminReply(
            id, QStringLiteral("Reply %1 with a little more text to fill a line").arg(i));
    auto page = openPage();
    ASSERT_TRUE(support::waitFor([&] { return page->ticketList()->rows().size() == 1; }));
    QTest::mouseClick(page->ticketList()->rows().first(), Qt::LeftButton);
    ASSERT_TRUE(support::waitFor([&] { return page->conversation()->showsThread(); }));
    QScrollBar* bar = page->conversation()->messages()->verticalScrollBar();
    // Both conditions are needed: before layout the value and the maximum are both 0 and would
    // count as being at the bottom.
    ASSERT_TRUE(
        support::waitFor([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));

    // triggerAction also raises the signal Qt sends for a person's scrolling, which setting the
    // value directly would not.
    bar->triggerAction(QAbstractSlider::SliderToMinimum); // the person scrolls up
    ASSERT_EQ(bar->value(), 0);
    // Counted before the click, so the waits below can tell the refresh's requests from those made
    // on opening.
    const int lists = int(sim.requestsTo("GET", "feedback").size());
    const int threads = int(sim.requestsTo("GET", "feedback/" + id).size());
    QTest::mouseClick(page->refreshButton(), Qt::LeftButton);
    // A refresh asks for the open conversation as well as the list. The position is read after
    // both requests have been made, since before them it would be 0 whatever the refresh did.
    ASSERT_TRUE(support::waitFor(
        [&] { return int(sim.requestsTo("GET", "feedback/" + id).size()) > threads; }));
    EXPECT_TRUE(
        support::waitFor([&] { return int(sim.requestsTo("GET", "feedback").size()) > lists; }));
    EXPECT_EQ(bar->value(), 0) << "the same last message keeps the reading position";

    notices.adminReply(id, "A new answer");
    QTest::mouseClick(page->refreshButton(), Qt::LeftButton);
    // Twelve replies and the new answer make 13; the other two messages are there from the filing
    // of the ticket.
    ASSERT_TRUE(support::waitFor([&] { return page->conversation()->messageCount() == 15; }));
    // Waited for and not read at once, since the maximum grows only when the new message is laid
    // out.
    ASSERT_TRUE(support::waitFor([&] { return bar->value() == bar->maximum(); }));
}

TEST_F(FeedbackViewsTest, WhileSendingTheSheetCannotBeClosedAndAFailureShowsInRed) {
    QWidget window;
    window.show();
    // The sheet lies on the stack with a parent, so it is declared after the window and destroyed
    // before it; the other way round the window would delete a stack object.
    NewFeedbackSheet sheet(
        session, [](const FeedbackThread&) {}, &window);
    // open returns at once, where exec would block the test in its own event loop.
    sheet.open();
    QTest::keyClicks(sheet.titleField(), "Crash");
    QTest::keyClicks(sheet.messageField(), "On start");
    // A held reply keeps the request in flight until it is answered below, which freezes the sheet
    // in its sending state. It has to be scripted before the click.
    sim.script("POST", "feedback", SimReply::held());
    QTest::mouseClick(sheet.submitButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForHeld(1));
    EXPECT_FALSE(sheet.cancelButton()->isEnabled());
    EXPECT_FALSE(sheet.submitButton()->isEnabled());
    // Escape normally dismisses a QDialog, so turning the cancel button off is not enough to keep
    // the sheet open while sending.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_TRUE(sheet.isVisible());
    sim.answerHeld(0, SimReply::detail(422, "请填写标题和内容。"));
    ASSERT_TRUE(support::waitFor([&] { return sheet.failureLabel()->isVisible(); }));
    EXPECT_EQ(sheet.failureLabel()->text(), "请填写标题和内容。");
    EXPECT_TRUE(sheet.cancelButton()->isEnabled());
    // The typed text survives a refusal, so the person can mend it and send again.
    EXPECT_EQ(sheet.titleField()->text(), "Crash");
    parvane::support::grabToPng(&sheet, "feedback-new-sheet-failure");
    // The same key now closes the sheet: the block lasts just as long as the request.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
}
