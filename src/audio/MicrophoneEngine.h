#pragma once

#include "audio/AudioBuffer.h"
#include "audio/AudioStream.h"
#include "audio/CaptionError.h"

#include <QString>
#include <memory>
#include <optional>
#include <pulse/stream.h>
#include <variant>

namespace parvane {

class PlaybackEchoPath;
class PulseConnection;

/// One running microphone: a record stream on its own sound-server connection, in the source's
/// own rate and channels, converted on arrival (AudioTap) to the consumer's format, or to the
/// echo format when an echo path takes the microphone. Blocks of 1024 frames.
///
/// Threads: `start` and `stop` on the main thread; the stream's callback on the connection's
/// loop thread, where it only converts, calls the sink and yields (or hands the block to the
/// echo path) without waiting. The callback shares ownership of everything it writes into.
class MicrophoneEngine {
public:
    /// Starts capturing `device` (a source name; none = the default input, followed when the
    /// default changes). A failure is a `CaptionError`: the sound server's own text, or
    /// `format` when the input has no usable format or no converter exists.
    static std::variant<std::unique_ptr<MicrophoneEngine>, CaptionError>
    start(const std::optional<QString>& device, const AudioFormat& format,
          std::shared_ptr<PlaybackEchoPath> echo, AudioStreamContinuation continuation,
          AudioSink sink);
    ~MicrophoneEngine();

    /// Ends the stream; when it returns the callback runs no more. Safe to call twice.
    void stop();

    struct Route;

private:
    MicrophoneEngine() = default;
    std::unique_ptr<PulseConnection> connection_;
    pa_stream* stream_ = nullptr;
    std::shared_ptr<Route>* holder_ = nullptr;
};

} // namespace parvane
