// The live page's session control: the two starts with their checks, pause, stop, cancelling
// a start that has not reached the microphone, and continuing an earlier lesson.
#include "account/AccountSession.h"
#include "app/live/LivePage.h"
#include "engine/CaptionModel.h"
#include "language/LanguageCatalog.h"
#include "language/LocalAssets.h"
#include "language/LocalLanguageStore.h"
#include "platform/Locale.h"
#include "records/SavedSummary.h"
#include "workspace/InterfaceText.h"

namespace parvane {
namespace {

// Shown by start and startProfessional through the model's error, before either touches the
// session.
QString pairRefusal() {
    return A(QString::fromUtf8("请选择有效的语言组合；当前同传至少一端为中文或英语。"),
             QStringLiteral("Choose a supported pair; one language must be Chinese or English."));
}

QString sameLanguageRefusal() {
    return A(QString::fromUtf8("源语言和目标语言不能相同。"),
             QStringLiteral("Source and target must differ."));
}

// Tries three sources in order: the catalog's own label, the platform's display name in the
// current interface language, then the raw code, so a caller gets something to show even for a
// code neither lookup knows.
QString codeLabel(const QString& code) {
    if (const std::optional<LanguageOption> option = LanguageCatalog::option(code))
        return option->label();
    if (const std::optional<QString> name =
            Locale::displayName(code, rawValue(currentInterfaceLanguage())))
        return *name;
    return code;
}

// The relay ticket of one professional start, asked for only while the start still stands.
QCoro::Task<ServiceResult<QString>> obtainTicket(QPointer<AccountSession> session,
                                                 CancellationToken cancel, QString source,
                                                 QString target, QStringList keywords) {
    // Nothing is requested once the start is cancelled or the account object is gone; both are
    // reported as a cancellation rather than as a service failure.
    if (cancel.isCancelled() || !session)
        co_return ServiceError::of(ServiceError::Kind::cancelled);
    QCoro::Task<ServiceResult<QString>> asked =
        session->professionalTicket(source, target, keywords);
    ServiceResult<QString> ticket = co_await std::move(asked);
    // Cancellation can arrive while the request is under way, so a ticket that comes back late is
    // dropped here instead of being handed to the run.
    if (cancel.isCancelled())
        co_return ServiceError::of(ServiceError::Kind::cancelled);
    co_return ticket;
}

} // namespace

// Joins the two display names with an arrow: labels "English" and "Japanese" give "English →
// Japanese".
QString LivePage::pairLabel() const {
    return codeLabel(sourceCode()) + QString::fromUtf8(" → ") + codeLabel(targetCode());
}

// The flag changes before the signal and the redraw, so slots and refresh() already see the new
// value. Setting the same value again does nothing, which keeps repeated clears from emitting or
// redrawing.
void LivePage::setPending(bool pending) {
    if (pending == pending_)
        return;
    pending_ = pending;
    emit sessionStateChanged();
    refresh();
    // Last: clearing the running flag can sign the account out and rebuild the window.
    updateRunning();
}

void LivePage::setLocalPending(bool pending) {
    if (pending == localPending_)
        return;
    localPending_ = pending;
    emit sessionStateChanged();
    refresh();
    updateRunning();
}

// A session counts as running while either start is pending or the model is busy. With pending_
// just cleared but the model still busy, the result stays true and nothing is written; the
// comparison limits writes to real changes.
void LivePage::updateRunning() {
    const bool running = pending_ || localPending_ || (model_ && model_->busy());
    if (session_ && session_->interpretationRunning() != running)
        session_->setInterpretationRunning(running);
}

// Begins a fresh session. The local engine goes straight to startLocal, which postpones resetting
// the transcript until its asynchronous checks have passed; the professional path resets here and
// then hands over to startProfessional.
void LivePage::start() {
    if (isLocal()) {
        startLocal();
        return;
    }
    if (pending_ || localPending_ || !model_ || model_->busy() || !captureOptions().hasInput())
        return;
    // A refused pair leaves the previous transcript as it is.
    if (!LanguageCatalog::supports(sourceCode(), targetCode())) {
        model_->setError(pairRefusal());
        return;
    }
    // From here the previous transcript is given up, so the refusals stand above this line. The
    // new session id and the cleared report belong together: a report kept from the last session
    // would otherwise appear beside the new one.
    model_->prepareRecording();
    currentSession_ = QUuid::createUuid();
    liveReport_.reset();
    liveReportID_.reset();
    sessionLabel_ = pairLabel();
    const CaptureOptions options = captureOptions();
    // True only when both sources are captured; the microphone alone, or system audio alone, gives
    // false.
    sessionDual_ = options.microphone && options.system;
    sessionName_ = trimmedLessonName();
    emit sessionStateChanged();
    startProfessional();
}

// Repeats the checks of start() because pauseOrContinue calls it directly to resume a paused
// session. That route skips prepareRecording and a new session id, so the transcript and identity
// carry on.
void LivePage::startProfessional() {
    if (pending_ || !model_ || model_->busy() || !captureOptions().hasInput())
        return;
    if (!LanguageCatalog::supports(sourceCode(), targetCode())) {
        model_->setError(pairRefusal());
        return;
    }
    // The id tells this start from later ones, so a task that ends late can recognise that it has
    // been replaced. The cancellation source is linked to the page's lifetime, and must exist
    // before professionalTask takes its token.
    const QUuid attempt = QUuid::createUuid();
    professionalAttempt_ = attempt;
    professionalTask_ = CancellationSource::linkedTo({lifetime_.token()});
    setPending(true);
    if (mode_ == TranslationMode::desktop)
        openDesktopPanel();
    sessionLabel_ = pairLabel();
    professionalTask(attempt, sourceCode(), targetCode(), sessionLabel_, sessionName_);
}

// Runs one professional attempt to its end. The parameters are taken by value because the
// coroutine outlives the caller's arguments, and settings are read before the first suspension,
// while the page certainly exists.
QCoro::Task<> LivePage::professionalTask(QUuid attempt, QString source, QString target,
                                         QString label, QString name) {
    QPointer<LivePage> self(this);
    QPointer<CaptionModel> model = model_;
    QPointer<AccountSession> session = session_;
    // Copied now because cancelStart may reset professionalTask_ while this coroutine is
    // suspended.
    const CancellationToken cancel = professionalTask_->token();
    const bool keep = keepHistory();
    const QList<Period> timetable = schedule();
    const CaptureOptions options = captureOptions();

    // Every argument of an awaited call is a named local: the compiler must not destroy
    // temporaries of a suspended expression twice.
    // The keyword list is read when the ticket is asked for, so edits made meanwhile count.
    const CaptionModel::TicketOperation ticket = [self, session, cancel, source, target] {
        return obtainTicket(session, cancel, source, target,
                            self ? self->keywords() : QStringList());
    };
    if (model) {
        SessionRequest request;
        request.source = source;
        request.target = target;
        request.label = label;
        request.name = name;
        request.keepHistory = keep;
        request.schedule = timetable;
        request.capture = options;
        QCoro::Task<> run = model->runProfessional(request, ticket);
        co_await std::move(run);
    }
    // The page may have been destroyed during the run; no member may be touched before this check,
    // and it is repeated after the next await.
    if (!self)
        co_return;
    // The account is refreshed after a run that was not cancelled, under the page's lifetime token
    // rather than the attempt's. pending_ normally stays set until this returns, which also holds
    // back a new start.
    if (session && !cancel.isCancelled()) {
        const CancellationToken lifetime = lifetime_.token();
        QCoro::Task<> refreshed = session->refresh(lifetime);
        co_await std::move(refreshed);
    }
    // Suppose cancelStart dropped attempt A and the user began B: when A gets here the ids differ,
    // and it leaves without clearing B's pending flag or cancellation source.
    if (!self || professionalAttempt_ != attempt)
        co_return;
    professionalAttempt_.reset();
    professionalTask_.reset();
    setPending(false);
}

void LivePage::startLocal() {
    const CaptureOptions options = captureOptions();
    if (localPending_ || pending_ || !model_ || model_->busy() || !options.hasInput())
        return;
    const QString source = sourceCode();
    const QString target = targetCode();
    // Compares the store's keys rather than the raw codes, so two different codes that share a key
    // are refused as the same language.
    if (LocalLanguageStore::key(source) == LocalLanguageStore::key(target)) {
        model_->setError(sameLanguageRefusal());
        return;
    }
    const QUuid attempt = QUuid::createUuid();
    localAttempt_ = attempt;
    localTask_ = CancellationSource::linkedTo({lifetime_.token()});
    setLocalPending(true);
    localTask(attempt, source, target, options, trimmedLessonName(), keepHistory(), schedule(),
              keywords());
}

// Checks the speech locale, the speech pack and the text model in turn, then runs the session. The
// page, the attempt or the engine choice can change at each await, so the page pointer is tested
// after each one and cancellation before the next step.
QCoro::Task<> LivePage::localTask(QUuid attempt, QString source, QString target,
                                  CaptureOptions captureOptions, QString name, bool keepHistory,
                                  QList<Period> schedule, QStringList keywords) {
    QPointer<LivePage> self(this);
    const CancellationToken cancel = localTask_->token();
    // Whether this task's attempt is still the page's; only then may it touch the page.
    const auto current = [&] { return self && localAttempt_ == attempt; };
    // Clears the start state, but does nothing once the attempt has been replaced or dropped, so
    // any exit path may call it.
    const auto finish = [&] {
        if (!current())
            return;
        localAttempt_.reset();
        localTask_.reset();
        setLocalPending(false);
    };
    // The message appears only for a current, uncancelled attempt; the start state is cleared
    // either way. This is why the failure branches below need no cancellation check of their own
    // before calling it.
    const auto fail = [&](const QString& text) {
        if (current() && model_ && !cancel.isCancelled())
            model_->setError(text);
        finish();
    };

    // The recognizer's locale for the source, among those it can offer.
    QCoro::Task<QStringList> listed = LocalAssets::supportedSpeechLocales();
    const QStringList offered = co_await std::move(listed);
    if (!self)
        co_return;
    const QStringList candidates = LocalAssets::orderedCodes(source, offered);
    if (candidates.isEmpty()) {
        fail(A(QString::fromUtf8("该语言不支持本地语音识别。"),
               QStringLiteral("On-device speech recognition does not support this language.")));
        co_return;
    }
    // The first candidate is the locale used both for the pack check and for the recogniser's
    // source.
    const QString locale = candidates.first();
    if (cancel.isCancelled()) {
        finish();
        co_return;
    }
    QCoro::Task<bool> checked = LocalAssets::speechInstalled(locale);
    const bool installed = co_await std::move(checked);
    if (!self)
        co_return;
    if (!installed) {
        fail(A(QString::fromUtf8("语音识别包未下载完成，请先到设置 → 同传引擎下载。"),
               QStringLiteral("Download the speech recognition pack in Settings → Interpretation "
                              "engine first.")));
        co_return;
    }
    if (cancel.isCancelled()) {
        finish();
        co_return;
    }
    QCoro::Task<LocalAssets::TextModel> asked = LocalAssets::textModel(source, target);
    const LocalAssets::TextModel textModel = co_await std::move(asked);
    if (!self)
        co_return;
    if (textModel.status != LocalAssets::TextModelStatus::installed) {
        if (textModel.status == LocalAssets::TextModelStatus::unsupported)
            fail(A(QString::fromUtf8("本机翻译引擎不支持此本地翻译语言组合，请更换目标语言。"),
                   QStringLiteral("The on-device translator does not support this language "
                                  "pair. Choose another target.")));
        else
            fail(A(QString::fromUtf8("文本翻译模型未下载完成，请先到设置 → 同传引擎准备翻译模型。"),
                   QStringLiteral("Prepare the text translation models in Settings → "
                                  "Interpretation engine first.")));
        co_return;
    }
    // Last check before the page changes: besides cancellation, the attempt may have been
    // replaced, the engine switched or the model destroyed while the lookups were awaited.
    if (cancel.isCancelled() || !current() || !isLocal() || !model_) {
        finish();
        co_return;
    }

    // A paused session is being resumed, so its transcript, id and report are kept; otherwise a
    // fresh session begins here, after the checks, so a failed start leaves the old transcript
    // alone.
    if (!model_->paused()) {
        model_->prepareRecording();
        currentSession_ = QUuid::createUuid();
        liveReport_.reset();
        liveReportID_.reset();
    }
    sessionDual_ = captureOptions.microphone && captureOptions.system;
    sessionLabel_ = pairLabel();
    sessionName_ = name;
    emit sessionStateChanged();
    if (mode_ == TranslationMode::desktop)
        openDesktopPanel();
    refresh();

    LocalRunRequest request;
    request.session = std::shared_ptr<TranslationSession>(textModel.session());
    request.source = Locale::bcp47Identifier(locale);
    request.target = Locale::minimalIdentifier(textModel.target);
    request.name = name;
    request.keepHistory = keepHistory;
    request.schedule = schedule;
    request.keywords = keywords;
    request.captureOptions = captureOptions;
    request.cancel = cancel;
    if (localRun_) {
        // The callable is copied into the coroutine's frame, so replacing localRun_ during the run
        // cannot destroy the function being executed.
        const LocalRun run = localRun_;
        QCoro::Task<> running = run(std::move(request));
        co_await std::move(running);
    } else {
        SessionRequest asked;
        asked.source = request.source;
        asked.target = request.target;
        asked.name = request.name;
        asked.keepHistory = request.keepHistory;
        asked.schedule = request.schedule;
        asked.keywords = request.keywords;
        asked.capture = request.captureOptions;
        asked.cancel = request.cancel;
        const std::shared_ptr<TranslationSession> translation = request.session;
        QCoro::Task<> running = model_->runLocal(translation, asked);
        co_await std::move(running);
    }
    if (!self)
        co_return;
    finish();
}

// Has three outcomes. With an idle model the start is still in its checks, so the state is cleared
// at once and the task later finds its attempt gone. While listening, or once a stop is requested,
// nothing happens. In between, the token is cancelled and the task cleans up.
void LivePage::cancelLocalStart() {
    if (!model_ || !model_->busy()) {
        localAttempt_.reset();
        if (localTask_)
            localTask_->cancel();
        localTask_.reset();
        setLocalPending(false);
        return;
    }
    if (model_->listening() || model_->stopRequested())
        return;
    // A run is being prepared: the task ends it and clears the start state itself.
    if (localTask_)
        localTask_->cancel();
}

// Only signals the professional task; pending_ is cleared when that task ends. The model is not
// stopped, which is where this differs from cancelStart.
void LivePage::cancelPendingStart() {
    cancelLocalStart();
    if (professionalTask_)
        professionalTask_->cancel();
}

// Listening pauses; neither listening nor paused begins a new session through start(); paused
// resumes with the engine now selected, bypassing start() so the transcript is kept.
void LivePage::pauseOrContinue() {
    if (!model_)
        return;
    if (model_->listening())
        model_->pause();
    else if (!model_->paused())
        start();
    else if (isLocal())
        startLocal();
    else
        startProfessional();
}

void LivePage::stopSession() {
    cancelLocalStart();
    if (model_)
        model_->stop();
}

// Cancels both kinds of start and stops the model. If the model is still busy afterwards, the
// pending state is left for the professional task to clear when it finishes.
void LivePage::cancelStart() {
    cancelLocalStart();
    if (professionalTask_)
        professionalTask_->cancel();
    if (model_)
        model_->stop();
    if (model_ && !model_->busy()) {
        // The cancelled task, when it ends, finds its attempt gone and leaves a newer start be.
        professionalAttempt_.reset();
        professionalTask_.reset();
        setPending(false);
    }
}

// Refused while a start is pending, while the model is busy, or for a deleted lesson. The lesson
// is loaded into the model under a new session id; capture is not started here.
void LivePage::continueFromHistory(const Lesson& lesson) {
    if (pending_ || localPending_ || !model_ || model_->busy() || lesson.deletedAt)
        return;
    model_->prepareRecording(lesson);
    currentSession_ = QUuid::createUuid();

    // Looks for the language codes in the lesson itself, then in its first caption, then derives
    // them from the direction text. Each of the first two needs both codes; if nothing is found,
    // the page's current pair stays.
    std::optional<std::pair<QString, QString>> codes;
    if (lesson.sourceLanguage && lesson.targetLanguage)
        codes = std::pair{*lesson.sourceLanguage, *lesson.targetLanguage};
    else if (!lesson.captions.isEmpty() && lesson.captions.first().sourceLanguage &&
             lesson.captions.first().targetLanguage)
        codes = std::pair{*lesson.captions.first().sourceLanguage,
                          *lesson.captions.first().targetLanguage};
    else
        codes = LanguageCatalog::codes(lesson.direction);
    if (codes) {
        setSourceCode(codes->first);
        setTargetCode(codes->second);
    }

    sessionLabel_ = lesson.direction;
    sessionName_ = lesson.name;
    lessonName_ = lesson.name;
    liveReport_.reset();
    liveReportID_.reset();
    // Takes the first saved summary with the lesson's id. Without a match the report stays empty,
    // since it was reset just above.
    for (const SavedSummary& summary : model_->savedSummaries())
        if (summary.id == lesson.id) {
            liveReport_ = summary.displayReport();
            liveReportID_ = summary.id;
            break;
        }
    // Focus mode is left for the paired mode before the page is shown.
    if (mode_ == TranslationMode::focus)
        setMode(TranslationMode::paired);
    // Emitted after the identity, names and report are set, so listeners see the continued lesson
    // complete; the request to show the page comes last.
    emit sessionStateChanged();
    refresh();
    emit showLiveRequested();
}

} // namespace parvane
