// The live page follows a change of the interface language while it is shown, also during a
// session, and draws its texts in the colours of the palette it is given (the dark scheme).
#include "LiveFixture.h"
#include "app/live/LanguageControls.h"
#include "app/live/LiveColumns.h"
#include "app/live/LiveControls.h"
#include "app/live/ModeControls.h"
#include "display/views/EngineTag.h"
#include "language/LanguageCatalog.h"
#include "support/Screenshot.h"
#include "workspace/InterfaceText.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>

namespace parvane {
namespace {

using support::LiveFixture;

// Changes the interface language, or the palette, under a live page that is already shown and
// checks that its texts follow. The relay script gives a session one finished caption and one
// unfinished sentence, so there is content on screen when the change comes. Texts to compare with
// are read before toEnglish(), since L() and LL() answer in the new language afterwards. Most
// texts are checked twice: equal to the translation, and different from the Chinese key, because a
// missing translation could satisfy the first check alone.
class LiveInterfaceLanguage : public LiveFixture {
protected:
    void SetUp() override {
        chooseProfessionalFromMicrophone();
        relay.setReadyMessage(message({{"t", "ready"}}));
        // Segment 1 gets a final source and a final translation and becomes the caption; segment 2
        // has only a source that is not final and stays a draft. The running-session test waits
        // for both.
        relay.scriptAfterReady({{10, message({{"t", "src"},
                                              {"text", "Plants make food."},
                                              {"final", true},
                                              {"segment", 1},
                                              {"start", 1000},
                                              {"end", 1900}})},
                                {10, message({{"t", "dst"},
                                              {"text", "植物制造养分。"},
                                              {"final", true},
                                              {"segment", 1},
                                              {"start", 1000}})},
                                {10, message({{"t", "src"},
                                              {"text", "Light is"},
                                              {"final", false},
                                              {"segment", 2},
                                              {"start", 2000}})}});
        // Lets a stopped run end, which the tests wait for through pending().
        relay.scriptAfterFinish({{5, message({{"t", "done"}})}});
        page->show();
    }
    // L() takes no store or page, so the language reaches beyond one page; the key is removed so
    // that it does not carry over into the next test.
    void TearDown() override { store.remove("parvaneInterfaceLanguage"); }

    QStringList visibleTexts() {
        QStringList texts;
        // isVisibleTo() leaves out labels hidden within the page, and so texts that belong to
        // another state.
        for (QLabel* label : page->findChildren<QLabel*>())
            if (label->isVisibleTo(page.get()) && !label->text().isEmpty())
                texts << label->text();
        return texts;
    }
    // The status line is cut to its width; its full text is its tooltip.
    bool statusShown() {
        const QString status = LL(model->status());
        // A trailing ellipsis is dropped before the comparison, as chopped() gets 1 when there is
        // one and 0 otherwise. With the status "Session ended", a label "Session e…" becomes
        // "Session e", which the status starts with; an uncut label is compared whole. The tooltip
        // must equal the full status in both cases.
        for (QLabel* label : page->findChildren<QLabel*>())
            if (label->isVisibleTo(page.get()) && label->toolTip() == status &&
                status.startsWith(label->text().chopped(label->text().endsWith(QChar(0x2026)))))
                return true;
        return false;
    }
    QString sourceEntry(const QString& code) {
        QComboBox* picker = page->languageControls()->sourcePicker();
        // A code that is not in the picker gives index -1 and so an empty text.
        return picker->itemText(picker->findData(code));
    }
    // The label is made at the time of the call, so it comes in the interface language then in
    // force.
    static QString catalogLabel(const QString& code) {
        for (const LanguageOption& option : LanguageCatalog::all())
            if (option.code == code)
                return option.label();
        return {};
    }
    // The lesson field's prompt fits inside its text area, as Qt's line edit lays it out.
    bool lessonPromptFits() {
        QLineEdit* field = page->languageControls()->lessonField();
        QStyleOptionFrame frame;
        frame.initFrom(field);
        // initFrom() fills only the general widget state; the frame width has to be set by hand or
        // the style would work out the contents without it.
        frame.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, field);
        const QRect contents =
            field->style()->subElementRect(QStyle::SE_LineEditContents, &frame, field);
        const QMargins margins = field->textMargins();
        // The last term is the two pixels that QLineEdit keeps free on each side inside its
        // contents.
        const int room = contents.width() - margins.left() - margins.right() - 2 * 2;
        return field->fontMetrics().horizontalAdvance(field->placeholderText()) <= room;
    }
    void toEnglish() {
        store.setString("parvaneInterfaceLanguage", "en-GB");
        QCoreApplication::processEvents();
        // A failed ASSERT leaves this helper only; the calling test goes on.
        ASSERT_EQ(currentInterfaceLanguage(), InterfaceLanguage::english);
    }
};

// Every text the idle page shows is read again in English: the heading, the engine label and
// menu, the buttons, the mode row, the status, the pickers, the placeholder and the red line.
TEST_F(LiveInterfaceLanguage, AShownPageTurnsEnglish) {
    // With the microphone off as well, the page has no audio source and shows the red line, which
    // is one of the texts checked below.
    store.setBoolean("captureMicrophone", false);
    const QString heading = page->controls()->heading()->text();
    const QString sourceBefore = sourceEntry("en");
    // Measured before and after the switch, because the two prompts differ in width and the field
    // has to suit each.
    EXPECT_TRUE(lessonPromptFits()) << "the Chinese prompt is cut";
    toEnglish();
    EXPECT_TRUE(lessonPromptFits()) << "the English prompt is cut";
    LiveControls* controls = page->controls();
    struct Shown {
        const char* what;
        QString text;
        const char* key;
    };
    // The list copies the texts when it is built, so it must come after toEnglish().
    const QList<Shown> shown = {
        {"heading", controls->heading()->text(), "实时翻译"},
        {"engine", controls->engineButton()->text(), "专业"},
        {"engine menu", controls->engineMenu()->actions().value(1)->text(), "本地同传"},
        {"capture", controls->captureButton()->text(), "开始翻译"},
        {"stop", controls->stopButton()->text(), "结束翻译"},
        {"cancel", controls->cancelButton()->text(), "取消启动"},
        {"lesson field", page->languageControls()->lessonField()->placeholderText(),
         "课程名（可选）"},
        {"swap", page->languageControls()->swapButton()->toolTip(), "交换源语言和目标语言"},
    };
    for (const Shown& item : shown) {
        EXPECT_EQ(item.text, L(item.key)) << item.what;
        EXPECT_NE(item.text, QString::fromUtf8(item.key)) << item.what << " still Chinese";
    }
    const QString focusKey = rawValue(TranslationMode::focus);
    EXPECT_EQ(page->modeControls()->modeButton(TranslationMode::focus)->text(), LL(focusKey));
    EXPECT_NE(LL(focusKey), focusKey);
    EXPECT_NE(page->controls()->heading()->text(), heading);
    EXPECT_EQ(sourceEntry("en"), catalogLabel("en"));
    // Also guards the line above: if the picker had no entry for "en", both readings would be
    // empty and this would fail.
    EXPECT_NE(sourceEntry("en"), sourceBefore);
    const QStringList texts = visibleTexts();
    // The English text must be on a visible label and the Chinese one on none, so a leftover label
    // beside the new one is caught too.
    for (const char* key :
         {"从一段对话开始", "选择音频来源后点击「开始翻译」。", "请至少选择一个音频来源。"}) {
        EXPECT_TRUE(texts.contains(L(key))) << key;
        EXPECT_FALSE(texts.contains(QString::fromUtf8(key))) << key;
    }
    EXPECT_TRUE(statusShown()) << texts.join(" | ").toStdString();
    settle(50); // the rows take the longer English names
    // A button narrower than its size hint would cut the longer English name.
    EXPECT_GE(page->modeControls()->modeButton(TranslationMode::focus)->width(),
              page->modeControls()->modeButton(TranslationMode::focus)->sizeHint().width());
    support::grabToPng(page.get(), "live-idle-english");
}

// During a session the switch keeps the session and its transcript, and relabels the running
// controls and the engine tags of the captions already shown.
TEST_F(LiveInterfaceLanguage, ARunningSessionTurnsEnglish) {
    listenProfessional();
    // The switch has to meet a caption and a draft already on screen; without the wait it could
    // come before the rows exist.
    ASSERT_TRUE(
        runUntil([&] { return model->captions().size() == 1 && !model->drafts().isEmpty(); }));
    TranscriptViewport* viewport = page->columns()->single()->viewport();
    const QUuid session = page->session().currentSession();
    toEnglish();
    settle(50);
    EXPECT_TRUE(model->listening());
    // The same identifier before and after shows that the session went on and was not replaced by
    // a new one.
    EXPECT_EQ(page->session().currentSession(), session);
    EXPECT_EQ(page->controls()->captureButton()->text(), L("暂停"));
    EXPECT_NE(page->controls()->captureButton()->text(), QString::fromUtf8("暂停"));
    EXPECT_EQ(page->controls()->stopButton()->text(), L("结束翻译"));
    // Checked with ASSERT because the next line uses the row; a null one would end the test
    // program instead of failing the test.
    ASSERT_TRUE(viewport->rowWidget(0));
    auto* tag = viewport->rowWidget(0)->findChild<EngineTag*>();
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->text(), L("专业同传"));
    EXPECT_NE(tag->text(), QString::fromUtf8("专业同传"));
    // The text is read whether or not the button is showing, so it must be right before the reader
    // scrolls away.
    EXPECT_EQ(viewport->returnButton()->text(), L("回到最新"));
    // Shows that this status has a translation of its own, so the next check cannot pass on the
    // Chinese text.
    EXPECT_NE(LL(model->status()), model->status());
    EXPECT_TRUE(statusShown());
    settle(50);
    support::grabToPng(page.get(), "live-session-english");
    page->session().stopSession();
    ASSERT_TRUE(runUntil([&] { return !page->session().pending(); }));
    // This line appears after the switch, so it tests texts made in the new language and not just
    // relabelled ones.
    EXPECT_TRUE(visibleTexts().contains(L("本次翻译已结束")));
}

// A palette given after the page was made (the window's dark scheme) reaches the secondary
// texts: they are drawn from the new text colour, not the grey of the light palette.
TEST_F(LiveInterfaceLanguage, SecondaryTextsFollowADarkPalette) {
    listenProfessional();
    ASSERT_TRUE(runUntil([&] { return model->captions().size() == 1; }));
    QPalette dark = page->palette();
    dark.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x20));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    dark.setColor(QPalette::Button, QColor(0x30, 0x30, 0x33));
    // All three text roles are set, since labels, text areas and buttons each draw with a
    // different one.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, QColor(0xf2, 0xf2, 0xf7));
    page->setPalette(dark);
    // Makes the page paint its own dark background, which matters for the picture; the checks
    // below read palettes, not pixels.
    page->setAutoFillBackground(true);
    settle(50);
    TranscriptViewport* viewport = page->columns()->single()->viewport();
    auto* tag = viewport->rowWidget(0)->findChild<EngineTag*>();
    ASSERT_TRUE(tag);
    int secondary = 0;
    for (QLabel* label : page->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(page.get()) || label->text().isEmpty())
            continue;
        const QColor color = label->palette().color(QPalette::WindowText);
        // The colour f2f2f7 has a lightness of about 244 and passes. Lightness ignores alpha, so a
        // translucent form of it passes too, while a dark grey left from the light palette fails.
        EXPECT_GT(color.lightness(), 128) << label->text().toStdString() << " stays dark";
        // A muted text is recognised by its alpha: the plain text colour is fully opaque at 1.0,
        // and a label below 0.99 counts as secondary.
        if (color.alphaF() < 0.99)
            ++secondary;
    }
    // Without this the loop would also pass if all labels had simply taken the full text colour.
    EXPECT_GT(secondary, 0) << "the secondary texts keep their muted tone";
    support::grabToPng(page.get(), "live-session-dark");
    page->session().stopSession();
    ASSERT_TRUE(runUntil([&] { return !page->session().pending(); }));
}

} // namespace
} // namespace parvane
