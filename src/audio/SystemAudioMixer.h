#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

namespace parvane {

/// Mixes the per-program monitor streams of the computer's sound into one continuous 16 kHz
/// mono signal. Each input queues what its stream delivered; the mixer is clocked from outside
/// (`take` with the number of samples that time has made due) and gives silence when nothing
/// plays. An input is used once it has queued a little (`primeSamples`), so the arrival jitter
/// of its stream does not chop its sound. An input that runs dry is padded with silence and the
/// samples that arrive late for it are dropped, so each input keeps its place on the mix's
/// timeline (the echo path relies on that); only after a real pause (more than `queueLimit`
/// missing) it starts afresh and primes again. One that queued far ahead (its clock runs
/// faster than ours) drops its oldest samples.
///
/// Threads: used only on the system-audio connection's loop thread.
class SystemAudioMixer {
public:
    static constexpr std::size_t primeSamples = 480; // 30 ms
    static constexpr std::size_t queueLimit = 3200;  // 200 ms

    void add(uint32_t input);
    void remove(uint32_t input);
    bool contains(uint32_t input) const { return inputs_.count(input) != 0; }
    std::size_t inputCount() const { return inputs_.size(); }
    /// Queues samples of an input that was added (others are ignored).
    void push(uint32_t input, const float* samples, std::size_t count);
    /// The next `count` samples of the mix.
    std::vector<float> take(std::size_t count);

private:
    struct Input {
        std::deque<float> queued;
        bool primed = false;
        std::size_t late = 0; // samples padded with silence whose data has not arrived yet
    };
    std::map<uint32_t, Input> inputs_;
};

} // namespace parvane
