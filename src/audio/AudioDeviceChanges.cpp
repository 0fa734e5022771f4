#include "audio/AudioDeviceChanges.h"

#include "audio/PulseConnection.h"

#include <QTimer>
#include <atomic>
#include <chrono>

namespace parvane {

namespace {
struct Watch {
    QObject* receiver;
    std::function<void()>* changed;
    // One report at a time: a burst of events (a volume slider being dragged sends dozens a
    // second) becomes one call a little later, which lists the devices once.
    std::atomic<bool> pending = false;
    void post() {
        if (pending.exchange(true))
            return;
        std::function<void()>* call = changed;
        std::atomic<bool>* flag = &pending;
        QMetaObject::invokeMethod(
            receiver,
            [receiver = receiver, call, flag] {
                QTimer::singleShot(coalescing, receiver, [call, flag] {
                    flag->store(false);
                    (*call)();
                });
            },
            Qt::QueuedConnection);
    }
    static constexpr std::chrono::milliseconds coalescing{150};
};

// Every source event counts: besides sources coming and going, a change event carries a new
// name, port or state of a microphone the picker lists.
void onEvent(pa_context*, pa_subscription_event_type_t, uint32_t, void* userdata) {
    static_cast<Watch*>(userdata)->post();
}

void onState(pa_context* context, void* userdata) {
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
        pa_context_set_state_callback(context, nullptr, nullptr);
        static_cast<Watch*>(userdata)->post();
    }
}
} // namespace

AudioDeviceChanges::AudioDeviceChanges(std::function<void()> changed)
    : receiver_(std::make_unique<QObject>()), changed_(std::move(changed)) {
    auto connected = PulseConnection::connect("Parvane", std::chrono::seconds(3));
    auto* connection = std::get_if<std::unique_ptr<PulseConnection>>(&connected);
    if (!connection)
        return;
    connection_ = std::move(*connection);
    // The watch lives in the receiver's memory so it ends with it; callbacks reach it only
    // while they are registered, and `stop()` unregisters them under the loop lock.
    auto* watch = new Watch{receiver_.get(), &changed_};
    QObject::connect(receiver_.get(), &QObject::destroyed, [watch] { delete watch; });
    PulseConnection::Lock lock(*connection_);
    pa_context_set_subscribe_callback(connection_->context(), onEvent, watch);
    pa_context_set_state_callback(connection_->context(), onState, watch);
    if (pa_operation* operation = pa_context_subscribe(
            connection_->context(),
            pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER),
            nullptr, nullptr))
        pa_operation_unref(operation);
}

AudioDeviceChanges::~AudioDeviceChanges() {
    stop();
}

void AudioDeviceChanges::stop() {
    if (connection_) {
        {
            PulseConnection::Lock lock(*connection_);
            pa_context_set_subscribe_callback(connection_->context(), nullptr, nullptr);
            pa_context_set_state_callback(connection_->context(), nullptr, nullptr);
        }
        connection_.reset();
    }
    // Calls already posted are dropped with the receiver.
    receiver_.reset();
}

} // namespace parvane
