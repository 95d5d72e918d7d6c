// Cost of the filter channel per sample: a block published by a source channel
// and filtered by its filter_iir child, next to the floor, the same design's
// cascade run over a copy of the block. Blocks of 2560 samples (0.1 s at
// 25.6 kHz); reports ns per sample of both and their ratio (channel / floor).

#include "bench_floor.h"
#include "kvr_math/filter_iir.h"

#include <kvr_iir/butterworth.h>
#include <kvr_iir/cascade.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

namespace {

constexpr double rate = 25600;
constexpr std::size_t block = 2560;

std::vector<double> signal()
{
    std::mt19937 gen(1);
    std::normal_distribution<double> d(0, 1);
    std::vector<double> x(block);
    for (auto& v : x)
        v = d(gen);
    return x;
}

int order_of(std::int64_t arg)
{
    return arg == 0 ? 1 : arg == 1 ? 8 : 50;
}

// The floor: the copy into the block and the cascade, nothing else.
double floor_ns_per_sample(int order, int blocks)
{
    kvr::iir::cascade c;
    kvr::iir::butterworth::lowpass(c, rate, order, 1000);
    const auto input = signal();
    std::vector<double> x(block);
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < blocks; ++i) {
        std::copy(input.begin(), input.end(), x.begin());
        c.process(x.data(), x.size());
        benchmark::DoNotOptimize(x.data());
    }
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / (double(blocks) * block);
}

void channel(benchmark::State& state)
{
    const int order = order_of(state.range(0));
    floor_ns_per_sample(order, 200); // warm-up
    const double floor_ns =
        medianFloor("order " + std::to_string(order), [order] { return floor_ns_per_sample(order, 2000); });

    kvr::analog_data source(rate);
    auto* f = new kvr::math::filter_iir(&source, true);
    f->set_order(order);
    f->set_frequency(1000);
    const auto input = signal();
    source.assign(input.begin(), input.end());
    const auto t0 = std::chrono::steady_clock::now();
    std::int64_t blocks = 0;
    for (auto _ : state) {
        source.set_data(source.begin(), source.end());
        benchmark::DoNotOptimize(f->data());
        ++blocks;
    }
    const auto t1 = std::chrono::steady_clock::now();
    const double channel_ns =
        std::chrono::duration<double, std::nano>(t1 - t0).count() / (double(blocks) * block);
    state.SetItemsProcessed(blocks * static_cast<std::int64_t>(block));
    state.counters["order"] = order;
    state.counters["ns_per_sample"] = channel_ns;
    state.counters["floor_ns_per_sample"] = floor_ns;
    state.counters["ratio"] = channel_ns / floor_ns;
}

} // namespace

// Butterworth low-pass of order 1, 8 and 50.
BENCHMARK(channel)->ArgName("order")->DenseRange(0, 2);

BENCHMARK_MAIN();
