/*
 * Carries one on-device run on the CaptionModel from preparation to cleanup. The run coroutine
 * resets the model's state and awaits session, which settles the audio format, prepares an
 * analyzer per chosen source, starts the capture into their feeds and stays in listen until the
 * decoding loops end. Whatever session returns, cleanUp follows as long as the model exists. A
 * stop arrives through finishAudio, which closes the inputs and lets the remaining speech drain,
 * with a time limit. The steps share tracks_, preparingAnalyzers_ and request_, so an object can
 * carry only one run at a time.
 */
#include "engine/LocalRun.h"

#include "audio/AudioInputIssue.h"
#include "audio/AudioStream.h"
#include "audio/CaptionError.h"
#include "engine/CaptionModel.h"
#include "engine/LocalDecoder.h"
#include "engine/PlatformFailureText.h"
#include "language/LocalAssets.h"
#include "language/NCEAGlossary.h"
#include "platform/Clock.h"
#include "platform/HeapPolicy.h"
#include "workspace/InterfaceText.h"

#include <QCoreApplication>
#include <QPointer>

namespace parvane {

/// A recognizer module for a run, or why there is none.
struct LocalRun::Module {
    std::unique_ptr<SpeechAnalyzer> analyzer;
    QString failure; ///< the localized reason when `analyzer` is none
};

/// Why a run or a source's preparation ended early. A cancellation is quiet.
struct LocalRun::Failure {
    bool cancelled = false;
    QString description;

    static Failure cancellation() { return {true, {}}; }
    static Failure because(QString description) { return {false, std::move(description)}; }
};

namespace {

constexpr int hintLimit = 100;
constexpr int inputCapacity = 150;
constexpr double drainLimit = 8.0; // seconds a stopped run may take to drain

QString sourceLabel(CaptionSource source) {
    return source == CaptionSource::microphone ? L("麦克风") : L("电脑声音");
}

// The work is queued for the application's thread and runs from its event loop. The call returns
// before that, even when it is made on the main thread.
void onMainThread(std::function<void()> work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

} // namespace

LocalRun::LocalRun(CaptionModel& model) : model_(model) {}

LocalRun::~LocalRun() = default;

QCoro::Task<LocalRun::Module> LocalRun::transcriber(QString code) {
    const std::shared_ptr<SpeechRecognizer> recognizer = SpeechRecognizer::current();
    if (!recognizer->isAvailable())
        co_return Module{nullptr, CaptionError::speech().description()};
    // Only these two codes are rewritten to a regional form; "en-GB", for instance, is asked for
    // unchanged.
    QString asked = code;
    if (code == QLatin1String("zh"))
        asked = QStringLiteral("zh-CN");
    else if (code == QLatin1String("zh-Hant"))
        asked = QStringLiteral("zh-TW");
    QCoro::Task<std::optional<QString>> looking = recognizer->supportedLocale(asked);
    const std::optional<QString> supported = co_await std::move(looking);
    if (!supported)
        co_return Module{nullptr, CaptionError::speech().description()};
    std::optional<SpeechError> error;
    std::unique_ptr<SpeechAnalyzer> analyzer = LocalAssets::module(*supported, &error);
    // The reason given by the module is preferred, and the general speech error stands in when it
    // gave none.
    if (!analyzer)
        co_return Module{nullptr,
                         error ? failureText(*error) : CaptionError::speech().description()};
    co_return Module{std::move(analyzer), {}};
}

QCoro::Task<> LocalRun::run(std::shared_ptr<TranslationSession> session, SessionRequest request) {
    CaptionModel& model = model_;
    QPointer<CaptionModel> self(&model);
    // A QCoro task runs at the call up to its first real wait, so the caller already finds the
    // model busy when it gets control back. The new identifier lets work left over from an earlier
    // run notice that it is stale.
    model.busy_ = true;
    model.activeRun_ = QUuid::createUuid();
    model.stopRequested_ = false;
    model.status_ = QString::fromUtf8(LK("正在准备本机字幕…"));
    model.error_.clear();
    // Kept from the start so that cancelSession can reach the translation during preparation as
    // well.
    session_ = session;
    emit model.changed();

    run_ = model.activeRun_;
    request_ = std::move(request);
    const CancellationToken cancel = request_.cancel;
    format_ = SpeechAudioFormat();
    hints_.clear();

    QCoro::Task<std::optional<Failure>> running = this->session();
    const std::optional<Failure> failure = co_await std::move(running);
    if (!self)
        co_return; // a model destroyed meanwhile has stopped its capture and speech already
    if (failure) {
        // Tracks may already be running here: when the microphone is prepared and the run is
        // cancelled during the second source, the microphone's analyzer still has to be ended.
        co_await cancelTracks();
        if (!self)
            co_return;
        // A run that was cancelled leaves no message, even if a step reported a real failure on
        // the way out.
        if (!failure->cancelled && !cancel.isCancelled()) {
            model.error_ = L("无法继续：{0}", failure->description);
            emit model.changed();
        }
    }
    // The argument is this coroutine's own pointer, not session_. cleanUp takes it by reference
    // and resets session_ before it cancels the session, so passing the member would leave nothing
    // to cancel.
    cleanUp(session);
}

QCoro::Task<std::optional<LocalRun::Failure>> LocalRun::session() {
    CaptionModel& model = model_;
    QPointer<CaptionModel> self(&model);
    const CaptureOptions options = request_.capture;
    if (!options.hasInput())
        co_return Failure::because(AudioInputIssue::unavailable().description());

    // Native programs on Linux need no permission to record: the sound server lets every
    // program of the user's session open a microphone, so the microphone takes part whenever
    // it was chosen.
    const bool microphone = options.microphone;

    const QString code = request_.source;
    QCoro::Task<Module> probing = transcriber(code);
    // This first module serves only to find the audio format and is released before the sources
    // make their own. One format holds for both, because a single capture format feeds every
    // track.
    Module probe = co_await std::move(probing);
    if (!self)
        co_return Failure::cancellation();
    if (!probe.analyzer)
        co_return Failure::because(probe.failure);
    const std::optional<SpeechAudioFormat> format =
        SpeechRecognizer::current()->bestAudioFormat(probe.analyzer->locale());
    probe.analyzer.reset();
    if (!format)
        co_return Failure::because(CaptionError::format().description());
    format_ = *format;

    const std::shared_ptr<TranslationSession> translation = session_;
    const bool ready = co_await translation->isReady();
    if (!self)
        co_return Failure::cancellation();
    if (!ready)
        co_return Failure::because(
            failureText(TranslationError(TranslationError::Kind::notInstalled)));
    if (request_.cancel.isCancelled())
        co_return Failure::cancellation();

    hints_ = request_.keywords;
    if (CaptionModel::countsAsEnglish(request_.source))
        hints_ += NCEAGlossary::speechHints();
    // The user's keywords come first in the list, so the cut falls on the glossary before them: 30
    // keywords and 90 glossary hints make 120, and the last 20 glossary hints are dropped.
    if (hints_.size() > hintLimit)
        hints_ = hints_.mid(0, hintLimit);

    std::vector<CaptionSource> sources;
    if (microphone)
        sources.push_back(CaptionSource::microphone);
    if (options.system)
        sources.push_back(CaptionSource::playback);
    for (const CaptionSource source : sources) {
        std::optional<Failure> failed = co_await prepareSource(source);
        if (!self)
            co_return Failure::cancellation();
        // Only a cancellation arrives here. A source that cannot be prepared reports its own error
        // and returns none, so the next one still gets its turn.
        if (failed)
            co_return failed;
    }

    if (request_.cancel.isCancelled())
        co_return Failure::cancellation();
    // Reached with no track when every chosen source failed. One prepared source is enough to go
    // on.
    if (tracks_.empty())
        co_return Failure::because(CaptionError::speech().description());
    // A stop pressed during preparation ends the run here, before the capture is opened.
    if (model.stopRequested_)
        co_return Failure::cancellation();

    // Taken right before the capture starts, since the offsets in the speech results are added to
    // this moment to give the captions their times.
    const Date start = Clock::current()->now();
    // A source without a track gets an empty continuation, so the capture can be called the same
    // way for one source or two.
    const auto feedOf = [this](CaptionSource source) {
        const auto found = tracks_.find(source);
        return found == tracks_.end() ? AudioStreamContinuation()
                                      : found->second.feed->stream.continuation();
    };
    const AudioFormat captureFormat{SampleFormat::int16, double(format_.sampleRate),
                                    format_.channels};
    const QStringList warnings = model.capture_->start(
        options, captureFormat, feedOf(CaptionSource::microphone), feedOf(CaptionSource::playback));
    if (!warnings.isEmpty()) {
        model.error_ = warnings.join(QLatin1Char('\n'));
        emit model.changed();
    }
    // No failure is returned, which leaves the joined warnings in error_; a failure would make run
    // write its own message over them.
    if (warnings.size() == qsizetype(tracks_.size())) {
        co_await cancelTracks();
        co_return std::nullopt;
    }

    model.listening_ = true;
    model.paused_ = false;
    model.status_ = QString::fromUtf8(LK("正在听 · 本机处理"));
    emit model.changed();

    co_await listen(start);
    co_return std::nullopt;
}

QCoro::Task<std::optional<LocalRun::Failure>> LocalRun::prepareSource(CaptionSource source) {
    CaptionModel& model = model_;
    QPointer<CaptionModel> self(&model);
    std::shared_ptr<SpeechAnalyzer> analyzer;
    QString failure;
    bool cancelled = false;
    // One pass through the steps; a failing step leaves with `failure` or `cancelled` set.
    do {
        const QString code = request_.source;
        QCoro::Task<Module> making = transcriber(code);
        Module module = co_await std::move(making);
        if (!self)
            co_return Failure::cancellation();
        if (!module.analyzer) {
            failure = module.failure;
            break;
        }
        analyzer = std::shared_ptr<SpeechAnalyzer>(std::move(module.analyzer));
        // Registered before the waits below, so that cancelPreparing and cleanUp can reach an
        // analyzer that has no track yet.
        preparingAnalyzers_[source] = analyzer;
        if (!hints_.isEmpty()) {
            const QStringList hints = hints_;
            QCoro::Task<std::optional<SpeechError>> setting = analyzer->setContext(hints);
            const std::optional<SpeechError> refused = co_await std::move(setting);
            if (!self)
                co_return Failure::cancellation();
            if (refused) {
                failure = failureText(*refused);
                break;
            }
        }
        const SpeechAudioFormat format = format_;
        QCoro::Task<std::optional<SpeechError>> preparing = analyzer->prepare(format);
        const std::optional<SpeechError> unprepared = co_await std::move(preparing);
        if (!self)
            co_return Failure::cancellation();
        if (unprepared) {
            failure = failureText(*unprepared);
            break;
        }
        const SpeechInput input(inputCapacity);
        // The waits above may have let a stop or a cancel in, so both are tested once more before
        // the analyzer starts.
        if (request_.cancel.isCancelled() || model.stopRequested_) {
            cancelled = true;
            break;
        }
        if (const std::optional<SpeechError> refused = analyzer->start(input)) {
            failure = failureText(*refused);
            break;
        }
        // From here the analyzer belongs to tracks_. No wait lies between the two statements, so
        // other main-thread code finds it in one map only.
        tracks_[source] = SpeechTrack{analyzer, input, SpeechFeed::make(input)};
        preparingAnalyzers_.erase(source);
        co_return std::nullopt;
    } while (false);

    // The source's own failure: the other source may still run.
    const auto held = preparingAnalyzers_.find(source);
    // Nothing is registered when the recognizer module itself could not be made. Otherwise the
    // entry is removed before the wait, because the map may change meanwhile and leave the
    // iterator invalid; the local pointer keeps the analyzer alive.
    if (held != preparingAnalyzers_.end()) {
        const std::shared_ptr<SpeechAnalyzer> preparing = held->second;
        preparingAnalyzers_.erase(held);
        co_await preparing->cancelAndFinishNow();
        if (!self)
            co_return Failure::cancellation();
    }
    // Tested before the message is set, so a step that broke off because of a stop is not shown as
    // an error of the source.
    if (cancelled || request_.cancel.isCancelled() || model.stopRequested_)
        co_return Failure::cancellation();
    // Returning none after setting the error lets session continue with the next source.
    model.error_ = sourceLabel(source) + QString::fromUtf8(" · ") + failure;
    emit model.changed();
    co_return std::nullopt;
}

QCoro::Task<> LocalRun::listen(Date start) {
    CaptionModel& model = model_;
    QPointer<CaptionModel> self(&model);
    // Each decoding task has its own cancellation, so that cancelling the run reaches them.
    auto decoders = std::make_shared<std::vector<CancellationSource>>();
    // One decoder serves both sources, because what differs between them lives in each loop's own
    // DecodeState.
    const auto decoder = std::make_shared<LocalDecoder>(model, session_, request_);
    std::vector<QCoro::Task<>> decoding;
    for (const auto& [source, track] : tracks_) {
        decoders->emplace_back();
        // Each loop starts at this call and runs to its first wait, so the sources are decoded
        // side by side although they are awaited one after the other below.
        decoding.push_back(decoder->decode(track, source, start, decoders->back().token()));
    }

    // Runs on the thread that cancels the run: it only cancels tokens and posts to the model.
    const CancellationRegistration handler =
        request_.cancel.onCancel([decoders, self, activeRun = run_] {
            for (const CancellationSource& decoder : *decoders)
                decoder.cancel();
            // The run identifier is captured by value, so a call that arrives after this run has
            // ended, or once another has begun, does nothing.
            onMainThread([self, activeRun] {
                if (self && self->isActive(activeRun))
                    self->finishAudio();
            });
        });

    // Waiting in order costs no extra time: if the first loop takes 10 s and the second 6 s, the
    // second await returns at once.
    for (QCoro::Task<>& task : decoding) {
        co_await task;
        if (!self)
            co_return;
    }
    // Without a stop request the loops ended by themselves, and the model still has to be told to
    // end the capture.
    if (!model.stopRequested_)
        model.endCapture();
    // These are the finalize tasks started by finishAudio. Waiting for them keeps cleanUp from
    // clearing the tracks while an analyzer is still finishing.
    for (std::size_t i = 0; i < finishTasks_.size(); ++i) {
        co_await finishTasks_[i];
        if (!self)
            co_return;
    }
}

QCoro::Task<> LocalRun::cancelTracks() {
    QPointer<CaptionModel> self(&model_);
    // The pointers are copied first because tracks_ may change during the waits, which would break
    // a loop running over the map itself.
    std::vector<std::shared_ptr<SpeechAnalyzer>> analyzers;
    for (const auto& [source, track] : tracks_)
        analyzers.push_back(track.analyzer);
    for (const std::shared_ptr<SpeechAnalyzer>& analyzer : analyzers) {
        co_await analyzer->cancelAndFinishNow();
        if (!self)
            co_return;
    }
}

void LocalRun::cancelSession() {
    // session_ is none outside a run, so a call then has no effect.
    if (session_)
        session_->cancel();
}

void LocalRun::cancelPreparing() {
    for (const auto& [source, analyzer] : preparingAnalyzers_) {
        std::shared_ptr<SpeechAnalyzer> held = analyzer;
        // The analyzer is passed as a parameter, not captured: parameters are copied into the
        // coroutine frame, while captures would vanish with the temporary lambda at the first
        // wait. Entries stay in the map, to be removed by prepareSource or cleanUp.
        [](std::shared_ptr<SpeechAnalyzer> analyzer) -> QCoro::Task<> {
            co_await analyzer->cancelAndFinishNow();
        }(held);
    }
}

// Can be called repeatedly during a run, by a stop and again by the cancel handler: the watchdog
// is armed once and the finalize tasks are started once.
void LocalRun::finishAudio() {
    if (session_ && !drainArmed_) {
        drainArmed_ = true;
        // The watchdog: a stopped on-device run that has not drained after 8 s is forced to end.
        [](QPointer<CaptionModel> self, LocalRun* local,
           std::optional<QUuid> run) -> QCoro::Task<> {
            // A run stopped at 0 s and drained after 3 s has cleared its identifier, so the
            // wake-up at 8 s finds it inactive and returns.
            co_await sleepSeconds(drainLimit);
            // The run lives as long as its model.
            if (!self || !self->isActive(run) || !self->stopRequested_)
                co_return;
            // A decoding loop can be waiting for a translation or for the next speech result, so
            // both are cut off, the translation first.
            if (local->session_)
                local->session_->cancel();
            std::vector<std::shared_ptr<SpeechAnalyzer>> analyzers;
            for (const auto& [source, track] : local->tracks_)
                analyzers.push_back(track.analyzer);
            for (const std::shared_ptr<SpeechAnalyzer>& analyzer : analyzers)
                co_await analyzer->cancelAndFinishNow();
        }(QPointer<CaptionModel>(&model_), this, model_.activeRun_);
    }
    // The inputs are closed before finalize is called, so the analyzers finish with no more audio
    // to come.
    for (const auto& [source, track] : tracks_)
        track.input.finish();
    if (finishTasks_.empty())
        for (const auto& [source, track] : tracks_)
            finishTasks_.push_back([](std::shared_ptr<SpeechAnalyzer> analyzer) -> QCoro::Task<> {
                co_await analyzer->finalize();
            }(track.analyzer));
}

void LocalRun::cleanUp(const std::shared_ptr<TranslationSession>& session) {
    CaptionModel& model = model_;
    // The watchdog checks the run identifier when it wakes, so clearing the identifier below
    // disarms it; a later run arms its own.
    drainArmed_ = false;
    // Moved out so that the map is empty at once, while the detached task below ends the analyzers
    // in its own time, possibly after a new run has begun to fill the map.
    std::vector<std::shared_ptr<SpeechAnalyzer>> preparing;
    for (const auto& [source, analyzer] : preparingAnalyzers_)
        preparing.push_back(analyzer);
    preparingAnalyzers_.clear();
    if (!preparing.empty())
        [](std::vector<std::shared_ptr<SpeechAnalyzer>> analyzers) -> QCoro::Task<> {
            for (const std::shared_ptr<SpeechAnalyzer>& analyzer : analyzers)
                co_await analyzer->cancelAndFinishNow();
        }(std::move(preparing));
    session_.reset();
    if (session)
        session->cancel();
    // Cleared before the capture is stopped, so anything still queued under this identifier is
    // already ignored.
    model.activeRun_.reset();
    run_.reset();
    // The capture stops before the inputs are finished, so that no audio is sent into a closed
    // input.
    model.capture_->stop();
    for (const auto& [source, track] : tracks_)
        track.input.finish();
    finishTasks_.clear();
    tracks_.clear();
    model.drafts_.clear();
    model.listening_ = false;
    model.busy_ = false;
    model.original_.clear();
    model.translation_.clear();
    // paused_ is read here and not reset, so a run that ended through a pause shows the paused
    // status and not the ready one.
    model.status_ = QString::fromUtf8(model.paused_ ? LK("已暂停") : LK("准备就绪"));
    // Called after all the resets, so whatever it sets off finds the model idle and cannot have
    // its own state wiped by the lines above.
    model.runEnded();
    emit model.changed();
    // The recognizers' models were freed into their worker threads' arenas.
    returnFreeMemoryToSystemSoon();
}

} // namespace parvane
