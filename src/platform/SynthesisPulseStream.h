#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <memory>

namespace parvane {

/// The program's own PulseAudio playback stream for read-aloud: 16-bit mono samples written
/// as the server asks for them, with about 100 ms buffered so a stop is heard at once. Being a
/// stream of this process, the system-audio capture leaves it out.
///
/// Threads: `write` and `finishUtterance` are called from the synthesizer's thread; `flush`
/// and `wake` from any thread.
class SynthesisPulseStream {
public:
    /// `name` is the stream's name as the sound settings show it.
    explicit SynthesisPulseStream(QString name);
    ~SynthesisPulseStream();
    SynthesisPulseStream(const SynthesisPulseStream&) = delete;
    SynthesisPulseStream& operator=(const SynthesisPulseStream&) = delete;

    /// Writes the samples, waiting for room in the stream; connects first when needed (again
    /// after a lost server). Returns false when there is no server, the stream failed, or
    /// `keepGoing` turned false while waiting.
    bool write(const qint16* samples, std::size_t count, int sampleRate,
               const std::function<bool()>& keepGoing);
    /// Starts playback of what was written even when it is shorter than the start threshold.
    void finishUtterance();
    /// Drops everything written but not yet played.
    void flush();
    /// Wakes a `write` that waits for room, so it can look at `keepGoing` again.
    void wake();

private:
    struct Pulse;
    std::unique_ptr<Pulse> pulse_;
};

} // namespace parvane
