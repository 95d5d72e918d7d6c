// The script forward transform of 2^20 samples, called as C++ and through a
// JavaScript engine as a script calls it, next to the floor: a cached FFTW
// plan executed on the same samples. The script call converts the array to
// samples, plans, executes, destroys the plan and builds the result arrays.
// Reports milliseconds per transform, the floor's, and their ratio.

#include "bench_floor.h"
#include <kvr_script/math.h>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <QCoreApplication>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonObject>

#include <chrono>
#include <complex>
#include <random>
#include <vector>

namespace {

constexpr int samples = 1 << 20;

// The fixed seed gives each caller the same samples, so the floor and the script calls transform
// equal data.
std::vector<double> noise()
{
    std::mt19937 gen(7);
    std::normal_distribution<double> d(0, 1);
    std::vector<double> x(samples);
    for (double& v : x)
        v = d(gen);
    return x;
}

// Seconds per execution of a plan made once for the samples' own arrays.
double floor_seconds()
{
    std::vector<double> in = noise();
    // A real transform of n samples has n / 2 + 1 distinct bins, here 524289. The cast below
    // relies on std::complex<double> having the memory layout of fftw_complex. FFTW_ESTIMATE
    // leaves the arrays untouched while planning, so the samples can be filled in first.
    std::vector<std::complex<double>> out(samples / 2 + 1);
    fftw_plan plan =
        fftw_plan_dft_r2c_1d(samples, in.data(), reinterpret_cast<fftw_complex*>(out.data()), FFTW_ESTIMATE);
    fftw_execute(plan); // warm-up
    constexpr int runs = 20;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) {
        fftw_execute(plan);
        benchmark::DoNotOptimize(out.data());
    }
    const auto t1 = std::chrono::steady_clock::now();
    fftw_destroy_plan(plan);
    return std::chrono::duration<double>(t1 - t0).count() / runs;
}

// Set once in main() before the benchmarks run, then read by report().
FloorTime g_floor_s;

// Takes the seconds of one transform. With 0.02 s against a floor of 0.005 s the counters show 20
// ms, 5 ms and a ratio of 4; a floor of 0 gives a ratio of 0 instead of a division by zero.
void report(benchmark::State& state, double seconds)
{
    state.SetItemsProcessed(state.iterations() * samples);
    state.counters["ms_per_fft"] = seconds * 1e3;
    state.counters["floor_ms_per_fft"] = g_floor_s * 1e3;
    state.counters["ratio_to_floor"] = g_floor_s > 0 ? seconds / g_floor_s : 0.0;
}

// Repeats the work of floor_seconds() under the library's iteration count, so a ratio near 1 shows
// that the floor still held.
void cached_plan(benchmark::State& state)
{
    std::vector<double> in = noise();
    std::vector<std::complex<double>> out(samples / 2 + 1);
    fftw_plan plan =
        fftw_plan_dft_r2c_1d(samples, in.data(), reinterpret_cast<fftw_complex*>(out.data()), FFTW_ESTIMATE);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        fftw_execute(plan);
        benchmark::DoNotOptimize(out.data());
    }
    const auto t1 = std::chrono::steady_clock::now();
    fftw_destroy_plan(plan);
    report(state, std::chrono::duration<double>(t1 - t0).count() / double(state.iterations()));
}

void script_fft(benchmark::State& state)
{
    // Built before the clock starts, so the time covers only what fft() does with the array.
    QJsonArray input;
    for (double v : noise())
        input.append(v);
    const kvr::scr::math m;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QJsonObject spectrum = m.fft(input);
        benchmark::DoNotOptimize(spectrum);
    }
    const auto t1 = std::chrono::steady_clock::now();
    report(state, std::chrono::duration<double>(t1 - t0).count() / double(state.iterations()));
}

void script_fft_js(benchmark::State& state)
{
    // Declared before the engine so that it outlives it.
    kvr::scr::math m;
    QJSEngine js;
    // The object is on the stack and has no parent. Without this the engine would take ownership
    // and its garbage collector could delete it.
    QJSEngine::setObjectOwnership(&m, QJSEngine::CppOwnership);
    js.globalObject().setProperty(QStringLiteral("m"), js.newQObject(&m));
    QJSValue x = js.newArray(samples);
    const std::vector<double> data = noise();
    for (quint32 i = 0; i < quint32(samples); ++i)
        x.setProperty(i, data[i]);
    js.globalObject().setProperty(QStringLiteral("x"), x);
    // The parentheses make evaluate() answer the function itself; each call then looks up m and x
    // as globals.
    QJSValue call = js.evaluate(QStringLiteral("(function () { return m.fft(x).real.length; })"));
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const QJSValue bins = call.call();
        // A script exception comes back as an error value, so it fails this test as a wrong length
        // does.
        if (bins.toInt() != samples / 2 + 1)
            state.SkipWithError("wrong result");
        // Collecting inside the timed loop keeps result arrays from piling up, and makes their
        // release part of the reported cost.
        js.collectGarbage();
    }
    const auto t1 = std::chrono::steady_clock::now();
    report(state, std::chrono::duration<double>(t1 - t0).count() / double(state.iterations()));
}

} // namespace

BENCHMARK(cached_plan)->Unit(benchmark::kMillisecond);
BENCHMARK(script_fft)->Unit(benchmark::kMillisecond);
BENCHMARK(script_fft_js)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // QJSEngine needs an application object to exist first.
    QCoreApplication app(argc, argv);
    g_floor_s = floor_seconds();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
