#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>
#include <functional>
#include <memory>
#include <optional>

namespace parvane::sim {

class SimAccounts;

/// What a relay does with one session's audio instead of a script: it hears the audio frames
/// and the client's finish, and sends its own messages through the function it was made with.
/// Made when a session opens, destroyed when it ends (or a newer one replaces it).
class RelayAnswerer {
public:
    virtual ~RelayAnswerer() = default;
    /// One binary frame: 16-bit little-endian mono PCM at 16 kHz.
    virtual void audio(const QByteArray& pcm) = 0;
    /// The client's finish message: the answerer sends its last segments, then "done".
    virtual void finish() = 0;
};

/// A loopback stand-in of the interpretation relay at "ws/relay". A connection must carry a
/// ticket the checker accepts (each ticket once); the relay then sends "ready", records every
/// frame it receives with its arrival time, and plays the messages a test scripts. A rejected
/// ticket gets an "error" message and the connection is closed. Lives on the thread that
/// created it, which needs an event loop.
class RelaySim : public QObject {
    Q_OBJECT
public:
    struct Frame {
        bool text = false;
        QByteArray bytes;
        qint64 atMs = 0; ///< milliseconds since the relay was created
    };
    /// One scripted message, sent `afterMs` after the previous step (or the trigger).
    struct Step {
        int afterMs = 0;
        QJsonObject message;
    };

    /// `acceptTicket` decides whether a ticket opens a session.
    explicit RelaySim(std::function<bool(const QString&)> acceptTicket, QObject* parent = nullptr);
    /// Accepts exactly the tickets that `accounts` issued through "pro/session", each once.
    explicit RelaySim(const SimAccounts& accounts, QObject* parent = nullptr);
    ~RelaySim() override;

    bool listen(quint16 port = 0);
    /// "ws://127.0.0.1:<port>/ws/relay".
    QUrl url() const;

    /// The message sent when a session opens; {"t":"ready"} unless set. An empty object sends
    /// nothing (a relay that never becomes ready).
    void setReadyMessage(QJsonObject message) { ready_ = std::move(message); }
    /// Played once the session is ready.
    void scriptAfterReady(QList<Step> steps) { afterReady_ = std::move(steps); }
    /// Played when the client's finish message arrives (for example a last "dst" and "done").
    void scriptAfterFinish(QList<Step> steps) { afterFinish_ = std::move(steps); }
    /// Makes the answerer of each new session from its ticket and a sender bound to that
    /// session (a message sent after the session has ended goes nowhere). Without one, and in
    /// place of the script, sessions are answered by the script alone.
    using AnswererFactory = std::function<std::unique_ptr<RelayAnswerer>(
        const QString& ticket, std::function<void(const QJsonObject&)> send)>;
    void setAnswerers(AnswererFactory factory) { answerers_ = std::move(factory); }

    /// Sends a message now to the open session.
    void send(const QJsonObject& message);
    /// Closes the open session with a code and reason.
    void closeSession(int code = 1000, const QString& reason = {});

    /// The frames of the current (or last) session, in arrival order.
    const QList<Frame>& frames() const { return frames_; }
    /// Tickets presented, accepted or not, decoded from the query.
    const QStringList& ticketsSeen() const { return ticketsSeen_; }
    int sessions() const { return sessions_; }
    /// The close code of the last session that ended (the client's, when it closed first);
    /// none while no session has ended.
    std::optional<int> lastCloseCode() const { return closeCode_; }
    bool connected() const { return bool(session_); }

signals:
    void frameReceived();
    void sessionClosed();

private:
    void accept();
    void play(QList<Step> steps, int index);

    QWebSocketServer server_;
    QElapsedTimer clock_;
    std::function<bool(const QString&)> acceptTicket_;
    QStringList used_;
    QJsonObject ready_;
    QList<Step> afterReady_;
    QList<Step> afterFinish_;
    AnswererFactory answerers_;
    std::unique_ptr<RelayAnswerer> answerer_;
    QPointer<QWebSocket> session_;
    quint64 generation_ = 0;
    QList<Frame> frames_;
    QStringList ticketsSeen_;
    int sessions_ = 0;
    std::optional<int> closeCode_;
};

} // namespace parvane::sim
