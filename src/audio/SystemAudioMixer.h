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
/// plays.
///
/// The mix's timeline counts the samples taken so far. A monitor stream hands over each sample
/// as soon as the server has played it, so the moment a block arrives tells where its last
/// sample belongs: `push` is told the mix position of that moment, and an input that starts
/// places its first sample `primeSamples` after the position its first samples' arrival points
/// to. How the server splits a stream's first blocks therefore does not move it: two streams
/// that play the same sound at the same moment land on the same sample of the mix. Until the
/// mix reaches an input's first sample, each arrival may only move that place earlier (a
/// block can arrive late, never before it was played). The priming gap keeps the arrival
/// jitter of the stream from chopping its sound.
///
/// The server plays by its own clock, which runs a little faster or slower than ours, and so
/// does the echo the microphone hears of it: a stream that plays on keeps the server's count
/// and drifts from where arrival times would put it. A new stream continues that drift (what
/// the latest sounding stream gained on its arrivals since it was placed, added to the lead it
/// was placed with), so it lands where the server's timeline puts it and not a few samples off
/// from the streams before it.
///
/// Once placed, an input keeps its place on the timeline (the echo path relies on that): one
/// that runs dry is padded with silence and the samples that arrive late for it are dropped;
/// only after a real pause (more than `queueLimit` missing) it is placed afresh. One that
/// queued far ahead (its clock runs faster than ours) drops its oldest samples.
///
/// Threads: used only on the system-audio connection's loop thread.
class SystemAudioMixer {
public:
    static constexpr std::size_t primeSamples = 800; // 50 ms
    static constexpr std::size_t queueLimit = 3200;  // 200 ms

    void add(uint32_t input);
    void remove(uint32_t input);
    bool contains(uint32_t input) const { return inputs_.count(input) != 0; }
    std::size_t inputCount() const { return inputs_.size(); }
    /// Queues samples of an input that was added (others are ignored). `arrival` is the mix
    /// position of the moment they arrived: the number of samples `take` will have given once
    /// time has made due everything up to that moment.
    void push(uint32_t input, const float* samples, std::size_t count, int64_t arrival);
    /// The next `count` samples of the mix.
    std::vector<float> take(std::size_t count);
    /// How many samples `take` has given so far.
    int64_t position() const { return taken_; }

private:
    struct Input {
        std::deque<float> queued;
        bool placed = false;
        bool sounding = false;   // the mix has reached its first sample
        double lead = 0.0;       // how far the server's clock has carried it past its arrivals
        double placedLead = 0.0; // the lead it was placed with
        double settled = 0.0;    // how far ahead of its arrivals its first blocks showed it
        int settling = 0;        // how many of its first blocks have been seen
        int64_t head = 0; // mix position of the first queued sample (of the next one when empty)
    };
    std::map<uint32_t, Input> inputs_;
    int64_t taken_ = 0;
    // How far the server's clock has carried the streams past where their arrivals put them
    // (it runs a little faster or slower than ours), from the latest stream that sounded.
    double lead_ = 0.0;
    static constexpr double leadEase = 0.02; // samples per block: about 2 a second
    static constexpr int settleBlocks = 30;  // about 300 ms
};

} // namespace parvane
