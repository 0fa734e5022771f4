// The summary sheet's rules against the loopback service and a real record store: progress,
// saving once, the failure line, regeneration and closing mid-stream.
#include "ai/SummarySheetModel.h"

#include "AIModelFixture.h"
#include "records/SavedSummary.h"
#include "records/SchoolCalendar.h"

#include <QTest>

using namespace parvane;
using namespace parvane::support;

namespace {

// Drives the sheet's model through whole generations and compares what it shows with what the
// store holds. Each sheet gets the text to summarise and a save callback; a finished stream hands
// its report to that callback, and the id it returns becomes the conversation follow-ups hang on.
// The helpers share two fields: the callback from sheetFor() counts into saves, and watch()
// collects into progress. Connect watch() before generate(), or the earliest texts go by
// unrecorded, and wait with finish() before reading a result.
class SummarySheet : public AIModelFixture {
protected:
    // The id is copied into the callback, so the lesson may go away once the sheet is made. The
    // fixture is held by pointer, so the sheet has to be gone before the fixture is.
    std::unique_ptr<SummarySheetModel> sheetFor(const Lesson& lesson, bool allowsRefresh = false) {
        const QUuid id = lesson.id;
        return std::make_unique<SummarySheetModel>(
            SavedSummary::sourceText({lesson}),
            [this, id](const SummaryReport& report) {
                // Counted before the store is asked, so a save that fails counts as well.
                ++saves;
                return store->saveSummary(report, id);
            },
            store->followUpStore(), std::nullopt, allowsRefresh);
    }
    /// Records every progress text the sheet shows.
    void watch(SummarySheetModel& sheet) {
        // The sheet is captured by reference, which holds because it is also the sender: the
        // connection ends with it.
        QObject::connect(&sheet, &SummarySheetModel::changed, [this, &sheet] {
            // The signal can come again with the text unchanged, so only a text that differs from
            // the last one is added: A, A, B is recorded as A, B, while A, B, A stays three
            // entries.
            if (sheet.generating() &&
                (progress.isEmpty() || progress.last() != sheet.generationProgress()))
                progress.append(sheet.generationProgress());
        });
    }
    // A failed or cancelled run also ends generating(), so true says only that the run is over.
    // Look at error() and report() for how it went.
    bool finish(SummarySheetModel& sheet) {
        return waitUntil([&] { return !sheet.generating(); });
    }

    int saves = 0;
    QStringList progress;
};

TEST_F(SummarySheet, GeneratesWithProgressAndSavesOnce) {
    ai.setUnitCharacters(30); // long enough for the reading and merging stages
    std::unique_ptr<SummarySheetModel> sheet = sheetFor(biology, true);
    watch(*sheet);
    EXPECT_FALSE(sheet->canFollowUp());
    sheet->generate();
    // The first text shows at once, before the service reports a stage.
    ASSERT_TRUE(sheet->generating());
    EXPECT_EQ(sheet->generationProgress(), QStringLiteral("Preparing the summary…"));
    EXPECT_FALSE(sheet->canGenerate());
    EXPECT_FALSE(sheet->canRefresh());
    ASSERT_TRUE(finish(*sheet));
    // At least three texts, repeats already folded by watch(): one stage alone could not pass.
    EXPECT_GT(progress.size(), 2) << progress.join(" | ").toStdString();
    EXPECT_EQ(sheet->error(), QString());
    ASSERT_TRUE(sheet->report());
    EXPECT_TRUE(sheet->report()->isComplete());
    // The id the save callback returned, here the lesson's own.
    EXPECT_EQ(sheet->conversationID(), biology.id);
    EXPECT_TRUE(sheet->canFollowUp());
    EXPECT_EQ(sheet->copyText(), sheet->report()->text());
    EXPECT_EQ(saves, 1);
    ASSERT_EQ(store->savedSummaries().size(), 1);
    EXPECT_EQ(store->savedSummaries()[0].report, *sheet->report());

    // Regenerating stores under the same id: still one summary of the lesson.
    sheet->generate();
    ASSERT_TRUE(finish(*sheet));
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(store->savedSummaries().size(), 1);
    // One request per generation, however many progress stages each went through.
    EXPECT_EQ(sim.requestsTo("POST", "ai/summary/stream").size(), 2);
}

TEST_F(SummarySheet, ADaySummaryReusesItsDaysEntry) {
    const QList<Lesson> day = {chemistry, biology};
    // With a saved summary the sheet starts from its report and id; without one both stay empty,
    // as for a day summarised for the first time.
    auto daySheet = [&](std::optional<SavedSummary> existing) {
        return std::make_unique<SummarySheetModel>(
            SavedSummary::sourceText(day),
            [this, day](const SummaryReport& report) {
                // Neither the sheet nor this callback passes the earlier entry's id to the store.
                // Finding the day's entry again is left to saveDailySummary(), from the date.
                return store->saveDailySummary(report, biology.date, day);
            },
            store->followUpStore(),
            existing ? std::optional(existing->displayReport()) : std::nullopt, true,
            existing ? std::optional(existing->id) : std::nullopt);
    };
    std::unique_ptr<SummarySheetModel> first = daySheet(std::nullopt);
    first->generate();
    ASSERT_TRUE(finish(*first));
    // Needed for the comparison at the end: two sheets without an id would count as equal too.
    ASSERT_TRUE(first->conversationID());
    const QString dayKey = SchoolCalendar::day(biology.date);
    ASSERT_EQ(store->summaries().size(), 1);
    EXPECT_EQ(store->summaries()[0].dayKey, dayKey);

    std::unique_ptr<SummarySheetModel> second = daySheet(store->summaries()[0]);
    // Both hold before anything is generated, so they come from the saved entry handed in.
    EXPECT_TRUE(second->report());
    EXPECT_TRUE(second->canRefresh());
    second->generate();
    ASSERT_TRUE(finish(*second));
    EXPECT_EQ(second->conversationID(), first->conversationID());
    EXPECT_EQ(store->summaries().size(), 1);
}

TEST_F(SummarySheet, FailuresShowOneRedLineAndKeepWhatWasShown) {
    std::unique_ptr<SummarySheetModel> sheet = sheetFor(biology, true);
    sheet->generate();
    ASSERT_TRUE(finish(*sheet));
    // A copy, because the next run works on the same sheet and could replace its report.
    const SummaryReport first = *sheet->report();

    // The service fails: its text, the report kept, the conversation unchanged.
    sim::AISim::Shape refused;
    // The service's detail text is expected on the sheet word for word, without the status number.
    refused.status = 503;
    refused.detail = QStringLiteral("AI service busy.");
    ai.setShape(refused);
    sheet->generate();
    ASSERT_TRUE(finish(*sheet));
    EXPECT_EQ(sheet->error(), QStringLiteral("AI service busy."));
    // An optional compared with a value: a dropped report fails here just as a changed one does.
    EXPECT_EQ(sheet->report(), first);
    EXPECT_EQ(sheet->conversationID(), biology.id);
    // Back to the default answers, since the sheet below needs the service to succeed and only its
    // saving to fail.
    ai.setShape({});

    // Storing fails: the new report shows, the line names the save failure.
    int calls = 0;
    SummarySheetModel failing(
        QStringLiteral("Some text."),
        [&](const SummaryReport&) -> RecordResult<QUuid> {
            // The first save fails and later ones return an id without storing anything, so one
            // sheet meets both outcomes.
            ++calls;
            if (calls == 1)
                return RecordError::writeFailed(folder + QStringLiteral("/摘要/X.json"),
                                                QStringLiteral("No space left on device"));
            return biology.id;
        },
        store->followUpStore(), std::nullopt, true);
    failing.generate();
    ASSERT_TRUE(finish(failing));
    ASSERT_TRUE(failing.report());
    // Only the opening is compared, as the rest depends on the error and the folder.
    EXPECT_TRUE(failing.error().startsWith(
        QStringLiteral("The summary was generated but could not be saved: ")))
        << failing.error().toStdString();
    // The report is there but no id came back from saving, and follow-ups need one.
    EXPECT_FALSE(failing.canFollowUp());
    // A second, stored regeneration clears the line and enables follow-ups.
    failing.generate();
    // Read before the run is waited for: the old line goes when a run starts, not when it
    // succeeds.
    EXPECT_EQ(failing.error(), QString());
    ASSERT_TRUE(finish(failing));
    EXPECT_EQ(failing.error(), QString());
    EXPECT_EQ(failing.conversationID(), biology.id);
}

TEST_F(SummarySheet, ClosingMidStreamStoresNothingAndShowsNothing) {
    // Slowed first, so that the stream is still under way when the sheet is closed.
    slowStreams();
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "cancelled");
        // The service keeps its request list across both passes, so each pass counts from where it
        // began: 0 to 1, then 1 to 2.
        const int before = int(sim.requestsTo("POST", "ai/summary/stream").size());
        std::unique_ptr<SummarySheetModel> sheet = sheetFor(biology);
        sheet->generate();
        ASSERT_TRUE(waitForRequests(int(sim.requests().size()) + 1));
        // The wait above counts requests of any kind; this makes sure that the one which came is
        // the summary stream.
        ASSERT_EQ(sim.requestsTo("POST", "ai/summary/stream").size(), before + 1);
        if (destroy)
            sheet.reset();
        else
            sheet->cancel();
        letRealTimePass(1500); // the rest of the stream would have arrived by now
        EXPECT_EQ(saves, 0);
        EXPECT_TRUE(store->savedSummaries().isEmpty());
        // After reset() there is no sheet left to ask, so only the cancelled pass looks at the
        // model.
        if (sheet) {
            EXPECT_FALSE(sheet->generating());
            // Cancelling is no failure: no line, no partial report, and the sheet can generate
            // again.
            EXPECT_EQ(sheet->error(), QString());
            EXPECT_FALSE(sheet->report());
            EXPECT_TRUE(sheet->canGenerate());
        }
    }
}

TEST_F(SummarySheet, RegenerationNeedsATranscriptButGeneratingTakesAnyText) {
    // Refreshing is allowed and a report is present, so the empty text alone withholds
    // canRefresh(). Follow-ups are off because no conversation id is passed.
    SummarySheetModel empty(
        QString(), [](const SummaryReport&) { return QUuid::createUuid(); }, store->followUpStore(),
        SummaryReport{"T", "O", {{"H", {"p"}}}}, true);
    EXPECT_FALSE(empty.canRefresh());
    EXPECT_FALSE(empty.canFollowUp());
    SummarySheetModel plain(
        QString(), [](const SummaryReport&) { return QUuid::createUuid(); }, store->followUpStore(),
        std::nullopt);
    EXPECT_FALSE(plain.canRefresh());
    // No report was passed in, and the empty transcript does not hold a first generation back.
    plain.generate();
    ASSERT_TRUE(finish(plain));
    // The empty text went to the service unchanged.
    ASSERT_EQ(sim.requestsTo("POST", "ai/summary/stream").size(), 1);
}

} // namespace
