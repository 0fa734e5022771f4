#pragma once

#include "ai/AIError.h"
#include "ai/EventLineReader.h"
#include "platform/CancellationToken.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace parvane {

/// What one streamed POST to the AI service sends.
struct AIStreamRequest {
    QString path;        ///< below the service base, e.g. "ai/chat/stream"
    QByteArray body;     ///< JSON
    QString token;       ///< sent as "Authorization: Bearer …"
    QString buildNumber; ///< sent as "X-Parvane-Build"
    std::chrono::milliseconds idleTimeout{120000};         ///< the longest wait for any data
    std::optional<std::chrono::milliseconds> totalTimeout; ///< bounds the whole exchange
    bool privateSession = false; ///< a connection pool of its own, closed when the call ends
    CancellationToken cancel;
};

/// One streamed POST to the AI service, read as its body arrives. Opening waits for the
/// status; then the body is read as lines or as a bounded block. Time-outs run on the
/// installed clock. Destroying the connection aborts a transfer still running, which closes
/// its network connection; that is how a caller stops reading after the final event.
///
/// Lives on the thread that opened it (which needs an event loop); cancellation may come from
/// any thread.
class AIConnection {
public:
    /// The cap on a reply body; a longer body ends the call with `invalidResponse`.
    static constexpr qint64 maximumBody = 8 * 1024 * 1024;

    /// Sends the request and waits for the reply's status. Fails with `notSignedIn` for a
    /// token that cannot be sent in a header, with the service's address issue when the
    /// service setting is unusable, with `invalidResponse` when the reply is not HTTP, and with
    /// the transport's failure or `cancelled`.
    static QCoro::Task<AIResult<std::unique_ptr<AIConnection>>> open(AIStreamRequest request);

    ~AIConnection();
    AIConnection(const AIConnection&) = delete;
    AIConnection& operator=(const AIConnection&) = delete;

    int status() const { return status_; }

    /// The next line of the body; none at its end. Fails with the transport's failure, a
    /// time-out, `cancelled`, or `invalidResponse` past the body cap.
    QCoro::Task<AIResult<std::optional<QByteArray>>> nextLine();

    /// The body's first bytes, at most `limit` of them; the rest is not read.
    QCoro::Task<AIResult<QByteArray>> readBody(qsizetype limit);

    struct State;

private:
    explicit AIConnection(std::shared_ptr<State> state);
    /// Takes in what has arrived; false when the body passed the cap.
    bool take();
    /// Why the transfer ended, or none when it ended normally.
    std::optional<AIError> failure() const;

    std::shared_ptr<State> state_;
    EventLineReader reader_;
    int status_ = 0;
};

} // namespace parvane
