// The history page's summaries against the loopback service: a record's summary button and
// the day summary, which keeps one saved summary per day.
#include "ai/views/SummaryButton.h"
#include "aimodels/AIModelFixture.h"
#include "engine/CaptionModel.h"
#include "pages/history/HistoryPage.h"
#include "pages/history/RecordDetail.h"
#include "records/SchoolCalendar.h"
#include "support/FakeFileChooser.h"
#include "support/SessionFakes.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace parvane;
using namespace parvane::support;

namespace {

// Clicks the summary buttons of a real history page and follows each click through the sheet to
// the saved summary. The fixture builds a caption model over the test folder, with capture and
// reading replaced by silent fakes, and a page that works on that model. A test picks a day or a
// record through browser(), clicks, runs the opened sheet's model and then compares the sheet with
// model->store(). Sheets are closed with reject(), and events are processed before the page is
// asked about the closing.
class HistorySummary : public AIModelFixture {
protected:
    HistorySummary() {
        model =
            std::make_unique<CaptionModel>(folder, std::nullopt, std::make_shared<NullCapture>(),
                                           std::make_shared<SilentReader>());
        HistoryContext context;
        // A plain pointer: the page uses the model without owning it, so the model has to outlive
        // the page.
        context.model = model.get();
        context.store = AccountWorkspace::defaults();
        context.pending = [] { return false; };
        context.accent = [] { return QColor(Qt::blue); };
        context.dark = [] { return false; };
        page = std::make_unique<HistoryPage>(context);
        page->resize(960, 680);
        page->show();
    }
    // The page goes first because it points into the model. Spelling the order out keeps it right
    // even if the fields below are rearranged.
    ~HistorySummary() override {
        page.reset();
        model.reset();
    }
    // The sheet is read until the run ends, so it must stay open during the wait.
    bool generated(SummarySheet* sheet) {
        return waitUntil([&] { return !sheet->model().generating(); });
    }

    // Declared before the model and the page, so it is in place when they are built and still
    // there while they are torn down.
    FakeDesktopScope desktop;
    std::unique_ptr<CaptionModel> model;
    std::unique_ptr<HistoryPage> page;
};

TEST_F(HistorySummary, TheDaySummaryKeepsOneSummaryPerDay) {
    // The day summary works on the picked day, so this comes before any look at its button.
    page->browser().pickDay(biology.date);
    ASSERT_TRUE(page->daySummaryButton()->isEnabled());
    QTest::mouseClick(page->daySummaryButton(), Qt::LeftButton);
    SummarySheet* sheet = page->daySheet();
    ASSERT_TRUE(sheet);
    // The sheet's request: the day, its records in shown order, nothing saved yet.
    ASSERT_TRUE(page->dailyRequest());
    // A copy: the page drops its request when the sheet closes, and the id is compared with the
    // second request's further down.
    const DailySummaryRequest first = *page->dailyRequest();
    EXPECT_EQ(first.date, biology.date);
    EXPECT_EQ(first.lessons.size(), 2);
    EXPECT_FALSE(first.existing);
    EXPECT_FALSE(sheet->model().report());
    // The joined text depends on the order of the lessons, so this also checks that biology comes
    // before chemistry.
    EXPECT_EQ(sheet->model().transcript(), SavedSummary::sourceText({biology, chemistry}));
    sheet->model().generate();
    ASSERT_TRUE(generated(sheet));
    ASSERT_EQ(model->store().summaries().size(), 1);
    // Copied, so that the id can be compared after regeneration has changed the stored list.
    const SavedSummary day = model->store().summaries()[0];
    EXPECT_EQ(day.dayKey, SchoolCalendar::day(biology.date));
    EXPECT_EQ(day.lessonIDs.size(), 2);
    sheet->reject();
    // Lets the page handle the closing before its request is looked at.
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->dailyRequest()) << "closing the sheet ends its request";

    // Again: the stored report, regeneration offered, the same id kept.
    QTest::mouseClick(page->daySummaryButton(), Qt::LeftButton);
    // Asked for again, as the earlier pointer belongs to the sheet that was closed.
    sheet = page->daySheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(page->dailyRequest());
    EXPECT_NE(page->dailyRequest()->id, first.id) << "every press is a request of its own";
    ASSERT_TRUE(page->dailyRequest()->existing);
    EXPECT_EQ(page->dailyRequest()->existing->id, day.id);
    ASSERT_TRUE(sheet->model().report());
    // Set before anything is generated, so it comes from the stored entry; the new report is then
    // saved under it.
    EXPECT_EQ(sheet->model().conversationID(), day.id);
    EXPECT_TRUE(sheet->model().canRefresh());
    sheet->model().generate();
    ASSERT_TRUE(generated(sheet));
    EXPECT_EQ(model->store().summaries().size(), 1);
    EXPECT_EQ(model->store().summaries()[0].id, day.id);
    sheet->reject();
}

// A record of the day that cannot be read any more when the summary is asked for is not sent,
// and the sheet says how many were left out.
TEST_F(HistorySummary, TheDaySummarySaysHowManyRecordsItLeftOut) {
    // Picked while both files are still good, so the page's list holds two lessons when one of
    // them breaks.
    page->browser().pickDay(biology.date);
    QFile broken(folder + QLatin1Char('/') + Lesson::fileName(chemistry.id));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("{not a lesson");
    // Closing writes out what is buffered. Without it the click could still meet an empty file.
    broken.close();
    QTest::mouseClick(page->daySummaryButton(), Qt::LeftButton);
    SummarySheet* sheet = page->daySheet();
    ASSERT_TRUE(sheet);
    // Two lessons in the request and only biology in the transcript: 2 - 1 = 1, the number in the
    // line below.
    ASSERT_EQ(page->dailyRequest()->lessons.size(), 2) << "the list as it was loaded";
    EXPECT_EQ(sheet->model().transcript(), SavedSummary::sourceText({biology}));
    // Asks whether the line would show whenever the sheet does, so the answer does not hang on the
    // sheet being on screen.
    EXPECT_TRUE(sheet->leftOutLine()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->leftOutLine()->text(),
              "Records that could no longer be read and are left out of the summary: 1");
    sheet->reject();
    QCoreApplication::processEvents();

    // With every record readable nothing is said.
    ASSERT_TRUE(store->writeLesson(chemistry).ok());
    // The record was written through the fixture's own store, so the page's model has to read the
    // folder again.
    model->store().reload();
    // find() gives null until the lesson is back in the list; picking the day earlier could still
    // leave it out.
    ASSERT_TRUE(waitUntil([&] { return model->store().find(chemistry.id) != nullptr; }));
    page->browser().pickDay(biology.date);
    QTest::mouseClick(page->daySummaryButton(), Qt::LeftButton);
    sheet = page->daySheet();
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->leftOutLine()->isVisibleTo(sheet));
    sheet->reject();
}

TEST_F(HistorySummary, ARecordsSummaryButtonFollowsItsStoredReport) {
    page->browser().pickDay(biology.date);
    // The button belongs to the detail of the selected record, so a record is selected before the
    // button is fetched.
    page->browser().select(biology.id);
    SummaryButton* button = page->detail()->summaryButton();
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("AI summaries"));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(button->sheet());
    // The record's captions, read from its file, are what the sheet summarises.
    EXPECT_TRUE(
        button->sheet()->model().transcript().contains(QStringLiteral("Cells divide by mitosis.")));
    button->sheet()->model().generate();
    // The sheet is taken from the button each time and has to be open, as the helper reads through
    // the pointer.
    ASSERT_TRUE(generated(button->sheet()));
    EXPECT_EQ(button->sheet()->model().conversationID(), biology.id);
    // The label changes once a report is stored for the record, while the sheet is still open.
    EXPECT_EQ(button->text(), QStringLiteral("Summary report"));
    button->sheet()->reject();
    QCoreApplication::processEvents();

    // Another record starts afresh.
    page->browser().select(chemistry.id);
    // Detail and button are fetched anew instead of using the earlier pointer, which belongs to
    // the other record's detail. Biology's report must not carry over to this label.
    EXPECT_EQ(page->detail()->summaryButton()->text(), QStringLiteral("AI summaries"));
}

} // namespace
