// One data-thread pass (100 ms of Float frames at 48 kHz) through the
// driver's conversion, next to the bare floor over the same bytes: a memcpy
// of the floats plus a widening loop to double.
#include "w470_rules.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace {

// A pass is 4800 * 2 * 4 = 38400 bytes with 2 channels and 153600 bytes with 8.
constexpr std::size_t frames = 4800;

// Nanoseconds per value, keyed by channel count. The library may call a benchmark function several
// times while it settles on an iteration count; each call overwrites its entry, so main() reads
// the figure of the last one.
std::map<int, double> g_floor_ns;
std::map<int, double> g_convert_ns;

std::vector<char> pass_bytes(int channels)
{
    std::vector<char> bytes(frames * std::size_t(channels) * 4);
    for (std::size_t i = 0; i < bytes.size() / 4; ++i) {
        // A ramp that repeats every 1000 values, from -0.5 up to 0.499; i = 250 gives -0.25.
        const float v = float(i % 1000) / 1000.0f - 0.5f;
        std::memcpy(bytes.data() + 4 * i, &v, 4);
    }
    return bytes;
}

// Divides by the passes and by the values in each: 1000 passes of 2 channels in 9.6 ms are 9600000
// ns over 1000 * 9600 values, so 1 ns.
double ns_per_value(const benchmark::State& state, std::chrono::steady_clock::duration elapsed, int channels)
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) /
           (double(state.iterations()) * double(frames * std::size_t(channels)));
}

void copy_and_widen(benchmark::State& state)
{
    const int channels = int(state.range(0));
    const std::vector<char> bytes = pass_bytes(channels);
    // Both buffers are allocated before the clock starts, so the floor holds the copy and the
    // widening alone.
    std::vector<float> floats(bytes.size() / 4);
    std::vector<double> values(floats.size());
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::memcpy(floats.data(), bytes.data(), bytes.size());
        for (std::size_t i = 0; i < floats.size(); ++i)
            values[i] = double(floats[i]);
        // Makes the results count as used, so that the optimiser cannot drop the loop that stores
        // them.
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    g_floor_ns[channels] = ns_per_value(state, std::chrono::steady_clock::now() - begin, channels);
    state.SetItemsProcessed(state.iterations() * qint64(frames) * channels);
}
BENCHMARK(copy_and_widen)->Arg(2)->Arg(8);

void convert(benchmark::State& state)
{
    const int channels = int(state.range(0));
    const std::vector<char> bytes = pass_bytes(channels);
    QAudioFormat format;
    format.setSampleFormat(QAudioFormat::Float);
    format.setChannelCount(channels);
    format.setSampleRate(48000);
    // Starts empty, so the first pass allocates and later ones reuse the storage, as the driver's
    // _samples does.
    std::vector<double> values;
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        w470_rules::to_samples(format, bytes.data(), bytes.size(), values);
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    g_convert_ns[channels] = ns_per_value(state, std::chrono::steady_clock::now() - begin, channels);
    state.SetItemsProcessed(state.iterations() * qint64(frames) * channels);
}
BENCHMARK(convert)->Arg(2)->Arg(8);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A channel count is printed when both benchmarks ran for it; a filter that leaves out the
    // floor prints no ratio, and a floor of 0 is never divided by.
    for (const auto& [channels, ns] : g_convert_ns)
        if (g_floor_ns.count(channels) && g_floor_ns[channels] > 0)
            std::printf("conversion / floor, %d channels: %.2f\n", channels, ns / g_floor_ns[channels]);
    return 0;
}
