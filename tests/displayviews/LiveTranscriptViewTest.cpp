/*
 * Drives a live transcript view from a scripted caption feed and reads back the row widgets it
 * builds. A shared fixture opens a fresh settings store and fills the feed with five captions and
 * one microphone draft. A test then changes the feed, the store or the view's options, runs the
 * event loop so that the change reaches the widgets, and looks at the rows again. Rows follow the
 * order of the caption list, with the draft after the confirmed rows, so the row numbers in the
 * checks depend on how the feed was filled. One test works on a lone bubble instead, without feed
 * or view.
 */
#include "display/views/LiveTranscriptView.h"

#include "display/views/CaptionBubbles.h"
#include "display/views/CaptionLabel.h"
#include "display/views/EngineTag.h"
#include "support/Screenshot.h"
#include "support/ScriptedCaptionFeed.h"
#include "workspace/AccountWorkspace.h"
#include "workspace/InterfaceText.h"
#include "workspace/Preferences.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace parvane {
namespace {

using support::ScriptedCaptionFeed;

// Googletest builds a new fixture for each test. The views are locals of the test bodies, so they
// are gone before TearDown runs and before the feed they point to is destroyed.
class LiveTranscriptViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The counter goes up before it is used, so the first test run gets transcript-1 and the
        // next transcript-2, and settings written by one test don't reach another. The workspace
        // must be active before its defaults are fetched.
        AccountWorkspace::activate(QStringLiteral("transcript-%1").arg(++counter));
        store = AccountWorkspace::defaults();
        // Two keywords joined by a full-width semicolon. The whole string occurs in no caption, so
        // a highlight on "photosynthesis" shows that the value was split.
        store.setString(QStringLiteral("keywordText"), QStringLiteral("photosynthesis；叶绿体"));
        QList<Caption> captions;
        // Two pairs carry a special case: the second translation has no closing full stop, which
        // the full text check relies on, and the fourth original reads right to left while its
        // translation doesn't.
        const char* pairs[][2] = {
            {"Good morning, everyone.", "大家早上好。"},
            {"Today we look at photosynthesis", "今天我们学习光合作用"},
            {"Chlorophyll sits in the chloroplast.", "叶绿素位于叶绿体中。"},
            {"مرحبا بالجميع", "欢迎大家。"},
        };
        int i = 0;
        for (const auto& pair : pairs) {
            ++i;
            // With i running from 1 to 4, captions 1 and 3 come from the microphone and 2 and 4
            // from playback, so rows 0 and 2 are microphone rows in a single column.
            captions.append(ScriptedCaptionFeed::caption(
                QString::fromUtf8(pair[0]), QString::fromUtf8(pair[1]), i,
                i % 2 ? CaptionSource::microphone : CaptionSource::playback));
        }
        // This caption names no source and has no translation. It goes last in the list in spite
        // of its low number 0.5, and so it is row 4.
        captions.append(
            ScriptedCaptionFeed::caption(QStringLiteral("An older caption"), QString(), 0.5));
        feed.setCaptions(captions);
        feed.setDraft(CaptionSource::microphone,
                      ScriptedCaptionFeed::caption(QStringLiteral("Light reactions happen"),
                                                   QString(), 10, CaptionSource::microphone));
    }
    void TearDown() override { AccountWorkspace::activate(std::nullopt); }
    // Static because the fixture object is new for each test; a plain member would start from 0
    // every time and give the same workspace name again.
    static inline int counter = 0;
    // Only a starting value: SetUp replaces it with the active workspace's defaults before a test
    // body runs.
    Defaults store = Defaults::standard();
    ScriptedCaptionFeed feed;
};

TEST_F(LiveTranscriptViewTest, BubblesAndFullTextInOneAndTwoColumns) {
    LiveTranscriptView view(&feed, store);
    view.setDirection(QString::fromUtf8("英式英语 → 简体中文"));
    view.resize(900, 620);
    view.show();
    QApplication::processEvents();
    TranscriptViewport* single = view.column(0)->viewport();
    // Five confirmed captions take rows 0 to 4, so the draft is row 5.
    auto* draftRow = single->rowWidget(5);
    ASSERT_TRUE(draftRow);
    auto* bubble = draftRow->findChild<CaptionBubbleView*>();
    ASSERT_TRUE(bubble);
    EXPECT_TRUE(bubble->value().live);
    EXPECT_TRUE(bubble->placeholderLabel()->isHidden()) << "a live draft shows no placeholder";
    auto* arabic = single->rowWidget(3)->findChild<CaptionBubbleView*>();
    // Direction is decided for each text on its own: the Arabic original runs right to left inside
    // the same bubble as a left-to-right Chinese translation.
    EXPECT_TRUE(arabic->originalLabel()->rightToLeft());
    EXPECT_FALSE(arabic->translationLabel()->rightToLeft());
    auto* untranslated = single->rowWidget(4)->findChild<CaptionBubbleView*>();
    // Row 4 lacks a translation just as the draft does, but it is confirmed, so here the
    // placeholder has to show.
    EXPECT_FALSE(untranslated->placeholderLabel()->isHidden());
    EXPECT_FALSE(single->rowWidget(1)
                     ->findChild<CaptionBubbleView*>()
                     ->originalLabel()
                     ->highlights()
                     .isEmpty());
    support::grabToPng(&view, QStringLiteral("transcript-bubbles-one-column"));

    view.setSeparateSources(true);
    QApplication::processEvents();
    EXPECT_TRUE(view.unknownBlock()->isVisible());
    // With the sources apart, column 0 is the microphone lane: captions 1 and 3 are rows 0 and 1,
    // and the draft moves from row 5 to row 2. The caption without a source goes to the separate
    // block checked above.
    EXPECT_EQ(
        view.column(0)->viewport()->rowWidget(2)->findChild<CaptionBubbleView*>()->value().original,
        QStringLiteral("Light reactions happen"));
    support::grabToPng(&view, QStringLiteral("transcript-bubbles-per-source"));

    // The layout is switched through the store alone; the view has to notice the change without a
    // call of its own.
    store.setString(QStringLiteral("transcriptLayout"), QStringLiteral("全文"));
    QApplication::processEvents();
    support::grabToPng(&view, QStringLiteral("transcript-full-per-source"));
    view.setSeparateSources(false);
    QApplication::processEvents();
    auto* text = view.column(0)->viewport()->rowWidget(0)->findChild<CaptionLabel*>();
    // findChild looks only below a widget, not at the widget itself, so the cast covers the case
    // where the row is the label.
    auto* label =
        text ? text : dynamic_cast<CaptionLabel*>(view.column(0)->viewport()->rowWidget(0));
    ASSERT_TRUE(label);
    // The second translation was entered without a full stop, yet one follows it here: joining the
    // sentences into a paragraph closes the open one, and no space is put between the Chinese
    // sentences.
    EXPECT_TRUE(label->text().startsWith(QString::fromUtf8("大家早上好。今天我们学习光合作用。")));
    support::grabToPng(&view, QStringLiteral("transcript-full-one-column"));
}

TEST(CaptionBubbleView, SizesAndWidths) {
    CaptionBubbles value;
    value.original = QStringLiteral("Hello");
    value.translation = QStringLiteral("你好");
    EXPECT_DOUBLE_EQ(CaptionBubbleView::originalSize(20), 14);
    // The original's size doesn't grow in proportion to the caption size: from 20 to 40 it rises
    // only from 14 to 21.2, which is 0.7 and then 0.53 of the caption size.
    EXPECT_DOUBLE_EQ(CaptionBubbleView::originalSize(40), 21.2);
    CaptionBubbleView view;
    view.setValue(value);
    view.resize(900, view.heightForWidth(900));
    // The card takes the default maximum of 640 out of the 900 available even for a text as short
    // as "Hello"; once the limit is lifted below, it fills the whole 900.
    EXPECT_EQ(view.cardRect().width(), 640);
    EXPECT_EQ(view.cardRect().left(), 0);
    value.maximumWidth = CaptionBubbles::unbounded;
    view.setValue(value);
    EXPECT_EQ(view.cardRect().width(), 900);
    EXPECT_TRUE(view.timeLine()->isHidden());
    EXPECT_TRUE(view.sourceLine()->isHidden());
    // Keywords must count in the comparison: two values with the same texts but different
    // highlights are drawn differently.
    CaptionBubbles highlighted = value;
    highlighted.keywords = {QStringLiteral("hello")};
    EXPECT_FALSE(highlighted == value);
}

// A draft update rebuilds only the draft's row: the confirmed rows keep their widgets. A draft
// that shares a confirmed caption's id is shown at that caption, marked live, until it goes.
TEST_F(LiveTranscriptViewTest, DraftUpdatesTouchOnlyTheDraftRow) {
    LiveTranscriptView view(&feed, store);
    view.resize(900, 620);
    view.show();
    QApplication::processEvents();
    TranscriptViewport* viewport = view.column(0)->viewport();
    // The widget pointers are kept so that the later comparison is one of identity: a row rebuilt
    // with the same content is meant to fail it.
    QList<QWidget*> confirmed;
    for (int row = 0; row < 5; ++row)
        confirmed.append(viewport->rowWidget(row));
    auto bubbleAt = [&](int row) {
        QWidget* widget = viewport->rowWidget(row);
        return widget ? widget->findChild<CaptionBubbleView*>() : nullptr;
    };
    Caption draft = feed.drafts().value(CaptionSource::microphone);
    for (int i = 0; i < 10; ++i) {
        draft.original += QStringLiteral(" and more");
        feed.setDraft(CaptionSource::microphone, draft);
        // Running the events in each round makes the view handle ten separate updates; without it
        // they could be taken together as one.
        QApplication::processEvents();
        ASSERT_TRUE(bubbleAt(5));
        EXPECT_EQ(bubbleAt(5)->value().original, draft.original);
    }
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(viewport->rowWidget(row), confirmed[row]) << "row " << row << " kept";
    EXPECT_TRUE(viewport->followingLatest());
    EXPECT_EQ(viewport->verticalScrollBar()->value(), viewport->verticalScrollBar()->maximum());

    // The draft is confirmed: it becomes the sixth confirmed row, no longer live.
    QList<Caption> captions = feed.captions();
    captions.append(draft);
    feed.setCaptions(captions);
    // Between the two feed calls the sentence is both a caption and a draft with the same id.
    // After both, row 5 must hold it once, and row 6 must not exist.
    feed.clearDraft(CaptionSource::microphone);
    QApplication::processEvents();
    ASSERT_TRUE(bubbleAt(5));
    EXPECT_FALSE(bubbleAt(5)->value().live);
    EXPECT_EQ(bubbleAt(5)->value().original, draft.original);
    EXPECT_FALSE(viewport->rowWidget(6));

    // A revision of a confirmed sentence arrives as a draft with its id.
    Caption revised = captions[1];
    revised.original = QStringLiteral("Today we look at photosynthesis again");
    feed.setDraft(CaptionSource::microphone, revised);
    QApplication::processEvents();
    EXPECT_TRUE(bubbleAt(1)->value().live);
    EXPECT_FALSE(viewport->rowWidget(6)) << "shown once";
    feed.clearDraft(CaptionSource::microphone);
    QApplication::processEvents();
    EXPECT_FALSE(bubbleAt(1)->value().live);
}

// The accent tints the live bubble; changing it repaints the shown bubbles in place, with no
// row built again.
TEST_F(LiveTranscriptViewTest, AnAccentChangeRepaintsTheShownBubblesInPlace) {
    LiveTranscriptView view(&feed, store);
    view.setAccent(QColor(30, 60, 220));
    view.resize(900, 620);
    view.show();
    QApplication::processEvents();
    TranscriptViewport* viewport = view.column(0)->viewport();
    QList<QWidget*> rows;
    for (int row = 0; row < 6; ++row)
        rows.append(viewport->rowWidget(row));
    auto* draft = rows[5]->findChild<CaptionBubbleView*>();
    ASSERT_TRUE(draft && draft->value().live);
    // A point of the card's plain fill, inside its padding.
    const QPoint inside(draft->cardRect().left() + 6, draft->cardRect().center().y());
    // The colour is copied out before the accent changes, because the same bubble is grabbed again
    // afterwards and compared at the same point.
    const QColor before = draft->grab().toImage().pixelColor(inside);

    const QColor rose(220, 30, 60);
    view.setAccent(rose);
    QApplication::processEvents();
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(viewport->rowWidget(row), rows[row]) << "row " << row << " kept";
    EXPECT_EQ(draft->value().accent, rose);
    const QColor after = draft->grab().toImage().pixelColor(inside);
    // The accent's red goes from 30 to 220 and its blue from 220 to 60. The fill is only tinted by
    // it, so the check asks for a shift of more than 10 in the right direction and not for the
    // accent itself.
    EXPECT_GT(after.red(), before.red() + 10);
    EXPECT_LT(after.blue(), before.blue() - 10);
    support::grabToPng(&view, QStringLiteral("transcript-accent-rose"));
}

// A transcript off screen takes a new caption size when it is shown again: every shown bubble
// has the new size and the height its text needs, and the view is still at the end.
TEST_F(LiveTranscriptViewTest, AHiddenTranscriptShowsTheNewSizeWhenShown) {
    QList<Caption> captions = feed.captions();
    for (int i = 0; i < 200; ++i)
        captions.append(ScriptedCaptionFeed::caption(
            QStringLiteral("Sentence %1 about the light reactions of photosynthesis.").arg(i),
            QString::fromUtf8("关于光合作用的光反应的第 %1 句。").arg(i), 20 + i));
    feed.setCaptions(captions);
    QWidget page;
    // The page owns the view as its child and deletes it, so there is no delete here.
    auto* view = new LiveTranscriptView(&feed, store, &page);
    view->resize(700, 500);
    page.resize(700, 500);
    page.show();
    QApplication::processEvents();

    page.hide();
    // The new size is written and its events are run while the page is hidden, so the view has to
    // carry the change over to the next show.
    Preferences::write(store, Preferences::captionSize, 30.0);
    QApplication::processEvents();
    page.show();
    QApplication::processEvents();
    TranscriptViewport* viewport = view->column(0)->viewport();
    const auto range = viewport->builtRange();
    ASSERT_TRUE(range);
    // The fixture's 5 captions, the 200 added and the draft make 206 rows, so the built range must
    // end at row 205. Its start is left open, since it depends on how many rows are built.
    EXPECT_EQ(range->second, view->column(0)->rowCount() - 1);
    for (int row = range->first; row <= range->second; ++row) {
        auto* bubble = viewport->rowWidget(row)->findChild<CaptionBubbleView*>();
        ASSERT_TRUE(bubble) << "row " << row;
        EXPECT_EQ(bubble->value().size, 30.0) << "row " << row;
        // A bubble still at its old height would cut off text at the larger size, so the height is
        // worked out anew from the value and the width.
        EXPECT_EQ(bubble->height(), CaptionBubbleView::heightFor(bubble->value(), bubble->width()))
            << "row " << row << " shows its whole text";
    }
    EXPECT_EQ(viewport->verticalScrollBar()->value(), viewport->verticalScrollBar()->maximum());
    support::grabToPng(&page, QStringLiteral("transcript-size-after-hidden"));
}

// In full text the shown paragraph is always the lane's text: after draft updates, a new
// sentence and a late translation it reads exactly as the transcript's own paragraph.
TEST_F(LiveTranscriptViewTest, FullTextFollowsTheLaneText) {
    store.setString(QStringLiteral("transcriptLayout"), QStringLiteral("全文"));
    const QString direction = QString::fromUtf8("英式英语 → 简体中文");
    LiveTranscriptView view(&feed, store);
    view.setDirection(direction);
    view.resize(900, 620);
    view.show();
    QApplication::processEvents();
    // Without a label this returns a marker text, so the comparison fails with a readable message
    // and no null pointer is followed.
    auto shown = [&] {
        auto* label = dynamic_cast<CaptionLabel*>(view.column(0)->viewport()->rowWidget(0));
        return label ? label->text() : QStringLiteral("<no label>");
    };
    // Builds the transcript from scratch out of the feed's present state on each call, so the text
    // kept up to date by the view is compared with one that has no history.
    auto expected = [&] {
        return LiveTranscript(feed.captions(), feed.drafts(), direction,
                              TranscriptLanguage::translated, true)
            .all()
            .text;
    };
    Caption draft = ScriptedCaptionFeed::caption(QStringLiteral("Light"), QStringLiteral("光"), 11,
                                                 CaptionSource::microphone);
    for (int i = 0; i < 8; ++i) {
        // The translation grows at its end, from 光反应 to 光反应反应 and so on, which changes the tail of
        // the paragraph and leaves the earlier sentences alone.
        draft.translation += QStringLiteral("反应");
        feed.setDraft(CaptionSource::microphone, draft);
        QApplication::processEvents();
        EXPECT_EQ(shown(), expected()) << "draft update " << i;
    }
    QList<Caption> captions = feed.captions();
    captions.append(draft);
    feed.setCaptions(captions);
    feed.clearDraft(CaptionSource::microphone);
    QApplication::processEvents();
    EXPECT_EQ(shown(), expected()) << "confirmed";
    // Index 4 is the fixture's untranslated caption, and the newly confirmed sentence stands after
    // it at index 5, so this change isn't in the last entry of the list.
    captions[4].translation = QStringLiteral("较早的字幕");
    feed.setCaptions(captions);
    QApplication::processEvents();
    EXPECT_EQ(shown(), expected()) << "late translation";
    EXPECT_TRUE(shown().contains(QStringLiteral("较早的字幕")));
}

// The live page's options: the engine's tag above a bubble only for the two engines that have
// one, and only when asked for; in focus mode a row shows only the translation, large, and a
// row without a translation yet takes no room.
TEST_F(LiveTranscriptViewTest, EngineTagsAndFocusRows) {
    struct Case {
        std::optional<QString> engine;
        QString tag; // empty: no tag
    };
    // The engine name is matched with its case: "professional" has a tag, "Professional" has none.
    // Neither an unlisted engine nor a caption without an engine gets one.
    const QList<Case> cases = {{QStringLiteral("professional"), L("专业同传")},
                               {QStringLiteral("local"), L("本地同传")},
                               {QStringLiteral("Professional"), QString()},
                               {QStringLiteral("relay"), QString()},
                               {std::nullopt, QString()}};
    QList<Caption> captions;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        Caption caption = ScriptedCaptionFeed::caption(QStringLiteral("Sentence %1").arg(i),
                                                       QStringLiteral("句子%1").arg(i), double(i));
        caption.engine = cases[i].engine;
        captions.append(caption);
    }
    captions[2].translation.clear();
    feed.setCaptions(captions);
    LiveTranscriptView view(&feed, store);
    view.resize(900, 620);
    view.show();
    QApplication::processEvents();
    TranscriptViewport* viewport = view.column(0)->viewport();
    // A row without a tag gives an empty string, which equals the empty tag in the table, so one
    // comparison serves both kinds of case.
    auto tagOf = [&](int row) {
        auto* tag = viewport->rowWidget(row)->findChild<EngineTag*>();
        return tag ? tag->text() : QString();
    };
    for (int row = 0; row < cases.size(); ++row)
        EXPECT_EQ(tagOf(row), QString()) << "no tags unless asked, row " << row;

    // Starts from the view's current options and changes one field at a time, so engineTags is
    // still on when focus is set and the missing tag there is due to focus mode.
    LiveTranscriptView::Options options = view.options();
    options.engineTags = true;
    view.setOptions(options);
    QApplication::processEvents();
    for (int row = 0; row < cases.size(); ++row)
        EXPECT_EQ(tagOf(row), cases[row].tag) << "row " << row;
    auto* professional = viewport->rowWidget(0)->findChild<EngineTag*>();
    EXPECT_EQ(professional->accessibleName(), L("专业同传翻译"));
    auto* bubble = viewport->rowWidget(0)->findChild<CaptionBubbleView*>();
    EXPECT_GE(bubble->y(), professional->geometry().bottom()) << "the tag stands above";
    support::grabToPng(&view, QStringLiteral("transcript-engine-tags"));

    options.focus = true;
    view.setOptions(options);
    QApplication::processEvents();
    // The row is fetched again because in focus mode it is the label itself and no longer a widget
    // holding a bubble; the pointers taken above belong to the earlier rows.
    auto* focused = dynamic_cast<CaptionLabel*>(viewport->rowWidget(0));
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->text(), captions[0].translation);
    EXPECT_FALSE(viewport->rowWidget(0)->findChild<EngineTag*>()) << "focus rows carry no tag";
    ASSERT_TRUE(viewport->rowWidget(2));
    EXPECT_EQ(viewport->rowWidget(2)->height(), 0) << "no translation yet";
    EXPECT_EQ(view.column(0)->rowCount(), 6) << "five captions and the draft";
    EXPECT_EQ(viewport->rowWidget(5)->height(), 0) << "the untranslated draft shows nothing";

    // Focus mode still shows the waiting text only for a lane with neither captions nor drafts.
    feed.setCaptions({});
    // The draft has to go as well: with it left in the feed the lane wouldn't be empty and the
    // waiting text wouldn't appear.
    feed.clearDraft(CaptionSource::microphone);
    QApplication::processEvents();
    auto* waiting = dynamic_cast<QLabel*>(viewport->rowWidget(0));
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->text(), L("等待语音"));
}

// Relabelling reads the headers, the collapsed block's title, the waiting text and the return
// button again, in the interface language of the moment.
TEST_F(LiveTranscriptViewTest, RelabelFollowsTheInterfaceLanguage) {
    // The single caption has no source, so with the draft cleared both source lanes are empty and
    // show the waiting text, while the block for unlabelled captions has something to hold.
    feed.setCaptions(
        {ScriptedCaptionFeed::caption(QStringLiteral("An older caption"), QString(), 0.5)});
    feed.clearDraft(CaptionSource::microphone);
    LiveTranscriptView view(&feed, store);
    view.setSeparateSources(true);
    view.resize(900, 620);
    view.show();
    QApplication::processEvents();
    auto texts = [&] {
        QStringList shown;
        // Labels that are hidden inside the view are skipped, so a stale text counts only if it
        // can be seen.
        for (QLabel* label : view.findChildren<QLabel*>())
            if (label->isVisibleTo(&view))
                shown << label->text();
        return shown;
    };
    EXPECT_TRUE(texts().contains(L("等待语音")));
    store.setString(QStringLiteral("parvaneInterfaceLanguage"), QStringLiteral("en-GB"));
    // Guards the checks below: if L still gave the Chinese text, they would pass without any
    // relabelling.
    ASSERT_NE(L("等待语音"), QString::fromUtf8("等待语音"));
    view.relabel();
    QApplication::processEvents();
    const QStringList english = texts();
    EXPECT_TRUE(english.contains(L("等待语音")))
        << english.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(english.contains(label(CaptionSource::microphone)));
    EXPECT_TRUE(english.contains(label(CaptionSource::playback)));
    EXPECT_EQ(view.unknownToggle()->text(), L("早期字幕 · 来源未标注"));
    EXPECT_EQ(view.column(0)->viewport()->returnButton()->text(), L("回到最新"));
    EXPECT_FALSE(english.contains(QString::fromUtf8("等待语音")));
}

} // namespace
} // namespace parvane
