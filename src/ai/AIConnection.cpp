/*
 * Sends one POST and lets coroutines read the reply as it arrives. `open` builds the request,
 * starts the transfer and waits for a status; `nextLine` or `readBody` then pulls the body. The
 * reply's signals only wake the waiting coroutine, which looks again at the reply and at the flags
 * in the shared state. The watcher and the cancel callback set such a flag and abort the reply, so
 * that `failure` can tell why it ended. Both hold the state weakly and so do not keep it alive
 * once the connection is gone.
 */
#include "ai/AIConnection.h"

#include "account/AccountAPI.h"
#include "platform/Clock.h"
#include "platform/DetachedTask.h"
#include "platform/OneShotUpload.h"
#include "platform/SharedNetwork.h"
#include "platform/SpeechRecognizer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace parvane {

struct AIConnection::State {
    QPointer<QNetworkAccessManager> ownManager; ///< only for a private session
    QPointer<QNetworkReply> reply;
    QPointer<SpeechWakeup> wakeup; ///< resumes the reader when the reply has news
    Clock::Duration started{0};
    Clock::Duration lastActivity{0};
    qint64 received = 0;
    // Each of these flags is set before the abort it explains, because `abort()` emits `finished`
    // and a woken reader must find the reason already there.
    bool timedOut = false;
    bool cancelled = false;
    bool tooLarge = false;
    CancellationRegistration onCancel;
};

namespace {

// Qt reports an abort as `OperationCanceledError`, so callers ask `failure` first; otherwise a
// time-out would pass for a cancellation.
AIError transportError(QNetworkReply::NetworkError error) {
    if (error == QNetworkReply::OperationCanceledError)
        return AIError::cancelled();
    return AIError::service(ServiceError::ofTransport(error));
}

// Whether a finished reply's error means the connection broke (after its status arrived),
// rather than a description of the HTTP status, whose body is read as it is.
bool isTransportError(QNetworkReply::NetworkError error) {
    const int code = int(error);
    // Qt numbers its network-layer errors from 1 to 99. `RemoteHostClosedError` is 2 and counts;
    // `ContentNotFoundError` is 203 and does not, so the body of a 404 can still be read.
    return code >= 1 && code < 100;
}

// Ends the transfer when no data came for `idle`, or when the whole exchange took `total`.
// One sleep at a time, however many chunks arrive.
DetachedTask watch(std::weak_ptr<AIConnection::State> weak, Clock::Duration idle,
                   std::optional<Clock::Duration> total) {
    while (true) {
        Clock::Duration wait = idle;
        if (auto state = weak.lock()) {
            const Clock::Duration now = Clock::current()->uptime();
            // With an idle limit of 120 s and data last seen 70 s ago, the next sleep is 50 s.
            // Data arriving meanwhile only moves `lastActivity`, and the next round sleeps for
            // what is then left.
            wait = idle - (now - state->lastActivity);
            if (total)
                wait = std::min(wait, *total - (now - state->started));
        } else {
            co_return;
        }
        // The strong reference taken above has ended here, so a sleeping watcher does not hold the
        // state.
        if (wait > Clock::Duration(0)) {
            const Clock::Duration sleepFor = wait;
            const std::shared_ptr<Clock> clock = Clock::current();
            co_await clock->sleep(sleepFor);
        }
        auto state = weak.lock();
        if (!state || !state->reply || !state->reply->isRunning())
            co_return;
        // The time is read again because data may have arrived during the sleep; if so, neither
        // limit need be reached and the loop goes round.
        const Clock::Duration now = Clock::current()->uptime();
        if (now - state->lastActivity >= idle || (total && now - state->started >= *total)) {
            state->timedOut = true;
            state->reply->abort();
            co_return;
        }
    }
}

} // namespace

AIConnection::AIConnection(std::shared_ptr<State> state) : state_(std::move(state)) {}

AIConnection::~AIConnection() {
    state_->onCancel = {};
    if (QNetworkReply* reply = state_->reply) {
        // Only our own connections: the reply's links to the network layer carry the abort.
        if (state_->wakeup)
            QObject::disconnect(reply, nullptr, state_->wakeup, nullptr);
        // The wakeup is disconnected before this, since `abort()` emits `finished` and would
        // otherwise wake a reader of a connection that is being destroyed.
        if (reply->isRunning())
            reply->abort();
        reply->deleteLater();
    }
    if (state_->ownManager)
        state_->ownManager->deleteLater();
    if (state_->wakeup)
        state_->wakeup->deleteLater();
}

// Any HTTP status counts as success here, a 404 or a redirect included, so the caller has to look
// at `status()` before reading the body as a stream.
QCoro::Task<AIResult<std::unique_ptr<AIConnection>>> AIConnection::open(AIStreamRequest request) {
    // A token that would break the header line is never sent.
    if (request.token.isEmpty() || request.token.contains(QLatin1Char('\r')) ||
        request.token.contains(QLatin1Char('\n')))
        co_return AIError::notSignedIn();
    const QUrl root = AccountAPI::base();
    if (!root.isValid())
        co_return AIError::service(AccountIssue::message(AccountIssue::Message::invalidAddress));
    if (request.cancel.isCancelled())
        co_return AIError::cancelled();

    // `resolved` replaces what follows the last slash of the base path: "/api/" with "ai/status"
    // gives "/api/ai/status", but "/api" gives "/ai/status".
    QNetworkRequest http(root.resolved(QUrl(request.path)));
    // A redirect is answered like any other failure status, so the token never travels on.
    http.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                      QNetworkRequest::ManualRedirectPolicy);
    // The shared manager has one cookie jar for all its requests; in manual mode this request
    // neither sends cookies from it nor stores any in it.
    http.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    http.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    http.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    http.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    http.setRawHeader("Authorization", "Bearer " + request.token.toUtf8());
    http.setRawHeader("Content-Type", "application/json");
    http.setRawHeader("X-Parvane-Build", request.buildNumber.toUtf8());

    auto state = std::make_shared<State>();
    // Both marks start together, so the idle limit also covers the wait for the status.
    state->started = state->lastActivity = Clock::current()->uptime();
    QNetworkAccessManager* manager = &sharedNetwork();
    if (request.privateSession) {
        // It has no parent, so the destructor has to release it.
        state->ownManager = new QNetworkAccessManager;
        manager = state->ownManager;
    }
    state->wakeup = new SpeechWakeup;
    // Sent at most once: a dropped connection fails the request instead of posting it again.
    QNetworkReply* reply = sendOnce(*manager, http, "POST", request.body);
    state->reply = reply;
    // Owned from here on, so every failing return below also aborts the transfer and releases the
    // reply.
    std::unique_ptr<AIConnection> connection(new AIConnection(state));

    SpeechWakeup* wakeup = state->wakeup;
    std::weak_ptr<State> weak = state;
    // `wakeup` is the context object: its deletion drops these connections, which keeps the raw
    // pointer in the lambdas valid.
    QObject::connect(reply, &QNetworkReply::readyRead, wakeup, [wakeup, weak] {
        if (auto s = weak.lock())
            s->lastActivity = Clock::current()->uptime();
        wakeup->wake();
    });
    // Headers wake the reader but do not count as activity; only body data moves `lastActivity`.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, wakeup, [wakeup] { wakeup->wake(); });
    QObject::connect(reply, &QNetworkReply::finished, wakeup, [wakeup] { wakeup->wake(); });
    // The state stores this registration, so a strong capture would form a cycle and keep the
    // state alive.
    state->onCancel = request.cancel.onCancel([weak, wakeup = QPointer<SpeechWakeup>(wakeup)] {
        // Cancellation may come from another thread; the abort runs on the reply's own.
        if (!wakeup)
            return;
        QMetaObject::invokeMethod(
            wakeup.data(),
            [weak] {
                auto s = weak.lock();
                // The transfer may have ended before the queued call runs; a finished reply is
                // then left as it is and not marked as cancelled.
                if (s && s->reply && s->reply->isRunning()) {
                    s->cancelled = true;
                    s->reply->abort();
                }
            },
            Qt::QueuedConnection);
    });
    // Started only once `state->reply` is set, because the watcher quits when it finds no running
    // reply.
    watch(weak, request.idleTimeout, request.totalTimeout);

    while (!reply->isFinished() &&
           !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        co_await wakeup->wait();

    if (std::optional<AIError> failed = connection->failure())
        co_return *failed;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        const QNetworkReply::NetworkError error = reply->error();
        const int code = int(error);
        // No status line: what came back was not HTTP, or the connection failed.
        if (error == QNetworkReply::NoError || (code >= 300 && code < 400))
            co_return AIError::invalidResponse();
        co_return transportError(error);
    }
    connection->status_ = status.toInt();
    co_return std::move(connection);
}

// Asked before the reply's own error, which looks the same for all three aborts.
std::optional<AIError> AIConnection::failure() const {
    if (state_->cancelled)
        return AIError::cancelled();
    if (state_->timedOut)
        return AIError::service(ServiceError::of(ServiceError::Kind::timeout));
    if (state_->tooLarge)
        return AIError::invalidResponse();
    return std::nullopt;
}

bool AIConnection::take() {
    QNetworkReply* reply = state_->reply;
    const QByteArray bytes = reply->readAll();
    state_->received += bytes.size();
    // A body of exactly 8388608 bytes still passes; one byte more aborts, and the chunk that
    // crossed the cap never reaches the line reader.
    if (state_->received > maximumBody) {
        state_->tooLarge = true;
        reply->abort();
        return false;
    }
    reader_.feed(bytes);
    return true;
}

// The coroutine works on this object, so the connection must outlive the returned task.
QCoro::Task<AIResult<std::optional<QByteArray>>> AIConnection::nextLine() {
    while (true) {
        // Lines already split off are handed out before new bytes are taken in, so one large chunk
        // serves several calls.
        if (std::optional<QByteArray> line = reader_.next())
            co_return line;
        if (std::optional<AIError> failed = failure())
            co_return *failed;
        QNetworkReply* reply = state_->reply;
        if (!reply)
            co_return AIError::invalidResponse();
        // Checked before `isFinished()`, as a finished reply can still hold unread bytes.
        if (reply->bytesAvailable() > 0) {
            if (!take())
                co_return AIError::invalidResponse();
            continue;
        }
        if (reply->isFinished()) {
            // A broken connection must not pass for the end of the body, so the reader's rest is
            // asked for only after a normal end.
            if (isTransportError(reply->error()))
                co_return transportError(reply->error());
            co_return reader_.finish();
        }
        SpeechWakeup* wakeup = state_->wakeup;
        co_await wakeup->wait();
    }
}

// Reads the reply directly, past the line reader and its byte count, so bytes that `nextLine` has
// already taken are missing here. A limit of 0 gives an empty block at once.
QCoro::Task<AIResult<QByteArray>> AIConnection::readBody(qsizetype limit) {
    QByteArray body;
    while (body.size() < limit) {
        if (std::optional<AIError> failed = failure())
            co_return *failed;
        QNetworkReply* reply = state_->reply;
        if (!reply)
            break;
        if (reply->bytesAvailable() > 0) {
            // With a limit of 4096 and 4000 bytes held, at most 96 more are read, and the loop
            // then ends without waiting for the transfer.
            body += reply->read(limit - body.size());
            continue;
        }
        if (reply->isFinished()) {
            if (isTransportError(reply->error()))
                co_return transportError(reply->error());
            break;
        }
        SpeechWakeup* wakeup = state_->wakeup;
        co_await wakeup->wait();
    }
    co_return body;
}

} // namespace parvane
