/*
 * Carries audio from the capture threads to the relay and messages back, with all shared state in
 * one Core. The public calls change the mutex-guarded send state or post work to the client's
 * thread, where the transport, the clock ticks and the decoding run. A "ready" message starts the
 * ticks, and a tick takes one frame from the backlog; once finish() has been called and the
 * backlog is empty, a tick sends the finish text instead. Transport failures, relay errors, a full
 * backlog and close() all meet in finishClose, which acts once.
 */
#include "engine/ProfessionalClient.h"

#include "engine/WebSocketRelayTransport.h"
#include "platform/Clock.h"
#include "workspace/InterfaceText.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QStringDecoder>
#include <QThread>
#include <algorithm>
#include <map>
#include <mutex>
#include <pthread.h>
#include <sched.h>

#ifndef PARVANE_RELAY_URL_DEFAULT
// Applies when the build defines no address of its own; the environment setting still takes
// precedence at run time.
#define PARVANE_RELAY_URL_DEFAULT "wss://service.parvane.app/ws/relay"
#endif

namespace parvane {

namespace {
bool isLoopback(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // A host name is not resolved here: it gives a null address and so does not count as loopback.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
} // namespace

// Everything the client's thread and the capture threads share. The mutex guards the five
// send-state fields; the rest belongs to the client's thread.
struct ProfessionalClient::Core {
    // Released before calls into the transport, the owner's callbacks and finishClose. The last
    // locks it again, and one thread must not lock a std::mutex twice.
    std::mutex mutex;
    bool closed = false;
    QByteArray pendingPCM;
    bool clockRunning = false;
    bool finishing = false;
    // Audio frames handed to the transport whose sent report has not come back yet; finish texts
    // are not counted.
    int sendsInFlight = 0;
    QObject* worker = nullptr; // cleared under the mutex before the worker goes away

    // Client's thread only.
    QString ticket;
    std::unique_ptr<RelayTransport> transport;
    std::shared_ptr<Clock> clock;
    Clock::Duration nextTick{0}; // on the clock's uptime
    // Decides what a send report means: audio lowers the count in flight, and an error closes the
    // client unless the message was an ownerFinish.
    enum class Sent { audio, clockFinish, ownerFinish };
    // Keyed by the number the transport returned for the message. The entry exists only after the
    // send call has returned, so a transport has to report later than that for the report to be
    // matched.
    std::map<quint64, Sent> outgoing;
    std::function<void(const ProfessionalMessage&)> onMessage;
    std::function<void(const std::optional<QString>&)> onClosed;

    // Posts work to the client's thread; any thread.
    void post(std::function<void()> work) {
        // Held across the posting, so the destructor cannot clear and delete the worker between
        // the test and the call. Once the worker is cleared, work is dropped silently.
        std::lock_guard lock(mutex);
        if (worker)
            QMetaObject::invokeMethod(worker, std::move(work), Qt::QueuedConnection);
    }

    // --- client's thread --------------------------------------------------------------------

    void open() {
        RelayTransport::Handlers handlers;
        handlers.text = [this](const QByteArray& utf8) { consume(utf8); };
        handlers.binary = [this](const QByteArray& bytes) {
            QStringDecoder decoder(QStringDecoder::Utf8);
            const QString text = decoder(bytes);
            if (decoder.hasError())
                return; // not UTF-8 text: dropped
            consume(text.toUtf8());
        };
        handlers.failed = [this](const QString& description) { finishClose(description); };
        handlers.sent = [this](quint64 message, std::optional<QString> error) {
            sent(message, std::move(error));
        };
        transport->attach(worker, std::move(handlers));
        const std::optional<QUrl> url = address(ticket);
        if (!url) {
            finishClose(L("同传服务地址无效：{0}", addressSetting()));
            return;
        }
        transport->open(*url, largestIncomingMessage);
    }

    void consume(const QByteArray& utf8) {
        {
            // Texts that arrive after the closing are dropped, so the owner gets no message after
            // onClosed.
            std::lock_guard lock(mutex);
            if (closed)
                return;
        }
        std::optional<ProfessionalMessage::Decoded> decoded = ProfessionalMessage::decode(utf8);
        if (!decoded)
            return;
        const ProfessionalMessage::Kind kind = decoded->message.kind;
        if (kind == ProfessionalMessage::Kind::ready)
            beginAudioClock();
        if (onMessage)
            onMessage(decoded->message);
        // The owner gets the error message first and onClosed second.
        if (kind == ProfessionalMessage::Kind::error)
            finishClose(decoded->closeReason);
    }

    void beginAudioClock() {
        {
            std::lock_guard lock(mutex);
            // A second "ready" must not start a second chain of ticks. With finishing set and no
            // clock running, finish() has already posted its own finish text, and a tick would
            // send another.
            if (closed || finishing || clockRunning)
                return;
            clockRunning = true;
        }
        nextTick = clock->uptime() + Clock::Duration(tickMilliseconds);
        armTick();
    }

    void armTick() {
        QObject* context = nullptr;
        {
            std::lock_guard lock(mutex);
            context = worker;
        }
        if (!context)
            return;
        // A tick that is already due waits zero, never a negative time.
        const Clock::Duration wait = std::max(nextTick - clock->uptime(), Clock::Duration(0));
        clock->callAfter(wait, context, [this] { onTick(); });
    }

    void onTick() {
        {
            std::lock_guard lock(mutex);
            if (!clockRunning)
                return;
        }
        // The ticks keep their cadence from the first one on; a tick that comes more than a
        // whole period late starts the count afresh (as a repeating precise timer does), so a
        // stalled thread sends no burst of frames to catch up.
        const Clock::Duration period(tickMilliseconds);
        // With an 80 ms period, a tick due at 1000 that runs at 1010 puts the next one at 1080. If
        // it runs at 1200 instead, 1080 has passed and the next is due at 1280.
        nextTick += period;
        const Clock::Duration now = clock->uptime();
        if (nextTick < now)
            nextTick = now + period;
        tick();
        bool running = false;
        {
            // Read again because tick() may have sent the finish text or closed the client, and
            // both end the chain of ticks.
            std::lock_guard lock(mutex);
            running = clockRunning;
        }
        if (running)
            armTick();
    }

    void tick() {
        std::unique_lock lock(mutex);
        if (closed)
            return;
        // The finish text waits for an empty backlog, so it follows the last audio. Clearing
        // clockRunning keeps onTick() from arming another tick.
        if (finishing && pendingPCM.isEmpty()) {
            clockRunning = false;
            lock.unlock();
            outgoing[transport->sendText(QString::fromLatin1(finishText))] = Sent::clockFinish;
            return;
        }
        // The limit of 24 frames stands for 1.92 s of audio; a tick that finds 25 unreported
        // frames closes the client.
        if (sendsInFlight > framesInFlightLimit) {
            lock.unlock();
            finishClose(L("同传连接发送超时，请检查网络后重新开始。"));
            return;
        }
        const qsizetype n = std::min(pendingPCM.size(), frameBytes);
        QByteArray frame = pendingPCM.left(n);
        pendingPCM.remove(0, n);
        // With 1,000 bytes waiting, a running session sends them plus 1,560 zero bytes to keep the
        // frame whole. While finishing, the same 1,000 bytes go out as a short last frame.
        if (!finishing && n < frameBytes)
            frame.append(frameBytes - n, '\0');
        ++sendsInFlight;
        lock.unlock();
        outgoing[transport->sendBinary(frame)] = Sent::audio;
    }

    void sent(quint64 message, std::optional<QString> error) {
        const auto found = outgoing.find(message);
        if (found == outgoing.end())
            return;
        const Sent what = found->second;
        outgoing.erase(found);
        if (what == Sent::audio) {
            std::lock_guard lock(mutex);
            --sendsInFlight;
        }
        if (error && what != Sent::ownerFinish)
            finishClose(*error);
    }

    // Used when finish() finds no clock running, since no tick would then send the finish text.
    void sendOwnerFinish() {
        {
            std::lock_guard lock(mutex);
            if (closed)
                return;
        }
        outgoing[transport->sendText(QString::fromLatin1(finishText))] = Sent::ownerFinish;
    }

    // The first caller wins and its reason is the one reported. The flag is set before the
    // transport is cancelled, so a failure raised by the cancelling itself finds the client closed
    // and returns. The owner's callback runs without the lock and may call back into the client.
    void finishClose(const std::optional<QString>& reason) {
        {
            std::lock_guard lock(mutex);
            if (closed)
                return;
            closed = true;
            clockRunning = false;
            pendingPCM.clear();
        }
        transport->cancel();
        if (onClosed)
            onClosed(reason);
    }
};

ProfessionalClient::ProfessionalClient(QString ticket, std::unique_ptr<RelayTransport> transport)
    : core_(std::make_shared<Core>()) {
    core_->ticket = std::move(ticket);
    core_->clock = Clock::current();
    core_->transport =
        transport ? std::move(transport) : std::make_unique<WebSocketRelayTransport>();
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("com.parvane.professional"));
    auto* worker = new QObject;
    worker->moveToThread(thread_);
    // The core is complete and the worker already belongs to the new thread before the thread
    // starts, so no work can run on a half-built client.
    core_->worker = worker;
    thread_->start();
    // Blocks until the new thread has run this, so the constructor returns with its event loop
    // working.
    QMetaObject::invokeMethod(
        worker,
        [] {
            // The audio clock must tick on time on a busy machine: ask for round-robin real-time
            // scheduling at a low priority, as audio threads do; without the right to it the
            // thread keeps its normal scheduling.
            sched_param parameter{};
            parameter.sched_priority = std::max(sched_get_priority_min(SCHED_RR), 1);
            pthread_setschedparam(pthread_self(), SCHED_RR, &parameter);
        },
        Qt::BlockingQueuedConnection);
}

// Must not run on the client's own thread: the blocking call below would wait for itself.
ProfessionalClient::~ProfessionalClient() {
    QObject* worker = nullptr;
    {
        // From here on post() drops new work. Work queued earlier still runs before the blocking
        // call below, as both go to the same worker in order.
        std::lock_guard lock(core_->mutex);
        worker = core_->worker;
        core_->worker = nullptr;
    }
    Core* core = core_.get();
    // The socket lives on the client's thread and is taken down there; a pending tick goes
    // with the worker.
    QMetaObject::invokeMethod(
        worker,
        [core, worker] {
            core->transport.reset();
            delete worker;
        },
        Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete thread_;
}

void ProfessionalClient::start() {
    // The callbacks are copied before open() is posted, so the client's thread can read them
    // without a lock.
    core_->onMessage = onMessage;
    core_->onClosed = onClosed;
    std::shared_ptr<Core> core = core_;
    core_->post([core] { core->open(); });
}

void ProfessionalClient::send(const QByteArray& pcm) {
    bool overflow = false;
    {
        std::lock_guard lock(core_->mutex);
        if (core_->closed || core_->finishing)
            return;
        // A block is taken whole or not at all: with 62,000 bytes waiting, 2,000 more just fit,
        // while 2,002 close the client.
        if (core_->pendingPCM.size() + pcm.size() <= backlogLimit)
            core_->pendingPCM.append(pcm);
        else
            overflow = true;
    }
    if (overflow) {
        const QString reason = L("音频连接积压，请检查网络后重新开始。");
        std::shared_ptr<Core> core = core_;
        // Posted because the transport belongs to the client's thread and send() may run on a
        // capture thread.
        core_->post([core, reason] { core->finishClose(reason); });
    }
}

void ProfessionalClient::finish() {
    bool sendNow = false;
    {
        // beginAudioClock() tests and sets its flags under the same lock, so one side alone sends
        // the finish text: the ticks when the clock runs, otherwise sendOwnerFinish().
        std::lock_guard lock(core_->mutex);
        if (core_->closed || core_->finishing)
            return;
        core_->finishing = true;
        sendNow = !core_->clockRunning;
    }
    if (sendNow) {
        std::shared_ptr<Core> core = core_;
        core_->post([core] { core->sendOwnerFinish(); });
    }
}

void ProfessionalClient::close(const std::optional<QString>& reason) {
    std::shared_ptr<Core> core = core_;
    // Queued behind earlier work, so a close() right after start() still lets open() run first.
    core_->post([core, reason] { core->finishClose(reason); });
}

QString ProfessionalClient::addressSetting() {
    // A variable that is set but empty counts as unset.
    const QByteArray fromEnvironment = qgetenv("PARVANE_RELAY_URL");
    return fromEnvironment.isEmpty() ? QString::fromUtf8(PARVANE_RELAY_URL_DEFAULT)
                                     : QString::fromUtf8(fromEnvironment);
}

std::optional<QUrl> ProfessionalClient::address(const QString& ticket) {
    QUrl url(addressSetting(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    // The ticket travels in the address, so the unencrypted scheme is accepted for this machine
    // alone.
    if (scheme != QLatin1String("wss") &&
        !(scheme == QLatin1String("ws") && isLoopback(url.host())))
        return std::nullopt;
    // Every byte outside the unreserved set is escaped, so "+" reaches the relay as "+".
    url.setQuery(QStringLiteral("ticket=") + QString::fromLatin1(QUrl::toPercentEncoding(ticket)),
                 QUrl::StrictMode);
    // Fragments have no place in a WebSocket address. A query in the setting has already been
    // replaced by the ticket.
    url.setFragment(QString());
    return url;
}

} // namespace parvane
