// The recorder controller's live hot paths next to their bare floors: the
// block capture into the scope rings (8 channels at 51.2 kHz, 0.1 s blocks,
// trigger on, as the data thread does it under the controller mutex), the
// frame copy of every ring at the sample budget (the copy itself, and the GUI
// thread's part of the tick's frame job that now makes it), the per-channel
// work of a live tick, the span statistics over 10^6 samples (the statistics
// themselves, and the GUI thread's part of a tick's answer to a span asked of
// the frame before), the GUI thread's part of the fourteen mnemonic metrics of
// 8 one-second rings and the publication of a 1024-line spectrum.

#include "recorder/live_frame_job.h"
#include "recorder/live_scope_math.h"
#include "vovezero/recorder/recorder_controller.h"

#include "bench_floor.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

using Ring = RecorderController::ScopeBuffer;
using Job = RecorderController::MnemonicJob;

namespace {

constexpr int channels = 8;
constexpr double rate = 51200.0;
constexpr std::size_t blockFrames = 5120;

std::vector<double> signal(std::size_t n, double frequency)
{
    std::vector<double> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = std::sin(2 * M_PI * frequency * double(i) / rate) + 0.01 * double(i % 7);
    return out;
}

void BM_CaptureFloor(benchmark::State& state)
{
    const std::vector<double> block = signal(blockFrames, 50);
    std::vector<std::vector<double>> rings(channels, std::vector<double>(2 * 51200));
    std::size_t at = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (auto& ring : rings)
            std::memcpy(ring.data() + at, block.data(), blockFrames * sizeof(double));
        at = (at + blockFrames) % (2 * 51200 - blockFrames);
        benchmark::ClobberMemory();
    }
    g_floorNs["capture"] = nsPerIteration(t0, state);
}
BENCHMARK(BM_CaptureFloor)->Unit(benchmark::kMicrosecond);

// The capture step of one block: the budget sum and one append per channel,
// all under the mutex (its hold time is the whole iteration).
void BM_Capture(benchmark::State& state)
{
    const std::vector<double> block = signal(blockFrames, 50);
    std::vector<Ring> rings(channels);
    std::mutex mutex;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::lock_guard lock(mutex);
        double total = 0;
        for (int c = 0; c < channels; ++c)
            total += 2.0 * double(vovezero::live::windowLength(rate, 1.0));
        benchmark::DoNotOptimize(total);
        for (Ring& ring : rings)
            ring.append(block.data(), block.size(), rate, 2 * vovezero::live::windowLength(rate, 1.0));
        benchmark::ClobberMemory();
    }
    const double ns = nsPerIteration(t0, state);
    state.counters["mutex_hold_us"] = ns / 1000.0;
    setRatio(state, "capture", ns);
}
BENCHMARK(BM_Capture)->Unit(benchmark::kMicrosecond);

// Every ring at the budget: 8 rings of 8388608 / 8 samples, full, rotated.
std::vector<Ring> fullRings()
{
    std::vector<Ring> rings(channels);
    const std::vector<double> block = signal(8388608 / channels + 12345, 50);
    for (Ring& ring : rings)
        ring.append(block.data(), block.size(), rate, 8388608 / channels);
    return rings;
}

void BM_FrameCopyFloor(benchmark::State& state)
{
    const std::vector<Ring> rings = fullRings();
    std::vector<std::vector<double>> out(channels, std::vector<double>(8388608 / channels));
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int c = 0; c < channels; ++c)
            std::memcpy(out[c].data(), rings[c].samples.data(), out[c].size() * sizeof(double));
        benchmark::ClobberMemory();
    }
    g_floorNs["frames"] = nsPerIteration(t0, state);
}
BENCHMARK(BM_FrameCopyFloor)->Unit(benchmark::kMillisecond);

void BM_FrameCopy(benchmark::State& state)
{
    const std::vector<Ring> rings = fullRings();
    std::mutex mutex;
    double holdNs = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // As the tick does: frames sized (and their pages touched) outside
        // the mutex, only the copy under it.
        std::vector<std::vector<double>> frames(rings.size());
        for (std::size_t c = 0; c < rings.size(); ++c)
            frames[c].resize(rings[c].samples.size());
        const auto locked = std::chrono::steady_clock::now();
        {
            std::lock_guard lock(mutex);
            for (std::size_t c = 0; c < rings.size(); ++c)
                rings[c].snapshotInto(frames[c]);
        }
        holdNs += double(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - locked)
                .count());
        benchmark::DoNotOptimize(frames);
    }
    const double ns = nsPerIteration(t0, state);
    state.counters["mutex_hold_ms"] = holdNs / double(state.iterations()) / 1e6;
    setRatio(state, "frames", ns);
}
BENCHMARK(BM_FrameCopy)->Unit(benchmark::kMillisecond);

const auto nsBetween = [](auto from, auto to) {
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count());
};

// The GUI thread's part of a tick's frames with every ring at the budget, as
// the controller does it: the job started on a pool of the controller's size
// (the copy under the mutex, the cut and the summaries run there) and, once it
// is in, its frames taken in place of the shown ones, which the pool frees.
// The time is the GUI thread's alone; gap_max_ms is the longest of its two
// steps, pool_ms the job's run from its start to its end.
void BM_FrameTick(benchmark::State& state)
{
    std::map<int, Ring> rings;
    for (Ring& ring : fullRings())
        rings.emplace(int(rings.size()), std::move(ring));
    const QString captureError;
    std::mutex mutex;
    QThreadPool pool;
    pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 4));
    LiveFrameJob::Frames shown;
    double guiNs = 0, poolNs = 0, gapNs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto copy = [&] {
            return LiveFrameJob::copyRings(mutex, rings, captureError);
        };
        const std::shared_ptr<LiveFrameJob> job = LiveFrameJob::start(
            &pool, std::move(copy), {false, 0, {double(8388608 / channels) / rate, 0.0, true, 10.0}}, {}, {});
        const auto t1 = std::chrono::steady_clock::now();
        job->wait();
        const auto t2 = std::chrono::steady_clock::now();
        LiveFrameJob::replaceFrames(shown, job->take().frames, &pool);
        benchmark::DoNotOptimize(shown);
        const auto t3 = std::chrono::steady_clock::now();
        const double gui = nsBetween(t0, t1) + nsBetween(t2, t3);
        gapNs = std::max({gapNs, nsBetween(t0, t1), nsBetween(t2, t3)});
        state.SetIterationTime(gui / 1e9);
        guiNs += gui;
        poolNs += nsBetween(t1, t2);
        pool.waitForDone();
    }
    state.counters["pool_ms"] = poolNs / double(state.iterations()) / 1e6;
    state.counters["gap_max_ms"] = gapNs / 1e6;
    setRatio(state, "frames", guiNs / double(state.iterations()));
}
// A fixed count: the GUI thread's time is far below the pool's run.
BENCHMARK(BM_FrameTick)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

void BM_LiveTickFloor(benchmark::State& state)
{
    const std::vector<double> frame = signal(51200, 50);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int c = 0; c < channels; ++c) {
            const auto [lo, hi] = std::minmax_element(frame.begin(), frame.end());
            benchmark::DoNotOptimize(*lo + *hi);
        }
    }
    g_floorNs["tick"] = nsPerIteration(t0, state);
}
BENCHMARK(BM_LiveTickFloor)->Unit(benchmark::kMicrosecond);

// Per channel: the finite count with the extremes, the reduced waveform and the RMS.
void BM_LiveTick(benchmark::State& state)
{
    const std::vector<double> frame = signal(51200, 50);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int c = 0; c < channels; ++c) {
            int invalid = 0;
            double lo = INFINITY, hi = -INFINITY;
            for (const double x : frame) {
                if (!std::isfinite(x)) {
                    ++invalid;
                    continue;
                }
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
            QVariantList points = vovezero::live::reducedWaveform(frame);
            const double rms = vovezero::live::scaledRms(frame, lo, hi);
            benchmark::DoNotOptimize(points);
            benchmark::DoNotOptimize(rms + invalid);
        }
    }
    setRatio(state, "tick", nsPerIteration(t0, state));
}
BENCHMARK(BM_LiveTick)->Unit(benchmark::kMicrosecond);

void BM_SpanFloor(benchmark::State& state)
{
    const std::vector<double> frame = signal(1000000, 50);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        long double sum = 0;
        for (const double x : frame)
            sum += x;
        benchmark::DoNotOptimize(sum);
    }
    g_floorNs["span"] = nsPerIteration(t0, state);
}
BENCHMARK(BM_SpanFloor)->Unit(benchmark::kMillisecond);

void BM_Span(benchmark::State& state)
{
    const std::vector<double> frame = signal(1000000, 50);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QVariantMap result = vovezero::live::spanMeasurements(frame, rate, 0.0, 1e9);
        benchmark::DoNotOptimize(result);
    }
    setRatio(state, "span", nsPerIteration(t0, state));
}
BENCHMARK(BM_Span)->Unit(benchmark::kMillisecond);

// The GUI thread's part of a tick's answer to a span asked of the frame
// before, over a 10^6-sample frame: the span is measured with the frame on the
// pool, and the view's question finds it there (the controller's look-up and
// the copy of the answer). pool_ms is the frame job's run, the span included.
void BM_SpanTick(benchmark::State& state)
{
    const std::vector<double> samples = signal(1000000, 50);
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    double guiNs = 0, poolNs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto copy = [&] {
            LiveFrameJob::Copy out;
            out.frames[0].samples = samples;
            out.frames[0].rate = rate;
            return out;
        };
        const std::shared_ptr<LiveFrameJob> job = LiveFrameJob::start(
            &pool, std::move(copy), {false, 0, {1e9, 0.0, true, 10.0}}, {{0, {{0.0, 1e9}}}}, {});
        const auto t1 = std::chrono::steady_clock::now();
        job->wait();
        const auto t2 = std::chrono::steady_clock::now();
        LiveFrameJob::Result result = job->take();
        QVariantMap answer;
        for (LiveFrameJob::Frame::Span& span : result.frames[0].spans)
            if (span.from == 0.0 && span.to == 1e9) {
                span.asked = true;
                answer = span.values;
            }
        benchmark::DoNotOptimize(answer);
        const auto t3 = std::chrono::steady_clock::now();
        const double gui = nsBetween(t0, t1) + nsBetween(t2, t3);
        state.SetIterationTime(gui / 1e9);
        guiNs += gui;
        poolNs += nsBetween(t1, t2);
        if (answer.size() != 14)
            state.SkipWithError("the span was not measured ahead");
    }
    state.counters["pool_ms"] = poolNs / double(state.iterations()) / 1e6;
    setRatio(state, "span", guiNs / double(state.iterations()));
}
BENCHMARK(BM_SpanTick)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

void BM_MetricsFloor(benchmark::State& state)
{
    const std::vector<double> ring = signal(51200, 50);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        for (int c = 0; c < channels; ++c) {
            double sum = 0;
            for (const double x : ring)
                sum += x;
            benchmark::DoNotOptimize(sum);
        }
    g_floorNs["metrics"] = nsPerIteration(t0, state);
}
BENCHMARK(BM_MetricsFloor)->Unit(benchmark::kMillisecond);

// The GUI thread's part of a tick's fourteen metrics over 8 full one-second
// rings, as the controller does it: each ring copied under the mutex, the job
// started on a pool of the controller's size, and, once it is in, its values
// taken. The time is the GUI thread's alone; pool_ms is the job's run from
// its start to its last result.
void BM_Metrics(benchmark::State& state)
{
    std::vector<Ring> rings(channels);
    const std::vector<double> block = signal(51200 + 12345, 50);
    for (Ring& ring : rings)
        ring.append(block.data(), block.size(), rate, 51200);
    const QStringList all = RecorderController::mnemonicMetricNames().keys();
    QThreadPool pool;
    pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 4));
    std::mutex mutex;
    double guiNs = 0, poolNs = 0;
    QVariantMap published;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        std::vector<Job::Port> ports;
        for (int c = 0; c < channels; ++c) {
            Job::Port port{c, QStringLiteral("g"), all, 0.0, {}};
            {
                std::lock_guard lock(mutex);
                port.rate = rings[std::size_t(c)].rate;
                rings[std::size_t(c)].snapshotInto(port.samples);
            }
            ports.push_back(std::move(port));
        }
        const std::shared_ptr<Job> job = Job::start(&pool, std::move(ports), {});
        const auto t1 = std::chrono::steady_clock::now();
        job->wait();
        const auto t2 = std::chrono::steady_clock::now();
        published = job->wait();
        benchmark::DoNotOptimize(published);
        const auto t3 = std::chrono::steady_clock::now();
        const double gui = nsBetween(t0, t1) + nsBetween(t2, t3);
        state.SetIterationTime(gui / 1e9);
        guiNs += gui;
        poolNs += nsBetween(t1, t2);
    }
    state.counters["pool_ms"] = poolNs / double(state.iterations()) / 1e6;
    state.counters["ports"] = double(published.size());
    setRatio(state, "metrics", guiNs / double(state.iterations()));
}
BENCHMARK(BM_Metrics)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

// A finished 1024-line spectrum as the tick takes it: the copy of the
// analyser's lines under the input lock, then the published map.
void BM_SpectrumFloor(benchmark::State& state)
{
    const std::vector<double> lines = signal(1024, 3);
    std::vector<double> out(lines.size());
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::memcpy(out.data(), lines.data(), lines.size() * sizeof(double));
        benchmark::ClobberMemory();
    }
    g_floorNs["spectrum"] = nsPerIteration(t0, state);
}
BENCHMARK(BM_SpectrumFloor)->Unit(benchmark::kMicrosecond);

void BM_Spectrum(benchmark::State& state)
{
    const std::vector<double> lines = signal(1024, 3);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const std::vector<double> copy(lines.begin(), lines.end());
        QVariantMap map;
        if (vovezero::live::cleanSpectrum(copy))
            map = vovezero::live::spectrumMap(copy, 12.5);
        benchmark::DoNotOptimize(map);
    }
    setRatio(state, "spectrum", nsPerIteration(t0, state));
}
BENCHMARK(BM_Spectrum)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
