// Every page of the main window, the sign-in view and the sheets read through the accessibility
// tree, as a screen reader reads them: each interactive element on screen has a name and
// something to do, and no two interactive siblings share one; menus and lists are on the tree
// while they are open, and say what their items are; switchers and choices say what they are.
#include "AppFixture.h"
#include "NoticesSim.h"
#include "SignInSim.h"
#include "account/views/DataTransferSheet.h"
#include "account/views/ProfileEditorSheet.h"
#include "account/views/ProfileSheet.h"
#include "account/views/SignInView.h"
#include "ai/views/SummarySheet.h"
#include "app/ContentView.h"
#include "app/Sidebar.h"
#include "app/live/LanguageControls.h"
#include "app/live/LiveControls.h"
#include "app/live/LivePage.h"
#include "app/live/ModeControls.h"
#include "display/views/LiveTranscriptView.h"
#include "display/views/TranscriptActions.h"
#include "engine/CaptionModel.h"
#include "notices/views/NewFeedbackSheet.h"
#include "pages/feedback/FeedbackConversation.h"
#include "pages/feedback/FeedbackPage.h"
#include "pages/feedback/FeedbackTicketList.h"
#include "pages/history/HistoryList.h"
#include "pages/history/HistoryPage.h"
#include "pages/history/RecordDetail.h"
#include "pages/settings/AppearancePane.h"
#include "pages/settings/SettingsControls.h"
#include "pages/settings/SettingsPage.h"
#include "pages/settings/SettingsPaneRow.h"
#include "pages/timetable/PeriodEditor.h"
#include "pages/words/LookupTab.h"
#include "pages/words/WordDialogs.h"
#include "pages/words/WordsPage.h"
#include "records/WordsModel.h"
#include "support/MainWindowSetUp.h"
#include "support/Wait.h"
#include "widgets/RecordRenameEditor.h"
#include "workspace/PreferencePage.h"
#include "workspace/Preferences.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

using namespace parvane;
using namespace parvane::testing;
using parvane::support::awaitTask;

namespace {

bool interactive(QAccessible::Role role) {
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::MenuItem:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::Dialog:
    case QAccessible::Window:
    case QAccessible::PopupMenu:
        return true;
    default:
        return false;
    }
}

/// What a screen reader says for the element: on this desktop a combo box speaks its value as its
/// name and its label through the "labelled by" relation (the label whose buddy it is), so the
/// label, else the name set on it, is its name.
QString spokenName(QAccessibleInterface* node) {
    if (node->role() == QAccessible::ComboBox) {
        for (const auto& [label, relation] : node->relations(QAccessible::Label))
            if (label && !label->text(QAccessible::Name).trimmed().isEmpty())
                return label->text(QAccessible::Name).trimmed();
        if (QWidget* widget = qobject_cast<QWidget*>(node->object()))
            if (!widget->accessibleName().trimmed().isEmpty())
                return widget->accessibleName().trimmed();
    }
    return node->text(QAccessible::Name).trimmed();
}

QString describe(QAccessibleInterface* node) {
    QString text = QString::number(int(node->role()), 16);
    if (QWidget* widget = qobject_cast<QWidget*>(node->object()))
        text += QLatin1Char(' ') + QString::fromLatin1(widget->metaObject()->className()) +
                QLatin1Char('#') + widget->objectName();
    return text;
}

/// Whether an interactive element offers something to do besides taking the focus, as every
/// enabled control but a window and a menu (whose items act) does: an action, a value to set
/// (a slider) or a text to edit (a field, a time).
bool acts(QAccessibleInterface* node) {
    if (node->valueInterface() || node->editableTextInterface())
        return true;
    switch (node->role()) {
    case QAccessible::EditableText:
    case QAccessible::Window:
    case QAccessible::Dialog:
    case QAccessible::PopupMenu:
        return true;
    default:
        break;
    }
    if (node->state().disabled)
        return true;
    QAccessibleActionInterface* actions = node->actionInterface();
    if (!actions)
        return false;
    QStringList names = actions->actionNames();
    names.removeAll(QAccessibleActionInterface::setFocusAction());
    return !names.isEmpty();
}

/// Walks the interfaces below `node`, collecting each fault with the path that leads to it.
void walk(QAccessibleInterface* node, const QString& path, QStringList& faults, int depth = 0) {
    if (!node || depth > 60)
        return;
    QHash<QString, int> names;
    const int count = node->childCount();
    for (int i = 0; i < count; ++i) {
        QAccessibleInterface* child = node->child(i);
        if (!child || !child->isValid())
            continue;
        const QString here = path + QStringLiteral(" > ") + describe(child);
        // Read upwards, the tree is the same (a closed menu's too): a tool that starts from the
        // focus finds its way.
        if (child->parent() != node)
            faults.append(QStringLiteral("another parent: ") + here);
        if (child->state().invisible || child->state().offscreen)
            continue;
        if (interactive(child->role())) {
            const QString name = spokenName(child);
            if (name.isEmpty())
                faults.append(QStringLiteral("no name: ") + here);
            if (!acts(child))
                faults.append(QStringLiteral("no action: ") + here);
            else if (child->role() != QAccessible::Window && child->role() != QAccessible::Dialog &&
                     ++names[name] == 2)
                faults.append(QStringLiteral("name \"") + name + QStringLiteral("\" twice: ") +
                              here);
        }
        walk(child, here, faults, depth + 1);
    }
}

/// The faults of every window on screen, menus of its menu buttons included.
QStringList faultsOnScreen(const QString& where) {
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
    QStringList faults;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(top);
        const QString path = where + QStringLiteral(": ") + describe(root);
        if (top->isWindow() && (qobject_cast<QDialog*>(top) || top->isModal()) &&
            root->text(QAccessible::Name).trimmed().isEmpty())
            faults.append(QStringLiteral("no name: ") + path);
        walk(root, path, faults);
        // A menu is read when it opens: what it would offer is checked here.
        for (QToolButton* button : top->findChildren<QToolButton*>()) {
            QMenu* menu = button->menu();
            if (!menu || !button->isVisible())
                continue;
            emit menu->aboutToShow();
            QAccessibleInterface* list = QAccessible::queryAccessibleInterface(menu);
            const QString menuPath = path + QStringLiteral(" > menu of ") +
                                     describe(QAccessible::queryAccessibleInterface(button));
            if (list->text(QAccessible::Name).trimmed().isEmpty())
                faults.append(QStringLiteral("no name: ") + menuPath);
            QHash<QString, int> names;
            for (QAction* action : menu->actions()) {
                if (action->isSeparator() || !action->isVisible())
                    continue;
                const QString name = action->text().remove(u'&').trimmed();
                if (name.isEmpty())
                    faults.append(QStringLiteral("no name: ") + menuPath + QStringLiteral(" item"));
                else if (++names[name] == 2)
                    faults.append(QStringLiteral("name \"") + name + QStringLiteral("\" twice: ") +
                                  menuPath);
            }
        }
    }
    return faults;
}

class AccessibilityTreeTest : public AppFixture {
protected:
    void TearDown() override {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->isModal())
                top->close();
        view.reset();
        settle();
    }

    /// Signs the account in and shows its main window at the window's first size.
    void showMainWindow() {
        storeToken(user);
        ASSERT_TRUE(support::restoreSignedIn(account));
        support::showMainWindow(view, account, releaseNotices, feedbackNotices);
    }

    /// Opens `sheet` over the window, collects the faults of everything on screen and closes it.
    void readSheet(QDialog* sheet, const QString& where, QStringList& faults) {
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
        faults += faultsOnScreen(where);
        sheet->close();
        settle();
    }

    sim::SignInSim signIn{sim, accounts};
    sim::NoticesSim notices{
        sim, [this](const QString& token) { return accounts.accountOfToken(token); }};
    AccountSession account;
    ReleaseNotices releaseNotices;
    FeedbackNotices feedbackNotices;
    std::unique_ptr<ContentView> view;
};

} // namespace

// The program's window reads as a window named after the program, both signed out and in.
TEST_F(AccessibilityTreeTest, TheProgramsWindowReadsAsAWindowNamedParvane) {
    const auto check = [](QWidget* window) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(window);
        ASSERT_TRUE(face);
        EXPECT_EQ(face->role(), QAccessible::Window);
        EXPECT_EQ(face->text(QAccessible::Name), "Parvane");
    };
    const std::unique_ptr<QWidget> signedOut = Tallowmere::makeWindow();
    signedOut->show();
    check(signedOut.get());
    std::unique_ptr<QWidget> signedIn;
    ASSERT_TRUE(showSignedIn(signedIn));
    check(signedIn.get());
}

TEST_F(AccessibilityTreeTest, EveryPageNamesEachControlOnceAmongItsSiblings) {
    QStringList faults;

    {
        SignInView signInView(&account);
        signInView.resize(1040, 720);
        signInView.show();
        faults += faultsOnScreen(QStringLiteral("sign-in"));
        signInView.login().setEmail(QStringLiteral("mina@example.org"));
        signInView.login().forgotPassword();
        faults += faultsOnScreen(QStringLiteral("sign-in recovery"));
        signInView.login().codeSignIn();
        ASSERT_TRUE(support::waitFor([&] {
            return signInView.findChild<QLabel*>(QStringLiteral("challengeImage")) != nullptr;
        }));
        faults += faultsOnScreen(QStringLiteral("sign-in image challenge"));
        // The picture is the challenge itself: it is named for what it asks.
        auto* image = signInView.findChild<QLabel*>(QStringLiteral("challengeImage"));
        if (QAccessible::queryAccessibleInterface(image)->text(QAccessible::Name).isEmpty())
            faults.append(QStringLiteral("no name: the challenge image"));
    }

    ASSERT_NO_FATAL_FAILURE(showMainWindow());
    // A record of today, so the history page shows its detail and its actions.
    Lesson lesson;
    lesson.id = QUuid::createUuid();
    lesson.date = Clock::current()->now();
    lesson.name = QStringLiteral("Biology");
    lesson.direction = QStringLiteral("英式英语 → 简体中文");
    Caption caption;
    caption.id = QUuid::createUuid();
    caption.time = lesson.date;
    caption.original = QStringLiteral("Cells divide.");
    caption.translation = QStringLiteral("细胞分裂。");
    lesson.captions = {caption};
    ASSERT_TRUE(view->model().store().writeLesson(lesson));
    for (Page page : allPages) {
        view->setPage(page);
        if (auto* words = qobject_cast<WordsPage*>(view->currentPageWidget())) {
            faults += faultsOnScreen(rawValue(page));
            words->lookupTab()->field()->setText(QStringLiteral("apple")); // shows its clear button
            faults += faultsOnScreen(rawValue(page) + QStringLiteral(" with a query"));
            ASSERT_TRUE(words->model().createFolder(QStringLiteral("Biology")));
            ASSERT_TRUE(words->model().createFolder(QStringLiteral("Chemistry")));
            // An entry with its pronunciation and save buttons.
            words->model().setQuery(QStringLiteral("apple"));
            words->model().search();
            EXPECT_TRUE(support::waitFor([&] { return !words->model().loading(); }));
            EXPECT_EQ(words->lookupTab()->contentKind(), QStringLiteral("entry"));
            faults += faultsOnScreen(rawValue(page) + QStringLiteral(" with an entry"));
            // A Chinese query lists its English words, up to 60 rows.
            words->model().setQuery(QStringLiteral("苹果"));
            words->model().search();
            EXPECT_TRUE(support::waitFor([&] { return !words->model().loading(); }));
            EXPECT_EQ(words->lookupTab()->contentKind(), QStringLiteral("translations"));
            faults += faultsOnScreen(rawValue(page) + QStringLiteral(" with English words"));
            words->model().setPage(WordPage::book);
        }
        if (auto* history = qobject_cast<HistoryPage*>(view->currentPageWidget())) {
            // The record's detail, its actions and their menu.
            ASSERT_GT(history->list()->count(), 0);
            history->list()->setCurrentIndex(
                history->list()->model()->index(history->list()->count() - 1, 0));
            QCoreApplication::processEvents();
            auto* detail = history->findChild<QWidget*>(QStringLiteral("recordDetail"));
            ASSERT_TRUE(detail && detail->isVisible());
        }
        faults += faultsOnScreen(rawValue(page));
        if (auto* settings = qobject_cast<SettingsPage*>(view->currentPageWidget()))
            for (PreferencePage pane : settings->panes()) {
                settings->settings().setPane(pane);
                faults += faultsOnScreen(rawValue(page) + QStringLiteral(" / ") + rawValue(pane));
            }
    }

    // The sheets, over the window.
    QWidget* over = view.get();
    readSheet(new ProfileSheet(account, over), QStringLiteral("profile"), faults);
    readSheet(new ProfileEditorSheet(account, over), QStringLiteral("profile editor"), faults);
    readSheet(new DataTransferSheet(account, over), QStringLiteral("data transfer"), faults);
    readSheet(new RecordRenameEditor(
                  QStringLiteral("重命名历史记录"), QStringLiteral("Biology"),
                  [](const QString&) { return std::optional<QString>(); }, over),
              QStringLiteral("rename"), faults);
    Period period;
    period.id = QUuid::createUuid();
    period.title = QStringLiteral("Biology");
    period.weekday = 2;
    period.from = 9 * 60;
    period.to = 10 * 60;
    readSheet(new PeriodEditor(
                  period, {}, [](const Period&) {}, over),
              QStringLiteral("period editor"), faults);
    readSheet(new SummarySheet(
                  QStringLiteral("Cells divide."),
                  [](const SummaryReport&) -> RecordResult<QUuid> { return QUuid::createUuid(); },
                  FollowUpStore(QString()),
                  SummaryReport{"Cells", "How cells divide.", {{"Mitosis", {"Two."}}}}, true,
                  QUuid::createUuid(), over),
              QStringLiteral("summary"), faults);
    {
        // The follow-up conversation over its summary.
        auto* summary = new SummarySheet(
            QStringLiteral("Cells divide."),
            [](const SummaryReport&) -> RecordResult<QUuid> { return QUuid::createUuid(); },
            view->model().store().followUpStore(),
            SummaryReport{"Cells", "How cells divide.", {{"Mitosis", {"Two."}}}}, true,
            QUuid::createUuid(), over);
        summary->setAttribute(Qt::WA_DeleteOnClose);
        summary->open();
        QTest::mouseClick(summary->followUpButton(), Qt::LeftButton);
        ASSERT_TRUE(support::waitFor([&] { return summary->followUp() != nullptr; }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(summary->followUp()));
        faults += faultsOnScreen(QStringLiteral("follow-up"));
        summary->followUp()->close();
        summary->close();
        settle();
    }
    readSheet(new WordPromptDialog(L("新建单词夹"), QString(), L("文件夹名称"), L("创建"), over),
              QStringLiteral("new word folder"), faults);
    readSheet(new NewFeedbackSheet(
                  account, [](const FeedbackThread&) {}, over),
              QStringLiteral("new feedback"), faults);
    // The feedback window with a conversation open, its reply field below it.
    notices.adminReply(notices.addTicket(user.value("id").toString(), "Captions stop",
                                         "The captions stop after ten minutes."),
                       "Which engine were you using?");
    QDialog* feedback = FeedbackPage::openSheet(account, over);
    auto* desk = feedback->findChild<FeedbackPage*>();
    ASSERT_TRUE(support::waitFor([&] { return desk->ticketList()->rows().size() == 1; }));
    faults += faultsOnScreen(QStringLiteral("feedback"));
    QTest::mouseClick(desk->ticketList()->rows().first(), Qt::LeftButton);
    ASSERT_TRUE(support::waitFor([&] { return desk->conversation()->showsThread(); }));
    faults += faultsOnScreen(QStringLiteral("feedback conversation"));
    feedback->close();
    settle();

    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

TEST_F(AccessibilityTreeTest, AnAssistiveToggleActsAsTheClickAndTheProfileIsReachedByTab) {
    ASSERT_NO_FATAL_FAILURE(showMainWindow());
    const auto act = [](QWidget* widget, const QString& action) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
        ASSERT_TRUE(node && node->actionInterface());
        ASSERT_TRUE(node->actionInterface()->actionNames().contains(action));
        node->actionInterface()->doAction(action);
        QCoreApplication::processEvents();
    };
    const auto toggle = [&](QWidget* widget) {
        act(widget, QAccessibleActionInterface::toggleAction());
    };
    const auto press = [&](QWidget* widget) {
        act(widget, QAccessibleActionInterface::pressAction());
    };
    const Defaults store = AccountWorkspace::defaults();

    // The live page's display choice: the toggle shows the full text, as a click does.
    auto* actions = view->findChild<TranscriptActions*>();
    ASSERT_TRUE(actions);
    ASSERT_EQ(Preferences::read(store, Preferences::transcriptLayout), TranscriptLayout::bubbles);
    toggle(actions->fullButton());
    EXPECT_EQ(Preferences::read(store, Preferences::transcriptLayout), TranscriptLayout::full);
    EXPECT_TRUE(actions->fullButton()->isChecked());
    EXPECT_FALSE(actions->bubblesButton()->isChecked());

    // A settings pane row opens its pane when pressed; the open pane's row stays selected.
    view->setPage(Page::settings);
    auto* settings = qobject_cast<SettingsPage*>(view->currentPageWidget());
    ASSERT_TRUE(settings);
    const QList<PreferencePage> panes = settings->panes();
    ASSERT_GE(panes.size(), 2);
    const PreferencePage first = settings->settings().pane();
    const int other = panes.indexOf(first) == 0 ? 1 : 0;
    press(settings->paneRows().at(other));
    EXPECT_EQ(settings->settings().pane(), panes.at(other));
    press(settings->paneRows().at(other));
    EXPECT_EQ(settings->settings().pane(), panes.at(other));
    EXPECT_TRUE(settings->paneRows().at(other)->isChecked());
    EXPECT_TRUE(
        QAccessible::queryAccessibleInterface(settings->paneRows().at(other))->state().selected);

    // A check box of a pane stores its setting.
    const QString key = Preferences::highlightKeywords.name();
    QCheckBox* box = nullptr;
    for (PreferencePage pane : panes) {
        settings->settings().setPane(pane);
        if ((box = settings->currentPane()->findChild<QCheckBox*>(key)))
            break;
    }
    ASSERT_TRUE(box);
    const bool before = Preferences::read(store, Preferences::highlightKeywords);
    EXPECT_EQ(box->isChecked(), before);
    toggle(box);
    EXPECT_EQ(Preferences::read(store, Preferences::highlightKeywords), !before);

    // The profile button is in the Tab order like every other sidebar row.
    EXPECT_TRUE(view->sidebar()->accountRow()->focusPolicy() & Qt::TabFocus);
}

namespace {

/// An item of an open menu as a screen reader reads it: a command (a menu item), a check box
/// or one of several (a radio button), checked or not.
struct ReadItem {
    QString name;
    QAccessible::Role role = QAccessible::MenuItem;
    bool checked = false;
    bool operator==(const ReadItem&) const = default;
};

void PrintTo(const ReadItem& item, std::ostream* out) {
    *out << '"' << item.name.toStdString() << "\" role " << std::hex << int(item.role)
         << (item.checked ? " checked" : "");
}

constexpr QAccessible::Role command = QAccessible::MenuItem;
constexpr QAccessible::Role checkBox = QAccessible::CheckBox;
constexpr QAccessible::Role oneOf = QAccessible::RadioButton;

/// Asks `button` through its accessible show-menu action to open its menu and runs `inside`
/// from the open menu's own event loop with the button's interface; the menu is closed after,
/// if `inside` left it open. True once `inside` has run (within 10 s).
bool whileOpen(QToolButton* button, const std::function<void(QAccessibleInterface*)>& inside) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(button);
    if (!node || !node->actionInterface() || !button->menu())
        return false;
    QMenu* menu = button->menu();
    bool ran = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!menu->isVisible())
            return;
        poll.stop();
        inside(node);
        ran = true;
        if (menu->isVisible())
            menu->hide();
    });
    poll.start();
    node->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    // The request is answered before the menu opens: an open menu holds its own event loop.
    EXPECT_FALSE(menu->isVisible());
    return support::waitFor([&] { return ran && !menu->isVisible(); });
}

/// The items of the menu below `button`'s interface, with their checked states.
QList<ReadItem> readItems(QAccessibleInterface* button) {
    QList<ReadItem> items;
    QAccessibleInterface* menu = button->childCount() == 1 ? button->child(0) : nullptr;
    if (!menu)
        return items;
    for (int i = 0; i < menu->childCount(); ++i) {
        QAccessibleInterface* item = menu->child(i);
        if (!item || item->role() == QAccessible::Separator || item->state().invisible)
            continue;
        items.append({item->text(QAccessible::Name), item->role(), bool(item->state().checked)});
        // A check box and a radio button say that they can be checked, and are toggled.
        const bool checkable = item->role() == checkBox || item->role() == oneOf;
        EXPECT_EQ(bool(item->state().checkable), checkable)
            << item->text(QAccessible::Name).toStdString();
        if (checkable && !item->state().disabled) {
            EXPECT_TRUE(item->actionInterface()->actionNames().contains(
                QAccessibleActionInterface::toggleAction()));
        }
    }
    return items;
}

/// Presses the item named `name` of the open menu below `button`'s interface.
void pressItem(QAccessibleInterface* button, const QString& name) {
    QAccessibleInterface* menu = button->child(0);
    ASSERT_TRUE(menu);
    for (int i = 0; i < menu->childCount(); ++i) {
        QAccessibleInterface* item = menu->child(i);
        if (item && item->text(QAccessible::Name) == name) {
            ASSERT_TRUE(item->actionInterface());
            item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            return;
        }
    }
    ADD_FAILURE() << "no item " << name.toStdString();
}

} // namespace

TEST_F(AccessibilityTreeTest, MenusOpenThroughTheirAccessibleActionAsChildrenOfTheirButtons) {
    ASSERT_NO_FATAL_FAILURE(showMainWindow());
    Defaults store = AccountWorkspace::defaults();
    Preferences::write(store, Preferences::captureMicrophone, true);
    Preferences::write(store, Preferences::captureSystemAudio, false);
    ASSERT_TRUE(view->model().store().writeLesson(oneCaptionLesson(Clock::current()->now())));
    LiveControls* controls = view->findChild<LivePage*>()->controls();

    // Each open menu is the one child of its button, which reads as expanded meanwhile; the
    // menu's parent is the button, so the tree reads the same upwards and downwards.
    struct Row {
        const char* what;
        std::function<QToolButton*()> button;
        QList<ReadItem> items;
    };
    const QList<Row> rows = {
        {"engine",
         [&] { return controls->engineButton(); },
         {{L("专业同传"), oneOf, true}, {L("本地同传"), oneOf, false}}},
        {"sources",
         [&] { return controls->inputButton(); },
         {{L("麦克风"), checkBox, true},
          {L("自动监听电脑声音"), checkBox, false},
          {L("选择麦克风"), command, false},
          {L("刷新设备"), command, false}}},
        {"read aloud",
         [&] { return controls->extraButton(); },
         {{L("英文朗读"), checkBox, false},
          {L("中文朗读"), checkBox, false},
          {L("刷新音频设备"), command, false}}},
        {"record",
         [&] {
             view->setPage(Page::history);
             auto* history = qobject_cast<HistoryPage*>(view->currentPageWidget());
             history->list()->setCurrentIndex(
                 history->list()->model()->index(history->list()->count() - 1, 0));
             QCoreApplication::processEvents();
             return history->findChild<RecordDetail*>()->menuButton();
         },
         {{L("重命名"), command, false}, {L("移到最近删除"), command, false}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QToolButton* button = row.button();
        ASSERT_TRUE(button && button->isVisible());
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(button);
        EXPECT_EQ(node->role(), QAccessible::ButtonMenu);
        EXPECT_FALSE(node->state().expanded);
        QList<ReadItem> read;
        const bool opened = whileOpen(button, [&](QAccessibleInterface* opened) {
            EXPECT_TRUE(opened->state().expanded);
            ASSERT_EQ(opened->childCount(), 1);
            QAccessibleInterface* menu = opened->child(0);
            EXPECT_EQ(menu->role(), QAccessible::PopupMenu);
            EXPECT_FALSE(menu->state().invisible);
            EXPECT_EQ(menu->parent(), opened);
            EXPECT_EQ(opened->indexOfChild(menu), 0);
            read = readItems(opened);
        });
        EXPECT_TRUE(opened) << "the menu did not open";
        EXPECT_EQ(read, row.items);
    }

    // Choosing the other engine through its item stores it and closes the menu; the menu then
    // marks it.
    view->setPage(Page::live);
    QToolButton* engine = controls->engineButton();
    const bool chose = whileOpen(engine, [&](QAccessibleInterface* opened) {
        pressItem(opened, L("本地同传"));
        EXPECT_FALSE(engine->menu()->isVisible());
    });
    EXPECT_TRUE(chose) << "the menu did not open";
    EXPECT_EQ(Preferences::read(store, Preferences::translationEngine), QStringLiteral("local"));
    QList<ReadItem> read;
    const bool reopened =
        whileOpen(engine, [&](QAccessibleInterface* opened) { read = readItems(opened); });
    EXPECT_TRUE(reopened) << "the menu did not open";
    EXPECT_EQ(read, (QList<ReadItem>{{L("专业同传"), oneOf, false}, {L("本地同传"), oneOf, true}}));

    // Opening the source menu again and again keeps one microphone submenu.
    for (int i = 0; i < 3; ++i)
        controls->inputChoices();
    EXPECT_EQ(controls->inputButton()->menu()->findChildren<QMenu*>().size(), 1);
}

namespace {

/// The interfaces below `node` that `wanted` picks, depth first.
QList<QAccessibleInterface*> below(QAccessibleInterface* node,
                                   const std::function<bool(QAccessibleInterface*)>& wanted) {
    QList<QAccessibleInterface*> found;
    for (int i = 0; node && i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        if (!child)
            continue;
        if (wanted(child))
            found << child;
        found += below(child, wanted);
    }
    return found;
}

QAccessibleInterface* read(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget);
}

/// The row of the history list named `name`, as a screen reader finds it.
QAccessibleInterface* historyRow(HistoryPage* history, const QString& name) {
    QAccessibleInterface* list = read(history->list());
    QList<QAccessibleInterface*> rows;
    for (int i = 0; i < list->childCount(); ++i)
        if (QAccessibleInterface* row = list->child(i); row && row->text(QAccessible::Name) == name)
            rows << row;
    return rows.size() == 1 ? rows.first() : nullptr;
}

} // namespace

// A record's context menu, opened through its row's show-menu action, is the row's one child
// while it is open (named as the row, its items below it, its parent the row); it goes when
// another page is shown. The day's header is a heading, with nothing to do.
TEST_F(AccessibilityTreeTest, ARowsMenuIsTheRowsChildWhileOpenAndGoesWithItsPage) {
    ASSERT_NO_FATAL_FAILURE(showMainWindow());
    ASSERT_TRUE(view->model().store().writeLesson(oneCaptionLesson(Clock::current()->now())));
    view->setPage(Page::history);
    auto* history = qobject_cast<HistoryPage*>(view->currentPageWidget());
    ASSERT_TRUE(history);
    QCoreApplication::processEvents();

    const QList<QAccessibleInterface*> headings =
        below(read(history->list()),
              [](QAccessibleInterface* node) { return node->role() == QAccessible::Heading; });
    ASSERT_FALSE(headings.isEmpty());
    for (QAccessibleInterface* heading : headings) {
        EXPECT_FALSE(heading->text(QAccessible::Name).isEmpty());
        EXPECT_FALSE(heading->state().selectable);
        EXPECT_TRUE(heading->actionInterface()->actionNames().isEmpty());
    }

    QAccessibleInterface* row = historyRow(history, QStringLiteral("Biology"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    EXPECT_EQ(row->childCount(), 0);
    row->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    QPointer<QMenu> menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    ASSERT_TRUE(support::waitFor([&] { return menu->isVisible(); }));
    // The row may be made anew by then: it is found again, as a tool walking down would.
    row = historyRow(history, QStringLiteral("Biology"));
    ASSERT_TRUE(row);
    ASSERT_EQ(row->childCount(), 1);
    QAccessibleInterface* list = row->child(0);
    EXPECT_EQ(list->object(), menu.data());
    EXPECT_EQ(list->role(), QAccessible::PopupMenu);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Biology"));
    EXPECT_EQ(list->parent(), row);
    EXPECT_EQ(row->indexOfChild(list), 0);
    QStringList items;
    for (int i = 0; i < list->childCount(); ++i) {
        items << list->child(i)->text(QAccessible::Name);
        EXPECT_EQ(list->child(i)->parent(), list);
    }
    EXPECT_EQ(items, (QStringList{L("继续识别"), L("重命名")}));

    view->setPage(Page::live);
    EXPECT_FALSE(QApplication::activePopupWidget());
    EXPECT_TRUE(support::waitFor([&] { return menu.isNull(); })) << "the menu stayed";

    // An item pressed through assistive technology does its work and closes the menu, as a
    // click does: "重命名" opens the rename sheet with the menu gone.
    view->setPage(Page::history);
    QCoreApplication::processEvents();
    row = historyRow(history, QStringLiteral("Biology"));
    ASSERT_TRUE(row);
    row->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    row = historyRow(history, QStringLiteral("Biology"));
    ASSERT_TRUE(row && row->childCount() == 1);
    list = row->child(0);
    QAccessibleInterface* rename = nullptr;
    for (int i = 0; i < list->childCount(); ++i)
        if (list->child(i)->text(QAccessible::Name) == L("重命名"))
            rename = list->child(i);
    ASSERT_TRUE(rename);
    rename->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(support::waitFor([&] { return menu.isNull(); })) << "the menu stayed";
    EXPECT_TRUE(support::waitFor([] {
        return QApplication::activeModalWidget() &&
               qobject_cast<RecordRenameEditor*>(QApplication::activeModalWidget());
    })) << "no rename sheet";
}

// Whatever was left open (a menu button's menu, a picker's list) closes when the page changes;
// a picker lists its list below it only while the list is open, so the closed lists of a page
// put away show no items.
TEST_F(AccessibilityTreeTest, APageSwitchClosesItsPopupsAndAClosedListIsNotOnTheTree) {
    ASSERT_NO_FATAL_FAILURE(showMainWindow());
    LanguageControls* languages = view->findChild<LivePage*>()->languageControls();
    QComboBox* source = languages->sourcePicker();
    QAccessibleInterface* picker = read(source);
    ASSERT_EQ(picker->role(), QAccessible::ComboBox);
    EXPECT_EQ(picker->childCount(), 0);
    EXPECT_TRUE(picker->state().collapsed);
    EXPECT_FALSE(picker->state().expanded);

    picker->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    ASSERT_TRUE(support::waitFor([&] { return source->view()->isVisible(); }));
    EXPECT_TRUE(picker->state().expanded);
    ASSERT_EQ(picker->childCount(), 1);
    QAccessibleInterface* list = picker->child(0);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->parent(), picker);
    EXPECT_EQ(picker->indexOfChild(list), 0);
    EXPECT_GT(list->childCount(), 1);

    // An item toggled through its accessible action is chosen, as a click chooses it: the list
    // closes and the page takes the language.
    const int chosen = source->currentIndex() == 0 ? 1 : 0;
    const QString code = source->itemData(chosen).toString();
    QAccessibleInterface* item = nullptr;
    for (int i = 0; i < list->childCount(); ++i)
        if (list->child(i)->text(QAccessible::Name) == source->itemText(chosen))
            item = list->child(i);
    ASSERT_TRUE(item && item->actionInterface());
    item->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(support::waitFor([&] { return !source->view()->isVisible(); }));
    EXPECT_EQ(source->currentIndex(), chosen);
    EXPECT_EQ(view->findChild<LivePage*>()->session().sourceCode(), code);

    // Moving through the list with the keys chooses nothing until the return key.
    picker->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    ASSERT_TRUE(support::waitFor([&] { return source->view()->isVisible(); }));
    QTest::keyClick(source->view(), Qt::Key_Down);
    QTest::keyClick(source->view(), Qt::Key_Up);
    EXPECT_TRUE(source->view()->isVisible());
    EXPECT_EQ(source->currentIndex(), chosen);
    view->setPage(Page::timetable);
    EXPECT_FALSE(source->view()->isVisible());
    EXPECT_EQ(picker->childCount(), 0);
    const QList<QAccessibleInterface*> items =
        below(read(view.get()),
              [](QAccessibleInterface* node) { return node->role() == QAccessible::ListItem; });
    EXPECT_TRUE(items.isEmpty()) << items.size() << " list items on the tree";

    // A menu button's menu, open in its own event loop, closes with its page too.
    view->setPage(Page::live);
    QToolButton* engine = view->findChild<LivePage*>()->controls()->engineButton();
    bool closed = false;
    EXPECT_TRUE(whileOpen(engine, [&](QAccessibleInterface*) {
        view->setPage(Page::words);
        closed = !engine->menu()->isVisible();
    }));
    EXPECT_TRUE(closed);
}

// What switches the page reads as a page tab, selected while its page shows; what picks one of
// several reads as radio buttons in a group, the chosen one checked; a button that shows what
// follows reads as a button that expands. None is a check box.
TEST_F(AccessibilityTreeTest, SwitchersArePageTabsAndOneOfSeveralIsARadioGroup) {
    ASSERT_NO_FATAL_FAILURE(showMainWindow());
    const auto selected = [](const QList<QAbstractButton*>& buttons) {
        QStringList names;
        for (QAbstractButton* button : buttons) {
            QAccessibleInterface* node = read(button);
            EXPECT_EQ(node->role(), QAccessible::PageTab) << button->text().toStdString();
            EXPECT_TRUE(node->state().selectable);
            EXPECT_FALSE(node->state().checkable);
            if (node->state().selected)
                names << node->text(QAccessible::Name);
        }
        return names;
    };
    const auto checked = [](const QList<QAbstractButton*>& buttons) {
        QStringList names;
        for (QAbstractButton* button : buttons) {
            QAccessibleInterface* node = read(button);
            EXPECT_EQ(node->role(), QAccessible::RadioButton) << button->text().toStdString();
            EXPECT_TRUE(node->state().checkable);
            EXPECT_TRUE(node->actionInterface()->actionNames().contains(
                QAccessibleActionInterface::toggleAction()));
            if (node->state().checked)
                names << node->text(QAccessible::Name);
        }
        return names;
    };

    // The sidebar's page rows: the page shown is the selected one, and a press shows another.
    QList<QAbstractButton*> pages;
    for (SidebarRow* row : view->sidebar()->pageRows())
        pages << row;
    EXPECT_EQ(selected(pages), QStringList{LL(rawValue(Page::live))});
    QAbstractButton* historyRow =
        pages.at(int(ContentView::availablePages().indexOf(Page::history)));
    read(historyRow)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(view->page(), Page::history);
    EXPECT_EQ(selected(pages), QStringList{LL(rawValue(Page::history))});

    // The live page's modes and its display choice.
    view->setPage(Page::live);
    auto* live = view->findChild<LivePage*>();
    QList<QAbstractButton*> modes;
    for (TranslationMode mode : allTranslationModes)
        modes << live->modeControls()->modeButton(mode);
    EXPECT_EQ(read(live->modeControls())->role(), QAccessible::Grouping);
    EXPECT_EQ(checked(modes), QStringList{LL(rawValue(TranslationMode::paired))});
    auto* display = view->findChild<TranscriptActions*>();
    EXPECT_EQ(read(display->bubblesButton()->parentWidget())->role(), QAccessible::Grouping);
    EXPECT_EQ(checked({display->bubblesButton(), display->fullButton()}),
              QStringList{display->bubblesButton()->text()});

    // The settings panes are page tabs in a list of them; the theme is one of three.
    view->setPage(Page::settings);
    auto* settings = qobject_cast<SettingsPage*>(view->currentPageWidget());
    ASSERT_TRUE(settings);
    settings->settings().setPane(PreferencePage::appearance);
    QList<QAbstractButton*> panes;
    for (SettingsPaneRow* row : settings->paneRows())
        panes << row;
    EXPECT_EQ(read(panes.first()->parentWidget())->role(), QAccessible::PageTabList);
    EXPECT_EQ(read(panes.first()->parentWidget())->text(QAccessible::Name), L("设置"));
    EXPECT_EQ(selected(panes), QStringList{LL(rawValue(PreferencePage::appearance))});
    auto* appearance = qobject_cast<AppearancePane*>(settings->currentPane());
    if (!appearance)
        appearance = settings->currentPane()->findChild<AppearancePane*>();
    ASSERT_TRUE(appearance);
    QAccessibleInterface* theme = read(appearance->theme());
    EXPECT_EQ(theme->role(), QAccessible::Grouping);
    EXPECT_EQ(theme->text(QAccessible::Name), L("主题"));
    const QList<QAbstractButton*> themes = appearance->theme()->segments();
    ASSERT_EQ(themes.size(), 3);
    const QStringList before = checked(themes);
    ASSERT_EQ(before.size(), 1);
    QAbstractButton* other = themes.at(themes.at(0)->isChecked() ? 1 : 0);
    read(other)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QCoreApplication::processEvents();
    EXPECT_EQ(checked(themes), QStringList{other->text()});

    // The early captions of no known source fold out below their button.
    view->setPage(Page::live);
    QToolButton* early = view->findChild<LiveTranscriptView*>()->unknownToggle();
    QAccessibleInterface* fold = read(early);
    EXPECT_EQ(fold->role(), QAccessible::Button);
    EXPECT_TRUE(fold->state().expandable);
    EXPECT_TRUE(fold->state().collapsed);
    fold->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(fold->state().expanded);
    EXPECT_FALSE(fold->state().collapsed);
}
