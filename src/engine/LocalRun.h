#pragma once

#include "engine/SessionRequest.h"
#include "engine/SpeechFeed.h"
#include "platform/Date.h"
#include "platform/SpeechRecognizer.h"
#include "platform/TranslationService.h"
#include "records/Caption.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace parvane {

class CaptionModel;

/// The on-device run of a CaptionModel: one recognizer per capturing source (each decoded by
/// a LocalDecoder), translation of every sentence by the run's on-device translation session,
/// every caption filed through the model's caption intake. It holds the state of one run at a
/// time; the model starts it, and stops it through its own session state and the calls below.
///
/// Threads: main thread only; the capture feeds the analyzers from its own threads through
/// their inputs, and a cancellation from another thread is posted to the main thread.
class LocalRun {
public:
    explicit LocalRun(CaptionModel& model);
    ~LocalRun();

    /// Runs one session (see CaptionModel::runLocal), then cleans up. The model checks that it
    /// is not busy first.
    QCoro::Task<> run(std::shared_ptr<TranslationSession> session, SessionRequest request);

    /// A run is going (its translation session is held).
    bool active() const { return bool(session_); }
    /// Cancels the run's translation session (a stop before the run listens).
    void cancelSession();
    /// Ends the analyzers still being prepared (the model's end of capture).
    void cancelPreparing();
    /// Finishes every source's audio so its last sentence is decoded, arming the watchdog that
    /// forces a run that has not drained after 8 s to end.
    void finishAudio();

private:
    struct Module;
    struct Failure;
    QCoro::Task<Module> transcriber(QString code);
    QCoro::Task<std::optional<Failure>> session();
    QCoro::Task<std::optional<Failure>> prepareSource(CaptionSource source);
    QCoro::Task<> listen(Date start);
    QCoro::Task<> cancelTracks();
    void cleanUp(const std::shared_ptr<TranslationSession>& session);

    CaptionModel& model_;

    // The run.
    std::optional<QUuid> run_;
    SessionRequest request_;
    std::shared_ptr<TranslationSession> session_;
    SpeechAudioFormat format_;
    QStringList hints_;
    std::map<CaptionSource, SpeechTrack> tracks_;
    std::map<CaptionSource, std::shared_ptr<SpeechAnalyzer>> preparingAnalyzers_;
    std::vector<QCoro::Task<>> finishTasks_;
    bool drainArmed_ = false;
};

} // namespace parvane
