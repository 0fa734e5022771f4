// The live page's transcript area and pictures of it for a person to look at.
#include "LiveFixture.h"
#include "app/live/LanguageControls.h"
#include "app/live/LiveColumns.h"
#include "display/views/CaptionBubbles.h"
#include "display/views/TranscriptActions.h"
#include "support/FakeFileChooser.h"
#include "support/Screenshot.h"
#include "support/SmallDisk.h"
#include "support/Wait.h"
#include "workspace/InterfaceText.h"

#include <QFile>
#include <QLabel>
#include <QStackedLayout>
#include <algorithm>

namespace parvane {
namespace {

using support::LiveFixture;

// Runs the live page against a scripted relay and reads back which area of its stacked layout is
// on show, which label texts can be seen and which row widgets the column holds. SetUp scripts the
// relay before a session starts; a test then starts listening, waits until the model holds the
// captions or drafts it needs, and checks the page. A script set by a test replaces the default
// one, so it has to be set before the session starts. A stop finishes later than the call, so the
// tests wait until the session is no longer pending before they go on.
class LivePageView : public LiveFixture {
protected:
    void SetUp() override {
        chooseProfessionalFromMicrophone();
        relay.setReadyMessage(message({{"t", "ready"}}));
        QList<sim::RelaySim::Step> steps;
        const char* sentences[][2] = {
            {"Today we look at how plants make food.", "今天我们来看植物如何制造养分。"},
            {"Photosynthesis needs light, water and carbon dioxide.",
             "光合作用需要光、水和二氧化碳。"},
            {"The leaves hold chlorophyll, which captures the light.",
             "叶子含有叶绿素，它能捕获光。"}};
        int segment = 1;
        for (const auto& sentence : sentences) {
            // Each sentence becomes a final source and a final translation that share one segment
            // number, which pairs them into one caption. The second sentence has segment 2, start
            // 2000 and end 2900.
            steps.append({10, message({{"t", "src"},
                                       {"text", sentence[0]},
                                       {"final", true},
                                       {"segment", segment},
                                       {"start", segment * 1000},
                                       {"end", segment * 1000 + 900}})});
            steps.append({10, message({{"t", "dst"},
                                       {"text", sentence[1]},
                                       {"final", true},
                                       {"segment", segment},
                                       {"start", segment * 1000}})});
            ++segment;
        }
        // The segment number is 4 by now and the text is not final, so it stays a draft. Tests
        // that keep this script therefore wait for three captions and count the draft as a fourth
        // row.
        steps.append({10, message({{"t", "src"},
                                   {"text", "Oxygen is released"},
                                   {"final", false},
                                   {"segment", segment},
                                   {"start", segment * 1000}})});
        relay.scriptAfterReady(steps);
        relay.scriptAfterFinish({{5, message({{"t", "done"}})}});
        page->show();
    }

    // Looks the stacked layout up among the page's children on every call, so the result is the
    // area current at that moment. It is null when the page has no such layout.
    QWidget* shownArea() {
        auto* stack = page->findChild<QStackedLayout*>();
        return stack ? stack->currentWidget() : nullptr;
    }
    QStringList visibleTexts(QWidget* widget) {
        QStringList texts;
        // Visibility is judged relative to the page, so labels in areas the stack has hidden are
        // left out, whether or not the page itself is on the screen.
        for (QLabel* label : widget->findChildren<QLabel*>())
            if (label->isVisibleTo(page.get()) && !label->text().isEmpty())
                texts << label->text();
        return texts;
    }
};

TEST_F(LivePageView, PlaceholdersFollowTheSession) {
    EXPECT_TRUE(visibleTexts(shownArea()).contains(L("从一段对话开始")));
    support::grabToPng(page.get(), "live-idle");

    // An empty script sends no speech after the relay is ready, so the waiting placeholder stays
    // until the test sends its own message.
    relay.scriptAfterReady({});
    listenProfessional();
    EXPECT_TRUE(visibleTexts(shownArea()).contains(L("等待语音")));
    relay.send(
        message({{"t", "src"}, {"text", "Hello"}, {"final", false}, {"segment", 1}, {"start", 0}}));
    ASSERT_TRUE(runUntil([&] { return !model->original().isEmpty(); }));
    // Focus mode waits for a translation before the column replaces the placeholder.
    page->setMode(TranslationMode::focus);
    // Only the original of segment 1 has arrived, with no translation, so the same model state
    // shows a placeholder in focus mode and the column in paired mode.
    EXPECT_NE(shownArea(), page->columns());
    page->setMode(TranslationMode::paired);
    EXPECT_EQ(shownArea(), page->columns());

    page->session().stopSession();
    ASSERT_TRUE(runUntil([&] { return !page->session().pending(); }));
    EXPECT_TRUE(visibleTexts(shownArea()).contains(L("本次翻译已结束")));
    // The open segment was filed at the end, so the session is in the history.
    EXPECT_TRUE(
        visibleTexts(shownArea()).contains(L("内容已保存在历史记录。开始新的翻译即可继续。")));
}

// The counterpart of the stop above: no speech arrives, so there is no open segment to file and
// the ended placeholder must give the starting hint in place of the saved notice.
TEST_F(LivePageView, AStopWithNothingSavedDoesNotSayItWasSaved) {
    relay.scriptAfterReady({});
    listenProfessional();
    page->session().stopSession();
    ASSERT_TRUE(runUntil([&] { return !page->session().pending(); }));
    const QStringList texts = visibleTexts(shownArea());
    EXPECT_TRUE(texts.contains(L("本次翻译已结束")));
    EXPECT_FALSE(texts.contains(L("内容已保存在历史记录。开始新的翻译即可继续。")));
    EXPECT_TRUE(texts.contains(L("选择音频来源后点击「开始翻译」。")));
    support::grabToPng(page.get(), "live-stopped-nothing-saved");
}

// A stop whose lesson file cannot be written (the disk filled during the session) says so and
// never that the content is saved, until the store's retry has written the file.
TEST_F(LivePageView, AStopThatCannotWriteItsLessonSaysSoUntilTheFileHoldsEverything) {
    support::SmallDisk disk(4 * 1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small file system here";
    // The page was built on a reference to the model, so it has to go before the model is
    // replaced. Assigning the new model first would leave the page with a dangling reference.
    page.reset();
    // The new model keeps its records in a folder on the small disk, so filling that disk affects
    // this test's lesson and not the fixture's home folder.
    model = std::make_unique<CaptionModel>(disk.path() + QStringLiteral("/字幕记录"), std::nullopt,
                                           capture, std::make_shared<support::SilentReader>());
    page = std::make_unique<LivePage>(*model, session, panel);
    page->resize(900, 620);
    page->show();
    listenProfessional();
    // The three finished captions must be in the model while there is still room, so that only the
    // filing of the open sentence and the writing of the lesson file meet the full disk.
    ASSERT_TRUE(runUntil([&] { return model->captions().size() == 3; }));
    disk.fill(); // the open sentence is filed at the stop, into the journal's last block
    page->session().stopSession();
    ASSERT_TRUE(runUntil([&] { return !page->session().pending(); }));
    const QString saved = L("内容已保存在历史记录。开始新的翻译即可继续。");
    // Searches the whole page and not just the shown area, so the failure message is found
    // wherever the page puts it, and the saved notice must be absent everywhere.
    QStringList texts = visibleTexts(page.get());
    EXPECT_TRUE(texts.contains(L("本次翻译已结束")));
    EXPECT_FALSE(texts.contains(saved));
    // Only the beginning of the message is compared, because the reason that follows it is not
    // fixed by this test.
    EXPECT_TRUE(std::any_of(texts.cbegin(), texts.cend(), [](const QString& text) {
        return text.startsWith(L("保存失败：{0}", QString()));
    })) << texts.join(QLatin1Char('|')).toStdString();
    support::grabToPng(page.get(), "live-stopped-disk-full");

    // Removing the filler frees the space again, which is what lets a later write succeed.
    ASSERT_TRUE(QFile::remove(disk.path() + QStringLiteral("/.filler")));
    // No new session: the store's retry writes the lesson file, and the page says it is saved.
    ASSERT_TRUE(support::waitFor([&] { return visibleTexts(page.get()).contains(saved); }));
    texts = visibleTexts(page.get());
    EXPECT_FALSE(std::any_of(texts.cbegin(), texts.cend(), [](const QString& text) {
        return text.startsWith(L("保存失败：{0}", QString()));
    }));
    // The store supplies the lesson's file name; the captions are then counted in the bytes
    // decoded from the disk, so a lesson complete only in memory would not pass.
    const QList<Lesson> lessons = model->store().withCaptions(model->lessons());
    ASSERT_EQ(lessons.size(), 1);
    QFile stored(disk.path() + QStringLiteral("/字幕记录/") + lessons[0].file);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const auto file = Lesson::decode(stored.readAll());
    ASSERT_TRUE(file);
    // Three finished captions and the open sentence filed at the stop make four.
    EXPECT_EQ(file->captions.size(), 4) << "the lesson file holds every caption";
    // Page before model again, as the page refers to it. Both are released here because the disk
    // is local to this test and is destroyed before the fixture's members.
    page.reset();
    model.reset();
}

TEST_F(LivePageView, BubblesAndFullTextDuringASession) {
    store.setString("keywordText", "chlorophyll");
    listenProfessional();
    // Captions and the draft arrive in separate messages, so both are awaited before the rows are
    // counted.
    ASSERT_TRUE(
        runUntil([&] { return model->captions().size() == 3 && !model->drafts().isEmpty(); }));
    EXPECT_EQ(shownArea(), page->columns());
    EXPECT_EQ(page->columns()->single()->rowCount(), 4) << "three captions and the draft";
    settle(100);
    const QString bubbles = support::grabToPng(page.get(), "live-session-bubbles");
    EXPECT_FALSE(bubbles.isEmpty());

    store.setString("transcriptLayout", rawValue(TranscriptLayout::full));
    settle(100);
    // The full layout puts the whole transcript in one row, so the four rows of the bubble layout
    // become one.
    EXPECT_EQ(page->columns()->single()->rowCount(), 1);
    EXPECT_FALSE(support::grabToPng(page.get(), "live-session-full").isEmpty());

    // The layout goes back to bubbles first, so the focus picture differs from the first one by
    // its mode alone.
    store.setString("transcriptLayout", rawValue(TranscriptLayout::bubbles));
    page->setMode(TranslationMode::focus);
    settle(100);
    support::grabToPng(page.get(), "live-session-focus");
    page->setMode(TranslationMode::paired);
    page->session().stopSession();
    ASSERT_TRUE(runUntil([&] { return !page->session().pending(); }));
}

// A failed export's red line belongs to its session: a new session starts without it.
TEST_F(LivePageView, ANewSessionStartsWithoutTheLastExportsFailure) {
    support::FakeDesktopScope desktop;
    listenProfessional();
    ASSERT_TRUE(runUntil([&] { return model->captions().size() == 3; }));
    page->session().stopSession();
    ASSERT_TRUE(runUntil([&] { return !page->session().pending(); }));
    store.setString("transcriptLayout", rawValue(TranscriptLayout::full));
    TranscriptActions* bar = page->transcriptActions();
    // The chooser answers with a path in a folder that this test never creates, so the export
    // fails when it opens the file.
    desktop.files->answers = {home.path() + QStringLiteral("/missing/x.txt")};
    bar->exportText();
    ASSERT_TRUE(bar->exportError()->isVisible());
    EXPECT_TRUE(
        bar->exportError()->text().startsWith(QString::fromUtf8("导出失败：无法保存文件：")));

    listenProfessional();
    // Checked with no further wait: the red line must be gone by the time the new session is
    // listening.
    EXPECT_FALSE(bar->exportError()->isVisible());
    page->session().stopSession();
    ASSERT_TRUE(runUntil([&] { return !page->session().pending(); }));
}

// During a session the page's column marks the relay's captions with the professional tag, and
// a draft update rebuilds only the draft's row: the confirmed rows keep their widgets.
TEST_F(LivePageView, DraftUpdatesKeepTheConfirmedRows) {
    listenProfessional();
    ASSERT_TRUE(
        runUntil([&] { return model->captions().size() == 3 && !model->drafts().isEmpty(); }));
    settle(50);
    TranscriptViewport* viewport = page->columns()->single()->viewport();
    // Holds the widgets' addresses to compare identity later. A rebuilt row with the same text
    // would still count as a failure.
    QList<QWidget*> confirmed;
    for (int row = 0; row < 3; ++row) {
        confirmed.append(viewport->rowWidget(row));
        ASSERT_TRUE(confirmed.last()) << "row " << row;
        auto* tag = confirmed.last()->findChild<EngineTag*>();
        ASSERT_TRUE(tag) << "row " << row;
        EXPECT_EQ(tag->text(), L("专业同传"));
    }
    QString spoken = QStringLiteral("Oxygen is released");
    for (int i = 0; i < 5; ++i) {
        spoken += QStringLiteral(" into the air");
        // Segment 4 is the scripted draft's own number, so each message replaces that draft's text
        // and adds no row. The first pass sends "Oxygen is released into the air", and each later
        // one is longer.
        relay.send(message(
            {{"t", "src"}, {"text", spoken}, {"final", false}, {"segment", 4}, {"start", 4000}}));
        ASSERT_TRUE(runUntil([&] { return model->original() == spoken; }));
        QCoreApplication::processEvents();
        // The draft's row may be rebuilt on each update, so its widget is fetched anew in every
        // pass and not kept from the last.
        auto* draft = viewport->rowWidget(3);
        ASSERT_TRUE(draft);
        auto* bubble = draft->findChild<CaptionBubbleView*>();
        ASSERT_TRUE(bubble);
        EXPECT_EQ(bubble->value().original, spoken);
        EXPECT_TRUE(bubble->value().live);
    }
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(viewport->rowWidget(row), confirmed[row]) << "row " << row << " kept";
    page->session().stopSession();
    ASSERT_TRUE(runUntil([&] { return !page->session().pending(); }));
}

TEST_F(LivePageView, EngineTagsMarkTheirCaptions) {
    EXPECT_TRUE(engineTag("professional", nullptr));
    EXPECT_TRUE(engineTag("local", nullptr));
    // An engine name without a tag yields null, so callers have to test the result before using
    // it.
    EXPECT_FALSE(engineTag("other", nullptr));
    EXPECT_FALSE(engineTag("", nullptr));
    // Created without a parent, so the unique_ptr is the only owner.
    std::unique_ptr<QWidget> tag(engineTag("professional", nullptr));
    EXPECT_EQ(tag->accessibleName(), L("专业同传翻译"));
    std::unique_ptr<QWidget> empty(fullTranscript("", CaptionTypeface::system, 20, nullptr));
    EXPECT_EQ(static_cast<QLabel*>(empty.get())->text(), L("此记录暂无所选语言的全文。"));
}

} // namespace
} // namespace parvane
