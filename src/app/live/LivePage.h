#pragma once

#include "audio/AudioInputDevice.h"
#include "audio/CaptureOptions.h"
#include "platform/CancellationToken.h"
#include "platform/Defaults.h"
#include "platform/TranslationService.h"
#include "records/Lesson.h"
#include "records/Period.h"
#include "records/SummaryReport.h"
#include "workspace/DisplayOptions.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;
class QStackedLayout;
class QTimer;
class QToolButton;
class QWidget;

namespace parvane {

class AccountSession;
class CaptionModel;
class DesktopCaptionPanel;
class LiveColumns;
class LiveControls;
class LanguageControls;
class ModeControls;

/// The live page of the main window, where a session runs: the heading with the engine menu,
/// the more-options menu and the capture controls; the language row; the mode row; the status
/// row; the red message lines; and the transcript (a placeholder, one column, or one column
/// per audio source).
///
/// The page keeps the window's session state: the two start flags (`pending` for a
/// professional start or run, `localPending` for an on-device one, each set from the start
/// action until that engine's run has returned), the attempt identifiers that keep a stale
/// start task from touching a newer one's state, the session identity, pair label and name,
/// the mode, and the device list. Preferences are read from and written to the active
/// account's store as it was when the page was made (the window is rebuilt when the account
/// changes). While a session runs the page tells the account session, so that a sign-out
/// found necessary meanwhile waits until the session stops.
///
/// Main thread only; the start tasks run there too and check that the page still exists after
/// every wait.
class LivePage : public QWidget {
    Q_OBJECT
public:
    /// What an on-device run is given once the start checks have passed.
    struct LocalRunRequest {
        std::shared_ptr<TranslationSession> session;
        QString source; ///< BCP-47 identifier of the speech locale
        QString target; ///< minimal identifier of the translation target
        QString name;
        bool keepHistory = true;
        QList<Period> schedule;
        QStringList keywords;
        CaptureOptions captureOptions;
        CancellationToken cancel; ///< cancelled when the start is cancelled or the page goes
    };
    /// Runs one on-device session and returns when it has ended. The page runs the model's
    /// own on-device run unless another is set (tests set one).
    using LocalRun = std::function<QCoro::Task<>(LocalRunRequest)>;

    LivePage(CaptionModel& model, AccountSession& session, DesktopCaptionPanel& panel,
             QWidget* parent = nullptr);
    ~LivePage() override;

    // Start state.
    bool pending() const { return pending_; }
    bool localPending() const { return localPending_; }
    /// A start or run of either engine is in progress (`pending` or `localPending`).
    bool startPending() const { return pending_ || localPending_; }

    /// The window's teardown: abandons an on-device start and cancels the professional start
    /// task. The window then stops the model and hides the desktop panel.
    void cancelPendingStart();

    /// Sets "sourceLanguage" and "targetLanguage" to the pair last stored for `engine`
    /// ("professional" or "local"), brought into line with what that engine offers.
    void restoreLanguagePair(const QString& engine);
    /// The same for the engine now selected ("translationEngine").
    void restoreLanguagePair();

    /// Loads an earlier lesson so that the next start records into it, and asks for the live
    /// page to be shown (`showLiveRequested`). Ignored while a start is pending or the model
    /// is busy, and for a lesson in recently deleted.
    void continueFromHistory(const Lesson& lesson);

    // Session actions, as the capture button and the stop and cancel buttons call them.
    void start();
    void startLocal();
    void startProfessional();
    void cancelLocalStart();
    void pauseOrContinue(); ///< the capture button
    void stopSession();     ///< the stop button
    void cancelStart();     ///< the cancel-start button

    /// The label of the selected pair: the two language names joined by " → ".
    QString pairLabel() const;

    // The mode (window state, `paired` each time the window is built). Entering `desktop`
    // opens the desktop caption panel, leaving it hides the panel.
    TranslationMode mode() const { return mode_; }
    void setMode(TranslationMode mode);
    /// Shows the desktop caption panel for the model; its transcript request brings the main
    /// window back with the live page.
    void openDesktopPanel();

    /// The microphones the choice list offers; the window refreshes them periodically and on
    /// device changes.
    const QList<AudioInputDevice>& devices() const { return devices_; }
    void setDevices(const QList<AudioInputDevice>& devices);

    /// The window's accent colour (activity dot, selected mode, bubbles).
    void setAccent(const QColor& accent);
    QColor accent() const { return accent_; }

    // The live session, as the window and the summary actions read it.
    QUuid currentSession() const { return currentSession_; }
    const QString& sessionLabel() const { return sessionLabel_; }
    const QString& sessionName() const { return sessionName_; }
    bool sessionDual() const { return sessionDual_; }
    const QString& lessonName() const { return lessonName_; }
    void setLessonName(const QString& name);
    const std::optional<SummaryReport>& liveReport() const { return liveReport_; }
    const std::optional<QUuid>& liveReportID() const { return liveReportID_; }

    /// Replaces the on-device run (tests drive it with fakes).
    void setLocalRun(LocalRun run) { localRun_ = std::move(run); }

    /// Reads every text and picture of the page again: the interface language changed (the
    /// page follows the active account's "parvaneInterfaceLanguage" by itself) or the palette.
    void relabel();

    /// The controls, for tests and accessibility checks.
    LiveControls* controls() const { return controls_; }
    LanguageControls* languageControls() const { return languages_; }
    ModeControls* modeControls() const { return modes_; }
    LiveColumns* columns() const { return columns_; }

protected:
    void changeEvent(QEvent* event) override;

signals:
    /// The page asks the window to show it (the panel's transcript request, a continued
    /// lesson).
    void showLiveRequested();
    void modeChanged(TranslationMode mode);
    /// `pending`, `localPending` or the session identity changed.
    void sessionStateChanged();

private:
    friend class LiveControls;
    friend class LanguageControls;
    friend class ModeControls;

    // Preferences.
    QString engine() const;
    bool isLocal() const { return engine() == QLatin1String("local"); }
    QString sourceCode() const;
    QString targetCode() const;
    void setSourceCode(const QString& code);
    void setTargetCode(const QString& code);
    CaptureOptions captureOptions() const;
    QStringList keywords() const;
    bool keepHistory() const;
    QList<Period> schedule() const;
    QString trimmedLessonName() const;

    // Session tasks.
    QCoro::Task<> professionalTask(QUuid attempt, QString source, QString target, QString label,
                                   QString name);
    QCoro::Task<> localTask(QUuid attempt, QString source, QString target,
                            CaptureOptions captureOptions, QString name, bool keepHistory,
                            QList<Period> schedule, QStringList keywords);
    void setPending(bool pending);
    void setLocalPending(bool pending);
    void updateRunning();

    // Redrawing.
    void buildLayout();
    void refresh();
    void refreshStatus();
    void refreshTranscript();
    QWidget* placeholder(QLabel** picture, QLabel** title, QLabel** description);

    QPointer<CaptionModel> model_;
    QPointer<AccountSession> session_;
    QPointer<DesktopCaptionPanel> panel_;
    Defaults store_;

    // Start flags and tasks.
    bool pending_ = false;
    bool localPending_ = false;
    // A start task is cancelled through its source; "no task" is an absent source.
    std::optional<QUuid> localAttempt_;
    std::optional<QUuid> professionalAttempt_;
    std::optional<CancellationSource> localTask_;
    std::optional<CancellationSource> professionalTask_;
    CancellationSource lifetime_; ///< cancelled when the page goes
    LocalRun localRun_;

    // The session.
    QUuid currentSession_ = QUuid::createUuid();
    QUuid shownSession_; ///< the session the columns were made for
    std::optional<SummaryReport> liveReport_;
    std::optional<QUuid> liveReportID_;
    QString sessionLabel_;
    QString sessionName_;
    bool sessionDual_ = false;
    QString lessonName_;
    TranslationMode mode_ = TranslationMode::paired;
    QList<AudioInputDevice> devices_;
    QColor accent_;

    // Views.
    LiveControls* controls_ = nullptr;
    LanguageControls* languages_ = nullptr;
    ModeControls* modes_ = nullptr;
    LiveColumns* columns_ = nullptr;
    QLabel* activityDot_ = nullptr;
    QLabel* statusText_ = nullptr;
    QLabel* lessonNow_ = nullptr;
    QLabel* noSourceLine_ = nullptr;
    QLabel* errorLine_ = nullptr;
    QLabel* saveErrorLine_ = nullptr;
    QStackedLayout* area_ = nullptr;
    QWidget* finished_ = nullptr;
    QWidget* empty_ = nullptr;
    QLabel* finishedPicture_ = nullptr;
    QLabel* finishedTitle_ = nullptr;
    QLabel* finishedDescription_ = nullptr;
    QLabel* emptyPicture_ = nullptr;
    QLabel* emptyTitle_ = nullptr;
    QLabel* emptyDescription_ = nullptr;
    QTimer* clockTick_ = nullptr;
    bool relabelQueued_ = false;
};

} // namespace parvane
