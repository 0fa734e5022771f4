// Echo reduction, ours beside WebRTC's audio processing (0.3, the older AEC), in one run on the
// same signals. The far end is real read speech (Debian's pocketsphinx-testdata) played through
// a synthetic room: a pure delay of 100, 200 or 300 ms, then a direct path and an exponentially
// decaying reverberant tail (RT60 about 300 ms), scaled so the echo lies 6 dB below the far end.
// Three rooms are run: a reverberant tail as strong as the direct path (direct-to-reverberant
// ratio 0 dB, the loudspeakers far from the microphone), one 10 dB below it (a laptop's own
// loudspeakers and microphone), and a diffuse room ("diff"): decaying noise from the first
// sample, with no direct-path peak (a loudspeaker that faces away, a classroom's walls), whose
// strongest correlation lies anywhere in its first tens of milliseconds.
// The microphone adds another speaker half of the time and white noise at -50 dBFS.
// Two far ends are run: "steady" speech that never stops, and speech that "pauses" for 800 ms
// every 4 s (silent from 3.2 to 4 s, 7.2 to 8 s, ...), long enough for our reducer to forget
// the echo (it resets its canceller after half a second without audible playback, by design)
// and to learn it again each time the far end resumes.
//
// Timeline (30 s): 0-10 s far end alone, 10-20 s double talk, 20-25 s far end alone again,
// 25-30 s double talk.
//
// Both systems run their noise suppression, so the comparison is noise-matched: the
// microphone's noise floor is part of every level measured below, and a system left without it
// loses about 12 dB of ERLE for that alone. Ours runs its speexdsp preprocessor at -10 dB,
// WebRTC its noise suppression at the moderate level beside its echo canceller. The NR column
// gives what each takes off the noise alone, in the far end's pauses once the room's echo has
// died away, where the microphone holds nothing but the noise.
//
// Ours is the echo path's reducer as capture feeds it: the reference in 10 ms blocks from the
// computer-sound mixer, the microphone in the 341/342-sample blocks a 48 kHz microphone gives
// after conversion, each microphone block processed once the reference up to 45 ms past its end
// has arrived; it searches the delay itself. WebRTC is told the true delay.
//
// Reported per far end, room and delay: ERLE in single talk after convergence (3-10 s), in the
// far-end-only stretch after double talk (20-25 s) and in the first second after each pause in
// single talk (4-5, 8-9 and 20-21 s; the same stretches in the steady scene); in double talk
// the near end's SI-SDR against the clean near-end and the near-end level lost; the delay our
// search locked; CPU time per second of audio (the least of three runs) and ours as a multiple
// of WebRTC's.
//
// Run: PARVANE_BENCH=ON scripts/install-deps, build with -DPARVANE_BENCH=ON, then
// build-dir/bench/EchoBench [steady|pauses] [0|10|diff]: the arguments keep only the far ends
// and rooms named (all by default). PARVANE_BENCH_SPEECH names another folder with the same
// recordings.
#include "audio/PlaybackEchoReducer.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <random>
#include <vector>
#include <webrtc/modules/audio_processing/include/audio_processing.h>

using parvane::PlaybackEchoReducer;

namespace {

constexpr int rate = 16000;
constexpr std::size_t total = std::size_t(rate) * 30;

std::vector<float> readPcm(const QString& path, bool wav) {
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

double power(const float* x, std::size_t n) {
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += double(x[i]) * x[i];
    return n ? sum / double(n) : 0;
}

void scaleTo(std::vector<float>& x, double dbfs) {
    const double rms = std::sqrt(power(x.data(), x.size()));
    const float gain = float(std::pow(10.0, dbfs / 20) / rms);
    for (float& v : x)
        v *= gain;
}

/// `source` repeated (or cut) to `length` samples.
std::vector<float> loop(const std::vector<float>& source, std::size_t length) {
    std::vector<float> out(length);
    for (std::size_t i = 0; i < length; ++i)
        out[i] = source[i % source.size()];
    return out;
}

/// A room's direct-to-reverberant ratio in dB; a diffuse room has no direct path.
constexpr double diffuse = -std::numeric_limits<double>::infinity();

struct Scene {
    bool pauses = false;        // the far end pauses 800 ms every 4 s
    int delay;                  // samples
    double directToReverberant; // dB, or `diffuse`
    std::vector<float> far;     // what the computer plays (the reference)
    std::vector<float> echo;    // what the microphone hears of it
    std::vector<float> near;    // the other speaker as the microphone hears them
    std::vector<float> mic;     // echo + near + noise
};

bool doubleTalk(std::size_t i) {
    const double t = double(i) / rate;
    return (t >= 10 && t < 20) || t >= 25;
}

/// Whether the far end is silent at sample `i` of a scene whose far end pauses.
bool farPaused(std::size_t i) {
    return std::fmod(double(i) / rate, 4.0) >= 3.2;
}

/// The stretches in which the far end has just resumed after a pause, in single talk.
constexpr std::pair<double, double> resumed[] = {{4, 5}, {8, 9}, {20, 21}};

Scene makeScene(bool pauses, int delayMs, double directToReverberant, const QString& folder) {
    Scene scene;
    scene.pauses = pauses;
    scene.delay = delayMs * rate / 1000;
    scene.directToReverberant = directToReverberant;
    std::vector<float> farSpeech;
    for (const char* name : {"0870", "0880", "0890", "0920", "0930"}) {
        auto part = readPcm(
            folder + "/librivox/sense_and_sensibility_01_austen_64kb-" + name + ".wav", true);
        farSpeech.insert(farSpeech.end(), part.begin(), part.end());
    }
    scene.far = loop(farSpeech, total);
    scaleTo(scene.far, -18);
    if (pauses)
        for (std::size_t i = 0; i < total; ++i)
            if (farPaused(i))
                scene.far[i] = 0.0f;

    // The room: pure delay, direct path, reverberant tail decaying 60 dB in 300 ms; a diffuse
    // room is the tail alone, from its first sample.
    std::mt19937 random(42);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    const std::size_t tail = std::size_t(rate * 0.45);
    const bool direct = directToReverberant != diffuse;
    const std::size_t tailStart = direct ? 32 : 0;
    std::vector<float> room(tail, 0.0f);
    double tailEnergy = 0;
    for (std::size_t n = tailStart; n < tail; ++n) {
        room[n] = normal(random) * float(std::exp(-6.9 * double(n) / (0.3 * rate)));
        tailEnergy += double(room[n]) * room[n];
    }
    if (direct) {
        room[0] = 1.0f;
        for (std::size_t n = tailStart; n < tail; ++n)
            room[n] *= float(std::pow(10.0, -directToReverberant / 20) / std::sqrt(tailEnergy));
    }
    scene.echo.assign(total, 0.0f);
    for (std::size_t i = 0; i < total; ++i) {
        double sum = 0;
        const std::size_t limit = std::min(tail, i + 1);
        for (std::size_t n = 0; n < limit; ++n)
            if (room[n] != 0.0f && i >= std::size_t(scene.delay) + n)
                sum += double(room[n]) * scene.far[i - std::size_t(scene.delay) - n];
        scene.echo[i] = float(sum);
    }
    const double echoGain = std::sqrt(power(scene.far.data(), total) * std::pow(10.0, -0.6) /
                                      power(scene.echo.data(), total));
    for (float& v : scene.echo)
        v *= float(echoGain);

    std::vector<float> nearSpeech;
    for (const char* name : {"001", "002", "003", "004", "005"}) {
        auto part = readPcm(folder + "/cards/" + QString(name) + ".wav", true);
        nearSpeech.insert(nearSpeech.end(), part.begin(), part.end());
    }
    for (const char* name : {"goforward.raw", "something.raw", "numbers.raw"}) {
        auto part = readPcm(folder + "/" + name, false);
        nearSpeech.insert(nearSpeech.end(), part.begin(), part.end());
    }
    scaleTo(nearSpeech, -24); // as loud as the echo
    scene.near.assign(total, 0.0f);
    std::size_t next = 0;
    for (std::size_t i = 0; i < total; ++i)
        if (doubleTalk(i))
            scene.near[i] = nearSpeech[next++ % nearSpeech.size()];

    std::normal_distribution<float> noise(0.0f, float(std::pow(10.0, -50.0 / 20)));
    scene.mic.resize(total);
    for (std::size_t i = 0; i < total; ++i)
        scene.mic[i] = scene.echo[i] + scene.near[i] + noise(random);
    return scene;
}

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Result {
    std::vector<float> out;
    double cpuMsPerSecond = 0;
    int lockedDelay = 0;
    bool locked = false;
    int seats = 0; // how often our canceller was seated afresh (each time it starts learning)
};

Result runOurs(const Scene& scene) {
    Result result;
    result.out.assign(total, 0.0f);
    PlaybackEchoReducer reducer;
    std::size_t refFed = 0;
    std::size_t at = 0;
    int blockIndex = 0;
    const double start = threadSeconds();
    while (at < total) {
        // 1024 frames at 48 kHz become 341 or 342 samples at 16 kHz.
        const std::size_t n =
            std::min<std::size_t>(total - at, (blockIndex++ % 3 == 2) ? 342 : 341);
        while (refFed < total && refFed + 160 <= at + n + 720) {
            reducer.reference(std::vector<float>(scene.far.begin() + std::ptrdiff_t(refFed),
                                                 scene.far.begin() + std::ptrdiff_t(refFed + 160)),
                              int64_t(refFed));
            refFed += 160;
        }
        const std::vector<float> block(scene.mic.begin() + std::ptrdiff_t(at),
                                       scene.mic.begin() + std::ptrdiff_t(at + n));
        const auto seated = reducer.adaptiveDelay;
        const auto cleaned = reducer.microphoneBlock(block, int64_t(at));
        if (reducer.adaptiveDelay && reducer.adaptiveDelay != seated)
            ++result.seats;
        std::copy(cleaned.begin(), cleaned.end(), result.out.begin() + std::ptrdiff_t(at));
        at += n;
        if (at >= std::size_t(rate) * 10 && !result.locked && reducer.lock) {
            result.locked = true;
            result.lockedDelay = reducer.lock->delay;
        }
    }
    result.cpuMsPerSecond = (threadSeconds() - start) * 1000 / (double(total) / rate);
    if (!result.locked && reducer.lock) {
        result.locked = true;
        result.lockedDelay = reducer.lock->delay;
    }
    return result;
}

Result runWebRtc(const Scene& scene) {
    Result result;
    result.out.assign(total, 0.0f);
    webrtc::Config config;
    std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create(config));
    apm->echo_cancellation()->enable_drift_compensation(false);
    apm->echo_cancellation()->Enable(true);
    apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kModerate);
    apm->noise_suppression()->Enable(true);
    const webrtc::StreamConfig stream(rate, 1);
    std::vector<float> farFrame(160), nearFrame(160), outFrame(160);
    const double start = threadSeconds();
    for (std::size_t at = 0; at + 160 <= total; at += 160) {
        std::copy_n(scene.far.begin() + std::ptrdiff_t(at), 160, farFrame.begin());
        std::copy_n(scene.mic.begin() + std::ptrdiff_t(at), 160, nearFrame.begin());
        const float* farIn[] = {farFrame.data()};
        float* farOut[] = {farFrame.data()};
        apm->ProcessReverseStream(farIn, stream, stream, farOut);
        apm->set_stream_delay_ms(scene.delay * 1000 / rate);
        const float* nearIn[] = {nearFrame.data()};
        float* out[] = {outFrame.data()};
        apm->ProcessStream(nearIn, stream, stream, out);
        std::copy(outFrame.begin(), outFrame.end(), result.out.begin() + std::ptrdiff_t(at));
    }
    result.cpuMsPerSecond = (threadSeconds() - start) * 1000 / (double(total) / rate);
    return result;
}

double erle(const Scene& scene, const std::vector<float>& out, double from, double to) {
    const std::size_t a = std::size_t(from * rate), b = std::size_t(to * rate);
    return 10 * std::log10(power(scene.mic.data() + a, b - a) / power(out.data() + a, b - a));
}

/// ERLE over the stretches right after the far end resumed, their energies pooled.
double erleResumed(const Scene& scene, const std::vector<float>& out) {
    double in = 0, left = 0;
    for (const auto& [from, to] : resumed) {
        const std::size_t a = std::size_t(from * rate), b = std::size_t(to * rate);
        in += power(scene.mic.data() + a, b - a);
        left += power(out.data() + a, b - a);
    }
    return 10 * std::log10(in / left);
}

struct NearQuality {
    double siSdr = 0;
    double levelLost = 0;
    int lag = 0;
};

/// SI-SDR of the output against the clean near end over the double-talk stretches, at the lag
/// (0 … 400 samples) where the two line up best.
NearQuality nearQuality(const Scene& scene, const std::vector<float>& out) {
    NearQuality best{-1e9, 0, 0};
    for (int lag = 0; lag <= 400; lag += 1) {
        double ss = 0, so = 0, oo = 0;
        for (std::size_t i = 0; i + std::size_t(lag) < total; ++i) {
            if (!doubleTalk(i))
                continue;
            const double s = scene.near[i], o = out[i + std::size_t(lag)];
            ss += s * s;
            so += s * o;
            oo += o * o;
        }
        const double alpha = so / ss;
        const double target = alpha * alpha * ss;
        const double error = oo - 2 * alpha * so + target;
        const double sdr = 10 * std::log10(target / error);
        if (sdr > best.siSdr)
            best = {sdr, -20 * std::log10(std::fabs(alpha)), lag};
    }
    return best;
}

/// The reduction of the noise alone: the far end's pauses in single talk (3.2-4, 7.2-8 and
/// 23.2-24 s at the loudspeaker), at the microphone from 300 ms after each pause began there
/// (the room's tail has decayed by 60 dB) to its end, pooled.
double noiseReduction(const Scene& scene, const std::vector<float>& out) {
    const double delay = double(scene.delay) / rate;
    double in = 0, left = 0;
    for (double pause : {3.2, 7.2, 23.2}) {
        const auto a = std::size_t((pause + delay + 0.3) * rate);
        const auto b = std::size_t((pause + 0.8 + delay) * rate);
        in += power(scene.mic.data() + a, b - a);
        left += power(out.data() + a, b - a);
    }
    return 10 * std::log10(in / left);
}

QString roomName(double drr) {
    return drr == diffuse ? QStringLiteral("diff") : QString::number(drr);
}

} // namespace

int main(int argc, char** argv) {
    const char* override = std::getenv("PARVANE_BENCH_SPEECH");
    const QString folder = override ? QString(override) : "/usr/share/pocketsphinx/test/data";
    // Optional arguments keep only the far ends ("steady", "pauses") and rooms ("0", "10",
    // "diff") they name.
    QStringList wanted;
    for (int i = 1; i < argc; ++i)
        wanted.append(QString::fromLocal8Bit(argv[i]));
    const auto chosen = [&](const QStringList& names, const QString& name) {
        bool any = false;
        for (const QString& w : std::as_const(wanted))
            any = any || names.contains(w);
        return !any || wanted.contains(name);
    };
    const QStringList farEnds{"steady", "pauses"};
    const QStringList rooms{"0", "10", "diff"};
    std::printf(
        "Echo reduction on 30 s of speech at 16 kHz; far end -18 dBFS, echo -6 dB, RT60 0.3 s,\n"
        "near end -24 dBFS half of the time, noise -50 dBFS. Both systems with their noise\n"
        "suppression on (ours -10 dB, WebRTC moderate).\n\n");
    std::printf(
        "far end: steady, or pauses of 800 ms every 4 s; DRR: direct-to-reverberant ratio in dB,\n"
        "diff = a diffuse room without a direct path; ERLE st: single talk 3-10 s; ERLE\n"
        "after: far end alone 20-25 s, after double talk; ERLE resume: the first second after\n"
        "each pause in single talk (4-5, 8-9, 20-21 s); SI-SDR and near lost (dB): the near\n"
        "end in double talk; NR: what is taken off the noise alone in the far end's pauses\n"
        "(the last 500 ms of those at 3.2, 7.2 and 23.2 s, at the microphone); found: the delay "
        "our search locked; CPU: milliseconds of\n"
        "one core per second of audio, the least of three runs; x webrtc: ours as a multiple of\n"
        "WebRTC's; seats: how often our canceller was seated afresh (each time it starts\n"
        "learning again).\n\n");
    std::printf("%-7s %-4s %-6s %-7s %8s %11s %12s %8s %10s %6s %10s %9s %9s %6s\n", "far end",
                "DRR", "delay", "system", "ERLE st", "ERLE after", "ERLE resume", "SI-SDR",
                "near lost", "NR", "found", "CPU ms/s", "x webrtc", "seats");
    for (bool pauses : {false, true})
        for (double drr : {0.0, 10.0, diffuse})
            for (int delayMs : {100, 200, 300}) {
                if (!chosen(farEnds, pauses ? "pauses" : "steady") || !chosen(rooms, roomName(drr)))
                    continue;
                const Scene scene = makeScene(pauses, delayMs, drr, folder);
                // CPU time is the least of three runs: on a shared machine one run can lose its
                // caches or its clock speed to other work. The outputs of the runs are equal.
                Result ours = runOurs(scene);
                Result other = runWebRtc(scene);
                for (int repeat = 1; repeat < 3; ++repeat) {
                    ours.cpuMsPerSecond =
                        std::min(ours.cpuMsPerSecond, runOurs(scene).cpuMsPerSecond);
                    other.cpuMsPerSecond =
                        std::min(other.cpuMsPerSecond, runWebRtc(scene).cpuMsPerSecond);
                }
                for (const auto& [name, result] :
                     {std::pair<const char*, const Result*>{"ours", &ours},
                      std::pair<const char*, const Result*>{"webrtc", &other}}) {
                    const NearQuality q = nearQuality(scene, result->out);
                    char found[32] = "given";
                    char ratio[16] = "";
                    char seats[16] = "";
                    char noise[16] = "";
                    if (result == &ours) {
                        std::snprintf(found, sizeof found, result->locked ? "%.1f ms" : "none",
                                      result->lockedDelay * 1000.0 / rate);
                        std::snprintf(ratio, sizeof ratio, "%.2f",
                                      ours.cpuMsPerSecond / other.cpuMsPerSecond);
                        std::snprintf(seats, sizeof seats, "%d", ours.seats);
                    }
                    if (pauses)
                        std::snprintf(noise, sizeof noise, "%.1f",
                                      noiseReduction(scene, result->out));
                    std::printf(
                        "%-7s %-4s %-6d %-7s %8.1f %11.1f %12.1f %8.1f %10.1f %6s %10s %9.2f %9s "
                        "%6s\n",
                        pauses ? "pauses" : "steady", qPrintable(roomName(drr)), delayMs, name,
                        erle(scene, result->out, 3, 10), erle(scene, result->out, 20, 25),
                        erleResumed(scene, result->out), q.siSdr, q.levelLost, noise, found,
                        result->cpuMsPerSecond, ratio, seats);
                    std::fflush(stdout);
                }
            }
    return 0;
}
