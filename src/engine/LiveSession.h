#pragma once

#include "audio/CaptureOptions.h"
#include "engine/SessionRequest.h"
#include "platform/CancellationToken.h"
#include "platform/Defaults.h"
#include "platform/TranslationService.h"
#include "records/Lesson.h"
#include "records/Period.h"
#include "records/SummaryReport.h"
#include "workspace/DisplayOptions.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

namespace parvane {

class AccountSession;
class CaptionModel;

/// The live page's session model: what a session is started with and the rules of starting
/// one, without widgets. It reads the session's preferences (engine, language pair, sources,
/// keywords, history, timetable) from the account's store, checks a start (a source
/// selected, a supported pair of two different languages, for the on-device engine the
/// speech pack and a translation model for the pair, for the professional engine one source
/// only, which the run checks), and runs it on the CaptionModel with one SessionRequest.
///
/// It keeps the start state: the two start flags (`pending` for a professional start or run,
/// `localPending` for an on-device one, each set from the start action until that engine's run
/// has returned), the attempt identifiers that keep a stale start task from touching a newer
/// one's state, the session identity, pair label and name, and the window's mode. While a
/// session runs it tells the account session, so that a sign-out found necessary meanwhile
/// waits until the session stops. Preferences are read from and written to the store it was
/// given (the active account's when the page was made; the window is rebuilt when the account
/// changes).
///
/// Main thread only; its start tasks run there too and check that the model still exists
/// after every wait.
class LiveSession : public QObject {
    Q_OBJECT
public:
    /// Runs one on-device session and returns when it has ended. The session runs the model's
    /// own on-device run unless another is set (tests set one).
    using LocalRunner = std::function<QCoro::Task<>(std::shared_ptr<TranslationSession> session,
                                                    SessionRequest request)>;

    LiveSession(CaptionModel& model, AccountSession& account, Defaults store,
                QObject* parent = nullptr);
    /// Cancels the start tasks and tells the account that no session runs any more.
    ~LiveSession() override;

    /// The caption model the session runs on (none once it has gone).
    CaptionModel* model() const;

    // Start state.
    bool pending() const { return pending_; }
    bool localPending() const { return localPending_; }
    /// A start or run of either engine is in progress (`pending` or `localPending`).
    bool startPending() const { return pending_ || localPending_; }
    /// Whether the language row is locked: a start pending, a run going or paused.
    bool locked() const;

    // Session actions, as the capture button and the stop and cancel buttons call them.
    void start();
    void startLocal();
    void startProfessional();
    void cancelLocalStart();
    void pauseOrContinue(); ///< the capture button
    void stopSession();     ///< the stop button
    void cancelStart();     ///< the cancel-start button
    /// The window's teardown: abandons an on-device start and cancels the professional start
    /// task. The window then stops the model and hides the desktop panel.
    void cancelPendingStart();

    /// Loads an earlier lesson so that the next start records into it, takes its language
    /// pair, label and name, leaves the focus mode, and asks for the live page to be shown
    /// (`showLiveRequested`). Ignored while a start is pending or the model is busy, and for a
    /// lesson in recently deleted. A lesson whose captions cannot be read is not loaded: the
    /// model shows the read's failure, and nothing of the lesson is taken, so a start does not
    /// record a new lesson under its name. True when the lesson was loaded. The history page
    /// calls it.
    bool continueFromHistory(const Lesson& lesson);

    // The session's preferences.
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

    // The language pair's rules.
    /// The label of the selected pair: the two language names joined by " → ".
    QString pairLabel() const;
    /// Whether the current pair may be swapped with the selected engine.
    bool canSwapLanguages() const;
    /// Swaps the pair, unless it may not be swapped or the session is starting, running or
    /// paused.
    void swapLanguages();
    /// Sets "sourceLanguage" and "targetLanguage" to the pair last stored for `engine`
    /// ("professional" or "local"), brought into line with what that engine offers.
    void restoreLanguagePair(const QString& engine);
    /// The same for the engine now selected ("translationEngine").
    void restoreLanguagePair();

    // The mode (window state, `paired` each time the window is built).
    TranslationMode mode() const { return mode_; }
    void setMode(TranslationMode mode);

    // The live session, as the window and the summary actions read it.
    QUuid currentSession() const { return currentSession_; }
    const QString& sessionLabel() const { return sessionLabel_; }
    const QString& sessionName() const { return sessionName_; }
    bool sessionDual() const { return sessionDual_; }
    const QString& lessonName() const { return lessonName_; }
    void setLessonName(const QString& name);
    const std::optional<SummaryReport>& liveReport() const { return liveReport_; }
    const std::optional<QUuid>& liveReportID() const { return liveReportID_; }
    /// The live session's summary action stored a report under `id`.
    void setLiveReport(const SummaryReport& report, const QUuid& id);
    /// The text the live session's summary sends: the stored lessons' source text when every
    /// caption of the session lies in a stored lesson, else the session's name and the
    /// paragraph of its captions' spoken side.
    QString summaryText() const;

    /// Replaces the on-device run (tests drive it with fakes).
    void setLocalRunner(LocalRunner runner) { localRunner_ = std::move(runner); }

signals:
    /// `pending`, `localPending` or the session identity changed.
    void stateChanged();
    void modeChanged(TranslationMode mode);
    void lessonNameChanged();
    /// A start in the desktop mode, or entering that mode: the desktop panel should show.
    void desktopPanelWanted();
    /// A continued lesson asks for the live page to be shown.
    void showLiveRequested();

private:
    QString trimmedLessonName() const;
    QCoro::Task<> professionalTask(QUuid attempt, QString source, QString target, QString label,
                                   QString name);
    QCoro::Task<> localTask(QUuid attempt, SessionRequest request);
    void setPending(bool pending);
    void setLocalPending(bool pending);
    void updateRunning();
    void freshSession();

    QPointer<CaptionModel> model_;
    QPointer<AccountSession> account_;
    Defaults store_;

    // Start flags and tasks.
    bool pending_ = false;
    bool localPending_ = false;
    // A start task is cancelled through its source; "no task" is an absent source.
    std::optional<QUuid> localAttempt_;
    std::optional<QUuid> professionalAttempt_;
    std::optional<CancellationSource> localTask_;
    std::optional<CancellationSource> professionalTask_;
    CancellationSource lifetime_; ///< cancelled when the session model goes
    LocalRunner localRunner_;

    // The session.
    QUuid currentSession_ = QUuid::createUuid();
    std::optional<SummaryReport> liveReport_;
    std::optional<QUuid> liveReportID_;
    QString sessionLabel_;
    QString sessionName_;
    bool sessionDual_ = false;
    QString lessonName_;
    TranslationMode mode_ = TranslationMode::paired;
};

} // namespace parvane
