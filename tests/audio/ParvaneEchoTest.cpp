#include "audio/ParvaneEcho.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {
struct State {
    void* state = parvane_echo_create();
    ~State() { parvane_echo_destroy(state); }
};

std::vector<float> noise(std::size_t count, float level, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0.0f, level);
    std::vector<float> samples(count);
    for (float& s : samples)
        s = normal(random);
    return samples;
}

// What a microphone hears of `far` played back: half of it, 800 samples (50 ms) late.
std::vector<float> echoOf(const std::vector<float>& far) {
    std::vector<float> mic(far.size(), 0.0f);
    for (std::size_t i = 800; i < far.size(); ++i)
        mic[i] = 0.5f * far[i - 800];
    return mic;
}

std::vector<float> process(void* state, const std::vector<float>& mic,
                           const std::vector<float>& ref) {
    std::vector<float> out(mic.size(), -9.0f);
    parvane_echo_process(state, mic.data(), ref.data(), out.data(), int64_t(mic.size()));
    return out;
}

double energy(const float* data, std::size_t count) {
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += double(data[i]) * data[i];
    return sum;
}
} // namespace

TEST(ParvaneEcho, CreatesAndDestroysAndAcceptsNull) {
    State s;
    ASSERT_NE(s.state, nullptr);
    parvane_echo_reset(nullptr);
    parvane_echo_destroy(nullptr);
}

TEST(ParvaneEcho, NullStateCopiesTheMicrophoneWithoutDelay) {
    const std::vector<float> mic = {0.1f, -0.2f, 1.5f, NAN};
    const std::vector<float> ref(4, 0.3f);
    const auto out = process(nullptr, mic, ref);
    EXPECT_EQ(out[0], 0.1f);
    EXPECT_EQ(out[1], -0.2f);
    EXPECT_EQ(out[2], 1.5f);
    EXPECT_TRUE(std::isnan(out[3]));
}

TEST(ParvaneEcho, CountZeroWritesNothing) {
    State s;
    float out = 7.0f;
    const float in = 0.5f;
    parvane_echo_process(s.state, &in, &in, &out, 0);
    EXPECT_EQ(out, 7.0f);
}

// The output lags by one 160-sample frame and the first 160 samples are silence whatever the
// input; blocks of any length (ten blocks of 16 fill exactly one frame) give the very output of
// one long block, so a partly filled frame carries over to the next call.
TEST(ParvaneEcho, OutputLagsOneFrameWhateverTheBlockLengths) {
    auto mic = noise(3200, 0.3f, 1);
    const auto ref = noise(3200, 0.1f, 2);
    // Values out of range and non-finite ones among it, wherever they fall in a block.
    for (std::size_t i = 401; i < mic.size(); i += 397)
        mic[i] = i % 2 ? std::numeric_limits<float>::infinity() : -1.7f;
    mic[2000] = std::numeric_limits<float>::quiet_NaN();
    State whole;
    const auto expected = process(whole.state, mic, ref);
    for (std::size_t i = 0; i < 160; ++i)
        ASSERT_EQ(expected[i], 0.0f) << i;
    EXPECT_GT(energy(expected.data() + 160, expected.size() - 160), 0.0);

    for (std::size_t length :
         {std::size_t(1), std::size_t(16), std::size_t(7), std::size_t(160), std::size_t(333)}) {
        State pieces;
        std::vector<float> out(mic.size());
        for (std::size_t at = 0; at < mic.size(); at += length) {
            const std::size_t n = std::min(length, mic.size() - at);
            parvane_echo_process(pieces.state, mic.data() + at, ref.data() + at, out.data() + at,
                                 int64_t(n));
        }
        EXPECT_EQ(out, expected) << "blocks of " << length;
    }
}

// After a reset the state behaves like a new one: silence for 160 samples, and a partial frame
// from before the reset is dropped (the next frame starts at the next sample).
TEST(ParvaneEcho, ResetDropsThePartialFrameAndStartsSilent) {
    const auto mic = noise(1600, 0.3f, 3);
    const auto ref = noise(1600, 0.1f, 4);
    State fresh;
    const auto expected = process(fresh.state, mic, ref);
    State reset;
    process(reset.state, noise(100, 0.3f, 5), noise(100, 0.1f, 6));
    parvane_echo_reset(reset.state);
    EXPECT_EQ(process(reset.state, mic, ref), expected);
}

// The float-to-16-bit conversion is observed through the frame that comes back: with no
// reference and the suppressor off-path, large values must not wrap and non-finite values must
// become silence. Feeding NaN and infinities must not poison later frames.
TEST(ParvaneEcho, NonFiniteAndOutOfRangeInputStaysBounded) {
    State s;
    std::vector<float> mic(1600);
    for (std::size_t i = 0; i < mic.size(); ++i)
        mic[i] = (i % 4 == 0)   ? std::numeric_limits<float>::quiet_NaN()
                 : (i % 4 == 1) ? std::numeric_limits<float>::infinity()
                 : (i % 4 == 2) ? 1.5f
                                : -2.0f;
    const auto out = process(s.state, mic, mic);
    for (float sample : out) {
        ASSERT_TRUE(std::isfinite(sample));
        ASSERT_GE(sample, -1.0f);
        ASSERT_LE(sample, 32767.0f / 32768.0f);
    }
    const auto later = process(s.state, noise(3200, 0.1f, 5), std::vector<float>(3200, 0.0f));
    for (float sample : later)
        ASSERT_TRUE(std::isfinite(sample));
}

// What the canceller is for: a microphone that hears only the reference (delayed by less than
// the filter length) is reduced by far more than 10 dB once it has converged.
TEST(ParvaneEcho, CancelsAnEchoWithinTheFilterLength) {
    State s;
    const std::size_t total = 16000 * 6;
    const auto far = noise(total, 0.1f, 6);
    const std::vector<float> mic = echoOf(far);
    std::vector<float> out(total);
    for (std::size_t at = 0; at < total; at += 320)
        parvane_echo_process(s.state, mic.data() + at, far.data() + at, out.data() + at, 320);
    const std::size_t tail = 16000 * 2;
    const double before = energy(mic.data() + total - tail, tail);
    const double after = energy(out.data() + total - tail, tail);
    EXPECT_LT(10 * std::log10(after / before), -10.0);
}

// Frozen, the canceller neither cancels nor learns. The far end pauses from 4 to 6 s; frozen
// from 4.3 s (its filter then holds only the silent reference), it hears another signal
// through another path, with that signal as its reference, and passes it (one frame late,
// through the noise suppressor only). Thawed at 6 s, it cancels the far end's echo at once with
// what it had learned before: it learned nothing of the other path.
TEST(ParvaneEcho, FrozenItNeitherCancelsNorLearns) {
    State s;
    const std::size_t second = 16000, total = second * 8;
    auto far = noise(total, 0.1f, 7);
    std::fill(far.begin() + second * 4, far.begin() + second * 6, 0.0f);
    const auto other = noise(total, 0.1f, 8);
    std::vector<float> mic = echoOf(far);
    std::vector<float> ref = far;
    const std::size_t freezes = second * 4 + 4800, thaws = second * 6;
    for (std::size_t i = freezes; i < thaws; ++i) {
        mic[i] += 0.5f * other[i - 300];
        ref[i] = other[i];
    }
    std::vector<float> out(total);
    for (std::size_t at = 0; at < total; at += 160) {
        parvane_echo_freeze(s.state, at >= freezes && at < thaws);
        parvane_echo_process(s.state, mic.data() + at, ref.data() + at, out.data() + at, 160);
    }
    const auto erle = [&](std::size_t from, std::size_t to) {
        return 10 * std::log10(energy(mic.data() + from - 160, to - from) /
                               energy(out.data() + from, to - from));
    };
    EXPECT_LT(erle(freezes + 1600, thaws), 3.0);
    EXPECT_GT(erle(thaws + 800 + 160, thaws + 800 + 3360), 20.0);
    parvane_echo_freeze(nullptr, 1);
}

// A canceller that was just created or reset goes over what it heard in its first frames once
// more, so it cancels well within the first second rather than after it; and a replay leaves
// the frame lag and the output of a silent microphone as they are.
TEST(ParvaneEcho, LearnsFastAfterAReset) {
    State s;
    const std::size_t total = 16000 * 3;
    const auto far = noise(total, 0.1f, 9);
    const std::vector<float> mic = echoOf(far);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<float> out(total);
        for (std::size_t at = 0; at < total; at += 160)
            parvane_echo_process(s.state, mic.data() + at, far.data() + at, out.data() + at, 160);
        // 0.7 to 1 s after the start.
        const std::size_t from = 11200, to = 16000;
        const double erle = 10 * std::log10(energy(mic.data() + from - 160, to - from) /
                                            energy(out.data() + from, to - from));
        EXPECT_GT(erle, 30.0);
        parvane_echo_reset(s.state);
    }
}

TEST(ParvaneEcho, ConvertsSamplesTo16BitByClippingAndRoundingToEven) {
    struct Case {
        float in;
        int16_t out;
    };
    const Case cases[] = {
        {1.5f, 32767},
        {-2.0f, -32768},
        {0.5f, 16384},
        {1.0f, 32767},
        {-1.0f, -32768},
        {0.0f, 0},
        {1.5f / 32768, 2},
        {2.5f / 32768, 2}, // ties go to the even neighbour
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 0},
        {-std::numeric_limits<float>::infinity(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parvane_echo_sample(c.in), c.out) << c.in;
}

namespace {

/// What the microphone heard and what a canceller made of it, in `seconds` of a noise far end
/// whose echo moves at 3 s (a device re-buffered): from then on the microphone hears it 150 ms
/// later and half as loud, not in the room the canceller learned.
struct MovedRoom {
    std::vector<float> mic, out;
};
MovedRoom roomThatMovesAt3s(std::size_t seconds, unsigned seed) {
    State s;
    const std::size_t second = 16000;
    const auto far = noise(second * seconds, 0.1f, seed);
    std::vector<float> mic = echoOf(far);
    for (std::size_t i = second * 3; i < mic.size(); ++i)
        mic[i] = 0.5f * far[i - 2400];
    std::vector<float> out(mic.size());
    for (std::size_t at = 0; at < mic.size(); at += 160)
        parvane_echo_process(s.state, mic.data() + at, far.data() + at, out.data() + at, 160);
    return {std::move(mic), std::move(out)};
}

} // namespace

// A canceller that learned a room and then hears the echo from elsewhere (a device re-buffered)
// subtracts an echo that is not there; it leaves such frames as they are rather than louder.
TEST(ParvaneEcho, NeverMakesTheMicrophoneLouder) {
    const std::size_t second = 16000;
    const auto [mic, out] = roomThatMovesAt3s(5, 11);
    for (std::size_t at = second * 3; at + 640 <= mic.size(); at += 320)
        ASSERT_LE(energy(out.data() + at + 320, 320), 1.01 * energy(mic.data() + at, 640)) << at;
}

// When the echo moves away from the room the canceller learned (a device re-buffered), the frames
// the canceller would make louder hold the echo whole: until it has learned again, or the reducer
// has moved its seat, they go down by 14 dB or more rather than passing as the microphone heard
// them.
TEST(ParvaneEcho, TurnsDownTheEchoOfARoomThatMoved) {
    const std::size_t second = 16000;
    const auto [mic, out] = roomThatMovesAt3s(4, 16);
    // The 0.2 s after the move (the output lags 256 samples).
    const std::size_t from = second * 3 + 320, length = 3200;
    const double moved = 10 * std::log10(energy(mic.data() + from, length) /
                                         energy(out.data() + from + 256, length));
    EXPECT_GT(moved, 10.0);
}

// A reset canceller that first learns from what the microphone heard before cancels the echo with
// its filter from its first frames on (rather than leaving it all to the suppressor).
TEST(ParvaneEcho, LearnsFromWhatWasHeardBefore) {
    const std::size_t second = 16000;
    const auto far = noise(second * 2, 0.1f, 12);
    const std::vector<float> mic = echoOf(far);
    struct Case {
        const char* name;
        bool learns;
    };
    for (const Case c : {Case{"learning first", true}, Case{"not learning", false}}) {
        SCOPED_TRACE(c.name);
        State s;
        if (c.learns)
            parvane_echo_learn(s.state, mic.data(), far.data(), int64_t(second));
        // Four frames.
        std::vector<float> out(640);
        parvane_echo_process(s.state, mic.data() + second, far.data() + second, out.data(), 640);
        const double leftover = 10 * std::log10(parvane_echo_leftover(s.state));
        if (c.learns)
            EXPECT_LT(leftover, -10.0);
        else
            EXPECT_GT(leftover, -3.0);
    }
}

// Once the canceller takes out nearly all of a frame, what is left is the echo's residue (here
// mostly the room's tail, which it learns last) and goes down further; a near end talking over
// the echo is not taken down with it.
TEST(ParvaneEcho, TakesTheResidueOfTheEchoDownButNotTheNearEnd) {
    State s;
    const std::size_t second = 16000;
    const auto far = noise(second * 5, 0.1f, 13);
    // Half of the far end 800 samples late, and a tail that dies away 60 dB over 0.3 s.
    auto tail = noise(4000, 1.0f, 15);
    double tailEnergy = 0;
    for (std::size_t n = 0; n < tail.size(); ++n) {
        tail[n] *= float(std::exp(-6.9 * double(n) / 4800));
        tailEnergy += double(tail[n]) * tail[n];
    }
    for (float& tap : tail)
        tap *= float(0.3 / std::sqrt(tailEnergy));
    std::vector<float> mic(far.size(), 0.0f);
    for (std::size_t i = 800 + tail.size(); i < far.size(); ++i) {
        double value = 0.5 * far[i - 800];
        for (std::size_t n = 0; n < tail.size(); ++n)
            value += tail[n] * far[i - 800 - n];
        mic[i] = float(value);
    }
    const auto near = noise(second * 5, 0.1f, 14);
    for (std::size_t i = second * 4; i < mic.size(); ++i)
        mic[i] += near[i];
    std::vector<float> out(mic.size());
    for (std::size_t at = 0; at < mic.size(); at += 160)
        parvane_echo_process(s.state, mic.data() + at, far.data() + at, out.data() + at, 160);
    // The echo alone, from 3 to 4 s; the near end over it, from 4.2 to 5 s (the output lags
    // 320 samples).
    const double echoIn = energy(mic.data() + second * 3, second);
    const double echoOut = energy(out.data() + second * 3 + 320, second);
    EXPECT_GT(10 * std::log10(echoIn / echoOut), 38.0);
    const std::size_t from = second * 4 + 3200, length = second - 3200 - 320;
    const double nearIn = energy(near.data() + from, length);
    const double nearOut = energy(out.data() + from + 320, length);
    EXPECT_LT(std::fabs(10 * std::log10(nearIn / nearOut)), 1.5);
}

// A far end whose sound partly repeats itself (a hum under noise) correlates with itself where the
// echo moved to: a canceller holding the old room then leaves the frames about as loud as the
// microphone heard them, never louder by a third. It has lost the echo all the same: it cancelled
// well until then, and the microphone is no louder than its echo estimate. Such frames go down
// by 26 dB. A near end who starts talking over the echo at the same moment also leaves most of
// the frames, but the microphone is then far louder than the echo estimate: he is let through.
TEST(ParvaneEcho, TurnsDownTheEchoItLostThoughNotLouder) {
    const std::size_t second = 16000;
    struct Case {
        const char* name;
        std::size_t movedTo; // samples late from 3 s on (800 before)
        float nearLevel;     // of a near end talking from 3 s on
        double least, most;  // dB the 0.1 s after 3 s go down by
    };
    for (const Case c : {Case{"moved 40 ms later", 1440, 0.0f, 20.0, 99.0},
                         Case{"a near end starts talking", 800, 0.2f, -1.0, 3.0}}) {
        SCOPED_TRACE(c.name);
        State s;
        auto far = noise(second * 4, 0.07f, 21);
        // 100 Hz: the echo moved by four of its periods lines up with it.
        for (std::size_t i = 0; i < far.size(); ++i)
            far[i] += 0.1f * float(std::sin(2 * M_PI * 100.0 * double(i) / second));
        const auto near = noise(far.size(), c.nearLevel, 22);
        std::vector<float> mic(far.size(), 0.0f);
        for (std::size_t i = 800; i < mic.size(); ++i)
            mic[i] = i < second * 3 ? 0.5f * far[i - 800] : 0.5f * far[i - c.movedTo] + near[i];
        std::vector<float> out(mic.size());
        for (std::size_t at = 0; at < mic.size(); at += 160)
            parvane_echo_process(s.state, mic.data() + at, far.data() + at, out.data() + at, 160);
        // From the second frame after 3 s (the output lags 256 samples).
        const std::size_t from = second * 3 + 160, length = 1600;
        const double down = 10 * std::log10(energy(mic.data() + from, length) /
                                            energy(out.data() + from + 256, length));
        EXPECT_GT(down, c.least);
        EXPECT_LT(down, c.most);
    }
}

// Over music, a near end who starts talking only about 3 dB louder than the echo leaves as much of
// the frames as an echo that moved, and the microphone is no louder than its echo estimate
// allows. But he talks in bands of his own: the microphone holds the echo estimate in the bands
// the music fills, which it would not if the echo had moved. He is let through from his first
// frame (taken for an echo that moved, his first 0.1 s went down by 10 dB).
TEST(ParvaneEcho, LetsANearEndThroughWhoStartsOverMusicInBandsOfHisOwn) {
    const std::size_t second = 16000;
    State s;
    // A chord of four notes, each swelling and fading on its own, over a faint noise.
    auto far = noise(second * 4, 0.005f, 41);
    const double notes[] = {220.0, 277.2, 329.6, 440.0};
    for (std::size_t i = 0; i < far.size(); ++i) {
        const double t = double(i) / second;
        for (int n = 0; n < 4; ++n)
            far[i] += float(0.06 * (1.2 + std::sin(2 * M_PI * (0.7 + 0.3 * n) * t + n)) *
                            std::sin(2 * M_PI * notes[n] * t));
    }
    // From 3 s on, a hiss (a noise less the sample before, so that its power rises with
    // frequency) 3.3 dB louder than the echo.
    auto near = noise(far.size(), 1.0f, 42);
    for (std::size_t i = near.size() - 1; i > 0; --i)
        near[i] -= near[i - 1];
    std::vector<float> mic(far.size(), 0.0f);
    for (std::size_t i = 800; i < mic.size(); ++i)
        mic[i] = 0.5f * far[i - 800];
    const std::size_t from = second * 3, length = second / 10;
    const double echo = energy(mic.data() + from, length),
                 hiss = energy(near.data() + from, length);
    const float level = float(std::sqrt(std::pow(10.0, 0.33) * echo / hiss));
    for (std::size_t i = 0; i < near.size(); ++i)
        near[i] = i < from ? 0.0f : near[i] * level;
    for (std::size_t i = from; i < mic.size(); ++i)
        mic[i] += near[i];
    std::vector<float> out(mic.size());
    for (std::size_t at = 0; at < mic.size(); at += 160)
        parvane_echo_process(s.state, mic.data() + at, far.data() + at, out.data() + at, 160);
    // His first 0.1 s (the output lags 256 samples).
    const double down = 10 * std::log10(energy(near.data() + from, length) /
                                        energy(out.data() + from + 256, length));
    EXPECT_LT(std::fabs(down), 2.0);
}

// After the reducer moved the seat with the echo, the frames the canceller leaves much of go down
// while it finds the echo again, for at most 0.3 s. A near end who talks over the echo from the
// move on keeps it from ever leaving as little as before; past those 0.3 s he is let through, but
// for what the noise suppressor takes of a near end as steady as noise (2.5 dB; with the rule
// going on for a second, the 0.4 s after them went down by 28 dB).
TEST(ParvaneEcho, LetsANearEndThroughOnceItHadTimeToFindAMovedEcho) {
    const std::size_t second = 16000;
    State s;
    const auto far = noise(second * 5, 0.1f, 31);
    // A near end 3 dB under the echo from 3 s on, when the echo moves 40 ms later; the reference
    // follows it 0.1 s later, as the reducer gives it once it moved the seat.
    const auto near = noise(far.size(), 0.035f, 32);
    const std::size_t movedAt = second * 3, followedAt = movedAt + 1600;
    std::vector<float> mic(far.size(), 0.0f), ref(far.size(), 0.0f);
    for (std::size_t i = 1440; i < far.size(); ++i) {
        mic[i] = i < movedAt ? 0.5f * far[i - 800] : 0.5f * far[i - 1440] + near[i];
        ref[i] = i < followedAt ? far[i] : far[i - 640];
    }
    std::vector<float> out(mic.size());
    for (std::size_t at = 0; at < mic.size(); at += 160) {
        if (at == followedAt)
            parvane_echo_moved(s.state);
        parvane_echo_process(s.state, mic.data() + at, ref.data() + at, out.data() + at, 160);
    }
    // From 0.35 s to 0.75 s after the seat moved (the output lags 256 samples).
    const std::size_t from = followedAt + 5600, length = 6400;
    const double down = 10 * std::log10(energy(near.data() + from, length) /
                                        energy(out.data() + from + 256, length));
    EXPECT_LT(std::fabs(down), 4.0);
}

// A microphone whose gain drifts (here ±6 dB, from one extreme to the other in 2 s) changes the
// echo's level faster than the canceller's filter follows it. The microphone's gain is followed
// from what it holds of the echo estimate, and the canceller is given the microphone divided by
// it: it takes out as much of the echo as of one whose gain holds still. A near end talking
// over it at the end comes out as loud as he was heard.
TEST(ParvaneEcho, FollowsAMicrophoneWhoseGainDrifts) {
    State s;
    const std::size_t second = 16000, total = second * 10;
    const auto far = noise(total, 0.05f, 21);
    std::vector<float> mic = echoOf(far);
    const auto near = noise(total, 0.1f, 22);
    for (std::size_t i = second * 9; i < total; ++i)
        mic[i] += near[i];
    const double pi = 3.14159265358979323846;
    const auto gainAt = [&](std::size_t i) {
        return std::pow(10.0, 6 * std::sin(2 * pi * double(i) / (4.0 * second)) / 20);
    };
    for (std::size_t i = 0; i < total; ++i)
        mic[i] *= float(gainAt(i));
    std::vector<float> out(total);
    for (std::size_t at = 0; at < total; at += 320)
        parvane_echo_process(s.state, mic.data() + at, far.data() + at, out.data() + at, 320);
    // The echo alone from 4 to 8 s; the near end over it from 9.2 s on (the output lags 256
    // samples).
    const double echoIn = energy(mic.data() + second * 4, second * 4);
    const double echoOut = energy(out.data() + second * 4 + 256, second * 4);
    EXPECT_GT(10 * std::log10(echoIn / echoOut), 70.0);
    const std::size_t from = second * 9 + 3200, length = second - 3200 - 256;
    double heard = 0;
    for (std::size_t i = from; i < from + length; ++i)
        heard += gainAt(i) * gainAt(i) * double(near[i]) * near[i];
    const double nearOut = energy(out.data() + from + 256, length);
    EXPECT_LT(std::fabs(10 * std::log10(heard / nearOut)), 1.5);
}
