// The professional run: one audio source streamed to the interpretation relay, its paired
// segments turned into provisional and final captions.
#include "audio/AudioInputIssue.h"
#include "audio/AudioStream.h"
#include "engine/CaptionModel.h"
#include "engine/ProfessionalAudio.h"
#include "engine/ProfessionalClient.h"
#include "platform/Clock.h"
#include "workspace/InterfaceText.h"

#include <QCoreApplication>
#include <QPointer>

namespace parvane {
namespace {

// Runs `work` on the main thread later (from any thread).
void onMainThread(std::function<void()> work) {
    // Used for the client's callbacks: the queued call moves them to the application's thread, and
    // they never run inside the client's own call.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

} // namespace

// A thin wrapper around professionalSession, so that each of the session's early returns still
// passes through cleanUpProfessional as long as the model exists.
QCoro::Task<> CaptionModel::runProfessional(QString source, QString target, QString label,
                                            QString name, bool keepHistory, QList<Period> schedule,
                                            CaptureOptions captureOptions, TicketOperation ticket) {
    if (busy_)
        co_return;
    QPointer<CaptionModel> self(this);
    co_await professionalSession(std::move(source), std::move(target), std::move(label),
                                 std::move(name), keepHistory, std::move(schedule),
                                 std::move(captureOptions), std::move(ticket));
    // A model destroyed meanwhile has already stopped its capture and speech.
    if (self)
        cleanUpProfessional();
}

// Gets a ticket, connects, waits for the service to be ready, and only then opens the capture.
// After a stop it lets the service finish and hands on what is left. Each wait is followed by a
// check that the model still exists.
QCoro::Task<> CaptionModel::professionalSession(QString source, QString target, QString label,
                                                QString name, bool keepHistory,
                                                QList<Period> schedule,
                                                CaptureOptions captureOptions,
                                                TicketOperation ticket) {
    QPointer<CaptionModel> self(this);
    // Only records and announces the message; the caller must leave the session itself.
    const auto fail = [this](const QString& description) {
        error_ = L("无法继续：{0}", description);
        emit changed();
    };

    busy_ = true;
    activeRun_ = QUuid::createUuid();
    stopRequested_ = false;
    status_ = QString::fromUtf8(LK("正在连接专业同传…"));
    error_.clear();
    original_.clear();
    translation_.clear();
    emit changed();
    // Withdraws a draft update left from an earlier run: when it wakes, its token no longer
    // matches.
    professionalDraftTask_.reset();
    professionalSegments_ = ProfessionalSegments();
    professionalFinished_ = false;
    professionalReady_ = false;
    // The requested pair is kept for two uses: comparison with what the service confirms in its
    // ready message, and marking the captions.
    professionalSourceLanguage_ = source;
    professionalTargetLanguage_ = target;
    professionalLabel_ = label;
    professionalName_ = name;
    professionalKeepHistory_ = keepHistory;
    professionalSchedule_ = schedule;

    if (!captureOptions.hasInput()) {
        fail(AudioInputIssue::unavailable().description());
        co_return;
    }
    // The service takes one audio stream per run, so choosing both sources is refused before a
    // ticket is requested.
    if (captureOptions.microphone && captureOptions.system) {
        fail(L("专业同传一次只能使用一个音频来源，请关闭麦克风或电脑声音其中之一。"));
        co_return;
    }
    professionalSource_ =
        captureOptions.microphone ? CaptionSource::microphone : CaptionSource::playback;
    if (stopRequested_)
        co_return;

    ServiceResult<QString> obtained = co_await ticket();
    if (!self)
        co_return;
    // A cancelled ticket request ends the session without a message; other errors are shown.
    if (!obtained) {
        if (!obtained.error().isCancelled())
            fail(obtained.error().description());
        co_return;
    }
    if (stopRequested_)
        co_return;

    // The zero point for this run's captions: segment offsets in milliseconds are added to it in
    // professionalCaption.
    professionalStart_ = Clock::current().now();
    auto client = std::make_shared<ProfessionalClient>(
        obtained.value(), transportFactory_ ? transportFactory_() : nullptr);
    professionalClient_ = client;
    const std::optional<QUuid> run = activeRun_;
    // The callback holds only a guarded pointer and the run identifier. Both are tested inside the
    // posted work, on the model's thread, because the model or the run may end between posting and
    // running.
    client->onMessage = [self, run](const ProfessionalMessage& message) {
        onMainThread([self, run, message] {
            if (!self || !self->isActive(run))
                return;
            self->handleProfessional(message, self->professionalSource_, self->professionalStart_);
        });
    };
    client->onClosed = [self, run](const std::optional<QString>& reason) {
        onMainThread([self, run, reason] {
            if (!self || !self->isActive(run))
                return;
            // Ends whichever waiting loop of professionalSession is running: the one for readiness
            // or the one for the last segments. After a requested stop, the closing is expected,
            // so its reason is not shown.
            self->professionalFinished_ = true;
            if (reason && !self->stopRequested_)
                self->setError(*reason);
            if (!self->stopRequested_)
                self->endCapture();
        });
    };
    client->start();

    // Waits for readiness in steps of 0.1 s, at most 200 times, which is about 20 s. It ends early
    // when the service is ready or finished, or when a stop is requested.
    for (int round = 0; round < 200; ++round) {
        if (professionalReady_ || professionalFinished_ || stopRequested_)
            break;
        co_await sleepSeconds(0.1);
        if (!self)
            co_return;
    }
    if (!professionalReady_ || professionalFinished_) {
        fail(A(QString::fromUtf8("同传服务未就绪，请重试。"),
               QStringLiteral("Translation service is not ready. Try again.")));
        co_return;
    }
    if (stopRequested_)
        co_return;

    // Audio leaves through the sink; the stream only tells the capture which source to open.
    auto stream = std::make_shared<AudioStream>(std::size_t(1));
    const AudioStreamContinuation opened = stream->continuation();
    // Runs for each captured buffer. It shares ownership of the client and the stream, so both
    // last as long as the capture holds the sink; a buffer that cannot be turned into bytes is
    // skipped.
    const AudioSink sink = [client, stream](const AudioBuffer& buffer) {
        if (std::optional<QByteArray> bytes = ProfessionalAudio::pcm16(buffer))
            client->send(*bytes);
    };
    const bool microphone = professionalSource_ == CaptionSource::microphone;
    // The one continuation goes to the chosen source's place and a default one to the other.
    const QStringList warnings =
        capture_->start(captureOptions, ProfessionalAudio::format(),
                        microphone ? opened : AudioStreamContinuation(),
                        microphone ? AudioStreamContinuation() : opened, sink);
    // With a single source, any warning ends the session; there is no second source to go on with.
    if (!warnings.isEmpty()) {
        fail(warnings.first());
        co_return;
    }
    listening_ = true;
    paused_ = false;
    status_ = QString::fromUtf8(LK("正在听 · 专业同传"));
    emit changed();

    // Audio flows through the sink meanwhile; this loop only watches for the stop, noticing it
    // within about 0.12 s.
    while (!stopRequested_) {
        co_await sleepSeconds(0.12);
        if (!self)
            co_return;
    }
    client->finish();
    // Gives the service up to about 9 s (90 steps of 0.1 s) to deliver its last segments. The run
    // is still active here, so messages keep reaching handleProfessional.
    for (int round = 0; round < 90 && !professionalFinished_; ++round) {
        co_await sleepSeconds(0.1);
        if (!self)
            co_return;
    }
    // Segments still waiting for their other half become captions as they are.
    for (const ProfessionalSegments::Pair& pair : professionalSegments_.flush())
        emitProfessional(pair, professionalStart_, professionalSource_);
}

void CaptionModel::cleanUpProfessional() {
    // Covers sessions that returned before their own flush. It comes first because the captions
    // need the run's languages, start and source.
    for (const ProfessionalSegments::Pair& pair : professionalSegments_.flush())
        emitProfessional(pair, professionalStart_, professionalSource_);
    professionalDraftTask_.reset();
    // Cleared before the client is closed, so that its closing callback, posted for this run,
    // finds the run inactive and neither shows an error nor ends the capture again.
    activeRun_.reset();
    // Held until capture has stopped, so the client goes away here and not on a capture thread.
    std::shared_ptr<ProfessionalClient> client = std::move(professionalClient_);
    if (client)
        client->close();
    capture_->stop();
    client.reset();
    drafts_.clear();
    listening_ = false;
    busy_ = false;
    original_.clear();
    translation_.clear();
    status_ = QString::fromUtf8(paused_ ? LK("已暂停") : LK("准备就绪"));
    emit changed();
}

// Runs on the main thread for each message of the active run. Control messages set the flags that
// professionalSession polls; source and target text goes on to the pairing below.
void CaptionModel::handleProfessional(const ProfessionalMessage& message, CaptionSource source,
                                      Date start) {
    using Kind = ProfessionalMessage::Kind;
    switch (message.kind) {
    case Kind::error:
        setError(message.text);
        // Set along with the message so that a session waiting for readiness or for the last
        // segments stops waiting.
        professionalFinished_ = true;
        endCapture();
        return;
    case Kind::done:
        professionalFinished_ = true;
        if (!stopRequested_)
            endCapture();
        return;
    case Kind::ready:
        // A language the service leaves out counts as agreed. If en to zh was requested and en to
        // ja is confirmed, the run stops before `professionalReady_` is set, so no audio is sent.
        if ((message.sourceLanguage && *message.sourceLanguage != professionalSourceLanguage_) ||
            (message.targetLanguage && *message.targetLanguage != professionalTargetLanguage_)) {
            setError(
                A(QString::fromUtf8("服务器确认的语言与所选语言不一致，已停止。"),
                  QStringLiteral("The confirmed languages do not match. Translation stopped.")));
            professionalFinished_ = true;
            endCapture();
            return;
        }
        professionalReady_ = true;
        assign(status_, QString::fromUtf8(LK("正在听 · 专业同传")));
        return;
    case Kind::src:
    case Kind::dst:
        break;
    }
    const std::optional<ProfessionalSegments::Pair> pair = professionalSegments_.ingest(message);
    // A complete pair goes to the intake at once. The pending draft update is withdrawn first, and
    // the draft is then rebuilt from what is still open.
    if (pair && pair->complete()) {
        professionalDraftTask_.reset();
        emitProfessional(*pair, start, source);
        publishProfessionalDraft(source, start);
        return;
    }
    // One pending update serves all messages that arrive before it fires, so a burst within 45 ms
    // causes a single refresh. The growing token keeps a withdrawn update from being mistaken for
    // a newer one.
    if (!professionalDraftTask_) {
        const quint64 token = ++nextDraftToken_;
        professionalDraftTask_ = token;
        delayedProfessionalDraft(token, activeRun_, source, start);
    }
}

QCoro::Task<> CaptionModel::delayedProfessionalDraft(quint64 token, std::optional<QUuid> run,
                                                     CaptionSource source, Date start) {
    QPointer<CaptionModel> self(this);
    co_await sleepSeconds(0.045);
    // A cancelled update (its token was withdrawn) or an ended run does nothing.
    if (!self || self->professionalDraftTask_ != token || !self->isActive(run))
        co_return;
    // Emptied before publishing, so that the next message can schedule a new update. The draft is
    // read now and not when scheduled, and so includes the segments that came in during the delay.
    self->professionalDraftTask_.reset();
    self->publishProfessionalDraft(source, start);
}

// Builds drafts and final captions alike, so both carry the pair's id and the same time base.
Caption CaptionModel::professionalCaption(const ProfessionalSegments::Pair& pair, Date start,
                                          CaptionSource source) const {
    Caption caption;
    caption.id = pair.id;
    // Milliseconds to seconds: a start of 2500 lies 2.5 s after the run's start.
    caption.time = start.addingSeconds(double(pair.start) / 1000.0);
    caption.original = pair.source;
    caption.translation = pair.target;
    // An end below 1 ms counts as not known, and the caption is left without an end time.
    if (pair.end >= 1)
        caption.endTime = start.addingSeconds(double(pair.end) / 1000.0);
    caption.source = source;
    caption.engine = QStringLiteral("professional");
    caption.sourceLanguage = professionalSourceLanguage_;
    caption.targetLanguage = professionalTargetLanguage_;
    return caption;
}

void CaptionModel::emitProfessional(const ProfessionalSegments::Pair& pair, Date start,
                                    CaptionSource source) {
    acceptCaption(professionalCaption(pair, start, source), professionalLabel_, professionalName_,
                  professionalKeepHistory_, professionalSchedule_);
}

// Makes the source's draft match the newest open segment; when there is none, the old draft is
// removed, so finished text does not linger as provisional.
void CaptionModel::publishProfessionalDraft(CaptionSource source, Date start) {
    if (const std::optional<ProfessionalSegments::Pair> pair = professionalSegments_.latestDraft())
        drafts_.insert(source, professionalCaption(*pair, start, source));
    else
        drafts_.remove(source);
    emit changed();
    refreshDraft();
}

} // namespace parvane
