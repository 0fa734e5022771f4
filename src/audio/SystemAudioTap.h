#pragma once

#include "audio/AudioBuffer.h"
#include "audio/AudioInputIssue.h"
#include "audio/AudioStream.h"

#include <memory>
#include <optional>
#include <variant>

namespace parvane {

class PlaybackEchoPath;
class PulseConnection;

/// Captures the computer's sound: everything other programs play, never what this program
/// plays. On its own sound-server connection (application name "Parvane Capture") it follows
/// the server's playback streams (sink inputs) as they come and go and opens one record stream
/// named "Parvane • System Audio" on each that belongs to another program; a playback stream is
/// this program's own when its "application.process.id" is this process's id or it carries
/// `PulseConnection::ownStreamProperty`. The streams are mixed (SystemAudioMixer) into one
/// continuous 16 kHz mono signal, clocked every 10 ms, silent while nothing plays. Each mixed
/// block is converted to the consumer's format, given to the sink and yielded; with an echo
/// path it also goes, with its host time, to the path as the echo reference.
///
/// Threads: `make`, `start` and `close` on the main thread; everything the streams and the
/// clock deliver runs on the connection's loop thread, touches only the state it shares with
/// them, and never waits.
class SystemAudioTap {
public:
    /// The 16 kHz mono float format of the mix.
    static AudioFormat tapFormat() { return AudioFormat::echo(); }

    /// Connects to the sound server; `system` with its error code when it cannot.
    static std::variant<std::unique_ptr<SystemAudioTap>, AudioInputIssue> make();
    ~SystemAudioTap();
    SystemAudioTap(const SystemAudioTap&) = delete;
    SystemAudioTap& operator=(const SystemAudioTap&) = delete;

    /// Starts following the playback streams and delivering the mix in `format`. `system` with
    /// the server's error code when the streams cannot be listed or watched, or
    /// PA_ERR_NOTSUPPORTED when no converter to `format` exists.
    std::optional<AudioInputIssue> start(const AudioFormat& format,
                                         std::shared_ptr<PlaybackEchoPath> echo,
                                         AudioStreamContinuation continuation, AudioSink sink);
    /// Stops and releases everything; when it returns nothing is delivered any more. Safe to
    /// call at any time and more than once.
    void close();

    /// How many playback streams are being captured now (main thread; for tests).
    int followedStreams() const;

    struct State;

private:
    SystemAudioTap() = default;
    std::unique_ptr<PulseConnection> connection_;
    std::shared_ptr<State> state_;
};

} // namespace parvane
