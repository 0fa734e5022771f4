// The timetable page and its period editor as a person uses them, the CSV import through the
// file dialog, and the captions of a session filed into the stored periods across a change to
// summer time.
#include "pages/timetable/TimetablePage.h"

#include "../history/HistoryFixture.h"
#include "engine/SessionRequest.h"
#include "pages/timetable/PeriodEditor.h"
#include "records/PeriodRules.h"
#include "records/WeeklyTimetable.h"
#include "support/Screenshot.h"
#include "workspace/Preferences.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <gtest/gtest.h>

namespace parvane::testing {
namespace {

// The page reads `pending` through a callback that captures the fixture, so a test can flip the
// flag after the page is built. The page is held in this derived class and is therefore destroyed
// before the base fixture and the store it refers to.
class TimetablePageTest : public HistoryFixture {
protected:
    // Builds a new page over the store, so a test that needs stored data must write it before this
    // call. The page is shown and events are run because isVisible() on a child holds only once
    // its window is shown. A further call destroys the earlier page, and references to it with it.
    TimetablePage& openTimetable() {
        timetable = std::make_unique<TimetablePage>(store, [this] { return pending; });
        timetable->resize(760, 620);
        timetable->show();
        QCoreApplication::processEvents();
        return *timetable;
    }
    // Writes the bytes unchanged, so a byte order mark or CRLF reaches the importer as given. The
    // path is the same for each call and the file is truncated, so a path returned earlier then
    // names the newer content. Leaving the function closes the file, which flushes it before the
    // page reads it.
    QString csv(const QByteArray& bytes) {
        const QString path = home.path() + QStringLiteral("/week.csv");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }
    std::unique_ptr<TimetablePage> timetable;
};

TEST_F(TimetablePageTest, EmptyThenAWeekAddedThroughTheEditor) {
    TimetablePage& page = openTimetable();
    EXPECT_TRUE(page.placeholder()->isVisible());
    EXPECT_TRUE(page.importButton()->isEnabled());
    EXPECT_TRUE(page.subtitle()->text().contains(QString::fromUtf8(SchoolCalendar::zone().id())));
    EXPECT_TRUE(page.subtitle()->text().endsWith(QString::fromUtf8("）")));

    QTest::mouseClick(page.addButton(), Qt::LeftButton);
    PeriodEditor* editor = page.editor();
    ASSERT_TRUE(editor);
    EXPECT_FALSE(editor->saveButton()->isEnabled()) << "no course name yet";
    EXPECT_FALSE(editor->invalidLine()->isVisible());
    // Weekdays are stored with 1 for Sunday and 2 for Monday, while the picker lists Monday first.
    // A row index is therefore not a weekday number: row 0 carries 2 and row 6 carries 1.
    EXPECT_EQ(editor->weekdayPicker()->itemData(0).toInt(), 2) << "Monday first";
    EXPECT_EQ(editor->weekdayPicker()->itemData(6).toInt(), 1) << "Sunday last";
    // The spaces around the name are typed on purpose: the stored title below is "Maths" without
    // them.
    QTest::keyClicks(editor->titleField(), QStringLiteral("  Maths "));
    EXPECT_TRUE(editor->saveButton()->isEnabled());
    // The start picker is left at its default of 09:00, so this end makes a period of no length,
    // which is refused just as one that ends early.
    editor->endPicker()->setTime(QTime(9, 0));
    EXPECT_TRUE(editor->invalidLine()->isVisible()) << "end equal to start";
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    editor->endPicker()->setTime(QTime(8, 30));
    EXPECT_TRUE(editor->invalidLine()->isVisible()) << "end before start";
    editor->endPicker()->setTime(QTime(9, 50));
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    // Runs the event loop for a moment so that work queued by the save is done before the schedule
    // is read.
    QTest::qWait(10);
    QList<Period> stored = page.model().schedule();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].title, QStringLiteral("Maths"));
    EXPECT_EQ(stored[0].weekday, 2);
    // Times are minutes after midnight: 09:00 is 9 × 60 = 540, and 09:50 is 540 + 50 = 590.
    EXPECT_EQ(stored[0].from, 540);
    EXPECT_EQ(stored[0].to, 590);

    // A second period that meets the first is refused until it moves to another day.
    QTest::mouseClick(page.addButton(), Qt::LeftButton);
    editor = page.editor();
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor->titleField(), QStringLiteral("Physics"));
    // On Monday 09:30 (570) lies before the first period's end at 590, so the two overlap and the
    // editor refuses the entry.
    editor->startPicker()->setTime(QTime(9, 30));
    editor->endPicker()->setTime(QTime(10, 20));
    EXPECT_TRUE(editor->invalidLine()->isVisible());
    // A start of 590 equals the first period's end. The end minute does not belong to a period, so
    // this clears the refusal while the day is still Monday.
    editor->startPicker()->setTime(QTime(9, 50));
    EXPECT_FALSE(editor->invalidLine()->isVisible()) << "touching ends do not overlap";
    editor->weekdayPicker()->setCurrentIndex(6);
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    QTest::qWait(10);
    stored = page.model().schedule();
    ASSERT_EQ(stored.size(), 2);
    // The schedule is ordered by weekday number and not by when a period was added, so Sunday (1)
    // comes before Monday (2).
    EXPECT_EQ(stored[0].weekday, 1) << "Sunday, saved first";
    EXPECT_EQ(stored[0].from, 590);

    // Cancelling stores nothing.
    QTest::mouseClick(page.addButton(), Qt::LeftButton);
    ASSERT_TRUE(page.editor());
    page.editor()->reject();
    QTest::qWait(10);
    EXPECT_EQ(page.model().schedule(), stored);
    // Rejecting the editor must also end the edit in the model, or the model would still hold a
    // half-entered period.
    EXPECT_FALSE(page.model().editingPeriod());

    // Stores directly through the model, with the two periods of weekday 3 given later one first.
    // They run 600 to 650 and 480 to 530, so nothing overlaps and the store succeeds.
    ASSERT_TRUE(page.model().storeSchedule(
        stored + QList<Period>{Period::make(QString::fromUtf8("英语"), 3, 600, 650),
                               Period::make(QString::fromUtf8("化学"), 3, 480, 530),
                               Period::make(QString::fromUtf8("美术"), 6, 840, 930)}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(page.listArea()->isVisible());
    support::grabToPng(&page, QStringLiteral("timetable-week"));

    // Changing the flag does not notify the page, so refreshControls() has to follow before the
    // buttons are checked.
    pending = true;
    page.refreshControls();
    EXPECT_FALSE(page.importButton()->isEnabled());
    EXPECT_FALSE(page.addButton()->isEnabled());
    for (QPushButton* button : page.editButtons() + page.removeButtons())
        EXPECT_FALSE(button->isEnabled());
    pending = false;
    page.refreshControls();
    const int before = int(page.model().schedule().size());
    // Removal takes effect within the click: the count is read straight after it, with no editor
    // and no wait for events.
    QTest::mouseClick(page.removeButtons().first(), Qt::LeftButton);
    EXPECT_EQ(page.model().schedule().size(), before - 1);
}

TEST_F(TimetablePageTest, ImportThroughTheFileDialog) {
    TimetablePage& page = openTimetable();
    // An empty answer stands for a dialog the user closed without choosing a file.
    desktop.files->answers = {std::nullopt};
    QTest::mouseClick(page.importButton(), Qt::LeftButton);
    EXPECT_FALSE(page.errorLine()->isVisible()) << "a cancelled dialog reports nothing";

    desktop.files->answers = {
        csv("星期,开始,结束,课程\r\n周一,09:00,09:50,数学\r\n\r\n周二,9:00,8:00,物理\r\n")};
    QTest::mouseClick(page.importButton(), Qt::LeftButton);
    EXPECT_TRUE(page.errorLine()->isVisible());
    EXPECT_EQ(page.errorLine()->text(),
              QString::fromUtf8("第 4 行格式不正确或与已有时段重叠。课表未改动。"));
    // An import is all or nothing: the valid Monday line is dropped along with the bad one, and no
    // value is written to the store.
    EXPECT_TRUE(page.model().schedule().isEmpty());
    EXPECT_FALSE(store.data(Preferences::weeklyTimetable.name()));
    support::grabToPng(&page, QStringLiteral("timetable-import-error"));

    // This file starts with a UTF-8 byte order mark and uses bare LF line ends. The mark must not
    // stop the header from being recognised, and a good import also clears the earlier error.
    desktop.files->answers = {
        csv("\xEF\xBB\xBF星期,开始,结束,课程\n周一,09:00,09:50,数学\n周二,08:00,08:45,物理\n")};
    QTest::mouseClick(page.importButton(), Qt::LeftButton);
    EXPECT_FALSE(page.errorLine()->isVisible());
    EXPECT_EQ(page.model().schedule().size(), 2);
    EXPECT_EQ(desktop.files->requests.last().nameFilters.size(), 2);
}

TEST_F(TimetablePageTest, UnreadableStoredTimetableWaitsForTheUsersConfirmation) {
    // The JSON itself is well formed, but the weekday is a name where a number is expected, so the
    // entry cannot be read as a period.
    const QByteArray malformed = R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":"x",)"
                                 R"("weekday":"Monday","from":540,"to":590}])";
    ASSERT_TRUE(Preferences::write(store, Preferences::weeklyTimetable, malformed));
    TimetablePage& page = openTimetable();
    EXPECT_TRUE(page.errorLine()->isVisible());
    EXPECT_TRUE(page.replaceButton()->isVisible());
    EXPECT_TRUE(page.placeholder()->isVisible());
    QTest::mouseClick(page.addButton(), Qt::LeftButton);
    ASSERT_TRUE(page.editor());
    QTest::keyClicks(page.editor()->titleField(), QStringLiteral("Maths"));
    QTest::mouseClick(page.editor()->saveButton(), Qt::LeftButton);
    QTest::qWait(10);
    // Saving a new period must leave the unreadable bytes exactly as they were until the user
    // agrees to replace them.
    EXPECT_EQ(store.data(Preferences::weeklyTimetable.name()), malformed);
    QTest::mouseClick(page.replaceButton(), Qt::LeftButton);
    EXPECT_FALSE(page.replaceButton()->isVisible());
    page.model().beginAdd();
    page.openEditor();
    ASSERT_TRUE(page.editor());
    QTest::keyClicks(page.editor()->titleField(), QStringLiteral("Maths"));
    QTest::mouseClick(page.editor()->saveButton(), Qt::LeftButton);
    QTest::qWait(10);
    EXPECT_EQ(page.model().schedule().size(), 1);
}

// The timetable stored here names the lessons of a session afterwards, also on the day the
// clocks go forward (29 March 2026 in London): the store's own rule files each caption.
TEST_F(TimetablePageTest, CaptionsFileIntoTheNewPeriodsAcrossAChangeToSummerTime) {
    TimetableModel timetable(store);
    // The text has no header line and uses English day names, which the importer accepts as well
    // as the Chinese ones.
    timetable.importText(QString::fromUtf8("sunday,01:30,03:30,Early\nsunday,09:00,09:50,Maths\n"
                                           "saturday,09:00,09:50,Art\n"));
    ASSERT_TRUE(timetable.scheduleError().isEmpty());
    const QList<Period> schedule = timetable.schedule();
    ASSERT_EQ(schedule.size(), 3);
    const QString label = QString::fromUtf8("英式英语 → 简体中文");
    // The times are wall-clock times. On 29 March 09:10 is minute 550, inside Maths (540 to 590),
    // although just 490 minutes have passed since midnight. A rule that counted elapsed minutes
    // would miss the lesson. At 09:55 Maths is over, so the caption goes to the name for
    // unscheduled time.
    const struct {
        Date time;
        const char* lesson;
    } cases[] = {
        {at(2026, 3, 28, 9, 10), "Art"},
        {at(2026, 3, 29, 9, 10), "Maths"},
        {at(2026, 3, 29, 9, 55), "未排课"},
        {at(2026, 3, 29, 3, 0), "Early"}, // after the skipped hour 01:00–02:00
    };
    for (const auto& c : cases) {
        Caption caption = line(QStringLiteral("Hello"), QString::fromUtf8("你好"), c.time);
        SessionRequest request;
        request.label = label;
        request.schedule = schedule;
        model->acceptCaption(caption, request);
        std::optional<Lesson> filed;
        // Finds the caption by its id across the stored lessons, so a caption filed under the
        // wrong lesson shows up as a wrong name.
        for (const Lesson& lesson : model->store().withCaptions(model->lessons()))
            for (const Caption& kept : lesson.captions)
                if (kept.id == caption.id)
                    filed = lesson;
        ASSERT_TRUE(filed) << c.lesson;
        EXPECT_EQ(filed->name, QString::fromUtf8(c.lesson));
    }
}

} // namespace
} // namespace parvane::testing
