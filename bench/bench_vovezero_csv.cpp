// Reading classifier CSV files of nearly 64 MiB (the size limit), each next to
// its floor, a bare line-read loop over the same file:
// - readCsvColumns selecting 8 columns of the first 100000 rows, every row of
//   the file checked;
// - the session's inspectClassifierCsv and classifierCsvChart (8 columns, 1200
//   points), which run on the GUI thread: their time is the GUI stall.
#include "bench_floor.h"
#include "vovezero/classifier/csv_columns.h"
#include "vovezero/classifier/csv_inspection.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Writes one large generated CSV file, then times three of the module's readers against a bare
// line loop over it. main() creates the file before the benchmarks run, and they all read that
// same file. BM_lineRead_floor stores its time under "read", the key the three others pass to
// setRatio(), so it has to stay registered first. A reader that reports an error marks its run as
// failed.
constexpr int columnCount = 8;

QTemporaryDir* g_dir = nullptr;

QString csvPath()
{
    return g_dir->filePath(QStringLiteral("features.csv"));
}

// Rows "2025-01-31T12:00:00.250Z;v1;...;v8" with decimal commas in every other
// column, up to just below the size limit.
void writeFile()
{
    QFile f(csvPath());
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write the benchmark file");
    // The fixed seed makes the file repeatable with the same standard library; the distribution's
    // algorithm may differ between libraries.
    std::mt19937_64 rng(7);
    std::normal_distribution<double> normal(10.0, 2.0);
    QByteArray block = "time";
    for (int c = 1; c <= columnCount; ++c)
        block += ";p" + QByteArray::number(c);
    block += '\n';
    qint64 written = 0;
    for (int row = 0;; ++row) {
        QByteArray line = "2025-01-31T12:" + QByteArray::number(row % 60).rightJustified(2, '0') + ":00.250Z";
        for (int c = 1; c <= columnCount; ++c) {
            QByteArray v = QByteArray::number(normal(rng), 'f', 6);
            // Even columns get the comma, so 10.123456 becomes 10,123456. The fields stay distinct
            // because the separator is a semicolon.
            if (c % 2 == 0)
                v.replace('.', ',');
            line += ';' + v;
        }
        line += '\n';
        // Adds up the flushed bytes, the pending block and the new line, and stops before a line
        // that would pass the limit, so the size ends at or just below it.
        if (written + block.size() + line.size() > vovezero::classifier::csvSizeLimit)
            break;
        block += line;
        // Written in blocks of about 1 MiB; what is still in the block when the loop stops goes
        // out after it.
        if (block.size() > (1 << 20)) {
            written += f.write(block);
            block.clear();
        }
    }
    f.write(block);
}

void BM_lineRead_floor(benchmark::State& state)
{
    const auto t0 = std::chrono::steady_clock::now();
    qint64 lines = 0;
    for (auto _ : state) {
        QFile f(csvPath());
        f.open(QIODevice::ReadOnly | QIODevice::Text);
        // A row is about 100 characters long, so one call returns a whole line and the count is
        // one of lines, header included.
        char buffer[4096];
        while (f.readLine(buffer, sizeof buffer) > 0)
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
    g_floorNs["read"] = nsPerIteration(t0, state);
    // `lines` runs on over all iterations, so the division gives the count for one pass.
    state.counters["lines"] = double(lines) / double(state.iterations());
}
BENCHMARK(BM_lineRead_floor)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_readCsvColumns(benchmark::State& state)
{
    // Column 0 is the time, so the values start at 1.
    const QList<int> columns{1, 2, 3, 4, 5, 6, 7, 8};
    const QVariantList ranges{QVariantMap{{"start", 0}, {"end", 99999}}};
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QString error;
        const QVariantMap result =
            vovezero::classifier::readCsvColumns(csvPath(), columns, 0, INT_MAX, ranges, {}, error);
        if (!error.isEmpty())
            state.SkipWithError(qPrintable(error));
        benchmark::DoNotOptimize(result);
    }
    setRatio(state, "read", nsPerIteration(t0, state));
}
BENCHMARK(BM_readCsvColumns)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The argument, 0 or 1, is passed on as a flag; both settings are compared with the same floor.
void BM_inspectClassifierCsv(benchmark::State& state)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const QVariantMap reply = vovezero::classifier::inspectClassifierCsv(csvPath(), state.range(0) != 0);
        if (!reply.value(QStringLiteral("success")).toBool())
            state.SkipWithError(qPrintable(reply.value(QStringLiteral("error")).toString()));
        benchmark::DoNotOptimize(reply);
    }
    const double ns = nsPerIteration(t0, state);
    // Nanoseconds to milliseconds: 25000000 ns show as 25.
    state.counters["gui_stall_ms"] = ns / 1e6;
    setRatio(state, "read", ns);
}
BENCHMARK(BM_inspectClassifierCsv)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("preview")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

void BM_classifierCsvChart(benchmark::State& state)
{
    QVariantList columns;
    for (int c = 1; c <= columnCount; ++c)
        columns.append(c);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const QVariantMap reply = vovezero::classifier::classifierCsvChart(csvPath(), columns, 1200);
        if (!reply.value(QStringLiteral("success")).toBool())
            state.SkipWithError(qPrintable(reply.value(QStringLiteral("error")).toString()));
        benchmark::DoNotOptimize(reply);
    }
    const double ns = nsPerIteration(t0, state);
    state.counters["gui_stall_ms"] = ns / 1e6;
    setRatio(state, "read", ns);
}
BENCHMARK(BM_classifierCsvChart)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    // Needs g_dir, and must finish before the benchmarks start.
    writeFile();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
