// Echo reduction, ours beside WebRTC's audio processing (0.3, the older AEC) with and without its
// noise suppression and beside plain speexdsp, in one run on the same signals: every far end of
// EchoScenes.h (steady speech, speech with gaps, a lecture with pauses, music, a delay that jumps
// 40 ms, a microphone gain that drifts, a slow playback clock) in eight rooms of each kind
// (0 dB and 10 dB direct-to-reverberant, diffuse), each room drawn from a seed with its own
// reverberation (RT60 0.2-0.45 s), delay (80-320 ms) and talkers. Far end -18 dBFS, echo 6 dB
// below it, white noise at -50 dBFS at the microphone.
//
// Each scene is run twice. Single talk: the far end alone for 30 s; ERLE over 0-3 s (how fast a
// system starts), 3-10 s and 10-30 s, and for the jump over 15-18 s (how fast it follows).
// Double talk: the same echo with another speaker at the microphone, as loud as the echo, from
// 10 to 20 s and from 25 to 30 s; the near end's SI-SDR against the clean near end over those
// stretches.
//
// Systems:
// - ours: the echo path's reducer as capture feeds it: the reference in 10 ms blocks from the
//   computer-sound mixer, the microphone in the 341/342-sample blocks a 48 kHz microphone gives
//   after conversion, each microphone block processed once the reference up to 45 ms past its
//   end has arrived; it searches the delay itself.
// - webrtc: WebRTC's echo canceller alone, told the true delay at the start (never of a jump).
// - webrtc+ns: the same with its noise suppression at the moderate level.
// - speex: plain speexdsp configured as our canceller configures it (4096 taps, with its
//   preprocessor), seated at the echo's onset at the start (the true delay), never reset.
//
// The summary gives, per far end, room kind and system, the median and (in brackets) the least
// over the rooms of each column; seats is the most seatings of our canceller in one run (each
// starts learning afresh), moves the most moves of its seat that kept what it had learned, CPU
// the median of milliseconds of one core per second of audio in the single-talk runs. Then the
// goals ours must meet in every scene and every room: single talk at least webrtc's (without
// noise suppression) from 3 s on and within 3 dB of it at 0-3 s, no window below plain
// speexdsp's, near-end SI-SDR at least 6 dB, at most one seating in a scene whose delay does not
// change (the jump's scenes are left out of that one; there the seat may move once), and CPU
// (median over all scenes) at most twice webrtc+ns's.
//
// Run: PARVANE_BENCH=ON scripts/install-deps, build with -DPARVANE_BENCH=ON, then
//   build-dir/bench/EchoBench [FAR END]... [ROOM]... [--seeds N] [--jobs N] [--rows]
// far ends steady gaps pauses music jump gain clock, rooms 0 10 diff (all by default); --seeds:
// rooms of each kind (8); --jobs: scenes run at once (4); --rows: every scene's figures too;
// --seconds: every scene's ERLE over each second of single talk.
// PARVANE_BENCH_SPEECH names another folder with the same recordings.
#include "EchoScenes.h"
#include "audio/PlaybackEchoReducer.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>
#include <thread>
#include <vector>
#include <webrtc/modules/audio_processing/include/audio_processing.h>

using namespace echobench;
using parvane::PlaybackEchoReducer;

namespace {

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Result {
    std::vector<float> out;
    double cpuMsPerSecond = 0;
    std::optional<int> lockedDelay; // at the end
    int seats = 0;                  // how often our canceller was seated afresh
    int moves = 0;                  // how often its seat moved, keeping what it had learned
    double firstSeat = -1;          // when it was first seated, in seconds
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
    }
    result.cpuMsPerSecond = (threadSeconds() - start) * 1000 / (double(total) / rate);
    if (reducer.lock)
        result.lockedDelay = reducer.lock->delay;
    result.moves = reducer.moves;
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
/// echo's onset at the start from the first sample on and never reset.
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

/// SI-SDR (dB) of the output against the clean near end over the double-talk stretches, at the
/// lag (0 ... 800 samples, 50 ms: ours gives the microphone back 16 ms late) where the two line
/// up best: found over the first 2 s of double talk, then measured over all of it around that
/// lag.
double nearSiSdr(const Scene& scene, const std::vector<float>& out) {
    const auto measure = [&](int lag, std::size_t from, std::size_t to) {
        double ss = 0, so = 0, oo = 0;
        for (std::size_t i = from; i < to && i + std::size_t(lag) < total; ++i) {
            if (!doubleTalk(i))
                continue;
            const double s = scene.near[i], o = out[i + std::size_t(lag)];
            ss += s * s;
            so += s * o;
            oo += o * o;
        }
        const double alpha = so / ss;
        const double target = alpha * alpha * ss;
        return 10 * std::log10(target / (oo - 2 * alpha * so + target));
    };
    int bestLag = 0;
    double best = -1e9;
    for (int lag = 0; lag <= 800; ++lag) {
        const double sdr = measure(lag, std::size_t(10 * rate), std::size_t(12 * rate));
        if (sdr > best) {
            best = sdr;
            bestLag = lag;
        }
    }
    best = -1e9;
    for (int lag = std::max(0, bestLag - 2); lag <= bestLag + 2; ++lag)
        best = std::max(best, measure(lag, 0, total));
    return best;
}

enum System { ours, webrtcAec, webrtcNs, speex, systems };
const char* const systemNames[systems] = {"ours", "webrtc", "webrtc+ns", "speex"};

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

constexpr int windowCount = 4;
constexpr std::pair<double, double> windows[windowCount] = {{0, 3}, {3, 10}, {10, 30}, {15, 18}};
const char* const windowNames[windowCount] = {"0-3", "3-10", "10-30", "15-18"};

/// Whether a window is measured in a scene: the jump's own window only where the delay jumps.
bool measured(const Scene& scene, int w) {
    return w < 3 || scene.farEnd == FarEnd::jump;
}

/// One system's figures in one scene.
struct Row {
    double erle[windowCount] = {};
    double siSdr = 0, cpu = 0;
    int seats = 0, moves = 0;
    double firstSeat = -1;
    std::optional<int> found;
    std::vector<double> seconds; // ERLE over each second of single talk
};

Row measure(System system, const Scene& scene) {
    Row row;
    const Result single = run(system, scene, scene.single);
    row.cpu = single.cpuMsPerSecond;
    for (int w = 0; w < windowCount; ++w)
        row.erle[w] = erle(scene.single, single.out, windows[w].first, windows[w].second);
    for (int second = 0; second < int(total / rate); ++second)
        row.seconds.push_back(erle(scene.single, single.out, second, second + 1));
    const Result both = run(system, scene, scene.both);
    row.siSdr = nearSiSdr(scene, both.out);
    row.seats = std::max(single.seats, both.seats);
    row.moves = std::max(single.moves, both.moves);
    row.firstSeat = single.firstSeat;
    row.found = single.lockedDelay;
    return row;
}

struct SceneRows {
    FarEnd farEnd;
    Room room;
    unsigned seed;
    int delay;
    double rt60;
    Row rows[systems];
    QStringList missed;
};

/// The goals ours missed in one scene.
QStringList missedGoals(const Scene& scene, const Row rows[systems]) {
    QStringList missed;
    const QString name = QString("%1 %2 seed %3")
                             .arg(farEndName(scene.farEnd))
                             .arg(roomName(scene.room))
                             .arg(scene.seed);
    const Row& o = rows[ours];
    for (int w = 0; w < windowCount; ++w) {
        if (!measured(scene, w))
            continue;
        const double allowed = w == 0 ? 3.0 : 0.0;
        if (o.erle[w] < rows[webrtcAec].erle[w] - allowed)
            missed << QString("%1: %2 s %3 dB below webrtc%4")
                          .arg(name, windowNames[w])
                          .arg(rows[webrtcAec].erle[w] - o.erle[w], 0, 'f', 1)
                          .arg(w == 0 ? " (3 dB allowed)" : "");
        if (o.erle[w] < rows[speex].erle[w])
            missed << QString("%1: %2 s %3 dB below speex")
                          .arg(name, windowNames[w])
                          .arg(rows[speex].erle[w] - o.erle[w], 0, 'f', 1);
    }
    if (o.siSdr < 6)
        missed << QString("%1: double-talk SI-SDR %2 dB").arg(name).arg(o.siSdr, 0, 'f', 1);
    if (o.seats > 1 && scene.farEnd != FarEnd::jump)
        missed << QString("%1: %2 seatings").arg(name).arg(o.seats);
    if (o.moves > (scene.farEnd == FarEnd::jump ? 1 : 0))
        missed << QString("%1: %2 moves of the seat").arg(name).arg(o.moves);
    return missed;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QString medianAndLeast(const std::vector<double>& values) {
    if (values.empty())
        return QString();
    return QString("%1 (%2)")
        .arg(median(values), 0, 'f', 1)
        .arg(*std::min_element(values.begin(), values.end()), 0, 'f', 1);
}

} // namespace

int main(int argc, char** argv) {
    const char* override = std::getenv("PARVANE_BENCH_SPEECH");
    const Recordings recordings(override ? QString(override)
                                         : QStringLiteral("/usr/share/pocketsphinx/test/data"));
    QStringList wanted;
    int seeds = 8, jobs = 4;
    bool printRows = false, printSeconds = false;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if ((argument == "--seeds" || argument == "--jobs") && i + 1 < argc) {
            const int value = std::max(1, QString::fromLocal8Bit(argv[++i]).toInt());
            (argument == "--seeds" ? seeds : jobs) = value;
        } else if (argument == "--rows") {
            printRows = true;
        } else if (argument == "--seconds") {
            printSeconds = true;
        } else {
            wanted.append(argument);
        }
    }
    QStringList farEndNames, roomNames;
    for (FarEnd far : farEnds)
        farEndNames << farEndName(far);
    for (Room room : rooms)
        roomNames << roomName(room);
    const auto chosen = [&](const QStringList& names, const QString& name) {
        bool any = false;
        for (const QString& w : std::as_const(wanted))
            any = any || names.contains(w);
        return !any || wanted.contains(name);
    };
    std::vector<SceneRows> scenes;
    for (FarEnd far : farEnds)
        for (Room room : rooms)
            for (int seed = 1; seed <= seeds; ++seed)
                if (chosen(farEndNames, farEndName(far)) && chosen(roomNames, roomName(room)))
                    scenes.push_back({far, room, unsigned(seed), 0, 0, {}, {}});

    std::printf("Echo reduction on 30 s at 16 kHz in %d rooms of each kind; far end -18 dBFS, echo "
                "-6 dB, noise -50 dBFS;\ndouble talk: a near end as loud as the echo at 10-20 and "
                "25-30 s. ERLE (dB) in single talk over 0-3,\n3-10 and 10-30 s (and 15-18 s where "
                "the delay jumps at 15 s); near-end SI-SDR (dB) in double talk;\nseats and moves "
                "of our canceller; CPU: ms of one core per second of audio.\n\n",
                seeds);
    std::fflush(stdout);
    std::atomic<std::size_t> next{0};
    std::mutex progress;
    std::size_t done = 0;
    const auto work = [&] {
        for (std::size_t i = next++; i < scenes.size(); i = next++) {
            SceneRows& entry = scenes[i];
            const Scene scene = makeScene(entry.farEnd, entry.room, entry.seed, recordings);
            entry.delay = scene.delay;
            entry.rt60 = scene.rt60;
            for (int s = 0; s < systems; ++s)
                entry.rows[s] = measure(System(s), scene);
            entry.missed = missedGoals(scene, entry.rows);
            std::lock_guard lock(progress);
            std::fprintf(stderr, "\r%zu of %zu scenes", ++done, scenes.size());
        }
    };
    std::vector<std::thread> threads;
    for (int j = 0; j < jobs; ++j)
        threads.emplace_back(work);
    for (std::thread& thread : threads)
        thread.join();
    std::fprintf(stderr, "\n");

    if (printRows) {
        std::printf("%-7s %-4s %-4s %-5s %-4s %-9s %6s %6s %6s %6s %7s %5s %5s %9s %6s\n",
                    "far end", "room", "seed", "delay", "rt60", "system", "0-3", "3-10", "10-30",
                    "15-18", "SI-SDR", "seats", "first", "found", "CPU");
        for (const SceneRows& entry : scenes)
            for (int s = 0; s < systems; ++s) {
                const Row& row = entry.rows[s];
                const QString found =
                    s != ours   ? QString()
                    : row.found ? QString::number(*row.found * 1000.0 / rate, 'f', 1) + " ms"
                                : QStringLiteral("none");
                const QString jump =
                    entry.farEnd == FarEnd::jump ? QString::number(row.erle[3], 'f', 1) : QString();
                std::printf("%-7s %-4s %-4u %5.1f %4.2f %-9s %6.1f %6.1f %6.1f %6s %7.1f %5s %5s "
                            "%9s %6.2f\n",
                            farEndName(entry.farEnd), roomName(entry.room), entry.seed,
                            entry.delay * 1000.0 / rate, entry.rt60, systemNames[s], row.erle[0],
                            row.erle[1], row.erle[2], qPrintable(jump), row.siSdr,
                            s == ours ? qPrintable(QString("%1/%2").arg(row.seats).arg(row.moves))
                                      : "",
                            s == ours ? qPrintable(QString::number(row.firstSeat, 'f', 2)) : "",
                            qPrintable(found), row.cpu);
            }
        std::printf("\n");
    }

    if (printSeconds) {
        std::printf("ERLE (dB) over each second of single talk\n");
        for (const SceneRows& entry : scenes)
            for (int s = 0; s < systems; ++s) {
                std::printf("%-7s %-4s %-4u %-9s", farEndName(entry.farEnd), roomName(entry.room),
                            entry.seed, systemNames[s]);
                for (double value : entry.rows[s].seconds)
                    std::printf(" %5.1f", value);
                std::printf("\n");
            }
        std::printf("\n");
    }

    std::printf("Summary: median (least) over the rooms\n");
    std::printf("%-7s %-4s %-9s %12s %12s %12s %12s %12s %5s %5s %6s\n", "far end", "room",
                "system", "0-3", "3-10", "10-30", "15-18", "SI-SDR", "seats", "moves", "CPU");
    std::map<std::pair<int, int>, std::vector<const SceneRows*>> groups;
    for (const SceneRows& entry : scenes)
        groups[{int(entry.farEnd), int(entry.room)}].push_back(&entry);
    std::vector<double> cpu[systems];
    for (const auto& [key, entries] : groups)
        for (int s = 0; s < systems; ++s) {
            std::vector<double> columns[windowCount], siSdr, cpuHere;
            int seats = 0, moves = 0;
            for (const SceneRows* entry : entries) {
                const Row& row = entry->rows[s];
                for (int w = 0; w < windowCount; ++w)
                    if (w < 3 || entry->farEnd == FarEnd::jump)
                        columns[w].push_back(row.erle[w]);
                siSdr.push_back(row.siSdr);
                cpuHere.push_back(row.cpu);
                cpu[s].push_back(row.cpu);
                seats = std::max(seats, row.seats);
                moves = std::max(moves, row.moves);
            }
            std::printf("%-7s %-4s %-9s %12s %12s %12s %12s %12s %5s %5s %6.2f\n",
                        farEndName(FarEnd(key.first)), roomName(Room(key.second)), systemNames[s],
                        qPrintable(medianAndLeast(columns[0])),
                        qPrintable(medianAndLeast(columns[1])),
                        qPrintable(medianAndLeast(columns[2])),
                        qPrintable(medianAndLeast(columns[3])), qPrintable(medianAndLeast(siSdr)),
                        s == ours ? qPrintable(QString::number(seats)) : "",
                        s == ours ? qPrintable(QString::number(moves)) : "", median(cpuHere));
        }
    std::printf("\nCPU, median over all scenes (ms per second of audio):");
    for (int s = 0; s < systems; ++s)
        std::printf(" %s %.2f", systemNames[s], median(cpu[s]));
    const double ratio = median(cpu[ours]) / median(cpu[webrtcNs]);
    std::printf("; ours / webrtc+ns %.2f\n", ratio);

    QStringList missed;
    for (const SceneRows& entry : scenes)
        missed << entry.missed;
    if (ratio > 2)
        missed << QString("CPU %1 times webrtc+ns's").arg(ratio, 0, 'f', 2);
    std::printf("\nGoals missed: %lld\n", static_cast<long long>(missed.size()));
    for (const QString& line : std::as_const(missed))
        std::printf("  %s\n", qPrintable(line));
    return 0;
}
