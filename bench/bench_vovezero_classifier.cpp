// The classifier's two hot paths next to their floors:
// - appendResult per record (a new engine and module import on every call)
//   against classifyDiagnostic called in one kept engine with the same
//   argument conversions;
// - the script module's batch (nearest training sample of every test row) for
//   training sets of 1000 x 8 and 10000 x 32, against the same weighted
//   nearest-neighbour loop with early exit written in C++.
#include "bench_floor.h"
#include "vovezero/classifier/algorithm.h"
#include "vovezero/classifier/record_classification.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <vector>

namespace {

constexpr int testRows = 200;

using Matrix = std::vector<std::vector<double>>; // [parameter][sample]

// Benchmarks run in the order of their registration, so each floor has to be registered before the
// benchmark that divides by it. When a filter leaves the floor out, the ratio is left out too.
FloorTime g_classifyFloorNs;
// The sample count alone is the key. This works while each BENCHMARK line uses a count once; two
// sizes with equal samples but different parameters would overwrite each other.
std::map<int, FloorTime> g_batchFloorNs; // by training samples

double elapsedNs(std::chrono::steady_clock::duration d)
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
}

// Three parameters with six training samples each. Rows, names, weights, limits and result paths
// are matched by position, so a parameter added to one has to be added to all.
QJsonObject recordOptions()
{
    return QJsonDocument::fromJson(R"({"classifier_enabled": true, "classifier_model": {"version": 2,
        "training_data": [[0, 4, 8, 3, 5, 7], [10, 20, 30, 12, 25, 18], [1, 2, 3, 2, 1, 3]]},
        "name_params_arr": ["rms", "peak", "crest"], "weights": [1, 1, 0.5], "deviation_limits": [10, 10, 20],
        "classifier_result_paths": ["rms", "/levels/peak", "crest"]})")
        .object();
}

// Holds one value for each of the paths in recordOptions(), both at the top level and nested, and
// each lies within the range of its training row, such as 20 between 10 and 30.
QJsonObject recordResult()
{
    return QJsonDocument::fromJson(R"({"rms": 5, "levels": {"peak": {"value": 20}}, "crest": 2.5})").object();
}

// A fixed seed gives the same matrix on every call, which lets the floor and the script batch work
// on equal data. Parameter p has mean 10 * (p + 1) and deviation p + 1, so the scales differ:
// about 10 ± 1 for the first and 80 ± 8 for the eighth.
Matrix randomMatrix(int parameters, int samples, unsigned seed)
{
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    Matrix m(parameters, std::vector<double>(samples));
    for (int p = 0; p < parameters; ++p) {
        for (double& v : m[p])
            v = 10.0 * (p + 1) + (p + 1) * normal(rng);
    }
    return m;
}

// Keeps the order of Matrix: one inner array per parameter, not per sample.
QJsonArray toJson(const Matrix& m)
{
    QJsonArray rows;
    for (const auto& row : m) {
        QJsonArray r;
        for (double v : row)
            r.append(v);
        rows.append(r);
    }
    return rows;
}

void BM_classify_floor(benchmark::State& state)
{
    QJSEngine engine;
    // The module is loaded once, outside the timing. That load is what sets this floor apart from
    // appendResult.
    const QJSValue classify = vovezero::classifier::loadAlgorithm(engine).property("classifyDiagnostic");
    const QJsonObject options = recordOptions();
    const QJsonObject result = recordResult();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Both arguments are converted anew on each pass, and the answer is turned back into JSON
        // below, so that the floor bears the same conversions as the path it is compared with.
        const QJSValue answer = classify.call({engine.toScriptValue(options), engine.toScriptValue(result)});
        QJsonObject json = answer.toVariant().toJsonObject();
        benchmark::DoNotOptimize(json);
    }
    const double classifyFloorNsValue =
        elapsedNs(std::chrono::steady_clock::now() - t0) / double(state.iterations());
    g_classifyFloorNs = classifyFloorNsValue;
    state.counters["us_per_record"] = classifyFloorNsValue / 1e3;
}
BENCHMARK(BM_classify_floor)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_appendResult(benchmark::State& state)
{
    const QJsonObject options = recordOptions();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // A new record for each call, so that nothing one call leaves in it can reach the next.
        // Its parsing counts in the time.
        QJsonObject result = recordResult();
        QString error;
        benchmark::DoNotOptimize(vovezero::classifier::appendResult(options, result, error));
    }
    const double ns = elapsedNs(std::chrono::steady_clock::now() - t0) / double(state.iterations());
    state.counters["us_per_record"] = ns / 1e3;
    if (g_classifyFloorNs > 0)
        state.counters["ratio_to_floor"] = ns / g_classifyFloorNs;
}
BENCHMARK(BM_appendResult)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Weighted nearest training sample of every test row with the partial-sum
// exit, plus the normalisation and distances the batch also computes.
std::vector<int> nearestFloor(const Matrix& learnN, const Matrix& test, const std::vector<double>& lo,
                              const std::vector<double>& span, const std::vector<double>& averages,
                              const std::vector<double>& w, std::vector<double>& dist)
{
    // Needs at least one parameter and one training sample, as the first row gives the counts, and
    // a nonzero span for every parameter.
    const size_t n = learnN.size();
    const size_t trainCount = learnN[0].size();
    const size_t testCount = test[0].size();
    Matrix testN(n, std::vector<double>(testCount));
    for (size_t p = 0; p < n; ++p) {
        // Test rows are scaled by the range of the training data, not their own: with lo 10 and
        // span 5 a value of 12 becomes 0.4. Values outside the training range fall below 0 or
        // above 1.
        for (size_t i = 0; i < testCount; ++i)
            testN[p][i] = (test[p][i] - lo[p]) / span[p];
    }
    std::vector<int> nearest(testCount);
    dist.assign(testCount, 0);
    for (size_t i = 0; i < testCount; ++i) {
        double sum = 0;
        for (size_t p = 0; p < n; ++p)
            sum += w[p] * (testN[p][i] - averages[p]) * (testN[p][i] - averages[p]);
        // The distance to the training averages is reported, so it needs the root; the search
        // below only compares, and squares keep the same order.
        dist[i] = std::sqrt(sum);
        double best = std::numeric_limits<double>::infinity();
        int chosen = 0;
        for (size_t j = 0; j < trainCount; ++j) {
            double squared = 0;
            for (size_t p = 0; p < n; ++p) {
                const double d = testN[p][i] - learnN[p][j];
                squared += w[p] * d * d;
                // Weights must not be negative: only then can the sum never shrink again, so that
                // a sample past the best may be dropped early. With a best of 0.5 and terms of 0.3
                // and 0.3, the second term ends the sample.
                if (squared > best)
                    break;
            }
            // The strict comparison keeps the first of several equally near samples, and rejects a
            // sample whose sum was cut short.
            if (squared < best) {
                best = squared;
                chosen = int(j);
            }
        }
        nearest[i] = chosen;
    }
    return nearest;
}

void BM_batch_floor(benchmark::State& state)
{
    const int parameters = int(state.range(0));
    const int samples = int(state.range(1));
    const Matrix learn = randomMatrix(parameters, samples, 1);
    const Matrix test = randomMatrix(parameters, testRows, 2);
    std::vector<double> lo(parameters), span(parameters), averages(parameters), w(parameters, 1.0);
    // Scaling the training data happens before the clock starts, just as BM_batch calls
    // prepareTest before its own.
    Matrix learnN = learn;
    for (int p = 0; p < parameters; ++p) {
        double mn = learn[p][0], mx = learn[p][0], sum = 0;
        for (double v : learn[p]) {
            mn = std::min(mn, v);
            mx = std::max(mx, v);
        }
        lo[p] = mn;
        span[p] = mx - mn;
        for (int s = 0; s < samples; ++s) {
            learnN[p][s] = (learn[p][s] - mn) / span[p];
            sum += learnN[p][s];
        }
        // The average is of the scaled values, because nearestFloor subtracts it from scaled test
        // values.
        averages[p] = sum / samples;
    }
    std::vector<double> dist;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::vector<int> nearest = nearestFloor(learnN, test, lo, span, averages, w, dist);
        benchmark::DoNotOptimize(nearest.data());
    }
    const double ns = elapsedNs(std::chrono::steady_clock::now() - t0) / double(state.iterations());
    g_batchFloorNs[samples] = ns;
    // Rows per second from the time of one batch: 2000000 ns for 200 rows would give 100000.
    state.counters["rows_per_s"] = testRows / (ns * 1e-9);
}
// The arguments are parameters, then samples. They have to match those of BM_batch, which looks
// its floor up by the sample count.
BENCHMARK(BM_batch_floor)->Args({8, 1000})->Args({32, 10000})->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_batch(benchmark::State& state)
{
    const int parameters = int(state.range(0));
    const int samples = int(state.range(1));
    QJSEngine engine;
    const QJSValue module = vovezero::classifier::loadAlgorithm(engine);
    // Weights of 1 for every parameter, as in the floor, so both search by the same distance. The
    // limits have no counterpart there.
    QJsonObject options{{"weights", QJsonArray::fromVariantList(QVariantList(parameters, 1.0))},
                        {"deviation_limits", QJsonArray::fromVariantList(QVariantList(parameters, 10.0))}};
    const QJSValue handle = module.property("prepareTest")
                                .call({engine.toScriptValue(toJson(randomMatrix(parameters, samples, 1))),
                                       engine.toScriptValue(options)});
    const QJSValue batch = handle.property("batch");
    // Converted once before the loop, so the time is that of the script's batch and not of
    // building its input.
    const QJSValue test = engine.toScriptValue(toJson(randomMatrix(parameters, testRows, 2)));
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const QJSValue result = batch.call({test, 0});
        // A script exception comes back as an error value and not as a C++ exception, so it would
        // go unnoticed without this check.
        if (result.isError())
            state.SkipWithError(qPrintable(result.toString()));
    }
    const double ns = elapsedNs(std::chrono::steady_clock::now() - t0) / double(state.iterations());
    state.counters["rows_per_s"] = testRows / (ns * 1e-9);
    // Asks with count() first, since operator[] would insert an entry for a floor that never ran.
    if (g_batchFloorNs.count(samples))
        state.counters["ratio_to_floor"] = ns / g_batchFloorNs[samples];
}
BENCHMARK(BM_batch)->Args({8, 1000})->Args({32, 10000})->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The script engines need an application object to exist; nothing here draws, so the core one
    // is enough.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
