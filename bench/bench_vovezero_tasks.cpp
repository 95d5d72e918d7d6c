// The task pool's two hot paths next to their floors:
// - a trivial job from submit() to its completion on the GUI thread, against a
//   bare QThreadPool::start whose runnable posts one queued call back;
// - 10^6 progress calls that repeat one (percent, text) pair inside a job,
//   against 10^6 bare atomic loads.
#include "bench_floor.h"
#include "vovezero/common/background_tasks.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

namespace {

// Both progress benchmarks divide one state iteration by this count, so an iteration of 2,000,000
// ns is reported as 2 ns per call.
constexpr int progressCalls = 1000000;

// The floors are registered ahead of the benchmarks that read them, because Google Benchmark runs
// them in registration order. Without a positive floor, for instance when a filter drops it, the
// ratio counter is left out.
FloorTime g_submitFloorNs;
FloorTime g_progressFloorNs;

double elapsedNs(std::chrono::steady_clock::duration d)
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
}

void waitFor(const bool& done)
{
    // Sleeps until an event arrives instead of spinning. A plain bool is enough because the
    // completion that sets it runs inside processEvents(), on this same thread.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void BM_submit_floor(benchmark::State& state)
{
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    // Lives on the benchmark's thread, so the queued call is delivered there by waitFor().
    QObject receiver;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The lambdas hold a reference to this local, so the iteration must not end before
        // waitFor() returns.
        bool done = false;
        pool.start([&receiver, &done] {
            QMetaObject::invokeMethod(
                &receiver, [&done] { done = true; }, Qt::QueuedConnection);
        });
        waitFor(done);
    }
    const double submitFloorNsValue =
        elapsedNs(std::chrono::steady_clock::now() - t0) / double(state.iterations());
    g_submitFloorNs = submitFloorNsValue;
    state.counters["ns_per_job"] = submitFloorNsValue;
}
// The calling thread sleeps while the pool works, so its CPU time would miss part of the job; wall
// time governs the run instead.
BENCHMARK(BM_submit_floor)->UseRealTime();

void BM_submit(benchmark::State& state)
{
    // Built before the clock starts, so the cost of setting up the pool stays out of the result.
    BackgroundTasks tasks;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        bool done = false;
        tasks.submit(
            QStringLiteral("bench"),
            [](const BackgroundTasks::CancelFlag&, const BackgroundTasks::Progress&) {
                return BackgroundTasks::Result{{QStringLiteral("success"), true}};
            },
            [&done](const BackgroundTasks::Result&) { done = true; });
        waitFor(done);
    }
    const double ns = elapsedNs(std::chrono::steady_clock::now() - t0) / double(state.iterations());
    state.counters["ns_per_job"] = ns;
    if (g_submitFloorNs > 0)
        state.counters["ratio_to_floor"] = ns / g_submitFloorNs;
}
BENCHMARK(BM_submit)->UseRealTime();

void BM_progress_floor(benchmark::State& state)
{
    std::atomic<bool> flag{false};
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        int seen = 0;
        for (int i = 0; i < progressCalls; ++i)
            seen += flag.load() ? 1 : 0;
        // Keeps the compiler from discarding the loop whose sum is otherwise unused.
        benchmark::DoNotOptimize(seen);
    }
    const double progressFloorNsValue =
        elapsedNs(std::chrono::steady_clock::now() - t0) / double(state.iterations());
    g_progressFloorNs = progressFloorNsValue;
    state.counters["ns_per_call"] = progressFloorNsValue / progressCalls;
}
BENCHMARK(BM_progress_floor)->UseRealTime()->Unit(benchmark::kMillisecond);

// The state loop runs inside the job, on the pool thread that calls progress.
void BM_progress_repeated_pair(benchmark::State& state)
{
    // The job captures state and ns by reference, so this function has to stay in waitFor() until
    // the completion has run; only then is ns read.
    BackgroundTasks tasks;
    bool done = false;
    double ns = 0;
    tasks.submit(
        QStringLiteral("bench"),
        [&state, &ns](const BackgroundTasks::CancelFlag&, const BackgroundTasks::Progress& progress) {
            // Built once outside the timed loops, so building the string is not measured.
            const QString text = QStringLiteral("Чтение записи");
            const auto t0 = std::chrono::steady_clock::now();
            for (auto _ : state) {
                for (int i = 0; i < progressCalls; ++i)
                    progress(50, text);
            }
            ns = elapsedNs(std::chrono::steady_clock::now() - t0) / double(state.iterations());
            return BackgroundTasks::Result{{QStringLiteral("success"), true}};
        },
        [&done](const BackgroundTasks::Result&) { done = true; });
    waitFor(done);
    state.counters["ns_per_call"] = ns / progressCalls;
    // Both times cover one iteration of progressCalls calls, so they divide directly.
    if (g_progressFloorNs > 0)
        state.counters["ratio_to_floor"] = ns / g_progressFloorNs;
}
BENCHMARK(BM_progress_repeated_pair)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must exist before any benchmark runs, since waitFor() relies on its event processing.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
