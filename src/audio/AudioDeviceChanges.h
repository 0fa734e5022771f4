#pragma once

#include <QObject>
#include <functional>
#include <memory>

namespace parvane {

class PulseConnection;

/// Tells the main window that the list of inputs or the default input changed: every
/// notification of the sound server (a source added or removed, the server's defaults changed,
/// the connection lost) becomes one call of `changed` on the main thread; nothing is coalesced.
///
/// Threads: made and stopped on the main thread; `changed` runs on the main thread.
class AudioDeviceChanges {
public:
    /// Starts watching at once. Without a sound server nothing is ever reported.
    explicit AudioDeviceChanges(std::function<void()> changed);
    ~AudioDeviceChanges();
    AudioDeviceChanges(const AudioDeviceChanges&) = delete;
    AudioDeviceChanges& operator=(const AudioDeviceChanges&) = delete;

    /// Stops watching; no call of `changed` happens afterwards. Safe to call twice.
    void stop();

private:
    std::unique_ptr<PulseConnection> connection_;
    std::unique_ptr<QObject> receiver_;
    std::function<void()> changed_;
};

} // namespace parvane
