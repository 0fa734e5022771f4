/*
 * Runs one professional session as a coroutine on the main thread: get a ticket, connect, wait for
 * "ready", capture, drain, clean up. The client's callbacks are posted to the main thread, where
 * they set ready_ and finished_, and the waiting loops poll these flags and the model's stop flag.
 * Segment messages pass through handle() into segments_ and come out as complete captions or as
 * delayed drafts. After every wait the QPointer to the model is tested before any member is used,
 * because the run does not outlive its model.
 */
#include "engine/ProfessionalRun.h"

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

// The waits of a run, in seconds (named: an awaited call takes named arguments).
constexpr double readyPoll = 0.1;      // while the relay gets ready, and while it drains
constexpr double listeningPoll = 0.12; // while listening, for a stop
constexpr double draftDelay = 0.045;   // from a provisional segment to its draft

// Runs `work` on the main thread later (from any thread).
void onMainThread(std::function<void()> work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

} // namespace

ProfessionalRun::ProfessionalRun(CaptionModel& model)
    : model_(model), start_(Clock::current()->now()) {
    request_.source = QStringLiteral("en");
    request_.target = QStringLiteral("zh");
}

ProfessionalRun::~ProfessionalRun() = default;

QCoro::Task<> ProfessionalRun::run(SessionRequest request, TicketOperation ticket) {
    QPointer<CaptionModel> self(&model_);
    // Stored before session() starts, which reads the capture options and the cancellation from
    // it.
    request_ = std::move(request);
    QCoro::Task<> running = session(std::move(ticket));
    // The early returns of session() come back here too, so a failed start is cleaned up like a
    // finished run.
    co_await std::move(running);
    // A model destroyed meanwhile has already stopped its capture and speech.
    if (self)
        cleanUp();
}

QCoro::Task<> ProfessionalRun::session(TicketOperation ticket) {
    QPointer<CaptionModel> self(&model_);
    CaptionModel& model = model_;
    // A withdrawn start shows no text, whatever failure its withdrawal caused.
    const auto fail = [this, &model](const QString& description) {
        if (cancelled())
            return;
        model.error_ = L("无法继续：{0}", description);
        emit model.changed();
    };

    model.busy_ = true;
    // A fresh id for each run. Posted callbacks and delayed drafts carry the id they were made
    // under, and the isActive(run) test drops those of an earlier run.
    model.activeRun_ = QUuid::createUuid();
    model.stopRequested_ = false;
    model.status_ = QString::fromUtf8(LK("正在连接专业同传…"));
    model.error_.clear();
    model.original_.clear();
    model.translation_.clear();
    emit model.changed();
    draftTask_.reset();
    segments_ = ProfessionalSegments();
    finished_ = false;
    ready_ = false;

    const CaptureOptions captureOptions = request_.capture;
    if (!captureOptions.hasInput()) {
        fail(AudioInputIssue::unavailable().description());
        co_return;
    }
    if (captureOptions.microphone && captureOptions.system) {
        fail(L("专业同传一次只能使用一个音频来源，请关闭麦克风或电脑声音其中之一。"));
        co_return;
    }
    // Both sources at once were refused above, so one flag is enough to choose.
    source_ = captureOptions.microphone ? CaptionSource::microphone : CaptionSource::playback;
    if (model.stopRequested_ || cancelled())
        co_return;

    const CancellationToken cancel = request_.cancel;
    ServiceResult<QString> obtained = co_await ticket(cancel);
    // Tested first: the model reference and the members dangle if the model went away during the
    // wait.
    if (!self)
        co_return;
    if (!obtained) {
        // A cancelled ticket request ends the run without an error text.
        if (!obtained.error().isCancelled())
            fail(obtained.error().description());
        co_return;
    }
    if (model.stopRequested_ || cancelled())
        co_return;

    // Taken after the ticket wait, which may be long, because the relay's segment times are added
    // to it.
    start_ = Clock::current()->now();
    auto client = std::make_shared<ProfessionalClient>(
        obtained.value(), transportFactory_ ? transportFactory_() : nullptr);
    client_ = client;
    const std::optional<QUuid> run = model.activeRun_;
    ProfessionalRun* own = this; // lives as long as the model `self` watches
    // Called on the client's thread, so it copies the message and posts it. The raw pointer has no
    // guard of its own, which is why self is tested before it is used.
    client->onMessage = [self, own, run](const ProfessionalMessage& message) {
        onMainThread([self, own, run, message] {
            if (!self || !self->isActive(run))
                return;
            own->handle(message, own->source_, own->start_);
        });
    };
    client->onClosed = [self, own, run](const std::optional<QString>& reason) {
        onMainThread([self, own, run, reason] {
            if (!self || !self->isActive(run))
                return;
            own->finished_ = true;
            // After a requested stop the closing is expected, so its reason is not shown and
            // capture is not ended again.
            if (reason && !self->stopRequested_)
                self->setError(*reason);
            if (!self->stopRequested_)
                self->endCapture();
        });
    };
    client->start();

    // At most 200 rounds of 0.1 s, so the relay has about 20 s to get ready.
    for (int round = 0; round < 200; ++round) {
        if (ready_ || finished_ || model.stopRequested_ || cancelled())
            break;
        co_await sleepSeconds(readyPoll);
        if (!self)
            co_return;
    }
    if (cancelled())
        co_return;
    // Being ready is not enough: if finished_ is set as well, the connection ended before capture
    // could begin.
    if (!ready_ || finished_) {
        fail(A(QString::fromUtf8("同传服务未就绪，请重试。"),
               QStringLiteral("Translation service is not ready. Try again.")));
        co_return;
    }
    if (model.stopRequested_ || cancelled())
        co_return;

    // Audio leaves through the sink; the stream only tells the capture which source to open.
    auto stream = std::make_shared<AudioStream>(std::size_t(1));
    const AudioStreamContinuation opened = stream->continuation();
    // Runs on the capture threads. It shares ownership of the client, so the client stays alive as
    // long as capture holds the sink. Buffers that pcm16 refuses are skipped.
    const AudioSink sink = [client, stream](const AudioBuffer& buffer) {
        if (std::optional<QByteArray> bytes = ProfessionalAudio::pcm16(buffer))
            client->send(*bytes);
    };
    const bool microphone = source_ == CaptionSource::microphone;
    // The chosen source gets the open continuation and the other an empty one.
    const QStringList warnings =
        model.capture_->start(captureOptions, ProfessionalAudio::format(),
                              microphone ? opened : AudioStreamContinuation(),
                              microphone ? AudioStreamContinuation() : opened, sink);
    // Any warning ends the run with the first one shown; cleanUp() then stops the capture.
    if (!warnings.isEmpty()) {
        fail(warnings.first());
        co_return;
    }
    model.listening_ = true;
    model.paused_ = false;
    model.status_ = QString::fromUtf8(LK("正在听 · 专业同传"));
    emit model.changed();

    // Polled every 0.12 s, so a stop takes effect within about that time.
    while (!model.stopRequested_) {
        co_await sleepSeconds(listeningPoll);
        if (!self)
            co_return;
    }
    client->finish();
    // Waits up to 90 rounds of 0.1 s, about 9 s. A full backlog of 64,000 bytes takes 25 ticks, or
    // 2 s, to send, and the rest is left for the last translations.
    for (int round = 0; round < 90 && !finished_; ++round) {
        co_await sleepSeconds(readyPoll);
        if (!self)
            co_return;
    }
    for (const ProfessionalSegments::Pair& pair : segments_.flush())
        emitPair(pair, start_, source_);
}

void ProfessionalRun::cleanUp() {
    CaptionModel& model = model_;
    // A session that returned early never reached its own flush, so segments received by then are
    // filed here.
    for (const ProfessionalSegments::Pair& pair : segments_.flush())
        emitPair(pair, start_, source_);
    // With the token withdrawn and the run id cleared, a delayed draft that is still asleep does
    // nothing when it wakes.
    draftTask_.reset();
    model.activeRun_.reset();
    // Held until capture has stopped, so the client goes away here and not on a capture thread.
    std::shared_ptr<ProfessionalClient> client = std::move(client_);
    // Closing is only queued here. The onClosed it causes finds the run no longer active and
    // changes nothing.
    if (client)
        client->close();
    model.capture_->stop();
    client.reset();
    model.drafts_.clear();
    model.listening_ = false;
    model.busy_ = false;
    model.original_.clear();
    model.translation_.clear();
    model.status_ = QString::fromUtf8(model.paused_ ? LK("已暂停") : LK("准备就绪"));
    model.runEnded();
    emit model.changed();
}

void ProfessionalRun::handle(const ProfessionalMessage& message, CaptionSource source, Date start) {
    CaptionModel& model = model_;
    using Kind = ProfessionalMessage::Kind;
    switch (message.kind) {
    case Kind::error:
        model.setError(message.text);
        finished_ = true;
        model.endCapture();
        return;
    case Kind::done:
        finished_ = true;
        if (!model.stopRequested_)
            model.endCapture();
        return;
    case Kind::ready:
        // A language the relay leaves out is accepted; only one that it names and that differs
        // from the request stops the run.
        if ((message.sourceLanguage && *message.sourceLanguage != request_.source) ||
            (message.targetLanguage && *message.targetLanguage != request_.target)) {
            model.setError(
                A(QString::fromUtf8("服务器确认的语言与所选语言不一致，已停止。"),
                  QStringLiteral("The confirmed languages do not match. Translation stopped.")));
            finished_ = true;
            model.endCapture();
            return;
        }
        // Releases the waiting loop in session(), which then starts the capture.
        ready_ = true;
        model.assign(model.status_, QString::fromUtf8(LK("正在听 · 专业同传")));
        return;
    case Kind::src:
    case Kind::dst:
        break;
    }
    const std::optional<ProfessionalSegments::Pair> pair = segments_.ingest(message);
    if (pair && pair->complete()) {
        // The waiting draft is withdrawn because publishDraft() runs at once below, replacing or
        // removing the draft shown for this source.
        draftTask_.reset();
        emitPair(*pair, start, source);
        publishDraft(source, start);
        return;
    }
    // One draft waits at a time and reads the latest segment when it fires: updates at 0, 20 and
    // 40 ms lead to a single draft at about 45 ms.
    if (!draftTask_) {
        // Tokens are not reused. If token 3 is withdrawn and 4 is armed, the coroutine of 3 wakes,
        // finds 4 and stops.
        const quint64 token = ++nextDraftToken_;
        draftTask_ = token;
        delayedDraft(token, model.activeRun_, source, start);
    }
}

QCoro::Task<> ProfessionalRun::delayedDraft(quint64 token, std::optional<QUuid> run,
                                            CaptionSource source, Date start) {
    QPointer<CaptionModel> self(&model_);
    co_await sleepSeconds(draftDelay);
    // A cancelled update (its token was withdrawn) or an ended run does nothing.
    if (!self || draftTask_ != token || !self->isActive(run))
        co_return;
    draftTask_.reset();
    publishDraft(source, start);
}

Caption ProfessionalRun::caption(const ProfessionalSegments::Pair& pair, Date start,
                                 CaptionSource source) const {
    Caption caption;
    // The pair's own id, so the draft and the finished caption of one pair share it.
    caption.id = pair.id;
    // Relay times are milliseconds: a start of 1500 puts the caption 1.5 s after the run's start.
    caption.time = start.addingSeconds(double(pair.start) / 1000.0);
    caption.original = pair.source;
    caption.translation = pair.target;
    // An end of 0 is what decoding gives for an absent one, so the caption then gets no end time.
    if (pair.end >= 1)
        caption.endTime = start.addingSeconds(double(pair.end) / 1000.0);
    caption.source = source;
    caption.engine = QStringLiteral("professional");
    caption.sourceLanguage = request_.source;
    caption.targetLanguage = request_.target;
    return caption;
}

void ProfessionalRun::emitPair(const ProfessionalSegments::Pair& pair, Date start,
                               CaptionSource source) {
    model_.acceptCaption(caption(pair, start, source), request_);
}

void ProfessionalRun::publishDraft(CaptionSource source, Date start) {
    CaptionModel& model = model_;
    // Without a draft the old entry is removed, so text that has been completed does not stay on
    // as provisional.
    if (const std::optional<ProfessionalSegments::Pair> pair = segments_.latestDraft())
        model.drafts_.insert(source, caption(*pair, start, source));
    else
        model.drafts_.remove(source);
    emit model.changed();
    model.refreshDraft();
}

} // namespace parvane
