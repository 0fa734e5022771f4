// One drawing of a report for the summary sheet and the summaries page: bullets on their
// points' first line, text that wraps at any character, and a report of megabytes that keeps
// the window responsive while it is laid out.
#include "ai/views/SummaryReportView.h"

#include "ai/views/SummarySheet.h"
#include "aimodels/AIModelFixture.h"
#include "pages/summaries/SummaryArchivePage.h"
#include "support/Contrast.h"
#include "support/Ink.h"
#include "support/Screenshot.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QHash>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

using namespace parvane;
using namespace parvane::support;

namespace {

class ReportDrawing : public AIModelFixture {
protected:
    std::unique_ptr<SummarySheet> sheet(const SummaryReport& report) {
        auto made = std::make_unique<SummarySheet>(
            QStringLiteral("text"), [](const SummaryReport&) { return QUuid::createUuid(); },
            store->followUpStore(), report, false, QUuid::createUuid());
        made->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(made.get()));
        return made;
    }
};

// The colour most of a picture has.
QColor paperOf(const QImage& picture) {
    return support::commonColour(picture, picture.rect());
}

// In a picture holding only one bullet point: the bullet is the leftmost ink, the text the ink
// right of the first blank column after it. Whether the bullet's middle lies within the rows
// of the text's first line.
::testing::AssertionResult bulletOnFirstLine(const QImage& shown) {
    const QImage picture = shown.convertToFormat(QImage::Format_RGB32);
    const QColor paper = paperOf(picture);
    const QRect all = inkBounds(picture, paper);
    if (all.isNull())
        return ::testing::AssertionFailure() << "nothing drawn";
    const auto columnHasInk = [&](int x) {
        return !inkBounds(picture, paper, QRect(x, 0, 1, picture.height())).isNull();
    };
    int gap = all.left();
    while (gap <= all.right() && columnHasInk(gap))
        ++gap;
    const QRect bullet =
        inkBounds(picture, paper, QRect(all.left(), 0, gap - all.left(), picture.height()));
    const QRect text =
        inkBounds(picture, paper, QRect(gap, 0, picture.width() - gap, picture.height()));
    if (text.isNull())
        return ::testing::AssertionFailure() << "no text beside the bullet";
    int firstLineEnd = text.top();
    while (firstLineEnd <= text.bottom() &&
           !inkBounds(picture, paper, QRect(gap, firstLineEnd, picture.width() - gap, 1)).isNull())
        ++firstLineEnd;
    const int middle = bullet.center().y();
    if (middle >= text.top() && middle < firstLineEnd)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "bullet rows " << bullet.top() << "–" << bullet.bottom() << ", first line rows "
           << text.top() << "–" << firstLineEnd - 1;
}

TEST_F(ReportDrawing, TheSheetsBulletSitsOnItsPointsFirstLine) {
    const struct {
        const char* what;
        const char* point;
    } cases[] = {
        {"one line", "Acids give protons."},
        {"several lines", "Photosynthesis turns light into chemical energy in the leaves, and "
                          "the sugar it makes feeds the whole plant through the phloem."},
        {"Chinese", "光合作用把光能转化为化学能，叶子里制造的糖通过韧皮部输送到植物的各个部分。"},
        {"without breaks", "Photosynthesisphotosynthesisphotosynthesisphotosynthesisphoto"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<SummarySheet> shown =
            sheet(SummaryReport{QString(), QString(), {{QString(), {QString::fromUtf8(c.point)}}}});
        auto* area = shown->findChild<QScrollArea*>("report");
        ASSERT_TRUE(area);
        // The report is drawn once it is laid out at its width and its place is as tall as
        // that needs.
        const SummaryReportView* view = shown->reportView();
        ASSERT_TRUE(view);
        ASSERT_TRUE(support::waitFor([&] {
            return view->layoutComplete() && view->height() >= view->heightForWidth(view->width());
        })) << c.what;
        const QImage picture = area->viewport()->grab().toImage();
        EXPECT_TRUE(bulletOnFirstLine(picture)) << c.what;
        grabToPng(shown.get(), QStringLiteral("summary-sheet-bullet-%1").arg(&c - cases));
    }
}

TEST_F(ReportDrawing, TheSheetAndThePageDrawTheReportAlike) {
    const SummaryReport report{"Acids and bases",
                               "Protons move between acids and bases.",
                               {{"Acids", {"Acids give protons.", "Bases take them."}}}};
    ASSERT_TRUE(store->saveSummary(report, chemistry.id).ok());
    SummaryArchivePage page(*store, [](const Lesson&) {});
    page.resize(900, 620);
    page.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(page.reportView());
    std::unique_ptr<SummarySheet> shown = sheet(report);
    ASSERT_TRUE(shown->reportView());
    // The sheet heads the report with its title; the page shows the title above, in its header.
    EXPECT_EQ(shown->reportView()->text(), report.title + "\n" + page.reportView()->text());
    EXPECT_EQ(page.reportView()->text(),
              QStringLiteral("Protons move between acids and bases.\nAcids\n• Acids give "
                             "protons.\n• Bases take them."));
    // The page's text is selectable and copied as it stands.
    page.reportView()->selectAll();
    EXPECT_EQ(page.reportView()->selectedText(),
              QStringLiteral("Protons move between acids and bases.\nAcids\nAcids give "
                             "protons.\nBases take them."));
}

// A report with a paragraph of megabytes, with spaces or none, opens at once in the sheet and
// on the page: only what is near the viewport is laid out before it is drawn, the rest comes
// a little at a time between events, and the text stays as wide as its place.
TEST_F(ReportDrawing, AMegabyteParagraphKeepsTheWindowResponsive) {
    const struct {
        const char* what;
        QString text;
    } cases[] = {
        {"words",
         QStringLiteral("Photosynthesis turns light into energy 光合作用把光能转化为化学能。 ")
             .repeated(20000)},
        {"no breaks", QString(1'200'000, QLatin1Char('x'))},
    };
    for (const auto& c : cases) {
        const SummaryReport report{"Long", c.text, {{"Points", {c.text.left(300'000)}}}};
        ASSERT_TRUE(store->saveSummary(report, biology.id).ok());
        QElapsedTimer clock;
        clock.start();
        SummaryArchivePage page(*store, [](const Lesson&) {});
        page.resize(900, 620);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        QCoreApplication::processEvents();
        const qint64 opened = clock.elapsed();
        SummaryReportView* view = page.reportView();
        ASSERT_TRUE(view);
        EXPECT_LT(view->laidOutCharacters(), 400'000) << c.what;
        EXPECT_LT(opened, 1500) << c.what << ": opening took " << opened << " ms";

        // The rest comes between events: a timer keeps firing while it does.
        qint64 longest = 0;
        QElapsedTimer turn;
        turn.start();
        QTimer beat;
        beat.setInterval(0);
        QObject::connect(&beat, &QTimer::timeout,
                         [&] { longest = std::max(longest, turn.restart()); });
        beat.start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->layoutComplete(); }, 60000)) << c.what;
        beat.stop();
        EXPECT_LT(longest, 400) << c.what << ": one turn took " << longest << " ms";
        auto* area =
            qobject_cast<QScrollArea*>(view->parentWidget()->parentWidget()->parentWidget());
        if (area) {
            EXPECT_LE(view->width(), area->viewport()->width()) << c.what;
        }
        EXPECT_GT(view->height(), 1000) << c.what;

        clock.restart();
        std::unique_ptr<SummarySheet> shown = sheet(report);
        QCoreApplication::processEvents();
        EXPECT_LT(clock.elapsed(), 1500) << c.what << ": the sheet took " << clock.elapsed();
        ASSERT_TRUE(shown->reportView());
        EXPECT_LT(shown->reportView()->laidOutCharacters(), 400'000) << c.what;
        EXPECT_LE(shown->reportView()->width(), 600) << c.what;
    }
}

} // namespace

namespace {

// A screen reader reads the report's body through the text interface, on the sheet and on the
// page: every heading and point, selects through it, and finds characters where they are drawn.
TEST_F(ReportDrawing, AssistiveToolsReadTheWholeReportAsText) {
    const SummaryReport report{"Acids and bases",
                               "Protons move between acids and bases.",
                               {{"Acids", {"Acids give protons.", "Bases take them."}},
                                {"Salts", {"An acid and a base make a salt."}}}};
    ASSERT_TRUE(store->saveSummary(report, chemistry.id).ok());
    SummaryArchivePage page(*store, [](const Lesson&) {});
    page.resize(900, 620);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    std::unique_ptr<SummarySheet> shown = sheet(report);
    const QString body = QStringLiteral("Protons move between acids and bases.\nAcids\n• Acids "
                                        "give protons.\n• Bases take them.\nSalts\n• An acid and "
                                        "a base make a salt.");
    const struct {
        const char* where;
        SummaryReportView* view;
        QString text;
    } cases[] = {
        {"sheet", shown->reportView(), report.title + "\n" + body},
        {"page", page.reportView(), body},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        ASSERT_TRUE(c.view);
        ASSERT_TRUE(support::waitFor([&] { return c.view->layoutComplete(); }));
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(c.view);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->text(QAccessible::Name), report.title);
        EXPECT_TRUE(node->state().readOnly);
        QAccessibleTextInterface* text = node->textInterface();
        ASSERT_TRUE(text);
        EXPECT_EQ(text->characterCount(), c.text.size());
        EXPECT_EQ(text->text(0, text->characterCount()), c.text);

        // A selection made through the interface is the view's, and the other way round.
        const int start = int(c.text.indexOf("Bases take"));
        text->setSelection(0, start, start + 5);
        EXPECT_EQ(c.view->selectedText(), QStringLiteral("Bases"));
        int from = -1, to = -1;
        text->selection(0, &from, &to);
        EXPECT_EQ(std::pair(from, to), std::pair(start, start + 5));
        c.view->selectAll();
        text->selection(0, &from, &to);
        EXPECT_EQ(std::pair(from, to), std::pair(0, int(c.text.size())));
        text->removeSelection(0);
        EXPECT_EQ(text->selectionCount(), 0);

        // Each character of a point is found where it is drawn; its mark has no box.
        const int point = int(c.text.indexOf("An acid"));
        const QRect box = text->characterRect(point);
        ASSERT_FALSE(box.isEmpty());
        EXPECT_EQ(text->offsetAtPoint(box.topLeft() + QPoint(1, box.height() / 2)), point);
        EXPECT_TRUE(text->characterRect(point - 2).isEmpty());
        EXPECT_LT(box.left(), text->characterRect(point + 1).left());
    }
}

} // namespace
