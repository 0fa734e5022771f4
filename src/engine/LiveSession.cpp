// The live session model: the two starts with their checks, pause, stop, cancelling a start
// that has not reached the microphone, and continuing an earlier lesson.
#include "engine/LiveSession.h"

#include "account/AccountSession.h"
#include "display/CaptionKeywords.h"
#include "engine/CaptionModel.h"
#include "engine/LanguagePair.h"
#include "language/LanguageCatalog.h"
#include "language/LocalAssets.h"
#include "language/LocalLanguageStore.h"
#include "platform/Locale.h"
#include "records/SavedSummary.h"
#include "records/TranscriptText.h"
#include "records/WeeklyTimetable.h"
#include "workspace/InterfaceText.h"
#include "workspace/Preferences.h"

#include <QSet>

namespace parvane {
namespace {

// Shared by start() and startProfessional(), which both check the pair because a paused session
// resumes without going through start().
QString pairRefusal() {
    return A(QString::fromUtf8("请选择有效的语言组合；当前同传至少一端为中文或英语。"),
             QStringLiteral("Choose a supported pair; one language must be Chinese or English."));
}

QString sameLanguageRefusal() {
    return A(QString::fromUtf8("源语言和目标语言不能相同。"),
             QStringLiteral("Source and target must differ."));
}

// The relay ticket of one professional start, asked for only while the start still stands.
QCoro::Task<ServiceResult<QString>> obtainTicket(QPointer<AccountSession> session,
                                                 CancellationToken cancel, QString source,
                                                 QString target, QStringList keywords) {
    // The session is held weakly, so an account destroyed before the request counts as a cancelled
    // start.
    if (cancel.isCancelled() || !session)
        co_return ServiceError::of(ServiceError::Kind::cancelled);
    QCoro::Task<ServiceResult<QString>> asked =
        session->professionalTicket(source, target, keywords, cancel);
    ServiceResult<QString> ticket = co_await std::move(asked);
    // A cancel that arrives during the wait wins over the answer, even a good ticket, so the run
    // cannot go on with it.
    if (cancel.isCancelled())
        co_return ServiceError::of(ServiceError::Kind::cancelled);
    co_return ticket;
}

} // namespace

LiveSession::LiveSession(CaptionModel& model, AccountSession& account, Defaults store,
                         QObject* parent)
    : QObject(parent), model_(&model), account_(&account), store_(std::move(store)) {
    // The model's busy state feeds the account's running flag, so the flag has to be worked out
    // again whenever the model reports a change.
    connect(&model, &CaptionFeed::changed, this, &LiveSession::updateRunning);
}

CaptionModel* LiveSession::model() const {
    return model_;
}

// Cancelling tells the coroutines to end, but they may resume after this object is gone, which is
// why they hold it through a QPointer and test that after waiting. The running flag is cleared
// here by hand because updateRunning() will not be called again.
LiveSession::~LiveSession() {
    lifetime_.cancel();
    if (localTask_)
        localTask_->cancel();
    if (professionalTask_)
        professionalTask_->cancel();
    if (account_ && account_->interpretationRunning())
        account_->setInterpretationRunning(false);
}

// Preferences -------------------------------------------------------------------------------

QString LiveSession::engine() const {
    return Preferences::read(store_, Preferences::translationEngine);
}

QString LiveSession::sourceCode() const {
    return Preferences::read(store_, Preferences::sourceLanguage);
}

QString LiveSession::targetCode() const {
    return Preferences::read(store_, Preferences::targetLanguage);
}

// Writes only a code that differs, so restoring the pair already selected leaves the preferences
// untouched.
void LiveSession::setSourceCode(const QString& code) {
    if (code != sourceCode())
        Preferences::write(store_, Preferences::sourceLanguage, code);
}

void LiveSession::setTargetCode(const QString& code) {
    if (code != targetCode())
        Preferences::write(store_, Preferences::targetLanguage, code);
}

// Reads the preferences anew on each call; a start therefore keeps one copy and works from it
// while it waits.
CaptureOptions LiveSession::captureOptions() const {
    CaptureOptions options;
    options.microphone = Preferences::read(store_, Preferences::captureMicrophone);
    options.system = Preferences::read(store_, Preferences::captureSystemAudio);
    options.deviceUID = Preferences::read(store_, Preferences::captureMicrophoneUID);
    return options;
}

QStringList LiveSession::keywords() const {
    return captionKeywords(Preferences::read(store_, Preferences::keywordText));
}

bool LiveSession::keepHistory() const {
    return Preferences::read(store_, Preferences::keepHistory);
}

QList<Period> LiveSession::schedule() const {
    return WeeklyTimetable::schedule(store_);
}

QString LiveSession::trimmedLessonName() const {
    return lessonName_.trimmed();
}

void LiveSession::setLiveReport(const SummaryReport& report, const QUuid& id) {
    liveReport_ = report;
    liveReportID_ = id;
}

// Prefers the stored lessons, cut down to the captions now in the model, and falls back to the
// live captions when storage does not hold them all. With captions a, b and c shown and only a and
// b stored, the stored text would lose c, so the live text is used.
QString LiveSession::summaryText() const {
    if (!model_)
        return {};
    const QList<Caption> captions = model_->captions();
    QSet<QUuid> ids;
    for (const Caption& caption : captions)
        ids.insert(caption.id);
    QList<Lesson> kept;
    QSet<QUuid> found;
    for (const Lesson& lesson : model_->store().withCaptions(model_->sessionLessons())) {
        Lesson part = lesson;
        part.captions.clear();
        for (const Caption& caption : lesson.captions)
            if (ids.contains(caption.id)) {
                part.captions.append(caption);
                found.insert(caption.id);
            }
        // A lesson with none of the shown captions is left out, so it adds no empty section to the
        // text.
        if (!part.captions.isEmpty())
            kept.append(part);
    }
    // Only shown ids enter found, so equal sets mean that no caption is missing from storage. With
    // no captions both sets are empty and the stored branch runs with an empty list.
    if (found == ids)
        return SavedSummary::sourceText(kept);
    QString text = sessionName_.isEmpty() ? QString() : sessionName_ + QLatin1Char('\n');
    return text + TranscriptText::paragraph(captions, sessionLabel_, TranscriptLanguage::original,
                                            QString());
}

void LiveSession::setLessonName(const QString& name) {
    if (name == lessonName_)
        return;
    lessonName_ = name;
    emit lessonNameChanged();
}

void LiveSession::setMode(TranslationMode mode) {
    if (mode == mode_)
        return;
    mode_ = mode;
    emit modeChanged(mode);
}

// Counts a paused session as well, which updateRunning() does not: the languages must not be
// swapped between two parts of one recording.
bool LiveSession::locked() const {
    const bool busy = model_ && model_->busy();
    const bool paused = model_ && model_->paused();
    return pending_ || localPending_ || busy || paused;
}

// The language pair -------------------------------------------------------------------------

QString LiveSession::pairLabel() const {
    return LanguageCatalog::pairLabel(sourceCode(), targetCode());
}

bool LiveSession::canSwapLanguages() const {
    return LanguagePair::canSwap(isLocal(), sourceCode(), targetCode(),
                                 LocalLanguageStore::shared());
}

void LiveSession::swapLanguages() {
    if (!canSwapLanguages() || locked())
        return;
    // Both new codes are worked out before either is written, since writing the source first would
    // overwrite the code the target needs.
    const auto [source, target] =
        LanguagePair::swapped(isLocal(), sourceCode(), targetCode(), LocalLanguageStore::shared());
    setSourceCode(source);
    setTargetCode(target);
}

void LiveSession::restoreLanguagePair() {
    restoreLanguagePair(engine());
}

// Takes the engine as an argument instead of reading the preference, so the pair of an engine
// other than the stored one can be asked for.
void LiveSession::restoreLanguagePair(const QString& engine) {
    // The pair last stored for the engine, else the pair shown now.
    auto kept = [this](const std::optional<TextPreference>& preference) {
        // An engine without a preference of its own for the pair counts as having nothing stored,
        // so the code shown now is used.
        return preference ? Preferences::stored(store_, *preference) : std::nullopt;
    };
    const QString storedSource = kept(Preferences::pairSource(engine)).value_or(sourceCode());
    const QString storedTarget = kept(Preferences::pairTarget(engine)).value_or(targetCode());
    const std::optional<std::pair<QString, QString>> pair = LanguagePair::restored(
        engine == QLatin1String("local"), storedSource, storedTarget, LocalLanguageStore::shared());
    // The on-device lists are still empty, so the selection stays as it is.
    if (!pair)
        return;
    setSourceCode(pair->first);
    setTargetCode(pair->second);
}

// Start state -------------------------------------------------------------------------------

void LiveSession::setPending(bool pending) {
    if (pending == pending_)
        return;
    // The flag changes before the signal, so a listener that asks locked() gets the new answer.
    pending_ = pending;
    emit stateChanged();
    // Last: clearing the running flag can sign the account out and rebuild the window.
    updateRunning();
}

void LiveSession::setLocalPending(bool pending) {
    if (pending == localPending_)
        return;
    // Same order as in setPending(): flag, signal, and the account last.
    localPending_ = pending;
    emit stateChanged();
    updateRunning();
}

// Joins both start flags with the model's busy state, so the account counts as running from the
// first check of a start to the end of the run. Comparing first keeps repeated model changes from
// setting the same value again.
void LiveSession::updateRunning() {
    const bool running = pending_ || localPending_ || (model_ && model_->busy());
    if (account_ && account_->interpretationRunning() != running)
        account_->setInterpretationRunning(running);
}

// Callers must have checked model_, which is used here without a test. The report and its id are
// dropped with the old transcript, since they describe that one.
void LiveSession::freshSession() {
    model_->prepareRecording();
    currentSession_ = QUuid::createUuid();
    liveReport_.reset();
    liveReportID_.reset();
}

// Starts ------------------------------------------------------------------------------------

void LiveSession::start() {
    // The on-device path makes its own checks and prepares the recording only after they pass, so
    // it branches off before anything is cleared.
    if (isLocal()) {
        startLocal();
        return;
    }
    if (pending_ || localPending_ || !model_ || model_->busy() || !captureOptions().hasInput())
        return;
    // A fresh recording is prepared first, as for every new start: a refused pair then shows
    // its error over the new, empty transcript.
    freshSession();
    if (!LanguageCatalog::supports(sourceCode(), targetCode())) {
        model_->setError(pairRefusal());
        emit stateChanged();
        return;
    }
    sessionLabel_ = pairLabel();
    const CaptureOptions options = captureOptions();
    // Dual means that both the microphone and the system audio are recorded.
    sessionDual_ = options.microphone && options.system;
    sessionName_ = trimmedLessonName();
    emit stateChanged();
    startProfessional();
}

// Also the way a paused session continues, so it must not prepare a fresh recording: start() does
// that beforehand, and a resume keeps its transcript and session name.
void LiveSession::startProfessional() {
    if (pending_ || !model_ || model_->busy() || !captureOptions().hasInput())
        return;
    if (!LanguageCatalog::supports(sourceCode(), targetCode())) {
        model_->setError(pairRefusal());
        return;
    }
    // The id marks this start as the current one. When professionalTask() wakes up with an id that
    // no longer matches, a newer start or a cancel has taken over and the state is not its own to
    // clear.
    const QUuid attempt = QUuid::createUuid();
    professionalAttempt_ = attempt;
    // Must exist before professionalTask() is called, which takes its token from it at once. The
    // link to lifetime_ lets the end of this object cancel the start too.
    professionalTask_ = CancellationSource::linkedTo({lifetime_.token()});
    setPending(true);
    if (mode_ == TranslationMode::desktop)
        emit desktopPanelWanted();
    sessionLabel_ = pairLabel();
    // The returned task is dropped: a QCoro task starts running at the call and goes on without
    // its handle.
    professionalTask(attempt, sourceCode(), targetCode(), sessionLabel_, sessionName_);
}

// The strings come by value because the coroutine outlives the call; references would dangle after
// the first suspension.
QCoro::Task<> LiveSession::professionalTask(QUuid attempt, QString source, QString target,
                                            QString label, QString name) {
    QPointer<LiveSession> self(this);
    QPointer<CaptionModel> model = model_;
    QPointer<AccountSession> session = account_;
    // A copy of the token, since cancelStart() may reset professionalTask_ while this coroutine
    // waits.
    const CancellationToken cancel = professionalTask_->token();
    // Read before the first wait, so a change of these settings during the start does not reach
    // this run.
    const bool keep = keepHistory();
    const QList<Period> timetable = schedule();
    const CaptureOptions options = captureOptions();

    // Every argument of an awaited call is a named local: the compiler must not destroy
    // temporaries of a suspended expression twice.
    // The keyword list is read when the ticket is asked for, so edits made meanwhile count.
    const CaptionModel::TicketOperation ticket = [self, session, source,
                                                  target](CancellationToken cancel) {
        // The token passed on is the one handed to the operation, which hides the outer one of the
        // same name. If the live session is gone, the keyword list is empty.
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
        request.cancel = cancel;
        QCoro::Task<> run = model->runProfessional(request, ticket);
        co_await std::move(run);
    }
    if (!self)
        co_return;
    // The account is refreshed however the run ended, a cancelled start included: a ticket
    // may have been spent on it.
    if (session) {
        // Uses the lifetime token, not the one of this attempt: after a cancelled start that one
        // is already cancelled and would take the refresh down with it.
        const CancellationToken lifetime = lifetime_.token();
        QCoro::Task<> refreshed = session->refresh(lifetime);
        co_await std::move(refreshed);
    }
    // Tested again because the refresh was another wait. Until here pending_ stays set, unless
    // cancelStart() cleared it, so no other start slips in while the account is refreshed.
    if (!self || professionalAttempt_ != attempt)
        co_return;
    professionalAttempt_.reset();
    professionalTask_.reset();
    // Comes last because it can sign the account out; the attempt and its source are already
    // cleared by then.
    setPending(false);
}

void LiveSession::startLocal() {
    const CaptureOptions options = captureOptions();
    if (localPending_ || pending_ || !model_ || model_->busy() || !options.hasInput())
        return;
    const QString source = sourceCode();
    const QString target = targetCode();
    // Compares by key, not by text, because one language can be spelled "en-US" for speech and
    // "en-Latn-US" for translation.
    if (LocalLanguageStore::key(source) == LocalLanguageStore::key(target)) {
        model_->setError(sameLanguageRefusal());
        return;
    }
    const QUuid attempt = QUuid::createUuid();
    localAttempt_ = attempt;
    localTask_ = CancellationSource::linkedTo({lifetime_.token()});
    setLocalPending(true);
    // The request is filled before the checks begin, keywords included, so edits made while they
    // run do not count. The professional start reads its keywords later, with the ticket.
    SessionRequest request;
    request.source = source;
    request.target = target;
    request.name = trimmedLessonName();
    request.keepHistory = keepHistory();
    request.schedule = schedule();
    request.keywords = keywords();
    request.capture = options;
    localTask(attempt, std::move(request));
}

// Checks the speech locale, its installed pack and the text model in turn, then runs the session.
// After each wait it first tests that the object still exists, then whether the start was
// cancelled.
QCoro::Task<> LiveSession::localTask(QUuid attempt, SessionRequest request) {
    QPointer<LiveSession> self(this);
    const CancellationToken cancel = localTask_->token();
    const QString source = request.source;
    const QString target = request.target;
    // Whether this task's attempt is still the session's; only then may it touch its state.
    const auto current = [&] { return self && localAttempt_ == attempt; };
    // Does nothing for an attempt that has been replaced or dropped, so a late task cannot clear
    // the state of a newer start.
    const auto finish = [&] {
        if (!current())
            return;
        localAttempt_.reset();
        localTask_.reset();
        setLocalPending(false);
    };
    // A cancelled start ends without a message, but its pending state is still cleared through
    // finish.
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
    // The codes come back in order of preference, so the first is the one to check and to use.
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
    // An unsupported pair calls for another target, while any other status short of installed
    // sends the user to the settings.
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
    // The waits left time for changes: the user may have cancelled, begun another start or
    // switched the engine. Such a start ends quietly, before the transcript is touched.
    if (cancel.isCancelled() || !current() || !isLocal() || !model_) {
        finish();
        co_return;
    }

    // A paused recording is continued, so its transcript stays. A new one is prepared only here,
    // so a failed check leaves the old transcript on screen, unlike a refused professional pair.
    if (!model_->paused())
        freshSession();
    sessionDual_ = request.capture.microphone && request.capture.system;
    sessionLabel_ = pairLabel();
    sessionName_ = request.name;
    emit stateChanged();
    if (mode_ == TranslationMode::desktop)
        emit desktopPanelWanted();

    // The local pointer keeps the translation session alive until the awaited run returns.
    const std::shared_ptr<TranslationSession> translation(textModel.session());
    // The request held the preference codes until now; the run gets the locale found by the speech
    // check and the target named by the text model.
    request.source = Locale::bcp47Identifier(locale);
    request.target = Locale::minimalIdentifier(textModel.target);
    request.label = sessionLabel_;
    request.cancel = cancel;
    // A runner that has been set takes the place of the model's own run. It is copied first, so
    // replacing the member during the run does not destroy the function being awaited.
    if (localRunner_) {
        const LocalRunner run = localRunner_;
        QCoro::Task<> running = run(translation, request);
        co_await std::move(running);
    } else {
        QCoro::Task<> running = model_->runLocal(translation, request);
        co_await std::move(running);
    }
    if (!self)
        co_return;
    finish();
}

// Has two cases. While the model is idle the start is still in its checks, so the state is cleared
// at once and the late task finds its attempt gone. Once the model is busy, the task is only told
// to cancel.
void LiveSession::cancelLocalStart() {
    if (!model_ || !model_->busy()) {
        localAttempt_.reset();
        if (localTask_)
            localTask_->cancel();
        localTask_.reset();
        setLocalPending(false);
        return;
    }
    // Listening has begun or a stop is under way, so this is no longer a start to cancel; stop()
    // ends such a run.
    if (model_->listening() || model_->stopRequested())
        return;
    // A run is being prepared: the task ends it and clears the start state itself.
    if (localTask_)
        localTask_->cancel();
}

// Only signals the professional start; pending_ is cleared by professionalTask() after the run and
// the account refresh have ended.
void LiveSession::cancelPendingStart() {
    cancelLocalStart();
    if (professionalTask_)
        professionalTask_->cancel();
}

void LiveSession::pauseOrContinue() {
    if (!model_)
        return;
    // The order matters: listening pauses, and anything else that is not paused counts as a new
    // start, which start() refuses while one is pending. A paused session skips start(), because
    // that would prepare an empty professional recording.
    if (model_->listening())
        model_->pause();
    else if (!model_->paused())
        start();
    else if (isLocal())
        startLocal();
    else
        startProfessional();
}

void LiveSession::stopSession() {
    // Goes before stop(), because it decides by the model's busy, listening and stop states, which
    // stop() may change.
    cancelLocalStart();
    if (model_)
        model_->stop();
}

void LiveSession::cancelStart() {
    cancelLocalStart();
    if (professionalTask_)
        professionalTask_->cancel();
    if (model_)
        model_->stop();
    // If the model is idle after the stop, the start state is freed now and a new start need not
    // wait for the old task and its refresh. If it is still busy, the task clears the state when
    // its run returns.
    if (model_ && !model_->busy()) {
        // The cancelled task, when it ends, finds its attempt gone and leaves a newer start be.
        professionalAttempt_.reset();
        professionalTask_.reset();
        setPending(false);
    }
}

// Loads the lesson into the model, selects its languages and restores its name and report, but
// does not start listening. Returns false when a session is active, the lesson is deleted or it
// could not be loaded; the selection is then unchanged.
bool LiveSession::continueFromHistory(const Lesson& lesson) {
    if (pending_ || localPending_ || !model_ || model_->busy() || lesson.deletedAt)
        return false;
    model_->prepareRecording(lesson);
    // The model holds the lesson only when it could read its captions; it says why not.
    const std::optional<Lesson>& loaded = model_->continuingLesson();
    // The id is compared too, so a different lesson still held by the model does not pass for this
    // one.
    if (!model_->error().isEmpty() || !loaded || loaded->id != lesson.id) {
        emit stateChanged();
        return false;
    }
    currentSession_ = QUuid::createUuid();

    std::optional<std::pair<QString, QString>> codes;
    // Codes are taken from the lesson itself, then from its first caption, then from the direction
    // text. The first two sources count only when they give both sides, so a pair is never put
    // together from two places.
    if (lesson.sourceLanguage && lesson.targetLanguage)
        codes = std::pair{*lesson.sourceLanguage, *lesson.targetLanguage};
    else if (const std::optional<Lesson>& held = model_->continuingLesson();
             held && !held->captions.isEmpty() && held->captions.first().sourceLanguage &&
             held->captions.first().targetLanguage)
        codes = std::pair{*held->captions.first().sourceLanguage,
                          *held->captions.first().targetLanguage};
    else
        codes = LanguageCatalog::codes(lesson.direction);
    // The lesson's codes are those of the engine that recorded it; the selection takes them as
    // the engine selected now offers them ("zh-Hans-CN" of an on-device lesson is "zh" to the
    // professional engine), or as they are while the on-device lists are not known yet.
    if (codes)
        if (const std::optional<std::pair<QString, QString>> fitted = LanguagePair::restored(
                isLocal(), codes->first, codes->second, LocalLanguageStore::shared()))
            codes = fitted;
    // Without codes the languages selected now stay.
    if (codes) {
        setSourceCode(codes->first);
        setTargetCode(codes->second);
    }

    sessionLabel_ = lesson.direction;
    sessionName_ = lesson.name;
    lessonName_ = lesson.name;
    liveReport_.reset();
    liveReportID_.reset();
    // A summary saved under this lesson's id is shown again as the live report; without one the
    // report stays empty.
    for (const SavedSummary& summary : model_->savedSummaries())
        if (summary.id == lesson.id) {
            liveReport_ = summary.displayReport();
            liveReportID_ = summary.id;
            break;
        }
    // A continued lesson does not open in focus mode; the other modes are kept.
    if (mode_ == TranslationMode::focus)
        setMode(TranslationMode::paired);
    // Sent after the fields are set, and before the request to show the live view, so listeners
    // find the continued lesson in place.
    emit stateChanged();
    emit showLiveRequested();
    return true;
}

} // namespace parvane
