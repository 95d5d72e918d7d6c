// Merging 8 channels of two devices at 51.2 kHz, one second (ten blocks per
// device) per iteration, next to a plain interleaving copy of the same values
// (the floor: the merger copies each value once into its ring and hands the
// frames on once). The merger's thread sleeps 1 ms whenever nothing is ready,
// so a whole second is delivered before the iteration waits for it.
#include "bench_floor.h"
#include "kvr_hw/merger_inputs.h"

#include <kvr_core/analog_data.h>
#include <kvr_core/device.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int channels_per_device = 4;
constexpr double rate = 51200;
constexpr size_t block_frames = 5120; // 0.1 s
constexpr int blocks_per_iteration = 10;

// Nanoseconds per value of the floor, for the ratio of the merger to it.
FloorTime g_floor_ns;

double ns_per_value(const benchmark::State& state, std::chrono::steady_clock::duration elapsed,
                    double per_iteration)
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) /
           (double(state.iterations()) * per_iteration);
}

struct source
{
    source()
    {
        device.set_rate(rate);
        for (int c = 0; c < channels_per_device; ++c) {
            auto* ch = new kvr::analog_data(&device);
            device.add_ai(ch);
            inputs.push_back(ch);
        }
        block.resize(block_frames);
        for (size_t i = 0; i < block_frames; ++i)
            block[i] = double(i % 977) * 0.125;
    }
    void deliver()
    {
        device.lock_ai();
        for (kvr::analog_data* ch : inputs)
            ch->set_data(block.begin(), block.end());
        device.emit_received_data();
        device.unlock_ai();
    }
    kvr::device device;
    std::vector<kvr::analog_data*> inputs;
    std::vector<double> block;
};

void plain_interleave(benchmark::State& state)
{
    source a;
    const size_t n = 2 * channels_per_device;
    std::vector<double> ring(n * block_frames * 20);
    size_t at = 0;
    std::vector<double> frames(n * block_frames);
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int k = 0; k < blocks_per_iteration; ++k) {
            for (size_t c = 0; c < n; ++c) {
                size_t w = at + c;
                for (double v : a.block) {
                    ring[w] = v;
                    w += n;
                }
            }
            // The hand-over of the frames.
            std::copy_n(ring.data() + at, n * block_frames, frames.data());
            at = (at + n * block_frames) % ring.size();
        }
        benchmark::DoNotOptimize(frames.data());
        benchmark::ClobberMemory();
    }
    g_floor_ns = ns_per_value(state, std::chrono::steady_clock::now() - begin,
                              double(blocks_per_iteration * block_frames * n));
    state.SetItemsProcessed(state.iterations() * blocks_per_iteration * qint64(block_frames) * qint64(n));
}
BENCHMARK(plain_interleave);

void merger_two_devices(benchmark::State& state)
{
    source a;
    source b;
    std::vector<kvr::analog_data*> all = a.inputs;
    all.insert(all.end(), b.inputs.begin(), b.inputs.end());
    kvr::hw::merger::inputs merger(all, 20 * block_frames, std::numeric_limits<quint64>::max() / 16);
    merger.start("bench", rate);
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int k = 0; k < blocks_per_iteration; ++k) {
            a.deliver();
            b.deliver();
        }
        while (merger.size_to_send() != 0)
            std::this_thread::yield();
    }
    const double ns = ns_per_value(state, std::chrono::steady_clock::now() - begin,
                                   double(blocks_per_iteration * block_frames * 2 * channels_per_device));
    if (g_floor_ns > 0)
        state.counters["ratio_to_floor"] = ns / g_floor_ns;
    merger.stop();
    state.SetItemsProcessed(state.iterations() * blocks_per_iteration * qint64(block_frames) * 2 *
                            channels_per_device);
}
BENCHMARK(merger_two_devices)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
