// Accuracy and speed of on-device recognition with pocketsphinx, on the read speech of Debian's
// pocketsphinx-testdata (LibriVox recordings with their transcripts).
//
//   apt-get install pocketsphinx-testdata
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPARVANE_BENCH=ON
//   cmake --build build-bench --target SpeechBench && taskset -c 0 build-bench/bench/SpeechBench
//
// Reported counters:
// - Recognize: `wer` (word error rate of the final results against the transcripts) and `rtf`
//   (decoding time over audio time, one decoder thread, audio given as fast as it is taken);
// - VolatileDelay: audio fed at its real pace; for every volatile result, the time from the end
//   of its last word in the audio (the recognizer's own word end) to the moment the result
//   reached the reader, as median, 90th percentile and maximum in milliseconds.
// PARVANE_BENCH_DECODER adds decoder settings, e.g. "-beam 1e-40 -pl_window 5".
#include "platform/SpeechPocketsphinx.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstring>

namespace {

using namespace parvane;

const QString dataFolder = QStringLiteral("/usr/share/pocketsphinx/test/data/librivox");

struct Recording {
    QString name;
    std::vector<std::int16_t> samples;
    QStringList words;
};

std::vector<std::int16_t> readWav(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    int at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        quint32 size = 0;
        std::memcpy(&size, bytes.constData() + at + 4, 4);
        if (id == "data") {
            std::vector<std::int16_t> samples(std::min<qint64>(size, bytes.size() - at - 8) / 2);
            std::memcpy(samples.data(), bytes.constData() + at + 8, samples.size() * 2);
            return samples;
        }
        at += 8 + int(size) + int(size % 2);
    }
    return {};
}

const std::vector<Recording>& recordings() {
    static const std::vector<Recording> all = [] {
        std::vector<Recording> result;
        QFile transcripts(dataFolder + QStringLiteral("/transcription"));
        if (!transcripts.open(QIODevice::ReadOnly))
            return result;
        for (const QByteArray& line : transcripts.readAll().split('\n')) {
            const QString text = QString::fromUtf8(line).trimmed();
            const int open = text.lastIndexOf(QLatin1Char('('));
            if (open < 0)
                continue;
            Recording recording;
            recording.name = text.mid(open + 1).chopped(1);
            for (const QString& word : text.left(open).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                if (word != QLatin1String("<s>") && word != QLatin1String("</s>"))
                    recording.words.append(word.toLower());
            recording.samples =
                readWav(dataFolder + QLatin1Char('/') + recording.name + QStringLiteral(".wav"));
            if (!recording.samples.empty())
                result.push_back(recording);
        }
        return result;
    }();
    return all;
}

PocketsphinxOptions options() {
    PocketsphinxOptions options;
    const QStringList extra =
        qEnvironmentVariable("PARVANE_BENCH_DECODER").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 0; i + 1 < extra.size(); i += 2)
        options.decoderSettings.append({extra[i], extra[i + 1]});
    return options;
}

int editDistance(const QStringList& a, const QStringList& b) {
    std::vector<int> row(b.size() + 1);
    for (int j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (int i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= b.size(); ++j) {
            const int above = row[j];
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::unique_ptr<SpeechAnalyzer> preparedAnalyzer(PocketsphinxRecognizer& recognizer) {
    auto analyzer = recognizer.makeAnalyzer(QStringLiteral("en-US"), nullptr);
    if (!analyzer || QCoro::waitFor(analyzer->prepare({16000, 1})))
        return nullptr;
    return analyzer;
}

void Recognize(benchmark::State& state) {
    PocketsphinxRecognizer recognizer(options());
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
            QElapsedTimer timer;
            timer.start();
            SpeechInput input(1 << 20);
            analyzer->start(input);
            for (std::size_t at = 0; at < recording.samples.size(); at += 1600)
                input.yield(std::vector<std::int16_t>(
                    recording.samples.begin() + at,
                    recording.samples.begin() + std::min(recording.samples.size(), at + 1600)));
            input.finish();
            QStringList heard;
            while (auto result = QCoro::waitFor(analyzer->results().next()))
                if (result->isFinal)
                    heard += result->text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            decodeSeconds += timer.nsecsElapsed() / 1e9;
            audioSeconds += recording.samples.size() / 16000.0;
            errors += editDistance(recording.words, heard);
            words += int(recording.words.size());
        }
    }
    state.counters["wer"] = double(errors) / std::max(1, words);
    state.counters["rtf"] = decodeSeconds / std::max(1e-9, audioSeconds);
    state.counters["audio_s"] = audioSeconds;
}
BENCHMARK(Recognize)->Unit(benchmark::kMillisecond)->Iterations(1);

void VolatileDelay(benchmark::State& state) {
    PocketsphinxRecognizer recognizer(options());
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
