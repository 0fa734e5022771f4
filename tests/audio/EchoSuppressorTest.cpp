#include "audio/EchoSuppressor.h"

#include "audio/ParvaneEcho.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

namespace {
constexpr int frame = parvane_suppressor_frame;

struct Suppressor {
    parvane_suppressor* state = parvane_suppressor_create();
    ~Suppressor() { parvane_suppressor_destroy(state); }
};

std::vector<int16_t> tone(double hertz, std::size_t count, double level) {
    std::vector<int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = int16_t(std::lrint(level * std::sin(2 * M_PI * hertz * double(i) / 16000)));
    return samples;
}

// The scale-invariant signal-to-distortion ratio (dB) of `out` against `in` `lag` samples later,
// over [from, to) of `in`.
double siSdr(const std::vector<int16_t>& in, const std::vector<int16_t>& out, std::size_t lag,
             std::size_t from, std::size_t to) {
    double ss = 0, so = 0, oo = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double s = in[i], o = out[i + lag];
        ss += s * s;
        so += s * o;
        oo += o * o;
    }
    const double alpha = so / ss;
    const double target = alpha * alpha * ss;
    return 10 * std::log10(target / (oo - 2 * alpha * so + target));
}

// What the suppressor made of a microphone, and what it was given.
struct Run {
    std::vector<int16_t> notched, cancelled, out;
};

// Runs `heard` frame by frame through the notch, a canceller that takes `taken(i)` out of the
// notched sample i (nothing for a null `taken`), and the suppressor, with the far end's
// `reference` (played or silent, as `farEndPlays` says).
Run suppress(const std::vector<int16_t>& heard, const std::vector<int16_t>& reference,
             int farEndPlays, const std::function<double(std::size_t)>& taken = {}) {
    Suppressor s;
    const std::size_t count = heard.size();
    Run run{std::vector<int16_t>(count), std::vector<int16_t>(count), std::vector<int16_t>(count)};
    for (std::size_t at = 0; at + frame <= count; at += frame) {
        parvane_suppressor_notch(s.state, heard.data() + at, run.notched.data() + at);
        for (std::size_t i = at; i < at + frame; ++i)
            run.cancelled[i] =
                taken ? int16_t(std::lrint(double(run.notched[i]) - taken(i))) : run.notched[i];
        std::copy_n(run.cancelled.data() + at, frame, run.out.data() + at);
        parvane_suppressor_run(s.state, run.notched.data() + at, run.cancelled.data() + at,
                               reference.data() + at, run.out.data() + at, farEndPlays);
    }
    return run;
}

// The energy of `samples` over [from, to), read `lag` samples later.
template <class Sample>
double energy(const std::vector<Sample>& samples, std::size_t from, std::size_t to,
              std::size_t lag = 0) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(samples[i + lag]) * double(samples[i + lag]);
    return sum;
}

// What the suppressor made of a microphone hearing the echo alone, and of one hearing a near end
// talking over the same echo (`heardTalking`).
struct Sides {
    Run alone, talking;
    std::vector<int16_t> heardTalking;
};

// Runs both: the microphone hears `echo` (and `near`), the far end plays `reference`, and the
// canceller takes `taken(i)` out of sample i (nothing for a null `taken`).
Sides bothSides(const std::vector<double>& echo, const std::vector<double>& near,
                const std::vector<int16_t>& reference,
                const std::function<double(std::size_t)>& taken = {}) {
    std::vector<int16_t> alone(echo.size()), talking(echo.size());
    for (std::size_t i = 0; i < echo.size(); ++i) {
        alone[i] = int16_t(std::lrint(echo[i]));
        talking[i] = int16_t(std::lrint(echo[i] + near[i]));
    }
    return {suppress(alone, reference, 1, taken), suppress(talking, reference, 1, taken), talking};
}

double decibels(double ratio) {
    return 10 * std::log10(ratio);
}

// By how much (dB) the suppressor took down over [from, to) what it was given as `given`.
double takenDown(const std::vector<int16_t>& given, const Run& run, std::size_t from,
                 std::size_t to) {
    return decibels(energy(given, from, to) / energy(run.out, from, to, parvane_suppressor_delay));
}

// How much louder (dB) the near end came through over [from, to) than he talked.
double nearEndChange(const Sides& sides, const std::vector<double>& near, std::size_t from,
                     std::size_t to) {
    return decibels(energy(sides.talking.out, from, to, parvane_suppressor_delay) /
                    energy(near, from, to));
}

// The echo of `far` through a diffuse room (6000 taps of decaying noise drawn from `random`, 0.25 s
// to fall by 60 dB, taking the far end down 6 dB in all), beginning `lead` samples late.
std::vector<double> diffuseEcho(const std::vector<double>& far, std::size_t lead,
                                std::mt19937& random, std::normal_distribution<double>& noise) {
    const std::size_t roomTaps = 6000;
    std::vector<double> room(roomTaps);
    double roomEnergy = 0;
    for (std::size_t n = 0; n < roomTaps; ++n) {
        room[n] = noise(random) * std::exp(-6.9 * double(n) / (0.25 * 16000));
        roomEnergy += room[n] * room[n];
    }
    for (double& tap : room)
        tap *= 0.5 / std::sqrt(roomEnergy);
    std::vector<double> echo(far.size(), 0.0);
    for (std::size_t i = lead; i < far.size(); ++i)
        for (std::size_t n = 0; n < roomTaps && n + lead <= i; ++n)
            echo[i] += room[n] * far[i - lead - n];
    return echo;
}

// `values` rounded to 16-bit samples.
std::vector<int16_t> samplesOf(const std::vector<double>& values) {
    std::vector<int16_t> samples(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        samples[i] = int16_t(std::lrint(values[i]));
    return samples;
}
} // namespace

TEST(EchoSuppressor, CreatesResetsAndDestroys) {
    Suppressor s;
    ASSERT_NE(s.state, nullptr);
    parvane_suppressor_reset(s.state);
    parvane_suppressor_reset(nullptr);
    parvane_suppressor_destroy(nullptr);
}

// speexdsp's notch turns the phase of a voice's low frequencies (40 degrees at 120 Hz); through
// the notch and the equalizer a tone comes back with its own waveform, delayed by the
// equalizer's delay, whatever its frequency. Through the notch alone it does not.
TEST(EchoSuppressor, TheEqualizerGivesTonesTheirWaveformBackAfterTheNotch) {
    struct Case {
        double hertz;
        double least; // dB
    };
    const Case cases[] = {{80, 12}, {120, 12}, {200, 20}, {400, 30}, {1000, 30}, {3000, 30}};
    const std::size_t count = 16000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hertz);
        const auto in = tone(c.hertz, count, 8000);
        const auto run = suppress(in, std::vector<int16_t>(count), 0);
        const std::size_t from = 4000, to = count - 1000;
        EXPECT_GT(siSdr(in, run.out, parvane_suppressor_delay, from, to), c.least);
        if (c.hertz <= 200) {
            EXPECT_LT(siSdr(in, run.notched, 0, from, to), 10.0);
        }
    }
}

// The suppressor's two sides: a microphone that hears the loudspeakers alone, of which the
// canceller left a tenth (in amplitude) in phase with its estimate, goes down by far more than
// the canceller took out; a near end talking over the same echo, in bands of his own, comes
// through (as loud as he is, within 1.5 dB).
TEST(EchoSuppressor, TakesOutTheEchoTheCancellerLeftButNotTheNearEnd) {
    const std::size_t count = 16000 * 2;
    std::mt19937 random(3);
    // The echo: 40 tones from 500 Hz to 1.9 kHz; the near end: 40 tones from 3.2 to 7.1 kHz.
    std::vector<double> echo(count, 0.0), near(count, 0.0);
    for (int k = 0; k < 40; ++k) {
        const double low = 500 + 35 * k, high = 3200 + 100 * k;
        const double a = 2 * M_PI * double(random()) / random.max();
        const double b = 2 * M_PI * double(random()) / random.max();
        for (std::size_t i = 0; i < count; ++i) {
            echo[i] += 300 * std::sin(2 * M_PI * low * double(i) / 16000 + a);
            near[i] += 300 * std::sin(2 * M_PI * high * double(i) / 16000 + b);
        }
    }
    std::vector<int16_t> reference(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The canceller is seated 5 ms ahead of the echo.
        reference[i] = int16_t(std::lrint(2 * echo[std::min(i + 80, count - 1)]));
    }
    const auto sides =
        bothSides(echo, near, reference, [&](std::size_t i) { return 0.9 * echo[i]; });
    const std::size_t from = count / 2, to = count - frame;
    EXPECT_GT(takenDown(sides.alone.cancelled, sides.alone, from, to), 15.0);
    EXPECT_LT(std::fabs(nearEndChange(sides, near, from, to)), 1.5);
}

// Music that moves on to notes the canceller's filter has not learned: the canceller takes
// nothing out of them (its echo estimate holds none of them), yet the microphone follows the
// reference there, through a room of two paths; that echo goes down by more than 10 dB,
// while a near end talking over it in bands of his own comes through as loud as he is (within
// 1.5 dB).
TEST(EchoSuppressor, TakesOutTheEchoOfNotesTheFilterHasNotLearned) {
    const std::size_t count = 16000 * 2;
    std::mt19937 random(5);
    // The reference: 10 notes from 413 Hz to 1.74 kHz, each in bands of its own; the near end: 40
    // tones from 3.2 to 7.1 kHz. None repeats with the frame (which would make any two of them
    // follow each other).
    std::vector<double> far(count, 0.0), near(count, 0.0);
    for (int k = 0; k < 40; ++k) {
        const double a = 2 * M_PI * double(random()) / random.max();
        const double b = 2 * M_PI * double(random()) / random.max();
        const double note = 413 + 147 * k;
        for (std::size_t i = 0; i < count; ++i) {
            if (k < 10)
                far[i] += 1500 * std::sin(2 * M_PI * note * double(i) / 16000 + a);
            near[i] += 300 * std::sin(2 * M_PI * (3213 + 97 * k) * double(i) / 16000 + b);
        }
    }
    std::vector<int16_t> reference(count);
    std::vector<double> echo(count);
    for (std::size_t i = 0; i < count; ++i) {
        reference[i] = int16_t(std::lrint(far[i]));
        echo[i] = (i >= 120 ? 0.3 * far[i - 120] : 0.0) - (i >= 260 ? 0.15 * far[i - 260] : 0.0);
    }
    const auto sides = bothSides(echo, near, reference);
    const std::size_t from = count / 2, to = count - frame;
    EXPECT_GT(takenDown(sides.alone.notched, sides.alone, from, to), 10.0);
    EXPECT_LT(std::fabs(nearEndChange(sides, near, from, to)), 1.5);
}

// A near end who starts talking, louder than the echo and in the same bands, over a canceller
// that takes out only 70% of the echo: where the echo estimate explains a third of what the
// microphone hears, the bands are the near end's and come through with his voice whole (SI-SDR
// against him above 10.5 dB, where taking them down as echo leaves 9.5); the echo alone before him
// still goes down.
TEST(EchoSuppressor, KeepsTheNearEndsBandsWhenHeStartsTalkingOverTheEcho) {
    const std::size_t count = 16000 * 3, talksFrom = 16000 * 3 / 2;
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<double> echo(count), near(count);
    for (std::size_t i = 0; i < count; ++i) {
        echo[i] = 600 * noise(random);
        near[i] = i >= talksFrom ? 850 * noise(random) : 0.0;
    }
    std::vector<int16_t> heard(count), reference(count), nearSamples(count);
    for (std::size_t i = 0; i < count; ++i) {
        heard[i] = int16_t(std::lrint(echo[i] + near[i]));
        nearSamples[i] = int16_t(std::lrint(near[i]));
        reference[i] = int16_t(std::lrint(2 * echo[std::min(i + 80, count - 1)]));
    }
    const auto run = suppress(heard, reference, 1, [&](std::size_t i) { return 0.7 * echo[i]; });
    EXPECT_GT(siSdr(nearSamples, run.out, parvane_suppressor_delay, 2 * 16000, count - frame),
              10.5);
    const std::size_t from = 16000 / 2, to = talksFrom - frame;
    EXPECT_GT(decibels(energy(run.cancelled, from, to) /
                       energy(run.out, from, to, parvane_suppressor_delay)),
              6.0);
}

// Drum hits (noise bursts, high-passed, four a second) through a diffuse room (decaying noise,
// 0.25 s to fall by 60 dB) whose echo begins 25 ms after the canceller's seat, and a canceller
// that has learned none of it: what is left in a frame follows no frame of the reference, but it
// rises and falls with the reference's loudness; that echo goes down by more than 8 dB, while a
// near end talking over it (tones from 3.2 to 7.1 kHz, in the bands of the hits) comes through
// as loud as he is (within 1 dB) and with less of the echo than the microphone heard him with
// (an SI-SDR 1 dB higher).
TEST(EchoSuppressor, TakesOutTheEchoOfHitsSpreadOverADiffuseRoom) {
    const std::size_t count = 16000 * 4, lead = 400;
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<double> far(count, 0.0), near(count, 0.0);
    double previous = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double raw = noise(random);
        const double since = double(i % 4000) / 16000;
        far[i] = 6000 * std::exp(-since / 0.03) * (raw - 0.95 * previous);
        previous = raw;
    }
    const std::vector<double> echo = diffuseEcho(far, lead, random, noise);
    for (int k = 0; k < 40; ++k) {
        const double b = 2 * M_PI * double(random()) / random.max();
        for (std::size_t i = 0; i < count; ++i)
            near[i] += 400 * std::sin(2 * M_PI * (3213 + 97 * k) * double(i) / 16000 + b);
    }
    const std::vector<int16_t> reference = samplesOf(far), nearSamples = samplesOf(near);
    const auto sides = bothSides(echo, near, reference);
    const std::size_t from = count / 2, to = count - frame;
    EXPECT_GT(takenDown(sides.alone.notched, sides.alone, from, to), 8.0);
    EXPECT_LT(std::fabs(nearEndChange(sides, near, from, to)), 1.0);
    EXPECT_GT(siSdr(nearSamples, sides.talking.out, parvane_suppressor_delay, from, to),
              siSdr(nearSamples, sides.heardTalking, 0, from, to) + 1.0);
}

// A bass line (a note every half second, swelling and fading, with its octave, from 98 to 392 Hz)
// through a diffuse room (decaying noise, 0.25 s to fall by 60 dB) whose echo begins 25 ms after
// the canceller's seat, and a canceller that has learned none of it: the echo goes down by more
// than 20.5 dB (19.3 without the rule for what follows the reference's loudness below 300 Hz);
// a near end who starts talking over it in its bands (tones from 107 to 268 Hz, louder than the
// echo) keeps his first syllable as the microphone heard him (an SI-SDR over his first 0.1 s
// within 0.5 dB of the microphone's; 2.1 dB under it where the rule does not let his bands go as
// he starts).
TEST(EchoSuppressor, TakesOutTheBassOfADiffuseRoomButNotANearEndStartingOverIt) {
    const std::size_t count = 16000 * 4, lead = 400, talksFrom = 16000 * 5 / 2;
    std::mt19937 random(13);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<double> far(count, 0.0), near(count, 0.0);
    const double notes[] = {98, 147, 110, 165, 131, 196, 123, 185};
    double phase = 0;
    for (std::size_t i = 0; i < count; ++i) {
        phase += 2 * M_PI * notes[(i / 8000) % 8] / 16000;
        const double swell = std::sin(M_PI * double(i % 8000) / 8000);
        far[i] = 9000 * swell * (std::sin(phase) + 0.5 * std::sin(2 * phase));
    }
    const std::vector<double> echo = diffuseEcho(far, lead, random, noise);
    for (int k = 0; k < 8; ++k) {
        const double b = 2 * M_PI * double(random()) / random.max();
        for (std::size_t i = talksFrom; i < count; ++i)
            near[i] += 1300 * std::sin(2 * M_PI * (107 + 23 * k) * double(i) / 16000 + b);
    }
    const std::vector<int16_t> reference = samplesOf(far), nearSamples = samplesOf(near);
    const auto sides = bothSides(echo, near, reference);
    const std::size_t from = 16000 * 3 / 2;
    EXPECT_GT(takenDown(sides.alone.notched, sides.alone, from, talksFrom), 20.5);
    const std::size_t firstSyllable = talksFrom + 1600;
    EXPECT_GT(
        siSdr(nearSamples, sides.talking.out, parvane_suppressor_delay, talksFrom, firstSyllable),
        siSdr(nearSamples, sides.heardTalking, 0, talksFrom, firstSyllable) - 0.5);
}
