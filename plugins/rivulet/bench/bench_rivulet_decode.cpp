// Decoding one pass of frames (big-endian float32 to double) next to the bare
// floor over the same bytes: a memcpy plus a byte-swap loop, no conversion.
#include "rivulet_frames.h"

#include <benchmark/benchmark.h>

#include <QtEndian>

#include <chrono>
#include <cstring>
#include <map>
#include <vector>

namespace {

// About 10 ms of frames at 51.2 kHz, the size of one pass of the driver.
constexpr qint64 frames = 512;

// Nanoseconds per value of the floor, by channel count.
std::map<int, double> g_floor_ns;

std::vector<char> stream_bytes(int channels)
{
    std::vector<char> bytes(size_t(frames * channels * 4));
    for (size_t i = 0; i < bytes.size() / 4; ++i)
        qToBigEndian(quint32(0x3f800000u + i), bytes.data() + 4 * i);
    return bytes;
}

double ns_per_value(const benchmark::State& state, std::chrono::steady_clock::duration elapsed, int channels)
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) /
           (double(state.iterations()) * double(frames * channels));
}

void copy_and_swap(benchmark::State& state)
{
    const int channels = int(state.range(0));
    const std::vector<char> bytes = stream_bytes(channels);
    std::vector<quint32> words(bytes.size() / 4);
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::memcpy(words.data(), bytes.data(), bytes.size());
        for (quint32& w : words)
            w = qFromBigEndian(w);
        benchmark::DoNotOptimize(words.data());
        benchmark::ClobberMemory();
    }
    g_floor_ns[channels] = ns_per_value(state, std::chrono::steady_clock::now() - begin, channels);
    state.SetItemsProcessed(state.iterations() * frames * channels);
}
BENCHMARK(copy_and_swap)->Arg(8)->Arg(32);

void decode(benchmark::State& state)
{
    const int channels = int(state.range(0));
    const std::vector<char> bytes = stream_bytes(channels);
    std::vector<double> block(size_t(frames * channels));
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        rivulet_frames::decode(bytes.data(), frames * channels, block.data());
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    if (g_floor_ns[channels] > 0)
        state.counters["ratio_to_floor"] =
            ns_per_value(state, std::chrono::steady_clock::now() - begin, channels) / g_floor_ns[channels];
    state.SetItemsProcessed(state.iterations() * frames * channels);
}
BENCHMARK(decode)->Arg(8)->Arg(32);

} // namespace

BENCHMARK_MAIN();
