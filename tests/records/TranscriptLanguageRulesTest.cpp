/*
 * Checks how caption lines are joined into one paragraph, which language codes join without a
 * space, and which texts read right to left. Each paragraph row is pushed through three routes
 * that must give the same string: lines and draft in one call, the draft added to a finished
 * paragraph, and a paragraph cut at some line and continued with the rest. The rows are plain
 * data, so a new one is tested on all three routes without further code. The two tests after them
 * walk small tables of their own.
 */
#include "records/TranscriptLanguageRules.h"

#include <gtest/gtest.h>

namespace parvane {
namespace {

struct ParagraphCase {
    // Printed with a failure, because the suite is instantiated without a name generator and gtest
    // then only numbers the rows.
    const char* name;
    QStringList lines;
    QString code;
    // Text still being spoken, placed after the lines; its spaces are collapsed but it gets no
    // closing mark. {} stands for no draft.
    QString draft;
    QString expected;
};

class ParagraphRules : public ::testing::TestWithParam<ParagraphCase> {};

TEST_P(ParagraphRules, JoinsSentences) {
    const ParagraphCase& c = GetParam();
    EXPECT_EQ(TranscriptLanguageRules::paragraph(c.lines, c.code, c.draft), c.expected) << c.name;
    // A view continues a paragraph it already has with the draft; that must read the same.
    EXPECT_EQ(TranscriptLanguageRules::withDraft(
                  TranscriptLanguageRules::paragraph(c.lines, c.code), c.code, c.draft),
              c.expected)
        << c.name;
    // And with lines filed after the ones that made it, wherever the paragraph was cut.
    for (qsizetype cut = 0; cut <= c.lines.size(); ++cut) {
        // Views into c.lines, which the test parameter keeps alive for the whole test, so they
        // stay valid through the call below.
        QList<QStringView> after;
        for (qsizetype i = cut; i < c.lines.size(); ++i)
            after.append(c.lines[i]);
        // A row of two lines is cut at 0, 1 and 2: the first cut continues an empty paragraph and
        // the last one adds no lines.
        const QString continued = TranscriptLanguageRules::continued(
            TranscriptLanguageRules::paragraph(c.lines.first(cut), c.code), after, c.code);
        EXPECT_EQ(TranscriptLanguageRules::withDraft(continued, c.code, c.draft), c.expected)
            << c.name << ", cut after " << cut;
    }
}

// Decodes the literals as UTF-8. Read as Latin-1, the three bytes of "你" would become three
// characters.
QString u(const char* text) {
    return QString::fromUtf8(text);
}

// In "Hello world," the comma gives way to a full stop, while "How are you?" already ends in a
// mark and stays. A mark inside a closing quote counts, so “hi.” gains nothing, but “wait,” keeps
// its comma and gets a stop after the quote. In ",;so: ," the outer marks go and the space before
// the last one stays, which gives "so: .". Lines without a letter, digit or symbol vanish.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParagraphRules,
    ::testing::Values(
        ParagraphCase{"incomplete English line gets a full stop",
                      {u("Hello world,"), u("How are you?")},
                      u("en-GB"),
                      {},
                      u("Hello world. How are you?")},
        ParagraphCase{"Chinese clause mark and aside",
                      {u("你好，"), u("（笑）")},
                      u("zh-Hans"),
                      {},
                      u("你好。（笑）。")},
        ParagraphCase{"draft collapses spaces and gets no mark",
                      {u("你好，"), u("（笑）")},
                      u("zh-Hans"),
                      u("  正在  说 "),
                      u("你好。（笑）。正在 说")},
        ParagraphCase{"closing quote passed over; ellipsis line dropped",
                      {u("He said “hi.”"), u("……")},
                      u("en"),
                      {},
                      u("He said “hi.”")},
        ParagraphCase{
            "Thai lines are complete", {u("สวัสดี,"), u("ครับ")}, u("th-TH"), {}, u("สวัสดี, ครับ")},
        ParagraphCase{"upper-case ZH is not compact", {u("你好")}, u("ZH"), {}, u("你好.")},
        ParagraphCase{"punctuation-only draft and no lines", {}, u("en"), u("?!"), u("")},
        ParagraphCase{"no lines, no draft", {}, u("zh"), {}, u("")},
        ParagraphCase{"white-space-only line dropped; tab and newline collapse",
                      {u("\n  \r\n "), u("two\t\nwords")},
                      u("en"),
                      {},
                      u("two words.")},
        ParagraphCase{"comma then closing quote keeps both and adds a stop",
                      {u("he said “wait,”")},
                      u("en"),
                      {},
                      u("he said “wait,”.")},
        ParagraphCase{"parenthesised aside gets a stop after the bracket",
                      {u("(laughs)")},
                      u("en"),
                      {},
                      u("(laughs).")},
        ParagraphCase{
            "leading and trailing clause marks removed", {u(",;so: ,")}, u("en"), {}, u("so: .")},
        ParagraphCase{"symbol keeps a line", {u("$")}, u("en"), {}, u("$.")},
        ParagraphCase{"emoji keeps a line", {u("🙂")}, u("ja-JP"), {}, u("🙂。")},
        ParagraphCase{"dash between spaces dropped", {u(" - "), u("Yes!")}, u("en"), {}, u("Yes!")},
        ParagraphCase{"Japanese with underscore code is compact",
                      {u("はい"), u("いいえ。")},
                      u("ja_JP"),
                      u("えっと"),
                      u("はい。いいえ。えっと")},
        ParagraphCase{"Arabic question mark completes",
                      {u("مرحبا؟"), u("نعم")},
                      u("ar"),
                      {},
                      u("مرحبا؟ نعم.")},
        ParagraphCase{"non-breaking and ideographic spaces split",
                      {u("a\u00A0b\u3000c")},
                      u("en"),
                      {},
                      u("a b c.")}));

TEST(TranscriptLanguageRules, CompactAndSeparator) {
    struct Case {
        const char* code;
        bool compact;
    };
    // The whole language part has to match, in lower case: "zh_TW" is compact, "zhx" and "ZH" are
    // not. A separator in front, as in "-zh", does not hide the language.
    const Case cases[] = {{"zh-Hans-CN", true}, {"zh_TW", true}, {"ja-JP", true}, {"zh", true},
                          {"en-GB", false},     {"ko", false},   {"", false},     {"ZH", false},
                          {"-zh", true},        {"zhx", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(TranscriptLanguageRules::compact(QString::fromLatin1(c.code)), c.compact)
            << c.code;
        // A null QString equals an empty one in Qt, so this holds whichever of the two is
        // returned.
        EXPECT_EQ(TranscriptLanguageRules::separator(QString::fromLatin1(c.code)),
                  c.compact ? QString() : QStringLiteral(" "))
            << c.code;
    }
}

TEST(TranscriptLanguageRules, RightToLeft) {
    struct Case {
        const char* name;
        QString text;
        bool rtl;
    };
    // The first letter decides: the digits in "12 שלום" are skipped, but the "h" of "hello"
    // settles the second row as left to right. Digits alone decide nothing and give false. 0xFEFC
    // and 0xFEFD pin the upper end of the range that counts.
    const Case cases[] = {
        {"Hebrew after digits", QString::fromUtf8("12 שלום"), true},
        {"English then Hebrew", QString::fromUtf8("hello שלום"), false},
        {"Arabic-Indic digits only", QString::fromUtf8("١٢٣"), false},
        {"empty", QString(), false},
        {"Arabic", QString::fromUtf8("مرحبا بالعالم"), true},
        {"Arabic presentation form", QString(QChar(0xFEFC)), true},
        {"beyond presentation forms", QString(QChar(0xFEFD)), false},
        {"Chinese", QString::fromUtf8("你好"), false},
        {"punctuation then Hebrew", QString::fromUtf8("«שלום»"), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TranscriptLanguageRules::isRTL(c.text), c.rtl) << c.name;
}

} // namespace
} // namespace parvane
