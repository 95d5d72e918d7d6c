// The classifier page's exceedance list: rebuildTestAnomalies() on a test
// result of 100 000 rows (source rows, time labels and the per-parameter
// signal lists of four parameters) with 20 000 anomaly entries, half of them
// without their own signal list, in an offscreen ClassifierSettingsPage. The
// floor walks the same entries in the same engine, reading the same fields
// and row lists, without building rows. Reported: the ratio to the floor and
// `frames`, the GUI stall in 16.7 ms frames.
#include "bench_floor.h"
#include "bench_qml_host.h"
#include "vovezero/charts/chart_types.h"

#include <benchmark/benchmark.h>

#include <chrono>

Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)
Q_IMPORT_QML_PLUGIN(Kvrd_PlatformPlugin)

namespace {

FloorTime g_floorNs;

double elapsedNs(std::chrono::steady_clock::duration d)
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
}

constexpr char hostQml[] = R"(
import QtQuick
import Kvrd.Vovezero
Item {
    id: host
    width: 1200
    height: 760
    property var result: null
    ClassifierSettingsPage {
        id: page
        anchors.fill: parent
    }
    function makeResult() {
        const rows = 100000, parameters = 4, anomalies = 20000
        const sourceRows = new Array(rows), labels = new Array(rows)
        const signalLists = []
        for (let p = 0; p < parameters; ++p)
            signalLists.push(new Array(rows).fill(0))
        for (let i = 0; i < rows; ++i) {
            sourceRows[i] = i * 2
            labels[i] = "2026-01-01 00:" + (i % 60) + ":00"
        }
        const details = []
        for (let k = 0; k < anomalies; ++k) {
            const s = k * 5
            signalLists[k % parameters][s] = 1
            const entry = { sample_index: s, distance: 3 + k % 7, general_signal: k % 3 === 0 ? 1 : 0 }
            if (k % 2 === 0)
                entry.parameter_signals = [k % 4 === 0 ? 1 : 0, 0, 1, 0]
            details.push(entry)
        }
        return { class_limit: 2.5, anomaly_details: details, source_rows: sourceRows, time_labels: labels,
                 parameter_signals: signalLists }
    }
    function prepare() {
        result = makeResult()
        page.testResult = result
        return page.testAnomalyModel.count
    }
    function rebuild() {
        page.rebuildTestAnomalies()
        return page.testAnomalyModel.count
    }
    // The same reads per entry, no rows built.
    function floor() {
        const details = result.anomaly_details, sourceRows = result.source_rows, labels = result.time_labels
        const lists = result.parameter_signals
        let count = 0, sum = 0
        for (let i = 0; i < details.length; ++i) {
            const entry = details[i]
            const s = Number(entry.sample_index)
            const d = Number(entry.distance)
            if (!isFinite(s) || !isFinite(d))
                continue
            let flags = Array.isArray(entry.parameter_signals) ? entry.parameter_signals : []
            if (flags.length === 0)
                flags = lists.map(list => list[s])
            sum += flags.length + Number(sourceRows[s]) + String(labels[s]).length + d
            ++count
        }
        return count + sum * 0
    }
}
)";

void BM_floor_walk(benchmark::State& state)
{
    QmlBenchHost host(hostQml, "ClassifierResults.qml");
    host.call("prepare");
    QVariant count;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        count = host.call("floor");
        benchmark::DoNotOptimize(count);
    }
    g_floorNs = elapsedNs(std::chrono::steady_clock::now() - t0) / double(state.iterations());
    state.counters["entries"] = count.toDouble();
}
BENCHMARK(BM_floor_walk)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_rebuild_test_anomalies(benchmark::State& state)
{
    QmlBenchHost host(hostQml, "ClassifierResults.qml");
    host.call("prepare");
    QVariant rows;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        rows = host.call("rebuild");
        benchmark::DoNotOptimize(rows);
    }
    const double ns = elapsedNs(std::chrono::steady_clock::now() - t0) / double(state.iterations());
    state.counters["rows"] = rows.toDouble();
    state.counters["frames"] = ns / 16.7e6;
    if (g_floorNs > 0)
        state.counters["ratio_to_floor"] = ns / g_floorNs;
}
BENCHMARK(BM_rebuild_test_anomalies)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    vovezero::charts::registerChartTypes();
    // The Theme's settings go to Qt's test locations, never the user's.
    return runQmlBenchmarks(argc, argv);
}
