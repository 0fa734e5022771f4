// How AI answers are shown: the rewrites of headings, bullets, fences and source markers, and
// inline Markdown into styled runs, including text that must stay inert.
#include "ai/FollowUpFormatting.h"

#include "ai/InlineMarkdown.h"

#include <algorithm>
#include <ctime>
#include <gtest/gtest.h>

using namespace parvane;

namespace {

using Run = StyledText::Run;
constexpr unsigned B = StyledText::bold;
constexpr unsigned I = StyledText::italic;
constexpr unsigned C = StyledText::code;
constexpr unsigned S = StyledText::strikethrough;

std::string describe(const StyledText& styled) {
    std::string out;
    for (const Run& run : styled.runs) {
        out += "[" + run.text.toStdString();
        if (run.styles & B)
            out += "|b";
        if (run.styles & I)
            out += "|i";
        if (run.styles & C)
            out += "|c";
        if (run.styles & S)
            out += "|s";
        if (!run.link.isEmpty())
            out += "|" + run.link.toStdString();
        out += "]";
    }
    return out;
}

const QChar markerStart(0xE200);
const QChar markerEnd(0xE201);

} // namespace

TEST(FollowUpFormatting, RewritesAndInlineStyles) {
    struct Case {
        QString text;
        std::string runs;
    };
    const Case cases[] = {
        // Headings, bullets and fences, which inline Markdown would not render.
        {"## Word", "[Word|b]"},
        // A heading line ending in CR LF formats like one ending in LF; its line end stays.
        {"## Word\nnext", "[Word|b][\nnext]"},
        {"## Word\r\nnext", "[Word|b][\r\nnext]"},
        {"# One\r\n## Two\r\n", "[One|b][\r\n][Two|b]"},
        {"  * word", "[• word]"},
        {"- a\n+ b\n\t- c", "[• a\n• b\n• c]"},
        {"```swift\nlet x = 1\n```", "[let x = 1]"},
        {"a\n```\ncode\n```\nb", "[a\n\ncode\n\nb]"},
        {"##Word", "[##Word]"},
        {"####### seven", "[####### seven]"},
        {"x ## not a heading", "[x ## not a heading]"},
        // Source markers go with everything between; an open one stays while it streams.
        {QString("See") + markerStart + "cite:1" + markerEnd + " this.", "[See this.]"},
        {QString("See") + markerStart + "cite:1\nmore" + markerEnd + ".", "[See.]"},
        {QString("See") + markerStart + "cite", std::string("[See") + "\xee\x88\x80" + "cite]"},
        // Trimming and white space kept inside.
        {"", ""},
        {" \n\t ", ""},
        {"\n  a  b\n\n\nc  \n", "[a  b\n\n\nc]"},
        // Inline styles end with their paragraph; each paragraph keeps its own line rewrites.
        {"*a\n\nb*", "[*a\n\nb*]"},
        {"**a\n \t\n  - b**", "[**a\n \t\n• b**]"},
        {"a\n\n## H\n\n`c`", "[a\n\n][H|b][\n\n][c|c]"},
        // Inline styles.
        {"**bold** and *it* and _it_ and __b__", "[bold|b][ and ][it|i][ and ][it|i][ and ][b|b]"},
        {"***both***", "[both|b|i]"},
        {"**bold *nested* bold**", "[bold |b][nested|b|i][ bold|b]"},
        {"*a **b** c*", "[a |i][b|b|i][ c|i]"},
        {"`x*y*z` and ``a`b``", "[x*y*z|c][ and ][a`b|c]"},
        {"~~gone~~ ~also~", "[gone|s][ ][also|s]"},
        {"2 * 3 * 4", "[2 * 3 * 4]"},
        {"snake_case_name", "[snake_case_name]"},
        {"**unclosed", "[**unclosed]"},
        {"`unclosed", "[`unclosed]"},
        {"\\*not\\* &amp; &lt;b&gt; &#x41;", "[*not* & <b> A]"},
        // Every name HTML defines, with its ";"; one name may stand for two characters.
        {"&copy; 2026 &mdash; &euro;5 &frac12;", "[© 2026 — €5 ½]"},
        {"&CounterClockwiseContourIntegral; &NotEqualTilde; &Cross; &COPY;",
         "[\u2233 \u2242\u0338 \u2A2F ©]"},
        {"&copy &nosuchname; &Copy; & amp; &#;", "[&copy &nosuchname; &Copy; & amp; &#;]"},
        // Links carry only http and https; anything else shows its text unlinked.
        {"[site](https://example.org/a)", "[site|https://example.org/a]"},
        {"[Site](HTTP://example.org)", "[Site|HTTP://example.org]"},
        {"[**b** t](http://x.org \"T\")", "[b|b|http://x.org][ t|http://x.org]"},
        {"[x](javascript:alert(1))", "[x]"},
        {"[x](file:///etc/passwd)", "[x]"},
        {"[x](data:text/html,hi)", "[x]"},
        {"[x](relative/page)", "[x]"},
        {"<https://example.org>", "[https://example.org|https://example.org]"},
        {"<javascript:alert(1)>", "[<javascript:alert(1)>]"},
        // An address in angle brackets may hold no space: it stays text.
        {"<https://example.org/a b>", "[<https://example.org/a b>]"},
        {"see <https://a.org/x y> or <https://b.org>",
         "[see <https://a.org/x y> or ][https://b.org|https://b.org]"},
        {"[no link]", "[[no link]]"},
        {"[a [b](https://b.org)](https://a.org)", "[[a ][b|https://b.org][](https://a.org)]"},
        // Markup of other kinds is text.
        {"<script>alert(1)</script>", "[<script>alert(1)</script>]"},
        {"<b onclick=x>hi</b>", "[<b onclick=x>hi</b>]"},
        {"<img src=x onerror=alert(1)>", "[<img src=x onerror=alert(1)>]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(FollowUpFormatting::answer(c.text)), c.runs) << c.text.toStdString();
}

// Every link of a paragraph is a link, wherever it stands and whatever stood before it; an
// answer that streams in ends as the whole answer formats, and each of its prefixes formats as
// that prefix does whole.
TEST(FollowUpFormatting, EveryLinkOfAParagraphBecomesALink) {
    struct Case {
        QString text;
        std::string runs;
    };
    const Case cases[] = {
        {"[a](https://a.org) and [b](https://b.org)", "[a|https://a.org][ and ][b|https://b.org]"},
        {"[a](https://a.org)[b](https://b.org)", "[a|https://a.org][b|https://b.org]"},
        {"[a](https://a.org), [b](http://b.org), [c](https://c.org/x).",
         "[a|https://a.org][, ][b|http://b.org][, ][c|https://c.org/x][.]"},
        // A bracket that made no link leaves the next one free to make one.
        {"[a] and [b](https://b.org)", "[[a] and ][b|https://b.org]"},
        {"[a](nowhere) [b](https://b.org)", "[a ][b|https://b.org]"},
        {"[x](javascript:alert(1)) [b](https://b.org)", "[x ][b|https://b.org]"},
        {"[a](https://a.org) [x](file:///etc/passwd) [c](https://c.org)",
         "[a|https://a.org][ x ][c|https://c.org]"},
        // Autolinks beside inline links, in either order.
        {"<https://a.org> and [b](https://b.org) and <https://c.org>",
         "[https://a.org|https://a.org][ and ][b|https://b.org][ and "
         "][https://c.org|https://c.org]"},
        {"[a](https://a.org) <javascript:x> <https://c.org>",
         "[a|https://a.org][ <javascript:x> ][https://c.org|https://c.org]"},
        // Character references in the text, in a link's text and in its address.
        {"[a &amp; b](https://a.org) &lt; [c](https://c.org/?x=1&amp;y=2)",
         "[a & b|https://a.org][ < ][c|https://c.org/?x=1&y=2]"},
        {"&#91;a](https://a.org) [b](https://b.org)", "[[a](https://a.org) ][b|https://b.org]"},
        // Styles inside and around several links.
        {"**[a](https://a.org)** then *[b](https://b.org)*",
         "[a|b|https://a.org][ then ][b|i|https://b.org]"},
        {"[`a`](https://a.org) [**b**](https://b.org)",
         "[a|c|https://a.org][ ][b|b|https://b.org]"},
        // Links inside a link's text make the outer brackets plain, but not the brackets after.
        {"[a [b](https://b.org)](https://a.org) [c](https://c.org)",
         "[[a ][b|https://b.org][](https://a.org) ][c|https://c.org]"},
        // Each line of a paragraph, and each paragraph, has its links.
        {"[a](https://a.org)\n[b](https://b.org)\n\n[c](https://c.org)",
         "[a|https://a.org][\n][b|https://b.org][\n\n][c|https://c.org]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(FollowUpFormatting::answer(c.text)), c.runs) << c.text.toStdString();
        StreamedAnswer streamed;
        for (qsizetype shown = 1; shown < c.text.size(); ++shown) {
            const QString prefix = c.text.left(shown);
            ASSERT_EQ(describe(streamed.update(prefix)),
                      describe(FollowUpFormatting::answer(prefix)))
                << c.text.toStdString() << " at " << shown;
        }
        EXPECT_EQ(describe(streamed.update(c.text)), c.runs) << c.text.toStdString();
    }
}

TEST(FollowUpFormatting, TextTheParserRejectsIsShownTrimmedAndPlain) {
    const QString broken = QStringLiteral("  **a** ") + QChar(0xD800) + QStringLiteral("  ");
    EXPECT_FALSE(InlineMarkdown::parse(broken.trimmed()));
    const StyledText shown = FollowUpFormatting::answer(broken);
    ASSERT_EQ(shown.runs.size(), 1);
    EXPECT_EQ(shown.runs[0].text, broken.trimmed());
    EXPECT_EQ(shown.runs[0].styles, StyledText::plain);
    EXPECT_TRUE(shown.runs[0].link.isEmpty());
}

TEST(FollowUpFormatting, DeeplyNestedAndUnbalancedMarkersStayBounded) {
    // Pathological nesting neither crashes nor loses text.
    QString nested;
    for (int i = 0; i < 2000; ++i)
        nested += QStringLiteral("*[`_");
    const StyledText styled = FollowUpFormatting::answer(nested);
    EXPECT_FALSE(styled.text().isEmpty());
    QString brackets =
        QString(5000, QLatin1Char('[')) + QStringLiteral("x") + QString(5000, QLatin1Char(']'));
    EXPECT_EQ(FollowUpFormatting::answer(brackets).text(), brackets);
}

TEST(InlineMarkdown, WebAddresses) {
    EXPECT_TRUE(InlineMarkdown::isWebAddress(QStringLiteral("https://a.org/x?y=1")));
    EXPECT_TRUE(InlineMarkdown::isWebAddress(QStringLiteral("HtTpS://a.org")));
    for (const char* address : {"javascript:alert(1)", "file:///etc/passwd", "ftp://a.org",
                                "httpx://a.org", "https:///nohost", "", "a.org"})
        EXPECT_FALSE(InlineMarkdown::isWebAddress(QString::fromLatin1(address))) << address;
}

namespace {

// The processor time this thread has used, in milliseconds: unlike the wall clock it does not
// count the time other processes of a busy machine run instead of this one.
double threadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The shortest of three timings of one formatting, in milliseconds of this thread's time.
double formatMilliseconds(const QString& text) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const double start = threadMilliseconds();
        const StyledText styled = FollowUpFormatting::answer(text);
        best = std::min(best, threadMilliseconds() - start);
        EXPECT_FALSE(styled.isEmpty());
    }
    return best;
}

QString repeated(const QString& piece, qsizetype length) {
    QString text;
    while (text.size() < length)
        text += piece;
    return text.left(length);
}

} // namespace

TEST(FollowUpFormatting, HostileShapesFormatInTimeLinearInTheText) {
    // Each shape once made every opener scan the rest of the text. Formatting grows about as
    // the text does: four times the text may take at most eight times as long, unless the
    // long text is formatted quickly anyway (a timer's noise on small figures).
    const QString shapes[] = {
        QStringLiteral("[a]("),   QStringLiteral("<"),
        QStringLiteral("&"),      QStringLiteral("[a](b"),
        QStringLiteral("[a](<b"), QStringLiteral("[a](b (c"),
        QStringLiteral("` ``"),   QString(QChar(0xE200)) + QStringLiteral("x"),
        QStringLiteral("*a_"),    QStringLiteral("["),
    };
    for (const QString& shape : shapes) {
        const double quarter = formatMilliseconds(repeated(shape, 20000));
        const double whole = formatMilliseconds(repeated(shape, 80000));
        EXPECT_TRUE(whole < 25 || whole < 8 * quarter)
            << shape.toStdString() << ": " << quarter << " ms at 20,000, " << whole
            << " ms at 80,000 characters";
    }
}

TEST(FollowUpFormatting, StreamedAnswerFormatsAsTheWholeText) {
    const QString answer =
        QStringLiteral("## Key ideas\n- **Mitosis** makes *two* cells; see `prophase`.\n\n"
                       "Read [the notes](https://example.org/a) ") +
        QChar(0xE200) + QStringLiteral("cite:1\n\nstill cited") + QChar(0xE201) +
        QStringLiteral(" before *Friday\n\n* and ~~this~~.\n \n\n```text\ncode\n```\n");
    StreamedAnswer streamed;
    for (qsizetype shown = 1; shown <= answer.size(); ++shown) {
        const QString prefix = answer.left(shown);
        EXPECT_EQ(describe(streamed.update(prefix)), describe(FollowUpFormatting::answer(prefix)))
            << shown;
    }
    // A new answer after a clear.
    streamed.clear();
    EXPECT_EQ(describe(streamed.update(QStringLiteral("*x*"))), "[x|i]");
}
