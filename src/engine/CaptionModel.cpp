#include "engine/CaptionModel.h"

#include "audio/CaptureInputs.h"
#include "engine/ProfessionalClient.h"
#include "platform/Clock.h"
#include "platform/SynthesisEngine.h"
#include "workspace/InterfaceText.h"

namespace parvane {

CaptionModel::CaptionModel(std::optional<QString> folder, std::optional<QString> legacyFolder,
                           std::shared_ptr<AudioCapturing> capture,
                           std::shared_ptr<SynthesisReader> reader, QObject* parent)
    : CaptionFeed(parent), status_(QString::fromUtf8(LK("准备就绪"))),
      reader_(reader ? std::move(reader) : std::make_shared<SynthesisEngine>(L("字幕朗读"))),
      capture_(capture ? std::move(capture) : std::make_shared<CaptureInputs>()),
      professionalStart_(Clock::current().now()) {
    store_ = std::make_unique<RecordStore>(std::move(folder), std::move(legacyFolder));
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
    professionalClient_.reset();
}

void CaptionModel::setRelayTransportFactory(RelayTransportFactory factory) {
    transportFactory_ = std::move(factory);
}

void CaptionModel::setSpeakEnglish(bool on) {
    const bool changedValue = speakEnglish_ != on;
    speakEnglish_ = on;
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
    captions_ = lesson ? lesson->captions : QList<Caption>();
    continuingLesson_ = lesson;
    chunksByStart_.clear();
    detected_.clear();
    if (lesson)
        for (const Caption& caption : lesson->captions)
            if (caption.source)
                detected_.insert(*caption.source);
    drafts_.clear();
    spokenIDs_.clear();
    if (lesson)
        for (const Caption& caption : lesson->captions)
            spokenIDs_.insert(caption.id);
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

void CaptionModel::stop() {
    paused_ = false;
    if (busy_) {
        if (!listening_ && activeLocalSession_)
            activeLocalSession_->cancel();
        hideLiveTranscript_ = true;
        emit changed();
        endCapture();
        return;
    }
    if (!captions_.isEmpty())
        hideLiveTranscript_ = true;
    status_ = QString::fromUtf8(LK("准备就绪"));
    emit changed();
}

void CaptionModel::endCapture() {
    stopRequested_ = true;
    for (const auto& [source, analyzer] : preparingAnalyzers_) {
        std::shared_ptr<SpeechAnalyzer> held = analyzer;
        [](std::shared_ptr<SpeechAnalyzer> analyzer) -> QCoro::Task<> {
            co_await analyzer->cancelAndFinishNow();
        }(held);
    }
    listening_ = false;
    status_ = QString::fromUtf8(LK("正在处理最后一句…"));
    emit changed();
    reader_->stopSpeaking();
    finishAudio();
}

void CaptionModel::finishAudio() {
    capture_->stop();
    if (activeLocalSession_ && !localDrainArmed_) {
        localDrainArmed_ = true;
        // The watchdog: a stopped on-device run that has not drained after 8 s is forced to end.
        [](QPointer<CaptionModel> self, std::optional<QUuid> run) -> QCoro::Task<> {
            co_await sleepSeconds(8.0);
            if (!self || !self->isActive(run) || !self->stopRequested_)
                co_return;
            if (self->activeLocalSession_)
                self->activeLocalSession_->cancel();
            std::vector<std::shared_ptr<SpeechAnalyzer>> analyzers;
            for (const auto& [source, track] : self->tracks_)
                analyzers.push_back(track.analyzer);
            for (const std::shared_ptr<SpeechAnalyzer>& analyzer : analyzers)
                co_await analyzer->cancelAndFinishNow();
        }(QPointer<CaptionModel>(this), activeRun_);
    }
    for (const auto& [source, track] : tracks_)
        track.input.finish();
    if (finishTasks_.empty())
        for (const auto& [source, track] : tracks_)
            finishTasks_.push_back([](std::shared_ptr<SpeechAnalyzer> analyzer) -> QCoro::Task<> {
                co_await analyzer->finalize();
            }(track.analyzer));
}

void CaptionModel::refreshDraft() {
    const Caption* newest = nullptr;
    for (auto it = drafts_.constBegin(); it != drafts_.constEnd(); ++it) {
        const Date end = it->endTime.value_or(it->time);
        if (!newest || end > newest->endTime.value_or(newest->time))
            newest = &it.value();
    }
    const QString original = newest ? newest->original : QString();
    const QString translation = newest ? newest->translation : QString();
    if (original == original_ && translation == translation_)
        return;
    original_ = original;
    translation_ = translation;
    emit changed();
}

} // namespace parvane
