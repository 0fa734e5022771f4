#include "display/views/TranscriptColumn.h"

#include "display/views/CaptionBubbles.h"
#include "display/views/CaptionFonts.h"
#include "display/views/CaptionLabel.h"
#include "support/Screenshot.h"
#include "support/Wait.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>

namespace parvane {
namespace {

// A lesson as long as an hour-long lecture: 2,000 sentences, about 150,000 characters, shown
// as full text the way the history page shows a stored lesson.
class FullTextColumnTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 2000; ++i) {
            if (i > 0)
                text += QLatin1Char(' ');
            text += i % 4 == 3 ? QStringLiteral("第 %1 句，关于光合作用的光反应。").arg(i)
                               : QStringLiteral("Sentence %1 explains how the light reactions of "
                                                "photosynthesis store energy.")
                                     .arg(i);
        }
        style.layout = TranscriptLayout::full;
        style.autoFollow = false;
        style.waitingRow = false;
        column.viewport()->setEstimatesHeights(true);
        column.viewport()->setOffersReturn(false);
        column.resize(700, 600);
        column.show();
        show(text);
    }
    void show(const QString& shown) {
        LiveTranscript::Lane lane;
        lane.text = shown;
        lane.settledText = shown;
        column.setLane(lane, style);
        QApplication::processEvents();
    }
    CaptionLabel* label(int row) const {
        return dynamic_cast<CaptionLabel*>(column.viewport()->rowWidget(row));
    }
    // The built rows, which must be near the view, and their labels' texts in order.
    QList<CaptionLabel*> built() const {
        QList<CaptionLabel*> labels;
        const auto range = column.viewport()->builtRange();
        if (!range)
            return labels;
        for (int row = range->first; row <= range->second; ++row)
            labels.append(label(row));
        return labels;
    }
    void scrollTo(int value) {
        column.viewport()->verticalScrollBar()->setValue(value);
        QApplication::processEvents();
    }
    // A press, a drag to `to` (in `target`) and a release, delivered as the window system
    // does: every event to the label that took the press.
    static void drag(CaptionLabel* from, QPoint start, CaptionLabel* target, QPoint to) {
        QTest::mousePress(from, Qt::LeftButton, {}, start);
        const QPoint local = from->mapFromGlobal(target->mapToGlobal(to));
        QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(target->mapToGlobal(to)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(from, &move);
        QTest::mouseRelease(from, Qt::LeftButton, {}, local);
    }

    // Where one layout of the whole text at `width` starts its lines, in the full text's font.
    std::set<int> wholeLineStarts(const QString& whole, int width) const {
        QTextLayout layout(whole, displayFont(style.typeface, style.captionSize, false));
        layout.setTextOption(CaptionLabel::wrappedOption(false));
        layout.beginLayout();
        std::set<int> starts;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            starts.insert(line.textStart());
        }
        layout.endLayout();
        return starts;
    }
    // Every row's text, in order, as the column shows it from its top to its end.
    QStringList shownRows() {
        QMap<int, QString> rows;
        QScrollBar* bar = column.viewport()->verticalScrollBar();
        for (int value = 0;; value += bar->pageStep() / 2) {
            scrollTo(std::min(value, bar->maximum()));
            const auto range = column.viewport()->builtRange();
            for (int row = range->first; row <= range->second; ++row)
                rows.insert(row, label(row) ? label(row)->text() : QString());
            if (value >= bar->maximum())
                break;
        }
        return rows.values();
    }

    QString text;
    ColumnStyle style;
    TranscriptColumn column;
};

// Only the pieces near the view are built (and so laid out); they tile the text wherever the
// view is scrolled to. Each starts where one layout of the whole text starts a line: at once
// when scrolled there a half page at a time, and, after a jump far into the text right after
// it was opened (which lays out only the pieces there, from the one before them), once the
// column has found the text's lines between events.
TEST_F(FullTextColumnTest, OnlyPiecesNearTheViewAreBuiltAndTheyTileTheText) {
    const int rows = column.rowCount();
    const std::set<int> lineStarts = wholeLineStarts(text, built().first()->width());
    EXPECT_GT(rows, 50);
    QScrollBar* bar = column.viewport()->verticalScrollBar();
    const QFont font = displayFont(style.typeface, style.captionSize, false);
    const auto check = [&](bool found) {
        const auto range = column.viewport()->builtRange();
        ASSERT_TRUE(range);
        EXPECT_LE(range->second - range->first, 6) << "a view's height above and below it";
        int at = -1;
        for (CaptionLabel* piece : built()) {
            ASSERT_TRUE(piece);
            const qsizetype start = text.indexOf(piece->text(), std::max(at, 0));
            ASSERT_GE(start, 0) << "a piece is a part of the text";
            if (at >= 0) {
                EXPECT_EQ(start, at) << "pieces follow each other";
            }
            if (found) {
                EXPECT_TRUE(lineStarts.count(int(start))) << "a piece starts where a line does";
            }
            EXPECT_EQ(piece->height(),
                      CaptionLabel::heightFor(piece->text(), font, piece->width(), 5) +
                          (start + piece->text().size() < text.size() ? 5 : 0))
                << "a shown piece is measured exactly";
            at = int(start + piece->text().size());
        }
    };
    for (const bool jump : {true, false})
        for (int percent : {50, 100, 0}) {
            SCOPED_TRACE(testing::Message() << percent << (jump ? "%, a jump" : "%"));
            if (jump) {
                show(QString());
                show(text);
            }
            if (jump) {
                scrollTo(bar->maximum() * percent / 100);
            } else {
                // Scrolled there a half page at a time, as a reader does (the measured rows
                // move the end as they come).
                const int step = bar->pageStep() / 2;
                for (int target = bar->maximum() * percent / 100, steps = 0;
                     std::abs(bar->value() - target) > step && steps < 5000;
                     target = bar->maximum() * percent / 100, ++steps)
                    scrollTo(bar->value() + (bar->value() < target ? step : -step));
                scrollTo(bar->maximum() * percent / 100);
            }
            check(!jump || percent == 0);
            if (jump && percent != 0) {
                ASSERT_FALSE(column.linesFound()) << "laid out from the piece before";
                if (percent == 50)
                    support::grabToPng(&column, QStringLiteral("full-text-jumped-to-the-middle"));
                ASSERT_TRUE(support::waitFor([&] { return column.linesFound(); }));
                check(true);
                if (percent == 50)
                    support::grabToPng(&column, QStringLiteral("full-text-middle-lines-found"));
            }
            if (percent == 0) {
                EXPECT_TRUE(text.startsWith(built().first()->text()));
            }
            if (percent == 100) {
                EXPECT_TRUE(text.endsWith(built().last()->text()));
            }
        }
    support::grabToPng(&column, QStringLiteral("full-text-long-lesson-start"));
}

// A text that keeps changing at its end (a live lane whose draft is rewritten many times a
// second) is looked at once it holds still, but the rows a jump far into it laid out from the
// piece before them are set right meanwhile, and the draft rebuilds none of them.
TEST_F(FullTextColumnTest, AJumpIsSetRightWhileTheDraftKeepsChanging) {
    show(QString());
    show(text);
    scrollTo(column.viewport()->verticalScrollBar()->maximum() / 2);
    ASSERT_FALSE(column.linesFound());
    const QList<CaptionLabel*> jumped = built();
    int drafts = 0;
    ASSERT_TRUE(support::waitFor([&] {
        show(text + QStringLiteral(" and a draft, rewritten %1 times").arg(++drafts));
        return column.linesFound();
    }));
    const QString shown = text + QStringLiteral(" and a draft, rewritten %1 times").arg(drafts);
    const std::set<int> lineStarts = wholeLineStarts(shown, built().first()->width());
    for (CaptionLabel* piece : built()) {
        const qsizetype start = shown.indexOf(piece->text());
        ASSERT_GE(start, 0);
        EXPECT_TRUE(lineStarts.count(int(start))) << "a piece at " << start << " starts a line";
    }
    EXPECT_GT(drafts, 1);
}

// Selecting works on the whole text as in one label: a drag from one piece into the next
// selects across them, select-all and copying take the whole text.
TEST_F(FullTextColumnTest, SelectionAndCopySpanThePieces) {
    const QList<CaptionLabel*> pieces = built();
    ASSERT_GE(pieces.size(), 2);
    CaptionLabel* first = pieces[0];
    CaptionLabel* second = pieces[1];
    const int offset = int(first->text().size());
    // The second piece's first lines are on screen, below the first piece's.
    scrollTo(first->height() - 300);
    const QPoint into(second->width() / 2, 10);
    ASSERT_TRUE(column.viewport()->rect().contains(second->mapTo(column.viewport(), into)));
    drag(first, QPoint(2, first->height() - 40), second, into);
    const QString selected = first->selectedText();
    const qsizetype start = text.indexOf(selected);
    ASSERT_GT(start, 0);
    EXPECT_LT(start, offset) << "from the first piece";
    EXPECT_GT(start + selected.size(), offset) << "into the second";
    EXPECT_LT(start + selected.size(), offset + second->text().size());
    EXPECT_EQ(second->selectedText(), selected) << "one selection for all pieces";
    QTest::keyClick(second, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), selected);
    support::grabToPng(&column, QStringLiteral("full-text-selection-across-pieces"));

    QTest::keyClick(second, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(first->selectedText(), text);
    QTest::keyClick(first, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), text);

    // A new text clears the selection, as a label given a new text does.
    show(text + QStringLiteral(" And a draft"));
    EXPECT_TRUE(built().first()->selectedText().isEmpty());
}

// The pieces show the text unchanged: put together they are the paragraph, and its lines are
// those of one layout of the whole text, with no break where a piece ends; select-all copies
// the paragraph. A resize, and a text that changed inside the last lines (a draft rewritten),
// move the pieces' ends with the lines.
TEST_F(FullTextColumnTest, ThePiecesShowTheTextUnchanged) {
    const QString drafted = text.left(text.size() - 30) +
                            QStringLiteral(" and a draft rewritten in the middle of the last "
                                           "sentence, long enough to wrap over two lines.");
    const struct {
        int width;
        QString shown;
    } cases[] = {{700, text}, {431, text}, {431, drafted}, {700, drafted}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        text = c.shown;
        show(text);
        column.resize(c.width, 600);
        QApplication::processEvents();
        const QStringList rows = shownRows();
        ASSERT_EQ(rows.size(), column.rowCount());
        EXPECT_EQ(rows.join(QString()), text);
        const int labelWidth = built().first()->width();
        const std::set<int> lineStarts = wholeLineStarts(text, labelWidth);
        int start = 0;
        int lines = 0;
        const QFont font = displayFont(style.typeface, style.captionSize, false);
        for (const QString& row : rows) {
            EXPECT_TRUE(lineStarts.count(start)) << "a piece at " << start << " starts a line";
            QTextLayout piece(row, font);
            piece.setTextOption(CaptionLabel::wrappedOption(false));
            piece.beginLayout();
            for (QTextLine line = piece.createLine(); line.isValid(); line = piece.createLine()) {
                line.setLineWidth(labelWidth);
                EXPECT_TRUE(lineStarts.count(start + line.textStart()))
                    << "a line of the piece at " << start << " is a line of the text";
                ++lines;
            }
            piece.endLayout();
            start += int(row.size());
        }
        EXPECT_EQ(lines, int(lineStarts.size())) << "as many lines as one layout of the text";
    }
    QTest::keyClick(built().first(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(built().first(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), text);
}

// A draft at the end of the text rebuilds only the last piece: the pieces on screen at the end
// keep their widgets, and the last one shows the draft.
TEST_F(FullTextColumnTest, ADraftRebuildsOnlyTheLastPiece) {
    scrollTo(column.viewport()->verticalScrollBar()->maximum());
    const QList<CaptionLabel*> before = built();
    ASSERT_GE(before.size(), 2);
    const int rows = column.rowCount();
    for (int i = 1; i <= 5; ++i) {
        QString draft = text;
        for (int w = 0; w < i; ++w)
            draft += QStringLiteral(" word%1").arg(w);
        show(draft);
        EXPECT_EQ(column.rowCount(), rows);
        const QList<CaptionLabel*> after = built();
        ASSERT_EQ(after.size(), before.size());
        for (qsizetype k = 0; k + 1 < before.size(); ++k)
            EXPECT_EQ(after[k], before[k]) << "piece " << k << " kept";
        EXPECT_TRUE(after.last()->text().endsWith(QStringLiteral("word%1").arg(i - 1)));
    }
}

// Captions appended to a stored lesson's bubbles (a caption filed into the record shown) are
// taken in alone when the column is told how many came: the rows before keep their widgets and
// the new ones show; told a count that does not fit, the column looks at every caption.
TEST(BubbleColumnTest, AppendedCaptionsAreTakenInAlone) {
    ColumnStyle style;
    style.autoFollow = false;
    style.waitingRow = false;
    style.bubbleWidth = 640;
    TranscriptColumn column;
    column.viewport()->setEstimatesHeights(true);
    column.resize(700, 600);
    column.show();
    LiveTranscript::Lane lane;
    const auto add = [&](int count) {
        for (int i = 0; i < count; ++i) {
            Caption caption;
            caption.id = QUuid::createUuid();
            caption.time = Date{double(lane.captions.size())};
            caption.original = QStringLiteral("Sentence %1.").arg(lane.captions.size());
            caption.translation = QStringLiteral("第%1句。").arg(lane.captions.size());
            lane.captions.append(caption);
        }
    };
    add(300);
    column.setLane(lane, style);
    QApplication::processEvents();
    QWidget* top = column.viewport()->rowWidget(0);
    ASSERT_TRUE(top);
    const auto lastShown = [&] {
        QScrollBar* bar = column.viewport()->verticalScrollBar();
        bar->setValue(bar->maximum());
        QApplication::processEvents();
        const auto range = column.viewport()->builtRange();
        QWidget* row = column.viewport()->rowWidget(range->second);
        auto* bubble = row ? row->findChild<CaptionBubbleView*>() : nullptr;
        return bubble ? bubble->value().translation : QString();
    };
    const struct {
        const char* name;
        int added;
        qsizetype told;
    } cases[] = {{"one told", 1, 1}, {"three told", 3, 3}, {"two, told one", 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        column.viewport()->verticalScrollBar()->setValue(0);
        QApplication::processEvents();
        top = column.viewport()->rowWidget(0);
        add(c.added);
        column.setLane(lane, style, c.told);
        QApplication::processEvents();
        EXPECT_EQ(column.rowCount(), lane.captions.size());
        EXPECT_EQ(column.viewport()->rowWidget(0), top) << "the first row kept";
        EXPECT_EQ(lastShown(), lane.captions.last().translation);
    }
}

} // namespace
} // namespace parvane
