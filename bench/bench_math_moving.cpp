// Per-sample cost of every moving statistic with a 1 s window at 51.2 kHz,
// and per-block cost of the window measures, next to a plain running-sum loop
// over the same ring (the floor of the constant-work kinds). The median and
// the crossing kinds (freq, period) are also set against their own algorithm
// run bare (ratio_to_own_floor), and the moment kinds against their chains of
// dependent updates run bare.
#include "bench_floor.h"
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
#include "kvr_math/sliding_extremum.h"
#include "kvr_math/window_deque.h"

#include <kvr_core/analog_data.h>
#include <kvr_core/device.h>
#include <kvr_iir/butterworth.h>
#include <kvr_iir/cascade.h>

#include <benchmark/benchmark.h>

#include <algorithm>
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

FloorTime g_floor_ns_per_sample;
// The floors of the median's and the crossing kinds' own algorithms.
FloorTime g_heaps_ns_per_sample;
FloorTime g_crossings_ns_per_sample;
FloorTime g_thd_ns_per_sample;
// The floors of the moment kinds' own chains of dependent steps.
FloorTime g_welford_ns_per_sample;
FloorTime g_moments_ns_per_sample;

double report(benchmark::State& state, std::chrono::steady_clock::duration elapsed, bool floor = false,
              double own_floor = 0)
{
    const double n = double(state.iterations()) * double(block);
    state.SetItemsProcessed(int64_t(n));
    const double ns = double(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / n;
    state.counters["ns_per_sample"] = ns;
    state.counters["ns_per_block"] = ns * double(block);
    if (!floor && g_floor_ns_per_sample > 0)
        state.counters["ratio_to_floor"] = ns / g_floor_ns_per_sample;
    if (!floor && own_floor > 0)
        state.counters["ratio_to_own_floor"] = ns / own_floor;
    return ns;
}

// The median's algorithm alone: two heaps over the ring's slots, the entering
// sample taking the leaving one's place (the other half's top moving across
// when it belongs there), over plain arrays without a channel.
class two_heaps
{
public:
    explicit two_heaps(std::size_t n) : m_ring(n), m_half(n), m_index(n)
    {
        m_heap[0].reserve(n / 2 + 1);
        m_heap[1].reserve(n / 2 + 1);
    }
    double step(double x)
    {
        const std::size_t slot = m_write;
        if (++m_write == m_ring.size())
            m_write = 0;
        if (m_count < m_ring.size()) {
            ++m_count;
            m_ring[slot] = x;
            insert(x, slot);
        } else {
            m_ring[slot] = x;
            const int h = m_half[slot];
            const int other = 1 - h;
            std::vector<node>& across = m_heap[other];
            const std::size_t at = m_index[slot];
            if (across.empty() || !above(other, across.front().value, x)) {
                update(h, at, x);
            } else {
                const node moved = across.front();
                place(h, at, moved);
                place(other, 0, node{x, slot});
                update(h, at, moved.value);
                sift_down(other, 0);
            }
        }
        const double low = m_heap[0].front().value;
        return m_heap[0].size() != m_heap[1].size() ? low : (low + m_heap[1].front().value) / 2;
    }

private:
    struct node
    {
        double value;
        std::size_t slot;
    };
    static bool above(int h, double a, double b) { return h == 0 ? a > b : a < b; }
    void place(int h, std::size_t i, const node& n)
    {
        m_heap[h][i] = n;
        m_half[n.slot] = h;
        m_index[n.slot] = i;
    }
    void sift_up(int h, std::size_t i)
    {
        std::vector<node>& v = m_heap[h];
        const node n = v[i];
        while (i > 0) {
            const std::size_t parent = (i - 1) / 2;
            if (!above(h, n.value, v[parent].value))
                break;
            place(h, i, v[parent]);
            i = parent;
        }
        place(h, i, n);
    }
    void sift_down(int h, std::size_t i)
    {
        std::vector<node>& v = m_heap[h];
        const node n = v[i];
        for (;;) {
            std::size_t child = 2 * i + 1;
            if (child >= v.size())
                break;
            if (child + 1 < v.size() && above(h, v[child + 1].value, v[child].value))
                ++child;
            if (!above(h, v[child].value, n.value))
                break;
            place(h, i, v[child]);
            i = child;
        }
        place(h, i, n);
    }
    void update(int h, std::size_t i, double value)
    {
        m_heap[h][i].value = value;
        if (i > 0 && above(h, value, m_heap[h][(i - 1) / 2].value))
            sift_up(h, i);
        else
            sift_down(h, i);
    }
    void push(int h, const node& n)
    {
        m_heap[h].push_back(n);
        sift_up(h, m_heap[h].size() - 1);
    }
    node pop(int h)
    {
        const node top = m_heap[h].front();
        const node last = m_heap[h].back();
        m_heap[h].pop_back();
        if (!m_heap[h].empty()) {
            place(h, 0, last);
            sift_down(h, 0);
        }
        return top;
    }
    void insert(double x, std::size_t slot)
    {
        push(m_heap[0].empty() || x <= m_heap[0].front().value ? 0 : 1, node{x, slot});
        while (m_heap[0].size() < m_heap[1].size())
            push(0, pop(1));
        while (m_heap[0].size() >= m_heap[1].size() + 2)
            push(1, pop(0));
    }

    std::vector<double> m_ring;
    std::vector<int> m_half;
    std::vector<std::size_t> m_index;
    std::vector<node> m_heap[2];
    std::size_t m_write = 0;
    std::size_t m_count = 0;
};

// The crossing kinds' algorithm alone: the window's extremes over a ring,
// the upward crossings of their mid-range in a FIFO of indices.
class crossings
{
public:
    explicit crossings(std::size_t n) : m_ring(n) {}
    double step(double x)
    {
        const std::size_t n = m_ring.size();
        const std::size_t slot = m_write;
        if (++m_write == n)
            m_write = 0;
        if (m_count == n) {
            const double leaving = m_ring[slot];
            m_high.remove(leaving, m_counter - n);
            m_low.remove(leaving, m_counter - n);
            if (m_counter >= n && !m_fifo.empty() && m_fifo.front() == m_counter - n)
                m_fifo.pop_front();
        } else {
            ++m_count;
        }
        m_ring[slot] = x;
        m_low.add(x, m_counter, slot, n, m_count, m_ring.data());
        m_high.add(x, m_counter, slot, n, m_count, m_ring.data());
        const double level = (m_high.value() + m_low.value()) * 0.5;
        if (m_counter != 0 && m_previous <= level && x > level)
            m_fifo.push_back(m_counter);
        m_previous = x;
        ++m_counter;
        const std::size_t k = m_fifo.size();
        return k < 2 ? 0.0 : rate / double(m_fifo.back() - m_fifo.front()) * double(k - 1);
    }

private:
    std::vector<double> m_ring;
    kvr::math::sliding_extremum<true> m_high;
    kvr::math::sliding_extremum<false> m_low;
    kvr::math::window_deque<quint64> m_fifo;
    std::size_t m_write = 0;
    std::size_t m_count = 0;
    quint64 m_counter = 0;
    double m_previous = 0;
};

// A bare algorithm fed the benchmark's blocks, its window full.
template <typename Algorithm>
double run_own_floor(benchmark::State& state)
{
    const std::vector<double>& s = samples();
    Algorithm a(window);
    std::vector<double> out(block);
    std::size_t offset = 0;
    const auto feed = [&] {
        for (std::size_t i = 0; i < block; ++i)
            out[i] = a.step(s[offset + i]);
        offset = (offset + block) % window;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    };
    for (std::size_t k = 0; k < window / block; ++k)
        feed();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        feed();
    return report(state, std::chrono::steady_clock::now() - t0, true);
}

void BM_floor_two_heaps(benchmark::State& state)
{
    g_heaps_ns_per_sample = run_own_floor<two_heaps>(state);
}
BENCHMARK(BM_floor_two_heaps);

void BM_floor_crossings(benchmark::State& state)
{
    g_crossings_ns_per_sample = run_own_floor<crossings>(state);
}
BENCHMARK(BM_floor_crossings);

// A cascade's sections in direct form II over a plain array.
class bare_filter
{
public:
    explicit bare_filter(const kvr::iir::cascade& c)
    {
        for (const auto& s : c.sections())
            m_sections.push_back({s.b0, s.b1, s.b2, s.a1, s.a2});
    }
    void process(double* x, std::size_t n)
    {
        for (section& s : m_sections) {
            double w1 = s.w1;
            double w2 = s.w2;
            for (std::size_t i = 0; i < n; ++i) {
                const double w = x[i] - s.a1 * w1 - s.a2 * w2;
                x[i] = s.b0 * w + s.b1 * w1 + s.b2 * w2;
                w2 = w1;
                w1 = w;
            }
            s.w1 = w1;
            s.w2 = w2;
        }
    }

private:
    struct section
    {
        double b0, b1, b2, a1, a2, w1 = 0, w2 = 0;
    };
    std::vector<section> m_sections;
};

// The harmonic distortion measure's algorithm alone, with its defaults (order
// 1, 100 Hz, one harmonic, band 0.5 .. 10 x, tolerance 0.05) and 0.1 s
// windows (one per block): the band filter over the input, the harmonic band
// and the residual over the band, the RMS of both and their ratio.
void BM_floor_thd(benchmark::State& state)
{
    const std::vector<double>& s = samples();
    const double f = 100;
    const double lo = 0.5 * f;
    const double hi = 10 * f;
    const double tol = 0.05;
    kvr::iir::cascade band_design;
    kvr::iir::cascade harmonic_design;
    kvr::iir::cascade residual_design;
    kvr::iir::butterworth::bandpass(band_design, rate, 1, (lo + hi) / 2, hi * (1 + tol) - lo * (1 - tol));
    kvr::iir::butterworth::bandpass(harmonic_design, rate, 1, f, f * (1 + tol) - f * (1 - tol));
    kvr::iir::butterworth::bandstop(residual_design, rate, 1, f, f * (1 + tol) - f * (1 - tol));
    bare_filter band_filter(band_design);
    bare_filter harmonic_filter(harmonic_design);
    bare_filter residual_filter(residual_design);
    std::vector<double> band(block);
    std::vector<double> harmonic(block);
    std::vector<double> residual(block);
    std::size_t offset = 0;
    double value = 0;
    const auto feed = [&] {
        std::copy(s.begin() + std::ptrdiff_t(offset), s.begin() + std::ptrdiff_t(offset + block),
                  band.begin());
        band_filter.process(band.data(), block);
        std::copy(band.begin(), band.end(), harmonic.begin());
        std::copy(band.begin(), band.end(), residual.begin());
        harmonic_filter.process(harmonic.data(), block);
        residual_filter.process(residual.data(), block);
        double h = 0;
        double r = 0;
        for (std::size_t i = 0; i < block; ++i) {
            h += harmonic[i] * harmonic[i];
            r += residual[i] * residual[i];
        }
        value = 100 * std::sqrt(h / double(block)) / std::sqrt(r / double(block));
        offset = (offset + block) % window;
        benchmark::DoNotOptimize(value);
        benchmark::ClobberMemory();
    };
    for (int k = 0; k < 10; ++k)
        feed();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        feed();
    g_thd_ns_per_sample = report(state, std::chrono::steady_clock::now() - t0, true);
}
BENCHMARK(BM_floor_thd);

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

// The moment kinds' own chains alone, over the same ring and one output per
// sample, the steps one after the other as the bit-identical results have
// them. A block is one call, so that the running state stays in registers
// (inlined into the timing loop, it lives on the stack).
struct welford
{
    double mean = 0;
    double m2 = 0;
};

// Welford's inverse step for the leaving sample, his step for the new one and
// the output m2 / (n - 1).
[[gnu::noinline]] void welford_block(welford& w, const double* in, double* ring, std::size_t& pos,
                                     double* out)
{
    const double r_full = 1.0 / double(window);
    const double r_leaving = 1.0 / double(window - 1);
    double mean = w.mean;
    double m2 = w.m2;
    for (std::size_t i = 0; i < block; ++i) {
        const double x = in[i];
        const double leaving = ring[pos];
        ring[pos] = x;
        if (++pos == window)
            pos = 0;
        double d = leaving - mean;
        mean -= d * r_leaving;
        m2 -= (leaving - mean) * d;
        d = x - mean;
        mean += d * r_full;
        m2 += (x - mean) * d;
        out[i] = m2 / double(window - 1);
    }
    w = {mean, m2};
}

struct terriberry
{
    double mean = 0;
    double m2 = 0;
    double m3 = 0;
    double m4 = 0;
};

// Terriberry's inverse step for the leaving sample, his step for the new one
// and G2 of the full window.
[[gnu::noinline]] void terriberry_block(terriberry& m, const double* in, double* ring, std::size_t& pos,
                                        double* out)
{
    const double n = double(window);
    const double r = 1.0 / n;
    const double r_less = 1.0 / (n - 1);
    const double poly = n * n - 3 * n + 3;
    double mean = m.mean;
    double m2 = m.m2;
    double m3 = m.m3;
    double m4 = m.m4;
    for (std::size_t i = 0; i < block; ++i) {
        const double x = in[i];
        const double leaving = ring[pos];
        ring[pos] = x;
        if (++pos == window)
            pos = 0;
        double d = leaving - mean;
        double dn = d * r_less;
        double dn2 = dn * dn;
        double t = d * dn * n;
        m2 -= t;
        m3 -= (n - 2) * t * dn - 3 * dn * m2;
        mean -= dn;
        m4 -= t * dn2 * poly + 6 * dn2 * m2 - 4 * dn * m3;
        d = x - mean;
        dn = d * r;
        dn2 = dn * dn;
        t = d * dn * (n - 1);
        mean += dn;
        m4 += t * dn2 * poly + 6 * dn2 * m2 - 4 * dn * m3;
        m3 += t * dn * (n - 2) - 3 * dn * m2;
        m2 += t;
        out[i] = m2 <= 0 ? 0.0 : ((n + 1) * n * m4 / (m2 * m2) - 3 * (n - 1)) * (n - 1) / ((n - 2) * (n - 3));
    }
    m = {mean, m2, m3, m4};
}

// A chain's block function fed the benchmark's blocks over a full ring, 1 KiB
// off the samples modulo 4 KiB as the statistics' loops have it, so that its
// stores never hold up the next sample's load.
template <typename State, typename Block>
double run_chain_floor(benchmark::State& state, Block feed_block)
{
    const std::vector<double>& s = samples();
    std::vector<double> storage(window + 128);
    double* const ring = storage.data() + 128;
    std::copy(s.begin(), s.end(), ring);
    std::vector<double> out(block);
    State m;
    for (std::size_t i = 0; i < window; ++i) { // the moments of the full ring
        const double d = ring[i] - m.mean;
        m.mean += d / double(i + 1);
    }
    for (std::size_t i = 0; i < window; ++i) {
        const double d = ring[i] - m.mean;
        m.m2 += d * d;
        if constexpr (std::is_same_v<State, terriberry>) {
            m.m3 += d * d * d;
            m.m4 += d * d * d * d;
        }
    }
    std::size_t pos = 0;
    std::size_t offset = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        feed_block(m, s.data() + offset, ring, pos, out.data());
        offset = (offset + block) % window;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    return report(state, std::chrono::steady_clock::now() - t0, true);
}

void BM_floor_welford_chain(benchmark::State& state)
{
    g_welford_ns_per_sample = run_chain_floor<welford>(state, welford_block);
}
BENCHMARK(BM_floor_welford_chain);

void BM_floor_moments_chain(benchmark::State& state)
{
    g_moments_ns_per_sample = run_chain_floor<terriberry>(state, terriberry_block);
}
BENCHMARK(BM_floor_moments_chain);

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
    double own_floor = 0;
    if constexpr (std::is_same_v<Kind, kvr::math::moving::median>)
        own_floor = g_heaps_ns_per_sample;
    if constexpr (std::is_base_of_v<kvr::math::moving::freq, Kind>)
        own_floor = g_crossings_ns_per_sample;
    if constexpr (std::is_same_v<Kind, kvr::math::moving::var> ||
                  std::is_same_v<Kind, kvr::math::moving::msd>)
        own_floor = g_welford_ns_per_sample;
    if constexpr (std::is_same_v<Kind, kvr::math::moving::kurt>)
        own_floor = g_moments_ns_per_sample;
    report(state, std::chrono::steady_clock::now() - t0, false, own_floor);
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
    double own_floor = 0;
    if constexpr (std::is_same_v<Kind, kvr::math::instant::thd>)
        own_floor = g_thd_ns_per_sample;
    report(state, std::chrono::steady_clock::now() - t0, false, own_floor);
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
