#pragma once

#include <chrono>
#include <cstdint>

namespace parvane {

/// The host clock that stamps captured audio: the monotonic clock in nanoseconds. Capture
/// routes stamp each block with the host time of its first sample, so blocks of different
/// sources can be lined up.
inline uint64_t hostTimeNow() {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

/// Stamps the blocks of one capture route: counts the frames delivered and gives each block
/// the host time of its first frame as (anchor + frames so far ÷ rate), so consecutive blocks
/// line up sample for sample. It re-anchors on the measured time when the count has drifted
/// more than 50 ms from it (a gap or an overrun on the server).
///
/// Threads: used only on the route's capture thread.
class SampleClock {
public:
    explicit SampleClock(double sampleRate) : rate_(sampleRate) {}

    /// The host time of a block of `frames` frames whose first frame was measured at `measured`.
    uint64_t stamp(int64_t frames, uint64_t measured) {
        const uint64_t counted = anchor_ + uint64_t(double(frames_) * 1e9 / rate_ + 0.5);
        const int64_t drift = int64_t(measured - counted);
        if (!anchored_ || drift > 50'000'000 || drift < -50'000'000) {
            anchored_ = true;
            anchor_ = measured;
            frames_ = 0;
        }
        const uint64_t time = anchor_ + uint64_t(double(frames_) * 1e9 / rate_ + 0.5);
        frames_ += frames;
        return time;
    }

private:
    double rate_;
    bool anchored_ = false;
    uint64_t anchor_ = 0;
    int64_t frames_ = 0;
};

} // namespace parvane
