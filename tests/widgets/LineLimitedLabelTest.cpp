/*
 * Checks a label that wraps its text to a given width but shows no more than a set number of
 * lines, ending the last with an ellipsis when text is left out. The first test reads the laid-out
 * lines directly at a width of 240. The second looks at heights alone: it changes the text, font
 * and margins of one label and compares each height with an earlier one.
 */
#include "widgets/LineLimitedLabel.h"

#include <QApplication>
#include <QFontMetrics>
#include <gtest/gtest.h>

using namespace parvane;

namespace {

const QChar ellipsis(0x2026);

} // namespace

TEST(LineLimitedLabel, ShowsAtMostItsLinesAndMarksACutText) {
    const QString word = QStringLiteral("附录；苹果；应用程式；");
    const struct {
        const char* what;
        QString text;
        int lines;
        // Lines expected at width 240: the full allowance in each case but the first, whose short
        // text fills one of its two.
        qsizetype shown;
        bool cut;
    } cases[] = {
        {"short text", QStringLiteral("n. 苹果"), 2, 1, false},
        {"two paragraphs", QStringLiteral("n. 苹果\n[医] 苹果"), 2, 2, false},
        {"three paragraphs, two lines", QStringLiteral("a\nb\nc"), 2, 2, true},
        {"a paragraph after the last line", QStringLiteral("n. 苹果\n[医] 苹果\n[网络] 附录"), 2, 2,
         true},
        {"long text wraps", word.repeated(30), 2, 2, true},
        {"long text, one line", word.repeated(30), 1, 1, true},
        {"a word longer than the width breaks inside", QString(200, QLatin1Char('x')), 3, 3, true},
    };
    for (const auto& c : cases) {
        LineLimitedLabel label(c.text, c.lines);
        const int width = 240;
        const QStringList lines = label.linesAt(width);
        EXPECT_EQ(lines.size(), c.shown) << c.what << ": " << lines.join(" | ").toStdString();
        // last() needs a non-empty list, so emptiness is tested first.
        EXPECT_EQ(!lines.isEmpty() && lines.last().endsWith(ellipsis), c.cut) << c.what;
        const QFontMetrics metrics(label.font());
        // The ellipsis is measured too, so the mark itself has to fit within the width.
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), width)
                << c.what << ": " << line.toStdString();
    }
    // A line feed starts a line of its own; the paragraphs past the last line are marked on it.
    EXPECT_EQ(LineLimitedLabel(QStringLiteral("n. 苹果\n[医] 苹果\n[网络] 附录"), 2).linesAt(240),
              (QStringList{QStringLiteral("n. 苹果"), QStringLiteral("[医] 苹果") + ellipsis}));
}

TEST(LineLimitedLabel, IsAsTallAsTheLinesItShowsAndFollowsItsTextAndFont) {
    LineLimitedLabel label(QStringLiteral("n. 苹果"), 2);
    const int one = label.heightForWidth(300);
    EXPECT_GE(one, QFontMetrics(label.font()).height()) << "a line taller than its box is clipped";
    EXPECT_EQ(label.sizeHint().height(), one);

    label.setText(QStringLiteral("n. 苹果\n[医] 苹果"));
    const int two = label.heightForWidth(300);
    // Half a line of slack proves a second line was added: if one is 20, two must exceed 30.
    EXPECT_GT(two, one + one / 2);
    label.setText(QStringLiteral("n. 苹果\n[医] 苹果\n[网络] 附录"));
    EXPECT_EQ(label.heightForWidth(300), two) << "a third line is never laid out";

    QFont larger = label.font();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    label.setFont(larger);
    EXPECT_GT(label.heightForWidth(300), two);
    // Taken after the font change, so the margins alone make the difference: 5 above and 7 below
    // give 12.
    const int bare = label.heightForWidth(300);
    label.setContentsMargins(0, 5, 0, 7);
    EXPECT_EQ(label.heightForWidth(300), bare + 12);
}
