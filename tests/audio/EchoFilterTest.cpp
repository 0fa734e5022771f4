#include "audio/EchoFilter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int frame = parvane_echo_filter_frame_size;
constexpr int partitions = parvane_echo_filter_partitions;

struct Filter {
    parvane_echo_filter* filter = parvane_echo_filter_create();
    ~Filter() { parvane_echo_filter_destroy(filter); }
};

/// A reference of noise smoothed over a few samples, as loud as speech played back, and a
/// microphone that hears it through a small room: an echo whose taps lie `delay` + 300, 700 and
/// 1500 samples after the reference.
struct Room {
    std::vector<float> reference;
    explicit Room(std::size_t length) : reference(length) {
        std::mt19937 random(5);
        std::normal_distribution<float> normal(0.0f, 0.1f);
        float previous = 0;
        for (float& s : reference)
            s = previous = 0.6f * previous + normal(random);
    }
    float at(int64_t position) const {
        return position >= 0 && position < int64_t(reference.size())
                   ? reference[std::size_t(position)]
                   : 0.0f;
    }
    float echo(int64_t position, int delay) const {
        return 0.5f * at(position - delay - 300) - 0.25f * at(position - delay - 700) +
               0.1f * at(position - delay - 1500);
    }
};

/// Runs frames from `from` to `to` (sample positions) with the echo `delay` samples late and
/// the filter given the reference `seat` samples late; returns the ERLE (dB) of the filter's
/// output over them, and adds `near` to the microphone when given.
double run(Filter& f, const Room& room, int64_t from, int64_t to, int delay, int seat,
           const std::vector<float>* near = nullptr) {
    double in = 0, out = 0;
    float mic[frame], ref[frame], error[frame];
    for (int64_t at = from; at < to; at += frame) {
        for (int i = 0; i < frame; ++i) {
            mic[i] = room.echo(at + i, delay);
            ref[i] = room.at(at + i - seat);
            if (near)
                mic[i] += (*near)[std::size_t(at + i)];
        }
        parvane_echo_filter_frame(f.filter, mic, ref, error, nullptr, 1);
        for (int i = 0; i < frame; ++i) {
            const float echo = room.echo(at + i, delay);
            const float left = error[i] - (near ? (*near)[std::size_t(at + i)] : 0.0f);
            in += double(echo) * echo;
            out += double(left) * left;
        }
    }
    return 10 * std::log10(in / out);
}

/// The reference as the filter is to see it from `at` on, given `seat` samples late.
std::vector<float> history(const Room& room, int64_t at, int seat) {
    std::vector<float> samples((partitions + 1) * frame);
    const int64_t first = at - int64_t(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = room.at(first + int64_t(i) - seat);
    return samples;
}

} // namespace

TEST(EchoFilter, LearnsARoomWithinItsLength) {
    Filter f;
    const Room room(16000 * 6);
    run(f, room, 0, 16000 * 4, 1000, 1000);
    EXPECT_GT(run(f, room, 16000 * 4, 16000 * 6, 1000, 1000), 30.0);
}

// The echo moves 40 ms later (a device re-buffers), or the filter is given the reference 40 ms
// earlier while the echo stays: told of it, the filter keeps cancelling at once with what it
// learned; not told, it loses the room.
TEST(EchoFilter, KeepsTheRoomThroughAMove) {
    struct Case {
        const char* name;
        int delay, seat;
        bool told;
        int shift;
    };
    const Case cases[] = {
        {"the echo moved, the filter told", 1640, 1640, true, 0},
        {"the seat moved earlier, the taps shifted", 1000, 360, true, 640},
        {"the echo moved, the filter not told", 1640, 1000, false, 0},
    };
    const Room room(16000 * 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Filter f;
        const int64_t moved = 16000 * 4;
        run(f, room, 0, moved, 1000, 1000);
        if (c.told) {
            const auto samples = history(room, moved, c.seat);
            parvane_echo_filter_move(f.filter, c.shift, samples.data());
        }
        const double erle = run(f, room, moved, moved + 8000, c.delay, c.seat);
        if (c.told)
            EXPECT_GT(erle, 25.0);
        else
            EXPECT_LT(erle, 5.0);
    }
}

TEST(EchoFilter, ItsProfileShowsWhereTheEchoLies) {
    Filter f;
    const Room room(16000 * 4);
    run(f, room, 0, 16000 * 4, 1700, 0); // the strongest tap at 2000: partition 12
    float energy[partitions];
    parvane_echo_filter_profile(f.filter, energy);
    int strongest = 0;
    for (int j = 1; j < partitions; ++j)
        if (energy[j] > energy[strongest])
            strongest = j;
    EXPECT_EQ(strongest, 12);
    EXPECT_NEAR(energy[12], 0.25f, 0.02f);
    // 1500 + 1700 = 3200: the weakest tap opens partition 20.
    EXPECT_NEAR(energy[20], 0.01f, 0.002f);
    EXPECT_LT(energy[0], 1e-4f);
}

// A near end four times as loud as the echo talks for a second: the filter keeps still, and the
// echo is cancelled as before the moment the near end stops.
TEST(EchoFilter, KeepsStillWhileTheNearEndTalks) {
    Filter f;
    const Room room(16000 * 8);
    run(f, room, 0, 16000 * 4, 1000, 1000);
    std::vector<float> near(room.reference.size(), 0.0f);
    std::mt19937 random(9);
    std::normal_distribution<float> normal(0.0f, 0.2f);
    for (std::size_t i = 16000 * 4; i < 16000 * 5; ++i)
        near[i] = normal(random);
    run(f, room, 16000 * 4, 16000 * 5, 1000, 1000, &near);
    EXPECT_GT(run(f, room, 16000 * 5, 16000 * 5 + 3200, 1000, 1000), 25.0);
}

TEST(EchoFilter, AResetForgetsTheRoom) {
    Filter f;
    const Room room(16000 * 3);
    run(f, room, 0, 16000 * 3, 1000, 1000);
    parvane_echo_filter_reset(f.filter);
    float mic[frame], ref[frame], error[frame], estimate[frame];
    for (int i = 0; i < frame; ++i) {
        mic[i] = room.echo(16000 * 3 + i, 1000);
        ref[i] = room.at(16000 * 3 + i - 1000);
    }
    parvane_echo_filter_frame(f.filter, mic, ref, error, estimate, 1);
    for (int i = 0; i < frame; ++i) {
        EXPECT_EQ(estimate[i], 0.0f);
        EXPECT_EQ(error[i], mic[i]);
    }
}
