/*
 * Checks DesktopCaptionLines::recent, which returns the newest lines of a caption for a given
 * width and line limit. A fake font hands out a typesetter for each text, and since every code
 * unit there has the same width, the expected lines can be counted by hand. The tests cover
 * unusable input, the choice of where the visible text starts, very long text, and a typesetter
 * that offers no break.
 */
#include "display/DesktopCaptionLines.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace parvane {
namespace {

// Every code unit is 10 points wide (half the 20-point size, so the tail estimate is exact);
// lines break after a space where they can, trailing spaces hang, a line feed ends a line.
class GridTypesetter final : public CaptionTypesetter {
public:
    explicit GridTypesetter(QString text, bool refuse) : text_(std::move(text)), refuse_(refuse) {}
    // Returns a count of code units from start, not an index into the text.
    int suggestLineBreak(int start, double width) override {
        if (refuse_)
            return 0;
        // A width of 100 gives ten columns; a fraction of a column is dropped.
        const int columns = int(std::floor(width / 10));
        int lastBreak = -1;
        int used = 0;
        for (int i = start; i < text_.size(); ++i) {
            const QChar c = text_[i];
            if (c == QLatin1Char('\n'))
                return i + 1 - start;
            ++used;
            // A space is counted but skips the overflow check below, so it can hang past the last
            // column. The break point lies after it, which leaves the space in the line it ends.
            if (c == QLatin1Char(' ')) {
                lastBreak = i + 1;
                continue;
            }
            // With ten columns, "one two three" overflows at the "r", the eleventh unit, and
            // breaks after the space at 8. A word longer than the line has no such break and is
            // cut at the unit that does not fit.
            if (used > columns) {
                // the spaces after a break point hang in the line they end
                return (lastBreak > start ? lastBreak : i) - start;
            }
        }
        // The rest of the text fits in one line.
        return int(text_.size()) - start;
    }

private:
    QString text_;
    bool refuse_;
};

class GridFont final : public CaptionLineMeasurer {
public:
    bool refuse = false; // a breaker that never offers a length
    double pointSize() const override { return 20; }
    std::unique_ptr<CaptionTypesetter> typesetter(const QString& text) const override {
        return std::make_unique<GridTypesetter>(text, refuse);
    }
};

QString u(const char* text) {
    return QString::fromUtf8(text);
}

// The bar makes line boundaries part of the comparison and keeps failure messages readable.
std::string shown(const QStringList& lines) {
    return lines.join(u"|").toStdString();
}

// 102 points wide: 100 usable, ten columns per line.
constexpr double tenColumns = 102;

TEST(DesktopCaptionLines, UnusableInputGivesNothing) {
    const GridFont font;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        QString text;
        double width;
        int limit;
    };
    // A width must be finite and positive, the limit must be at least one, and the text needs a
    // visible character. Each row breaks just one of these.
    const Case cases[] = {{u(""), 100, 2},           {u("text"), 0, 2},   {u("text"), -5, 2},
                          {u("text"), inf, 2},       {u("text"), nan, 2}, {u("text"), 100, 0},
                          {u(" \n\t \r\n "), 100, 2}};
    for (const Case& c : cases)
        EXPECT_TRUE(DesktopCaptionLines::recent(c.text, c.width, font, c.limit).isEmpty())
            << c.text.toStdString() << " " << c.width << " " << c.limit;
}

// When the text is too long, the earliest start that fits is moved forward to a better place:
// after a sentence end if there is one, else after a clause mark, else to the next whole word.
// Marks before that start play no part, and one that ends the text is ignored, since nothing would
// remain to show.
TEST(DesktopCaptionLines, NewestLines) {
    const GridFont font;
    struct Case {
        const char* name;
        QString text;
        int limit;
        QStringList expected;
    };
    // In the "foxtrot" row, two lines of ten columns have room for "ho foxtrot" and "golf hotel".
    // The fitted start therefore falls inside "echo" and moves on to "foxtrot". The alphabet row
    // has no later word to move to, so its last 20 letters are shown.
    const Case cases[] = {
        {"short text is returned whole from its first visible character",
         u("  \nhello there world "),
         3,
         {u("hello"), u("there"), u("world")}},
        {"fitted start inside a word moves to the next whole word",
         u("alpha bravo charlie delta echo foxtrot golf hotel"),
         2,
         {u("foxtrot"), u("golf hotel")}},
        {"a word holding the last visible character is kept even when cut",
         u("abcdefghijklmnopqrstuvwxyz"),
         2,
         {u("ghijklmnop"), u("qrstuvwxyz")}},
        {"a full stop after the fitted start starts the result",
         u("one two three four five six. seven eight"),
         2,
         {u("seven"), u("eight")}},
        {"a decimal point is no break",
         u("aaaa bbbb cccc pi is 3.14159 ok"),
         2,
         {u("cccc pi is"), u("3.14159 ok")}},
        {"an ideographic full stop before a digit is a break",
         u("甲乙丙丁戊己庚辛壬癸子丑寅卯。5号楼"),
         1,
         {u("5号楼")}},
        {"a line feed ends a sentence", u("one two three four\nfive six"), 2, {u("five six")}},
        {"a line feed before a digit is no break",
         u("alpha bravo charlie\n42 delta"),
         2,
         {u("charlie"), u("42 delta")}},
        {"a sentence mark wins over an earlier clause mark",
         u("aaaa bbbb cccc dd, ee. ff gg"),
         2,
         {u("ff gg")}},
        {"a clause mark is taken when there is no sentence end",
         u("aaaa bbbb cccc dd, ee ff gg"),
         2,
         {u("ee ff gg")}},
        {"a mark that ends the text never moves the start",
         u("alpha bravo charlie delta echo."),
         2,
         {u("delta"), u("echo.")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shown(DesktopCaptionLines::recent(c.text, tenColumns, font, c.limit)),
                  shown(c.expected))
            << c.name;
}

TEST(DesktopCaptionLines, LongTailThatFitsIsTakenUnaligned) {
    // 5000 characters; the newest 4096 fit in the limit of 500 ten-column lines.
    QString text;
    // The tail starts at unit 5000 - 4096 = 904, which is the full stop of a repeat of "abcd.
    // fghi". Moving the start past a sentence end would drop that stop, so the first character of
    // the result shows whether the start was moved.
    for (int i = 0; i < 500; ++i)
        text += u("abcd. fghi");
    const GridFont font;
    const QStringList lines = DesktopCaptionLines::recent(text, tenColumns, font, 500);
    const QString tail = text.right(4096).trimmed();
    ASSERT_FALSE(lines.isEmpty());
    // Spaces are removed from both sides because the returned lines do not keep those at their
    // ends.
    EXPECT_EQ(lines.join(QString()).remove(QLatin1Char(0x20)),
              QString(tail).remove(QLatin1Char(0x20)));
    EXPECT_TRUE(lines.first().startsWith(tail.left(1))) << "no alignment of a tail that fits";
}

TEST(DesktopCaptionLines, EveryLineHoldsAWholeCharacter) {
    GridFont font;
    // The typesetter now returns 0 for every line, so the code under test has to advance by itself
    // or it would never finish.
    font.refuse = true;
    // Outside the basic plane and combining: each line still advances by one whole character.
    const QString text = u("e\u0301😀中");
    EXPECT_EQ(DesktopCaptionLines::recent(text, tenColumns, font, 3),
              (QStringList{u("e\u0301"), u("😀"), u("中")}));
    // With room for two lines, the accented letter is dropped as a whole, so no lone accent is
    // left at the start.
    EXPECT_EQ(DesktopCaptionLines::recent(text, tenColumns, font, 2),
              (QStringList{u("😀"), u("中")}));
}

} // namespace
} // namespace parvane
