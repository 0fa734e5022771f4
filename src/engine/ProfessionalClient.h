#pragma once

#include "engine/ProfessionalMessage.h"
#include "engine/RelayTransport.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace parvane {

/// The connection to the interpretation relay for one professional run. It opens a WebSocket
/// with a one-time ticket, decodes every incoming JSON message for its owner, keeps a bounded
/// backlog of outgoing 16 kHz 16-bit mono audio and paces it out on the clock in force
/// (`Clock::current()` when the client is made), on its own thread: one binary frame of 2,560
/// bytes every 80 ms from the relay's "ready" on, filled with silence when too little audio
/// has arrived. At the end it drains the backlog and sends the finish
/// message; on the first failure it closes itself and tells its owner once, through `onClosed`.
///
/// Threads: the client runs its socket and its ticks on its own thread
/// ("com.parvane.professional"). `send` may be called from any thread (the capture threads)
/// and never waits on an event loop, only on a short mutex; `start`, `finish` and `close` are
/// called from the owner's thread. `onMessage` and `onClosed` are called on the client's thread.
class ProfessionalClient {
public:
    static constexpr qsizetype frameBytes = 2560;    ///< 80 ms of 16 kHz 16-bit mono
    static constexpr qsizetype backlogLimit = 64000; ///< two seconds of audio
    static constexpr int framesInFlightLimit = 24;   ///< more at a tick ends the session
    static constexpr int tickMilliseconds = 80;
    static constexpr qint64 largestIncomingMessage = 4194304;
    static constexpr const char* finishText = R"({"t":"finish"})";

    /// Builds the relay address for the ticket (no traffic yet). The transport defaults to a
    /// real WebSocket; tests pass their own.
    explicit ProfessionalClient(QString ticket, std::unique_ptr<RelayTransport> transport = {});
    /// Stops the client's thread; no callback runs afterwards.
    ~ProfessionalClient();
    ProfessionalClient(const ProfessionalClient&) = delete;
    ProfessionalClient& operator=(const ProfessionalClient&) = delete;

    /// Set by the owner before `start()` and not changed afterwards.
    std::function<void(const ProfessionalMessage&)> onMessage;
    std::function<void(const std::optional<QString>& reason)> onClosed;

    /// Connects and starts receiving.
    void start();
    /// Adds 16-bit PCM bytes to the backlog; dropped once closed or finishing. A block that
    /// would take the backlog past 64,000 bytes closes the client instead.
    void send(const QByteArray& pcm);
    /// No more audio is accepted; the backlog drains and the finish message follows.
    void finish();
    /// Closes at once (normal closure); `onClosed` gets `reason`. Later calls do nothing.
    void close(const std::optional<QString>& reason = std::nullopt);

    /// The relay address for a ticket: the setting PARVANE_RELAY_URL (environment, else the
    /// build setting) with exactly one query item "ticket", fully percent-encoded. None when
    /// the setting is not a wss address, or a ws address of a loopback host.
    static std::optional<QUrl> address(const QString& ticket);
    /// The address setting in force, for showing in an error (it carries no ticket).
    static QString addressSetting();

    struct Core;

private:
    std::shared_ptr<Core> core_;
    QThread* thread_ = nullptr;
};

} // namespace parvane
