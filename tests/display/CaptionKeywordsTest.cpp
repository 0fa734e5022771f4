/*
 * Checks the two steps that mark keywords in captions: captionKeywords splits what was typed into
 * a list, and keywordRanges finds each keyword's places in a caption.
 */
#include "display/CaptionKeywords.h"

#include <gtest/gtest.h>

namespace parvane {
namespace {

QString u(const char* text) {
    return QString::fromUtf8(text);
}

// Commas and semicolons of both widths and line breaks separate keywords; spaces inside one stay.
// Repeats are found regardless of case, and the first spelling is kept.
TEST(CaptionKeywords, SplitsTrimsAndSkipsRepeats) {
    struct Case {
        QString text;
        QStringList expected;
    };
    const Case cases[] = {
        {u("Photosynthesis， chlorophyll;CHLOROPHYLL\nlight reaction,,"),
         {u("Photosynthesis"), u("chlorophyll"), u("light reaction")}},
        {u(""), {}},
        {u(" ,， ;；\n\r\n  "), {}},
        {u("细胞；细胞壁\u2028细胞"), {u("细胞"), u("细胞壁")}},
        {u("  Newton's law  "), {u("Newton's law")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(captionKeywords(c.text), c.expected) << c.text.toStdString();
}

// A range is a start and a length in UTF-16 units of the original caption, grouped in keyword
// order and not by position. An emoji takes two units, so in 😀cell😀Cell the matches start at 2 and
// at 2 + 4 + 2 = 8. The decomposed "Résumé" has eight units, and its range covers the accents too.
TEST(CaptionKeywords, Ranges) {
    struct Case {
        const char* name;
        QString text;
        QStringList keywords;
        QList<KeywordRange> expected;
    };
    const Case cases[] = {
        {"inside a longer word too", u("Cell walls and cells"), {u("cell")}, {{0, 4}, {15, 4}}},
        {"no keywords", u("Cell walls"), {}, {}},
        {"diacritics ignored", u("My Résumé"), {u("resume")}, {{3, 6}}},
        {"decomposed accents map to the whole letters",
         u("Re\u0301sume\u0301"),
         {u("RESUME")},
         {{0, 8}}},
        {"occurrences of one keyword never overlap", u("aaaa"), {u("aa")}, {{0, 2}, {2, 2}}},
        {"different keywords may overlap",
         u("photosynthesis"),
         {u("synthesis"), u("photo"), u("tosy")},
         {{5, 9}, {0, 5}, {3, 4}}},
        {"Chinese", u("细胞壁由细胞构成"), {u("细胞")}, {{0, 2}, {4, 2}}},
        {"characters outside the basic plane", u("😀cell😀Cell"), {u("cell")}, {{2, 4}, {8, 4}}},
        {"mark-only keyword matches nothing", u("abc"), {u("\u0301")}, {}},
        {"markup in the caption is just text", u("<b>cell</b>"), {u("<b>")}, {{0, 3}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keywordRanges(c.text, c.keywords), c.expected) << c.name;
}

} // namespace
} // namespace parvane
