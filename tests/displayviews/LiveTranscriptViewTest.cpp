#include "display/views/LiveTranscriptView.h"

#include "Screenshot.h"
#include "account/AccountWorkspace.h"
#include "display/views/CaptionBubbles.h"
#include "support/ScriptedCaptionFeed.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace parvane {
namespace {

using support::ScriptedCaptionFeed;

class LiveTranscriptViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        AccountWorkspace::activate(QStringLiteral("transcript-%1").arg(++counter));
        store = AccountWorkspace::defaults();
        store.setString(QStringLiteral("keywordText"), QStringLiteral("photosynthesis；叶绿体"));
        QList<Caption> captions;
        const char* pairs[][2] = {
            {"Good morning, everyone.", "大家早上好。"},
            {"Today we look at photosynthesis", "今天我们学习光合作用"},
            {"Chlorophyll sits in the chloroplast.", "叶绿素位于叶绿体中。"},
            {"مرحبا بالجميع", "欢迎大家。"},
        };
        int i = 0;
        for (const auto& pair : pairs) {
            captions.append(ScriptedCaptionFeed::caption(
                QString::fromUtf8(pair[0]), QString::fromUtf8(pair[1]), ++i,
                i % 2 ? CaptionSource::microphone : CaptionSource::playback));
        }
        captions.append(ScriptedCaptionFeed::caption(QStringLiteral("An older caption"),
                                                     QString(), 0.5));
        feed.setCaptions(captions);
        feed.setDraft(CaptionSource::microphone,
                      ScriptedCaptionFeed::caption(QStringLiteral("Light reactions happen"),
                                                   QString(), 10, CaptionSource::microphone));
    }
    void TearDown() override { AccountWorkspace::activate(std::nullopt); }
    static inline int counter = 0;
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
    auto* draftRow = single->rowWidget(5);
    ASSERT_TRUE(draftRow);
    auto* bubble = draftRow->findChild<CaptionBubbleView*>();
    ASSERT_TRUE(bubble);
    EXPECT_TRUE(bubble->value().live);
    EXPECT_TRUE(bubble->placeholderLabel()->isHidden()) << "a live draft shows no placeholder";
    auto* arabic = single->rowWidget(3)->findChild<CaptionBubbleView*>();
    EXPECT_TRUE(arabic->originalLabel()->rightToLeft());
    EXPECT_FALSE(arabic->translationLabel()->rightToLeft());
    auto* untranslated = single->rowWidget(4)->findChild<CaptionBubbleView*>();
    EXPECT_FALSE(untranslated->placeholderLabel()->isHidden());
    EXPECT_FALSE(single->rowWidget(1)->findChild<CaptionBubbleView*>()->originalLabel()
                     ->highlights().isEmpty());
    testing::grabToPng(&view, QStringLiteral("transcript-bubbles-one-column"));

    view.setSeparateSources(true);
    QApplication::processEvents();
    EXPECT_TRUE(view.unknownBlock()->isVisible());
    EXPECT_EQ(view.column(0)->viewport()->rowWidget(2)->findChild<CaptionBubbleView*>()->value().original,
              QStringLiteral("Light reactions happen"));
    testing::grabToPng(&view, QStringLiteral("transcript-bubbles-per-source"));

    store.setString(QStringLiteral("transcriptLayout"), QStringLiteral("全文"));
    QApplication::processEvents();
    testing::grabToPng(&view, QStringLiteral("transcript-full-per-source"));
    view.setSeparateSources(false);
    QApplication::processEvents();
    auto* text = view.column(0)->viewport()->rowWidget(0)->findChild<CaptionLabel*>();
    auto* label = text ? text : dynamic_cast<CaptionLabel*>(view.column(0)->viewport()->rowWidget(0));
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->text().startsWith(QString::fromUtf8("大家早上好。今天我们学习光合作用。")));
    testing::grabToPng(&view, QStringLiteral("transcript-full-one-column"));
}

TEST(CaptionBubbleView, SizesAndWidths) {
    CaptionBubbles value;
    value.original = QStringLiteral("Hello");
    value.translation = QStringLiteral("你好");
    EXPECT_DOUBLE_EQ(CaptionBubbleView::originalSize(20), 14);
    EXPECT_DOUBLE_EQ(CaptionBubbleView::originalSize(40), 21.2);
    CaptionBubbleView view;
    view.setValue(value);
    view.resize(900, view.heightForWidth(900));
    EXPECT_EQ(view.cardRect().width(), 640);
    EXPECT_EQ(view.cardRect().left(), 0);
    value.maximumWidth = CaptionBubbles::unbounded;
    view.setValue(value);
    EXPECT_EQ(view.cardRect().width(), 900);
    EXPECT_TRUE(view.timeLine()->isHidden());
    EXPECT_TRUE(view.sourceLine()->isHidden());
    CaptionBubbles highlighted = value;
    highlighted.keywords = {QStringLiteral("hello")};
    EXPECT_FALSE(highlighted == value);
}

} // namespace
} // namespace parvane
