#include "audio/AudioDeviceChanges.h"

#include "audio/PulseConnection.h"

namespace parvane {

namespace {
struct Watch {
    QObject* receiver;
    std::function<void()>* changed;
    void post() const {
        std::function<void()>* call = changed;
        QMetaObject::invokeMethod(
            receiver, [call] { (*call)(); }, Qt::QueuedConnection);
    }
};

void onEvent(pa_context*, pa_subscription_event_type_t type, uint32_t, void* userdata) {
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    // A source's volume changing is not a change of the device list.
    if (facility == PA_SUBSCRIPTION_EVENT_SOURCE && kind == PA_SUBSCRIPTION_EVENT_CHANGE)
        return;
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
