// Accuracy and speed of on-device recognition with pocketsphinx, on the read speech of Debian's
// pocketsphinx-testdata (LibriVox recordings with their transcripts).
//
//   PARVANE_BENCH=ON scripts/install-deps     (brings pocketsphinx-testdata)
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPARVANE_BENCH=ON
//   cmake --build build-bench --target SpeechBench && taskset -c 0 build-bench/bench/SpeechBench
//
// Reported counters:
// - Recognize: `wer` (word error rate of the final results against the transcripts) and `rtf`
//   (decoding time over audio time, one decoder thread, audio given as fast as it is taken);
// - VolatileDelay: audio fed at its real pace; for every volatile result, the time from the end
//   of its last word in the audio (the recognizer's own word end) to the moment the result
//   reached the reader, as median, 90th percentile and maximum in milliseconds.
// PARVANE_BENCH_DECODER puts decoder settings on top of the product's (a setting of the same name
// replaces the product's), e.g. "-beam 1e-40 -pl_window 5" or "-fwdflat yes -vad_postspeech 50".
#include "SpeechRecordings.h"
#include "platform/SpeechPocketsphinx.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <thread>

namespace {

using namespace parvane;
using bench::decoderOptions;
using bench::preparedAnalyzer;
using bench::Recording;
using bench::recordings;

void Recognize(benchmark::State& state) {
    PocketsphinxRecognizer recognizer(decoderOptions());
    if (recordings().empty()) {
        state.SkipWithError("pocketsphinx-testdata is not installed");
        return;
    }
    double audioSeconds = 0;
    double decodeSeconds = 0;
    int errors = 0;
    int words = 0;
    for (auto _ : state) {
        for (const Recording& recording : recordings()) {
            state.PauseTiming();
            auto analyzer = preparedAnalyzer(recognizer);
            if (!analyzer) {
                state.SkipWithError("the en-US model cannot be loaded");
                return;
            }
            state.ResumeTiming();
            const bench::Transcription transcription = bench::transcribe(*analyzer, recording);
            decodeSeconds += transcription.decodeSeconds;
            audioSeconds += transcription.audioSeconds;
            errors += transcription.errors;
            words += transcription.words;
        }
    }
    state.counters["wer"] = double(errors) / std::max(1, words);
    state.counters["rtf"] = decodeSeconds / std::max(1e-9, audioSeconds);
    state.counters["audio_s"] = audioSeconds;
}
BENCHMARK(Recognize)->Unit(benchmark::kMillisecond)->Iterations(1);

void VolatileDelay(benchmark::State& state) {
    PocketsphinxRecognizer recognizer(decoderOptions());
    if (recordings().empty()) {
        state.SkipWithError("pocketsphinx-testdata is not installed");
        return;
    }
    std::vector<double> delays;
    for (auto _ : state) {
        for (const Recording& recording : recordings()) {
            auto analyzer = preparedAnalyzer(recognizer);
            if (!analyzer) {
                state.SkipWithError("the en-US model cannot be loaded");
                return;
            }
            SpeechInput input(1 << 20);
            analyzer->start(input);
            // A capture thread that delivers 100 ms buffers at the pace of the audio.
            QElapsedTimer clock;
            clock.start();
            std::thread capture([&] {
                for (std::size_t at = 0; at < recording.samples.size(); at += 1600) {
                    const qint64 due = qint64(at / 16);
                    while (clock.elapsed() < due + 100)
                        QThread::usleep(500);
                    input.yield(std::vector<std::int16_t>(
                        recording.samples.begin() + at,
                        recording.samples.begin() + std::min(recording.samples.size(), at + 1600)));
                }
                input.finish();
            });
            while (auto result = QCoro::waitFor(analyzer->results().next()))
                if (!result->isFinal)
                    delays.push_back(clock.nsecsElapsed() / 1e6 - result->end * 1000);
            capture.join();
        }
    }
    std::sort(delays.begin(), delays.end());
    auto at = [&](double q) {
        return delays.empty() ? 0.0 : delays[std::size_t(q * (delays.size() - 1))];
    };
    state.counters["volatile_results"] = double(delays.size());
    state.counters["delay_median_ms"] = at(0.5);
    state.counters["delay_p90_ms"] = at(0.9);
    state.counters["delay_max_ms"] = delays.empty() ? 0.0 : delays.back();
}
BENCHMARK(VolatileDelay)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
