// The file work of a device exchange, each next to its floor:
// - the record scan of a device folder with 10000 WAV files and their
//   sidecars, against a bare QDir listing with one exists() per sidecar;
// - the verified copy of a 1 GiB recording in 256 KiB chunks, and its compare
//   with an identical target, against a plain read/write loop of that chunk.
#include "bench_floor.h"
#include "editor/device_exchange_jobs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

namespace {

// Times the folder scan and the file copy of the exchange module against plain Qt loops over the
// same files. writeFiles() lays out the data once before the benchmarks run: a folder of small
// record pairs for the scan and one big file for the copy. The floors store their times under
// "scan" and "copy", the keys the measured benchmarks pass to setRatio(), so each floor is
// registered ahead of its counterpart. Copies are removed after use, so that big targets do not
// pile up on disk.
constexpr int recordCount = 10000;
constexpr qint64 bigSize = qint64(1) << 30;

QTemporaryDir* g_dir = nullptr;
// Names the record folder and is also the uuid given to the scan; toString() keeps the braces in
// both, so the two texts match.
const QUuid g_point{QStringLiteral("{2a000000-0000-4000-8000-000000000001}")};

QString deviceRoot()
{
    return g_dir->filePath(QStringLiteral("device"));
}

QString pointFolder()
{
    return deviceRoot() + QStringLiteral("/records/") + g_point.toString();
}

QString bigFile()
{
    return g_dir->filePath(QStringLiteral("big.wav"));
}

void writeFiles()
{
    QDir().mkpath(pointFolder());
    for (int i = 0; i < recordCount; ++i) {
        // Padded to five digits: r00000.wav to r09999.wav, each with a sidecar such as
        // r00000.wav.info.
        const QString wav = pointFolder() + QStringLiteral("/r%1.wav").arg(i, 5, 10, QLatin1Char('0'));
        QFile a(wav), b(wav + QStringLiteral(".info"));
        if (!a.open(QIODevice::WriteOnly) || !b.open(QIODevice::WriteOnly))
            qFatal("cannot write the device folder");
        a.write("RIFF");
        b.write("{}");
    }
    QFile big(bigFile());
    if (!big.open(QIODevice::WriteOnly))
        qFatal("cannot write the big file");
    QByteArray chunk(1 << 20, '\0');
    // The product is cut to a byte, so the pattern 0, 31, 62 and so on repeats every 256 bytes.
    for (int i = 0; i < chunk.size(); ++i)
        chunk[i] = char(i * 31);
    // bigSize is a multiple of the 1 MiB chunk, so 1024 writes reach it exactly.
    for (qint64 written = 0; written < bigSize; written += chunk.size())
        big.write(chunk);
}

void BM_scan_floor(benchmark::State& state)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        int found = 0;
        const QFileInfoList entries =
            QDir(pointFolder()).entryInfoList({QStringLiteral("*.wav")}, QDir::Files);
        for (const QFileInfo& entry : entries)
            found += QFileInfo::exists(entry.absoluteFilePath() + QStringLiteral(".info")) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    g_floorNs["scan"] = nsPerIteration(t0, state);
}
BENCHMARK(BM_scan_floor)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_scanDeviceFolder(benchmark::State& state)
{
    const QVariantList points{QVariantMap{{QStringLiteral("uuid"), g_point.toString()},
                                          {QStringLiteral("label"), QStringLiteral("P")},
                                          {QStringLiteral("names"), QStringList()}}};
    // Stays false, so the scan is not asked to stop.
    const auto cancel = std::make_shared<std::atomic<bool>>(false);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto reply = vovezero::exchange::scanDeviceFolder(deviceRoot(), points, cancel, {});
        // A scan that misses the folder would look fast, so a wrong count fails the run.
        if (reply.value(QStringLiteral("count")).toLongLong() != recordCount)
            state.SkipWithError("scan found a wrong count");
        benchmark::DoNotOptimize(reply);
    }
    setRatio(state, "scan", nsPerIteration(t0, state));
}
BENCHMARK(BM_scanDeviceFolder)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_copy_floor(benchmark::State& state)
{
    const QString target = g_dir->filePath(QStringLiteral("floor.wav"));
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QFile in(bigFile()), out(target);
        in.open(QIODevice::ReadOnly);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        for (QByteArray data = in.read(vovezero::exchange::verifiedCopyChunk); !data.isEmpty();
             data = in.read(vovezero::exchange::verifiedCopyChunk))
            out.write(data);
        // Closing inside the loop puts the flush of buffered data into the measured time.
        out.close();
    }
    QFile::remove(target);
    g_floorNs["copy"] = nsPerIteration(t0, state);
}
BENCHMARK(BM_copy_floor)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_verifiedCopy(benchmark::State& state)
{
    const bool compare = state.range(0) != 0;
    const QString target = g_dir->filePath(QStringLiteral("copy.wav"));
    const auto cancel = std::make_shared<std::atomic<bool>>(false);
    // The compare case needs its target before the first call. QFile::copy() does not overwrite,
    // so it relies on the removal at the end of the run before.
    if (compare)
        QFile::copy(bigFile(), target);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Without the removal, the second iteration would meet the identical file left by the
        // first and measure a compare.
        if (!compare) {
            state.PauseTiming();
            QFile::remove(target);
            state.ResumeTiming();
        }
        // Opened anew in each iteration, so that reading starts at byte 0.
        QFile in(bigFile());
        in.open(QIODevice::ReadOnly);
        if (!vovezero::exchange::verifiedCopy(in, target, cancel, nullptr))
            state.SkipWithError("copy failed");
    }
    QFile::remove(target);
    setRatio(state, "copy", nsPerIteration(t0, state));
}
BENCHMARK(BM_verifiedCopy)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("compare")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    // Takes a little over 1 GiB of temporary space, and a copy target needs about as much again.
    writeFiles();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
