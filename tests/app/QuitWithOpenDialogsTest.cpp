// Ending the program, or signing out, with a sheet or a file dialog open: a termination signal,
// the window's close and the application's quit end the program cleanly, a refused account
// refresh shows the sign-in; a question of the file dialog that runs an event loop of its own
// meanwhile (its "file not found", its context menu) or the replace question is answered no, so
// nothing is written; and a caption filed into a journal is in its lesson file once the window
// has gone. Every file dialog is Qt's own, run in the application's own event loop as the
// program runs it.
#include "AppFixture.h"
#include "account/views/DataTransferSheet.h"
#include "account/views/ProfileEditorSheet.h"
#include "account/views/ProfileSheet.h"
#include "ai/views/SummaryButton.h"
#include "app/AccountRoot.h"
#include "app/ContentView.h"
#include "app/ProgramQuit.h"
#include "app/Tallowmere.h"
#include "display/views/TranscriptActions.h"
#include "engine/CaptionModel.h"
#include "pages/history/HistoryPage.h"
#include "pages/history/RecordDetail.h"
#include "pages/timetable/TimetablePage.h"
#include "platform/DetachedTask.h"
#include "records/LessonJournal.h"
#include "records/RecordStore.h"
#include "support/Wait.h"
#include "widgets/FileChooser.h"
#include "widgets/RecordRenameEditor.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace parvane;
using namespace parvane::testing;

namespace {

/// What is open when the program is asked to end.
enum class Open {
    exportDialog,      ///< the data transfer's save dialog
    exportReplace,     ///< its question whether to replace an existing file
    importNotFound,    ///< the import's open dialog asking about a file that is not there
    importConfirm,     ///< the import's confirmation
    avatarMenu,        ///< the avatar's open dialog with its context menu
    timetableNotFound, ///< the timetable's CSV dialog asking about a file that is not there
    transcriptReplace, ///< a history record's transcript export asking to replace a file
    signOutAlert,      ///< the profile's sign-out confirmation
    periodEditor,      ///< the timetable's period editor
    summarySheet,      ///< a history record's summary sheet
    renameSheet,       ///< a history record's rename sheet
};

/// How the program is asked to end.
enum class End { terminate, closeWindow, quitApplication, refusedRefresh };

/// What a case opened: the dialog, how its own event loop (if any) is entered from inside the
/// application's loop, and when the state to end in has come.
struct Opened {
    QPointer<QWidget> dialog;
    std::function<void()> enter;
    std::function<bool()> ready;
    QString existing; ///< a file the question would replace (empty: none)
};

constexpr char existingBytes[] = "kept as it was";

/// Whether a dialog's or a menu's own event loop runs inside the application's.
bool inNestedLoop() {
    return QThread::currentThread()->loopLevel() > 1;
}

class QuitWithOpenDialogs : public AppFixture {
protected:
    void TearDown() override {
        quit.reset();
        window.reset();
        FileChooser::install(nullptr);
        settle();
    }

    /// Signs in and files one caption into a journal: a lesson written whole with one caption,
    /// then a second caption filed.
    void signInAndFile() {
        ASSERT_TRUE(showSignedIn(window));
        root = Tallowmere::root(window.get());
        quit = std::make_unique<ProgramQuit>(*window);
        RecordStore& store = root->contentView()->model().store();
        folder = store.folder();
        lesson = oneCaptionLesson(clock->now());
        ASSERT_TRUE(store.writeLesson(lesson));
        Caption second = lesson.captions[0];
        second.id = QUuid::createUuid();
        second.time = lesson.date.addingSeconds(5);
        second.original = QStringLiteral("Cells grow.");
        second.translation = QString::fromUtf8("细胞生长。");
        lesson.captions.append(second);
        ASSERT_TRUE(store.fileCaption(lesson, second));
        ASSERT_TRUE(QFile::exists(journalPath()));
    }

    QString journalPath() const {
        return folder + QLatin1Char('/') + LessonJournal::fileName(lesson.id);
    }

    /// The captions the lesson file holds, read from the file alone.
    int captionsInFile() const {
        QFile file(folder + QLatin1Char('/') + lesson.id.toString(QUuid::WithoutBraces).toUpper() +
                   QStringLiteral(".json"));
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        const std::optional<Lesson> read = Lesson::decode(file.readAll());
        return read ? int(read->captions.size()) : -1;
    }

    ProfileSheet* profileSheet() {
        root->account().setShowProfile(true);
        ProfileSheet* sheet = root->profileSheet();
        if (!sheet || !support::waitFor([&] { return sheet->isVisible(); }))
            return nullptr;
        return sheet;
    }
    DataTransferSheet* transferSheet() {
        ProfileSheet* sheet = profileSheet();
        if (!sheet)
            return nullptr;
        sheet->transferButton()->click();
        if (!support::waitFor([&] { return sheet->transfer() && sheet->transfer()->isVisible(); }))
            return nullptr;
        return sheet->transfer();
    }

    /// The file dialog that has just been opened under the window, once it is shown.
    QFileDialog* shownDialog() const {
        QFileDialog* dialog = nullptr;
        (void)support::waitFor([&] {
            const QList<QFileDialog*> dialogs = window->findChildren<QFileDialog*>();
            dialog = dialogs.isEmpty() ? nullptr : dialogs.last();
            return dialog && dialog->isVisible();
        });
        return dialog;
    }

    /// Writes a file where the save dialog proposes to save, so that saving asks to replace it.
    static QString existingAtProposal(QFileDialog* dialog) {
        const QString path = dialog->selectedFiles().value(0);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(existingBytes) < 0)
            return QString();
        return path;
    }

    static void pressSave(QFileDialog* dialog) {
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    }
    static bool questionShown(const char* objectName = nullptr) {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        return box && box->isVisible() && (!objectName || box->objectName() == objectName);
    }

    /// Asks the open dialog for a file that is not there: Qt's dialog says so in a loop of its
    /// own.
    static Opened notFound(QFileDialog* dialog) {
        if (!dialog)
            return {};
        dialog->selectFile(QStringLiteral("not-there.csv"));
        return {dialog, [dialog] { pressSave(dialog); },
                [] { return inNestedLoop() && questionShown(); }, QString()};
    }

    /// A sheet that is open once shown; nothing runs a loop of its own.
    static Opened shown(QWidget* sheet) {
        if (!sheet || !support::waitFor([&] { return sheet->isVisible(); }))
            return {};
        return {sheet, [] {}, [] { return true; }, QString()};
    }

    HistoryPage* historyWithTheLesson() {
        ContentView* view = root->contentView();
        view->setPage(Page::history);
        auto* history = qobject_cast<HistoryPage*>(view->currentPageWidget());
        if (history)
            history->browser().select(lesson.id);
        return history;
    }

    Opened open(Open what) {
        switch (what) {
        case Open::signOutAlert: {
            ProfileSheet* sheet = profileSheet();
            if (!sheet)
                return {};
            sheet->signOutButton()->click();
            return shown(sheet->signOutAlert());
        }
        case Open::periodEditor: {
            ContentView* view = root->contentView();
            view->setPage(Page::timetable);
            auto* page = qobject_cast<TimetablePage*>(view->currentPageWidget());
            if (!page)
                return {};
            page->addButton()->click();
            return shown(page->editor());
        }
        case Open::summarySheet: {
            HistoryPage* history = historyWithTheLesson();
            if (!history)
                return {};
            history->detail()->summaryButton()->click();
            return shown(history->detail()->summaryButton()->sheet());
        }
        case Open::renameSheet: {
            HistoryPage* history = historyWithTheLesson();
            if (!history)
                return {};
            history->rename(lesson);
            return shown(window->findChild<RecordRenameEditor*>());
        }
        case Open::exportDialog:
        case Open::exportReplace: {
            DataTransferSheet* transfer = transferSheet();
            if (!transfer)
                return {};
            transfer->exportData();
            QFileDialog* dialog = shownDialog();
            if (!dialog)
                return {};
            if (what == Open::exportDialog)
                return {dialog, [] {}, [] { return true; }, QString()};
            const QString existing = existingAtProposal(dialog);
            return {dialog, [dialog] { pressSave(dialog); },
                    [] { return questionShown("replaceQuestion"); }, existing};
        }
        case Open::importNotFound: {
            DataTransferSheet* transfer = transferSheet();
            if (!transfer)
                return {};
            transfer->chooseImport();
            return notFound(shownDialog());
        }
        case Open::importConfirm: {
            DataTransferSheet* transfer = transferSheet();
            if (!transfer)
                return {};
            transfer->importChosen(home.path() + QStringLiteral("/archive.json"));
            QMessageBox* confirmation = transfer->confirmation();
            return {confirmation, [] {},
                    [confirmation] { return confirmation && confirmation->isVisible(); },
                    QString()};
        }
        case Open::avatarMenu: {
            ProfileSheet* sheet = profileSheet();
            if (!sheet)
                return {};
            sheet->avatarButton()->click();
            if (!support::waitFor([&] { return sheet->editor() && sheet->editor()->isVisible(); }))
                return {};
            sheet->editor()->chooseAvatar();
            QFileDialog* dialog = shownDialog();
            auto* list =
                dialog ? dialog->findChild<QListView*>(QStringLiteral("listView")) : nullptr;
            if (!list)
                return {};
            return {dialog,
                    [list] {
                        QMetaObject::invokeMethod(list, "customContextMenuRequested",
                                                  Q_ARG(QPoint, QPoint(4, 4)));
                    },
                    [] {
                        return inNestedLoop() &&
                               qobject_cast<QMenu*>(QApplication::activePopupWidget());
                    },
                    QString()};
        }
        case Open::timetableNotFound: {
            ContentView* view = root->contentView();
            view->setPage(Page::timetable);
            auto* page = qobject_cast<TimetablePage*>(view->currentPageWidget());
            if (!page)
                return {};
            page->importCsv();
            return notFound(shownDialog());
        }
        case Open::transcriptReplace: {
            HistoryPage* history = historyWithTheLesson();
            if (!history)
                return {};
            TranscriptActions* actions = history->detail()->actions();
            actions->fullButton()->click(); // the text to export is the full text's
            if (!support::waitFor([&] { return !actions->text().isEmpty(); }))
                return {};
            actions->exportText();
            QFileDialog* dialog = shownDialog();
            if (!dialog)
                return {};
            const QString existing = existingAtProposal(dialog);
            return {dialog, [dialog] { pressSave(dialog); },
                    [] { return questionShown("replaceQuestion"); }, existing};
        }
        }
        return {};
    }

    void ask(End how) {
        switch (how) {
        case End::terminate:
            ::kill(::getpid(), SIGTERM);
            break;
        case End::closeWindow:
            window->close();
            break;
        case End::quitApplication:
            QCoreApplication::quit();
            break;
        case End::refusedRefresh:
            sim.script("GET", QStringLiteral("me"), sim::SimReply::detail(401, "refused"));
            [](QPointer<AccountSession> account) -> DetachedTask {
                if (account)
                    co_await account->refresh();
            }(QPointer<AccountSession>(&root->account()));
            break;
        }
    }

    /// Runs the application's own event loop, as the program does: `opened.enter` is called from
    /// inside it (entering the dialog's own loop, if it has one), the end is asked for once
    /// `opened.ready` holds, and the loop runs until it ends by itself or, for a sign-out, until
    /// the sign-in shows, no dialog's loop runs any more and the dialog has gone (a sheet goes
    /// from the event loop, after the turn that took its window down). False when the end was never
    /// asked for or did not come within the work ceiling.
    bool runUntilTheEnd(const Opened& opened, End how) {
        bool asked = false;
        bool timedOut = false;
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            if (!asked && opened.ready()) {
                asked = true;
                ask(how);
            }
            if (asked && how == End::refusedRefresh && !inNestedLoop() &&
                root->content() == AccountRoot::Content::signIn && opened.dialog.isNull())
                QCoreApplication::exit(0);
        });
        ticks.start(5);
        QTimer::singleShot(0, &ticks, opened.enter);
        QTimer::singleShot(support::workCeilingMs, &ticks, [&] {
            timedOut = true;
            QCoreApplication::exit(1);
        });
        QApplication::exec();
        return asked && !timedOut;
    }

    /// The windows still shown other than the program's own.
    QStringList shownWindows() const {
        QStringList shown;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top != window.get() && top->isVisible())
                shown << QString::fromLatin1(top->metaObject()->className()) + QLatin1Char(' ') +
                             top->objectName();
        return shown;
    }

    std::unique_ptr<QWidget> window;
    std::unique_ptr<ProgramQuit> quit;
    AccountRoot* root = nullptr;
    QString folder;
    Lesson lesson;
};

TEST_F(QuitWithOpenDialogs, TheProgramEndsCleanlyAndKeepsEveryCaption) {
    const struct {
        const char* name;
        Open open;
        End end;
    } cases[] = {
        {"signal, export dialog", Open::exportDialog, End::terminate},
        {"signal, export asks to replace", Open::exportReplace, End::terminate},
        {"signal, import: file not found", Open::importNotFound, End::terminate},
        {"signal, import confirmation", Open::importConfirm, End::terminate},
        {"signal, avatar dialog's menu", Open::avatarMenu, End::terminate},
        {"signal, timetable CSV: file not found", Open::timetableNotFound, End::terminate},
        {"signal, transcript asks to replace", Open::transcriptReplace, End::terminate},
        {"signal, sign-out alert", Open::signOutAlert, End::terminate},
        {"signal, period editor", Open::periodEditor, End::terminate},
        {"signal, summary sheet", Open::summarySheet, End::terminate},
        {"signal, rename sheet", Open::renameSheet, End::terminate},
        {"window closed, export asks to replace", Open::exportReplace, End::closeWindow},
        {"window closed, import: file not found", Open::importNotFound, End::closeWindow},
        {"window closed, avatar dialog's menu", Open::avatarMenu, End::closeWindow},
        {"window closed, timetable CSV: file not found", Open::timetableNotFound, End::closeWindow},
        {"application quit, export asks to replace", Open::exportReplace, End::quitApplication},
        {"application quit, import: file not found", Open::importNotFound, End::quitApplication},
        {"application quit, avatar dialog's menu", Open::avatarMenu, End::quitApplication},
        {"application quit, transcript asks to replace", Open::transcriptReplace,
         End::quitApplication},
    };
    FileChooser::install(nullptr); // Qt's own dialogs
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        user = sampleUser();
        ASSERT_NO_FATAL_FAILURE(signInAndFile());
        const Opened opened = open(c.open);
        ASSERT_TRUE(opened.dialog);

        ASSERT_TRUE(runUntilTheEnd(opened, c.end)) << "the program ended";
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(shownWindows(), QStringList());
        if (!opened.existing.isEmpty()) {
            QFile kept(opened.existing);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), QByteArray(existingBytes)) << "the question was answered no";
        }
        // The window goes after the loop, as in the program: the journal is written into the
        // lesson file then.
        quit.reset();
        window.reset();
        settle();
        EXPECT_EQ(captionsInFile(), 2);
        EXPECT_FALSE(QFile::exists(journalPath()));
        secrets->items.clear();
    }
}

TEST_F(QuitWithOpenDialogs, ASignOutTakesTheDialogsDownOnceTheirLoopsHaveEnded) {
    const struct {
        const char* name;
        Open open;
    } cases[] = {
        {"export asks to replace", Open::exportReplace},
        {"import: file not found", Open::importNotFound},
        {"avatar dialog's menu", Open::avatarMenu},
        {"timetable CSV: file not found", Open::timetableNotFound},
        {"transcript asks to replace", Open::transcriptReplace},
    };
    FileChooser::install(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        user = sampleUser();
        ASSERT_NO_FATAL_FAILURE(signInAndFile());
        const Opened opened = open(c.open);
        ASSERT_TRUE(opened.dialog);
        QPointer<ContentView> view = root->contentView();

        ASSERT_TRUE(runUntilTheEnd(opened, End::refusedRefresh))
            << "the sign-in shows and the dialog went with its sheet or window";
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(view.isNull()) << "the main window went";
        EXPECT_FALSE(root->profileSheet());
        EXPECT_EQ(shownWindows(), QStringList());
        if (!opened.existing.isEmpty()) {
            QFile kept(opened.existing);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), QByteArray(existingBytes));
        }
        EXPECT_EQ(captionsInFile(), 2) << "the main window wrote its journal as it went";
        EXPECT_FALSE(QFile::exists(journalPath()));
        quit.reset();
        window.reset();
        settle();
        secrets->items.clear();
    }
}

} // namespace
