#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace parvane {

/// The socket under the relay client. The client creates it on its own thread and calls every
/// member there; the transport reports back through the handlers, also on that thread (a
/// transport whose work finishes elsewhere hands its reports over with `deliver`).
class RelayTransport {
public:
    struct Handlers {
        /// One incoming text message, as UTF-8.
        std::function<void(const QByteArray&)> text;
        /// One incoming binary message.
        std::function<void(const QByteArray&)> binary;
        /// Receiving failed or the connection ended; the description is shown as a close reason.
        std::function<void(const QString&)> failed;
        /// A message handed to `sendBinary`/`sendText` has left (no error) or failed to leave.
        std::function<void(quint64 message, std::optional<QString> error)> sent;
    };

    virtual ~RelayTransport() = default;

    /// Binds the transport to the client's thread; called once before `open`.
    void attach(QObject* context, Handlers handlers);

    /// Opens the connection; the largest incoming message accepted is `maxIncoming` bytes.
    virtual void open(const QUrl& address, qint64 maxIncoming) = 0;
    /// Queues one binary message; its completion is reported through `sent` with the number
    /// returned here.
    virtual quint64 sendBinary(const QByteArray& bytes) = 0;
    /// Queues one text message, reported like `sendBinary`.
    virtual quint64 sendText(const QString& text) = 0;
    /// Ends the connection at once with the normal-closure code and no reason.
    virtual void cancel() = 0;

protected:
    /// Runs `work` on the client's thread, later; dropped when the client is gone. Any thread.
    void deliver(std::function<void()> work);
    const Handlers& handlers() const { return handlers_; }
    /// The client's thread object given to `attach` (a transport that wraps another passes it on).
    QObject* context() const { return context_.data(); }

private:
    QPointer<QObject> context_;
    Handlers handlers_;
};

} // namespace parvane
