#pragma once

#include "audio/AudioBuffer.h"
#include "audio/AudioStream.h"

#include <cstdint>
#include <memory>

namespace parvane {

/// Removes the computer's own sound from the microphone while both are captured. It receives
/// the reference (the computer's sound) and the microphone, both already 16 kHz mono float,
/// stamps every block with its position on a 16 kHz clock derived from host time, holds each
/// microphone block 45 ms (on the installed Clock) so that the reference covering the same
/// moment has arrived, reduces it (PlaybackEchoReducer), converts it to the consumer's format
/// and yields it into the microphone's stream. While the canceller is seated, a block whose
/// reference at the seated delay is still missing after the hold (a busy machine delivers the
/// computer's sound late) waits up to 50 ms more for it; blocks leave in order.
///
/// All echo-reduction state lives on the path's own worker thread, named
/// "local.parvane.audio.playback-reference"; the capture threads only copy the samples and
/// hand them over without waiting. The path is shared by the capture routes that feed it, so
/// dropping its owner while a route still delivers is safe.
class PlaybackEchoPath {
public:
    /// The echo domain: both inputs must arrive in it.
    static AudioFormat format() { return AudioFormat::echo(); }

    /// Made on the main thread. None when no converter from `format()` to `outputFormat`
    /// exists. `microphone` is where the cleaned microphone buffers are yielded.
    static std::shared_ptr<PlaybackEchoPath> make(const AudioFormat& outputFormat,
                                                  AudioStreamContinuation microphone);
    /// Waits (at most about 0.15 s) for held timers still running, then ends the worker.
    ~PlaybackEchoPath();
    PlaybackEchoPath(const PlaybackEchoPath&) = delete;
    PlaybackEchoPath& operator=(const PlaybackEchoPath&) = delete;

    /// A block of the computer's sound whose first sample was captured at `hostTime`
    /// (nanoseconds of the host clock, see HostTime.h). Any thread; never waits.
    void reference(const AudioBuffer& buffer, uint64_t hostTime);
    /// The same for a microphone block. Any thread; never waits.
    void microphone(const AudioBuffer& buffer, uint64_t hostTime);
    /// Main thread, never the worker: emits every held block, in order, and returns after that;
    /// blocks arriving later are ignored. The microphone stream is not finished.
    void stop();

    /// Blocks the calling thread (never the worker) until the worker has run everything handed
    /// over so far. For tests that step the clock.
    void waitUntilQueued();

    /// The 16 kHz sample position of a host time, rounded to nearest with halves away from zero.
    static int64_t position(uint64_t hostTime);

    struct Worker;

private:
    PlaybackEchoPath() = default;
    std::shared_ptr<Worker> worker_;
};

} // namespace parvane
