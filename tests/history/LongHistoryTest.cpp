// A history of years of lessons: every record is listed, newest first under its day, the list
// scrolls to its oldest record, and picking a record far down keeps the list where it is; the
// first reading of such a folder shows how far it has come.
#include "HistoryFixture.h"
#include "pages/history/HistoryList.h"
#include "pages/history/RecordDetail.h"
#include "support/Wait.h"

#include <QLabel>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace parvane::testing {
namespace {

class LongHistory : public HistoryFixture {
protected:
    void SetUp() override {
        // Three lessons a day over 400 days, written as files (a store write syncs each one).
        const Date first = at(2025, 1, 6, 9);
        for (int i = 0; i < 1200; ++i) {
            Lesson lesson;
            lesson.id = QUuid::createUuid();
            lesson.date = first.addingSeconds((i / 3) * 86400.0 + (i % 3) * 7200.0);
            lesson.name =
                i % 2 ? QStringLiteral("Biology %1").arg(i) : QString::fromUtf8("生物 %1").arg(i);
            lesson.direction = QString::fromUtf8("英式英语 → 简体中文");
            QFile file(fileOf(lesson));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(lesson.encode());
            lessons.prepend(lesson); // newest first
        }
        model->store().reload();
        ASSERT_EQ(model->lessons().size(), 1200);
    }
    QList<Lesson> lessons;
};

TEST_F(LongHistory, EveryRecordIsListedAndAPickFarDownKeepsTheListsPlace) {
    HistoryPage& history = open();
    HistoryList* list = history.list();
    ASSERT_EQ(list->count(), 400 + 1200) << "one header a day and one row a record";
    QStringList shown;
    QString day;
    for (int i = 0; i < list->count(); ++i) {
        const QModelIndex row = list->model()->index(i, 0);
        if (row.data(HistoryList::kindRole).toInt() == HistoryList::header)
            day = row.data().toString();
        else
            shown.append(day + QLatin1Char(' ') + row.data().toString());
    }
    QStringList expected;
    for (const Lesson& lesson : std::as_const(lessons))
        expected.append(SchoolCalendar::displayDay(lesson.date) + QLatin1Char(' ') + lesson.name);
    EXPECT_EQ(shown, expected);

    QScrollBar* bar = list->verticalScrollBar();
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    const Lesson& oldest = lessons.last();
    const QRect last = list->visualRect(list->indexOf(oldest.id));
    EXPECT_TRUE(list->viewport()->rect().contains(last)) << "the oldest record is in view";
    const int end = bar->value();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, last.center());
    QCoreApplication::processEvents();
    ASSERT_EQ(history.browser().selectedLesson(), oldest.id);
    EXPECT_TRUE(history.detail()->isVisible());
    EXPECT_EQ(bar->value(), end) << "the list stays where it was";
    EXPECT_EQ(list->selectionModel()->selectedIndexes(),
              QModelIndexList({list->indexOf(oldest.id)}));
}

// The first start over a folder of lessons the index does not know: the page is drawn at once
// with a line that tells how far the reading has come and the list fills when it is done, with
// the damaged file named on the unreadable line.
TEST_F(HistoryFixture, AFirstReadingOfManyLessonsShowsItsProgressAndThenEveryRecord) {
    for (int i = 0; i < 300; ++i) {
        Lesson lesson;
        lesson.id = QUuid::createUuid();
        lesson.date = at(2025, 9, 1, 9).addingSeconds(i * 3600.0);
        lesson.name = QStringLiteral("Chemistry %1").arg(i);
        lesson.direction = QString::fromUtf8("英式英语 → 简体中文");
        QFile file(fileOf(lesson));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lesson.encode());
    }
    QFile broken(folder() + QStringLiteral("/broken.json"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("{\"id\":");
    broken.close();
    QFile::remove(folder() + QStringLiteral("/.lessons.index"));
    model = std::make_unique<CaptionModel>(folder(), std::nullopt,
                                           std::make_shared<support::NullCapture>(),
                                           std::make_shared<support::SilentReader>());
    ASSERT_TRUE(model->store().loading());

    HistoryContext context;
    context.model = model.get();
    context.store = store;
    HistoryPage history(context);
    EXPECT_TRUE(history.progressLine()->isVisibleTo(&history));
    EXPECT_EQ(history.progressLine()->text(), QString::fromUtf8("正在读取记录 0 / 301"));
    EXPECT_EQ(history.list()->count(), 0);
    history.resize(960, 680);
    history.show();
    ASSERT_TRUE(support::waitFor([&] { return !model->store().loading(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(history.progressLine()->isVisible());
    EXPECT_EQ(history.list()->count(), 300 + 13) << "300 records over 13 days";
    EXPECT_EQ(history.messageLine()->text(),
              QString::fromUtf8("有 1 条历史记录无法读取，原文件仍在本机。"));
}

} // namespace
} // namespace parvane::testing
