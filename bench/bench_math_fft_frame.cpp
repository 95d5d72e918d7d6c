// Cost of one frame's real-to-complex transform: planned, executed and
// destroyed per frame with FFTW_ESTIMATE, and through the vovezero (a kept plan
// run on the frame's own arrays, plus storing the spectrum), next to a kept plan
// executed on new arrays with fftw_execute_dft_r2c (the floor).
#include "bench_floor.h"
#include "kvr_math/fftw_sngl.h"

#include "kvr_core/analog_data.h"

#include <QJsonObject>
#include <QMutexLocker>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <map>
#include <vector>

namespace {

// The shared output the vovezeros transform into, aligned alike.
alignas(64) std::complex<double> g_out[kvr::math::fftw::sngl::max_frame];

fftw_complex* out_buffer()
{
    return reinterpret_cast<fftw_complex*>(g_out);
}

std::vector<double> frame(std::size_t n)
{
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = std::sin(0.01 * double(i)) + 0.25 * std::cos(0.37 * double(i));
    return v;
}

using clock_type = std::chrono::steady_clock;

double ns_since(clock_type::time_point t0)
{
    return std::chrono::duration<double, std::nano>(clock_type::now() - t0).count();
}

// Mean time of a kept plan run on other arrays, per length.
double kept_plan_ns(int n)
{
    fftw_make_planner_thread_safe();
    std::vector<double> plan_in = frame(std::size_t(n));
    std::vector<std::complex<double>> plan_out(std::size_t(n / 2 + 1));
    fftw_plan p = fftw_plan_dft_r2c_1d(n, plan_in.data(), reinterpret_cast<fftw_complex*>(plan_out.data()),
                                       FFTW_ESTIMATE);
    std::vector<double> in = frame(std::size_t(n));
    const int runs = std::max(5, int(2e7 / double(n)));
    fftw_execute_dft_r2c(p, in.data(), out_buffer());
    const auto t0 = clock_type::now();
    for (int r = 0; r < runs; ++r) {
        fftw_execute_dft_r2c(p, in.data(), out_buffer());
        benchmark::ClobberMemory();
    }
    const double ns = ns_since(t0) / runs;
    fftw_destroy_plan(p);
    return ns;
}

// The median of kept_plan_ns over floorRuns() runs, measured once per length.
double floor_ns(int n)
{
    return medianFloor(std::to_string(n), [n] { return kept_plan_ns(n); });
}

void report(benchmark::State& state, double total_ns)
{
    const double per_frame = total_ns / double(state.iterations());
    const double floor = floor_ns(int(state.range(0)));
    state.counters["frame_us"] = per_frame / 1000.0;
    state.counters["floor_us"] = floor / 1000.0;
    state.counters["ratio_to_floor"] = per_frame / floor;
}

void BM_floor_kept_plan(benchmark::State& state)
{
    const int n = int(state.range(0));
    fftw_make_planner_thread_safe();
    std::vector<double> plan_in = frame(std::size_t(n));
    std::vector<std::complex<double>> plan_out(std::size_t(n / 2 + 1));
    fftw_plan p = fftw_plan_dft_r2c_1d(n, plan_in.data(), reinterpret_cast<fftw_complex*>(plan_out.data()),
                                       FFTW_ESTIMATE);
    std::vector<double> in = frame(std::size_t(n));
    for (auto _ : state) {
        fftw_execute_dft_r2c(p, in.data(), out_buffer());
        benchmark::ClobberMemory();
    }
    fftw_destroy_plan(p);
}

void BM_plan_per_frame(benchmark::State& state)
{
    const int n = int(state.range(0));
    fftw_make_planner_thread_safe();
    std::vector<double> in = frame(std::size_t(n));
    double total = 0;
    for (auto _ : state) {
        const auto t0 = clock_type::now();
        fftw_plan p = fftw_plan_dft_r2c_1d(n, in.data(), out_buffer(), FFTW_ESTIMATE);
        fftw_execute(p);
        fftw_destroy_plan(p);
        benchmark::ClobberMemory();
        total += ns_since(t0);
    }
    report(state, total);
}

// The vovezero's own transform step, as a frame runs it.
class probe : public kvr::math::fftw::sngl
{
public:
    using sngl::sngl;
    void frame()
    {
        QMutexLocker locker(&using_out_mutex);
        do_fft();
    }
};

// The frame and the floor (a kept plan on other arrays) run by turns, so that
// both see the same load of a shared machine; the reported time is the
// frame's alone (manual time), and the ratio is left to the reader: the
// median of frame_us over the median of floor_us.
void BM_vovezero_frame(benchmark::State& state)
{
    const int n = int(state.range(0));
    kvr::analog_data channel{double(n)};
    probe p(&channel, QJsonObject{{"freq", double(n) / 2}, {"samples", n / 2}});
    p.frame();
    std::vector<double> plan_in = frame(std::size_t(n));
    std::vector<std::complex<double>> plan_out(std::size_t(n / 2 + 1));
    fftw_plan floor_plan = fftw_plan_dft_r2c_1d(
        n, plan_in.data(), reinterpret_cast<fftw_complex*>(plan_out.data()), FFTW_ESTIMATE);
    std::vector<double> in = frame(std::size_t(n));
    std::vector<std::complex<double>> out(std::size_t(n / 2 + 1));
    double total = 0;
    double floor_total = 0;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        p.frame();
        benchmark::ClobberMemory();
        const double frame_ns = ns_since(t0);
        total += frame_ns;
        state.SetIterationTime(frame_ns / 1e9);
        t0 = clock_type::now();
        fftw_execute_dft_r2c(floor_plan, in.data(), reinterpret_cast<fftw_complex*>(out.data()));
        benchmark::ClobberMemory();
        floor_total += ns_since(t0);
    }
    fftw_destroy_plan(floor_plan);
    const double iterations = double(state.iterations());
    state.counters["frame_us"] = total / iterations / 1000.0;
    state.counters["floor_us"] = floor_total / iterations / 1000.0;
}

void lengths(benchmark::internal::Benchmark* b)
{
    b->ArgName("N");
    for (int n : {1000, 1024, 1970, 2048, 65536, 1000000})
        b->Arg(n);
    b->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(BM_floor_kept_plan)->Apply(lengths);
BENCHMARK(BM_plan_per_frame)->Apply(lengths);
BENCHMARK(BM_vovezero_frame)->Apply(lengths)->UseManualTime();

BENCHMARK_MAIN();
