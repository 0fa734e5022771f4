/*
 * Compares a paragraph layout that keeps its settled lines between changes with a plain
 * QTextLayout given the whole text at once. Both sides use the same font, width, wrapping and line
 * spacing, and are compared by line count, height, cursor position and rendered pixels. The last
 * two tests put the same question to the caption label, which must show and measure a text the
 * same way whatever texts came before it.
 */
#include "display/views/ParagraphLayout.h"

#include "display/views/CaptionLabel.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace parvane {
namespace {

constexpr int width = 300;
constexpr double spacing = 5;

// The size is set in pixels and not points, so it doesn't depend on the screen's resolution.
QFont testFont() {
    QFont font;
    font.setPixelSize(16);
    return font;
}

QTextOption wrapping(bool rtl = false) {
    QTextOption option;
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    // AlignAbsolute keeps left and right as written. Without it Qt swaps the two for right-to-left
    // text, and AlignRight would put the lines at the left edge.
    option.setAlignment(rtl ? (Qt::AlignRight | Qt::AlignAbsolute)
                            : (Qt::AlignLeft | Qt::AlignAbsolute));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// The whole text in one layout, as a paragraph is laid out without blocks.
struct Reference {
    // The extra spacing goes between lines, not above the first or below the last: three lines add
    // 2 × 5 = 10 to their own heights. Each line gets its width before its height is read, because
    // the width decides what the line holds.
    explicit Reference(const QString& text, bool rtl = false) : layout(text, testFont()) {
        layout.setTextOption(wrapping(rtl));
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            if (lines > 0)
                height += spacing;
            line.setPosition(QPointF(0, height));
            height += line.height();
            ++lines;
        }
        layout.endLayout();
    }
    QTextLayout layout;
    double height = 0;
    int lines = 0;
};

// Rounds the height up and adds a row, so a fractional height loses nothing at the bottom. Images
// of different size compare as unequal, so a wrong height also shows in the pixel checks.
QImage blank(double height) {
    QImage image(width, int(std::ceil(height)) + 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

QImage render(const Reference& reference) {
    QImage image = blank(reference.height);
    QPainter painter(&image);
    reference.layout.draw(&painter, QPointF(0, 0));
    return image;
}

QImage render(const ParagraphLayout& paragraph) {
    QImage image = blank(paragraph.height());
    QPainter painter(&image);
    paragraph.draw(&painter, QPointF(0, 0), {});
    return image;
}

// Sentences 2, 5, 8 and so on are Chinese and the others English, so lines break both between
// words and within text that has no spaces.
QString settledText(int sentences) {
    QString text;
    for (int i = 0; i < sentences; ++i) {
        if (i > 0)
            text += QLatin1Char(' ');
        text += i % 3 == 2
                    ? QStringLiteral("第 %1 句，关于光合作用的光反应。").arg(i)
                    : QStringLiteral("Sentence %1 explains the light reactions of photosynthesis.")
                          .arg(i);
    }
    return text;
}

// A paragraph changed again and again must read, line for line and pixel for pixel, like the
// same text laid out in one go: its settled lines never shift however often its end changes.
TEST(ParagraphLayout, EveryChangeReadsLikeOneLayout) {
    const QString settled = settledText(120); // several thousand characters: many blocks
    // next receives the text left by the step before and returns the new one. Some steps ignore it
    // and start from the settled text; others build on it, so the order of the list matters.
    struct Step {
        const char* what;
        std::function<QString(const QString&)> next;
    };
    QString draft;
    QList<Step> steps;
    steps.append({"first layout", [&](const QString&) { return settled; }});
    for (int i = 0; i < 25; ++i)
        steps.append({"draft grows", [&, i](const QString&) {
                          draft += QStringLiteral(" word%1").arg(i);
                          return settled + draft;
                      }});
    steps.append(
        {"draft shrinks", [&](const QString&) { return settled + QStringLiteral(" word0"); }});
    steps.append({"draft gone", [&](const QString&) { return settled; }});
    steps.append({"sentence confirmed", [&](const QString&) {
                      return settled + QStringLiteral(" A new sentence is confirmed here.");
                  }});
    steps.append({"change near the start", [&](const QString& text) {
                      QString changed = text;
                      // Position 40 falls in the first sentence, on the "o" of "of". The length
                      // stays the same, so a comparison of lengths alone would miss the change.
                      changed[40] = QLatin1Char('X');
                      return changed;
                  }});
    steps.append({"change in the middle", [&](const QString& text) {
                      QString changed = text;
                      // The insertion moves everything behind it, so lines kept from the second
                      // half would be in the wrong place.
                      changed.insert(text.size() / 2, QStringLiteral(" inserted words "));
                      return changed;
                  }});
    steps.append({"line breaks shown as spaces",
                  [&](const QString& text) { return text + QStringLiteral("\nnext\r\nline"); }});
    steps.append({"short text", [](const QString&) { return QStringLiteral("Short."); }});
    steps.append({"empty", [](const QString&) { return QString(); }});
    // The text equals that of the first step, but now follows an empty paragraph, from which no
    // lines can be carried over.
    steps.append({"long again", [&](const QString&) { return settled; }});

    ParagraphLayout paragraph;
    paragraph.setFont(testFont());
    paragraph.setTextOption(wrapping());
    paragraph.setWidth(width);
    paragraph.setExtraLineSpacing(spacing);
    QString text;
    for (const Step& step : steps) {
        text = step.next(text);
        paragraph.setText(text);
        QString shown = text;
        // One space replaces one character, so "\r\n" becomes two spaces and positions stay the
        // same. Only the reference gets this text: the paragraph must still return the original
        // with its line breaks.
        shown.replace(QLatin1Char('\r'), QLatin1Char(' '))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
        const Reference reference(shown);
        EXPECT_EQ(paragraph.text(), text) << step.what;
        // Empty text is checked without the reference: it has no lines but still takes the height
        // of one line of the font.
        if (text.isEmpty()) {
            EXPECT_EQ(paragraph.lineCount(), 0) << step.what;
            EXPECT_DOUBLE_EQ(paragraph.height(), QFontMetricsF(testFont()).height()) << step.what;
            continue;
        }
        EXPECT_EQ(paragraph.lineCount(), reference.lines) << step.what;
        EXPECT_DOUBLE_EQ(paragraph.height(), reference.height) << step.what;
        EXPECT_TRUE(render(paragraph) == render(reference)) << step.what;
    }
}

TEST(ParagraphLayout, DrawsOnlyWhatTheClipAsksAndFindsPositions) {
    ParagraphLayout paragraph;
    paragraph.setFont(testFont());
    paragraph.setTextOption(wrapping());
    paragraph.setWidth(width);
    paragraph.setExtraLineSpacing(spacing);
    const QString text = settledText(80);
    paragraph.setText(text);
    paragraph.setText(text + QStringLiteral(" and a draft")); // the end laid out on its own
    const Reference reference(text + QStringLiteral(" and a draft"));

    // A band in the middle drawn with a clip matches the same band of the whole drawing.
    const QRect band(0, int(reference.height / 2), width, 120);
    QImage clipped = blank(reference.height);
    {
        // The inner scope ends the painter before the image is read.
        QPainter painter(&clipped);
        painter.setClipRect(band);
        paragraph.draw(&painter, QPointF(0, 0), {}, QRectF(band));
    }
    // Only the band is compared. A line that crosses its edge must still be drawn, or its part
    // inside the band would be missing.
    EXPECT_TRUE(clipped.copy(band) == render(reference).copy(band));

    // Every line's start and a point inside it give the same positions as the whole layout.
    for (int i = 0; i < reference.lines; i += 7) {
        const QTextLine line = reference.layout.lineAt(i);
        const QPointF inside(40, line.y() + line.height() / 2);
        // The reference counts positions from the start of the whole text, so a position found
        // inside a later block has to be given on that same count.
        EXPECT_EQ(paragraph.cursorAt(inside), line.xToCursor(inside.x())) << "line " << i;
    }
    EXPECT_EQ(paragraph.cursorAt(QPointF(width, reference.height + 50)),
              reference.layout.lineAt(reference.lines - 1).xToCursor(width))
        << "below the text: the end of its last line";

    // A selection range of the whole text spans blocks.
    QTextLayout::FormatRange selection;
    selection.start = 100;
    // The range starts at 100 and ends at 100 + size - 200, which is 100 characters before the end
    // of the settled text, so both ends fall inside the text and the draft stays unselected.
    selection.length = int(text.size()) - 200;
    selection.format.setBackground(Qt::blue);
    QImage selected = blank(reference.height);
    {
        QPainter painter(&selected);
        paragraph.draw(&painter, QPointF(0, 0), {selection});
    }
    QImage expected = blank(reference.height);
    {
        QPainter painter(&expected);
        reference.layout.draw(&painter, QPointF(0, 0), {selection});
    }
    EXPECT_TRUE(selected == expected);
}

TEST(ParagraphLayout, RightToLeftAndNewWidthLayOutAgain) {
    const QString arabic =
        QString::fromUtf8("مرحبا بالجميع في درس اليوم عن البناء الضوئي ").repeated(60);
    ParagraphLayout paragraph;
    paragraph.setFont(testFont());
    paragraph.setTextOption(wrapping(true));
    paragraph.setWidth(width + 80);
    paragraph.setExtraLineSpacing(spacing);
    paragraph.setText(arabic);
    // Asking for the height here makes sure the text has been laid out at 380 before the width
    // drops to 300; lines broken for the wider paragraph must not be used again.
    ASSERT_GT(paragraph.height(), 0);
    paragraph.setWidth(width);
    // The repeated text ends in a space, so the addition is a word of its own.
    paragraph.setText(arabic + QString::fromUtf8("والآن"));
    const Reference reference(arabic + QString::fromUtf8("والآن"), true);
    EXPECT_EQ(paragraph.lineCount(), reference.lines);
    EXPECT_TRUE(render(paragraph) == render(reference));
}

// The running transcript in a label: after many draft updates it shows exactly what a label
// given the final text at once shows, and it measures the same.
TEST(CaptionLabelParagraph, ManyDraftUpdatesLeaveTheSettledTextAsItWas) {
    const QString settled = settledText(150);
    CaptionLabel live;
    live.setCaptionFont(testFont());
    live.setExtraLineSpacing(spacing);
    live.setText(settled);
    // The label gets the full height its text needs, so the grabbed image covers the whole
    // paragraph and not just its top.
    live.resize(width, live.heightForWidth(width));
    live.show();
    QApplication::processEvents();
    QString text;
    for (int i = 0; i < 40; ++i) {
        text = settled + QStringLiteral(" the draft now has %1 words").arg(i);
        live.setText(text);
        live.resize(width, live.heightForWidth(width));
        QApplication::processEvents();
    }
    CaptionLabel fresh;
    fresh.setCaptionFont(testFont());
    fresh.setExtraLineSpacing(spacing);
    fresh.setText(text);
    fresh.resize(width, fresh.heightForWidth(width));
    // The heights are compared before the images: both labels were resized to them, so a
    // difference here would also make the grabs differ in size.
    EXPECT_EQ(live.heightForWidth(width), fresh.heightForWidth(width));
    EXPECT_EQ(live.heightForWidth(width),
              CaptionLabel::heightFor(text, testFont(), width, spacing));
    EXPECT_TRUE(live.grab().toImage() == fresh.grab().toImage());
    EXPECT_EQ(live.text(), text);
}

TEST(CaptionLabelParagraph, LongTextMeasuredAgainAfterItsEndChanged) {
    // The measurement keeps the last long texts; each answer must still be the text's own.
    const QString base = settledText(100);
    // The texts are measured in this order: the base, the same with a longer end, its first half,
    // the base shifted by one character at the front, and the base once more. An answer carried
    // over from a similar text would give a wrong height.
    const QList<QString> texts = {base, base + QStringLiteral(" more"), base.left(base.size() / 2),
                                  QStringLiteral("x") + base, base};
    for (const QString& text : texts) {
        CaptionLabel fresh;
        fresh.setCaptionFont(testFont());
        fresh.setExtraLineSpacing(spacing);
        fresh.setText(text);
        // The height of 10 is arbitrary; the line breaks depend on the width alone.
        fresh.resize(width, 10);
        fresh.grab(); // lays it out at the width
        const Reference reference(text);
        EXPECT_EQ(CaptionLabel::heightFor(text, testFont(), width, spacing),
                  int(std::ceil(reference.height)));
        EXPECT_EQ(fresh.heightForWidth(width), int(std::ceil(reference.height)));
    }
}

} // namespace
} // namespace parvane
