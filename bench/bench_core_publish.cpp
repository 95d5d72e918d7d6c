// One 0.1 s block at 51.2 kHz published through a driver-like input channel of
// a device with 8 derived children, under the device's input lock, next to a
// plain loop doing the same arithmetic.
#include "bench_floor.h"
#include "kvr_core/analog_data.h"
#include "kvr_core/device.h"

#include <benchmark/benchmark.h>

#include "allocation_counter.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

constexpr size_t block_size = 5120; // 0.1 s at 51.2 kHz
// This is exactly 1/256, and the gain of 0.25 is also a power of two. Raw values from -32768 to
// 32767 become -128 to 127.99609375 with no rounding.
constexpr double sensitivity = 0.00390625;
constexpr double input_scale = 1.5;
constexpr double gain = 0.25;
constexpr int children = 8;

// Converts raw samples as a driver input does, then publishes.
class input_channel : public kvr::analog_data
{
public:
    using analog_data::analog_data;
    ~input_channel() override { prepare_deleting(); }
    void convert(const std::vector<float>& raw)
    {
        resize(raw.size());
        for (size_t i = 0; i < raw.size(); ++i)
            (*this)[i] = raw[i] * sensitivity;
        // The channel fills its own storage first and hands that same range to the base class,
        // which does the publishing.
        analog_data::set_data(begin(), end());
    }
};

class copy_channel : public kvr::analog_data
{
public:
    using analog_data::analog_data;
    // Called from this destructor rather than left to the base one, because virtual calls still
    // reach this class's set_data only until this body ends.
    ~copy_channel() override { prepare_deleting(); }
    void set_data(std::vector<double>::iterator first, std::vector<double>::iterator last) override
    {
        assign(first, last);
        // The qualified name is essential: an unqualified set_data here would call this override
        // again without end.
        analog_data::set_data(begin(), end());
    }
};

class gain_channel : public kvr::analog_data
{
public:
    using analog_data::analog_data;
    ~gain_channel() override { prepare_deleting(); }
    void set_data(std::vector<double>::iterator first, std::vector<double>::iterator last) override
    {
        // Resizing comes before begin() is taken, since growing the vector can invalidate
        // iterators. The output then has one slot for each value in [first, last).
        resize(size_t(last - first));
        auto out = begin();
        for (auto it = first; it != last; ++it, ++out)
            *out = *it * gain;
        analog_data::set_data(begin(), end());
    }
};

std::vector<float> raw_block()
{
    std::vector<float> raw(block_size);
    // The odd multiplier modulo 65536 gives 5120 distinct, scattered values. Index 0 gives -32768,
    // index 1 gives 31153 - 32768 = -1615. The cast to int precedes the subtraction because an
    // unsigned difference would wrap.
    for (size_t i = 0; i < block_size; ++i)
        raw[i] = float(int(i * 2654435761u % 65536) - 32768);
    return raw;
}

FloorTime g_floor_ns_per_sample;

double ns_per_sample(benchmark::State& state, std::chrono::steady_clock::duration elapsed)
{
    // Counts input samples only, not the values written for the 8 children. 1000 iterations are
    // 5,120,000 samples, so 10.24 ms comes out as 2 ns per sample.
    const double samples = double(state.iterations()) * double(block_size);
    state.SetItemsProcessed(int64_t(samples));
    const double ns = double(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / samples;
    state.counters["ns_per_sample"] = ns;
    return ns;
}

// The same arithmetic without the channel model: convert, scale, and per child
// a copy or a gain.
void BM_floor(benchmark::State& state)
{
    const std::vector<float> raw = raw_block();
    std::vector<double> in(block_size);
    std::array<std::vector<double>, children> out;
    for (auto& o : out)
        o.resize(block_size);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (size_t i = 0; i < block_size; ++i)
            in[i] = raw[i] * sensitivity;
        for (size_t i = 0; i < block_size; ++i)
            in[i] *= input_scale;
        for (int c = 0; c < children; ++c) {
            // Even children copy and odd ones apply the gain, four of each. BM_publish must build
            // the same mix for the ratio to compare equal arithmetic.
            if (c % 2 == 0)
                std::copy(in.begin(), in.end(), out[size_t(c)].begin());
            else
                for (size_t i = 0; i < block_size; ++i)
                    out[size_t(c)][i] = in[i] * gain;
        }
        // Exposing the buffers' addresses and then clobbering memory makes the stores count as
        // observed, otherwise the compiler could drop the loops.
        benchmark::DoNotOptimize(in.data());
        for (auto& o : out)
            benchmark::DoNotOptimize(o.data());
        benchmark::ClobberMemory();
    }
    // The last run (the measured one) leaves its figure for BM_publish.
    g_floor_ns_per_sample = ns_per_sample(state, std::chrono::steady_clock::now() - t0);
}
BENCHMARK(BM_floor);

void BM_publish(benchmark::State& state)
{
    const std::vector<float> raw = raw_block();
    kvr::device dev;
    dev.set_rate(51200);
    auto* input = new input_channel(&dev, false);
    dev.add_ai(input);
    input->set_scale(input_scale);
    for (int c = 0; c < children; ++c) {
        if (c % 2 == 0)
            new copy_channel(static_cast<kvr::analog_data*>(input), false);
        else
            new gain_channel(static_cast<kvr::analog_data*>(input), false);
    }
    long blocks = 0;
    QObject::connect(&dev, &kvr::device::recieved_data, [&blocks] { ++blocks; });

    // The signal is emitted before the unlock, so the slot connected above, which runs directly in
    // the emitting call, executes with the input lock held.
    const auto publish = [&] {
        dev.lock_ai(QStringLiteral("pop_data"));
        input->convert(raw);
        dev.emit_received_data();
        dev.unlock_ai(QStringLiteral("pop_data"));
    };
    publish(); // sizes every block once
    test::counting.store(true);
    // Only the difference from this reading is reported, so allocations counted in earlier runs of
    // this function do not matter.
    const long allocations_before = test::allocations.load();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        publish();
        benchmark::ClobberMemory();
    }
    const auto elapsed = std::chrono::steady_clock::now() - t0;
    // The right side of an assignment is evaluated first, so the counter is read before the map
    // lookup can allocate its new entry.
    state.counters["allocations_per_block"] =
        double(test::allocations.load() - allocations_before) / double(state.iterations());
    const double ns = ns_per_sample(state, elapsed);
    // The floor reads as 0 when BM_floor was filtered out of the run. The ratio is then left out
    // instead of dividing by zero.
    if (g_floor_ns_per_sample > 0)
        state.counters["ratio_to_floor"] = ns / g_floor_ns_per_sample;
    benchmark::DoNotOptimize(blocks);
}
BENCHMARK(BM_publish);

} // namespace

BENCHMARK_MAIN();
