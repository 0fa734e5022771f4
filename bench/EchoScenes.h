// The scenes of the echo bench: a far end played through a synthetic room into a microphone,
// alone (single talk) and with a near-end speaker (double talk). Each scene is one far end in one
// room drawn from a seed; the seed also draws the room's reverberation, the echo's delay, which
// talker is the far end and where in the recordings each starts, so that every far end meets
// the same eight (or more) rooms of each kind.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace echobench {

constexpr int rate = 16000;
constexpr std::size_t total = std::size_t(rate) * 30;
constexpr double pi = 3.14159265358979323846;

/// What the computer plays. Speech is real read speech (Debian's pocketsphinx-testdata):
/// "steady" never stops, "gaps" is silent 0.8 s every 4 s (3.2-4 s, 7.2-8 s, ...), "pauses" is
/// a lecture that talks 2 s and pauses 1 s. "music" is synthetic music: chords, a bass line, a
/// melody and drums at a steady tempo, whose correlation repeats with every beat and note.
/// "jump" is steady speech whose echo delay jumps 40 ms (later on even seeds, earlier on odd
/// ones) at 15 s, as when a device re-buffers; "gain" is steady speech with the microphone's
/// gain drifting by ±6 dB (a sine of 20 s: from one extreme to the other in 10 s); "clock" is
/// steady speech played by a clock 100 ppm slow, so the echo's delay grows by 1.6 samples a
/// second (3 ms over the scene).
enum class FarEnd { steady, gaps, pauses, music, jump, gain, clock };
constexpr FarEnd farEnds[] = {FarEnd::steady, FarEnd::gaps, FarEnd::pauses, FarEnd::music,
                              FarEnd::jump,   FarEnd::gain, FarEnd::clock};

inline const char* farEndName(FarEnd far) {
    switch (far) {
    case FarEnd::steady:
        return "steady";
    case FarEnd::gaps:
        return "gaps";
    case FarEnd::pauses:
        return "pauses";
    case FarEnd::music:
        return "music";
    case FarEnd::jump:
        return "jump";
    case FarEnd::gain:
        return "gain";
    case FarEnd::clock:
        return "clock";
    }
    return "";
}

/// The rooms: a reverberant tail as strong as the direct path ("0", direct-to-reverberant ratio
/// 0 dB: loudspeakers far from the microphone), one 10 dB below it ("10": a laptop's own
/// loudspeakers and microphone), and a diffuse room ("diff"): decaying noise from the first
/// sample, with no direct-path peak (a loudspeaker that faces away, a classroom's walls). The
/// tail decays 60 dB in 0.2 to 0.45 s (drawn from the seed).
enum class Room { drr0, drr10, diffuse };
constexpr Room rooms[] = {Room::drr0, Room::drr10, Room::diffuse};

inline const char* roomName(Room room) {
    switch (room) {
    case Room::drr0:
        return "0";
    case Room::drr10:
        return "10";
    case Room::diffuse:
        return "diff";
    }
    return "";
}

/// The far end is silent at sample `i`.
inline bool farSilent(FarEnd far, std::size_t i) {
    const double t = double(i) / rate;
    switch (far) {
    case FarEnd::gaps:
        return std::fmod(t, 4.0) >= 3.2;
    case FarEnd::pauses:
        return std::fmod(t, 3.0) >= 2.0;
    default:
        return false;
    }
}

/// The near end talks from 10 to 20 s and from 25 s on.
inline bool doubleTalk(std::size_t i) {
    const double t = double(i) / rate;
    return (t >= 10 && t < 20) || t >= 25;
}

constexpr double jumpAt = 15.0;

inline std::vector<float> readPcm(const QString& path, bool wav) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr,
                     "cannot read %s (PARVANE_BENCH=ON scripts/install-deps installs "
                     "pocketsphinx-testdata)\n",
                     qPrintable(path));
        std::exit(2);
    }
    QByteArray bytes = file.readAll();
    if (wav) {
        const qsizetype data = bytes.indexOf("data");
        bytes = bytes.mid(data + 8);
    }
    std::vector<float> samples(std::size_t(bytes.size() / 2));
    const auto* pcm = reinterpret_cast<const int16_t*>(bytes.constData());
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = pcm[i] / 32768.0f;
    return samples;
}

/// The two talkers: one reader of a novel (about 25 s), and several other voices reading
/// cards, numbers and commands (about 20 s). One is the far end, the other the near end.
struct Recordings {
    std::vector<float> reader, voices;

    explicit Recordings(const QString& folder) {
        for (const char* name : {"0870", "0880", "0890", "0920", "0930"}) {
            auto part = readPcm(
                folder + "/librivox/sense_and_sensibility_01_austen_64kb-" + name + ".wav", true);
            reader.insert(reader.end(), part.begin(), part.end());
        }
        for (const char* name : {"001", "002", "003", "004", "005"}) {
            auto part = readPcm(folder + "/cards/" + QString(name) + ".wav", true);
            voices.insert(voices.end(), part.begin(), part.end());
        }
        for (const char* name : {"goforward.raw", "something.raw", "numbers.raw"}) {
            auto part = readPcm(folder + "/" + name, false);
            voices.insert(voices.end(), part.begin(), part.end());
        }
    }
};

inline double power(const float* x, std::size_t n) {
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += double(x[i]) * x[i];
    return n ? sum / double(n) : 0;
}

inline void scaleTo(std::vector<float>& x, double dbfs) {
    const double rms = std::sqrt(power(x.data(), x.size()));
    const float gain = float(std::pow(10.0, dbfs / 20) / rms);
    for (float& v : x)
        v *= gain;
}

/// `source` from `offset` on, repeated to `length` samples.
inline std::vector<float> loop(const std::vector<float>& source, std::size_t offset,
                               std::size_t length) {
    std::vector<float> out(length);
    for (std::size_t i = 0; i < length; ++i)
        out[i] = source[(offset + i) % source.size()];
    return out;
}

/// In-place radix-2 FFT of a power-of-two length (inverse without the 1/n).
inline void fft(std::vector<std::complex<double>>& a, bool inverse) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = 2 * pi / double(len) * (inverse ? 1 : -1);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

/// `x` through the impulse response `h` (overlap-add), as long as `x`.
inline std::vector<float> convolve(const std::vector<float>& x, const std::vector<float>& h) {
    std::size_t size = 1;
    while (size < 2 * h.size())
        size <<= 1;
    const std::size_t step = size - h.size() + 1;
    std::vector<std::complex<double>> response(size);
    for (std::size_t n = 0; n < h.size(); ++n)
        response[n] = h[n];
    fft(response, false);
    std::vector<double> out(x.size() + size, 0.0);
    std::vector<std::complex<double>> part(size);
    for (std::size_t at = 0; at < x.size(); at += step) {
        std::fill(part.begin(), part.end(), 0.0);
        for (std::size_t i = 0; i < step && at + i < x.size(); ++i)
            part[i] = x[at + i];
        fft(part, false);
        for (std::size_t k = 0; k < size; ++k)
            part[k] *= response[k];
        fft(part, true);
        for (std::size_t i = 0; i < size; ++i)
            out[at + i] += part[i].real() / double(size);
    }
    return std::vector<float>(out.begin(), out.begin() + std::ptrdiff_t(x.size()));
}

/// A room's impulse response, its first tap at the echo's onset.
inline std::vector<float> makeRoom(Room room, double rt60, std::mt19937& random) {
    std::normal_distribution<float> normal(0.0f, 1.0f);
    const std::size_t tail = std::size_t(rate * rt60 * 1.5);
    const bool direct = room != Room::diffuse;
    const std::size_t tailStart = direct ? 16 + random() % 48 : 0;
    std::vector<float> response(tail, 0.0f);
    double tailEnergy = 0;
    for (std::size_t n = tailStart; n < tail; ++n) {
        response[n] = normal(random) * float(std::exp(-6.9 * double(n) / (rt60 * rate)));
        tailEnergy += double(response[n]) * response[n];
    }
    if (direct) {
        const double drr = room == Room::drr0 ? 0.0 : 10.0;
        response[0] = 1.0f;
        for (std::size_t n = tailStart; n < tail; ++n)
            response[n] *= float(std::pow(10.0, -drr / 20) / std::sqrt(tailEnergy));
    }
    return response;
}

/// `x` read at the fractional position `at` (windowed sinc, 16 samples each side).
inline float interpolate(const std::vector<float>& x, double at) {
    const auto whole = std::ptrdiff_t(std::floor(at));
    const double fraction = at - double(whole);
    double sum = 0;
    for (std::ptrdiff_t k = -15; k <= 16; ++k) {
        const std::ptrdiff_t i = whole + k;
        if (i < 0 || i >= std::ptrdiff_t(x.size()))
            continue;
        const double t = double(k) - fraction;
        const double sinc = t == 0 ? 1.0 : std::sin(pi * t) / (pi * t);
        const double window = 0.5 + 0.5 * std::cos(pi * t / 16.5);
        sum += x[std::size_t(i)] * sinc * window;
    }
    return float(sum);
}

/// Synthetic music: a chord progression held as pads, a bass note on every beat, a melody of
/// eighth notes, a kick, a snare and a hi-hat, at a tempo and in a key drawn from `random`.
inline std::vector<float> makeMusic(std::mt19937& random) {
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::normal_distribution<double> normal(0.0, 1.0);
    const double beat = 60.0 / (96 + 40 * uniform(random));
    const int root = 45 + int(random() % 8); // MIDI note of the key's bass
    const int scale[] = {0, 2, 4, 5, 7, 9, 11};
    // I, vi, IV, V in some order, each for two bars of four beats.
    int progression[] = {0, 5, 3, 4};
    std::shuffle(progression + 1, progression + 4, random);
    const auto frequency = [](double midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12); };
    std::vector<double> music(total, 0.0);
    const auto addNote = [&](double start, double length, double hz, double level, int harmonics,
                             double decay, double attack) {
        const auto first = std::size_t(start * rate);
        const auto count = std::size_t((length + 0.2) * rate);
        double phase[12] = {};
        for (std::size_t i = 0; i < count && first + i < total; ++i) {
            const double t = double(i) / rate;
            double envelope = std::min(1.0, t / attack) * std::exp(-t / decay);
            if (t > length)
                envelope *= std::exp(-(t - length) / 0.05);
            double sum = 0;
            for (int h = 1; h <= harmonics; ++h) {
                phase[h] += 2 * pi * hz * h / rate;
                sum += std::sin(phase[h]) / double(h * h);
            }
            music[first + i] += level * envelope * sum;
        }
    };
    std::vector<double> noise(total);
    for (double& v : noise)
        v = normal(random);
    const auto addHit = [&](double start, double decay, double level, double highPass) {
        const auto first = std::size_t(start * rate);
        double previous = 0;
        for (std::size_t i = 0; i < std::size_t(decay * 6 * rate) && first + i < total; ++i) {
            const double raw = noise[first + i];
            const double filtered = raw - highPass * previous;
            previous = raw;
            music[first + i] += level * std::exp(-double(i) / (decay * rate)) * filtered;
        }
    };
    const int beats = int(30.0 / beat) + 1;
    for (int b = 0; b < beats; ++b) {
        const double start = b * beat;
        const int chord = progression[(b / 8) % 4];
        const int bass = root + scale[chord];
        addNote(start, beat * 0.9, frequency(bass), 0.35, 8, 0.4, 0.005);
        if (b % 4 == 0)
            for (int voice : {0, 2, 4}) {
                const int degree = chord + voice;
                const int note = root + 12 + scale[degree % 7] + 12 * (degree / 7);
                addNote(start, beat * 4, frequency(note), 0.12, 6, 3.0, 0.08);
            }
        for (int half = 0; half < 2; ++half) {
            const int degree = int(random() % 7) + 7 * int(random() % 2);
            const int note = root + 24 + scale[degree % 7] + 12 * (degree / 7);
            addNote(start + half * beat / 2, beat / 2 * 0.8, frequency(note), 0.18, 4, 0.3, 0.01);
            addHit(start + half * beat / 2, 0.02, 0.05, 0.95);
        }
        if (b % 2 == 0) {
            // A kick: a falling sine.
            const auto first = std::size_t(start * rate);
            double phase = 0;
            for (std::size_t i = 0; i < std::size_t(0.3 * rate) && first + i < total; ++i) {
                const double t = double(i) / rate;
                phase += 2 * pi * (50 + 80 * std::exp(-t / 0.03)) / rate;
                music[first + i] += 0.6 * std::exp(-t / 0.12) * std::sin(phase);
            }
        } else {
            addHit(start, 0.08, 0.25, 0.5);
        }
    }
    return std::vector<float>(music.begin(), music.end());
}

struct Scene {
    FarEnd farEnd = FarEnd::steady;
    Room room = Room::drr0;
    unsigned seed = 0;
    int delay = 0;             // samples, where the echo begins at the start
    int jump = 0;              // samples the delay moves by at 15 s
    double rt60 = 0;           // seconds
    std::vector<float> far;    // what the computer plays (the reference)
    std::vector<float> echo;   // what the microphone hears of it
    std::vector<float> near;   // the near end as the microphone hears it
    std::vector<float> single; // echo + noise
    std::vector<float> both;   // echo + near + noise

    /// The echo's delay at sample `i` (samples, rounded): it moves with a jump or a slow clock.
    int delayAt(std::size_t i) const {
        double d = delay;
        if (farEnd == FarEnd::jump && double(i) / rate >= jumpAt)
            d += jump;
        if (farEnd == FarEnd::clock)
            d += double(i) * 1e-4;
        return int(std::lround(d));
    }
};

/// The scene of a far end in a room drawn from `seed`. The room, the delay (80-320 ms), the
/// talkers and their starting points depend on the room's kind and the seed only, not on the
/// far end, so the far ends are compared in the same rooms.
inline Scene makeScene(FarEnd farEnd, Room room, unsigned seed, const Recordings& recordings) {
    Scene scene;
    scene.farEnd = farEnd;
    scene.room = room;
    scene.seed = seed;
    std::mt19937 random(seed * 7919u + unsigned(room) * 104729u + 17u);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    scene.rt60 = 0.2 + 0.25 * uniform(random);
    scene.delay = int(rate * (0.08 + 0.24 * uniform(random)));
    scene.jump = seed % 2 == 0 ? 640 : -640;
    const bool readerFar = seed % 2 == 0;
    const std::vector<float>& farTalker = readerFar ? recordings.reader : recordings.voices;
    const std::vector<float>& nearTalker = readerFar ? recordings.voices : recordings.reader;
    const std::size_t farOffset = random() % farTalker.size();
    const std::size_t nearOffset = random() % nearTalker.size();
    const std::vector<float> response = makeRoom(room, scene.rt60, random);
    std::mt19937 musicRandom(seed * 31u + 5u);
    std::mt19937 noiseRandom(seed * 131u + unsigned(room) * 7u + unsigned(farEnd));

    if (farEnd == FarEnd::music)
        scene.far = makeMusic(musicRandom);
    else
        scene.far = loop(farTalker, farOffset, total);
    scaleTo(scene.far, -18);
    for (std::size_t i = 0; i < total; ++i)
        if (farSilent(farEnd, i))
            scene.far[i] = 0.0f;

    // What the loudspeakers play: the reference, or with a slow clock the reference read ever
    // later; then the room, then the delay.
    std::vector<float> played = scene.far;
    if (farEnd == FarEnd::clock)
        for (std::size_t i = 0; i < total; ++i)
            played[i] = interpolate(scene.far, double(i) * (1 - 1e-4));
    const std::vector<float> heard = convolve(played, response);
    scene.echo.assign(total, 0.0f);
    for (std::size_t i = 0; i < total; ++i) {
        const int d = farEnd == FarEnd::clock ? scene.delay : scene.delayAt(i);
        if (std::ptrdiff_t(i) - d >= 0)
            scene.echo[i] = heard[i - std::size_t(d)];
    }
    const double echoGain = std::sqrt(power(scene.far.data(), total) * std::pow(10.0, -0.6) /
                                      power(scene.echo.data(), total));
    for (float& v : scene.echo)
        v *= float(echoGain);

    std::vector<float> nearSpeech = loop(nearTalker, nearOffset, nearTalker.size());
    scaleTo(nearSpeech, -24); // as loud as the echo
    scene.near.assign(total, 0.0f);
    std::size_t next = 0;
    for (std::size_t i = 0; i < total; ++i)
        if (doubleTalk(i))
            scene.near[i] = nearSpeech[next++ % nearSpeech.size()];

    std::normal_distribution<float> noise(0.0f, float(std::pow(10.0, -50.0 / 20)));
    scene.single.resize(total);
    scene.both.resize(total);
    const double phase = 2 * pi * uniform(random);
    for (std::size_t i = 0; i < total; ++i) {
        const float n = noise(noiseRandom);
        float gain = 1.0f;
        if (farEnd == FarEnd::gain)
            gain = float(std::pow(10.0, 6 * std::sin(2 * pi * double(i) / rate / 20 + phase) / 20));
        scene.echo[i] *= gain;
        scene.near[i] *= gain;
        scene.single[i] = scene.echo[i] + gain * n;
        scene.both[i] = scene.echo[i] + scene.near[i] + gain * n;
    }
    return scene;
}

} // namespace echobench
