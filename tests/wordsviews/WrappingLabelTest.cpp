/*
 * Compares WrappingLabel with a plain QLabel set up the same way, so that Qt itself supplies the
 * expected sizes and no pixel numbers are written down. The cases pair texts with fonts and
 * margins; reference() builds the plain label for one of them and expectSameAnswers() asks both
 * labels the same questions. The first test makes a new label for each case, the second carries
 * one label through all the changes, and the third checks heights inside a shown layout.
 */
#include "pages/words/WrappingLabel.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace parvane;

namespace {

struct Case {
    const char* name;
    QString text;
    QFont font;
    int margin;
};

QFont headwordFont() {
    QFont font;
    font.setPointSizeF(26);
    font.setWeight(QFont::DemiBold);
    return font;
}

// The order counts: the layout test takes the gloss and the Chinese text by their indexes 2 and 3,
// and the test with one label goes on from the last case.
QList<Case> cases() {
    return {
        {"headword", QStringLiteral("understand"), headwordFont(), 0},
        {"phonetic", QStringLiteral("/ˌʌndəˈstænd/"),
         QFontDatabase::systemFont(QFontDatabase::FixedFont), 0},
        {"gloss",
         QStringLiteral("know and comprehend the nature or meaning of; \"She did not understand "
                        "her husband\"; \"I understand what she means\""),
         QFont(), 0},
        {"chinese",
         QStringLiteral("vt. 懂得, 理解, 听说, 获悉, 将……理解为, 认为\nvi. 懂得, 理解, 听说, 获悉"),
         QFont(), 0},
        {"example with margin",
         QStringLiteral("I can't understand why he hasn't come;  spaces   between words "), QFont(),
         8},
        {"one long word", QStringLiteral("pneumonoultramicroscopicsilicovolcanoconiosis"), QFont(),
         8},
    };
}

// A plain label set up as the entry's labels are: Qt's own answers.
std::unique_ptr<QLabel> reference(const Case& c) {
    auto label = std::make_unique<QLabel>();
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFont(c.font);
    label->setMargin(c.margin);
    label->setText(c.text);
    return label;
}

void expectSameAnswers(const QLabel& label, const QLabel& qt, const char* name) {
    SCOPED_TRACE(name);
    EXPECT_EQ(label.sizeHint(), qt.sizeHint());
    EXPECT_EQ(label.minimumSizeHint(), qt.minimumSizeHint());
    // 0 and 1 leave no room for a letter, and QWIDGETSIZE_MAX is the largest width Qt gives a
    // widget, so both ends of the range are covered.
    for (int width : {0, 1, 40, 120, 233, 400, 818, 2000, QWIDGETSIZE_MAX})
        EXPECT_EQ(label.heightForWidth(width), qt.heightForWidth(width)) << "at width " << width;
}

} // namespace

TEST(WrappingLabel, ASelectableLabelAnswersItsSizesAsQtDoes) {
    for (const Case& c : cases()) {
        WrappingLabel label;
        label.setTextInteractionFlags(Qt::TextSelectableByMouse);
        label.setFont(c.font);
        label.setMargin(c.margin);
        label.setText(c.text);
        // The temporary reference label lives until this whole statement ends, so the comparison
        // may use it.
        expectSameAnswers(label, *reference(c), c.name);
    }
}

TEST(WrappingLabel, AnswersFollowTheTextFontAndMarginsOfTheLabel) {
    // Every case in turn on the same label, asked at the widths of a narrowing view both before
    // and after each change: nothing measured for a previous text, font or margin is answered.
    const QList<Case> all = cases();
    WrappingLabel label;
    label.setTextInteractionFlags(Qt::TextSelectableByMouse);
    for (const Case& c : all) {
        // The answers are dropped on purpose. Asking now lets the label remember sizes of the
        // previous case, and 818 is asked again below, where a stale height would show.
        label.heightForWidth(818);
        label.heightForWidth(804);
        label.sizeHint();
        label.setText(c.text);
        label.setFont(c.font);
        label.setMargin(c.margin);
        expectSameAnswers(label, *reference(c), c.name);
    }
    const Case& last = all.last();
    label.setContentsMargins(3, 4, 5, 6);
    std::unique_ptr<QLabel> qt = reference(last);
    qt->setContentsMargins(3, 4, 5, 6);
    expectSameAnswers(label, *qt, "with contents margins");
    // Some of the compared widths, such as 40 and 120, lie below 300, so both labels must treat a
    // width under the minimum alike.
    label.setMinimumWidth(300);
    qt->setMinimumWidth(300);
    expectSameAnswers(label, *qt, "with a least width");
}

TEST(WrappingLabel, ALabelLaidOutTakesTheHeightOfItsTextAtItsWidth) {
    // In a layout, after the width and then the text changes, the label is as high as its text
    // wraps to at its width.
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    // The window is the parent and deletes the label; the window itself is on the stack.
    auto* label = new WrappingLabel(&window);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const Case gloss = cases()[2];
    label->setText(gloss.text);
    column->addWidget(label);
    // The stretch takes the spare height, so the label is not pulled taller than its text needs.
    column->addStretch(1);
    window.resize(600, 400);
    window.show();
    QApplication::processEvents();
    std::unique_ptr<QLabel> qt = reference(gloss);
    EXPECT_EQ(label->height(), qt->heightForWidth(label->width()));

    window.resize(180, 400);
    QApplication::processEvents();
    EXPECT_EQ(label->height(), qt->heightForWidth(label->width()));
    // Shows that the text really wrapped to more lines; the equality above alone would also hold
    // if the label had stayed wide.
    EXPECT_GT(label->height(), qt->heightForWidth(600));

    const Case chinese = cases()[3];
    label->setText(chinese.text);
    QApplication::processEvents();
    EXPECT_EQ(label->height(), reference(chinese)->heightForWidth(label->width()));
}
