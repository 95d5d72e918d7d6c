// The prepared-model cache measure pass next to its floor, reported as
// ratio_to_floor: an inspection of a cache of 10^4 files in 100 model folders
// against a bare QDirIterator walk summing the sizes of the same tree.
#include "bench_floor.h"
#include "vovezero/session/model_cache_job.h"
#include "vovezero/session/model_cache_protection.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>

namespace {

// Times ModelCacheJob::run() over a generated tree and divides the result by the time of a plain
// directory walk over the same files. cacheTree() builds the tree on its first call, and both
// benchmarks call it before they start their clock, so building is not measured. The floor leaves
// its time in g_floorNs under "measure" and BM_measure reads it there, so the floor has to be
// registered first.
constexpr int folders = 100;
constexpr int filesPerFolder = 100;

// The cache tree, made once for both benchmarks.
const QString& cacheTree()
{
    // Declared before root, whose initializer uses it; as a static it keeps the tree on disk until
    // the program exits.
    static QTemporaryDir dir;
    static const QString root = [] {
        const QString path = dir.filePath(QStringLiteral("prepared-models"));
        for (int f = 0; f < folders; ++f) {
            // Padded with zeros to 64 digits: folder 7 is 63 zeros and a 7. With 4 bytes in each
            // of the 100 × 100 files, a full walk sums to 40 000.
            const QString folder = path + u'/' + QStringLiteral("%1").arg(f, 64, 10, QLatin1Char('0')) +
                                   QStringLiteral("/meshes");
            QDir().mkpath(folder);
            for (int i = 0; i < filesPerFolder; ++i) {
                QFile file(folder + QStringLiteral("/m%1.mesh").arg(i));
                if (file.open(QIODevice::WriteOnly))
                    file.write("mesh");
            }
        }
        return path;
    }();
    return root;
}

void BM_measure_floor(benchmark::State& state)
{
    const QString root = cacheTree();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        qint64 bytes = 0;
        // An iterator can be walked only once, so each pass makes its own.
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            bytes += it.fileInfo().size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    g_floorNs["measure"] = nsPerIteration(t0, state);
}
BENCHMARK(BM_measure_floor)->Unit(benchmark::kMillisecond);

void BM_measure(benchmark::State& state)
{
    ModelCacheJob::Options options;
    options.root = cacheTree();
    options.protection = std::make_shared<ModelCacheProtection>();
    const auto cancel = std::make_shared<std::atomic<bool>>(false);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Nothing here sets the cancel flag, so it cuts no pass short.
        const auto result = ModelCacheJob::run(options, cancel, {});
        benchmark::DoNotOptimize(result.value(QStringLiteral("bytes")).toLongLong());
    }
    const double ns = nsPerIteration(t0, state);
    // Without a floor time, as when a filter selects this benchmark alone, the ratio is left out.
    if (g_floorNs["measure"] > 0)
        state.counters["ratio_to_floor"] = ns / g_floorNs["measure"];
}
BENCHMARK(BM_measure)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
