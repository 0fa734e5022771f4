// Dictionary lookups on the built full databases, and the time to build them.
//
//   cmake -S . -B build -DPARVANE_BENCH=ON && cmake --build build --target DictionaryBench
//   taskset -c 3 build/bench/DictionaryBench --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true    (one command line)
//
// The builder's report of each file's and table's size is build/resources/dictionary-build.txt.
//
// Each lookup opens and closes its connections, as the program's do; the page cache is warm
// after the first iteration. The build benchmark runs the builder once into a temporary folder
// (--benchmark_filter=Build to run it alone).
#include "DictionaryBenchConfig.h"
#include "dictionary/WordDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace parvane;

namespace {

const QString database = QString::fromUtf8(builtDictionary) + "/ParvaneDictionary.sqlite";

void lookUp(benchmark::State& state, const char* query, bool wantEntry) {
    if (!QFileInfo::exists(database)) {
        state.SkipWithError("the dictionary databases are not built");
        return;
    }
    const QString text = QString::fromUtf8(query);
    for (auto _ : state) {
        const WordDatabase::LookupResult result =
            WordDatabase::lookup(text, database, nullptr, CancellationToken());
        if (!result.answer || (wantEntry && !result.answer->entry)) {
            state.SkipWithError("the lookup gave no answer");
            return;
        }
        benchmark::DoNotOptimize(result);
    }
}

void build(benchmark::State& state) {
    for (auto _ : state) {
        QTemporaryDir out;
        QProcess builder;
        builder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments;
        for (const char* argument : builderArguments)
            arguments << QString::fromUtf8(argument);
        builder.start(QString::fromUtf8(dictionaryBuilder), arguments << "--out" << out.path());
        if (!builder.waitForFinished(600000) || builder.exitCode() != 0) {
            state.SkipWithError("the builder failed");
            return;
        }
    }
}

} // namespace

BENCHMARK_CAPTURE(lookUp, EnglishExact, "apple", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lookUp, EnglishInflected, "photosynthesising", true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lookUp, EnglishPrefixSuggestions, "photosynthesi", false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lookUp, EnglishNearMiss, "recieveing", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lookUp, ChineseApple, "苹果", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lookUp, ChinesePhotosynthesis, "光合作用", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lookUp, ChineseDe, "的", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lookUp, ChineseComputer, "电脑", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lookUp, ChineseDian, "點", false)->Unit(benchmark::kMillisecond);
BENCHMARK(build)->Name("Build")->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
