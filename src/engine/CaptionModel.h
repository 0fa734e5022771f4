#pragma once

#include "audio/AudioCapturing.h"
#include "display/CaptionFeed.h"
#include "engine/CaptionIntake.h"
#include "engine/LocalRun.h"
#include "engine/ProfessionalRun.h"
#include "engine/SessionRequest.h"
#include "platform/SynthesisReader.h"
#include "platform/TranslationService.h"
#include "records/Caption.h"
#include "records/Lesson.h"
#include "records/RecordStore.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>
#include <memory>
#include <optional>
#include <set>

namespace parvane {

/// The one observable object of the live session, held by the main window for its lifetime.
/// It runs a session from start to stop through one of its two runs (the on-device LocalRun,
/// the professional relay's ProfessionalRun, each holding its own state), accepts every
/// confirmed caption through its CaptionIntake into the session's list and the lessons on
/// disk, reads captions aloud, and keeps the record store of the workspace.
///
/// Threads: main thread only. Every field is read and written there and every task it starts
/// runs there; audio and relay callbacks reach it only through queued calls that check the run
/// identifier, so a callback of an ended run never touches a newer one. Every wait of a run
/// sleeps on the current Clock.
class CaptionModel final : public CaptionFeed {
    Q_OBJECT
public:
    /// Obtains the one-time relay ticket for a professional run.
    using TicketOperation = ProfessionalRun::TicketOperation;
    /// Makes the socket of a relay client (the product uses a real WebSocket).
    using RelayTransportFactory = ProfessionalRun::RelayTransportFactory;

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
    QList<Caption> captions() const override { return intake_.captions(); }
    QMap<CaptionSource, Caption> drafts() const override { return drafts_; }
    QString original() const override { return original_; }
    QString translation() const override { return translation_; }
    bool busy() const override { return busy_; }
    bool listening() const override { return listening_; }
    bool paused() const override { return paused_; }
    bool stopRequested() const override { return stopRequested_; }
    QString status() const override { return status_; }
    QString error() const override { return error_; }
    bool dualTrack() const override { return intake_.detected().size() > 1; }
    bool hideLiveTranscript() const override { return hideLiveTranscript_; }

    /// A stop was asked for and the run is finishing its last sentence.
    bool isDraining() const { return busy_ && stopRequested_; }
    /// The sources that gave captions in this session.
    const std::set<CaptionSource>& detected() const { return intake_.detected(); }
    /// Ids of captions that are never read aloud (again) in this session.
    const std::set<QUuid>& spokenIDs() const { return intake_.spokenIDs(); }
    /// The stored lesson this session continues, if any.
    const std::optional<Lesson>& continuingLesson() const { return intake_.continuingLesson(); }
    /// Whether the session's captions are in the history: a lesson holds them and nothing
    /// filed waits for the disk (a lesson file the stop could not write says so instead).
    bool savedToHistory() const { return intake_.savedToHistory() && !store_->waiting(); }
    /// The ids of the lessons this session has filed captions into.
    QList<QUuid> sessionLessons() const { return intake_.sessionLessons(); }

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

    /// Shows `text` as the failure line (the live session's start checks use it).
    void setError(const QString& text);
    /// Without a lesson: clears the session for a fresh run. With one: loads the stored lesson
    /// so the next run continues it. Ignored while a run is busy.
    void prepareRecording(const std::optional<Lesson>& lesson = std::nullopt);
    /// Stops capture of the running session so it can be continued later (only while listening).
    void pause();
    /// Ends the session; with no run going, hides a finished transcript.
    void stop();

    /// A session with the professional relay, from the ticket to the drained last captions,
    /// from `request`'s one source (its keywords are the ticket's business). Cancelling
    /// `request.cancel` withdraws a start that is not listening yet: the ticket request or the
    /// wait for the relay ends at once and no text is shown. Returns once the run has fully
    /// ended; a start while busy returns at once.
    QCoro::Task<> runProfessional(SessionRequest request, TicketOperation ticket);

    /// A session with the on-device engine: `session` translates from `request.source` (the
    /// speech locale's code) into `request.target`; `request.keywords` lead the recognizer's
    /// contextual hints. Returns once the run has fully ended and never fails: failures end as
    /// text in `error`. Cancelling `request.cancel` ends the run quietly (while listening, its
    /// last sentences are still finished). A start while busy returns at once.
    QCoro::Task<> runLocal(std::shared_ptr<TranslationSession> session, SessionRequest request);

    /// Whether the glossary's English steps (speech hints, normalising recognized text,
    /// expanding text for translation) apply to a speech code: its language is English.
    static bool countsAsEnglish(const QString& code);

    /// Files one confirmed caption through the intake (see CaptionIntake), read aloud while
    /// listening with the switches on, filed under `request`'s label, name and timetable.
    void acceptCaption(const Caption& caption, const SessionRequest& request);

    /// The relay client's socket for later runs (tests pass a fake).
    void setRelayTransportFactory(RelayTransportFactory factory);

signals:
    void lessonsChanged();
    void savedSummariesChanged();
    void saveErrorChanged();
    void summaryErrorChanged();
    void readAloudChanged();

private:
    // The runs report through the model's session state and its intake.
    friend class LocalRun;
    friend class LocalDecoder;
    friend class ProfessionalRun;

    // Session control.
    void endCapture();
    /// Called by a run once it has ended (busy no longer), after its last caption.
    void runEnded();
    void finishAudio();
    void refreshDraft();
    bool isActive(const std::optional<QUuid>& run) const { return activeRun_ == run; }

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
    bool speakEnglish_ = false;
    bool speakChinese_ = false;
    QMap<CaptionSource, Caption> drafts_;
    bool hideLiveTranscript_ = false;

    // Owned for the model's life.
    std::shared_ptr<SynthesisReader> reader_;
    std::shared_ptr<AudioCapturing> capture_;
    std::unique_ptr<RecordStore> store_;

    // The session's captions and lessons.
    CaptionIntake intake_;

    // The run.
    std::optional<QUuid> activeRun_;
    bool stopRequested_ = false;
    LocalRun local_;
    ProfessionalRun professional_;
};

} // namespace parvane
