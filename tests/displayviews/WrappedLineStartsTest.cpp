#include "display/views/WrappedLineStarts.h"

#include "display/views/CaptionFonts.h"
#include "display/views/CaptionLabel.h"

#include <QTextLayout>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace parvane {
namespace {

constexpr int width = 660;

QFont font() {
    return displayFont(CaptionTypeface::system, 20, false);
}

// Where one layout of the whole text (or of its part from `from` on, as if a line started
// there) starts its lines, its line separators shown as spaces.
std::vector<int> layoutStarts(QString text, int from = 0) {
    const QChar separators[] = {QChar(u'\n'), QChar(u'\r'), QChar(QChar::LineSeparator),
                                QChar(QChar::ParagraphSeparator)};
    for (const QChar separator : separators)
        text.replace(separator, QLatin1Char(' '));
    QTextLayout layout(text.mid(from), font());
    layout.setTextOption(CaptionLabel::wrappedOption(false));
    layout.beginLayout();
    std::vector<int> starts;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        starts.push_back(from + line.textStart());
    }
    layout.endLayout();
    return starts;
}

int firstAtOrAfter(const std::vector<int>& starts, int position, int size) {
    const auto found = std::lower_bound(starts.begin(), starts.end(), position);
    return found == starts.end() ? size : *found;
}

WrappedLineStarts linesOf(const QString& text) {
    WrappedLineStarts lines;
    lines.setFont(font());
    lines.setTextOption(CaptionLabel::wrappedOption(false));
    lines.setWidth(width);
    lines.setText(text);
    return lines;
}

// Texts whose lines from another start meet the text's own soon (sentences of words and of
// Chinese with numbers in them) and one whose never do (one character of one width, again and
// again: lines from a start within a line stay a fixed distance from the text's own).
struct Text {
    const char* name;
    QString text;
};

QString sentences(int count) {
    QString text;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += QLatin1Char(' ');
        text += i % 4 == 3 ? QStringLiteral("第 %1 句，关于光合作用的光反应。").arg(i)
                           : QStringLiteral("Sentence %1 explains how the light reactions of "
                                            "photosynthesis store energy.")
                                 .arg(i);
    }
    return text;
}

QString chinese(int count) {
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("本课第%1句：植物把光、水和二氧化碳变成糖。").arg(i);
    return text;
}

const Text texts[] = {
    {"sentences", sentences(900)},
    {"chinese", chinese(2500)},
    {"one character", QString(50000, QChar(0x5149))},
    {"line feeds", sentences(900).replace(QStringLiteral(". S"), QStringLiteral(".\nS"))},
};

// From the start, every answer is the whole layout's and known for certain.
TEST(WrappedLineStartsTest, FromTheStartTheAnswersAreThoseOfOneLayoutOfTheText) {
    for (const Text& t : texts) {
        SCOPED_TRACE(t.name);
        WrappedLineStarts lines = linesOf(t.text);
        const std::vector<int> truth = layoutStarts(t.text);
        const int size = int(t.text.size());
        for (int position = 0; position <= size; position += 97) {
            ASSERT_EQ(lines.startFrom(position), firstAtOrAfter(truth, position, size))
                << "at " << position;
            EXPECT_TRUE(lines.knows(position));
        }
        EXPECT_EQ(lines.startFrom(size), size);
        while (!lines.complete())
            lines.layOutMore();
        EXPECT_FALSE(lines.takeCorrected()) << "nothing was laid out from another start";
    }
}

// A jump far into the text lays out its part from the anchor (one piece before it), not every
// line before it; the lines found from the start between events then set every answer right,
// and whatever answer they change lies within what they say they corrected. Jumps to several
// places, in any order, each get their own run of lines.
TEST(WrappedLineStartsTest, AFarJumpIsLaidOutFromItsAnchorUntilTheTextsLinesComeBy) {
    const struct {
        const char* name;
        std::vector<double> jumps; ///< parts of the text, in the order jumped to
    } cases[] = {
        {"the middle", {0.5}},
        {"the end", {0.999}},
        {"down the text", {0.3, 0.6, 0.9}},
        {"up the text", {0.9, 0.6, 0.3}},
        {"just above a jump", {0.6, 0.56}},
    };
    for (const Text& t : texts)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(t.name) + ", " + c.name);
            WrappedLineStarts lines = linesOf(t.text);
            const int size = int(t.text.size());
            const std::vector<int> truth = layoutStarts(t.text);
            ASSERT_EQ(lines.startFrom(1000), firstAtOrAfter(truth, 1000, size));
            // The answers given near each jump, as a row of the full text asks for them.
            std::map<int, int> given;
            for (double part : c.jumps) {
                const int position = int(size * part);
                const int anchor = position - 1500;
                const int answer = lines.startFrom(position, anchor);
                EXPECT_FALSE(lines.knows(position)) << "the lines before it were not laid out";
                EXPECT_EQ(answer, firstAtOrAfter(layoutStarts(t.text, anchor), position, size))
                    << "a line of the layout from the anchor";
                for (int q = position; q < std::min(size, position + 4000); q += 53)
                    given[q] = lines.startFrom(q, q - 1500);
                given[position] = answer;
            }
            for (const auto& [q, answer] : given)
                EXPECT_EQ(lines.startFrom(q, q - 1500), answer) << "asking again changes nothing";
            while (!lines.complete())
                lines.layOutMore();
            const std::optional<std::pair<int, int>> corrected = lines.takeCorrected();
            for (const auto& [q, answer] : given) {
                const int now = lines.startFrom(q);
                ASSERT_EQ(now, firstAtOrAfter(truth, q, size)) << "at " << q;
                if (now != answer) {
                    ASSERT_TRUE(corrected) << "a changed answer at " << q;
                    EXPECT_LE(corrected->first, q);
                    EXPECT_GE(corrected->second, q);
                }
            }
            if (QByteArray(t.name) == "one character") {
                EXPECT_TRUE(corrected) << "lines a fixed distance from the text's own";
            }
        }
}

// A change at the end of the text (a draft rewritten) keeps the answers before the lines it
// touches, of the lines from the start and of a run laid out from an anchor alike; the answers
// after it are those of the new text.
TEST(WrappedLineStartsTest, AChangeAtTheEndKeepsTheAnswersBeforeIt) {
    const QString text = sentences(900);
    const int size = int(text.size());
    const QString draft = QStringLiteral(" and a draft rewritten in the middle of the last "
                                         "sentence, long enough to wrap twice.");
    const struct {
        const char* name;
        bool jumped;
        QString draft;
    } cases[] = {
        {"laid out from the start", false, draft},
        {"the end laid out from an anchor", true, draft},
        {"a draft with a line feed", false,
         QString(draft).replace(QStringLiteral(" in "), QStringLiteral("\nin "))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool jumped = c.jumped;
        WrappedLineStarts lines = linesOf(text);
        const int near = size - 3000;
        std::map<int, int> given;
        for (int q = near; q < size; q += 41)
            given[q] = jumped ? lines.startFrom(q, q - 1500) : lines.startFrom(q);
        EXPECT_EQ(lines.knows(size - 100), !jumped);
        const QString drafted = text.left(size - 30) + c.draft;
        lines.setText(drafted);
        EXPECT_GT(lines.unchangedUpTo(), near);
        EXPECT_LT(lines.unchangedUpTo(), size - 30);
        for (const auto& [q, answer] : given)
            if (q <= lines.unchangedUpTo()) {
                EXPECT_EQ(lines.startFrom(q, q - 1500), answer) << "at " << q;
            }
        while (!lines.complete())
            lines.layOutMore();
        const std::vector<int> truth = layoutStarts(drafted);
        for (int q = near; q <= drafted.size(); q += 13)
            ASSERT_EQ(lines.startFrom(q), firstAtOrAfter(truth, q, int(drafted.size())))
                << "at " << q;
    }
    // Lines laid out far above the change (a jump into the middle while the draft at the end is
    // rewritten) keep every start they know.
    WrappedLineStarts lines = linesOf(text);
    const int middle = size / 2;
    std::map<int, int> given;
    for (int q = middle; q < middle + 3000; q += 41)
        given[q] = lines.startFrom(q, q - 1500);
    lines.setText(text + QStringLiteral(" and a draft"));
    EXPECT_GE(lines.unchangedUpTo(), middle + 3000);
    for (const auto& [q, answer] : given)
        EXPECT_EQ(lines.startFrom(q, q - 1500), answer) << "at " << q;
}

// Another width forgets every start, the stand-ins too; the answers are then the new width's.
TEST(WrappedLineStartsTest, AnotherWidthForgetsEveryStart) {
    const QString text = chinese(2500);
    WrappedLineStarts lines = linesOf(text);
    (void)lines.startFrom(int(text.size() / 2), int(text.size() / 2) - 1500);
    const quint64 before = lines.forgetting();
    lines.setWidth(width / 2);
    EXPECT_EQ(lines.forgetting(), before + 1);
    EXPECT_FALSE(lines.takeCorrected());
    QTextLayout layout(text, font());
    layout.setTextOption(CaptionLabel::wrappedOption(false));
    layout.beginLayout();
    std::vector<int> truth;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width / 2);
        truth.push_back(line.textStart());
    }
    layout.endLayout();
    for (int q = 0; q < text.size(); q += 997)
        ASSERT_EQ(lines.startFrom(q), firstAtOrAfter(truth, q, int(text.size()))) << "at " << q;
    EXPECT_GT(lines.charactersPerLine(), 5);
    EXPECT_GT(lines.lineHeight(), 10);
}

} // namespace
} // namespace parvane
