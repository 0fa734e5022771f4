// The on-device run: one recognizer per capturing source, translation of every sentence by the
// run's on-device translation session. The decoding of each source's results lives in
// CaptionModelDecoding.cpp.
#include "audio/AudioInputIssue.h"
#include "audio/AudioStream.h"
#include "audio/CaptionError.h"
#include "engine/CaptionModel.h"
#include "language/LocalAssets.h"
#include "language/NCEAGlossary.h"
#include "platform/Clock.h"
#include "workspace/InterfaceText.h"

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace parvane {

/// Carries one source's captured audio into its analyzer: the capture yields buffers into
/// `stream`, and every buffer goes on at once, on the capture thread, into `input` (which keeps
/// only the newest buffers when the analyzer falls behind). A stream the capture finishes (its
/// source failed to start) finishes the input.
struct SpeechFeed {
    // The input is taken by value because the feed shares it with the track and the analyzer, all
    // three built from the one created in prepareSource.
    explicit SpeechFeed(SpeechInput input) : input(std::move(input)) {}

    AudioStream stream;
    SpeechInput input;
    std::mutex lock; ///< one reader of `stream` at a time, whichever capture thread calls

    // Flattens a buffer into frames times channels 16-bit values, so 480 stereo frames give 960. A
    // negative channel count is taken as zero and yields an empty vector.
    static std::vector<std::int16_t> samples(const AudioBuffer& buffer) {
        const std::size_t count =
            std::size_t(buffer.frameLength()) * std::size_t(std::max(0, buffer.format().channels));
        std::vector<std::int16_t> out(count);
        if (buffer.format().sampleFormat == SampleFormat::int16) {
            std::copy_n(buffer.int16Data(), count, out.begin());
        } else {
            const float* in = buffer.floatData();
            // Floats are scaled by 32768: -1.0 becomes -32768 and 0.5 becomes 16384. The upper
            // clamp makes 1.0 come out as 32767, because an unclamped 1.0 would give 32768, one
            // past the largest int16 value.
            for (std::size_t i = 0; i < count; ++i)
                out[i] = std::int16_t(
                    std::lrint(std::clamp(in[i], -1.0f, 0.9999690055847168f) * 32768.0f));
        }
        return out;
    }

    void drain() {
        // Held across both taking a buffer and passing it on, so two capture threads cannot put
        // buffers into the input out of order.
        std::lock_guard guard(lock);
        while (std::optional<AudioBuffer> buffer = stream.tryNext())
            input.yield(samples(*buffer));
        // Checked only once the queue is empty, so that buffers captured before the end reach the
        // input before it is finished.
        if (stream.atEnd())
            input.finish();
    }

    // The feed must already be owned by a shared_ptr when the handler is set, since the handler
    // needs a weak reference to it; that is why this is a factory and not part of the constructor.
    static std::shared_ptr<SpeechFeed> make(SpeechInput input) {
        auto feed = std::make_shared<SpeechFeed>(std::move(input));
        // A weak reference: the stream keeps its handler, and the feed keeps the stream.
        feed->stream.setAvailableHandler([weak = std::weak_ptr<SpeechFeed>(feed)] {
            // The locked pointer keeps the feed alive until drain returns; once the feed is gone,
            // a late notification does nothing.
            if (const std::shared_ptr<SpeechFeed> held = weak.lock())
                held->drain();
        });
        return feed;
    }
};

/// A recognizer module for a run, or why there is none.
struct CaptionModel::LocalModule {
    // Ownership passes to the caller: localSession drops its module after reading the locale,
    // while prepareSource turns it into a shared pointer.
    std::unique_ptr<SpeechAnalyzer> analyzer;
    QString failure; ///< the localized reason when `analyzer` is none
};

/// Why a run or a source's preparation ended early. A cancellation is quiet.
struct CaptionModel::LocalFailure {
    // When set, runLocal still cancels the tracks and cleans up but leaves `error_` alone.
    bool cancelled = false;
    QString description;

    static LocalFailure cancellation() { return {true, {}}; }
    static LocalFailure because(QString description) { return {false, std::move(description)}; }
};

/// What one on-device run was started with, and what it builds while preparing.
struct CaptionModel::LocalRunSettings {
    // A copy of the identifier, so work posted to the main thread can tell whether this run is
    // still the active one.
    std::optional<QUuid> run;
    std::shared_ptr<TranslationSession> session;
    QString source;
    QString target;
    QString name;
    bool keepHistory = true;
    QList<Period> schedule;
    QStringList keywords;
    CaptureOptions captureOptions;
    CancellationToken cancel;

    // Set by localSession from the probe's locale; prepareSource relies on it, so it must be
    // filled before the first source is prepared.
    SpeechAudioFormat format;
    QStringList hints;
};

namespace {

constexpr int hintLimit = 100;
constexpr int inputCapacity = 150;

QString sourceLabel(CaptionSource source) {
    return source == CaptionSource::microphone ? L("麦克风") : L("电脑声音");
}

// Queued delivery means the work runs later from the application's event loop, even when the
// caller is already on the main thread, so it never runs inside the caller.
void onMainThread(std::function<void()> work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

} // namespace

// Goes from the cheapest obstacle to the last: recognizer availability, a supported locale, then
// the module itself. Each failure comes back as text in LocalModule, so callers test `analyzer`
// first and read `failure` only when it is null.
QCoro::Task<CaptionModel::LocalModule> CaptionModel::localTranscriber(QString code) {
    SpeechRecognizer& recognizer = SpeechRecognizer::current();
    if (!recognizer.isAvailable())
        co_return LocalModule{nullptr, CaptionError::speech().description()};
    // The two Chinese codes without a region are given one before the lookup, "zh" becoming
    // "zh-CN" and "zh-Hant" becoming "zh-TW"; other codes are asked for as they stand.
    QString asked = code;
    if (code == QLatin1String("zh"))
        asked = QStringLiteral("zh-CN");
    else if (code == QLatin1String("zh-Hant"))
        asked = QStringLiteral("zh-TW");
    const std::optional<QString> supported = co_await recognizer.supportedLocale(asked);
    if (!supported)
        co_return LocalModule{nullptr, CaptionError::speech().description()};
    std::optional<SpeechError> error;
    std::unique_ptr<SpeechAnalyzer> analyzer = LocalAssets::module(*supported, &error);
    if (!analyzer)
        co_return LocalModule{nullptr,
                              error ? error->description() : CaptionError::speech().description()};
    co_return LocalModule{std::move(analyzer), {}};
}

QCoro::Task<> CaptionModel::runLocal(std::shared_ptr<TranslationSession> session, QString source,
                                     QString target, QString name, bool keepHistory,
                                     QList<Period> schedule, QStringList keywords,
                                     CaptureOptions captureOptions, CancellationToken cancel) {
    // A second call leaves before touching any state, so the run in progress keeps its identifier,
    // session and status.
    if (busy_)
        co_return;
    // The model can be destroyed while this coroutine is suspended. After each co_await `self`
    // must be checked before any member is used; the same pattern runs through the other
    // coroutines here.
    QPointer<CaptionModel> self(this);
    // Set before the first co_await, so another start arriving while this one is suspended is
    // turned away by the check above.
    busy_ = true;
    activeRun_ = QUuid::createUuid();
    stopRequested_ = false;
    status_ = QString::fromUtf8(LK("正在准备本机字幕…"));
    error_.clear();
    activeLocalSession_ = session;
    emit changed();

    // The settings move into a shared block that outlives every suspension. `cancel` is copied,
    // not moved, because it is read again after the session ends.
    auto run = std::make_shared<LocalRunSettings>();
    run->run = activeRun_;
    run->session = session;
    run->source = std::move(source);
    run->target = std::move(target);
    run->name = std::move(name);
    run->keepHistory = keepHistory;
    run->schedule = std::move(schedule);
    run->keywords = std::move(keywords);
    run->captureOptions = std::move(captureOptions);
    run->cancel = cancel;

    const std::optional<LocalFailure> failure = co_await localSession(run);
    if (!self)
        co_return; // a model destroyed meanwhile has stopped its capture and speech already
    if (failure) {
        // Needed for cancellations too: the first source may already be running when the second
        // one, or a later check, ends the preparation.
        co_await cancelTracks();
        if (!self)
            co_return;
        if (!failure->cancelled && !cancel.isCancelled()) {
            error_ = L("无法继续：{0}", failure->description);
            emit changed();
        }
    }
    cleanUpLocal(session);
}

// Prepares the sources, starts the capture and listens until decoding ends. An empty result means
// that the run ended normally or has already shown its own warnings; a LocalFailure leaves the
// message and the cancelling of tracks to runLocal.
QCoro::Task<std::optional<CaptionModel::LocalFailure>>
CaptionModel::localSession(std::shared_ptr<LocalRunSettings> run) {
    QPointer<CaptionModel> self(this);
    const CaptureOptions& options = run->captureOptions;
    if (!options.hasInput())
        co_return LocalFailure::because(AudioInputIssue::unavailable().description());

    // Native programs on Linux need no permission to record: the sound server lets every
    // program of the user's session open a microphone, so the microphone takes part whenever
    // it was chosen.
    const bool microphone = options.microphone;

    // This module serves only to find out whether the language can be recognized and which audio
    // format suits its locale. It is released right after that, and each source gets an analyzer
    // of its own in prepareSource.
    LocalModule probe = co_await localTranscriber(run->source);
    if (!self)
        co_return LocalFailure::cancellation();
    if (!probe.analyzer)
        co_return LocalFailure::because(probe.failure);
    const std::optional<SpeechAudioFormat> format =
        SpeechRecognizer::current().bestAudioFormat(probe.analyzer->locale());
    probe.analyzer.reset();
    if (!format)
        co_return LocalFailure::because(CaptionError::format().description());
    run->format = *format;

    const bool ready = co_await run->session->isReady();
    if (!self)
        co_return LocalFailure::cancellation();
    if (!ready)
        co_return LocalFailure::because(
            TranslationError(TranslationError::Kind::notInstalled).description());
    // The waits above can take a while, so a cancellation that arrived during them is caught here
    // before any source is prepared.
    if (run->cancel.isCancelled())
        co_return LocalFailure::cancellation();

    // The user's keywords come first so that the cut at hintLimit drops glossary hints before
    // them: 30 keywords leave room for 70 hints, and 120 keywords leave room for none.
    run->hints = run->keywords;
    if (countsAsEnglish(run->source))
        run->hints += NCEAGlossary::speechHints();
    if (run->hints.size() > hintLimit)
        run->hints = run->hints.mid(0, hintLimit);

    std::vector<CaptionSource> sources;
    if (microphone)
        sources.push_back(CaptionSource::microphone);
    if (options.system)
        sources.push_back(CaptionSource::playback);
    // An empty result does not mean that the source is ready: one that failed by itself is merely
    // missing from `tracks_`. A returned failure ends the whole run.
    for (const CaptionSource source : sources) {
        std::optional<LocalFailure> failed = co_await prepareSource(run, source);
        if (!self)
            co_return LocalFailure::cancellation();
        if (failed)
            co_return failed;
    }

    if (run->cancel.isCancelled())
        co_return LocalFailure::cancellation();
    // Reached when every chosen source failed by itself.
    if (tracks_.empty())
        co_return LocalFailure::because(CaptionError::speech().description());
    if (stopRequested_)
        co_return LocalFailure::cancellation();

    // The zero point for caption times, taken right before the capture starts: decodeLocal adds
    // each result's offset to it, so speech at 2.5 s is stamped 2.5 s after this moment.
    const Date start = Clock::current().now();
    // A source without a track gets a default continuation, which is connected to no feed.
    const auto feedOf = [this](CaptionSource source) {
        const auto found = tracks_.find(source);
        return found == tracks_.end() ? AudioStreamContinuation()
                                      : found->second.feed->stream.continuation();
    };
    const AudioFormat captureFormat{SampleFormat::int16, double(run->format.sampleRate),
                                    run->format.channels};
    const QStringList warnings = capture_->start(
        options, captureFormat, feedOf(CaptionSource::microphone), feedOf(CaptionSource::playback));
    if (!warnings.isEmpty()) {
        error_ = warnings.join(QLatin1Char('\n'));
        emit changed();
    }
    // As many warnings as tracks is taken to mean that nothing is being captured. With two tracks,
    // one warning lets the run go on and two end it. The empty result keeps runLocal from
    // replacing the warnings just shown.
    if (warnings.size() == qsizetype(tracks_.size())) {
        co_await cancelTracks();
        co_return std::nullopt;
    }

    listening_ = true;
    paused_ = false;
    status_ = QString::fromUtf8(LK("正在听 · 本机处理"));
    emit changed();

    co_await listenLocal(run, start);
    co_return std::nullopt;
}

// Builds, configures and starts one source's analyzer. Only success adds an entry to `tracks_`; a
// failure of this source alone is shown in `error_` and also returns empty, so that the loop in
// localSession goes on to the next source.
QCoro::Task<std::optional<CaptionModel::LocalFailure>>
CaptionModel::prepareSource(std::shared_ptr<LocalRunSettings> run, CaptionSource source) {
    QPointer<CaptionModel> self(this);
    std::shared_ptr<SpeechAnalyzer> analyzer;
    QString failure;
    bool cancelled = false;
    // One pass through the steps; a failing step leaves with `failure` or `cancelled` set.
    do {
        LocalModule module = co_await localTranscriber(run->source);
        if (!self)
            co_return LocalFailure::cancellation();
        if (!module.analyzer) {
            failure = module.failure;
            break;
        }
        analyzer = std::shared_ptr<SpeechAnalyzer>(std::move(module.analyzer));
        // Registered before the waits below, so that cleanUpLocal can find and cancel an analyzer
        // that has not become a track yet.
        preparingAnalyzers_[source] = analyzer;
        if (!run->hints.isEmpty()) {
            const std::optional<SpeechError> refused = co_await analyzer->setContext(run->hints);
            if (!self)
                co_return LocalFailure::cancellation();
            if (refused) {
                failure = refused->description();
                break;
            }
        }
        const std::optional<SpeechError> unprepared = co_await analyzer->prepare(run->format);
        if (!self)
            co_return LocalFailure::cancellation();
        if (unprepared) {
            failure = unprepared->description();
            break;
        }
        const SpeechInput input(inputCapacity);
        // A stop or cancellation may have arrived during setContext or prepare; it is checked
        // before start so that no recognition begins for a run that is ending.
        if (run->cancel.isCancelled() || stopRequested_) {
            cancelled = true;
            break;
        }
        if (const std::optional<SpeechError> refused = analyzer->start(input)) {
            failure = refused->description();
            break;
        }
        // From here the analyzer belongs to a track and leaves `preparingAnalyzers_`, so it is
        // listed in one place only. The track's input is the one cleanUpLocal finishes.
        tracks_[source] = SpeechTrack{analyzer, input, SpeechFeed::make(input)};
        preparingAnalyzers_.erase(source);
        co_return std::nullopt;
    } while (false);

    // The source's own failure: the other source may still run.
    const auto held = preparingAnalyzers_.find(source);
    if (held != preparingAnalyzers_.end()) {
        // The pointer is copied and the entry erased before the wait, because the map may change
        // while this coroutine is suspended and the iterator would then be unusable.
        const std::shared_ptr<SpeechAnalyzer> preparing = held->second;
        preparingAnalyzers_.erase(held);
        co_await preparing->cancelAndFinishNow();
        if (!self)
            co_return LocalFailure::cancellation();
    }
    // Checked again because a step can fail as a result of the stop itself; such a failure must
    // stay quiet and not appear as the source's error.
    if (cancelled || run->cancel.isCancelled() || stopRequested_)
        co_return LocalFailure::cancellation();
    error_ = sourceLabel(source) + QString::fromUtf8(" · ") + failure;
    emit changed();
    co_return std::nullopt;
}

QCoro::Task<> CaptionModel::listenLocal(std::shared_ptr<LocalRunSettings> run, Date start) {
    QPointer<CaptionModel> self(this);
    // Each decoding task has its own cancellation, so that cancelling the run reaches them.
    auto decoders = std::make_shared<std::vector<CancellationSource>>();
    std::vector<QCoro::Task<>> decoding;
    // A QCoro task starts running when it is called, so the sources decode side by side although
    // they are awaited one after another below.
    for (const auto& [source, track] : tracks_) {
        decoders->emplace_back();
        decoding.push_back(decodeLocal(track, source, start, run->session, run->source, run->target,
                                       run->name, run->keepHistory, run->schedule,
                                       decoders->back().token()));
    }

    // Runs on the thread that cancels the run: it only cancels tokens and posts to the model.
    const CancellationRegistration handler =
        run->cancel.onCancel([decoders, self, activeRun = run->run] {
            // The vector is shared with the handler and complete before the handler is registered,
            // so this loop never meets a vector that is still growing.
            for (const CancellationSource& decoder : *decoders)
                decoder.cancel();
            // Model state belongs to the main thread, so finishAudio is posted there; by then the
            // model may be gone or another run active, hence both checks.
            onMainThread([self, activeRun] {
                if (self && self->isActive(activeRun))
                    self->finishAudio();
            });
        });

    for (QCoro::Task<>& task : decoding) {
        co_await task;
        if (!self)
            co_return;
    }
    // Decoding can also end without a stop request, for instance when the recognizers' results run
    // out; the capture is then still open and is ended here.
    if (!stopRequested_)
        endCapture();
    // Indexed, with the size read anew on each pass, because tasks may be added while one is
    // awaited.
    for (std::size_t i = 0; i < finishTasks_.size(); ++i) {
        co_await finishTasks_[i];
        if (!self)
            co_return;
    }
}

// Works on a copy of the analyzer pointers, since `tracks_` may change during a wait. The entries
// themselves stay until cleanUpLocal clears them.
QCoro::Task<> CaptionModel::cancelTracks() {
    QPointer<CaptionModel> self(this);
    std::vector<std::shared_ptr<SpeechAnalyzer>> analyzers;
    for (const auto& [source, track] : tracks_)
        analyzers.push_back(track.analyzer);
    for (const std::shared_ptr<SpeechAnalyzer>& analyzer : analyzers) {
        co_await analyzer->cancelAndFinishNow();
        if (!self)
            co_return;
    }
}

void CaptionModel::cleanUpLocal(const std::shared_ptr<TranslationSession>& session) {
    // The watchdog checks the run identifier when it wakes, so clearing the identifier below
    // disarms it; a later run arms its own.
    localDrainArmed_ = false;
    std::vector<std::shared_ptr<SpeechAnalyzer>> preparing;
    for (const auto& [source, analyzer] : preparingAnalyzers_)
        preparing.push_back(analyzer);
    preparingAnalyzers_.clear();
    // This function cannot wait, so a detached coroutine finishes the analyzers. They are passed
    // as a parameter, which lives in the coroutine's frame; a lambda capture would die with the
    // temporary lambda at the first suspension.
    if (!preparing.empty())
        [](std::vector<std::shared_ptr<SpeechAnalyzer>> analyzers) -> QCoro::Task<> {
            for (const std::shared_ptr<SpeechAnalyzer>& analyzer : analyzers)
                co_await analyzer->cancelAndFinishNow();
        }(std::move(preparing));
    activeLocalSession_.reset();
    if (session)
        session->cancel();
    // From here on, callbacks posted for this run no longer match the active run and do nothing.
    activeRun_.reset();
    capture_->stop();
    // Finished after the capture has stopped, so no further audio is expected, and before
    // `tracks_` is cleared, while the inputs can still be reached.
    for (const auto& [source, track] : tracks_)
        track.input.finish();
    finishTasks_.clear();
    tracks_.clear();
    drafts_.clear();
    listening_ = false;
    busy_ = false;
    original_.clear();
    translation_.clear();
    status_ = QString::fromUtf8(paused_ ? LK("已暂停") : LK("准备就绪"));
    emit changed();
}

} // namespace parvane
