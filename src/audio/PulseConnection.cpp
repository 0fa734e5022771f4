/*
 * Opens a connection to the PulseAudio server on a threaded main loop and lets other threads block
 * on its progress with a time limit. Connecting returns either the ready connection or a
 * PulseAudio error code. Both connecting and awaiting an operation loop in the same way: look at
 * the state, work out the time left, sleep in the timed wait, look again. The timed wait must be
 * entered with the loop's lock held, since the wait gives the lock up while it sleeps and takes it
 * back before returning.
 */
#include "audio/PulseConnection.h"

#include <QByteArray>

namespace parvane {

namespace {
void contextState(pa_context*, void* userdata) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
}
} // namespace

QString pulseErrorText(int code) {
    return QString::fromUtf8(pa_strerror(code));
}

std::variant<std::unique_ptr<PulseConnection>, int>
PulseConnection::connect(const QString& name, std::chrono::milliseconds timeout) {
    std::unique_ptr<PulseConnection> connection(new PulseConnection);
    connection->loop_ = pa_threaded_mainloop_new();
    if (!connection->loop_)
        return int(PA_ERR_INTERNAL);
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, name.toUtf8().constData());
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "app.parvane.Parvane");
    pa_proplist_sets(properties, ownStreamProperty, "1");
    connection->context_ = pa_context_new_with_proplist(
        pa_threaded_mainloop_get_api(connection->loop_), name.toUtf8().constData(), properties);
    // The context keeps its own copy of the properties, so the list is freed whether or not the
    // context was made.
    pa_proplist_free(properties);
    if (!connection->context_)
        return int(PA_ERR_INTERNAL);
    // Set before connecting, so that no state change goes by without a signal to the waiter.
    pa_context_set_state_callback(connection->context_, contextState, connection->loop_);
    if (pa_context_connect(connection->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return connection->lastError();
    if (pa_threaded_mainloop_start(connection->loop_) < 0)
        return int(PA_ERR_INTERNAL);

    // Declared after the connection, so an early return releases the lock before the destructor
    // runs, which has to stop the loop unlocked.
    Lock lock(*connection);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(connection->context_);
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state))
            return connection->lastError() ? connection->lastError()
                                           : int(PA_ERR_CONNECTIONREFUSED);
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return int(PA_ERR_TIMEOUT);
        // The cast rounds down, so 0.4 ms left would become a wait of 0; the added millisecond
        // carries the wait past the deadline.
        connection->waitFor(std::chrono::duration_cast<std::chrono::milliseconds>(left) +
                            std::chrono::milliseconds(1));
    }
    return connection;
}

// Also cleans up after a connect that failed halfway, hence the null checks. The lock's scope ends
// before the loop is stopped, because stopping joins the loop's thread, which needs that lock to
// finish. The context goes before the loop whose API it uses.
PulseConnection::~PulseConnection() {
    if (loop_ && context_) {
        Lock lock(*this);
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
    }
    if (loop_)
        pa_threaded_mainloop_stop(loop_);
    if (context_)
        pa_context_unref(context_);
    if (loop_)
        pa_threaded_mainloop_free(loop_);
}

int PulseConnection::lastError() const {
    return context_ ? pa_context_errno(context_) : 0;
}

bool PulseConnection::broken() const {
    return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_));
}

// Can return early on another signal, so callers check their condition again.
void PulseConnection::waitFor(std::chrono::milliseconds timeout) const {
    // The threaded loop waits without a time limit; a one-shot timer event on the loop wakes
    // the waiter when the time is up.
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    timeval when{};
    pa_timeval_add(pa_gettimeofday(&when), pa_usec_t(timeout.count()) * PA_USEC_PER_MSEC);
    pa_time_event* event = api->time_new(
        api, &when,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata) {
            pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
        },
        loop_);
    pa_threaded_mainloop_wait(loop_);
    api->time_free(event);
}

// Takes over the caller's reference to the operation and drops it on every path; null counts as
// failure.
bool PulseConnection::await(pa_operation* operation, std::chrono::milliseconds timeout) const {
    if (!operation)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (broken() || left <= std::chrono::steady_clock::duration::zero()) {
            pa_operation_cancel(operation);
            pa_operation_unref(operation);
            return false;
        }
        waitFor(std::chrono::duration_cast<std::chrono::milliseconds>(left) +
                std::chrono::milliseconds(1));
    }
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    return done;
}

} // namespace parvane
