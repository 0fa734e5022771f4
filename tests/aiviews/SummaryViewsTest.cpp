// The summary sheet and the follow-up conversation driven as a person would, against the
// loopback service, with pictures for a person to look at.
#include "ai/views/AISummarySettings.h"
#include "ai/views/MessageRow.h"
#include "ai/views/SummaryFollowUp.h"
#include "ai/views/SummaryReportView.h"
#include "ai/views/SummarySheet.h"
#include "aimodels/AIModelFixture.h"
#include "support/FakeFileChooser.h"
#include "support/Screenshot.h"
#include "widgets/StyledTextView.h"

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace parvane;
using namespace parvane::support;

namespace {

// Drives the summary sheet, the follow-up conversation and the settings card through their own
// widgets, with the fixture's store behind them. Sheets and conversations are locals of each test,
// so they are destroyed before the fixture members their callbacks and references point to.
class SummaryViews : public AIModelFixture {
protected:
    FakeDesktopScope desktop;

    // Without a report the sheet opens ready to generate one; with a report it opens showing it,
    // as if loaded for that lesson. The save callback captures the fixture and a copy of the id,
    // so it doesn't depend on the lesson reference after this call returns, but the sheet must not
    // outlive the fixture.
    std::unique_ptr<SummarySheet> sheetFor(const Lesson& lesson,
                                           std::optional<SummaryReport> report = std::nullopt,
                                           bool allowsRefresh = false) {
        const QUuid id = lesson.id;
        // The last argument is the lesson's id only when a report is passed. A sheet that has yet
        // to generate gets none, and its save callback supplies the result of storing the new
        // report under that id.
        auto sheet = std::make_unique<SummarySheet>(
            SavedSummary::sourceText({lesson}),
            [this, id](const SummaryReport& made) { return store->saveSummary(made, id); },
            store->followUpStore(), report, allowsRefresh,
            report ? std::optional(id) : std::nullopt);
        sheet->show();
        return sheet;
    }
    // Collects label texts only, so what a StyledTextView shows has to be read from the view
    // itself. Visibility is judged relative to the root: a label inside a hidden container is left
    // out even if it was never hidden itself.
    static QStringList visibleTexts(QWidget* root) {
        QStringList texts;
        for (QLabel* label : root->findChildren<QLabel*>())
            if (label->isVisibleTo(root) && !label->text().isEmpty())
                texts << label->text();
        return texts;
    }
    // Searches below one widget but judges visibility up to the root, so buttons whose container
    // is hidden anywhere between the two don't count.
    static QList<QPushButton*> visibleButtons(QWidget* root, QWidget* within) {
        QList<QPushButton*> shown;
        for (QPushButton* button : within->findChildren<QPushButton*>())
            if (button->isVisibleTo(root))
                shown << button;
        return shown;
    }
};

TEST_F(SummaryViews, TheSheetGeneratesShowsProgressThenTheReport) {
    // The reply has to be slow enough for the progress line to be looked at and photographed
    // before the report replaces it.
    slowStreams(120);
    std::unique_ptr<SummarySheet> sheet = sheetFor(biology);
    // The notice that the selected subtitle text goes to the AI service set up by the
    // administrator must be on the sheet before the button that sends it is pressed.
    EXPECT_TRUE(visibleTexts(sheet.get())
                    .contains(L("生成摘要时会把本次选中的字幕文本发送至管理员配置的 AI 服务。")));
    EXPECT_FALSE(sheet->copyButton()->isVisibleTo(sheet.get()));
    QTest::mouseClick(sheet->generateButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet->progressLine()->isVisibleTo(sheet.get()));
    EXPECT_FALSE(sheet->generateButton()->isEnabled());
    // Waits for the first wording to change, so that the picture shows progress driven by the
    // reply and not just the state set by the click.
    ASSERT_TRUE(waitUntil(
        [&] { return sheet->progressLine()->text() != QStringLiteral("Preparing the summary…"); }));
    // Runs the event loop briefly so that pending layout and painting are done before the picture
    // is taken.
    QTest::qWait(50);
    grabToPng(sheet.get(), "summary-sheet-progress");
    ASSERT_TRUE(waitUntil([&] { return !sheet->model().generating(); }));
    EXPECT_FALSE(sheet->progressLine()->isVisibleTo(sheet.get()));
    const SummaryReport report = *sheet->model().report();
    ASSERT_TRUE(sheet->reportView());
    // The view gives its text with each heading and point on a line of its own and a bullet mark
    // before each point, so whole lines can be compared once it is split.
    const QStringList texts = sheet->reportView()->text().split('\n');
    EXPECT_TRUE(texts.contains(report.title));
    EXPECT_TRUE(texts.contains("• " + report.sections[0].points[0]));
    EXPECT_TRUE(sheet->followUpButton()->isEnabled());
    // Without regeneration the report has exactly two buttons.
    EXPECT_EQ(visibleButtons(sheet.get(), sheet->copyButton()->parentWidget()).size(), 2);
    QTest::mouseClick(sheet->copyButton(), Qt::LeftButton);
    // The clipboard gets the report's own text form, not the text of the view, and a single click
    // writes it once.
    EXPECT_EQ(desktop.clipboard->text(), report.text());
    EXPECT_EQ(desktop.clipboard->writes, 1);
    QTest::qWait(50);
    grabToPng(sheet.get(), "summary-sheet-report");
    EXPECT_EQ(store->savedSummaries().size(), 1);
}

TEST_F(SummaryViews, ClosingTheSheetMidStreamStoresNothing) {
    slowStreams(150);
    std::unique_ptr<SummarySheet> sheet = sheetFor(biology);
    QTest::mouseClick(sheet->generateButton(), Qt::LeftButton);
    // The count is taken relative to the requests already recorded, since the fixture may have
    // made some. Waiting for a new one makes sure that the sheet is closed while a request is
    // under way, not before it began.
    ASSERT_TRUE(waitForRequests(int(sim.requests().size()) + 1));
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(sheet->model().generating());
    // Leaves the abandoned reply time to arrive. A result that was still being handled after the
    // close would show up as a saved summary in the next check.
    letRealTimePass(1500);
    EXPECT_TRUE(store->savedSummaries().isEmpty());
    // Closing is the person's choice, so the cancelled request must not be reported as an error
    // either.
    EXPECT_EQ(sheet->errorLine()->text(), QString());
}

TEST_F(SummaryViews, RegenerationAsksFirst) {
    const SummaryReport stored{"Stored", "Earlier.", {{"H", {"p"}}}};
    std::unique_ptr<SummarySheet> sheet = sheetFor(biology, stored, true);
    // Allowing regeneration adds one button to the two that a report otherwise has.
    EXPECT_EQ(visibleButtons(sheet.get(), sheet->copyButton()->parentWidget()).size(), 3);
    QTest::mouseClick(sheet->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(sheet->confirmation());
    sheet->confirmation()->reject(); // dismissed: nothing happens
    QCoreApplication::processEvents();
    EXPECT_FALSE(sheet->model().generating());
    QTest::mouseClick(sheet->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(sheet->confirmation());
    QPushButton* again = nullptr;
    // The confirming button is picked by its label, because the box holds others as well, such as
    // the one that dismisses it. The cast is not checked at run time, so the button with this
    // label has to be a push button.
    for (QAbstractButton* button : sheet->confirmation()->buttons())
        if (button->text() == L("重新生成摘要"))
            again = static_cast<QPushButton*>(button);
    ASSERT_TRUE(again);
    again->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(sheet->model().generating());
    ASSERT_TRUE(waitUntil([&] { return !sheet->model().generating(); }));
    EXPECT_NE(sheet->model().report(), stored);
}

TEST_F(SummaryViews, TheConversationStreamsAFormattedAnswerWithSources) {
    const SummaryReport stored{
        "Cell division", "How cells divide.", {{"Mitosis", {"Two identical cells."}}}};
    std::unique_ptr<SummarySheet> sheet = sheetFor(biology, stored);
    QTest::mouseClick(sheet->followUpButton(), Qt::LeftButton);
    SummaryFollowUp* followUp = sheet->followUp();
    ASSERT_TRUE(followUp);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(followUp));
    EXPECT_FALSE(followUp->sendButton()->isEnabled());
    QTest::keyClicks(followUp->questionField(), QStringLiteral("What is mitosis?"));
    // The draft reaches the disk while the question is typed, with no wait and no send. It is
    // filed under the lesson's id, which sheetFor passed on with the stored report.
    EXPECT_EQ(fileBytes(store->followUpStore().draftFile(biology.id)), "What is mitosis?");
    EXPECT_TRUE(followUp->sendButton()->isEnabled());

    // An answer with a heading, a list, a source marker and a code span, in small pieces.
    std::vector<sim::SimChunk> chunks;
    const QList<QByteArray> deltas = {"## Mito", "sis\\n- **Pro", "phase**: chromosomes ",
                                      "condense.\\n- *Metaphase*: they line up\\ue200ci",
                                      "te\\ue201.\\nSee `spindle` fibres."};
    for (const QByteArray& delta : deltas)
        chunks.push_back(sim::SimChunk{"data: {\"delta\":\"" + delta + "\"}\n", 150});
    // The closing piece carries no answer text, only the end mark and the citation from which the
    // source line and its link are made.
    chunks.push_back(sim::SimChunk{
        "data: {\"done\":true,\"citations\":[{\"url\":\"https://example.org/mitosis\","
        "\"title\":\"Mitosis — an overview\"}]}\n",
        50});
    // The reply has to be in place before the send button is clicked, as the click starts the
    // request.
    sim.script("POST", "ai/chat/stream", sim::SimReply::stream(200, std::move(chunks)));

    QTest::mouseClick(followUp->sendButton(), Qt::LeftButton);
    EXPECT_EQ(followUp->questionField()->toPlainText(), QString());
    EXPECT_FALSE(followUp->webSearchSwitch()->isEnabled());
    // The field takes no text while the answer comes, and keeps the focus for the next one.
    EXPECT_TRUE(followUp->questionField()->isReadOnly());
    EXPECT_EQ(followUp->focusWidget(), followUp->questionField());
    ASSERT_TRUE(waitUntil([&] { return followUp->streamingRow()->isVisibleTo(followUp); }));
    // Once this word has arrived, the heading and the first list item before it are complete, so
    // the next check doesn't depend on where a piece was cut.
    ASSERT_TRUE(waitUntil([&] {
        return followUp->conversation().streamingText().contains(QStringLiteral("Metaphase"));
    }));
    // The answer is formatted while it is still incomplete: "## Mitosis" already reads "Mitosis"
    // and "- **Prophase**" reads "• Prophase", without their markup.
    const QString streamed = followUp->streamingRow()->textView()->toPlainText();
    EXPECT_TRUE(streamed.startsWith(QStringLiteral("Mitosis\n• Prophase")))
        << streamed.toStdString();
    QTest::qWait(50);
    grabToPng(followUp, "follow-up-streaming");
    ASSERT_TRUE(waitUntil([&] { return !followUp->conversation().requesting(); }));
    // The streaming row gives way to the stored turn. If it stayed visible, the same answer would
    // be shown twice.
    EXPECT_FALSE(followUp->streamingRow()->isVisibleTo(followUp));
    ASSERT_EQ(followUp->conversation().turns().size(), 1);
    // The draft is kept until the answer is complete and only then emptied; a conversation closed
    // earlier needs it to bring the question back.
    EXPECT_EQ(fileBytes(store->followUpStore().draftFile(biology.id)), QByteArray());
    const QStringList texts = visibleTexts(followUp);
    EXPECT_TRUE(texts.contains(L("来源")));
    EXPECT_TRUE(texts.contains(QStringLiteral("AI")));
    EXPECT_TRUE(texts.contains(L("你")));

    // The stored answer is shown formatted: bold heading, no source marker, a code span.
    QList<StyledTextView*> views;
    // Hidden views are passed over, and the line break in the prefix tells the answer from the
    // source link, whose text also begins with "Mitosis" but goes on in the same line.
    for (StyledTextView* view : followUp->findChildren<StyledTextView*>())
        if (view->isVisibleTo(followUp) &&
            view->toPlainText().startsWith(QStringLiteral("Mitosis\n")))
            views << view;
    ASSERT_EQ(views.size(), 1);
    const StyledText shown = views[0]->styledText();
    ASSERT_FALSE(shown.runs.isEmpty());
    EXPECT_TRUE(shown.runs[0].has(StyledText::bold));
    // Looks for the word inside the marker, which would remain in the text if only the two special
    // characters around it were removed.
    EXPECT_FALSE(shown.text().contains(QStringLiteral("cite")));
    // The source opens only through the link opener.
    QList<QUrl> opened;
    followUp->setLinkOpener([&](const QUrl& url) { opened << url; });
    StyledTextView* link = nullptr;
    for (StyledTextView* view : followUp->findChildren<StyledTextView*>())
        if (view->toPlainText() == QStringLiteral("Mitosis — an overview"))
            link = view;
    ASSERT_TRUE(link);
    // Emitting the signal stands in for a click on the link. The web address must reach the opener
    // and the file address must not, so exactly one address is recorded.
    emit link->anchorClicked(QUrl(QStringLiteral("https://example.org/mitosis")));
    emit link->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/mitosis"))});
    QScrollBar* bar = followUp->scrollArea()->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    QTest::qWait(50);
    grabToPng(followUp, "follow-up-answer");
}

TEST_F(SummaryViews, ClosingTheConversationMidStreamRestoresTheQuestionNextTime) {
    slowStreams(150);
    const SummaryReport stored{"Cells", "O", {{"H", {"p"}}}};
    // Opens the conversation without a sheet. Both openings share the report, the lesson's id and
    // the store, so whatever the second one knows of the first has come through the store.
    auto open = [&] {
        auto made = std::make_unique<SummaryFollowUp>(stored, QStringLiteral("text"), biology.id,
                                                      store->followUpStore());
        made->show();
        return made;
    };
    std::unique_ptr<SummaryFollowUp> followUp = open();
    QTest::keyClicks(followUp->questionField(), QStringLiteral("Why?"));
    QTest::mouseClick(followUp->sendButton(), Qt::LeftButton);
    // Waiting for the first streamed text makes this a close in the middle of an answer, when the
    // field has long been cleared by sending.
    ASSERT_TRUE(waitUntil([&] { return !followUp->conversation().streamingText().isEmpty(); }));
    followUp->reject();
    // Destroys the first conversation entirely, so the question can't come back from anything it
    // held in memory.
    followUp.reset();
    letRealTimePass(1000);
    std::unique_ptr<SummaryFollowUp> next = open();
    EXPECT_EQ(next->questionField()->toPlainText(), QStringLiteral("Why?"));
    // A partly received answer doesn't become a turn; only its question survives, as a draft.
    EXPECT_TRUE(next->conversation().turns().isEmpty());
    EXPECT_FALSE(next->statusLine()->isVisibleTo(next.get()));
}

// The keyboard road: a question typed, the send button reached with Tab and pressed with the
// space bar, and the focus is back in the field while the answer comes and after it. The field
// shows a scroll bar only for a question longer than the four lines it grows to.
TEST_F(SummaryViews, TheQuestionFieldKeepsTheFocusAndScrollsOnlyPastFourLines) {
    slowStreams(60);
    const SummaryReport stored{"Cells", "O", {{"H", {"p"}}}};
    SummaryFollowUp followUp(stored, QStringLiteral("text"), biology.id, store->followUpStore());
    followUp.show();
    // Keyboard focus follows Tab only in an active window, so being exposed is not enough here.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&followUp));
    QPlainTextEdit* field = followUp.questionField();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("Why?"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(field->verticalScrollBar()->isVisible());
    EXPECT_EQ(field->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // Tab has to leave the field instead of being typed into it, or the send button could not be
    // reached from the keyboard.
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_EQ(followUp.focusWidget(), followUp.sendButton());
    QTest::keyClick(followUp.sendButton(), Qt::Key_Space);
    ASSERT_TRUE(followUp.conversation().requesting());
    EXPECT_EQ(followUp.focusWidget(), field);
    EXPECT_TRUE(field->isReadOnly());
    ASSERT_TRUE(waitUntil([&] { return !followUp.conversation().requesting(); }));
    EXPECT_EQ(followUp.focusWidget(), field);
    EXPECT_FALSE(field->isReadOnly());

    // Four lines fit; the sixth needs the bar.
    field->setPlainText(QStringLiteral("1\n2\n3\n4"));
    QCoreApplication::processEvents();
    EXPECT_EQ(field->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    field->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6"));
    QCoreApplication::processEvents();
    EXPECT_EQ(field->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    // The policy only permits a bar; this checks that six lines really overflow the field's
    // greatest height and bring it up.
    EXPECT_TRUE(field->verticalScrollBar()->isVisible());
}

// A panel opened afresh shows no bubble without text: none at all for a new conversation,
// and exactly the stored turns' two bubbles each for one that has turns.
TEST_F(SummaryViews, ANewlyOpenedConversationShowsOnlyBubblesWithText) {
    const SummaryReport stored{"Cells", "O", {{"H", {"p"}}}};
    const struct {
        const char* what;
        int turns;
    } cases[] = {{"new conversation", 0}, {"two stored turns", 2}};
    for (const auto& c : cases) {
        // Each case gets an id of its own, since both use the same store and stored turns are
        // looked up by id.
        const QUuid id = QUuid::createUuid();
        for (int i = 0; i < c.turns; ++i) {
            FollowUpTurn turn;
            turn.id = QUuid::createUuid();
            turn.question = QStringLiteral("Question %1").arg(i);
            turn.answer = QStringLiteral("Answer %1").arg(i);
            ASSERT_TRUE(store->followUpStore().append(turn, id).ok());
        }
        SummaryFollowUp followUp(stored, QStringLiteral("text"), id, store->followUpStore());
        followUp.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&followUp));
        int shown = 0;
        for (MessageRow* row : followUp.findChildren<MessageRow*>()) {
            // Rows that exist but are hidden are skipped, because only a bubble a person can see
            // would look empty.
            if (!row->isVisibleTo(&followUp))
                continue;
            ++shown;
            EXPECT_FALSE(row->textView()->toPlainText().isEmpty()) << c.what;
        }
        // Each stored turn shows a question and an answer, so two turns make four bubbles and a
        // new conversation none.
        EXPECT_EQ(shown, 2 * c.turns) << c.what;
    }
}

// An answer the conversation cut to fit shows its beginning with a line saying so under it;
// an answer shown whole has no such line.
TEST_F(SummaryViews, ACutAnswerSaysSoUnderIt) {
    const QUuid id = QUuid::createUuid();
    // The sentence with its trailing space is 25 characters, so the answer is 5000 long. The limit
    // of 1000 set below cuts it after exactly 40 sentences, on a space, which is why the expected
    // text is trimmed.
    const QString longAnswer = QStringLiteral("Cells divide by mitosis. ").repeated(200);
    for (const QString& answer : {longAnswer, QStringLiteral("Short.")}) {
        FollowUpTurn turn;
        turn.id = QUuid::createUuid();
        turn.question = QStringLiteral("Question");
        turn.answer = answer;
        ASSERT_TRUE(store->followUpStore().append(turn, id).ok());
    }
    SummaryFollowUp followUp(SummaryReport{"Cells", "O", {{"H", {"p"}}}}, QStringLiteral("text"),
                             id, store->followUpStore());
    // Lowered before the window is shown. "Short." stays far below the limit, so one conversation
    // covers both a cut and a whole answer.
    followUp.conversation().setAnswerLimit(1000);
    followUp.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&followUp));
    QStringList answers;
    // Leaves out the two question bubbles by their text, so that what remains is the answers, in
    // the order in which their turns were stored.
    for (MessageRow* row : followUp.findChildren<MessageRow*>())
        if (row->isVisibleTo(&followUp) && row->textView()->toPlainText() != "Question")
            answers << row->textView()->toPlainText();
    ASSERT_EQ(answers.size(), 2);
    EXPECT_EQ(answers[0], longAnswer.left(1000).trimmed());
    EXPECT_EQ(answers[1], QStringLiteral("Short."));
    // Finding exactly one line by object name also shows that the short answer has none, not even
    // a hidden one.
    const QList<QLabel*> lines = followUp.findChildren<QLabel*>(QStringLiteral("cutAnswerLine"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0]->isVisibleTo(&followUp));
    EXPECT_EQ(
        lines[0]->text(),
        QStringLiteral("This answer is too long to show in full; only its beginning is shown."));
    support::grabToPng(&followUp, "follow-up-cut-answer");
}

// Every link of a stored answer's paragraph is a link in the view, and a click on a later one
// opens that one.
TEST_F(SummaryViews, EveryLinkOfAnAnswersParagraphOpens) {
    const QUuid id = QUuid::createUuid();
    FollowUpTurn turn;
    turn.id = QUuid::createUuid();
    turn.question = QStringLiteral("Where can I read more?");
    // Covers two ways of writing a link, with a label and as a bare address in angle brackets. The
    // &amp; in the second address is an entity and has to arrive as a plain & in the link that is
    // opened.
    turn.answer = QStringLiteral("Read [the notes](https://example.org/notes) and [the slides]"
                                 "(https://example.org/slides?a=1&amp;b=2), or watch "
                                 "<https://example.org/video>.");
    ASSERT_TRUE(store->followUpStore().append(turn, id).ok());
    SummaryFollowUp followUp(SummaryReport{"Cells", "O", {{"H", {"p"}}}}, QStringLiteral("text"),
                             id, store->followUpStore());
    QList<QUrl> opened;
    followUp.setLinkOpener([&](const QUrl& url) { opened.append(url); });
    followUp.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&followUp));
    StyledTextView* answer = nullptr;
    for (MessageRow* row : followUp.findChildren<MessageRow*>())
        if (row->isVisibleTo(&followUp) && row->textView()->toPlainText().startsWith("Read"))
            answer = row->textView();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->toPlainText(),
              QStringLiteral("Read the notes and the slides, or watch https://example.org/video."));
    // The links as the document holds them, and where the second one is drawn.
    QStringList links;
    QRect slides;
    // A block is split into fragments wherever the character format changes, so each link is a
    // fragment of its own with its address in the format; plain text between links has an empty
    // address.
    for (QTextBlock block = answer->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString href = fragment.charFormat().anchorHref();
            if (href.isEmpty())
                continue;
            links << href;
            if (fragment.text() == QStringLiteral("the slides")) {
                QTextCursor cursor(answer->document());
                // Aims at the middle of the link: "the slides" has 10 characters, so the cursor
                // goes 5 in, between "s" and "l", well away from the text on either side.
                cursor.setPosition(fragment.position() + fragment.length() / 2);
                slides = answer->cursorRect(cursor);
            }
        }
    EXPECT_EQ(links, (QStringList{"https://example.org/notes", "https://example.org/slides?a=1&b=2",
                                  "https://example.org/video"}));
    ASSERT_TRUE(slides.isValid());
    // cursorRect gives viewport coordinates, so the click is sent to the viewport and not to the
    // view around it.
    QTest::mouseClick(answer->viewport(), Qt::LeftButton, {}, slides.center());
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/slides?a=1&b=2"))});
    grabToPng(&followUp, "follow-up-links");
}

TEST_F(SummaryViews, TheSettingsCardShowsTheStatus) {
    // Set before the card exists, so that its first check already gets this answer.
    ai.setStatus(false, false);
    AISummarySettings card;
    card.resize(420, 160);
    card.show();
    // No events have been processed since the card was shown, so the answer to its check can't
    // have been handled yet and the waiting text must be there.
    EXPECT_EQ(card.statusValue()->text(), QStringLiteral("Checking…"));
    // The value stays unset until the check has finished, which keeps "not known yet" apart from
    // "not available"; here it ends up set to false.
    ASSERT_TRUE(waitUntil([&] { return card.model().available().has_value(); }));
    EXPECT_EQ(card.statusValue()->text(), QStringLiteral("Unavailable"));
    EXPECT_EQ(card.noteLine()->text(), QStringLiteral("No AI service is configured yet."));
    EXPECT_TRUE(card.noteLine()->isVisibleTo(&card));
    QTest::qWait(50);
    grabToPng(&card, "ai-settings-card");
}

} // namespace
