// Loading a records folder: time and peak heap for 100 to 1,000 lessons of 300 captions.
//
//   cmake -S . -B build-recperf -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARVANE_BENCH=ON
//   cmake --build build-recperf --target RecordStoreBench
//   T=$(mktemp -d); XDG_CONFIG_HOME=$T XDG_DATA_HOME=$T taskset -c 3
//   build-recperf/bench/RecordStoreBench (one size only: --benchmark_filter=LoadRecordsFolder/1000)
//
// The folder of each size is written once, before its timing starts, so every iteration reads
// files from the page cache: the figure is the store's own work (listing, reading, decoding,
// sorting), not the disk's.
#include "HeapAccounting.h"
#include "SampleLessons.h"
#include "records/Lesson.h"
#include "records/RecordStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <malloc.h>
#include <map>
#include <memory>
#include <sys/resource.h>

namespace {

using namespace parvane;

using bench::captionsPerLesson;

using bench::makeLesson;

// The records folder of one size, written once per process.
const QString& folderOf(int lessons) {
    static QTemporaryDir base;
    static std::map<int, QString> folders;
    auto& folder = folders[lessons];
    if (folder.isEmpty()) {
        folder = base.path() + QStringLiteral("/%1/字幕记录").arg(lessons);
        QDir().mkpath(folder);
        for (int i = 0; i < lessons; ++i) {
            const Lesson lesson = makeLesson(i);
            QFile file(folder + QLatin1Char('/') + Lesson::fileName(lesson.id));
            if (!file.open(QIODevice::WriteOnly) || file.write(lesson.encode()) < 0)
                std::abort();
        }
    }
    return folder;
}

void LoadRecordsFolder(benchmark::State& state) {
    const int lessons = int(state.range(0));
    const QString& folder = folderOf(lessons);
    for (auto _ : state) {
        auto store = std::make_unique<RecordStore>(folder);
        // A folder without its index is read on a worker at first; this figure is the whole
        // load on the caller's turn (there is no event loop here to hear the worker).
        if (store->loading())
            store->reload();
        if (store->lessons().size() != lessons || !store->saveError().isEmpty())
            state.SkipWithError("the folder did not load completely");
        benchmark::DoNotOptimize(store->lessons().data());
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }

    // One more load, untimed, with the heap counted: the peak during loading and what the
    // loaded store keeps. Blocks freed during the load that were allocated before counting
    // began make both figures lower bounds by those few bytes.
    heapInUse = 0;
    heapPeak = 0;
    accounting = true;
    auto store = std::make_unique<RecordStore>(folder);
    if (store->loading())
        store->reload();
    const long long peak = heapPeak.load();
    const long long kept = heapInUse.load();
    accounting = false;
    store.reset();

    state.SetComplexityN(lessons);
    state.counters["captions"] = double(lessons) * captionsPerLesson;
    state.counters["peak_heap_MiB"] = double(peak) / (1024.0 * 1024.0);
    state.counters["kept_heap_MiB"] = double(kept) / (1024.0 * 1024.0);
    state.counters["peak_KiB_per_lesson"] = double(peak) / 1024.0 / lessons;
    state.counters["folder_MiB"] = [&] {
        qint64 bytes = 0;
        for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files))
            bytes += info.size();
        return double(bytes) / (1024.0 * 1024.0);
    }();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["process_max_rss_MiB"] = double(usage.ru_maxrss) / 1024.0;
}

BENCHMARK(LoadRecordsFolder)
    ->Arg(100)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0)
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
