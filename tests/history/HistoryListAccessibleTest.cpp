// The history list as a screen reader reads it: the rows on screen, not one object per record,
// each named by its text; scrolling brings other rows, the objects of rows that left the screen
// go, and focus, selection, a press and the menu act on the rows a person sees.
#include "HistoryFixture.h"
#include "pages/history/HistoryList.h"
#include "pages/history/HistoryRowModel.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace parvane::testing {
namespace {

class HistoryListAccess : public HistoryFixture {
protected:
    void SetUp() override {
        // Forty lessons over eight days, far more rows than the list shows at once.
        for (int i = 0; i < 40; ++i)
            write(QStringLiteral("Lesson %1").arg(i), at(2026, 3, 2 + i / 5, 8 + i % 5));
    }

    // The row texts the list shows at rows [first, first + count).
    QStringList texts(HistoryList* list, int first, int count) const {
        QStringList shown;
        for (int row = first; row < first + count; ++row)
            shown.append(list->model()->index(row, 0).data().toString());
        return shown;
    }
    static QStringList childNames(QAccessibleInterface* list) {
        QStringList names;
        for (int i = 0; i < list->childCount(); ++i)
            names.append(list->child(i)->text(QAccessible::Name));
        return names;
    }
    // The row on screen that a screen reader reads as this name.
    static QAccessibleInterface* childNamed(QAccessibleInterface* list, const QString& name) {
        for (int i = 0; i < list->childCount(); ++i)
            if (list->child(i)->text(QAccessible::Name) == name)
                return list->child(i);
        return nullptr;
    }
};

TEST_F(HistoryListAccess, AScreenReaderReadsTheRowsOnScreenAndTheOthersAsTheyScrollIntoView) {
    HistoryList* list = open().list();
    ASSERT_EQ(list->count(), 40 + 8) << "a header a day and a row a record";
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(list);
    ASSERT_EQ(access->role(), QAccessible::List);

    const auto [first, count] = list->shownRows();
    EXPECT_EQ(first, 0);
    ASSERT_GT(count, 2);
    ASSERT_LT(count, list->count()) << "the list is longer than its screen";
    ASSERT_EQ(access->childCount(), count) << "only the rows on screen are objects";
    EXPECT_EQ(childNames(access), texts(list, 0, count));
    // The first row is the newest day's header; the next its newest record, with its time.
    EXPECT_EQ(access->child(0)->text(QAccessible::Name),
              SchoolCalendar::displayDay(at(2026, 3, 9)));
    EXPECT_FALSE(access->child(0)->state().selectable);
    QAccessibleInterface* newest = access->child(1);
    EXPECT_EQ(newest->role(), QAccessible::ListItem);
    EXPECT_EQ(newest->text(QAccessible::Name), QStringLiteral("Lesson 39"));
    EXPECT_EQ(newest->text(QAccessible::Description), QStringLiteral("12:00"));
    EXPECT_TRUE(newest->state().selectable);
    for (int i = 0; i < access->childCount(); ++i) {
        EXPECT_EQ(access->child(i)->parent(), access);
        EXPECT_EQ(access->indexOfChild(access->child(i)), i);
        EXPECT_EQ(access->childAt(access->child(i)->rect().center().x(),
                                  access->child(i)->rect().center().y()),
                  access->child(i));
    }

    // At the end of the list the children are its last rows.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    const auto [last, lastCount] = list->shownRows();
    EXPECT_EQ(last + lastCount, list->count());
    EXPECT_EQ(childNames(access), texts(list, last, lastCount));
    EXPECT_EQ(access->child(lastCount - 1)->text(QAccessible::Name), QStringLiteral("Lesson 0"));
    EXPECT_LE(list->accessibleObjects().size(), lastCount)
        << "the objects of rows that left the screen are gone";
}

TEST_F(HistoryListAccess, FocusSelectionPressAndMenuActOnTheRowsOnScreen) {
    HistoryPage& history = open();
    HistoryList* list = history.list();
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(list);
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    list->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(list->hasFocus());

    // A record far down, reached by the keyboard, is the focused and selected row on screen.
    list->setCurrentIndex(list->model()->index(1, 0));
    for (int i = 0; i < 30; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    QCoreApplication::processEvents();
    const QString current = list->currentIndex().data().toString();
    ASSERT_TRUE(current.startsWith(QStringLiteral("Lesson")))
        << current.toStdString() << " at " << list->currentIndex().row();
    ASSERT_NE(access->focusChild(), nullptr);
    EXPECT_EQ(access->focusChild()->text(QAccessible::Name), current);
    EXPECT_TRUE(access->focusChild()->state().focused);
    EXPECT_TRUE(access->focusChild()->state().selected);
    EXPECT_EQ(history.browser().selectedRecord()->name, current);

    // A press on another record on screen selects it, as a click does; its menu is asked for.
    list->verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    QAccessibleInterface* row = childNamed(access, QStringLiteral("Lesson 38"));
    ASSERT_NE(row, nullptr);
    QAccessibleActionInterface* actions = row->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->actionNames(), QStringList({QAccessibleActionInterface::pressAction(),
                                                   QAccessibleActionInterface::showMenuAction()}));
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCoreApplication::processEvents();
    ASSERT_TRUE(history.browser().selectedLesson().has_value());
    EXPECT_EQ(history.browser().selectedRecord()->name, QStringLiteral("Lesson 38"));
    QSignalSpy menus(list, &HistoryList::menuRequested);
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    ASSERT_EQ(menus.count(), 1);
    EXPECT_EQ(menus.first().first().value<QUuid>(), *history.browser().selectedLesson());
    // A header offers nothing to do.
    EXPECT_TRUE(access->child(0)->actionInterface()->actionNames().isEmpty());
}

TEST_F(HistoryListAccess, NewRowsAreNewObjectsAndAHiddenListShowsNone) {
    HistoryPage& history = open();
    HistoryList* list = history.list();
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(list);
    ASSERT_GT(access->childCount(), 0);
    const QString before = access->child(0)->text(QAccessible::Name);
    history.browser().pickDay(at(2026, 3, 4));
    QCoreApplication::processEvents();
    const auto [first, count] = list->shownRows();
    EXPECT_EQ(childNames(access), texts(list, first, count));
    EXPECT_EQ(access->child(0)->text(QAccessible::Name), QString::fromUtf8("上午"));
    EXPECT_NE(access->child(0)->text(QAccessible::Name), before);
    history.hide();
    EXPECT_EQ(access->childCount(), 0);
}

} // namespace
} // namespace parvane::testing
