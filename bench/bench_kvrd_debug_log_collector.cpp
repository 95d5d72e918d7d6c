// The debug log collector's handler per message, from 1 and 8 threads, next to
// its floor: qFormatLogMessage and a no-op previous handler, which the
// collector's handler runs as well. Reported as ratio_to_floor. The buffer is
// full in the steady state, so every message also evicts the oldest line.
#include "bench_floor.h"
#include <kvrd/data/sync/debug_log_collector.h>

#include <QString>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace {

std::mutex g_floorMutex;

const QMessageLogContext g_context(nullptr, 0, nullptr, "default");
const QString g_message = QStringLiteral("12:30:05 [SYNC][CONFIG] publication 42 applied in 17 ms");

void noopHandler(QtMsgType, const QMessageLogContext&, const QString&) {}

QtMessageHandler collectorHandler()
{
    static const QtMessageHandler handler = [] {
        qSetMessagePattern(QStringLiteral("%{time yyyy-MM-dd h:mm:ss.zzz} %{type} %{message}"));
        qInstallMessageHandler(&noopHandler);
        kvrd::data::sync::debug_log_collector::install();
        const QtMessageHandler installed = qInstallMessageHandler(nullptr);
        qInstallMessageHandler(installed);
        return installed;
    }();
    return handler;
}

void BM_handler_floor(benchmark::State& state)
{
    collectorHandler();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const QString formatted = qFormatLogMessage(QtInfoMsg, g_context, g_message);
        benchmark::DoNotOptimize(formatted.constData());
        noopHandler(QtInfoMsg, g_context, g_message);
    }
    const double ns = nsPerIteration(t0, state);
    if (state.thread_index() == 0) {
        const std::lock_guard lock(g_floorMutex);
        g_floorNs[std::to_string(state.threads())] = ns;
    }
}
BENCHMARK(BM_handler_floor)->Threads(1)->Threads(8)->UseRealTime();

void BM_handler(benchmark::State& state)
{
    const QtMessageHandler handler = collectorHandler();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        handler(QtInfoMsg, g_context, g_message);
    const double ns = nsPerIteration(t0, state);
    if (state.thread_index() == 0) {
        const std::lock_guard lock(g_floorMutex);
        const double floor = g_floorNs[std::to_string(state.threads())];
        if (floor > 0)
            state.counters["ratio_to_floor"] = ns / floor;
    }
}
BENCHMARK(BM_handler)->Threads(1)->Threads(8)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
