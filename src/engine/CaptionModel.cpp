/*
 * Turns the actions on a live session into state changes that views follow through `changed`, and
 * passes the work on: runs to the local or professional run object, confirmed captions to the
 * intake, records to the store. Ending a session takes two steps. `endCapture` closes the audio
 * and marks the stop while the run is still busy, and `runEnded` folds the journals into the
 * lesson files once the last caption is in. With no run going, `stop` does that folding itself.
 */
#include "engine/CaptionModel.h"

#include "audio/CaptureInputs.h"
#include "platform/Locale.h"
#include "platform/SynthesisEngine.h"
#include "workspace/InterfaceText.h"

namespace parvane {

// Members are built in the order the header declares them. The intake takes the store and the
// reader, so both must stay declared above it.
CaptionModel::CaptionModel(std::optional<QString> folder, std::optional<QString> legacyFolder,
                           std::shared_ptr<AudioCapturing> capture,
                           std::shared_ptr<SynthesisReader> reader, QObject* parent)
    : CaptionFeed(parent), status_(QString::fromUtf8(LK("准备就绪"))),
      reader_(reader ? std::move(reader) : std::make_shared<SynthesisEngine>(L("字幕朗读"))),
      capture_(capture ? std::move(capture) : std::make_shared<CaptureInputs>()),
      store_(std::make_unique<RecordStore>(std::move(folder), std::move(legacyFolder))),
      intake_(*store_, reader_, [this] { emit changed(); }), local_(*this), professional_(*this) {
    connect(store_.get(), &RecordStore::lessonsChanged, this, &CaptionModel::lessonsChanged);
    connect(store_.get(), &RecordStore::savedSummariesChanged, this,
            &CaptionModel::savedSummariesChanged);
    connect(store_.get(), &RecordStore::saveErrorChanged, this, &CaptionModel::saveErrorChanged);
    connect(store_.get(), &RecordStore::summaryErrorChanged, this,
            &CaptionModel::summaryErrorChanged);
}

CaptionModel::~CaptionModel() {
    // Capture threads and the reader call back into what this model owns; end them first.
    activeRun_.reset();
    capture_->stop();
    reader_->stopSpeaking();
    professional_.dropClient();
}

void CaptionModel::setRelayTransportFactory(RelayTransportFactory factory) {
    professional_.setTransportFactory(std::move(factory));
}

bool CaptionModel::countsAsEnglish(const QString& code) {
    // Likely subtags expand an unknown language ("und", or no code at all) to English; such a
    // code names no language and is not English.
    const QString own = Locale::languageCode(code);
    if (own.isEmpty() || own == QLatin1String("und"))
        return false;
    return Locale::languageCode(Locale::maximalIdentifier(code)) == QLatin1String("en");
}

QCoro::Task<> CaptionModel::runProfessional(SessionRequest request, TicketOperation ticket) {
    // This function is no coroutine, so `busy_` is tested at the call, not when the task is
    // awaited. The lambda captures nothing, so its task refers to nothing that has gone.
    if (busy_)
        return []() -> QCoro::Task<> { co_return; }();
    return professional_.run(std::move(request), std::move(ticket));
}

QCoro::Task<> CaptionModel::runLocal(std::shared_ptr<TranslationSession> session,
                                     SessionRequest request) {
    if (busy_)
        return []() -> QCoro::Task<> { co_return; }();
    return local_.run(std::move(session), std::move(request));
}

void CaptionModel::acceptCaption(const Caption& caption, const SessionRequest& request) {
    // Judged as the caption arrives: one that comes in after `endCapture` is filed but not spoken.
    const CaptionIntake::ReadAloud readAloud =
        listening_ ? CaptionIntake::ReadAloud{speakEnglish_, speakChinese_}
                   : CaptionIntake::ReadAloud{};
    intake_.accept(caption, request, readAloud);
}

void CaptionModel::setSpeakEnglish(bool on) {
    const bool changedValue = speakEnglish_ != on;
    speakEnglish_ = on;
    // Both languages share one reader, so this cuts off Chinese speech too.
    if (!on)
        reader_->stopSpeaking();
    if (changedValue)
        emit readAloudChanged();
}

void CaptionModel::setSpeakChinese(bool on) {
    const bool changedValue = speakChinese_ != on;
    speakChinese_ = on;
    if (!on)
        reader_->stopSpeaking();
    if (changedValue)
        emit readAloudChanged();
}

void CaptionModel::setError(const QString& text) {
    assign(error_, text);
}

void CaptionModel::prepareRecording(const std::optional<Lesson>& lesson) {
    if (busy_)
        return;
    hideLiveTranscript_ = false;
    // A list entry of the store holds no captions; the continued lesson needs them all.
    std::optional<Lesson> full = lesson;
    if (full && !full->captionsLoaded()) {
        const auto stored = store_->readLesson(full->id);
        if (!stored) {
            assign(error_, L("读取历史失败：{0}", stored.error().description()));
            // `assign` emits nothing when the same error is already shown, yet
            // `hideLiveTranscript_` may have changed above.
            emit changed();
            return;
        }
        full->outline.reset();
        full->captions = stored->captions;
    }
    // The intake takes its held and spoken ids from these captions; without them a revision of an
    // old caption would be appended as new. A failed read has returned before this, leaving the
    // previous session's captions in place.
    intake_.begin(full);
    drafts_.clear();
    original_.clear();
    translation_.clear();
    error_.clear();
    paused_ = bool(lesson);
    status_ = QString::fromUtf8(paused_ ? LK("已载入历史字幕 · 等待继续") : LK("准备就绪"));
    emit changed();
}

void CaptionModel::pause() {
    if (!listening_)
        return;
    paused_ = true;
    emit changed();
    endCapture();
}

void CaptionModel::runEnded() {
    // The lesson files take the captions of their journals once a run's last caption is in:
    // the sentences finished while it drained included.
    store_->compactJournals();
}

void CaptionModel::stop() {
    paused_ = false;
    if (busy_) {
        // Busy but not listening means the run is still starting or already draining, so this stop
        // cancels it. The test must precede `endCapture`, which clears `listening_`; after it, a
        // first stop would also cancel the last sentence.
        if (!listening_ && local_.active())
            local_.cancelSession();
        hideLiveTranscript_ = true;
        emit changed();
        endCapture();
        return;
    }
    store_->compactJournals();
    if (!intake_.captions().isEmpty())
        hideLiveTranscript_ = true;
    status_ = QString::fromUtf8(LK("准备就绪"));
    emit changed();
}

void CaptionModel::endCapture() {
    stopRequested_ = true;
    local_.cancelPreparing();
    listening_ = false;
    status_ = QString::fromUtf8(LK("正在处理最后一句…"));
    emit changed();
    reader_->stopSpeaking();
    finishAudio();
}

void CaptionModel::finishAudio() {
    capture_->stop();
    local_.finishAudio();
}

void CaptionModel::refreshDraft() {
    const Caption* newest = nullptr;
    for (auto it = drafts_.constBegin(); it != drafts_.constEnd(); ++it) {
        const Date end = it->endTime.value_or(it->time);
        // A draft without an end time counts by its start: one at 10 with no end loses to one from
        // 8 to 12. On a tie the earlier source in the map stays.
        if (!newest || end > newest->endTime.value_or(newest->time))
            newest = &it.value();
    }
    const QString original = newest ? newest->original : QString();
    const QString translation = newest ? newest->translation : QString();
    // With no drafts left both texts are empty, which clears the live line once and then stays
    // quiet.
    if (original == original_ && translation == translation_)
        return;
    original_ = original;
    translation_ = translation;
    emit changed();
}

} // namespace parvane
