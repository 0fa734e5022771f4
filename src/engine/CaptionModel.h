#pragma once

#include "account/ServiceError.h"
#include "audio/AudioCapturing.h"
#include "audio/CaptureOptions.h"
#include "display/CaptionFeed.h"
#include "engine/ProfessionalMessage.h"
#include "engine/ProfessionalSegments.h"
#include "engine/RelayTransport.h"
#include "platform/CancellationToken.h"
#include "platform/Date.h"
#include "platform/SpeechRecognizer.h"
#include "platform/SynthesisReader.h"
#include "platform/TranslationService.h"
#include "records/Caption.h"
#include "records/Lesson.h"
#include "records/Period.h"
#include "records/RecordStore.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace parvane {

class ProfessionalClient;
struct SpeechFeed;

/// The one observable object of the live session, held by the main window for its lifetime.
/// It runs a session from start to stop (the on-device run lives in CaptionModelLocal.cpp and
/// its per-source decoding in CaptionModelDecoding.cpp, the professional relay run in
/// CaptionModelProfessional.cpp), accepts every confirmed caption into the session's list and
/// the lessons on disk (CaptionModelIntake.cpp), reads captions aloud, and keeps the record
/// store of the workspace.
///
/// Threads: main thread only. Every field is read and written there and every task it starts
/// runs there; audio and relay callbacks reach it only through queued calls that check the run
/// identifier, so a callback of an ended run never touches a newer one. Every wait of a run
/// sleeps on the current Clock.
class CaptionModel final : public CaptionFeed {
    Q_OBJECT
public:
    /// Obtains the one-time relay ticket for a professional run.
    using TicketOperation = std::function<QCoro::Task<ServiceResult<QString>>()>;
    /// Makes the socket of a relay client (the product uses a real WebSocket).
    using RelayTransportFactory = std::function<std::unique_ptr<RelayTransport>()>;

    /// One capturing source's running speech analysis during an on-device run. The capture
    /// yields into `feed`, whose buffers go on at once into `input`, the analyzer's input
    /// stream; finishing `input` ends the analyzer's audio.
    struct SpeechTrack {
        std::shared_ptr<SpeechAnalyzer> analyzer;
        SpeechInput input;
        std::shared_ptr<SpeechFeed> feed;
    };

    /// Loads the records of `folder` at once (see RecordStore). Without `capture` the model
    /// captures through a new CaptureInputs; without `reader` it reads aloud through the
    /// espeak-ng synthesizer.
    explicit CaptionModel(std::optional<QString> folder = std::nullopt,
                          std::optional<QString> legacyFolder = std::nullopt,
                          std::shared_ptr<AudioCapturing> capture = nullptr,
                          std::shared_ptr<SynthesisReader> reader = nullptr,
                          QObject* parent = nullptr);
    /// Stops capture and speech first, so no capture thread or utterance outlives the model.
    ~CaptionModel() override;

    // The session, as the views read it (CaptionFeed).
    QList<Caption> captions() const override { return captions_; }
    QMap<CaptionSource, Caption> drafts() const override { return drafts_; }
    QString original() const override { return original_; }
    QString translation() const override { return translation_; }
    bool busy() const override { return busy_; }
    bool listening() const override { return listening_; }
    bool paused() const override { return paused_; }
    bool stopRequested() const override { return stopRequested_; }
    QString status() const override { return status_; }
    QString error() const override { return error_; }
    bool dualTrack() const override { return detected_.size() > 1; }
    bool hideLiveTranscript() const override { return hideLiveTranscript_; }

    /// A stop was asked for and the run is finishing its last sentence.
    bool isDraining() const { return busy_ && stopRequested_; }
    /// The sources that gave captions in this session.
    const std::set<CaptionSource>& detected() const { return detected_; }
    /// Ids of captions that are never read aloud (again) in this session.
    const std::set<QUuid>& spokenIDs() const { return spokenIDs_; }
    /// The stored lesson this session continues, if any.
    const std::optional<Lesson>& continuingLesson() const { return continuingLesson_; }

    // The records of the workspace.
    RecordStore& store() { return *store_; }
    const QList<Lesson>& lessons() const { return store_->lessons(); }
    const QList<SavedSummary>& savedSummaries() const { return store_->savedSummaries(); }
    const QString& saveError() const { return store_->saveError(); }
    const QString& summaryError() const { return store_->summaryError(); }

    // Read-aloud switches ("英文朗读", "中文朗读"); both off when the model is made. Turning one
    // off stops the reader at once, dropping everything queued.
    bool speakEnglish() const { return speakEnglish_; }
    bool speakChinese() const { return speakChinese_; }
    void setSpeakEnglish(bool on);
    void setSpeakChinese(bool on);

    /// Shows `text` as the failure line (the live page's start checks use it).
    void setError(const QString& text);
    /// Without a lesson: clears the session for a fresh run. With one: loads the stored lesson
    /// so the next run continues it. Ignored while a run is busy.
    void prepareRecording(const std::optional<Lesson>& lesson = std::nullopt);
    /// Stops capture of the running session so it can be continued later (only while listening).
    void pause();
    /// Ends the session; with no run going, hides a finished transcript.
    void stop();

    /// A session with the professional relay, from the ticket to the drained last captions.
    /// Returns once the run has fully ended; a start while busy returns at once.
    QCoro::Task<> runProfessional(QString source, QString target, QString label, QString name,
                                  bool keepHistory, QList<Period> schedule,
                                  CaptureOptions captureOptions, TicketOperation ticket);

    /// A session with the on-device engine: `session` translates from `source` (the speech
    /// locale's code) into `target`; `keywords` lead the recognizer's contextual hints. Returns
    /// once the run has fully ended and never fails: failures end as text in `error`. Cancelling
    /// `cancel` ends the run quietly (while listening, its last sentences are still finished).
    /// A start while busy returns at once.
    QCoro::Task<> runLocal(std::shared_ptr<TranslationSession> session, QString source,
                           QString target, QString name, bool keepHistory, QList<Period> schedule,
                           QStringList keywords, CaptureOptions captureOptions,
                           CancellationToken cancel = {});

    /// Whether the glossary's English steps (speech hints, normalising recognized text,
    /// expanding text for translation) apply to a speech code: its language is English.
    static bool countsAsEnglish(const QString& code);

    /// Files one confirmed caption: reads it aloud if wanted, puts it into `captions` in time
    /// order (a known id replaces its caption in place) and, with `keepHistory`, into the
    /// lesson of its timetable chunk (or the continued lesson), whose file is rewritten at once.
    void acceptCaption(const Caption& caption, const QString& directionLabel, const QString& name,
                       bool keepHistory, const QList<Period>& schedule);

    /// The relay client's socket for later runs (tests pass a fake).
    void setRelayTransportFactory(RelayTransportFactory factory);

signals:
    void lessonsChanged();
    void savedSummariesChanged();
    void saveErrorChanged();
    void summaryErrorChanged();
    void readAloudChanged();

private:
    // Session control.
    void endCapture();
    void finishAudio();
    void refreshDraft();
    bool isActive(const std::optional<QUuid>& run) const { return activeRun_ == run; }

    // On-device run (CaptionModelLocal.cpp) and its decoding (CaptionModelDecoding.cpp).
    struct LocalModule;
    struct LocalFailure;
    struct LocalRunSettings;
    struct DecodeState;
    QCoro::Task<LocalModule> localTranscriber(QString code);
    QCoro::Task<std::optional<LocalFailure>> localSession(std::shared_ptr<LocalRunSettings> run);
    QCoro::Task<std::optional<LocalFailure>> prepareSource(std::shared_ptr<LocalRunSettings> run,
                                                           CaptionSource source);
    QCoro::Task<> listenLocal(std::shared_ptr<LocalRunSettings> run, Date start);
    QCoro::Task<> cancelTracks();
    void cleanUpLocal(const std::shared_ptr<TranslationSession>& session);
    QCoro::Task<> decodeLocal(SpeechTrack track, CaptionSource source, Date start,
                              std::shared_ptr<TranslationSession> session, QString sourceCode,
                              QString targetCode, QString name, bool keepHistory,
                              QList<Period> schedule, CancellationToken cancel);
    QCoro::Task<> draftLocal(std::shared_ptr<DecodeState> state,
                             std::shared_ptr<TranslationSession> session, QString sourceCode,
                             QString targetCode, CaptionSource source, CancellationToken own);
    QCoro::Task<QString> localTranslate(QString text, std::shared_ptr<TranslationSession> session,
                                        QString sourceCode, CancellationToken cancel);

    // Intake.
    void speak(const QString& text, const QString& locale);
    Lesson continuingRecord(const Lesson& lesson, const std::optional<Lesson>& stored) const;
    std::optional<Lesson> storedLesson(const QUuid& id) const;

    // Professional run.
    QCoro::Task<> professionalSession(QString source, QString target, QString label, QString name,
                                      bool keepHistory, QList<Period> schedule,
                                      CaptureOptions captureOptions, TicketOperation ticket);
    void cleanUpProfessional();
    void handleProfessional(const ProfessionalMessage& message, CaptionSource source, Date start);
    void emitProfessional(const ProfessionalSegments::Pair& pair, Date start, CaptionSource source);
    void publishProfessionalDraft(CaptionSource source, Date start);
    Caption professionalCaption(const ProfessionalSegments::Pair& pair, Date start,
                                CaptionSource source) const;
    QCoro::Task<> delayedProfessionalDraft(quint64 token, std::optional<QUuid> run,
                                           CaptionSource source, Date start);

    template <typename T> void assign(T& field, const T& value) {
        if (field == value)
            return;
        field = value;
        emit changed();
    }

    // Session state (what the views watch).
    bool busy_ = false;
    bool listening_ = false;
    bool paused_ = false;
    QString status_;
    QString error_;
    QString original_;
    QString translation_;
    QList<Caption> captions_;
    bool speakEnglish_ = false;
    bool speakChinese_ = false;
    QMap<CaptionSource, Caption> drafts_;
    bool hideLiveTranscript_ = false;

    // Owned for the model's life.
    std::shared_ptr<SynthesisReader> reader_;
    std::shared_ptr<AudioCapturing> capture_;
    std::unique_ptr<RecordStore> store_;

    // The session.
    std::set<QUuid> spokenIDs_;
    std::set<CaptionSource> detected_;
    std::optional<Lesson> continuingLesson_;
    std::map<Date, Lesson> chunksByStart_;

    // The run.
    std::optional<QUuid> activeRun_;
    bool stopRequested_ = false;
    std::map<CaptionSource, SpeechTrack> tracks_;
    std::map<CaptionSource, std::shared_ptr<SpeechAnalyzer>> preparingAnalyzers_;
    std::vector<QCoro::Task<>> finishTasks_;
    bool localDrainArmed_ = false;
    std::shared_ptr<TranslationSession> activeLocalSession_;

    // The professional run.
    std::shared_ptr<ProfessionalClient> professionalClient_;
    ProfessionalSegments professionalSegments_;
    bool professionalFinished_ = false;
    bool professionalReady_ = false;
    QString professionalSourceLanguage_ = QStringLiteral("en");
    QString professionalTargetLanguage_ = QStringLiteral("zh");
    CaptionSource professionalSource_ = CaptionSource::microphone;
    Date professionalStart_;
    std::optional<quint64> professionalDraftTask_; ///< token of the pending draft update
    quint64 nextDraftToken_ = 0;
    QString professionalLabel_;
    QString professionalName_;
    bool professionalKeepHistory_ = true;
    QList<Period> professionalSchedule_;
    RelayTransportFactory transportFactory_;
};

} // namespace parvane
