#pragma once

#include "account/ServiceError.h"
#include "engine/ProfessionalMessage.h"
#include "engine/ProfessionalSegments.h"
#include "engine/RelayTransport.h"
#include "engine/SessionRequest.h"
#include "platform/Date.h"
#include "records/Caption.h"

#include <QCoroTask>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

namespace parvane {

class CaptionModel;
class ProfessionalClient;

/// The professional run of a CaptionModel: one audio source streamed to the interpretation
/// relay, its paired segments turned into provisional captions (the model's drafts) and final
/// ones (through the model's caption intake). It holds the state of one run at a time; the
/// model starts it, and stops it through its own session state.
///
/// Threads: main thread only; the relay client's callbacks are queued there and check the
/// model's run identifier.
class ProfessionalRun {
public:
    /// Obtains the one-time relay ticket for a run. Cancelling the token it is given (the
    /// run's `SessionRequest::cancel`) ends the request at once with a cancellation.
    using TicketOperation =
        std::function<QCoro::Task<ServiceResult<QString>>(CancellationToken cancel)>;
    /// Makes the socket of a relay client (the product uses a real WebSocket).
    using RelayTransportFactory = std::function<std::unique_ptr<RelayTransport>()>;

    explicit ProfessionalRun(CaptionModel& model);
    ~ProfessionalRun();

    /// Runs one session from the ticket to the drained last captions, then cleans up. The
    /// model checks that it is not busy first. Cancelling `request.cancel` before the session
    /// listens (during the ticket request or the wait for the relay's "ready") ends the run at
    /// once without a text; once it listens, only a stop ends it, with the finish and drain.
    QCoro::Task<> run(SessionRequest request, TicketOperation ticket);

    /// The relay client's socket for later runs (tests pass a fake).
    void setTransportFactory(RelayTransportFactory factory) {
        transportFactory_ = std::move(factory);
    }
    /// Lets the relay client go (the model's teardown, after capture has stopped).
    void dropClient() { client_.reset(); }

private:
    QCoro::Task<> session(TicketOperation ticket);
    bool cancelled() const { return request_.cancel.isCancelled(); }
    void cleanUp();
    void handle(const ProfessionalMessage& message, CaptionSource source, Date start);
    void emitPair(const ProfessionalSegments::Pair& pair, Date start, CaptionSource source);
    void publishDraft(CaptionSource source, Date start);
    Caption caption(const ProfessionalSegments::Pair& pair, Date start, CaptionSource source) const;
    QCoro::Task<> delayedDraft(quint64 token, std::optional<QUuid> run, CaptionSource source,
                               Date start);

    CaptionModel& model_;
    RelayTransportFactory transportFactory_;

    // The run.
    SessionRequest request_; ///< its source and target are the languages the relay confirms
    std::shared_ptr<ProfessionalClient> client_;
    ProfessionalSegments segments_;
    bool finished_ = false;
    bool ready_ = false;
    CaptionSource source_ = CaptionSource::microphone;
    Date start_;
    std::optional<quint64> draftTask_; ///< token of the pending draft update
    quint64 nextDraftToken_ = 0;
};

} // namespace parvane
