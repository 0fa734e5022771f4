#include "audio/HostTime.h"

#include <gtest/gtest.h>
#include <vector>

using namespace parvane;

namespace {
constexpr uint64_t ms = 1'000'000;
constexpr int64_t frames = 160; // 10 ms at 16 kHz
constexpr uint64_t start = 1000 * ms;

/// One delivered block: when its first frame was truly captured and when it was measured
/// (delivery time minus its length).
struct Delivery {
    uint64_t captured;
    uint64_t measured;
};
} // namespace

// The stamps follow the frame count through scheduling delays (a late delivery followed by
// the blocks that queued meanwhile), move back at once when the count runs ahead of what can
// have been captured, and follow a gap on the server only once it has lasted 200 ms of audio.
TEST(SampleClock, KeepsTheCountThroughStallsAndFollowsLastingGaps) {
    struct Case {
        const char* name;
        std::vector<Delivery> deliveries;
        /// How far each stamp may lie from the true capture time (ns), from block `settled` on.
        int64_t allowed;
        std::size_t settled;
    };
    std::vector<Case> cases;
    {
        // Every delivery 0 … 30 ms late.
        Case c{"jitter below 50 ms", {}, 0, 0};
        for (uint64_t i = 0; i < 100; ++i)
            c.deliveries.push_back(
                {start + i * 10 * ms, start + i * 10 * ms + (i * 7 % 4) * 10 * ms});
        c.deliveries[0].measured = start; // anchored on time
        cases.push_back(c);
    }
    {
        // Blocks 20 … 31 held up and read together 40 ms after block 31 ended: each is
        // measured at that moment minus its length.
        Case c{"a stall of 150 ms", {}, 0, 0};
        for (uint64_t i = 0; i < 100; ++i) {
            const uint64_t captured = start + i * 10 * ms;
            const bool held = i >= 20 && i < 32;
            c.deliveries.push_back({captured, held ? start + 31 * 10 * ms + 40 * ms : captured});
        }
        cases.push_back(c);
    }
    {
        // 300 ms of samples lost on the server after block 30: the next blocks really start
        // 300 ms later than the count says.
        Case c{"a lasting 300 ms gap", {}, 0, 0};
        for (uint64_t i = 0; i < 100; ++i) {
            const uint64_t captured = start + i * 10 * ms + (i >= 30 ? 300 * ms : 0);
            c.deliveries.push_back({captured, captured});
        }
        c.settled = 30 + 20; // re-anchored once 200 ms of audio arrived that far behind
        cases.push_back(c);
    }
    {
        // The first delivery was 80 ms late; the later ones are on time.
        Case c{"a late first delivery", {}, 0, 1};
        for (uint64_t i = 0; i < 50; ++i)
            c.deliveries.push_back(
                {start + i * 10 * ms, start + i * 10 * ms + (i == 0 ? 80 * ms : 0)});
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleClock clock(16000);
        for (std::size_t i = 0; i < c.deliveries.size(); ++i) {
            const uint64_t stamp = clock.stamp(frames, c.deliveries[i].measured);
            if (i >= c.settled) {
                EXPECT_LE(std::abs(int64_t(stamp - c.deliveries[i].captured)), c.allowed) << i;
            }
        }
    }
}
