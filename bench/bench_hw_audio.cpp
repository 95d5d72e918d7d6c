// The sound-card driver's byte work at 48 kHz stereo 16-bit: the sine output
// next to a plain loop of the same sine and conversion, and the capture ring's
// write and drain of 0.1 s next to two plain copies.
#include "bench_floor.h"
#include "kvr_hw/audio_input_device.h"
#include "kvr_hw/audio_output_device.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

constexpr int rate = 48000;
constexpr int channels = 2;
// 4800 frames at 48 kHz are 0.1 s. The 64-bit type carries over into the byte and item products
// below.
constexpr qint64 frames = 4800;

// Nanoseconds per item of the floors, for the ratios to them.
FloorTime g_sine_floor_ns;
FloorTime g_copy_floor_ns;

// An item is whatever the caller counts: samples for the sine pair, bytes for the ring pair. A
// floor and its road must pass the same unit, or their ratio means nothing.
double ns_per_item(const benchmark::State& state, std::chrono::steady_clock::duration elapsed,
                   double per_iteration)
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) /
           (double(state.iterations()) * per_iteration);
}

void plain_sine(benchmark::State& state)
{
    std::vector<qint16> buffer(size_t(frames * channels));
    // One frequency per channel. The inner loop writes one sample for each entry, so the list must
    // be as long as `channels` or the writes no longer match the buffer.
    const double freqs[] = {440.0, 1000.0};
    // Runs on across iterations, so the phase continues from block to block instead of restarting.
    quint64 counter = 0;
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        qint16* at = buffer.data();
        for (qint64 f = 0; f < frames; ++f, ++counter) {
            const double t = double(counter) * 2.0 * std::numbers::pi / rate;
            // At frame 12 the 1000 Hz angle is pi/2: the sine is 1, the product 32767.5, and the
            // cast truncates it to 32767, which still fits 16 bits.
            for (double hz : freqs)
                *at++ = qint16(int(double(float(std::sin(t * hz))) * 32767.5));
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    g_sine_floor_ns = ns_per_item(state, std::chrono::steady_clock::now() - begin, double(frames * channels));
    state.SetItemsProcessed(state.iterations() * frames * channels);
}
BENCHMARK(plain_sine);

void sine_output(benchmark::State& state)
{
    QAudioFormat format;
    format.setSampleFormat(QAudioFormat::Int16);
    format.setChannelCount(channels);
    format.setSampleRate(rate);
    const double freqs[] = {440.0, 1000.0};
    kvr::hw::audio_output_device out(format, freqs);
    // Unbuffered keeps QIODevice's own read buffer out of the measured path.
    out.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    std::vector<char> buffer(size_t(frames * channels * 2));
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(out.read(buffer.data(), qint64(buffer.size())));
        benchmark::ClobberMemory();
    }
    if (g_sine_floor_ns > 0)
        state.counters["ratio_to_floor"] =
            ns_per_item(state, std::chrono::steady_clock::now() - begin, double(frames * channels)) /
            g_sine_floor_ns;
    state.SetItemsProcessed(state.iterations() * frames * channels);
}
BENCHMARK(sine_output);

void plain_copies(benchmark::State& state)
{
    const std::vector<char> bytes(size_t(frames * channels * 2), 7);
    std::vector<char> ring(size_t(rate * channels * 2));
    std::vector<char> out(bytes.size());
    size_t at = 0;
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The ring holds one second, 192000 bytes, which is exactly ten blocks of 19200. After the
        // tenth block `at` is 192000 and returns to 0, so a block never has to be split.
        if (at + bytes.size() > ring.size())
            at = 0;
        std::memcpy(ring.data() + at, bytes.data(), bytes.size());
        std::memcpy(out.data(), ring.data() + at, bytes.size());
        at += bytes.size();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Both copies are charged to one block's bytes. capture_ring counts its write and drain the
    // same way.
    g_copy_floor_ns = ns_per_item(state, std::chrono::steady_clock::now() - begin, double(bytes.size()));
    state.SetBytesProcessed(state.iterations() * qint64(bytes.size()));
}
BENCHMARK(plain_copies);

void capture_ring(benchmark::State& state)
{
    kvr::hw::audio_input_device ring;
    ring.open(QIODevice::WriteOnly);
    // The two arguments multiply to 192000 bytes, the size of the ring in plain_copies.
    ring.set_buffer(rate, channels * 2);
    const std::vector<char> bytes(size_t(frames * channels * 2), 7);
    std::vector<char> out;
    // Reserved once up front. clear() keeps the capacity, so appending a block of this size in the
    // loop does not reallocate.
    out.reserve(bytes.size());
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ring.write(bytes.data(), qint64(bytes.size()));
        // Without this the drained bytes would pile up behind those of earlier iterations and the
        // vector would keep growing.
        out.clear();
        ring.get_data(std::back_inserter(out));
        benchmark::DoNotOptimize(out.data());
    }
    // No ratio is reported when plain_copies has not run, since its floor then reads as 0.
    if (g_copy_floor_ns > 0)
        state.counters["ratio_to_floor"] =
            ns_per_item(state, std::chrono::steady_clock::now() - begin, double(bytes.size())) /
            g_copy_floor_ns;
    state.SetBytesProcessed(state.iterations() * qint64(bytes.size()));
}
BENCHMARK(capture_ring);

} // namespace

BENCHMARK_MAIN();
