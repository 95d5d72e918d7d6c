// Throughput of the biquad cascade next to its floor: a hand-written
// direct-form-II loop, one section per pass, over the same coefficients.
// Blocks of 2560 samples (0.1 s at 25.6 kHz). The layer's benchmarks report
// ns per sample of both and their ratio (layer / floor).

#include "bench_floor.h"
#include <kvr_iir/butterworth.h>
#include <kvr_iir/cascade.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

namespace {

constexpr double rate = 25600;
constexpr std::size_t block = 2560;

// Kinds 0 to 2 are the low-passes, and whatever else comes in takes the band-pass branch. The
// floor gets its coefficients from the same call, so both sides run equal designs.
kvr::iir::cascade design(int kind)
{
    kvr::iir::cascade c;
    switch (kind) {
    case 0:
        kvr::iir::butterworth::lowpass(c, rate, 1, 1000);
        break;
    case 1:
        kvr::iir::butterworth::lowpass(c, rate, 8, 1000);
        break;
    case 2:
        kvr::iir::butterworth::lowpass(c, rate, 50, 1000);
        break;
    default:
        kvr::iir::butterworth::bandpass(c, rate, 50, 3000, 1000);
        break;
    }
    return c;
}

// The seed is fixed, so each call returns the same 2560 values and the floor and the layer filter
// the same input.
std::vector<double> signal()
{
    std::mt19937 gen(1);
    std::normal_distribution<double> d(0, 1);
    std::vector<double> x(block);
    for (auto& v : x)
        v = d(gen);
    return x;
}

// Copies the coefficients out of the cascade and keeps its own state, so it neither refers to the
// cascade later nor disturbs it.
struct floor_filter
{
    struct section
    {
        // w1 is the newest intermediate value and w2 the one before it. Both start at zero and
        // carry over from one block to the next.
        double b0, b1, b2, a1, a2, w1 = 0, w2 = 0;
    };
    std::vector<section> sections;

    explicit floor_filter(const kvr::iir::cascade& c)
    {
        for (const auto& s : c.sections())
            sections.push_back({s.b0, s.b1, s.b2, s.a1, s.a2});
    }

    void process(double* x, std::size_t n)
    {
        // The whole block passes through one section before the next starts, in place: the output
        // of a section is the input of the following one.
        for (auto& s : sections) {
            // Coefficients and state go into locals because x also points to doubles: a write to
            // x[i] could otherwise force the compiler to reload them for each sample.
            const double b0 = s.b0, b1 = s.b1, b2 = s.b2, a1 = s.a1, a2 = s.a2;
            double w1 = s.w1;
            double w2 = s.w2;
            for (std::size_t i = 0; i < n; ++i) {
                // With b = 1, 2, 1, a1 = -0.5, a2 = 0 and input 1, 0: first w = 1 and the output
                // is 1, then w = 0.5 and the output is 0.5 + 2 * 1 = 2.5.
                const double w = x[i] - a1 * w1 - a2 * w2;
                x[i] = b0 * w + b1 * w1 + b2 * w2;
                // w2 has to take the old w1 before w1 is overwritten.
                w2 = w1;
                w1 = w;
            }
            s.w1 = w1;
            s.w2 = w2;
        }
    }
};

// Signal levels stay bounded: the input is refreshed from a copy each block.
template <typename F>
double ns_per_sample(F&& run, int blocks)
{
    const auto input = signal();
    auto x = input;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < blocks; ++i) {
        std::copy(input.begin(), input.end(), x.begin());
        run(x.data());
        benchmark::DoNotOptimize(x.data());
    }
    const auto t1 = std::chrono::steady_clock::now();
    // 2000 blocks are 5,120,000 samples, so 10.24 ms would give 2 ns per sample.
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / (double(blocks) * block);
}

void layer(benchmark::State& state)
{
    kvr::iir::cascade c = design(static_cast<int>(state.range(0)));
    floor_filter f(c);
    ns_per_sample([&f](double* p) { f.process(p, block); }, 200); // warm-up
    const double floor_ns = medianFloor("design " + std::to_string(state.range(0)), [&f] {
        return ns_per_sample([&f](double* p) { f.process(p, block); }, 2000);
    });
    const auto input = signal();
    auto x = input;
    // The refresh copy is inside this clock, as it is in ns_per_sample, so both sides of the ratio
    // carry it.
    const auto t0 = std::chrono::steady_clock::now();
    std::int64_t blocks = 0;
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), x.begin());
        c.process(x.data(), x.size());
        benchmark::DoNotOptimize(x.data());
        ++blocks;
    }
    const auto t1 = std::chrono::steady_clock::now();
    const double layer_ns =
        std::chrono::duration<double, std::nano>(t1 - t0).count() / (double(blocks) * block);
    state.SetItemsProcessed(blocks * static_cast<std::int64_t>(block));
    state.counters["sections"] = static_cast<double>(c.size());
    state.counters["ns_per_sample"] = layer_ns;
    state.counters["floor_ns_per_sample"] = floor_ns;
    state.counters["ratio"] = layer_ns / floor_ns;
}

void floor_loop(benchmark::State& state)
{
    // The temporary cascade may end with this statement, since the filter holds copies of the
    // coefficients.
    floor_filter f(design(static_cast<int>(state.range(0))));
    const auto input = signal();
    auto x = input;
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), x.begin());
        f.process(x.data(), x.size());
        benchmark::DoNotOptimize(x.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(block));
}

} // namespace

// 0: Butterworth low-pass order 1, 1: order 8, 2: order 50, 3: band-pass order 50.
BENCHMARK(layer)->ArgName("design")->DenseRange(0, 3);
BENCHMARK(floor_loop)->ArgName("design")->DenseRange(0, 3);

BENCHMARK_MAIN();
