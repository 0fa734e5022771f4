// The summary report value: its plain text, the completeness rule and its JSON form.
#include "records/SummaryReport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace parvane;

namespace {

// Qt gives a null document for malformed text, and its object is empty. A slip in a literal would
// therefore look like a report with no keys, so the literals below must be valid JSON for a
// refusal to mean anything.
std::optional<SummaryReport> decode(const char* text) {
    return SummaryReport::fromJson(QJsonDocument::fromJson(QByteArray(text)).object());
}

} // namespace

TEST(SummaryReportText, ParagraphsHeadingsAndBullets) {
    const SummaryReport report{
        QStringLiteral("T"),
        QStringLiteral("O"),
        {{QStringLiteral("H1"), {QStringLiteral("a"), QStringLiteral(" b ")}},
         {QStringLiteral("H2"), {}}}};
    // A point keeps its own spaces, so " b " after the bullet and its space gives two spaces in
    // front. H2 has no points and ends the text without a newline.
    EXPECT_EQ(report.text(), QStringLiteral("T\n\nO\n\nH1\n• a\n•  b \n\nH2"));
    EXPECT_EQ((SummaryReport{QStringLiteral("T"), QStringLiteral("O"), {}}).text(),
              QStringLiteral("T\n\nO"));
    // An empty overview still holds its place: two newlines before it and two after it make the
    // four in a row.
    EXPECT_EQ((SummaryReport{
                   QStringLiteral("T"), QString(), {{QStringLiteral("H"), {QStringLiteral("p")}}}})
                  .text(),
              QStringLiteral("T\n\n\n\nH\n• p"));
}

TEST(SummaryReportText, Completeness) {
    // The single point is an empty string, which is enough: the rule asks for a point, not for
    // words in it.
    const SummaryReport::Section good{QStringLiteral("H"), {QString()}};
    struct Case {
        const char* what;
        SummaryReport report;
        bool complete;
    };
    // Blank characters are treated differently by field: a title of blanks fails, a heading of two
    // spaces passes, and an overview may be empty.
    const Case cases[] = {
        {"complete", {QStringLiteral("T"), QString(), {good}}, true},
        {"blank title", {QStringLiteral(" \n\t"), QStringLiteral("O"), {good}}, false},
        {"no sections", {QStringLiteral("T"), QStringLiteral("O"), {}}, false},
        {"empty heading",
         {QStringLiteral("T"), QStringLiteral("O"), {{QString(), {QStringLiteral("p")}}}},
         false},
        {"heading of spaces",
         {QStringLiteral("T"),
          QStringLiteral("O"),
          {{QStringLiteral("  "), {QStringLiteral("p")}}}},
         true},
        {"section without points",
         {QStringLiteral("T"), QStringLiteral("O"), {good, {QStringLiteral("H"), {}}}},
         false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.report.isComplete(), c.complete) << c.what;
}

TEST(SummaryReportJson, RoundTripsAndRejectsMissingOrMistypedKeys) {
    const SummaryReport report{
        QStringLiteral("标题"),
        QStringLiteral("概述"),
        {{QStringLiteral("要点"), {QStringLiteral("一"), QStringLiteral("二")}}}};
    EXPECT_EQ(SummaryReport::fromJson(report.toJson()), report);
    QStringList keys = report.toJson().keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"overview", "sections", "title"}));

    // Decoding checks form, not completeness: an empty section list decodes here, though
    // isComplete() refuses it above. Unknown keys are ignored in the report and in a section.
    EXPECT_TRUE(decode(R"({"title":"t","overview":"","sections":[],"extra":1})"));
    EXPECT_TRUE(
        decode(R"({"title":"t","overview":"o","sections":[{"heading":"h","points":[],"x":2}]})"));
    // Each row breaks one thing. A fault deep inside, such as the number in points, refuses the
    // whole report instead of dropping that point.
    const char* const bad[] = {
        R"({"title":"t","sections":[]})",
        R"({"title":"t","overview":null,"sections":[]})",
        R"({"title":{},"overview":"o","sections":[]})",
        R"({"title":"t","overview":"o","sections":{}})",
        R"({"title":"t","overview":"o","sections":[{"heading":"h"}]})",
        R"({"title":"t","overview":"o","sections":[{"heading":"h","points":[1]}]})",
        R"({"title":"t","overview":"o","sections":["h"]})",
    };
    for (const char* text : bad)
        EXPECT_FALSE(decode(text)) << text;
}
