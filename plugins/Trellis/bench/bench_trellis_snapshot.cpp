// The modules snapshot of a full cluster: 32 configured members whose module
// controls published their state, with a desired entry each. The floor copies
// the members' published states into an array of the same shape, without the
// snapshot's rules; the runtime's cost is reported as a ratio to it.
#include "trellis_module_control.h"
#include "trellis_runtime.h"

#include "kvr_adc/kvr_master.h"

#include <QCoreApplication>
#include <QJsonArray>

#include <benchmark/benchmark.h>

#include <chrono>

// Both benchmarks build this same cluster, so the floor copies the very states that
// publishSnapshot() works from. Nothing changes the members between iterations, so each round
// repeats the same work.
class Trellis_runtime_bench
{
public:
    static constexpr int Members = 32;

    Trellis_runtime runtime;

    Trellis_runtime_bench()
    {
        QJsonArray entries;
        for (int i = 0; i < Members; ++i) {
            auto* m = new Trellis_runtime::Member;
            m->index = i;
            m->selector = QString::number(1000 + i);
            runtime.members.append(m);
            // The member is connected before its control is used: m->control is dereferenced
            // further down for the initial state.
            runtime.connectMember(m, false);
            m->memberId = QStringLiteral("sn:%1").arg(1000 + i);
            m->configReady = true;
            m->modulesInitialized = true;
            // The explicit length 4 is needed because the value contains zero bytes; without it
            // QByteArray would stop at the first one and hold a single byte.
            for (quint16 reg : {0, 2, 3, 4, 5, 6, 7})
                m->networkRegisters.insert(reg, reg == 0 ? QByteArray(2, '\0')
                                                         : QByteArray("\x0a\x00\x00\x05", 4));
            // Starts from what the control itself reports and adds the keys that mark the member
            // as identified, current and not stale.
            QJsonObject state = m->control->snapshot();
            state.insert(QStringLiteral("memberId"), m->memberId);
            state.insert(QStringLiteral("capabilitiesCurrent"), true);
            state.insert(QStringLiteral("stale"), false);
            m->moduleState = state;
            // The desired entry carries the same memberId as the member's state, so each of the 32
            // members has exactly one counterpart.
            entries.append(QJsonObject{{"memberId", m->memberId},
                                       {"expectedSerial", QString::number(1000 + i)},
                                       {"connectionSelector", m->selector},
                                       {"dacResumePolicy", "manual"},
                                       {"dac", QJsonObject{{"mode", 1}, {"amplitudeMv", 250}}}});
        }
        runtime.desired.insert(QStringLiteral("members"), entries);
    }

    void publish() { runtime.publishSnapshot(); }

    QJsonObject copyStates() const
    {
        QJsonArray list;
        for (const Trellis_runtime::Member* m : runtime.members)
            list.append(m->moduleState);
        return {{"schemaVersion", 1}, {"members", list}, {"streaming", false}};
    }
};

namespace {

// Set by copy_member_states, which is registered first. If a filter leaves that benchmark out, the
// value stays 0 and publish_snapshot reports no ratio.
double g_floor_ns = 0;

double nsPerIteration(const benchmark::State& state, std::chrono::steady_clock::duration elapsed)
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) /
           double(state.iterations());
}

void copy_member_states(benchmark::State& state)
{
    Trellis_runtime_bench bench;
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QJsonObject snapshot = bench.copyStates();
        // Keeps the compiler from dropping a copy that nobody reads. publish() returns nothing, so
        // the other loop has no result to hold on to.
        benchmark::DoNotOptimize(snapshot);
    }
    g_floor_ns = nsPerIteration(state, std::chrono::steady_clock::now() - begin);
}
BENCHMARK(copy_member_states);

void publish_snapshot(benchmark::State& state)
{
    Trellis_runtime_bench bench;
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state)
        bench.publish();
    // The mean per call: 64 ms over 1000 iterations is 64 us, and with a floor of 16 us the ratio
    // is 4.
    const double ns = nsPerIteration(state, std::chrono::steady_clock::now() - begin);
    if (g_floor_ns > 0)
        state.counters["ratio_to_floor"] = ns / g_floor_ns;
}
BENCHMARK(publish_snapshot);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
