// Export and import of an account archive: a workspace of 1,000 lessons of 300 captions (about
// 95 MB of record files, just inside the archive's limit), time and peak heap of each.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARVANE_BENCH=ON
//   cmake --build build-bench --target ArchiveBench
//   build-bench/bench/ArchiveBench
//
// The files are written once, before timing starts, so every run reads them from the page
// cache. The import goes into the account that already holds the same files (the costliest
// case: the current folder is read and checked, copied to staging and renamed aside); the
// backups it leaves are removed between runs.
#include "HeapAccounting.h"
#include "SampleLessons.h"
#include "account/LocalAccountArchive.h"
#include "records/Lesson.h"
#include "workspace/AccountWorkspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <malloc.h>

namespace {

using namespace parvane;

constexpr int lessons = 1000;

struct Workspace {
    QTemporaryDir home;
    QString archive;
    qint64 fileBytes = 0;

    Workspace() {
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/data"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/config"));
        AccountWorkspace::activate(QStringLiteral("6F1C2B3A-0000-4000-8000-00000000BE7C"));
        const QString folder = AccountWorkspace::root() + QStringLiteral("/字幕记录");
        QDir().mkpath(folder);
        for (int i = 0; i < lessons; ++i) {
            // The shared sample lesson with a shorter English sentence, so that the thousand
            // lessons stay inside the archive's limit of 99,999,999 bytes.
            Lesson lesson = bench::makeLesson(i);
            for (qsizetype c = 0; c < lesson.captions.size(); ++c)
                lesson.captions[c].original =
                    QStringLiteral("Sentence %1: light, water and CO2 become sugar.").arg(c);
            const QByteArray bytes = lesson.encode();
            fileBytes += bytes.size();
            QFile file(folder + QLatin1Char('/') + Lesson::fileName(lesson.id));
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) < 0)
                std::abort();
        }
        archive = home.path() + QStringLiteral("/archive.json");
    }
    void clearBackups() const {
        QDir(AccountWorkspace::applicationSupport() + QStringLiteral("/Parvane/Backups"))
            .removeRecursively();
    }
};

Workspace& workspace() {
    static Workspace instance;
    return instance;
}

template <typename Work> long long peakOf(Work work) {
    heapInUse = 0;
    heapPeak = 0;
    accounting = true;
    work();
    accounting = false;
    return heapPeak.load();
}

void reportMemory(benchmark::State& state, long long peak) {
    const double archiveBytes = double(QFileInfo(workspace().archive).size());
    state.counters["files_MB"] = double(workspace().fileBytes) / 1e6;
    state.counters["archive_MB"] = archiveBytes / 1e6;
    state.counters["peak_heap_MB"] = double(peak) / 1e6;
    state.counters["peak_per_archive"] = double(peak) / archiveBytes;
}

void Export(benchmark::State& state) {
    Workspace& w = workspace();
    for (auto _ : state) {
        const auto done = LocalAccountArchive::exportFile(w.archive);
        if (!done.ok()) {
            const std::string why =
                "the export failed: " + done.error().description().toStdString() + " (" +
                std::to_string(w.fileBytes) + " bytes of files)";
            state.SkipWithError(why.c_str());
            return;
        }
    }
    reportMemory(state, peakOf([&] { LocalAccountArchive::exportFile(w.archive); }));
}

void Import(benchmark::State& state) {
    Workspace& w = workspace();
    if (!QFile::exists(w.archive) && !LocalAccountArchive::exportFile(w.archive).ok())
        state.SkipWithError("the export failed");
    for (auto _ : state) {
        if (!LocalAccountArchive::importFile(w.archive).ok())
            state.SkipWithError("the import failed");
        state.PauseTiming();
        w.clearBackups();
        state.ResumeTiming();
    }
    reportMemory(state, peakOf([&] { LocalAccountArchive::importFile(w.archive); }));
    w.clearBackups();
}

} // namespace

BENCHMARK(Export)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Import)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
