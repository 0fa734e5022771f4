#include "audio/EchoSuppressor.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

constexpr int frame = parvane_echo_suppressor_frame_size;
constexpr int bins = frame + 1;

struct Suppressor {
    parvane_echo_suppressor* suppressor = parvane_echo_suppressor_create();
    ~Suppressor() { parvane_echo_suppressor_destroy(suppressor); }
};

std::vector<float> noise(std::size_t count, float level, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0.0f, level);
    std::vector<float> samples(count);
    for (float& s : samples)
        s = normal(random);
    return samples;
}

/// A stand-in for speech: noise whose level rises and falls every 0.2 s by 30 dB.
std::vector<float> bursts(std::size_t count, float level, unsigned seed) {
    auto samples = noise(count, level, seed);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] *= (i / 3200) % 2 == 0 ? 1.0f : 0.03f;
    return samples;
}

double energy(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(x[i]) * x[i];
    return sum;
}

/// Runs `input` through the suppressor, told of an echo of `echo` power per bin in every frame
/// (none when negative); the output is shifted back by its one frame.
std::vector<float> suppress(Suppressor& s, const std::vector<float>& input, float echo) {
    std::vector<float> out(input.size(), 0.0f);
    const std::vector<float> left(bins, echo);
    float cleaned[frame];
    for (std::size_t at = 0; at + frame <= input.size(); at += frame) {
        parvane_echo_suppressor_frame(s.suppressor, input.data() + at,
                                      echo < 0 ? nullptr : left.data(), cleaned);
        if (at >= frame)
            std::copy(cleaned, cleaned + frame, out.begin() + std::ptrdiff_t(at - frame));
    }
    return out;
}

} // namespace

// Weighed by 1 in every bin, the windows add up to what came in, one frame late.
TEST(EchoSuppressor, PassesALoudSignalUnchangedOneFrameLate) {
    Suppressor s;
    std::vector<float> in = noise(16000, 0.001f, 1);
    for (std::size_t i = 8000; i < 16000; ++i)
        in[i] += 0.5f * std::sin(0.3f * float(i)) + 0.3f * std::sin(0.71f * float(i));
    const auto out = suppress(s, in, -1);
    double error = 0;
    for (std::size_t i = 12000; i < 15000; ++i)
        error += double(out[i] - in[i]) * (out[i] - in[i]);
    EXPECT_LT(10 * std::log10(error / energy(in, 12000, 15000)), -40.0);
}

// Steady noise goes down, by at most its 10 dB; what the caller calls echo goes down by far
// more, steady or not; a near end (speech-like: louder and quieter by turns) 20 dB louder than
// the echo comes through nearly whole.
TEST(EchoSuppressor, SuppressesNoiseByTenDecibelsAndEchoByMore) {
    struct Case {
        const char* name;
        float level;
        bool steady;
        float echo;
        double least, most; // suppression, dB
    };
    // White noise of level s holds about 160 s^2 in each bin of a frame's window.
    const Case cases[] = {
        {"noise alone", 0.003f, true, -1, 6.0, 10.5},
        {"steady echo alone", 0.05f, true, 160 * 0.05f * 0.05f, 15.0, 60.0},
        {"echo alone", 0.05f, false, 160 * 0.05f * 0.05f, 15.0, 60.0},
        {"a near end over the echo", 0.1f, false, 160 * 0.01f * 0.01f, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Suppressor s;
        const auto in = c.steady ? noise(16000 * 3, c.level, 2) : bursts(16000 * 3, c.level, 2);
        const auto out = suppress(s, in, c.echo);
        const double suppression = 10 * std::log10(energy(in, 16000, 16000 * 3 - frame) /
                                                   energy(out, 16000, 16000 * 3 - frame));
        EXPECT_GT(suppression, c.least);
        EXPECT_LT(suppression, c.most);
    }
}

// Speech-like bursts over steady noise: the bursts keep their level; the noise between them is
// what goes down.
TEST(EchoSuppressor, LeavesSpeechAndTakesTheNoiseBetweenIt) {
    Suppressor s;
    const auto speech = bursts(16000 * 4, 0.1f, 3);
    const auto hum = noise(16000 * 4, 0.002f, 4);
    std::vector<float> in(speech.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = speech[i] + hum[i];
    const auto out = suppress(s, in, -1);
    // A loud stretch (1.6 to 1.8 s) and a quiet one (1.8 to 2 s), away from their edges.
    const double loud = 10 * std::log10(energy(in, 25920, 28800) / energy(out, 25920, 28800));
    const double quiet = 10 * std::log10(energy(in, 29120, 32000) / energy(out, 29120, 32000));
    EXPECT_LT(loud, 0.5);
    EXPECT_GT(quiet, 4.0);
}
