// Echo reduction, ours beside WebRTC's audio processing (0.3, the older AEC) and beside plain
// speexdsp, in one run on the same signals. The far end is real read speech (Debian's
// pocketsphinx-testdata) played through a synthetic room: a pure delay of 100, 200 or 300 ms,
// then a direct path and an exponentially decaying reverberant tail (RT60 about 300 ms), scaled
// so the echo lies 6 dB below the far end. Three rooms are run: a reverberant tail as strong as
// the direct path (direct-to-reverberant ratio 0 dB, the loudspeakers far from the microphone),
// one 10 dB below it (a laptop's own loudspeakers and microphone), and a diffuse room ("diff"):
// decaying noise from the first sample, with no direct-path peak (a loudspeaker that faces
// away, a classroom's walls), whose strongest correlation lies anywhere in its first tens of
// milliseconds. The microphone adds white noise at -50 dBFS.
//
// Three far ends are run: "steady" speech that never stops; speech with "gaps" of 800 ms every
// 4 s (silent from 3.2 to 4 s, 7.2 to 8 s, ...); and a lecture that "pauses": 2 s of speech,
// 1 s of silence, throughout. The delay never changes within a scene, so a canceller needs to
// be seated once.
//
// Each scene is run twice. Single talk: the far end alone for 30 s; ERLE over 0-3 s (how fast
// a system starts), 3-10 s and 10-30 s. Double talk: the same echo with another speaker at the
// microphone, as loud as the echo, from 10 to 20 s and from 25 to 30 s; the near end's SI-SDR
// against the clean near end over those stretches, and the near-end level lost.
//
// Systems:
// - ours: the echo path's reducer as capture feeds it: the reference in 10 ms blocks from the
//   computer-sound mixer, the microphone in the 341/342-sample blocks a 48 kHz microphone gives
//   after conversion, each microphone block processed once the reference up to 45 ms past its
//   end has arrived; it searches the delay itself. Its speexdsp preprocessor suppresses noise by
//   up to 10 dB.
// - webrtc: WebRTC's echo canceller alone, told the true delay.
// - webrtc+ns: the same with its noise suppression at the moderate level.
// - speex: plain speexdsp configured as our canceller configures it (4096 taps, with its
//   preprocessor), seated at the echo's onset (the true delay) from the first sample, never
//   reset.
//
// Columns: the three ERLE windows; SI-SDR and near lost (dB) in double talk; seats: how often
// our canceller was seated afresh in the single-talk and in the double-talk run (each seating
// starts learning again); first: when it was first seated (s); found: the delay our search
// locked; CPU: milliseconds of one core per second of audio in the single-talk run, the least of
// three runs.
//
// A summary follows, per far end and room: the range over the three delays of each column, then
// the goals ours must meet in every scene: single talk at least webrtc's (without noise
// suppression) from 3 s on and within 6 dB of it at 0-3 s, no window below plain speexdsp's,
// near-end SI-SDR at least 6 dB, at most one seating.
//
// Run: PARVANE_BENCH=ON scripts/install-deps, build with -DPARVANE_BENCH=ON, then
// build-dir/bench/EchoBench [steady|gaps|pauses]... [0|10|diff]... [100|200|300]...: the
// arguments keep only the far ends, rooms and delays named (all by default).
// PARVANE_BENCH_SPEECH names another folder with the same recordings.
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
#include <map>
#include <random>
#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>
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

enum class FarEnd { steady, gaps, pauses };

const char* farEndName(FarEnd far) {
    switch (far) {
    case FarEnd::steady:
        return "steady";
    case FarEnd::gaps:
        return "gaps";
    case FarEnd::pauses:
        return "pauses";
    }
    return "";
}

/// Whether the far end is silent at sample `i`.
bool farSilent(FarEnd far, std::size_t i) {
    const double t = double(i) / rate;
    switch (far) {
    case FarEnd::steady:
        return false;
    case FarEnd::gaps:
        return std::fmod(t, 4.0) >= 3.2;
    case FarEnd::pauses:
        return std::fmod(t, 3.0) >= 2.0;
    }
    return false;
}

bool doubleTalk(std::size_t i) {
    const double t = double(i) / rate;
    return (t >= 10 && t < 20) || t >= 25;
}

struct Scene {
    FarEnd farEnd = FarEnd::steady;
    int delay = 0;                  // samples
    double directToReverberant = 0; // dB, or `diffuse`
    std::vector<float> far;         // what the computer plays (the reference)
    std::vector<float> echo;        // what the microphone hears of it
    std::vector<float> near;        // the other speaker as the microphone hears them
    std::vector<float> single;      // echo + noise
    std::vector<float> both;        // echo + near + noise
};

Scene makeScene(FarEnd farEnd, int delayMs, double directToReverberant, const QString& folder) {
    Scene scene;
    scene.farEnd = farEnd;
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
    for (std::size_t i = 0; i < total; ++i)
        if (farSilent(farEnd, i))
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
    for (std::size_t i = std::size_t(scene.delay); i < total; ++i) {
        double sum = 0;
        const float* far = scene.far.data() + (i - std::size_t(scene.delay));
        const std::size_t limit = std::min(tail, i - std::size_t(scene.delay) + 1);
        for (std::size_t n = 0; n < limit; ++n)
            sum += double(room[n]) * far[-std::ptrdiff_t(n)];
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
    scene.single.resize(total);
    scene.both.resize(total);
    for (std::size_t i = 0; i < total; ++i) {
        const float n = noise(random);
        scene.single[i] = scene.echo[i] + n;
        scene.both[i] = scene.echo[i] + scene.near[i] + n;
    }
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
    int seats = 0;         // how often our canceller was seated afresh
    double firstSeat = -1; // when it was first seated, in seconds
};

Result runOurs(const Scene& scene, const std::vector<float>& mic) {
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
        const std::vector<float> block(mic.begin() + std::ptrdiff_t(at),
                                       mic.begin() + std::ptrdiff_t(at + n));
        const int seatings = reducer.seatings;
        const auto cleaned = reducer.microphoneBlock(block, int64_t(at));
        if (reducer.seatings != seatings) {
            result.seats += reducer.seatings - seatings;
            if (result.firstSeat < 0)
                result.firstSeat = double(at) / rate;
        }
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

Result runWebRtc(const Scene& scene, const std::vector<float>& mic, bool noiseSuppression) {
    Result result;
    result.out.assign(total, 0.0f);
    webrtc::Config config;
    std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create(config));
    apm->echo_cancellation()->enable_drift_compensation(false);
    apm->echo_cancellation()->Enable(true);
    if (noiseSuppression) {
        apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kModerate);
        apm->noise_suppression()->Enable(true);
    }
    const webrtc::StreamConfig stream(rate, 1);
    std::vector<float> farFrame(160), nearFrame(160), outFrame(160);
    const double start = threadSeconds();
    for (std::size_t at = 0; at + 160 <= total; at += 160) {
        std::copy_n(scene.far.begin() + std::ptrdiff_t(at), 160, farFrame.begin());
        std::copy_n(mic.begin() + std::ptrdiff_t(at), 160, nearFrame.begin());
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

/// Plain speexdsp, configured as our canceller configures it (4096 taps, the preprocessor
/// suppressing noise by up to 10 dB and residual echo by up to 45 dB), given the reference at the
/// echo's onset from the first sample on and never reset.
Result runSpeex(const Scene& scene, const std::vector<float>& mic) {
    Result result;
    result.out.assign(total, 0.0f);
    SpeexEchoState* echo = speex_echo_state_init(160, 4096);
    SpeexPreprocessState* preprocess = speex_preprocess_state_init(160, rate);
    spx_int32_t sampleRate = rate, off = 0, on = 1;
    spx_int32_t noiseSuppress = -10, echoSuppress = -45, echoSuppressActive = -12;
    speex_echo_ctl(echo, SPEEX_ECHO_SET_SAMPLING_RATE, &sampleRate);
    speex_preprocess_ctl(preprocess, SPEEX_PREPROCESS_SET_AGC, &off);
    speex_preprocess_ctl(preprocess, SPEEX_PREPROCESS_SET_DENOISE, &on);
    speex_preprocess_ctl(preprocess, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &noiseSuppress);
    speex_preprocess_ctl(preprocess, SPEEX_PREPROCESS_SET_ECHO_SUPPRESS, &echoSuppress);
    speex_preprocess_ctl(preprocess, SPEEX_PREPROCESS_SET_ECHO_SUPPRESS_ACTIVE,
                         &echoSuppressActive);
    speex_preprocess_ctl(preprocess, SPEEX_PREPROCESS_SET_ECHO_STATE, echo);
    std::vector<int16_t> near(160), far(160), out(160);
    const auto pcm = [](float v) {
        return int16_t(std::lrint(std::clamp(v, -1.0f, 0.99997f) * 32768));
    };
    const double start = threadSeconds();
    for (std::size_t at = 0; at + 160 <= total; at += 160) {
        for (std::size_t i = 0; i < 160; ++i) {
            near[i] = pcm(mic[at + i]);
            far[i] = at + i >= std::size_t(scene.delay)
                         ? pcm(scene.far[at + i - std::size_t(scene.delay)])
                         : 0;
        }
        speex_echo_cancellation(echo, near.data(), far.data(), out.data());
        speex_preprocess_run(preprocess, out.data());
        for (std::size_t i = 0; i < 160; ++i)
            result.out[at + i] = out[i] / 32768.0f;
    }
    result.cpuMsPerSecond = (threadSeconds() - start) * 1000 / (double(total) / rate);
    speex_preprocess_state_destroy(preprocess);
    speex_echo_state_destroy(echo);
    return result;
}

double erle(const std::vector<float>& mic, const std::vector<float>& out, double from, double to) {
    const std::size_t a = std::size_t(from * rate), b = std::size_t(to * rate);
    return 10 * std::log10(power(mic.data() + a, b - a) / power(out.data() + a, b - a));
}

struct NearQuality {
    double siSdr = 0;
    double levelLost = 0;
};

/// SI-SDR of the output against the clean near end over the double-talk stretches, at the lag
/// (0 … 400 samples) where the two line up best.
NearQuality nearQuality(const Scene& scene, const std::vector<float>& out) {
    NearQuality best{-1e9, 0};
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
            best = {sdr, -20 * std::log10(std::fabs(alpha))};
    }
    return best;
}

QString roomName(double drr) {
    return drr == diffuse ? QStringLiteral("diff") : QString::number(drr);
}

enum System { ours, webrtcAec, webrtcNs, speex, systems };
const char* const systemNames[systems] = {"ours", "webrtc", "webrtc+ns", "speex"};

/// One system's figures in one scene.
struct Row {
    double erle[3] = {};
    double siSdr = 0, nearLost = 0, cpu = 0;
    int seats = 0, seatsDouble = 0;
    double firstSeat = -1;
    QString found;
};

constexpr std::pair<double, double> windows[3] = {{0, 3}, {3, 10}, {10, 30}};

Result run(System system, const Scene& scene, const std::vector<float>& mic) {
    switch (system) {
    case ours:
        return runOurs(scene, mic);
    case webrtcAec:
        return runWebRtc(scene, mic, false);
    case webrtcNs:
        return runWebRtc(scene, mic, true);
    default:
        return runSpeex(scene, mic);
    }
}

Row measure(System system, const Scene& scene) {
    Row row;
    Result single = run(system, scene, scene.single);
    // CPU time is the least of three runs: on a shared machine one run can lose its caches or
    // its clock speed to other work. The outputs of the runs are equal.
    row.cpu = single.cpuMsPerSecond;
    for (int repeat = 1; repeat < 3; ++repeat)
        row.cpu = std::min(row.cpu, run(system, scene, scene.single).cpuMsPerSecond);
    for (int w = 0; w < 3; ++w)
        row.erle[w] = erle(scene.single, single.out, windows[w].first, windows[w].second);
    const Result both = run(system, scene, scene.both);
    const NearQuality q = nearQuality(scene, both.out);
    row.siSdr = q.siSdr;
    row.nearLost = q.levelLost;
    row.seats = single.seats;
    row.seatsDouble = both.seats;
    row.firstSeat = single.firstSeat;
    if (system == ours)
        row.found = single.locked
                        ? QString::number(single.lockedDelay * 1000.0 / rate, 'f', 1) + " ms"
                        : QStringLiteral("none");
    return row;
}

QString range(double low, double high) {
    if (std::fabs(high - low) < 0.05)
        return QString::number(low, 'f', 1);
    return QString::number(low, 'f', 1) + "-" + QString::number(high, 'f', 1);
}

} // namespace

int main(int argc, char** argv) {
    const char* override = std::getenv("PARVANE_BENCH_SPEECH");
    const QString folder = override ? QString(override) : "/usr/share/pocketsphinx/test/data";
    // Optional arguments keep only the far ends, rooms and delays they name.
    QStringList wanted;
    for (int i = 1; i < argc; ++i)
        wanted.append(QString::fromLocal8Bit(argv[i]));
    const auto chosen = [&](const QStringList& names, const QString& name) {
        bool any = false;
        for (const QString& w : std::as_const(wanted))
            any = any || names.contains(w);
        return !any || wanted.contains(name);
    };
    const QStringList farEnds{"steady", "gaps", "pauses"};
    const QStringList rooms{"0", "10", "diff"};
    const QStringList delays{"100", "200", "300"};
    std::printf(
        "Echo reduction on 30 s of speech at 16 kHz; far end -18 dBFS, echo -6 dB, RT60 0.3 s,\n"
        "noise -50 dBFS; double talk: a near end as loud as the echo at 10-20 and 25-30 s.\n"
        "ERLE (dB) in single talk over 0-3, 3-10 and 10-30 s; SI-SDR and near lost (dB) in\n"
        "double talk; seats: our seatings in single / double talk; first: our first seating\n"
        "(s); found: the delay our search locked; CPU: ms of one core per second of audio.\n\n");
    std::printf("%-7s %-4s %-5s %-9s %6s %6s %6s %7s %6s %6s %6s %9s %8s\n", "far end", "DRR",
                "delay", "system", "0-3", "3-10", "10-30", "SI-SDR", "lost", "seats", "first",
                "found", "CPU ms/s");
    // far end, room -> system -> the rows of its delays
    std::map<std::pair<int, QString>, std::vector<Row>[systems]> summary;
    QStringList missed;
    for (FarEnd farEnd : {FarEnd::steady, FarEnd::gaps, FarEnd::pauses})
        for (double drr : {0.0, 10.0, diffuse})
            for (int delayMs : {100, 200, 300}) {
                if (!chosen(farEnds, farEndName(farEnd)) || !chosen(rooms, roomName(drr)) ||
                    !chosen(delays, QString::number(delayMs)))
                    continue;
                const Scene scene = makeScene(farEnd, delayMs, drr, folder);
                Row rows[systems];
                for (int s = 0; s < systems; ++s) {
                    rows[s] = measure(System(s), scene);
                    const Row& row = rows[s];
                    const QString seats = s == ours ? QString::number(row.seats) + "/" +
                                                          QString::number(row.seatsDouble)
                                                    : QString();
                    const QString first =
                        s == ours ? QString::number(row.firstSeat, 'f', 2) : QString();
                    std::printf("%-7s %-4s %-5d %-9s %6.1f %6.1f %6.1f %7.1f %6.1f %6s %6s %9s "
                                "%8.2f\n",
                                farEndName(farEnd), qPrintable(roomName(drr)), delayMs,
                                systemNames[s], row.erle[0], row.erle[1], row.erle[2], row.siSdr,
                                row.nearLost, qPrintable(seats), qPrintable(first),
                                qPrintable(row.found), row.cpu);
                    std::fflush(stdout);
                    summary[{int(farEnd), roomName(drr)}][s].push_back(row);
                }
                // The goals, for this scene.
                const QString name =
                    QString("%1 %2 %3 ms").arg(farEndName(farEnd), roomName(drr)).arg(delayMs);
                const Row& o = rows[ours];
                for (int w = 0; w < 3; ++w) {
                    const double allowed = w == 0 ? 6.0 : 0.0;
                    if (o.erle[w] < rows[webrtcAec].erle[w] - allowed)
                        missed << QString("%1: %2-%3 s %4 dB below webrtc%5")
                                      .arg(name)
                                      .arg(windows[w].first)
                                      .arg(windows[w].second)
                                      .arg(rows[webrtcAec].erle[w] - o.erle[w], 0, 'f', 1)
                                      .arg(w == 0 ? " (6 dB allowed)" : "");
                    if (o.erle[w] < rows[speex].erle[w])
                        missed << QString("%1: %2-%3 s %4 dB below speex")
                                      .arg(name)
                                      .arg(windows[w].first)
                                      .arg(windows[w].second)
                                      .arg(rows[speex].erle[w] - o.erle[w], 0, 'f', 1);
                }
                if (o.siSdr < 6)
                    missed << QString("%1: double-talk SI-SDR %2 dB")
                                  .arg(name)
                                  .arg(o.siSdr, 0, 'f', 1);
                if (std::max(o.seats, o.seatsDouble) > 1)
                    missed << QString("%1: %2 seatings")
                                  .arg(name)
                                  .arg(std::max(o.seats, o.seatsDouble));
            }

    std::printf("\nSummary: the range over the delays run (single-talk ERLE 0-3 / 3-10 / 10-30 s;"
                " double-talk SI-SDR; most seatings; CPU ms/s)\n");
    std::printf("%-7s %-4s %-9s %10s %10s %10s %10s %5s %10s\n", "far end", "DRR", "system", "0-3",
                "3-10", "10-30", "SI-SDR", "seats", "CPU");
    for (const auto& [key, bySystem] : summary)
        for (int s = 0; s < systems; ++s) {
            const std::vector<Row>& rows = bySystem[s];
            const auto span = [&](auto value) {
                double low = 1e9, high = -1e9;
                for (const Row& row : rows) {
                    low = std::min(low, value(row));
                    high = std::max(high, value(row));
                }
                return range(low, high);
            };
            int seats = 0;
            for (const Row& row : rows)
                seats = std::max({seats, row.seats, row.seatsDouble});
            std::printf("%-7s %-4s %-9s %10s %10s %10s %10s %5s %10s\n",
                        farEndName(FarEnd(key.first)), qPrintable(key.second), systemNames[s],
                        qPrintable(span([](const Row& r) { return r.erle[0]; })),
                        qPrintable(span([](const Row& r) { return r.erle[1]; })),
                        qPrintable(span([](const Row& r) { return r.erle[2]; })),
                        qPrintable(span([](const Row& r) { return r.siSdr; })),
                        s == ours ? qPrintable(QString::number(seats)) : "",
                        qPrintable(span([](const Row& r) { return r.cpu; })));
        }
    std::printf("\nGoals missed: %lld\n", static_cast<long long>(missed.size()));
    for (const QString& line : std::as_const(missed))
        std::printf("  %s\n", qPrintable(line));
    return 0;
}
