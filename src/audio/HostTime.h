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
/// line up sample for sample. The measured time (delivery time minus the block's length) is
/// the latest the block can have started; a busy machine delivers late, never early.
///
/// So a count that runs more than 50 ms ahead of the measured time re-anchors at once (the
/// anchor came from a late delivery). A count that falls more than 50 ms behind it is a gap or
/// an overrun on the server only when that lasts: a delivery held up by scheduling is followed
/// by the samples that queued meanwhile, read at once, and those bring the measured time back
/// to the count. The clock re-anchors only after 200 ms of audio that all arrived more than
/// 50 ms behind the count; a short stall leaves the stamps, and with them the echo delay the
/// echo path has found, where they were.
///
/// Threads: used only on the route's capture thread.
class SampleClock {
public:
    explicit SampleClock(double sampleRate) : rate_(sampleRate) {}

    /// The host time of a block of `frames` frames whose first frame was measured at `measured`.
    uint64_t stamp(int64_t frames, uint64_t measured) {
        constexpr int64_t tolerance = 50'000'000;
        constexpr int64_t lastingGap = 200'000'000;
        const int64_t drift = int64_t(measured - counted(frames_));
        bool reanchor = !anchored_ || drift < -tolerance;
        if (drift > tolerance) {
            if (behindSince_ < 0)
                behindSince_ = frames_;
            reanchor = reanchor || int64_t(counted(frames_) - counted(behindSince_)) >= lastingGap;
        } else {
            behindSince_ = -1;
        }
        if (reanchor) {
            anchored_ = true;
            anchor_ = measured;
            frames_ = 0;
            behindSince_ = -1;
        }
        const uint64_t time = counted(frames_);
        frames_ += frames;
        return time;
    }

private:
    uint64_t counted(int64_t frames) const {
        return anchor_ + uint64_t(double(frames) * 1e9 / rate_ + 0.5);
    }

    double rate_;
    bool anchored_ = false;
    uint64_t anchor_ = 0;
    int64_t frames_ = 0;
    int64_t behindSince_ = -1; // frame count of the first block of a run far behind; -1: none
};

} // namespace parvane
