// CPU cost of one live amplitude spectrum with its defaults (200 Hz band,
// 10 Hz lines, rectangular window, no averaging) per second of signal, on a
// 25.6 kHz and a 51.2 kHz channel fed in 0.1 s blocks, next to the floor: the
// same order-10 elliptic low-pass run over the blocks, the same decimated
// frames windowed and transformed by a plan made once, and the amplitudes.
// Reports CPU milliseconds per second of signal of both and their ratio.

#include "bench_floor.h"
#include "kvr_math/fft.h"
#include "kvr_math/filter_iir.h"
#include "kvr_math/spec.h"

#include <kvr_core/analog_data.h>
#include <kvr_core/device.h>
#include <kvr_iir/cascade.h>
#include <kvr_iir/elliptic.h>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <complex>
#include <ctime>
#include <random>
#include <vector>

namespace {

double cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::vector<double> noise(std::size_t n)
{
    std::mt19937 gen(7);
    std::normal_distribution<double> d(0, 1);
    std::vector<double> x(n);
    for (double& v : x)
        v = d(gen);
    return x;
}

// The floor over `seconds` of signal: filter each block, collect frames of S
// samples, decimate by D, window, run the kept plan, take |X| / M.
double floor_cpu_per_second(const kvr::math::fft& t, double rate, int seconds)
{
    const std::size_t S = t.frame_samples();
    const std::size_t D = t.decimation();
    const std::size_t N = t.window_data()->size();
    const std::size_t M = std::size_t(t.size());
    const std::vector<double> window = *t.window_data();
    kvr::iir::cascade lowpass;
    kvr::iir::elliptic::lowpass(lowpass, rate, 10, double(M) * t.resolution(), 0, 1.0);

    const std::size_t block = std::size_t(rate / 10);
    const std::vector<double> input = noise(block);
    std::vector<double> x(block), frame(S), in(N);
    std::vector<std::complex<double>> out(N / 2 + 1);
    std::vector<double> amplitude(M);
    fftw_plan plan =
        fftw_plan_dft_r2c_1d(int(N), in.data(), reinterpret_cast<fftw_complex*>(out.data()), FFTW_ESTIMATE);
    std::size_t fill = 0;

    const double t0 = cpu_seconds();
    for (int b = 0; b < 10 * seconds; ++b) {
        std::copy(input.begin(), input.end(), x.begin());
        lowpass.process(x.data(), x.size());
        for (std::size_t at = 0; at < block;) {
            const std::size_t k = std::min(block - at, S - fill);
            std::copy_n(x.begin() + std::ptrdiff_t(at), k, frame.begin() + std::ptrdiff_t(fill));
            fill += k;
            at += k;
            if (fill < S)
                continue;
            for (std::size_t i = 0; i < N; ++i)
                in[i] = frame[i * D] * window[i];
            fftw_execute(plan);
            for (std::size_t i = 0; i < M; ++i)
                amplitude[i] = std::abs(out[i]) / double(M);
            benchmark::DoNotOptimize(amplitude.data());
            fill = 0;
        }
    }
    const double t1 = cpu_seconds();
    fftw_destroy_plan(plan);
    return (t1 - t0) / seconds;
}

void spectrum(benchmark::State& state)
{
    const double rate = double(state.range(0));
    kvr::device dev;
    dev.set_rate(rate);
    auto* input = new kvr::analog_data(&dev, false);
    dev.add_ai(input);
    auto* s = new kvr::math::spec(kvr::math::spec::ausp, input);

    floor_cpu_per_second(*s->transform(), rate, 2); // warm-up
    const double floor_s =
        medianFloor(std::to_string(rate), [&] { return floor_cpu_per_second(*s->transform(), rate, 20); });

    const std::size_t block = std::size_t(rate / 10);
    const std::vector<double> samples = noise(block);
    std::int64_t blocks = 0;
    const double t0 = cpu_seconds();
    for (auto _ : state) {
        dev.lock_ai(QString());
        input->assign(samples.begin(), samples.end());
        input->set_data(input->begin(), input->end());
        dev.unlock_ai(QString());
        benchmark::DoNotOptimize(s->data());
        ++blocks;
    }
    const double t1 = cpu_seconds();
    const double spec_s = (t1 - t0) / (double(blocks) / 10);
    state.SetItemsProcessed(blocks * std::int64_t(block));
    state.counters["rate"] = rate;
    state.counters["decimation"] = s->transform()->decimation();
    state.counters["cpu_ms_per_signal_s"] = spec_s * 1e3;
    state.counters["floor_cpu_ms_per_signal_s"] = floor_s * 1e3;
    state.counters["ratio"] = spec_s / floor_s;
}

} // namespace

BENCHMARK(spectrum)->ArgName("rate")->Arg(25600)->Arg(51200)->MinTime(2.0);

BENCHMARK_MAIN();
