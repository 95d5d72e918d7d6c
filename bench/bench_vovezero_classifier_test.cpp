// The classifier CSV test's hot paths:
// - the batched computation (calculateClassifierTest over 1000 test rows) for
//   training sets of 1000 x 8, 10000 x 32 and 100000 x 16, in test rows per
//   second, next to its floor: the same weighted nearest-neighbour search over
//   the same min-max normalised data, as a plain C++ loop;
// - writeClassifierArchive of a 100000-row result (conversion and compact
//   JSON included), next to a raw write of the same bytes.
#include "bench_floor.h"
#include "vovezero/classifier/csv_test_computation.h"
#include "vovezero/classifier/result_archive.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace {

// Times two steps of the CSV test, each beside a plain floor working on equal data. One arithmetic
// formula supplies the training matrix, the floor's test matrix and the CSV text that the module
// reads, so both roads search the same numbers. A floor stores its time in g_floorNs under a key
// and the measured benchmark passes the same key to setRatio(), so floors have to be registered
// first. The files live in a temporary folder that main() makes before the benchmarks run.
constexpr int testRows = 1000;
QTemporaryDir* g_dir = nullptr;

// The value depends on the arguments alone, so separate callers get equal data without sharing it.
// Row 2, column 1, seed 0 gives (62 + 17) % 997 = 79, then 7.9 + 1 = 8.9. As 997 is prime, a
// column repeats after 997 rows with the seeds used here, and its values run from `column` to
// `column` + 99.6.
double cell(int row, int column, int seed)
{
    return double((row * (31 + seed) + column * 17) % 997) / 10.0 + column;
}

// Parameter-major values of `rows` x `columns`.
std::vector<std::vector<double>> matrix(int rows, int columns, int seed)
{
    std::vector<std::vector<double>> data(size_t(columns), std::vector<double>(size_t(rows), 0.0));
    // Index 0 holds what the CSV has in column 1, because the file's column 0 is the time; hence c
    // + 1.
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
            data[size_t(c)][size_t(r)] = cell(r, c + 1, seed);
    return data;
}

// Reuses an existing file, as the library may call a benchmark function several times while it
// settles the iteration count. The name carries the column count alone, so content that comes to
// depend on anything else needs that in the name too.
QString testCsv(int columns)
{
    const QString path = g_dir->filePath(QStringLiteral("test-%1.csv").arg(columns));
    if (QFile::exists(path))
        return path;
    QByteArray csv = "time";
    for (int c = 1; c <= columns; ++c)
        csv += ";p" + QByteArray::number(c);
    csv += '\n';
    for (int r = 0; r < testRows; ++r) {
        csv += QByteArray::number(r);
        // Seed 5 is the one the floor passes to matrix(). The values have one decimal, so three
        // decimals lose nothing.
        for (int c = 1; c <= columns; ++c)
            csv += ';' + QByteArray::number(cell(r, c, 5), 'f', 3);
        csv += '\n';
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(csv) != csv.size())
        qFatal("cannot write the benchmark file");
    return path;
}

// Settings of a portable model over `training`.
QString settingsText(const std::vector<std::vector<double>>& training)
{
    QJsonArray columns, weights, limits, data;
    for (size_t c = 0; c < training.size(); ++c) {
        // One-based, to match the columns the benchmark selects from the CSV. Equal weights do not
        // change which row is nearest, so nearest() can leave them out.
        columns.append(int(c) + 1);
        weights.append(1.0);
        limits.append(5.0);
        QJsonArray list;
        for (double v : training[c])
            list.append(v);
        data.append(list);
    }
    const int rows = int(training.front().size());
    const QJsonObject model{{"version", 2}, {"training_data", data}, {"sample_count", rows}};
    const QJsonObject settings{{"quantity_params", int(training.size())},
                               {"weights", weights},
                               {"deviation_limits", limits},
                               {"class_limit_coef", 1.5},
                               {"classifier_training_column_indexes", columns},
                               {"classifier_training_range_start", 0},
                               {"classifier_training_range_end", rows - 1},
                               {"classifier_model", model}};
    return QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact));
}

// The nearest training row of every test row by weighted squared distance on
// min-max normalised values, with the same early exit as the module.
std::vector<int> nearest(const std::vector<std::vector<double>>& training,
                         const std::vector<std::vector<double>>& test)
{
    const size_t width = training.size();
    const size_t trainCount = training.front().size();
    const size_t testCount = test.front().size();
    // Turned from parameter-major into row after row, so that the distance loop reads neighbouring
    // memory.
    std::vector<double> flat(trainCount * width), low(width), range(width);
    for (size_t k = 0; k < width; ++k) {
        // The limits come from the training data and scale the test values as well. The division
        // needs a column with at least two different values, which cell() provides for the sizes
        // used here.
        const auto [lo, hi] = std::minmax_element(training[k].begin(), training[k].end());
        low[k] = *lo;
        range[k] = *hi - *lo;
        for (size_t j = 0; j < trainCount; ++j)
            flat[j * width + k] = (training[k][j] - low[k]) / range[k];
    }
    std::vector<double> sample(width);
    std::vector<int> chosen(testCount);
    for (size_t i = 0; i < testCount; ++i) {
        for (size_t k = 0; k < width; ++k)
            sample[k] = (test[k][i] - low[k]) / range[k];
        // Infinity lets the first training row win, so chosen[i] is set even if no later row is
        // closer.
        double best = std::numeric_limits<double>::infinity();
        for (size_t j = 0, base = 0; j < trainCount; ++j, base += width) {
            double squared = 0;
            // A sum of squares cannot shrink, so a row is dropped once it exceeds the best: with
            // best = 0.04, a first difference of 0.3 gives 0.09 and the other parameters are not
            // read.
            for (size_t k = 0; k < width && squared <= best; ++k) {
                const double d = sample[k] - flat[base + k];
                squared += d * d;
            }
            // Strictly less keeps the lowest index on a tie. Ties do occur: training row 997
            // equals row 0.
            if (squared < best) {
                best = squared;
                chosen[i] = int(j);
            }
        }
    }
    return chosen;
}

// Key that links a floor with its measured run, such as "1000x8"; both must be registered with the
// same sizes.
std::string sizeName(const benchmark::State& state)
{
    return std::to_string(state.range(0)) + "x" + std::to_string(state.range(1));
}

void BM_nearestNeighbour_floor(benchmark::State& state)
{
    const auto training = matrix(int(state.range(0)), int(state.range(1)), 0);
    const auto test = matrix(testRows, int(state.range(1)), 5);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(nearest(training, test));
    g_floorNs[sizeName(state)] = nsPerIteration(t0, state);
    state.counters["rows_per_second"] =
        benchmark::Counter(double(testRows) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_calculateClassifierTest(benchmark::State& state)
{
    const QString settings = settingsText(matrix(int(state.range(0)), int(state.range(1)), 0));
    QVariantList columns;
    for (int c = 1; c <= state.range(1); ++c)
        columns.append(c);
    const QString csv = testCsv(int(state.range(1)));
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QPromise<QVariantMap> promise;
        const QVariantMap reply =
            vovezero::classifier::calculateClassifierTest(settings, csv, columns, g_dir->path(), {}, promise);
        // A failed reply must not pass as a fast one. SkipWithError() marks the run and ends the
        // loop at its next check, but does not leave the body.
        if (!reply.value("success").toBool())
            state.SkipWithError(qPrintable(reply.value("error").toString()));
        benchmark::DoNotOptimize(reply);
    }
    setRatio(state, sizeName(state), nsPerIteration(t0, state));
    state.counters["rows_per_second"] =
        benchmark::Counter(double(testRows) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Each size's floor runs before its measured road.
void sizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"train", "params"})->UseRealTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_nearestNeighbour_floor)->Args({1000, 8})->Args({10000, 32})->Args({100000, 16})->Apply(sizes);
BENCHMARK(BM_calculateClassifierTest)->Args({1000, 8})->Apply(sizes);
// Registered separately because Iterations() applies to all sizes of its registration; the small
// size keeps the automatic count.
BENCHMARK(BM_calculateClassifierTest)->Args({10000, 32})->Args({100000, 16})->Apply(sizes)->Iterations(2);

// A test result of 100000 rows and 4 parameters, as the job archives it.
QJsonObject archiveDocument()
{
    constexpr int rows = 100000;
    QVariantList distances, signalList, rowNumbers;
    for (int r = 0; r < rows; ++r) {
        distances.append(cell(r, 1, 3) / 7.0);
        signalList.append(r % 17 == 0 ? 1 : 0);
        rowNumbers.append(r);
    }
    QVariantList values, references, deviations, parameterSignals;
    for (int p = 0; p < 4; ++p) {
        QVariantList v, d;
        for (int r = 0; r < rows; ++r) {
            v.append(cell(r, p + 1, 1));
            // 991 of the 100000 rows hold infinity, for which JSON has no number, so the archive
            // conversion meets that case too.
            d.append(r % 101 == 0 ? std::numeric_limits<double>::infinity() : cell(r, p + 1, 2) / 3.0);
        }
        // The QVariant wrapper keeps the list as one element. Appending a bare QVariantList would
        // join its entries to the outer list, giving 400000 numbers in place of 4 lists.
        values.append(QVariant(v));
        references.append(QVariant(v));
        deviations.append(QVariant(d));
        parameterSignals.append(QVariant(signalList));
    }
    const QVariantMap result{{"sample_count", rows},
                             {"distances", distances},
                             {"general_signals", signalList},
                             {"source_rows", rowNumbers},
                             {"parameter_values", values},
                             {"parameter_references", references},
                             {"parameter_deviations", deviations},
                             {"parameter_signals", parameterSignals}};
    return {{"schema_version", 1}, {"result", vovezero::classifier::classifierArchiveValue(result)}};
}

void BM_rawWrite_floor(benchmark::State& state)
{
    const QByteArray bytes = QJsonDocument(archiveDocument()).toJson(QJsonDocument::Compact);
    const QString path = g_dir->filePath(QStringLiteral("raw.json"));
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The file closes at the end of each iteration, so flushing its buffer belongs to the
        // measured time.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            state.SkipWithError("raw write failed");
    }
    g_floorNs["archive"] = nsPerIteration(t0, state);
    state.counters["megabytes"] = double(bytes.size()) / 1e6;
}
BENCHMARK(BM_rawWrite_floor)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_writeClassifierArchive(benchmark::State& state)
{
    const QJsonObject document = archiveDocument();
    const QString path = g_dir->filePath(QStringLiteral("archive.json"));
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QString error;
        if (!vovezero::classifier::writeClassifierArchive(path, document, error))
            state.SkipWithError(qPrintable(error));
    }
    setRatio(state, "archive", nsPerIteration(t0, state));
}
BENCHMARK(BM_writeClassifierArchive)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
