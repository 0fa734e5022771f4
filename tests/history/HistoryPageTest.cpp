// The history page driven as a person would: the month, picking a day, the half-day split,
// recently deleted and back, renaming, and the record's transcript with its action bar.
#include "HistoryFixture.h"
#include "display/views/TranscriptActions.h"
#include "display/views/TranscriptColumn.h"
#include "display/views/TranscriptViewport.h"
#include "pages/history/HistoryCalendar.h"
#include "pages/history/HistoryList.h"
#include "pages/history/RecordDetail.h"
#include "records/TranscriptText.h"
#include "support/Screenshot.h"
#include "support/SmallDisk.h"
#include "support/Wait.h"
#include "workspace/AccountWorkspace.h"
#include "workspace/InterfaceText.h"
#include "workspace/Preferences.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace parvane::testing {
namespace {

// Reads the display text of column 0 from the first row to the last. Headers and the "无记录" lines
// are rows like any other, so comparing the result with one list checks order, grouping and
// content together. A row's second line is under another role and is not in it.
QStringList rows(const HistoryList* list) {
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        shown.append(list->model()->index(i, 0).data().toString());
    return shown;
}

// The click is delivered to the grid, so its position must be in the grid's own coordinates:
// subtracting grid->pos() turns the center of dayRect from the calendar's coordinates into those.
void clickDay(HistoryCalendar* calendar, int day) {
    QTest::mouseClick(calendar->grid(), Qt::LeftButton, {},
                      calendar->dayRect(day).center() - calendar->grid()->pos());
}

// Goes through a real mouse press, so the row has to be within the viewport: visualRect of a row
// scrolled away lies outside it and the click would miss.
void selectRow(HistoryList* list, const Lesson& lesson) {
    const QModelIndex row = list->indexOf(lesson.id);
    // An ASSERT in a helper leaves only the helper. The calling test is marked failed but runs on,
    // with the selection it had before.
    ASSERT_TRUE(row.isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
}

class HistoryPageTest : public HistoryFixture {
protected:
    // Writes three records on two days and reloads only then, so that the store holds all of them
    // before a test opens the page.
    void SetUp() override {
        maths =
            write(QStringLiteral("Maths"), at(2026, 3, 16, 9, 0),
                  {line(QStringLiteral("Good morning, everyone."),
                        QString::fromUtf8("大家早上好。"), at(2026, 3, 16, 9, 0), "professional"),
                   line(QStringLiteral("Open your books to page ten."),
                        QString::fromUtf8("请把书翻到第十页。"), at(2026, 3, 16, 9, 1), "local"),
                   line(QStringLiteral("We start with fractions."),
                        QString::fromUtf8("我们从分数开始。"), at(2026, 3, 16, 9, 2))});
        // Noon exactly, one side of the half-day border: this record must fall under "下午", while
        // the one at 11:59 below must fall under "上午".
        physics = write(QStringLiteral("Physics"), at(2026, 3, 16, 12, 0),
                        {line(QStringLiteral("Forces and motion."), QString::fromUtf8("力与运动。"),
                              at(2026, 3, 16, 12, 0))});
        // The last minute of a morning, on a day with no other record, so its afternoon half is
        // empty. It is written without captions.
        unscheduled = write(QString::fromUtf8("未排课"), at(2026, 3, 5, 11, 59));
        model->store().reload();
    }
    // Copies of the records as first written. Tests use them for the id that finds a row and the
    // path that finds a file, so after a rename their name is the old one.
    Lesson maths, physics, unscheduled;
};

TEST_F(HistoryPageTest, AMonthWithRecordsAndAPickedDaySplitAtNoon) {
    HistoryPage& history = open();
    HistoryCalendar* calendar = history.calendar();
    EXPECT_EQ(calendar->titleLabel()->text(), QString::fromUtf8("2026 年 3 月"));
    // All days, newest first.
    EXPECT_EQ(rows(history.list()),
              QStringList({SchoolCalendar::displayDay(at(2026, 3, 16)), "Physics", "Maths",
                           SchoolCalendar::displayDay(at(2026, 3, 5)), "未排课"}))
        << "records within a day keep the list's order";
    support::grabToPng(&history, QStringLiteral("history-month"));

    clickDay(calendar, 16);
    EXPECT_FALSE(history.browser().showAllHistory());
    // The order turns round against the list of all days: there Physics (12:00) stands above Maths
    // (9:00) because the newest comes first, here the morning half comes before the afternoon.
    EXPECT_EQ(rows(history.list()), QStringList({"上午", "Maths", "下午", "Physics"}));
    EXPECT_EQ(history.dayToggle()->text(), QString::fromUtf8("显示全部日期"));
    clickDay(calendar, 5);
    // A half without records keeps its header and gets a line of its own, so a picked day has both
    // headers even when one record is all it holds.
    EXPECT_EQ(rows(history.list()), QStringList({"上午", "未排课", "下午", "无记录"}));
    EXPECT_EQ(history.placeholderTitle()->text(), QString::fromUtf8("选择一条记录"));

    // Turning the page to April first makes the check on the title below mean something: "Today"
    // has to bring back the shown month as well as the selected date.
    calendar->shift(1);
    EXPECT_EQ(calendar->titleLabel()->text(), QString::fromUtf8("2026 年 4 月"));
    QTest::mouseClick(calendar->todayButton(), Qt::LeftButton);
    EXPECT_EQ(history.browser().selectedDate(), at(2026, 3, 18, 10));
    EXPECT_EQ(calendar->titleLabel()->text(), QString::fromUtf8("2026 年 3 月"));
}

TEST_F(HistoryPageTest, TheDaySummaryNamesTheDayAndTheLeftColumnKeepsItsWidths) {
    HistoryPage& history = open();
    // Nothing has been clicked yet, so the button names the 18th, the calendar's initial
    // selection, even though the list still shows all days.
    EXPECT_EQ(history.daySummaryButton()->toolTip(),
              QString::fromUtf8("汇总日历选中的 ") + SchoolCalendar::displayDay(at(2026, 3, 18)));
    clickDay(history.calendar(), 16);
    EXPECT_EQ(history.daySummaryButton()->toolTip(),
              QString::fromUtf8("汇总日历选中的 ") + SchoolCalendar::displayDay(at(2026, 3, 16)));
    QWidget* left = history.calendar()->parentWidget();
    EXPECT_EQ(left->minimumWidth(), 190);
    EXPECT_EQ(left->maximumWidth(), 220);
    EXPECT_EQ(left->width(), 205);
}

// The days of the painted grid as assistive technology reads them, and the keyboard.
TEST_F(HistoryPageTest, TheCalendarsDaysAreAccessibleAndReachedByTheKeyboard) {
    HistoryPage& history = open();
    history.activateWindow();
    // QApplication::focusWidget() answers only for the active window. Without this wait the Tab
    // and focus checks below would depend on how quickly the window system activates the page.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&history));
    MonthGrid* grid = history.calendar()->grid();
    QAccessibleInterface* days = QAccessible::queryAccessibleInterface(grid);
    ASSERT_TRUE(days);
    ASSERT_EQ(days->childCount(), 31);
    // Children count from 0 and days from 1, so the 16th is child 15. The numeric child() calls in
    // the rest of this test follow the same shift.
    const auto name = [&](int day) { return days->child(day - 1)->text(QAccessible::Name); };
    // Captures `days` by reference, on purpose for what follows: once the pointer is fetched again
    // for April, the same lambda reads April's days.
    const auto selected = [&] {
        QList<int> found;
        for (int i = 0; i < days->childCount(); ++i)
            if (days->child(i)->state().selected)
                found.append(i + 1);
        return found;
    };
    struct Day {
        int day;
        QString name;
    };
    // The suffix marks a day that has records and is there once however many there are: the 16th
    // has two. The 17th and the 18th have none and are named by their date alone.
    const QString recorded = QString::fromUtf8("，有记录");
    for (const Day& d : {Day{5, SchoolCalendar::displayDay(at(2026, 3, 5)) + recorded},
                         Day{16, SchoolCalendar::displayDay(at(2026, 3, 16)) + recorded},
                         Day{17, SchoolCalendar::displayDay(at(2026, 3, 17))},
                         Day{18, SchoolCalendar::displayDay(at(2026, 3, 18))}})
        EXPECT_EQ(name(d.day), d.name) << d.day;
    EXPECT_EQ(days->child(0)->role(), QAccessible::Button);
    EXPECT_EQ(selected(), QList<int>{18});
    // Accessible rectangles and childAt both use screen coordinates, so the center of the 16th
    // must lead back to the same child. This is how a tool finds the day under the pointer.
    EXPECT_EQ(
        days->childAt(days->child(15)->rect().center().x(), days->child(15)->rect().center().y()),
        days->child(15));

    // Tab from the month arrows reaches the grid, on the selected day.
    history.calendar()->nextButton()->setFocus(Qt::OtherFocusReason);
    // The key goes to whichever widget holds the focus, here the next-month arrow, so the test
    // follows the real tab order instead of handing the focus to the grid.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), grid);
    EXPECT_TRUE(days->child(17)->state().focused);

    // The arrows move the focus, the selection stays until Enter or Space chooses.
    QTest::keyClick(grid, Qt::Key_Left);
    QTest::keyClick(grid, Qt::Key_Up);
    // Left goes from the 18th to the 17th and Up takes a week off, which gives the 10th, or child
    // 9. The two checks after it show that neither the selection nor the list has followed.
    EXPECT_TRUE(days->child(9)->state().focused);
    EXPECT_EQ(selected(), QList<int>{18});
    EXPECT_TRUE(history.browser().showAllHistory());
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(history.browser().selectedDate(), at(2026, 3, 10));
    EXPECT_FALSE(history.browser().showAllHistory());
    EXPECT_EQ(selected(), QList<int>{10});

    // Past the month's last day the grid turns to the next month; Space chooses there.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(grid, Qt::Key_Down);
    // From the 10th the four presses reach the 17th, the 24th, the 31st and then 7 April, so only
    // the last one crosses the end of the month.
    EXPECT_EQ(history.calendar()->titleLabel()->text(), QString::fromUtf8("2026 年 4 月"));
    // The grid now stands for another month with 30 days, so its interface is asked for again
    // before its children are read.
    days = QAccessible::queryAccessibleInterface(grid);
    EXPECT_EQ(days->childCount(), 30);
    EXPECT_TRUE(days->child(6)->state().focused); // four weeks after 10 March
    // The chosen date is still 10 March, which is not among April's days, so no child may report
    // itself as selected, not even the 10th.
    EXPECT_TRUE(selected().isEmpty());
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(history.browser().selectedDate(), at(2026, 4, 7));

    // A screen reader's press picks the day as a click does.
    QAccessibleActionInterface* press = days->child(0)->actionInterface();
    ASSERT_TRUE(press);
    press->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(history.browser().selectedDate(), at(2026, 4, 1));
    support::grabToPng(&history, QStringLiteral("history-calendar-keyboard"));
}

TEST_F(HistoryPageTest, RecentlyDeletedAndBackWithItsDeletionLine) {
    HistoryPage& history = open();
    selectRow(history.list(), physics);
    RecordDetail* detail = history.detail();
    ASSERT_TRUE(detail->isVisible());
    EXPECT_EQ(detail->nameLabel()->text(), QStringLiteral("Physics"));
    // The clock moves before the record is deleted, so the deletion line further down has a known
    // time to show: 14:07, the moment of the deletion.
    clock->setNow(at(2026, 3, 18, 14, 7));
    detail->trashAction()->trigger();
    EXPECT_FALSE(history.browser().selectedLesson());
    EXPECT_FALSE(rows(history.list()).contains("Physics"));
    // Deleting keeps the record's file and marks it with a "deletedAt" key. Restoring must take
    // the key itself out again, which is checked by the same search near the end.
    EXPECT_TRUE(bytesOf(fileOf(physics)).contains("\"deletedAt\""));

    QTest::mouseClick(history.trashButton(), Qt::LeftButton);
    EXPECT_EQ(history.titleLabel()->text(), QString::fromUtf8("最近删除"));
    EXPECT_FALSE(history.calendar()->isVisible());
    EXPECT_EQ(rows(history.list()), QStringList({"Physics"}));
    selectRow(history.list(), physics);
    EXPECT_EQ(detail->deletionLabel()->text(),
              QString::fromUtf8("删除于 2026 年 3 月 18 日 14:07"));
    // A deleted record offers only its restoration: the button to continue it and the menu with
    // rename and delete are hidden as long as it is shown here.
    EXPECT_TRUE(detail->restoreButton()->isVisible());
    EXPECT_FALSE(detail->continueButton()->isVisible());
    EXPECT_FALSE(detail->menuButton()->isVisible());
    QCoreApplication::processEvents();
    support::grabToPng(&history, QStringLiteral("history-recently-deleted"));

    QTest::mouseClick(detail->restoreButton(), Qt::LeftButton);
    EXPECT_EQ(history.placeholderTitle()->text(), QString::fromUtf8("没有已删除记录"));
    EXPECT_FALSE(bytesOf(fileOf(physics)).contains("\"deletedAt\""));
    // Restoring leaves the page in the recently deleted list, now empty. The same button that
    // opened that list leads back to the history, where the record is listed again.
    QTest::mouseClick(history.trashButton(), Qt::LeftButton);
    EXPECT_TRUE(rows(history.list()).contains("Physics"));
}

TEST_F(HistoryPageTest, TheUnreadableRecordsLineStaysUntilAReloadAndASaveErrorHasItsOwn) {
    const QString broken = folder() + QStringLiteral("/broken.json");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    file.close();
    model->store().reload();
    HistoryPage& history = open();
    const QString unreadable = QString::fromUtf8("有 1 条历史记录无法读取，原文件仍在本机。");
    EXPECT_EQ(history.messageLine()->text(), unreadable);
    EXPECT_FALSE(history.saveLine()->isVisible());

    // A caption filed, a rename: good writes leave the line of the load alone.
    Lesson more = maths;
    more.captions.append(line(QStringLiteral("Next, decimals."),
                              QString::fromUtf8("接下来是小数。"), at(2026, 3, 16, 9, 3)));
    model->store().save(more);
    EXPECT_TRUE(model->saveError().isEmpty());
    ASSERT_TRUE(model->store().renameLesson(physics, QStringLiteral("Forces")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(history.messageLine()->isVisible());
    EXPECT_EQ(history.messageLine()->text(), unreadable);
    EXPECT_FALSE(history.saveLine()->isVisible());

    // A failed write shows on a line of its own, and goes with the next good write.
    Lesson blocked;
    blocked.id = QUuid::createUuid();
    blocked.date = at(2026, 3, 17, 9);
    // A folder at that path makes the write fail whatever the user's permissions are, which a
    // read-only file would not do for an administrator.
    ASSERT_TRUE(QDir().mkpath(fileOf(blocked))); // a folder where its file would go
    model->store().save(blocked);
    QCoreApplication::processEvents();
    EXPECT_EQ(history.messageLine()->text(), unreadable);
    EXPECT_TRUE(history.saveLine()->isVisible());
    EXPECT_TRUE(history.saveLine()->text().startsWith(QString::fromUtf8("保存失败：")))
        << history.saveLine()->text().toStdString();
    // The good write is of a different record from the one that failed: the save line tells how
    // the latest write went, not which records are still unsaved.
    model->store().save(more);
    QCoreApplication::processEvents();
    EXPECT_FALSE(history.saveLine()->isVisible());
    EXPECT_TRUE(history.messageLine()->isVisible());

    // Only a load that reads every file clears it.
    ASSERT_TRUE(QFile::remove(broken));
    // The folder standing in for a record's file goes too, so that nothing left over from the
    // failed save is there when the reload reads the records.
    ASSERT_TRUE(QDir().rmdir(fileOf(blocked)));
    QTest::mouseClick(history.reloadButton(), Qt::LeftButton);
    EXPECT_TRUE(support::waitFor([&] { return !history.messageLine()->isVisible(); }));
    EXPECT_FALSE(history.saveLine()->isVisible());
}

TEST_F(HistoryPageTest, RenameTrimsAndWritesOnlyThatRecord) {
    HistoryPage& history = open();
    // Taken before the rename so that the comparison below is byte for byte: renaming one record
    // must not rewrite its neighbor.
    const QByteArray mathsBefore = bytesOf(fileOf(maths));
    selectRow(history.list(), unscheduled);
    RecordDetail* detail = history.detail();
    EXPECT_EQ(detail->nameLabel()->toolTip(), QString::fromUtf8("未排课"));
    detail->renameAction()->trigger();
    RecordRenameEditor* editor = history.renameEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->field()->text(), QString::fromUtf8("未排课"));
    // Spaces alone trim to an empty name, so saving is not offered. The next text trims to
    // "Chemistry", losing the blanks in front and the blank and line break behind.
    editor->field()->setText(QStringLiteral("   "));
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    editor->field()->setText(QStringLiteral("  Chemistry \n"));
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(support::waitFor([&] { return !history.renameEditor(); }));
    EXPECT_TRUE(bytesOf(fileOf(unscheduled)).contains("\"name\":\"Chemistry\""));
    EXPECT_EQ(bytesOf(fileOf(maths)), mathsBefore);
    EXPECT_EQ(detail->nameLabel()->text(), QStringLiteral("Chemistry"));

    // A record whose file went away: the failure stays in the sheet, which stays open.
    ASSERT_TRUE(QFile::remove(fileOf(maths)));
    selectRow(history.list(), maths);
    detail->renameAction()->trigger();
    editor = history.renameEditor();
    ASSERT_TRUE(editor);
    editor->field()->setText(QStringLiteral("Algebra"));
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    // Has to be an ASSERT: `editor` is used again below, and it would point at a sheet that is
    // gone if the failed rename had closed it.
    ASSERT_TRUE(history.renameEditor());
    EXPECT_TRUE(editor->errorLine()->isVisible());
    EXPECT_TRUE(editor->errorLine()->text().startsWith(QString::fromUtf8("无法重命名：")));
    editor->reject();
}

TEST_F(HistoryPageTest, TranscriptInBubblesAndFullTextWithCopyAndExport) {
    HistoryPage& history = open();
    selectRow(history.list(), maths);
    RecordDetail* detail = history.detail();
    TranscriptActions* bar = detail->actions();
    EXPECT_EQ(detail->transcript()->rowCount(), 3);
    EXPECT_FALSE(bar->copyButton()->isVisible()) << "bubbles: layout picker only";
    EXPECT_TRUE(bar->text().isEmpty());
    support::grabToPng(&history, QStringLiteral("history-record-bubbles"));

    QTest::mouseClick(bar->fullButton(), Qt::LeftButton);
    EXPECT_EQ(Preferences::read(store, Preferences::transcriptLayout), TranscriptLayout::full);
    const QString translated =
        TranscriptText::paragraph(maths.captions, maths.direction, TranscriptLanguage::translated);
    EXPECT_EQ(bar->text(), translated);
    EXPECT_TRUE(bar->copyButton()->isVisible());
    EXPECT_EQ(bar->fileName(), QString::fromUtf8("Maths · 译文"));
    QTest::mouseClick(bar->copyButton(), Qt::LeftButton);
    EXPECT_EQ(desktop.clipboard->text(), translated);

    bar->languagePicker()->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it to stand for that choice.
    emit bar->languagePicker()->activated(1);
    EXPECT_EQ(Preferences::read(store, Preferences::transcriptLanguage),
              TranscriptLanguage::original);
    const QString original =
        TranscriptText::paragraph(maths.captions, maths.direction, TranscriptLanguage::original);
    EXPECT_EQ(bar->text(), original);
    EXPECT_EQ(bar->fileName(), QString::fromUtf8("Maths · 原文"));
    support::grabToPng(&history, QStringLiteral("history-record-full-text"));

    // Export: the proposed name, then the UTF-8 bytes of the shown text.
    const QString path = home.path() + QStringLiteral("/export.txt");
    // The answer the file dialog will give has to be set before the export is asked for. Each
    // later export in this test sets its own: a bad path, a cancel (nullopt), then the good path
    // again.
    desktop.files->answers = {path};
    QTest::mouseClick(bar->exportButton(), Qt::LeftButton);
    ASSERT_EQ(desktop.files->requests.size(), 1);
    EXPECT_EQ(desktop.files->requests[0].proposedName, QString::fromUtf8("Maths · 原文.txt"));
    EXPECT_EQ(bytesOf(path), original.toUtf8());
    EXPECT_FALSE(bar->exportError()->isVisible());
    // A write into a folder that does not exist fails with a red line; a cancel says nothing;
    // the next good export clears it.
    desktop.files->answers = {home.path() + QStringLiteral("/missing/x.txt")};
    bar->exportText();
    EXPECT_TRUE(bar->exportError()->isVisible());
    EXPECT_TRUE(bar->exportError()->text().startsWith(QString::fromUtf8("导出失败：")));
    desktop.files->answers = {std::nullopt};
    bar->exportText();
    // Still visible from the failed export before: a cancel neither adds an error nor takes the
    // old one away.
    EXPECT_TRUE(bar->exportError()->isVisible());
    desktop.files->answers = {path};
    bar->exportText();
    EXPECT_FALSE(bar->exportError()->isVisible());
}

// An export onto a full disk says so with the system's reason and keeps the earlier export;
// the red line goes when the bar shows another record.
TEST_F(HistoryPageTest, AnExportOntoAFullDiskFailsAloudUntilAnotherRecordIsShown) {
    support::SmallDisk disk(256 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small file system here";
    // Written before the page opens so that it starts in the full text layout. In bubbles the bar
    // has no text to export.
    Preferences::write(store, Preferences::transcriptLayout, TranscriptLayout::full);
    HistoryPage& history = open();
    selectRow(history.list(), maths);
    TranscriptActions* bar = history.detail()->actions();
    const QString path = disk.path() + QStringLiteral("/export.txt");
    // The first export runs while there is still room and leaves the file that the failed one must
    // not harm. Only after that is the disk filled.
    desktop.files->answers = {path};
    bar->exportText();
    const QByteArray earlier = bytesOf(path);
    ASSERT_FALSE(earlier.isEmpty());
    disk.fill();

    desktop.files->answers = {path};
    bar->exportText();
    EXPECT_TRUE(bar->exportError()->isVisible());
    EXPECT_EQ(bar->exportError()->text(),
              QString::fromUtf8("导出失败：无法保存文件：磁盘空间不足（No space left on device）"));
    // Opening the file and overwriting it in place would have emptied it before the lack of space
    // showed. Equal bytes mean the old content stays until the new is fully written.
    EXPECT_EQ(bytesOf(path), earlier);
    support::grabToPng(&history, QStringLiteral("history-export-full-disk"));

    selectRow(history.list(), physics);
    EXPECT_FALSE(bar->exportError()->isVisible()) << "another record, a fresh bar";
    selectRow(history.list(), maths);
    EXPECT_FALSE(bar->exportError()->isVisible());
}

// A long record measures the rows near the view only, and the rows it shows never overlap
// or leave gaps, wherever the user scrolls.
TEST_F(HistoryPageTest, ALongRecordBuildsOnlyTheRowsInViewWithoutGaps) {
    // The English text is repeated one to seven times by turns (caption 0 once, caption 6 seven
    // times, caption 7 once again), so row heights differ and cannot be guessed from one another.
    QList<Caption> captions;
    for (int i = 0; i < 1500; ++i)
        captions.append(line(QStringLiteral("Sentence %1 ").arg(i).repeated(1 + i % 7),
                             QString::fromUtf8("第%1句。").arg(i),
                             at(2026, 3, 17, 9).addingSeconds(i)));
    const Lesson longOne = write(QStringLiteral("Long"), at(2026, 3, 17, 9), captions);
    model->store().reload();
    HistoryPage& history = open();
    history.browser().select(longOne.id);
    QCoreApplication::processEvents();
    TranscriptViewport* viewport = history.detail()->transcript()->viewport();
    // The jumps go down, to the very end and back up, so rows are also built above ones already
    // seen. The maximum is read anew for each jump, as it can change while rows are measured.
    for (double position : {0.0, 0.37, 1.0, 0.5}) {
        QScrollBar* bar = viewport->verticalScrollBar();
        bar->setValue(int(bar->maximum() * position));
        QCoreApplication::processEvents();
        const auto range = viewport->builtRange();
        ASSERT_TRUE(range);
        EXPECT_LT(range->second - range->first, 200) << position;
        // range->second is the last built row itself, not one past it, since the loop reads row +
        // 1 up to it. QRect::bottom() is the last pixel inside a row, so one more must be the next
        // row's top.
        for (int row = range->first; row < range->second; ++row)
            EXPECT_EQ(viewport->rowWidget(row)->geometry().bottom() + 1,
                      viewport->rowWidget(row + 1)->geometry().top())
                << "row " << row << " at " << position;
    }
}

TEST_F(HistoryPageTest, ShowOriginalAndPendingStart) {
    HistoryPage& history = open();
    // One call picks the record's day, selects the record and turns the transcript to the original
    // text in full, whatever the page showed before.
    history.showOriginal(physics);
    EXPECT_EQ(history.browser().selectedLesson(), physics.id);
    EXPECT_EQ(rows(history.list()), QStringList({"上午", "Maths", "下午", "Physics"}));
    EXPECT_EQ(history.detail()->actions()->text(),
              TranscriptText::paragraph(physics.captions, physics.direction,
                                        TranscriptLanguage::original));
    QTest::mouseClick(history.detail()->continueButton(), Qt::LeftButton);
    ASSERT_EQ(continued.size(), 1);
    EXPECT_EQ(continued[0].id, physics.id);

    pending = true;
    history.refreshControls();
    EXPECT_FALSE(history.detail()->continueButton()->isEnabled());
    EXPECT_FALSE(history.detail()->renameAction()->isEnabled());
    EXPECT_FALSE(history.detail()->trashAction()->isEnabled());
    EXPECT_FALSE(history.reloadButton()->isEnabled());
    // Expanding only changes the view, so it stays available while a start is pending, unlike the
    // actions above that would change or reload records.
    EXPECT_TRUE(history.detail()->expandButton()->isEnabled());
    QTest::mouseClick(history.detail()->expandButton(), Qt::LeftButton);
    EXPECT_TRUE(history.browser().historyExpanded());
    EXPECT_FALSE(history.list()->isVisible());
}

} // namespace
} // namespace parvane::testing

namespace parvane::testing {
namespace {

// A workspace without records lists one line that says so instead of a blank list, in the
// every-day list and in each half of a picked day.
TEST_F(HistoryFixture, AHistoryWithoutRecordsSaysSo) {
    // Built on HistoryFixture itself, not on HistoryPageTest, whose SetUp would write three
    // records.
    HistoryPage& history = open();
    ASSERT_TRUE(history.browser().showAllHistory());
    EXPECT_EQ(rows(history.list()), QStringList({"无记录"}));
    history.browser().pickDay(at(2026, 3, 18));
    EXPECT_EQ(rows(history.list()), QStringList({"上午", "无记录", "下午", "无记录"}));
    support::grabToPng(&history, QStringLiteral("history-without-records"));
}

// The calendar's header holds the month's whole title beside "Today" and the two arrows at
// the narrowest width of the left column, in every language and for every month: the English
// month name is not cut to "December 202".
TEST_F(HistoryPageTest, TheMonthTitleIsWholeAtTheNarrowestColumn) {
    // Hides the fixture's member of the same name. The calendar below is built on its own, without
    // a page or context that could hand it another store.
    Defaults store = AccountWorkspace::defaults();
    for (InterfaceLanguage language : allInterfaceLanguages) {
        Preferences::write(store, Preferences::interfaceLanguage, language);
        QWidget column;
        column.setFixedSize(190, 300);
        auto* layout = new QVBoxLayout(&column);
        layout->setContentsMargins(0, 0, 0, 0);
        // A new calendar for each language. The layout gives it to `column` as a child, so it is
        // deleted with the column at the end of each round.
        auto& calendar = *new HistoryCalendar;
        layout->addWidget(&calendar);
        column.show();
        // Takes the first label found inside the calendar for the title, so a label added ahead of
        // it would be measured instead.
        auto* title = calendar.findChildren<QLabel*>().value(0);
        ASSERT_TRUE(title);
        for (int month = 1; month <= 12; ++month) {
            calendar.setSelection(at(2026, month, 10, 12, 0));
            QApplication::processEvents();
            EXPECT_GE(title->width(), title->sizeHint().width())
                << title->text().toStdString() << " is cut at 190 points";
            for (QToolButton* button : calendar.findChildren<QToolButton*>())
                EXPECT_GE(button->width(), button->sizeHint().width())
                    << button->text().toStdString() << " in " << title->text().toStdString();
        }
        if (language == InterfaceLanguage::english)
            parvane::support::grabToPng(&column, QStringLiteral("history-calendar-english"));
    }
    // The setting outlasts this test, and the other tests compare with Chinese text, so the
    // language is put back.
    Preferences::write(store, Preferences::interfaceLanguage, InterfaceLanguage::simplified);
}

} // namespace
} // namespace parvane::testing
