// The bulk marker window's selection model hosted hidden in a QQmlEngine, on a
// route of 10 001 rows with 2000 points (a root, 400 groups of 5 objects with
// one point each and 14 folders without points):
// - setRowSelected on the root (ticking and unticking every point, the state
//   maps of the kind rebuilt each time), against a bare loop over the 10 001
//   rows that reads each row's key (the floor);
// - rebuildRouteSelectionCache of the same route (caches, the three kinds'
//   states and the three view models), against the same floor.
#include "bench_floor.h"
#include "bench_qml_host.h"
#include "vovezero/charts/chart_types.h"

#include <benchmark/benchmark.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)
Q_IMPORT_QML_PLUGIN(Kvrd_PlatformPlugin)

namespace {

constexpr char benchQml[] = R"(
import QtQml
import Kvrd.Vovezero
QtObject {
    id: root

    property QtObject route: QtObject {
        property var allRows: []
        property bool exceedancesOnly: false
    }
    property QtObject adapter: QtObject {
        function nodeIsPoint(node) {
            return !!node && node.isPoint === true
        }
    }
    property MarkersWindow window: MarkersWindow {
        visible: false
        routeModel: root.route
        kvrdAdapter: root.adapter
    }
    property bool ticked: false

    function row(key, parentKey, point) {
        return { key: key, parentKey: parentKey, name: key, expanded: false, depth: 0, hasChildren: !point,
                 sourceNode: { isPoint: point } }
    }

    function setUp() {
        const rows = [row("r", "", false)]
        for (let g = 0; g < 400; ++g) {
            const group = "r/g" + g
            rows.push(row(group, "r", false))
            for (let o = 0; o < 5; ++o) {
                const object = group + "/o" + o
                rows.push(row(object, group, false))
                rows.push(row(object + "/p", object, true))
            }
            for (let f = 0; f < 14; ++f)
                rows.push(row(group + "/f" + f, group, false))
        }
        route.allRows = rows
        window.rebuildRouteSelectionCache()
        return rows.length * 10000 + window.rowTotalPointCounts["r"]
    }

    function floor() {
        const rows = route.allRows
        let length = 0
        for (let i = 0; i < rows.length; ++i)
            length += String(rows[i].key).length
        return length
    }

    function toggleRoot() {
        ticked = !ticked
        window.setRowSelected("r", ticked, "band")
        return window.bandSelectedPointCount
    }

    function rebuild() {
        window.rebuildRouteSelectionCache()
        return window.bandRouteViewModel.count
    }
}
)";

struct Bench : QmlBenchHost
{
    Bench() : QmlBenchHost(benchQml, "MarkerSelection.qml")
    {
        const int shape = call("setUp").toInt();
        if (shape != 10001 * 10000 + 2000)
            qFatal("bench component: route shape %d, 10001 rows and 2000 points expected", shape);
    }
};

// Made after the application and destroyed before it.
std::unique_ptr<Bench> g_bench;

Bench& bench()
{
    if (!g_bench)
        g_bench = std::make_unique<Bench>();
    return *g_bench;
}

void BM_row_floor(benchmark::State& state)
{
    Bench& b = bench();
    g_floorNs["rows"] = timed(state, [&] { return b.call("floor"); });
}
BENCHMARK(BM_row_floor)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_set_row_selected_root(benchmark::State& state)
{
    Bench& b = bench();
    setRatio(state, "rows", timed(state, [&] { return b.call("toggleRoot"); }));
}
BENCHMARK(BM_set_row_selected_root)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_rebuild_route_selection_cache(benchmark::State& state)
{
    Bench& b = bench();
    setRatio(state, "rows", timed(state, [&] { return b.call("rebuild"); }));
}
BENCHMARK(BM_rebuild_route_selection_cache)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    vovezero::charts::registerChartTypes();
    return runQmlBenchmarks(argc, argv, [] { g_bench.reset(); });
}
