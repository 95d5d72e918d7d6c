// Per-sample cost of every moving statistic with a 1 s window at 51.2 kHz,
// and per-block cost of the window measures, next to a plain running-sum loop
// over the same ring (the floor of the constant-work kinds).
#include "kvr_math/instant_ampl.h"
#include "kvr_math/instant_avg.h"
#include "kvr_math/instant_crest.h"
#include "kvr_math/instant_delta_phase.h"
#include "kvr_math/instant_freq.h"
#include "kvr_math/instant_kurt.h"
#include "kvr_math/instant_max.h"
#include "kvr_math/instant_min.h"
#include "kvr_math/instant_offset.h"
#include "kvr_math/instant_peak.h"
#include "kvr_math/instant_peak_to_peak.h"
#include "kvr_math/instant_rms.h"
#include "kvr_math/instant_sum.h"
#include "kvr_math/instant_thd.h"
#include "kvr_math/instant_var.h"
#include "kvr_math/moving_avg.h"
#include "kvr_math/moving_crest.h"
#include "kvr_math/moving_freq.h"
#include "kvr_math/moving_kurt.h"
#include "kvr_math/moving_max.h"
#include "kvr_math/moving_median.h"
#include "kvr_math/moving_min.h"
#include "kvr_math/moving_msd.h"
#include "kvr_math/moving_offset.h"
#include "kvr_math/moving_peak.h"
#include "kvr_math/moving_peak_to_peak.h"
#include "kvr_math/moving_period.h"
#include "kvr_math/moving_rms.h"
#include "kvr_math/moving_thresh.h"
#include "kvr_math/moving_var.h"

#include <kvr_core/analog_data.h>
#include <kvr_core/device.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <type_traits>
#include <vector>

namespace {

constexpr double rate = 51200;
constexpr std::size_t window = 51200; // 1 s
constexpr std::size_t block = 5120;   // 0.1 s, the drivers' default block

// A second of a vibration-like signal: two tones and deterministic noise.
const std::vector<double>& samples()
{
    static const std::vector<double> v = [] {
        std::vector<double> s(window);
        for (std::size_t i = 0; i < s.size(); ++i)
            s[i] = std::sin(2 * M_PI * 50 * double(i) / rate) +
                   0.3 * std::sin(2 * M_PI * 1230 * double(i) / rate) +
                   double((i * 2654435761u) % 4096) / 8192.0 - 0.25;
        return s;
    }();
    return v;
}

double g_floor_ns_per_sample = 0;

double report(benchmark::State& state, std::chrono::steady_clock::duration elapsed, bool floor = false)
{
    const double n = double(state.iterations()) * double(block);
    state.SetItemsProcessed(int64_t(n));
    const double ns = double(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / n;
    state.counters["ns_per_sample"] = ns;
    state.counters["ns_per_block"] = ns * double(block);
    if (!floor && g_floor_ns_per_sample > 0)
        state.counters["ratio_to_floor"] = ns / g_floor_ns_per_sample;
    return ns;
}

// The floor: a running sum over a ring of one window, one output per sample.
void BM_floor_running_sum(benchmark::State& state)
{
    const std::vector<double>& s = samples();
    std::vector<double> ring(window, 0.0);
    std::vector<double> out(block);
    std::size_t pos = 0;
    std::size_t offset = 0;
    double sum = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (std::size_t i = 0; i < block; ++i) {
            const double x = s[offset + i];
            sum += x - ring[pos];
            ring[pos] = x;
            if (++pos == window)
                pos = 0;
            out[i] = sum / double(window);
        }
        offset = (offset + block) % window;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    g_floor_ns_per_sample = report(state, std::chrono::steady_clock::now() - t0, true);
}
BENCHMARK(BM_floor_running_sum);

// A standalone statistic fed block by block, its window full.
template <typename Kind>
void BM_moving(benchmark::State& state)
{
    const std::vector<double>& s = samples();
    Kind stat(rate);
    stat.set_time(1.0);
    std::vector<double> in(block);
    std::size_t offset = 0;
    const auto feed = [&] {
        std::copy(s.begin() + std::ptrdiff_t(offset), s.begin() + std::ptrdiff_t(offset + block), in.begin());
        stat.set_data(in.begin(), in.end());
        offset = (offset + block) % window;
    };
    for (std::size_t k = 0; k < window / block; ++k)
        feed();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        feed();
        benchmark::ClobberMemory();
    }
    report(state, std::chrono::steady_clock::now() - t0);
}
BENCHMARK_TEMPLATE(BM_moving, kvr::math::moving::avg);
BENCHMARK_TEMPLATE(BM_moving, kvr::math::moving::rms);
BENCHMARK_TEMPLATE(BM_moving, kvr::math::moving::crest);
BENCHMARK_TEMPLATE(BM_moving, kvr::math::moving::var);
BENCHMARK_TEMPLATE(BM_moving, kvr::math::moving::msd);
BENCHMARK_TEMPLATE(BM_moving, kvr::math::moving::kurt);
BENCHMARK_TEMPLATE(BM_moving, kvr::math::moving::max);
BENCHMARK_TEMPLATE(BM_moving, kvr::math::moving::min);
BENCHMARK_TEMPLATE(BM_moving, kvr::math::moving::peak_to_peak);
BENCHMARK_TEMPLATE(BM_moving, kvr::math::moving::offset);
BENCHMARK_TEMPLATE(BM_moving, kvr::math::moving::peak);
BENCHMARK_TEMPLATE(BM_moving, kvr::math::moving::median);
BENCHMARK_TEMPLATE(BM_moving, kvr::math::moving::freq);
BENCHMARK_TEMPLATE(BM_moving, kvr::math::moving::period);
BENCHMARK_TEMPLATE(BM_moving, kvr::math::moving::thresh);

// A window measure (0.1 s windows, one value per block) on a device input,
// fed as a driver does: the block published under the device lock. The
// floor's ratio is per sample of the block.
template <typename Kind>
void BM_window(benchmark::State& state)
{
    const std::vector<double>& s = samples();
    kvr::device dev;
    dev.set_rate(rate);
    auto* input = new kvr::analog_data(&dev, false);
    dev.add_ai(input);
    const QJsonObject config{{"time", 0.1}};
    std::unique_ptr<Kind> measure;
    if constexpr (std::is_same_v<Kind, kvr::math::instant::delta_phase>)
        measure = std::make_unique<Kind>(input, input, config); // both channels the same
    else
        measure = std::make_unique<Kind>(input, config);
    std::size_t offset = 0;
    const auto feed = [&] {
        dev.lock_ai();
        input->assign(s.begin() + std::ptrdiff_t(offset), s.begin() + std::ptrdiff_t(offset + block));
        input->set_data(input->begin(), input->end());
        dev.unlock_ai();
        offset = (offset + block) % window;
    };
    for (int k = 0; k < 10; ++k)
        feed();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        feed();
        benchmark::ClobberMemory();
    }
    report(state, std::chrono::steady_clock::now() - t0);
    benchmark::DoNotOptimize(measure->get_value());
}
BENCHMARK_TEMPLATE(BM_window, kvr::math::instant::avg);
BENCHMARK_TEMPLATE(BM_window, kvr::math::instant::sum);
BENCHMARK_TEMPLATE(BM_window, kvr::math::instant::rms);
BENCHMARK_TEMPLATE(BM_window, kvr::math::instant::crest);
BENCHMARK_TEMPLATE(BM_window, kvr::math::instant::var);
BENCHMARK_TEMPLATE(BM_window, kvr::math::instant::kurt);
BENCHMARK_TEMPLATE(BM_window, kvr::math::instant::max);
BENCHMARK_TEMPLATE(BM_window, kvr::math::instant::min);
BENCHMARK_TEMPLATE(BM_window, kvr::math::instant::peak_to_peak);
BENCHMARK_TEMPLATE(BM_window, kvr::math::instant::offset);
BENCHMARK_TEMPLATE(BM_window, kvr::math::instant::peak);
BENCHMARK_TEMPLATE(BM_window, kvr::math::instant::freq);
BENCHMARK_TEMPLATE(BM_window, kvr::math::instant::ampl);
// Includes its three filter channels, which run on every block.
BENCHMARK_TEMPLATE(BM_window, kvr::math::instant::thd);
BENCHMARK_TEMPLATE(BM_window, kvr::math::instant::delta_phase);

} // namespace

BENCHMARK_MAIN();
