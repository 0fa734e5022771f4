#pragma once

#include <QString>
#include <chrono>
#include <memory>
#include <pulse/pulseaudio.h>
#include <variant>

namespace parvane {

/// One connection to the PulseAudio server (or PipeWire's pulse server): a threaded main loop
/// and a context, connected and ready. Callbacks of its streams and operations run on the
/// loop's own thread with the loop lock held; every other thread takes the lock (`Lock`)
/// before touching the context or its streams.
///
/// Every context made here carries the property `ownStreamProperty`, and so do all its
/// streams, so the system-audio capture can leave this program's own sound out.
///
/// Threads: `connect` and the destructor run on the main thread (never on the loop's thread).
class PulseConnection {
public:
    /// The stream property that marks a playback stream as this program's own: a sink input
    /// with "parvane.own-stream" = "1", or whose "application.process.id" is this process's id,
    /// is never captured as the computer's sound. Put it on any playback stream of ours that is
    /// made outside this class (`pa_proplist_sets(list, ownStreamProperty, "1")`).
    static constexpr const char* ownStreamProperty = "parvane.own-stream";

    /// A ready connection under the application name `name`, or the server's error code
    /// (a `pa_error_code_t`) when none could be made within `timeout`.
    static std::variant<std::unique_ptr<PulseConnection>, int>
    connect(const QString& name, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    pa_threaded_mainloop* loop() const { return loop_; }
    pa_context* context() const { return context_; }
    /// The context's last error code.
    int lastError() const;

    /// Holds the loop lock for its lifetime.
    class Lock {
    public:
        explicit Lock(const PulseConnection& connection) : loop_(connection.loop_) {
            pa_threaded_mainloop_lock(loop_);
        }
        ~Lock() { pa_threaded_mainloop_unlock(loop_); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* loop_;
    };

    /// With the lock held: waits until `operation` is done (callbacks must call `signal()`), at
    /// most `timeout`; cancels it if the time ran out or the connection failed. False then.
    bool await(pa_operation* operation,
               std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    /// With the lock held: waits for a `signal()` or until `timeout` has passed.
    void waitFor(std::chrono::milliseconds timeout) const;
    /// Wakes a waiter; called from callbacks on the loop thread.
    void signal() const { pa_threaded_mainloop_signal(loop_, 0); }
    /// The context is no longer usable (failed or ended).
    bool broken() const;

private:
    PulseConnection() = default;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};

/// The text of a PulseAudio error code as the library gives it.
QString pulseErrorText(int code);

} // namespace parvane
