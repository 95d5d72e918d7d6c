// Cost of the decimating resampler per input sample, next to a plain loop that
// copies the same samples (the floor).
#include "bench_floor.h"
#include "kvr_math/resampler.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

// 65536 samples per block; the output buffers have this size too, because even at one output per
// input nothing is written past the end.
constexpr std::size_t block = 1 << 16;

const std::vector<float>& input()
{
    // Built once, on the first call, and shared by both benchmarks and the floor, so they all read
    // the same samples.
    static const std::vector<float> samples = [] {
        std::vector<float> v(block);
        for (std::size_t i = 0; i < block; ++i) {
            // The slow tone repeats about every 6283 samples and the fast one about every 17;
            // their sum stays within 0.6.
            v[i] = float(0.5 * std::sin(0.001 * double(i)) + 0.1 * std::sin(0.37 * double(i)));
        }
        return v;
    }();
    return samples;
}

// One sample at a time from the input into the output, as the resampler's
// caller hands them over.
void copy_block(const std::vector<float>& in, std::vector<float>& out)
{
    for (std::size_t i = 0; i < in.size(); ++i) {
        out[i] = in[i];
    }
    // The output is never read, so without these two barriers the compiler could drop the stores
    // and time an empty loop.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
}

// The median of floorRuns() runs of 200 block copies each.
double floor_ns_per_sample()
{
    return medianFloor("copy", [] {
        std::vector<float> out(block);
        const auto t0 = std::chrono::steady_clock::now();
        for (int run = 0; run < 200; ++run)
            copy_block(input(), out);
        const auto t1 = std::chrono::steady_clock::now();
        // 200 runs of 65536 samples are 13107200 copies, so 13.1072 ms gives 1 ns per sample.
        return std::chrono::duration<double, std::nano>(t1 - t0).count() / 200.0 / double(block);
    });
}

void BM_copy_floor(benchmark::State& state)
{
    std::vector<float> out(block);
    for (auto _ : state) {
        copy_block(input(), out);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(block));
}

void BM_resampler(benchmark::State& state)
{
    kvr::math::resampler r(1);
    if (!r.setup(int(state.range(0)))) {
        state.SkipWithError("setup failed");
        return;
    }
    // Fetched before any clock starts, so generating the sines counts neither here nor in the
    // floor measured afterwards.
    const std::vector<float>& in = input();
    std::vector<float> out(block);
    double elapsed_ns = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        std::size_t n = 0;
        for (std::size_t i = 0; i < block; ++i) {
            // process() works in place: x carries the input in and, when it returns true, the
            // output back, so the shared input needs this copy.
            float x = in[i];
            if (r.process(&x)) {
                out[n++] = x;
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        elapsed_ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    }
    const double samples = double(state.iterations()) * double(block);
    state.SetItemsProcessed(std::int64_t(samples));
    // Divided by input samples, not by the outputs kept, so that the figures of different
    // decimations compare directly with the floor.
    state.counters["ns_per_sample"] = elapsed_ns / samples;
    state.counters["floor_ns_per_sample"] = floor_ns_per_sample();
    state.counters["ratio"] = elapsed_ns / samples / floor_ns_per_sample();
}

} // namespace

BENCHMARK(BM_copy_floor);
BENCHMARK(BM_resampler)->ArgName("decimation")->Arg(1)->Arg(13)->Arg(64)->Arg(5000);

BENCHMARK_MAIN();
