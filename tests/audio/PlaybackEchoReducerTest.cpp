#include "audio/PlaybackEchoReducer.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <vector>

using namespace parvane;

namespace {

constexpr int block = 160;
constexpr int seatLead = 80;   // the canceller is seated this far before the echo's onset
constexpr int64_t lead = 1024; // the reference runs this far ahead of the microphone

/// A synthetic room: a reference signal fed ahead of the microphone, and a microphone that
/// hears `gain` × the reference `delay` samples late.
struct EchoScene {
    explicit EchoScene(std::vector<float> reference) : ref(std::move(reference)) {}
    /// Noise smoothed over 8 samples, so that neighbouring delays correlate as speech does.
    static std::vector<float> smooth(std::size_t length, float level, unsigned seed) {
        const auto raw = noise(length + 8, level * 2.8f, seed);
        std::vector<float> out(length);
        for (std::size_t i = 0; i < length; ++i) {
            float sum = 0;
            for (std::size_t k = 0; k < 8; ++k)
                sum += raw[i + k];
            out[i] = sum / 8;
        }
        return out;
    }
    static std::vector<float> noise(std::size_t length, float level, unsigned seed = 1) {
        std::mt19937 random(seed);
        std::normal_distribution<float> normal(0.0f, level);
        std::vector<float> samples(length);
        for (float& s : samples)
            s = normal(random);
        return samples;
    }

    std::vector<float> ref;
    PlaybackEchoReducer reducer;
    int64_t refFed = 0;
    int64_t micAt = 8192; // the ring already holds some reference history
    std::vector<float> in, out;

    float refAt(int64_t position) const {
        return position >= 0 && position < int64_t(ref.size()) ? ref[std::size_t(position)] : 0.0f;
    }
    void feedReferenceUpTo(int64_t end) {
        while (refFed < end) {
            std::vector<float> chunk(block);
            for (int i = 0; i < block; ++i)
                chunk[i] = refAt(refFed + i);
            reducer.reference(chunk, refFed);
            refFed += block;
        }
    }
    /// Runs `samples` of microphone time, the microphone hearing `heard(at)` at each sample;
    /// `onBlock` is called after each block.
    void runHeard(int64_t samples, const std::function<float(int64_t)>& heard,
                  const std::function<void()>& onBlock = {}) {
        for (int64_t done = 0; done < samples; done += block) {
            feedReferenceUpTo(micAt + block + lead);
            in.assign(block, 0.0f);
            for (int i = 0; i < block; ++i)
                in[std::size_t(i)] = heard(micAt + i);
            out = reducer.microphoneBlock(in, micAt);
            micAt += block;
            if (onBlock)
                onBlock();
        }
    }
    /// Runs `samples` of microphone time hearing the reference `delay` later at `gain`.
    void run(int64_t samples, int delay, float gain, const std::function<void()>& onBlock = {}) {
        runHeard(
            samples, [&](int64_t at) { return gain * refAt(at - delay); }, onBlock);
    }
};

double energy(const std::vector<float>& samples) {
    double sum = 0;
    for (float s : samples)
        sum += double(s) * s;
    return sum;
}

} // namespace

TEST(PlaybackEchoReducer, SampleRingAnswersOnlyForThePositionItHolds) {
    PlaybackEchoReducer::SampleRing ring(8);
    const float samples[] = {1, 2, 3};
    ring.write(samples, 3, 6); // positions 6, 7, 8 (slot 0)
    EXPECT_EQ(ring.read(6), 1.0f);
    EXPECT_EQ(ring.read(8), 3.0f);
    EXPECT_FALSE(ring.read(0)); // slot 0 now holds position 8
    EXPECT_FALSE(ring.read(16));
    EXPECT_FALSE(ring.read(5));
}

TEST(PlaybackEchoReducer, WithoutAudibleReferenceEveryBlockPassesUnchanged) {
    struct Case {
        const char* name;
        float level;
    };
    const Case cases[] = {{"no computer sound", 0.0f}, {"reference within 0.012", 0.0119f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EchoScene scene(std::vector<float>(16000 * 3, c.level));
        // Even a loud microphone is left alone.
        for (int i = 0; i < 200; ++i) {
            scene.feedReferenceUpTo(scene.micAt + block + lead);
            const auto loud = EchoScene::noise(block, 0.3f, unsigned(i));
            ASSERT_EQ(scene.reducer.microphoneBlock(loud, scene.micAt), loud);
            scene.micAt += block;
        }
        EXPECT_FALSE(scene.reducer.lastAudiblePlayback);
        EXPECT_FALSE(scene.reducer.adaptiveDelay);
        EXPECT_FALSE(scene.reducer.lock);
    }
}

// A microphone that hears the reference 1000 samples late at half the level: the search locks
// at 1000 with gain 0.5 and a score near 1, finds the echo beginning there, seats the canceller
// seatLead samples (5 ms) earlier, and the canceller then removes most of the echo.
TEST(PlaybackEchoReducer, LocksOnAKnownDelayAndCancels) {
    EchoScene scene(EchoScene::noise(16000 * 8, 0.1f));
    scene.run(16000 * 1, 1000, 0.5f);
    ASSERT_TRUE(scene.reducer.lock);
    EXPECT_EQ(scene.reducer.lock->delay, 1000);
    EXPECT_NEAR(scene.reducer.lock->gain, 0.5f, 0.01f);
    EXPECT_GT(scene.reducer.lock->score, 0.99f);
    EXPECT_EQ(scene.reducer.lock->onset, 1000);
    EXPECT_EQ(scene.reducer.adaptiveDelay, 1000 - seatLead);

    double in = 0, out = 0;
    scene.run(16000 * 4, 1000, 0.5f, [&] {
        if (scene.micAt > 8192 + 16000 * 3) {
            in += energy(scene.in);
            out += energy(scene.out);
        }
    });
    EXPECT_LT(10 * std::log10(out / in), -15.0);
}

// After refinement a lock can sit anywhere from -263 to 6407 samples.
TEST(PlaybackEchoReducer, FindsDelaysAcrossTheWholeRange) {
    for (int delay : {-260, -3, 0, 1, 2399, 6405}) {
        EchoScene scene(EchoScene::smooth(16000 * 4, 0.1f, unsigned(delay + 1000)));
        scene.run(16000, delay, 0.5f);
        ASSERT_TRUE(scene.reducer.lock) << delay;
        EXPECT_EQ(scene.reducer.lock->delay, delay);
    }
}

TEST(PlaybackEchoReducer, AcceptsOnlyGainsFrom0025ToBelow22) {
    struct Case {
        float gain;
        bool locks;
    };
    const Case cases[] = {{2.3f, false}, {-2.3f, false}, {0.02f, false}, {-0.02f, false},
                          {2.1f, true},  {-2.1f, true},  {0.03f, true},  {-0.5f, true}};
    for (const Case& c : cases) {
        EchoScene scene(EchoScene::noise(16000 * 3, 0.3f));
        // Once the first 1.5 s of playback (turned down while no echo is placed) are over,
        // an echo that is never accepted passes unchanged.
        bool unchanged = true;
        scene.run(16000 * 2, 1000, c.gain, [&] {
            if (scene.micAt > 24000 + 2 * block)
                unchanged = unchanged && scene.out == scene.in;
        });
        EXPECT_EQ(bool(scene.reducer.lock), c.locks) << c.gain;
        EXPECT_EQ(bool(scene.reducer.adaptiveDelay), c.locks) << c.gain;
        if (!c.locks)
            EXPECT_TRUE(unchanged) << c.gain;
        else
            EXPECT_NEAR(scene.reducer.lock->gain, c.gain, std::fabs(c.gain) * 0.02f);
    }
}

// An echo that moves as a whole (a device re-buffers) keeps its room: the seat follows it within
// a few blocks, the canceller keeps what it learned and cancels at once, and it is never seated
// afresh. Later, earlier, and by a little or by a lot.
TEST(PlaybackEchoReducer, FollowsAnEchoThatMovesKeepingItsRoom) {
    EchoScene scene(EchoScene::noise(16000 * 8, 0.1f));
    scene.run(16000, 1000, 0.5f);
    ASSERT_EQ(scene.reducer.adaptiveDelay, 1000 - seatLead);
    for (int delay : {1200, 1840, 1100, 700}) {
        SCOPED_TRACE(delay);
        int64_t followedAt = 0;
        const int64_t movedAt = scene.micAt;
        double in = 0, out = 0;
        scene.run(8000, delay, 0.5f, [&] {
            if (!followedAt && scene.reducer.adaptiveDelay == delay - seatLead)
                followedAt = scene.micAt;
            if (followedAt && scene.micAt > followedAt + 960) {
                in += energy(scene.in);
                out += energy(scene.out);
            }
        });
        ASSERT_GT(followedAt, 0);
        EXPECT_LT(followedAt - movedAt, 2400); // within 150 ms
        EXPECT_EQ(scene.reducer.adaptiveDelay, delay - seatLead);
        EXPECT_EQ(scene.reducer.lock->delay, delay);
        EXPECT_GT(10 * std::log10(in / out), 25.0);
    }
    EXPECT_EQ(scene.reducer.seatings, 1);
}

// A playback clock 100 ppm slow moves the echo 1.6 samples later every second: the reference the
// canceller is given follows it between samples, so the echo stays cancelled as it drifts
// (by 32 samples over the 20 s).
TEST(PlaybackEchoReducer, FollowsAnEchoThatDriftsWithAPlaybackClock) {
    EchoScene scene(EchoScene::smooth(16000 * 22, 0.1f, 41));
    double in = 0, out = 0;
    for (int64_t done = 0; done < 16000 * 20; done += block) {
        scene.feedReferenceUpTo(scene.micAt + block + lead);
        scene.in.assign(block, 0.0f);
        for (int i = 0; i < block; ++i) {
            // The echo of the reference 1000 samples and a growing fraction late, between
            // samples by linear interpolation of the smooth reference.
            const double at = double(scene.micAt + i) * (1 - 1e-4) - 1000;
            const auto whole = int64_t(std::floor(at));
            const double fraction = at - double(whole);
            scene.in[std::size_t(i)] = 0.5f * float((1 - fraction) * scene.refAt(whole) +
                                                    fraction * scene.refAt(whole + 1));
        }
        scene.out = scene.reducer.microphoneBlock(scene.in, scene.micAt);
        scene.micAt += block;
        if (done >= 16000 * 15) {
            in += energy(scene.in);
            out += energy(scene.out);
        }
    }
    EXPECT_EQ(scene.reducer.seatings, 1);
    EXPECT_GT(10 * std::log10(in / out), 25.0);
}

// A playback clock slow or fast against the microphone's moves the echo by a sample every half
// second or so. The canceller's own taps follow part of that, so matching them shows only part of
// the drift; the rate is taken from how taps learned early on match over the seconds, and the
// echo is cancelled well from the first seconds on (a rate short by a fifth leaves the filter a
// sample off within a few seconds, and a direct path a sample off leaves its higher
// frequencies).
TEST(PlaybackEchoReducer, TakesADriftsRateFromTheFirstSecondsOn) {
    struct Case {
        double ppm; // how much later the echo comes, per million samples
    };
    for (const Case c : {Case{100}, Case{-100}, Case{50}}) {
        SCOPED_TRACE(c.ppm);
        // White noise: a reference with all of its frequencies, as a voice's consonants have.
        EchoScene scene(EchoScene::noise(16000 * 12, 0.1f, 43));
        double in = 0, out = 0;
        for (int64_t done = 0; done < 16000 * 10; done += block) {
            scene.feedReferenceUpTo(scene.micAt + block + lead);
            scene.in.assign(block, 0.0f);
            for (int i = 0; i < block; ++i) {
                // The echo 1000 samples and a growing fraction late, between samples by a
                // windowed sinc over 32 samples.
                const double at = double(scene.micAt + i) * (1 - c.ppm * 1e-6) - 1000;
                const auto whole = int64_t(std::floor(at));
                const double fraction = at - double(whole);
                double sum = 0;
                for (int k = -15; k <= 16; ++k) {
                    const double t = double(k) - fraction;
                    const double sinc = std::fabs(t) < 1e-9 ? 1.0 : std::sin(M_PI * t) / (M_PI * t);
                    sum += scene.refAt(whole + k) * sinc * (0.5 + 0.5 * std::cos(M_PI * t / 17));
                }
                scene.in[std::size_t(i)] = 0.5f * float(sum);
            }
            scene.out = scene.reducer.microphoneBlock(scene.in, scene.micAt);
            scene.micAt += block;
            if (done >= 16000 * 3) {
                in += energy(scene.in);
                out += energy(scene.out);
            }
        }
        EXPECT_EQ(scene.reducer.seatings, 1);
        EXPECT_GT(10 * std::log10(in / out), 30.0);
    }
}

// A delay that would move the seat takes an established lock only when it beats the held delay
// clearly in two searches in a row: a louder reflection at 1500 heard for one re-verification
// while the echo at 1000 stays leaves the lock and the canceller's seat where they are.
TEST(PlaybackEchoReducer, AFarDelayTakesAnEstablishedLockOnlyWhenItLasts) {
    EchoScene scene(EchoScene::noise(16000 * 6, 0.1f));
    scene.run(16000, 1000, 0.5f);
    ASSERT_TRUE(scene.reducer.lock);
    ASSERT_EQ(scene.reducer.adaptiveDelay, 1000 - seatLead);
    // Up to the next re-verification, then half of the interval to the one after it.
    const int64_t searched = scene.reducer.lastSearch;
    while (scene.reducer.lastSearch == searched)
        scene.run(block, 1000, 0.5f);
    scene.run(1600, 1000, 0.5f);
    // The window of the next re-verification lies wholly in the reflection.
    bool challenged = false;
    for (int64_t done = 0; done < 1760; done += block) {
        scene.feedReferenceUpTo(scene.micAt + block + lead);
        scene.in.assign(block, 0.0f);
        for (int i = 0; i < block; ++i)
            scene.in[std::size_t(i)] = 0.5f * scene.refAt(scene.micAt + i - 1000) +
                                       0.8f * scene.refAt(scene.micAt + i - 1500);
        scene.out = scene.reducer.microphoneBlock(scene.in, scene.micAt);
        scene.micAt += block;
        challenged =
            challenged || (scene.reducer.challenger && scene.reducer.challenger->delay == 1500);
        EXPECT_EQ(scene.reducer.adaptiveDelay, 1000 - seatLead);
        EXPECT_EQ(scene.reducer.lock->delay, 1000);
    }
    EXPECT_TRUE(challenged);
    scene.run(16000, 1000, 0.5f, [&] {
        EXPECT_EQ(scene.reducer.lock->delay, 1000);
        EXPECT_EQ(scene.reducer.adaptiveDelay, 1000 - seatLead);
    });
    EXPECT_FALSE(scene.reducer.challenger);
    EXPECT_EQ(scene.reducer.seatings, 1);
    EXPECT_EQ(scene.reducer.moves, 0);
}

// Equal scores never replace the best: a reference that repeats every 400 samples matches
// equally at -200, 200, 600, 1000…; the smallest wins the coarse search.
TEST(PlaybackEchoReducer, EqualCoarseScoresKeepTheSmallerDelay) {
    const auto period = EchoScene::noise(400, 0.1f, 7);
    std::vector<float> ref(16000 * 3);
    for (std::size_t i = 0; i < ref.size(); ++i)
        ref[i] = period[i % 400];
    EchoScene scene(ref);
    scene.run(16000, 1000, 0.5f);
    ASSERT_TRUE(scene.reducer.lock);
    EXPECT_EQ(scene.reducer.lock->delay, -200);
}

// A reference made of equal pairs of samples matches at 999 exactly as well as at 1000 (the
// window lies on even positions); refinement runs upwards from 993, so only a strictly higher
// score could have moved the lock off the coarse 1000.
TEST(PlaybackEchoReducer, EqualRefinedScoresKeepTheCoarseBest) {
    const auto half = EchoScene::noise(16000 * 3 / 2, 0.1f, 8);
    std::vector<float> ref(half.size() * 2);
    for (std::size_t i = 0; i < ref.size(); ++i)
        ref[i] = half[i / 2];
    EchoScene scene(ref);
    scene.run(16000, 1000, 0.5f);
    ASSERT_TRUE(scene.reducer.lock);
    EXPECT_EQ(scene.reducer.lock->delay, 1000);
}

// Half a second and more of quiet loudspeakers keeps the lock and the canceller's seat (the
// block starting 8000 samples after the last audible reference used to forget both), and no
// search runs while the loudspeakers are quiet.
TEST(PlaybackEchoReducer, KeepsTheEchoThroughQuietReference) {
    for (int64_t gap : {int64_t(7999), int64_t(8000), int64_t(16000 * 5)}) {
        SCOPED_TRACE(gap);
        EchoScene scene(EchoScene::noise(16000 * 2, 0.1f));
        scene.run(16000, 1000, 0.5f);
        ASSERT_TRUE(scene.reducer.lock);
        const auto lock = *scene.reducer.lock;
        const int64_t end = *scene.reducer.lastAudiblePlayback;
        const int64_t searched = scene.reducer.lastSearch;
        const auto loud = EchoScene::noise(block, 0.3f, 9);
        scene.reducer.microphoneBlock(loud, end + gap);
        ASSERT_TRUE(scene.reducer.lock);
        EXPECT_EQ(*scene.reducer.lock, lock);
        EXPECT_EQ(scene.reducer.adaptiveDelay, 1000 - seatLead);
        EXPECT_EQ(scene.reducer.seatings, 1);
        if (gap > 7999) {
            EXPECT_EQ(scene.reducer.lastSearch, searched);
        }
    }
}

namespace {
/// `source` with the pauses of a lecture: `talk` samples of it, then `pause` of silence.
std::vector<float> withPauses(std::vector<float> source, int64_t talk, int64_t pause) {
    for (std::size_t i = 0; i < source.size(); ++i)
        if (int64_t(i) % (talk + pause) >= talk)
            source[i] = 0.0f;
    return source;
}

/// ERLE in dB of the blocks a callback summed.
double decibels(double in, double out) {
    return 10 * std::log10(in / out);
}
} // namespace

// A far end that talks 2 s and pauses 1 s for 30 s, its echo always at the same delay: the
// canceller is seated once, and every time the far end resumes its echo is cancelled at once.
TEST(PlaybackEchoReducer, AFarEndWithPausesKeepsOneSeating) {
    EchoScene scene(withPauses(EchoScene::smooth(16000 * 31, 0.1f, 21), 32000, 16000));
    double in = 0, out = 0;
    bool moved = false;
    std::optional<int> seat;
    scene.run(16000 * 30, 1000, 0.5f, [&] {
        // The first 0.3 s of each stretch of talk after the first, at the microphone.
        const int64_t t = (scene.micAt - block - 1000) % 48000;
        if (scene.micAt > 48000 && t >= 0 && t < 4800) {
            in += energy(scene.in);
            out += energy(scene.out);
        }
        if (!seat)
            seat = scene.reducer.adaptiveDelay;
        moved = moved || scene.reducer.adaptiveDelay != seat;
    });
    ASSERT_TRUE(seat);
    EXPECT_NEAR(*seat, 1000 - seatLead, 8); // the onset of smoothed noise lies a few samples early
    EXPECT_FALSE(moved);
    EXPECT_EQ(scene.reducer.seatings, 1);
    EXPECT_GT(decibels(in, out), 20.0);
}

// An echo that comes back at another delay after a pause (a new playback stream at another
// latency) and stays there moves the seat, keeping what the canceller learned of the room; one
// pause later it is cancelled at once from the new seat.
TEST(PlaybackEchoReducer, AnEchoThatComesBackElsewhereAfterAPauseMovesTheSeat) {
    EchoScene scene(withPauses(EchoScene::smooth(16000 * 12, 0.1f, 22), 32000, 16000));
    // Two stretches of talk at 1000, up to the pause after the second (the microphone hears it
    // from 81000 to 97000).
    scene.run(82000 - scene.micAt, 1000, 0.5f);
    ASSERT_TRUE(scene.reducer.adaptiveDelay);
    ASSERT_NEAR(*scene.reducer.adaptiveDelay, 1000 - seatLead, 8);
    ASSERT_EQ(scene.reducer.seatings, 1);
    int64_t movedAt = 0;
    double in = 0, out = 0;
    scene.run(160000 - scene.micAt, 2600, 0.5f, [&] {
        if (!movedAt && *scene.reducer.adaptiveDelay > 2000)
            movedAt = scene.micAt;
        // The first 0.3 s of the next stretch of talk (at 144000, heard from 146600).
        const int64_t t = scene.micAt - block - 146600;
        if (t >= 0 && t < 4800) {
            in += energy(scene.in);
            out += energy(scene.out);
        }
    });
    EXPECT_NEAR(*scene.reducer.adaptiveDelay, 2600 - seatLead, 8);
    EXPECT_EQ(scene.reducer.lock->delay, 2600);
    EXPECT_EQ(scene.reducer.seatings, 1);
    EXPECT_GE(scene.reducer.moves, 1);
    // Within half a second of the echo's return at 96000 + 2600.
    EXPECT_GT(movedAt, 98600);
    EXPECT_LT(movedAt, 98600 + 8000);
    EXPECT_GT(decibels(in, out), 20.0);
}

// The near end talking while the far end pauses is not cancelled (the canceller is frozen, the
// preprocessor only suppresses noise), and teaches the canceller nothing: when the far end
// resumes, its echo is cancelled at once.
TEST(PlaybackEchoReducer, TheNearEndInAPauseIsNeitherCancelledNorLearned) {
    EchoScene scene(withPauses(EchoScene::smooth(16000 * 12, 0.1f, 23), 16000 * 4, 16000 * 2));
    const auto near = EchoScene::smooth(16000 * 12, 0.05f, 24);
    double nearIn = 0, nearOut = 0, echoIn = 0, echoOut = 0;
    while (scene.micAt < 16000 * 8) {
        scene.feedReferenceUpTo(scene.micAt + block + lead);
        const int64_t t = scene.micAt;
        // The near end talks in bursts of 0.2 s through the far end's pause (4 to 6 s), from
        // 0.3 s after the echo's tail has passed.
        const bool talking = t >= 16000 * 4 + 1000 + 4800 && t < 16000 * 6 && (t / 3200) % 2 == 0;
        scene.in.assign(block, 0.0f);
        for (int i = 0; i < block; ++i) {
            scene.in[std::size_t(i)] = 0.5f * scene.refAt(scene.micAt + i - 1000);
            if (talking)
                scene.in[std::size_t(i)] += near[std::size_t(t + i)];
        }
        scene.out = scene.reducer.microphoneBlock(scene.in, scene.micAt);
        scene.micAt += block;
        if (talking) {
            nearIn += energy(scene.in);
            nearOut += energy(scene.out);
        }
        if (t >= 16000 * 6 + 1000 && t < 16000 * 6 + 1000 + 4800) {
            echoIn += energy(scene.in);
            echoOut += energy(scene.out);
        }
    }
    ASSERT_EQ(scene.reducer.seatings, 1);
    EXPECT_LT(decibels(nearIn, nearOut), 3.0);
    EXPECT_GT(decibels(echoIn, echoOut), 20.0);
}

namespace {
float sumOfSquares(float a, float b) {
    return 0.0f + a * a + b * b;
}

/// Two window values whose energy, summed in float as the reducer sums it, is exactly `target`.
std::pair<float, float> valuesWithEnergy(float target) {
    for (float a = std::sqrt(target / 2);; a = std::nextafter(a, 0.0f)) {
        float b = std::sqrt(target - a * a);
        for (int i = 0; i < 64; ++i, b = std::nextafter(b, 0.0f))
            if (sumOfSquares(a, b) == target)
                return {a, b};
    }
}
} // namespace

// A window energy of exactly 0.003 counts as a silent microphone: it passes through and the
// search waits (lastSearch stays); a louder window is searched. So does a window that the
// microphone has not filled yet: its energy and gain would be only part of the echo's.
TEST(PlaybackEchoReducer, ANearSilentMicrophoneWaitsForALouderWindow) {
    const auto [a, b] = valuesWithEnergy(0.003f);
    float louder = b;
    while (sumOfSquares(a, louder) <= 0.003f)
        louder = std::nextafter(louder, 1.0f);
    struct Case {
        float second;
        bool searches;
    };
    // The microphone's blocks come 2 s after the loudspeakers started, when they are no longer
    // turned down while no echo is placed.
    for (const Case c : {Case{b, false}, Case{louder, true}}) {
        EchoScene scene(EchoScene::noise(16000 * 3, 0.1f));
        scene.feedReferenceUpTo(36000);
        std::vector<float> quiet(block, 0.0f);
        quiet[0] = a; // window positions: (block - 1280) is a multiple of 4
        quiet[4] = c.second;
        // Silence before it, so the microphone fills the whole window.
        const std::vector<float> silence(block, 0.0f);
        for (int64_t at = 32000 - 1280 + block; at < 32000; at += block)
            ASSERT_EQ(scene.reducer.microphoneBlock(silence, at), silence);
        const int64_t before = scene.reducer.lastSearch;
        const auto out = scene.reducer.microphoneBlock(quiet, 32000);
        EXPECT_EQ(out, quiet);
        EXPECT_EQ(scene.reducer.lastSearch != before, c.searches) << c.second;
    }
    EchoScene scene(EchoScene::noise(16000 * 3, 0.1f));
    scene.feedReferenceUpTo(36000);
    const int64_t before = scene.reducer.lastSearch;
    const auto loud = EchoScene::noise(block, 0.3f, 3);
    EXPECT_EQ(scene.reducer.microphoneBlock(loud, 32000), loud);
    EXPECT_EQ(scene.reducer.lastSearch, before);
}

// Before any echo is placed, the first 1.5 s after the loudspeakers start are turned down by 30 dB
// (the echo could be anywhere); a microphone that hears no echo of them is let through after that.
TEST(PlaybackEchoReducer, TurnsTheMicrophoneDownUntilTheEchoIsPlaced) {
    EchoScene scene(EchoScene::noise(16000 * 3, 0.1f));
    const auto other = EchoScene::noise(16000 * 3, 0.05f, 31);
    double earlyIn = 0, earlyOut = 0, lateIn = 0, lateOut = 0;
    while (scene.micAt < 16000 * 2 + 8192) {
        scene.feedReferenceUpTo(scene.micAt + block + lead);
        scene.in.assign(other.begin() + scene.micAt - 8192,
                        other.begin() + scene.micAt - 8192 + block);
        scene.out = scene.reducer.microphoneBlock(scene.in, scene.micAt);
        // The loudspeakers started at 0.
        if (scene.micAt > 9000 && scene.micAt < 23000) {
            earlyIn += energy(scene.in);
            earlyOut += energy(scene.out);
        } else if (scene.micAt > 25000) {
            lateIn += energy(scene.in);
            lateOut += energy(scene.out);
        }
        scene.micAt += block;
    }
    EXPECT_FALSE(scene.reducer.adaptiveDelay);
    EXPECT_NEAR(10 * std::log10(earlyIn / earlyOut), -20 * std::log10(0.03), 0.1);
    EXPECT_EQ(lateIn, lateOut);
}

// Before the canceller is seated, the near end talking over the echo is not turned down with
// it: a voice well above the echo the search has placed comes through as the microphone hears
// it, while the blocks before and after it, which hold the echo alone, stay turned down.
TEST(PlaybackEchoReducer, LetsTheNearEndThroughBeforeTheEchoIsPlaced) {
    EchoScene scene(EchoScene::smooth(16000 * 2, 0.1f, 5));
    const auto near = EchoScene::smooth(16000 * 2, 0.2f, 6);
    // The loudspeakers start at 0 and the microphone at 8192 (0.51 s); the near end talks from
    // 0.65 s on, and the canceller is seated at 0.8 s.
    const int64_t talks = 10400, stops = 12800;
    double echoIn = 0, echoOut = 0, nearIn = 0, nearOut = 0;
    while (scene.micAt + block <= stops) {
        scene.feedReferenceUpTo(scene.micAt + block + lead);
        scene.in.assign(block, 0.0f);
        for (int i = 0; i < block; ++i) {
            const int64_t at = scene.micAt + i;
            scene.in[std::size_t(i)] = 0.5f * scene.refAt(at - 1000) +
                                       (at >= talks && at < stops ? near[std::size_t(at)] : 0.0f);
        }
        scene.out = scene.reducer.microphoneBlock(scene.in, scene.micAt);
        if (scene.micAt >= 9280 && scene.micAt + block <= talks) {
            echoIn += energy(scene.in);
            echoOut += energy(scene.out);
        } else if (scene.micAt >= talks + block && scene.micAt + block <= stops) {
            nearIn += energy(scene.in);
            nearOut += energy(scene.out);
        }
        scene.micAt += block;
    }
    ASSERT_TRUE(scene.reducer.lock);
    EXPECT_FALSE(scene.reducer.adaptiveDelay);
    EXPECT_GT(10 * std::log10(echoIn / echoOut), 25.0);
    EXPECT_LT(10 * std::log10(nearIn / nearOut), 1.0);
}

// The canceller is seated where the correlation over the last half second places the echo,
// 0.8 s after the loudspeakers start; while that half second holds the echo too faintly to place
// it (here a loud noise at the microphone from 0.2 s on), the canceller waits, turned down, for
// as long as the noise lasts and until 1.4 s at the most, and is then seated at the echo all the
// same.
TEST(PlaybackEchoReducer, WaitsToBeSeatedWhileTheLastHalfSecondHoldsTheEchoTooFaintly) {
    struct Case {
        int64_t noiseEnds;
        int64_t seatedAfter, seatedBy;
    };
    const Case cases[] = {{14400, 16000, 22400}, {40000, 22400, 22400 + 2 * block}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.noiseEnds);
        EchoScene scene(EchoScene::noise(16000 * 3, 0.1f));
        const auto loud = EchoScene::noise(16000 * 3, 1.0f, 41);
        // The microphone starts with the loudspeakers, so it holds the whole half second.
        scene.micAt = 0;
        std::optional<int64_t> seatedAt;
        while (scene.micAt < 16000 * 2) {
            scene.feedReferenceUpTo(scene.micAt + block + lead);
            scene.in.assign(block, 0.0f);
            for (int i = 0; i < block; ++i) {
                const int64_t at = scene.micAt + i;
                const bool noisy = at >= 3200 && at < c.noiseEnds;
                scene.in[std::size_t(i)] =
                    0.5f * scene.refAt(at - 1000) + (noisy ? loud[std::size_t(at)] : 0.0f);
            }
            scene.out = scene.reducer.microphoneBlock(scene.in, scene.micAt);
            if (!seatedAt && scene.reducer.adaptiveDelay)
                seatedAt = scene.micAt;
            scene.micAt += block;
        }
        ASSERT_TRUE(seatedAt);
        EXPECT_GE(*seatedAt, c.seatedAfter);
        EXPECT_LE(*seatedAt, c.seatedBy);
        ASSERT_TRUE(scene.reducer.adaptiveDelay);
        EXPECT_NEAR(*scene.reducer.adaptiveDelay, 1000 - seatLead, 8);
        EXPECT_EQ(scene.reducer.seatings, 1);
    }
}

// A block in which the microphone hears far less than the echo the lock expects (here a
// microphone block lost to silence) is not taken for what the echo usually is: the blocks after
// it, which hold the echo alone, stay turned down until the canceller is seated.
TEST(PlaybackEchoReducer, AMicrophoneFarQuieterThanTheEchoLeavesTheTurnDown) {
    EchoScene scene(EchoScene::smooth(16000 * 2, 0.1f, 5));
    // The loudspeakers start at 0 and the microphone at 8192 (0.51 s); the block at 0.7 s is
    // lost, and the canceller is seated at 0.8 s.
    const int64_t lost = 11232;
    double in = 0, out = 0;
    while (scene.micAt + block <= 12800) {
        scene.feedReferenceUpTo(scene.micAt + block + lead);
        scene.in.assign(block, 0.0f);
        if (scene.micAt != lost)
            for (int i = 0; i < block; ++i)
                scene.in[std::size_t(i)] = 0.5f * scene.refAt(scene.micAt + i - 1000);
        scene.out = scene.reducer.microphoneBlock(scene.in, scene.micAt);
        if (scene.micAt > lost + block) {
            in += energy(scene.in);
            out += energy(scene.out);
        }
        scene.micAt += block;
    }
    ASSERT_TRUE(scene.reducer.lock);
    EXPECT_FALSE(scene.reducer.adaptiveDelay);
    EXPECT_GT(10 * std::log10(in / out), 25.0);
}

TEST(PlaybackEchoReducer, WithoutACancellerTheSearchRunsAndBlocksPass) {
    EchoScene scene(EchoScene::noise(16000 * 2, 0.1f));
    scene.reducer = PlaybackEchoReducer(nullptr);
    bool unchanged = true;
    scene.run(16000, 1000, 0.5f, [&] { unchanged = unchanged && scene.out == scene.in; });
    EXPECT_TRUE(scene.reducer.lock);
    EXPECT_FALSE(scene.reducer.adaptiveDelay);
    EXPECT_TRUE(unchanged);
}

namespace {
/// A diffuse room: the echo is the reference through decaying noise from its first tap on
/// (RT60 `rt60` seconds), with no direct path, `delay` samples late, as loud as half of it.
std::vector<float> diffuseEcho(const std::vector<float>& ref, int delay, double rt60,
                               unsigned seed) {
    const std::size_t taps = std::size_t(16000 * rt60);
    std::vector<float> room(taps);
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    double energy = 0;
    for (std::size_t n = 0; n < taps; ++n) {
        room[n] = normal(random) * float(std::exp(-6.9 * double(n) / double(taps)));
        energy += double(room[n]) * room[n];
    }
    for (float& tap : room)
        tap *= float(0.5 / std::sqrt(energy));
    std::vector<float> echo(ref.size(), 0.0f);
    for (std::size_t i = std::size_t(delay); i < ref.size(); ++i) {
        double sum = 0;
        const std::size_t last = std::min(taps, i - std::size_t(delay) + 1);
        for (std::size_t n = 0; n < last; ++n)
            sum += double(room[n]) * ref[i - std::size_t(delay) - n];
        echo[i] = float(sum);
    }
    return echo;
}
// Noise through a resonance at 300 Hz, whose samples correlate over a few milliseconds as voiced
// speech does.
std::vector<float> resonantNoise(std::size_t count, unsigned seed) {
    auto raw = EchoScene::noise(count, 0.1f, seed);
    const float r = 0.99f;
    const float c = 2 * r * std::cos(2 * 3.14159265f * 300 / 16000);
    float y1 = 0, y2 = 0;
    for (float& v : raw) {
        const float y = c * y1 - r * r * y2 + v;
        y2 = y1;
        y1 = y;
        v = y * 0.03f;
    }
    return raw;
}

} // namespace

// In a diffuse room the strongest correlation lies somewhere in the first tens of milliseconds
// of the response; the canceller is seated before the echo's onset all the same, so its filter
// holds the whole start of the echo and removes most of it.
TEST(PlaybackEchoReducer, SeatsTheCancellerBeforeADiffuseEchoBegins) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        EchoScene scene(resonantNoise(16000 * 8, seed + 10));
        const int delay = 1600;
        const std::vector<float> echo = diffuseEcho(scene.ref, delay, 0.15, seed);
        double in = 0, out = 0;
        for (int64_t done = 0; done < 16000 * 7; done += block) {
            scene.feedReferenceUpTo(scene.micAt + block + lead);
            scene.in.assign(block, 0.0f);
            for (int i = 0; i < block; ++i) {
                const int64_t at = scene.micAt + i;
                scene.in[std::size_t(i)] = at < int64_t(echo.size()) ? echo[std::size_t(at)] : 0;
            }
            scene.out = scene.reducer.microphoneBlock(scene.in, scene.micAt);
            scene.micAt += block;
            if (done >= 16000 * 4) {
                in += energy(scene.in);
                out += energy(scene.out);
            }
        }
        ASSERT_TRUE(scene.reducer.lock);
        ASSERT_TRUE(scene.reducer.adaptiveDelay);
        // Seated before the echo begins, so the filter holds its start, and not so early that
        // the filter spends its length before the echo.
        EXPECT_LE(*scene.reducer.adaptiveDelay, delay);
        EXPECT_GE(*scene.reducer.adaptiveDelay, delay - 1000);
        EXPECT_GT(10 * std::log10(in / out), 40.0);
    }
}

// A young filter can hold one strong block of taps at its very start wherever it is seated; a
// canceller seated within a few milliseconds before a diffuse echo's onset is not taken for one
// seated too late and moved 40 ms earlier for it. Rooms in which the filter first learned such a
// block.
TEST(PlaybackEchoReducer, ASeatJustBeforeADiffuseEchoStaysWhereTheSearchPlacedIt) {
    struct Case {
        double rt60;
        unsigned seed;
    };
    for (const Case& c : {Case{0.15, 14}, Case{0.15, 22}, Case{0.3, 13}, Case{0.3, 14}}) {
        SCOPED_TRACE(c.seed);
        EchoScene scene(resonantNoise(16000 * 3, c.seed + 10));
        const int delay = 1600;
        const std::vector<float> echo = diffuseEcho(scene.ref, delay, c.rt60, c.seed);
        // The microphone starts with the loudspeakers, so the seat is placed over half a second.
        scene.micAt = 0;
        std::optional<int> seat;
        while (!seat && scene.micAt < 16000 * 2) {
            scene.feedReferenceUpTo(scene.micAt + block + lead);
            scene.in.assign(echo.begin() + scene.micAt, echo.begin() + scene.micAt + block);
            // A faint hiss at the microphone (-50 dBFS), drawn sample by sample.
            for (int i = 0; i < block; ++i)
                scene.in[std::size_t(i)] +=
                    EchoScene::noise(1, 0.003f, unsigned(scene.micAt + i))[0];
            scene.out = scene.reducer.microphoneBlock(scene.in, scene.micAt);
            seat = scene.reducer.adaptiveDelay;
            scene.micAt += block;
        }
        ASSERT_TRUE(seat);
        EXPECT_LE(*seat, delay);
        EXPECT_GE(*seat, delay - 320);
        EXPECT_EQ(scene.reducer.seatings, 1);
    }
}

// From the moment an echo moves, before and after the seat follows it, the echo stays down: the
// frames of the room the canceller no longer finds go down at once, it learns again at the new
// seat from what the microphone heard since it lost the echo, and until it cancels well again
// what it leaves goes down as well. A diffuse room, 40 ms later and earlier.
TEST(PlaybackEchoReducer, KeepsAnEchoThatMovesDownFromTheMomentItMoves) {
    for (const int moved : {1640, 360}) {
        SCOPED_TRACE(moved);
        EchoScene scene(resonantNoise(16000 * 5, 53));
        const std::vector<float> before = diffuseEcho(scene.ref, 1000, 0.15, 54);
        const std::vector<float> after = diffuseEcho(scene.ref, moved, 0.15, 54);
        const int64_t movedAt = 16000 * 3;
        double in = 0, out = 0;
        for (int64_t done = 0; done < 16000 * 4; done += block) {
            scene.feedReferenceUpTo(scene.micAt + block + lead);
            scene.in.assign(block, 0.0f);
            for (int i = 0; i < block; ++i) {
                const int64_t at = scene.micAt + i;
                scene.in[std::size_t(i)] = (at < movedAt ? before : after)[std::size_t(at)];
            }
            scene.out = scene.reducer.microphoneBlock(scene.in, scene.micAt);
            scene.micAt += block;
            if (scene.micAt > movedAt && scene.micAt <= movedAt + 8000) {
                in += energy(scene.in);
                out += energy(scene.out);
            }
        }
        ASSERT_TRUE(scene.reducer.adaptiveDelay);
        EXPECT_EQ(scene.reducer.moves, 1);
        EXPECT_EQ(scene.reducer.seatings, 1);
        // Over the half second from the move (without learning again and turning down while
        // the filter finds the echo again, 16-18 dB; with neither rule for lost frames, 10-15).
        EXPECT_GT(10 * std::log10(in / out), 21.0);
    }
}

// Until the seat has followed an echo that jumped, the canceller takes out nothing of it: from the
// first match that surely finds it elsewhere (after 40 ms of it) until the output holds only
// frames cancelled at the new seat, the output goes down. Over the first 0.15 s and the first
// 60 ms after the jump (with the output's delay), a direct and a diffuse room, 40 ms later and
// earlier (with the output left as it was, 13.5-19.4 dB over the 0.15 s).
TEST(PlaybackEchoReducer, TurnsAJumpedEchoDownUntilTheSeatHasFollowedIt) {
    for (const int moved : {1640, 360}) {
        for (const bool diffuse : {false, true}) {
            SCOPED_TRACE(testing::Message() << moved << (diffuse ? " diffuse" : " direct"));
            EchoScene scene(diffuse ? resonantNoise(16000 * 5, 53)
                                    : EchoScene::noise(16000 * 5, 0.1f, 7));
            const std::vector<float> before = diffuseEcho(scene.ref, 1000, 0.15, 54);
            const std::vector<float> after = diffuseEcho(scene.ref, moved, 0.15, 54);
            const int64_t movedAt = 16000 * 3;
            double in = 0, out = 0, firstIn = 0, firstOut = 0;
            std::optional<int> seated;
            scene.runHeard(
                16000 * 4,
                [&](int64_t at) {
                    if (diffuse)
                        return (at < movedAt ? before : after)[std::size_t(at)];
                    return 0.5f * scene.refAt(at - (at < movedAt ? 1000 : moved));
                },
                [&] {
                    if (scene.micAt <= movedAt)
                        seated = scene.reducer.adaptiveDelay;
                    if (scene.micAt > movedAt && scene.micAt <= movedAt + 2400 + 256) {
                        in += energy(scene.in);
                        out += energy(scene.out);
                    }
                    if (scene.micAt > movedAt && scene.micAt <= movedAt + 960 + 256) {
                        firstIn += energy(scene.in);
                        firstOut += energy(scene.out);
                    }
                });
            ASSERT_TRUE(seated);
            EXPECT_EQ(scene.reducer.moves, 1);
            EXPECT_EQ(scene.reducer.adaptiveDelay, *seated + moved - 1000);
            EXPECT_GT(10 * std::log10(in / out), 25.0);
            // Over the first 60 ms after the jump (first matched after 50 ms, 31.8-32.2 dB in
            // the direct room).
            EXPECT_GT(10 * std::log10(firstIn / firstOut), 33.5);
        }
    }
}

// Sound that resembles itself 40 ms apart (here noise with two echoes of its own 40 and 80 ms
// later, which correlates with itself 40 ms apart at 0.56), as speech through a reverberant room
// can: when its echo moves 40 ms, where the room was still matches at more than half of where it
// went. The seat moves with it all the same, keeping what was learned (with a move taken only
// where the room was matches at no more than half, the canceller was seated afresh).
TEST(PlaybackEchoReducer, FollowsAMovedEchoThatResemblesItselfWhereItWas) {
    const auto raw = EchoScene::smooth(16000 * 5 + 1280, 0.06f, 71);
    std::vector<float> far(16000 * 5);
    for (std::size_t i = 0; i < far.size(); ++i)
        far[i] = raw[i + 1280] + 0.6f * raw[i + 640] + 0.6f * raw[i];
    EchoScene scene(far);
    const int64_t movedAt = 16000 * 3;
    scene.runHeard(16000 * 4, [&](int64_t at) {
        return 0.5f * scene.refAt(at - (at < movedAt ? 1000 : 1640));
    });
    EXPECT_EQ(scene.reducer.seatings, 1);
    EXPECT_EQ(scene.reducer.moves, 1);
    EXPECT_EQ(scene.reducer.adaptiveDelay, 1640 - seatLead);
}

// Sound that does not resemble itself 25 ms apart can still seem to have moved there: here for
// 0.1 s the microphone also hears the reference 25 ms later, and louder than the echo, so that the
// room matches there surely while where it is matches at 0.55 of that. What the room matches where
// it is cannot come from the sound resembling itself: the seat stays (taking a match with the
// room where it was at up to 0.6 of where it seemed to go, the seat moved).
TEST(PlaybackEchoReducer, ASureMatchElsewhereWhileTheRoomStillMatchesLeavesTheSeat) {
    EchoScene scene(EchoScene::smooth(16000 * 5, 0.1f, 63));
    const int64_t from = 16000 * 3, to = from + 1600;
    scene.runHeard(16000 * 4, [&](int64_t at) {
        return 0.5f * scene.refAt(at - 1000) +
               (at >= from && at < to ? 0.9f * scene.refAt(at - 1400) : 0.0f);
    });
    EXPECT_EQ(scene.reducer.moves, 0);
    EXPECT_EQ(scene.reducer.seatings, 1);
    EXPECT_EQ(scene.reducer.adaptiveDelay, 1000 - seatLead);
}

// A near end that starts talking over the echo can resemble it elsewhere in its low frequencies,
// where most of its energy lies, as a voice can another's with the same pitch: here for 0.2 s the
// microphone also hears, 17 dB over the echo, the reference's low frequencies (under 500 Hz) 15 ms
// later. The room matches there surely (0.69) and where it is not at all; differenced, it matches
// there at 0.12 and where it is at 0.74, and the seat stays (without that test, the seat moved
// there and back: two moves).
TEST(PlaybackEchoReducer, ANearEndResemblingTheEchoElsewhereInItsLowFrequenciesLeavesTheSeat) {
    // (Noise averaged over 32 samples, twice.)
    const auto raw = EchoScene::noise(16000 * 5 + 64, 0.3f, 91);
    const auto high = EchoScene::noise(16000 * 5, 0.01f, 92);
    std::vector<float> once(16000 * 5 + 32), low(16000 * 5), far(16000 * 5);
    for (std::size_t i = 0; i < once.size(); ++i)
        for (std::size_t k = 0; k < 32; ++k)
            once[i] += raw[i + k] / 32;
    for (std::size_t i = 0; i < far.size(); ++i) {
        for (std::size_t k = 0; k < 32; ++k)
            low[i] += once[i + k] / 32;
        far[i] = low[i] + high[i];
    }
    EchoScene scene(far);
    const int64_t from = 16000 * 3, to = from + 3200;
    std::optional<int> seated;
    scene.runHeard(
        16000 * 4,
        [&](int64_t at) {
            // (Swelling and fading 30 times a second, as a voice does, which the canceller cannot
            // learn as the echo's.)
            const float swell = 1.0f + 0.9f * float(std::sin(2 * 3.14159265 * double(at) / 533));
            const float near =
                at >= from && at < to ? 3.0f * swell * low[std::size_t(at - 1240)] : 0.0f;
            return 0.5f * scene.refAt(at - 1000) + near;
        },
        [&] {
            if (scene.micAt <= from)
                seated = scene.reducer.adaptiveDelay;
        });
    ASSERT_TRUE(seated);
    EXPECT_EQ(scene.reducer.moves, 0);
    EXPECT_EQ(scene.reducer.seatings, 1);
    EXPECT_EQ(scene.reducer.adaptiveDelay, seated);
}

// A near end talking over the echo can make the canceller's taps seem to match the microphone
// elsewhere for a moment: here for 0.1 s the room seems 25 ms later, under loud noise, so that
// the match is not sure of itself. The seat waits for the next match to find the room there
// too, and stays where the echo is; a room that does move is followed (see above).
TEST(PlaybackEchoReducer, AMomentaryUnsureMatchElsewhereLeavesTheSeat) {
    // Noise 3 dB and 4 dB above the echo (with less, the match is sure and the seat moves).
    for (const float level : {0.07f, 0.08f}) {
        SCOPED_TRACE(level);
        EchoScene scene(EchoScene::smooth(16000 * 5, 0.1f, 61));
        const auto near = EchoScene::noise(16000 * 5, level, 62);
        const int64_t from = 16000 * 3, to = from + 1600;
        for (int64_t done = 0; done < 16000 * 4; done += block) {
            scene.feedReferenceUpTo(scene.micAt + block + lead);
            scene.in.assign(block, 0.0f);
            for (int i = 0; i < block; ++i) {
                const int64_t at = scene.micAt + i;
                scene.in[std::size_t(i)] =
                    at >= from && at < to ? 0.5f * scene.refAt(at - 1400) + near[std::size_t(at)]
                                          : 0.5f * scene.refAt(at - 1000);
            }
            scene.out = scene.reducer.microphoneBlock(scene.in, scene.micAt);
            scene.micAt += block;
        }
        EXPECT_EQ(scene.reducer.moves, 0);
        EXPECT_EQ(scene.reducer.adaptiveDelay, 1000 - seatLead);
    }
}

// A near end talking over the echo leaves the canceller taking little out, so that the room is
// matched again and again; here it matches where the seat holds it until the echo jumps 25 ms
// later under the same talk, and there at under 0.6. Having just matched in place, that match
// elsewhere is taken: the seat follows within 0.3 s of the jump (taking only a match sure of
// itself or confirmed by the next, with the matches slowed to every 0.5 s after three that
// found the room in place, it followed 0.8 s and 1.8 s after it).
TEST(PlaybackEchoReducer, AJumpDuringDoubleTalkIsFollowedAfterMatchesInPlace) {
    // Noise 3 dB and 4 dB above the echo.
    for (const float level : {0.07f, 0.08f}) {
        SCOPED_TRACE(level);
        EchoScene scene(EchoScene::smooth(16000 * 6, 0.1f, 81));
        const auto near = EchoScene::noise(16000 * 6, level, 82);
        const int64_t talkFrom = 16000 * 2, jumpAt = 16000 * 3;
        int64_t movedAt = 0;
        for (int64_t done = 0; done < 16000 * 5; done += block) {
            scene.feedReferenceUpTo(scene.micAt + block + lead);
            scene.in.assign(block, 0.0f);
            for (int i = 0; i < block; ++i) {
                const int64_t at = scene.micAt + i;
                scene.in[std::size_t(i)] = 0.5f * scene.refAt(at - (at < jumpAt ? 1000 : 1400)) +
                                           (at >= talkFrom ? near[std::size_t(at)] : 0.0f);
            }
            scene.out = scene.reducer.microphoneBlock(scene.in, scene.micAt);
            scene.micAt += block;
            if (!movedAt && scene.reducer.moves > 0)
                movedAt = scene.micAt;
        }
        EXPECT_EQ(scene.reducer.seatings, 1);
        EXPECT_EQ(scene.reducer.moves, 1);
        EXPECT_EQ(scene.reducer.adaptiveDelay, 1400 - seatLead);
        ASSERT_GT(movedAt, jumpAt);
        EXPECT_LT(movedAt - jumpAt, 8000); // within half a second
    }
}
