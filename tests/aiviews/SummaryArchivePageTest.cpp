// The summaries page over a real record store: newest first, the detail of the selection, the
// lesson links, renaming, and the empty page, with pictures for a person to look at.
#include "pages/summaries/SummaryArchivePage.h"

#include "ai/views/SummaryReportView.h"
#include "ai/views/SummarySheet.h"
#include "aimodels/AIModelFixture.h"
#include "support/FakeClock.h"
#include "support/Ink.h"
#include "support/Screenshot.h"
#include "widgets/RecordRenameEditor.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>

using namespace parvane;
using namespace parvane::support;

namespace {

// Builds the summaries page over a store the test has filled, then reads its list, its detail pane
// and its saved entries. Changes reach an open page through the store: a test files a caption,
// replaces a report or renames, processes events, and looks at which widgets were kept. The page
// opens no lesson itself but calls back with it, and the fixture collects those ids in opened.
// Summaries are listed newest first, so tests with two of them move a fake clock between the saves
// to settle which row is which.
class SummaryPage : public AIModelFixture {
protected:
    // Each call makes a new page over the same store, owned by the caller. Fill the store first if
    // the summaries are to be there from the start.
    std::unique_ptr<SummaryArchivePage> page() {
        auto made = std::make_unique<SummaryArchivePage>(
            *store, [this](const Lesson& lesson) { opened.append(lesson.id); });
        made->resize(900, 620);
        made->show();
        return made;
    }
    // Labels hidden inside the root are left out, whether or not the root itself is on screen, so
    // a text found here is one the reader would see.
    static QStringList visibleTexts(QWidget* root) {
        QStringList texts;
        for (QLabel* label : root->findChildren<QLabel*>())
            if (label->isVisibleTo(root) && !label->text().isEmpty())
                texts << label->text();
        return texts;
    }
    QList<QUuid> opened;
};

TEST_F(SummaryPage, WithoutSummariesOnlyTheEmptyViewShows) {
    std::unique_ptr<SummaryArchivePage> shown = page();
    const QStringList texts = visibleTexts(shown.get());
    EXPECT_TRUE(texts.contains(L("暂无摘要")));
    EXPECT_FALSE(shown->list()->isVisibleTo(shown.get()));
    QTest::qWait(50);
    grabToPng(shown.get(), "summaries-empty");
}

TEST_F(SummaryPage, ListsNewestFirstAndOpensTheOriginal) {
    // Installed before the first save, so that both summaries get their times from it.
    FakeClock::Installed clock;
    const SummaryReport older{"Cells and division",
                              "How cells divide.",
                              {{"Mitosis", {"Two identical cells.", "Chromosomes line up."}}}};
    const SummaryReport newer{"Acids and bases",
                              "Protons move between acids and bases.",
                              {{"Acids", {"Acids give protons."}}, {"Homework", {"Page 12."}}}};
    ASSERT_TRUE(store->saveSummary(older, biology.id).ok());
    // Puts the second save a minute later. With equal times the order of the rows would not be
    // settled.
    clock->advanceSeconds(60);
    ASSERT_TRUE(store->saveSummary(newer, chemistry.id).ok());
    // Renamed after its summary was saved, so the new name can only appear if the page takes it
    // from the lesson.
    ASSERT_TRUE(store->renameLesson(chemistry, QStringLiteral("Chemistry 10B")).ok());

    std::unique_ptr<SummaryArchivePage> shown = page();
    ASSERT_EQ(shown->list()->count(), 2);
    EXPECT_EQ(shown->archive().entries()[0].title(), newer.title);
    // The newest entry is selected without a click.
    EXPECT_EQ(shown->archive().selectedID(), chemistry.id);
    QStringList texts = visibleTexts(shown->detail());
    EXPECT_TRUE(texts.contains(newer.title));
    EXPECT_TRUE(texts.contains(QStringLiteral("Chemistry 10B"))); // the lesson's current name
    ASSERT_TRUE(shown->reportView());
    // Split into lines, so the bullet has to stand on a line of its own.
    EXPECT_TRUE(shown->reportView()->text().split('\n').contains(QStringLiteral("• Page 12.")));
    // Any label may carry the time, so all are searched for the ending and the time itself is left
    // open.
    bool localTime = false;
    for (const QString& text : texts)
        localTime = localTime || text.endsWith(QStringLiteral(" · Local time"));
    EXPECT_TRUE(localTime);
    QTest::qWait(50);
    grabToPng(shown.get(), "summaries-page");

    // A summary of one lesson has one link; the count is asserted because the first link is used
    // next.
    ASSERT_EQ(shown->lessonLinks().size(), 1);
    EXPECT_EQ(shown->lessonLinks()[0]->text(), QStringLiteral("View original · Chemistry 10B"));
    QTest::mouseClick(shown->lessonLinks()[0], Qt::LeftButton);
    EXPECT_EQ(opened, QList<QUuid>{chemistry.id});

    // Another row, then the list hidden for reading.
    shown->list()->setCurrentRow(1);
    // Row 1 is the older summary, the biology one, and the detail follows the list's row.
    EXPECT_EQ(shown->archive().selectedID(), biology.id);
    QTest::mouseClick(shown->expandButton(), Qt::LeftButton);
    EXPECT_FALSE(shown->list()->isVisibleTo(shown.get()));
    EXPECT_EQ(shown->expandButton()->accessibleName(), QStringLiteral("Show list"));
    QTest::qWait(50);
    grabToPng(shown.get(), "summaries-expanded");

    // The sheet opens on the stored report with regeneration and follow-ups.
    QTest::mouseClick(shown->openButton(), Qt::LeftButton);
    ASSERT_TRUE(shown->sheet());
    // The sheet belongs to the selected entry, which stays selected while the list is hidden.
    EXPECT_EQ(shown->sheet()->model().report()->title, older.title);
    EXPECT_TRUE(shown->sheet()->model().canRefresh());
    EXPECT_TRUE(shown->sheet()->model().canFollowUp());
    shown->sheet()->reject();
}

// The height `text` takes in at most `lines` lines at `width`, wrapping anywhere, as laid out
// in the fonts it is drawn in.
qreal laidHeight(const QString& text, const QFont& font, int width, int lines) {
    QTextLayout layout(text, font);
    QTextOption option;
    // Lets a word longer than the line break inside; otherwise a title without spaces would be
    // measured as one line however narrow the row.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    // Ends at the line limit or at the end of the text, whichever is first: a one-line title
    // counts one line even when two are allowed, and text past the limit adds nothing.
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width comes before the height, as setting it is what fills the line with text.
        line.setLineWidth(width);
        height += line.height();
    }
    layout.endLayout();
    return height;
}

// Each row is as tall as its lines (a two-line title included) and as wide as the list; the
// selected one draws its text in the highlighted-text colour, readable on a dark highlight.
TEST_F(SummaryPage, ListRowsAreAsTallAsTheirTextAndTheSelectedOneIsReadable) {
    const struct {
        const char* what;
        const char* title;
    } cases[] = {
        {"short title", "Cells"},
        {"two-line Chinese title", "细胞分裂与有丝分裂的各个阶段以及染色体的变化"},
        {"long mixed title", "Biology 生物学: photosynthesis, respiration and the carbon cycle"},
        {"title without breaks", "Photosynthesisphotosynthesisphotosynthesisphotosynthesis"},
    };
    // Every pass saves under the same lesson id, so the new title replaces the one before and does
    // not add a row.
    for (const auto& c : cases) {
        ASSERT_TRUE(
            store
                ->saveSummary(SummaryReport{QString::fromUtf8(c.title), "O", {{"H", {"p"}}}},
                              biology.id)
                .ok());
        // Built here and not with page(), because the palette is to be set before the page is
        // first shown.
        auto shown = std::make_unique<SummaryArchivePage>(*store, [](const Lesson&) {});
        QPalette dark = shown->palette();
        dark.setColor(QPalette::Highlight, QColor(0x20, 0x20, 0x20));
        dark.setColor(QPalette::HighlightedText, Qt::white);
        // Ordinary text is made black while highlighted text is white, so a selected row drawn in
        // the wrong role leaves pixels that the count below finds.
        for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText})
            dark.setColor(role, Qt::black);
        shown->setPalette(dark);
        shown->resize(900, 620);
        shown->show();
        // Row rectangles and the grabbed picture need a window that is laid out, so nothing is
        // measured before it is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.get()));
        QCoreApplication::processEvents();
        QListWidget* list = shown->list();
        ASSERT_GE(list->count(), 1) << c.what;
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible()) << c.what;

        for (int row = 0; row < list->count(); ++row) {
            const QRect box = list->visualItemRect(list->item(row));
            EXPECT_LE(box.right(), list->viewport()->width()) << c.what;
            // Text is measured 16 pixels narrower than the list's viewport: 300 pixels leave 284
            // to wrap in.
            const int width = list->viewport()->width() - 16;
            QFont title = list->font();
            title.setWeight(QFont::Medium);
            QFont caption = list->font();
            // Scales a size in points, 10 to 8.5 for example, so the list's font has to be sized
            // in points and not in pixels.
            caption.setPointSizeF(caption.pointSizeF() * 0.85);
            const SavedSummary& entry = shown->archive().entries()[row];
            // Title of up to two lines, recording name, time, and 5 pixels above and below. With a
            // title of 2 x 20, a name of 20 and a time of 17, the row needs 40 + 20 + 17 + 10 = 87
            // pixels.
            const qreal needed =
                laidHeight(entry.title(), title, width, 2) +
                laidHeight(shown->archive().recordingName(entry), list->font(), width, 1) +
                laidHeight(SavedSummary::label(entry.timeRange()), caption, width, 1) + 2 * 5;
            // A lower bound only: a row may be taller than its text, but never cut it.
            EXPECT_GE(box.height(), needed) << c.what << ", row " << row;
        }
        // No ink darker than the dark highlight: the text on it is light.
        const QRect selected = list->visualItemRect(list->currentItem());
        const QImage picture =
            list->viewport()->grab(selected).toImage().convertToFormat(QImage::Format_RGB32);
        int darker = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                darker += qGray(picture.pixel(x, y)) < 0x14;
        EXPECT_EQ(darker, 0) << c.what << ": dark text on the dark highlight";
        // The index of the case, 0 to 3, keeps the pictures apart. It works because c is a
        // reference into the array; a copy would have an unrelated address.
        grabToPng(list, QStringLiteral("summaries-list-%1").arg(&c - cases));
    }
}

// Captions filed into a summarised lesson during a session change the lesson list every few
// seconds: the reader keeps the place in the detail, a text selection in the report and the
// list's selection, and only the lesson link's span follows. A new report for the summary
// builds the detail again at the same place.
TEST_F(SummaryPage, FiledCaptionsLeaveTheReaderWhereTheyAre) {
    FakeClock::Installed clock;
    SummaryReport report{"Cells", "How cells divide.", {}};
    // Twelve sections make the report taller than the pane, which the scrolling below depends on.
    for (int i = 0; i < 12; ++i)
        report.sections.append({QStringLiteral("Part %1").arg(i),
                                {QStringLiteral("A point long enough to take a line or two of "
                                                "the detail pane, number %1.")
                                     .arg(i)}});
    ASSERT_TRUE(store->saveSummary(report, biology.id).ok());
    // Makes the chemistry summary the newer one, so biology is row 1 and not the row selected on
    // opening. A selection that fell back to the first row would show.
    clock->advanceSeconds(60);
    ASSERT_TRUE(store->saveSummary(SummaryReport{"Acids", "O", {{"H", {"p"}}}}, chemistry.id).ok());
    std::unique_ptr<SummaryArchivePage> shown = page();
    shown->list()->setCurrentRow(1);
    ASSERT_EQ(shown->archive().selectedID(), biology.id);
    QCoreApplication::processEvents();
    // A scroll area keeps its widget inside a viewport, so the area is two parents up from the
    // detail. Another layer between them would break this.
    auto* area = shown->detail()->parentWidget()->parentWidget();
    QScrollBar* bar = qobject_cast<QAbstractScrollArea*>(area)->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 100) << "the report is taller than the pane";
    // Halfway down, so that neither a jump to the top nor one to the end goes unnoticed.
    bar->setValue(bar->maximum() / 2);
    const int place = bar->value();
    // Kept to compare addresses: the same pointer later means that the detail was not built again.
    QWidget* detail = shown->detail();
    shown->reportView()->selectAll();
    const QString selected = shown->reportView()->selectedText();
    ASSERT_FALSE(selected.isEmpty());
    ASSERT_EQ(shown->lessonLinks().size(), 1);
    // Worked out from the store at each call, so it gives the span as it is now and not as it was
    // when the page was built.
    const auto spanNow = [&] {
        return SavedSummary::label(
            SavedSummary::lessonRange(*store->find(biology.id), biology.date));
    };
    const auto shownTexts = [&] {
        QStringList texts;
        for (QLabel* label : shown->detail()->findChildren<QLabel*>())
            texts << label->text();
        return texts;
    };
    const QString spanBefore = spanNow();
    ASSERT_TRUE(shownTexts().contains(spanBefore));

    // The test's own copy of the lesson. It grows with every caption, and fileCaption() is given
    // the lesson with the new caption already in it.
    Lesson growing = *store->readLesson(biology.id);
    for (int i = 0; i < 3; ++i) {
        Caption caption;
        caption.id = QUuid::createUuid();
        // Ten minutes after the last caption so far. As each one is appended, three passes move
        // the lesson's end by 3 x 600 = 1800 seconds.
        caption.time = Date{growing.captions.last().time.seconds + 600};
        caption.original = QStringLiteral("Another sentence.");
        growing.captions.append(caption);
        ASSERT_TRUE(store->fileCaption(growing, caption).ok());
        // Handled after each caption, so that the page meets three separate changes as it would
        // during a session.
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(shown->detail(), detail) << "the detail was not built again";
    EXPECT_EQ(bar->value(), place);
    EXPECT_EQ(shown->reportView()->selectedText(), selected);
    EXPECT_EQ(shown->list()->currentRow(), 1);
    EXPECT_EQ(shown->archive().selectedID(), biology.id);
    // Makes the next check mean something: with an unchanged label, a link that was never updated
    // would pass.
    ASSERT_NE(spanNow(), spanBefore);
    EXPECT_TRUE(shownTexts().contains(spanNow())) << "the link's span follows the lesson";

    // A regenerated report is a new detail, at the reader's place.
    report.overview = QStringLiteral("How cells divide, again.");
    ASSERT_TRUE(store->regenerateSummary(biology.id, report).ok());
    QCoreApplication::processEvents();
    // The old detail is compared by address only and not used again. The scroll bar can still be
    // read, as it belongs to the area around the detail.
    EXPECT_NE(shown->detail(), detail);
    EXPECT_EQ(bar->value(), place);
    EXPECT_EQ(shown->list()->currentRow(), 1);
}

// A summary kept inside an older lesson record spans its lesson: captions filed into that
// lesson move its span, and the detail keeps its widgets and the reader's selection.
TEST_F(SummaryPage, CaptionsFiledIntoALessonWithItsOwnSummaryKeepTheDetail) {
    FakeClock::Installed clock;
    Lesson kept = *store->readLesson(biology.id);
    // The report is put into the lesson record itself and not stored through saveSummary(), yet
    // the store lists it among its summaries.
    kept.summary = SummaryReport{"Cells", "How cells divide.", {{"Mitosis", {"Four phases."}}}};
    ASSERT_TRUE(store->writeLesson(kept).ok());
    ASSERT_EQ(store->summaries().size(), 1);
    std::unique_ptr<SummaryArchivePage> shown = page();
    ASSERT_EQ(shown->archive().selectedID(), biology.id);
    QCoreApplication::processEvents();
    QWidget* detail = shown->detail();
    shown->reportView()->selectAll();
    const QString selected = shown->reportView()->selectedText();
    ASSERT_FALSE(selected.isEmpty());
    // The summary's span under its name (the lesson link below it names the same span).
    const auto spanShown = [&] {
        // Takes the span from the store at each call and looks for it with the ending that the
        // lesson link does not have, so the link cannot satisfy the check.
        return visibleTexts(shown->detail())
            .contains(SavedSummary::label(store->summaries().first().timeRange()) +
                      QStringLiteral(" · Local time"));
    };
    ASSERT_TRUE(spanShown());
    // A value taken before the caption is filed, to prove afterwards that the span did move.
    const DateRange before = store->summaries().first().timeRange();

    Caption caption;
    caption.id = QUuid::createUuid();
    // An hour after the last caption, enough to change the end of the span.
    caption.time = Date{kept.captions.last().time.seconds + 3600};
    caption.original = QStringLiteral("Another sentence.");
    kept.captions.append(caption);
    ASSERT_TRUE(store->fileCaption(kept, caption).ok());
    QCoreApplication::processEvents();
    // Without a moved span, the check that the shown one follows would pass on an old label.
    ASSERT_NE(store->summaries().first().timeRange(), before) << "the span grew";
    EXPECT_EQ(shown->detail(), detail) << "the detail was not built again";
    EXPECT_EQ(shown->reportView()->selectedText(), selected);
    EXPECT_TRUE(spanShown()) << "the span shown follows the lesson";
}

TEST_F(SummaryPage, RenamingKeepsTheSelection) {
    const SummaryReport report{"Cells", "O", {{"H", {"p"}}}};
    ASSERT_TRUE(store->saveSummary(report, biology.id).ok());
    std::unique_ptr<SummaryArchivePage> shown = page();
    // Opens the rename editor for the row; the editor is then found among the page's children.
    shown->renameRow(0);
    auto* dialog = shown->findChild<RecordRenameEditor*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("Cells"));
    // The spaces around the name are to be dropped: the entry is expected as "My cells".
    dialog->field()->setText(QStringLiteral("  My cells  "));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    // Lets the page take in the store's change before the list and detail are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(shown->archive().entries()[0].title(), QStringLiteral("My cells"));
    // The entry is still selected by its id after its title has changed.
    EXPECT_EQ(shown->archive().selectedID(), biology.id);
    EXPECT_TRUE(visibleTexts(shown->detail()).contains(QStringLiteral("My cells")));
}

} // namespace

TEST_F(SummaryPage, FixedRecordingNamesAreShownInTheInterfaceLanguage) {
    const SummaryReport report{"Two lessons", "Both lessons.", {{"Cells", {"Mitosis."}}}};
    // A school day's summary and a live run outside every period that covers both lessons.
    ASSERT_TRUE(store->saveDailySummary(report, biology.date, {biology, chemistry}).ok());
    ASSERT_TRUE(store
                    ->saveSessionSummary(report, QUuid::createUuid(), QStringLiteral("未排课"),
                                         biology.captions + chemistry.captions)
                    .ok());
    std::unique_ptr<SummaryArchivePage> shown = page();
    const QList<SavedSummary> entries = shown->archive().entries();
    ASSERT_EQ(entries.size(), 2);
    // Tells the two entries apart by their day key, so their order in the list does not matter. If
    // neither fits, the empty name fails the comparison.
    const auto nameOf = [&](bool day) {
        for (const SavedSummary& entry : entries)
            if (entry.dayKey.has_value() == day)
                return shown->archive().recordingName(entry);
        return QString();
    };
    const struct {
        InterfaceLanguage language;
        const char* day;
        const char* unscheduled;
    } cases[] = {
        {InterfaceLanguage::english, "1 Jan 2026 · All lessons of the day", "Unscheduled"},
        {InterfaceLanguage::traditional, "2026年1月1日 · 當天課堂", "未排課"},
        {InterfaceLanguage::simplified, "2026 年 1 月 1 日 · 当天课堂", "未排课"},
    };
    // One page serves all three languages: the name is worked out at each call, not kept from when
    // the page was built. The session was stored as "未排课", yet has to read "Unscheduled" in
    // English and "未排課" in traditional script.
    for (const auto& c : cases) {
        LanguageScope language(c.language);
        EXPECT_EQ(nameOf(true), QString::fromUtf8(c.day)) << int(c.language);
        EXPECT_EQ(nameOf(false), QString::fromUtf8(c.unscheduled)) << int(c.language);
    }
}
