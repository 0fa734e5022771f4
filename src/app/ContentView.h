#pragma once

#include "app/CaptionModelStore.h"
#include "app/Page.h"
#include "audio/AudioInputDevice.h"
#include "display/views/DesktopCaptionPanel.h"
#include "platform/CancellationToken.h"
#include "platform/Date.h"
#include "records/Lesson.h"
#include "workspace/SettingsRules.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <memory>

namespace parvane {

class AccountSession;
class AudioDeviceChanges;
class FeedbackNotices;
class LivePage;
class PageStack;
class ReleaseAlert;
class ReleaseNotices;
class RunningSessionGuard;
class Sidebar;

/// The notice objects a main window observes; the product uses the process-wide ones.
struct ContentNotices {
    ReleaseNotices* release = nullptr;
    FeedbackNotices* feedback = nullptr;
};

/// The main window's content for one signed-in (or offline) account: the sidebar, a divider
/// and the selected page, over the window-wide state every page shares — the session model,
/// the desktop caption panel and the selected page. While it is shown it keeps the rest of
/// the system fresh: release notices and unread feedback every 60 s, the account every 10 s,
/// the microphone list with a device watcher, the on-device language lists once, and the same
/// again when the application becomes active. It remembers each engine's language pair and
/// shows the release-notice alert (`ReleaseAlert`) when no session is running. Its pages are
/// made and kept by `PageStack`; `RunningSessionGuard` tells the account session while an
/// interpretation runs, so that a failed verification waits for it to end, and holds the
/// window's close until the session has finished.
///
/// One object per account identity (user id and workspace revision): the root view makes a
/// new one after another sign-in, an import or a legacy claim, so nothing of an earlier
/// account's window survives. A change of the interface language rebuilds the shell's own
/// widgets (the sidebar and the page chrome) and keeps the window's state and the live page
/// with its session. Main thread only; every timed wait sleeps on the current Clock.
class ContentView : public QWidget {
    Q_OBJECT
public:
    explicit ContentView(AccountSession& account, QWidget* parent = nullptr,
                         ContentNotices notices = ContentNotices());
    /// Cancels a pending start, stops the session and hides the desktop panel.
    ~ContentView() override;

    AccountSession& account() const { return account_; }
    CaptionModel& model() { return modelStore_.model(); }
    DesktopCaptionPanel& desktopPanel() { return desktopPanel_; }
    ReleaseNotices& releaseNotices() const { return *releaseNotices_; }
    FeedbackNotices& feedbackNotices() const { return *feedbackNotices_; }

    Page page() const { return page_; }
    void setPage(Page page);
    /// The pages the sidebar lists and the page area can show, in sidebar order.
    static QList<Page> availablePages();

    /// The microphones as last listed; the live page's microphone menu shows them.
    const QList<AudioInputDevice>& devices() const { return devices_; }
    /// A start of the live page is pending or its run is going.
    bool startPending() const;
    /// A professional start is pending or its run is going: what locks the history and
    /// timetable pages (an on-device session leaves them usable).
    bool professionalPending() const;
    /// A professional start is being prepared: from the start action until its run listens.
    /// What disables a history record's summary, which a running session leaves alone.
    bool professionalStarting() const;
    /// The session state the settings page disables its controls by.
    SessionFlags sessionFlags();
    LivePage* livePage() const { return livePage_; }
    Sidebar* sidebar() const { return sidebar_; }
    QWidget* currentPageWidget() const;
    /// The release-notice alert while it is shown.
    QMessageBox* releaseAlert() const;

    /// The window's accent: the stored choice in the scheme the caption theme forces, or the
    /// system's when it follows the system.
    QColor accent() const;
    /// Whether the window is drawn dark now.
    bool darkScheme() const;

    /// Lessons grouped by the start of their local day; each list keeps the input order.
    static QMap<Date, QList<Lesson>> lessonsByDay(const QList<Lesson>& lessons);

    /// Opens a lesson on the history page, on its day (or in recently deleted), as the full
    /// text of its spoken side (the summaries page's "查看原文").
    void showOriginal(const Lesson& lesson);

    /// The application became active: records of the history pages, a stale account, the
    /// notices and the microphone list (called from the application's state signal).
    void applicationBecameActive();

signals:
    void pageChanged(Page page);
    void devicesChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Shell.
    void buildShell();
    void rebuildForLanguage();
    void rebuildSidebar();
    void applyAppearance();
    void preferenceChanged(const QString& key);
    void modelChanged();
    void teardown();

    // Periodic work and change handlers. Every loop checks, after each wait, that the window
    // still exists and has not been torn down.
    void startTasks();
    void engineChanged();
    void languageCodeChanged(bool source);
    void interfaceLanguageChanged();
    void pageSwitched(Page page);
    void restorePairAfterLanguageLoad();
    void setDevices(const QList<AudioInputDevice>& devices);
    void listMicrophonesFromWatcher();
    void updateReleaseAlert();

    AccountSession& account_;
    CaptionModelStore modelStore_;
    DesktopCaptionPanel desktopPanel_; // after the model: goes before it
    ReleaseNotices* releaseNotices_;
    FeedbackNotices* feedbackNotices_;
    Page page_ = Page::live;
    QList<AudioInputDevice> devices_;

    // What the change handlers compare against: the values seen last.
    QString engine_;
    QString sourceCode_;
    QString targetCode_;
    QString interfaceLanguage_;

    bool tasksStarted_ = false;
    bool tornDown_ = false;
    CancellationSource lifetime_;
    std::unique_ptr<AudioDeviceChanges> deviceWatcher_;
    std::unique_ptr<RunningSessionGuard> sessionGuard_;

    PageStack* pages_ = nullptr;
    Sidebar* sidebar_ = nullptr;
    LivePage* livePage_ = nullptr;
    ReleaseAlert* releaseAlert_ = nullptr; ///< a child: goes with the window
};

} // namespace parvane
