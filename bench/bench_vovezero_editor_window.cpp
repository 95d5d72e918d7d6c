// The project editor window's reload() hosted offscreen in a QQmlEngine, on a
// snapshot of 2000 nodes, 1000 points and 100 devices, with three list views
// bound to the window's lists and a selection in each. The floor assigns the
// same lists to three list views with the same empty delegates and lays them
// out. Two snapshots of equal content alternate, so that each turn hands the
// views new lists.
#include "bench_floor.h"
#include "bench_qml_host.h"

#include <benchmark/benchmark.h>

#include <memory>

// Measures two functions of one QML document, floor() and reload(), through a host that is built
// once and kept for both benchmarks. Each call flips the shared turn, picks the other of two
// prepared snapshots and forces the three lists concerned to lay out before it returns. In
// reload() the lists arrive through the views' bindings to the window, while floor() assigns them
// directly, so the ratio shows what the window adds. The floor has to run first, since its time
// under "lists" is what the reload is set against.
Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)
Q_IMPORT_QML_PLUGIN(Kvrd_PlatformPlugin)

namespace {

// turn = 1 - turn swaps 0 and 1, so two calls in a row, of whichever function, use different
// snapshot objects; the same arrays again might not count as a change to the views. Point i names
// device i % 100, so p250 belongs to d50 and each device has ten points. prepare() sets the
// selection in the middle of each list (1000, 500 and 50) before its first reload, so later
// reloads run with a selection in place.
constexpr char benchQml[] = R"(
import QtQuick
import Kvrd.Vovezero
QtObject {
    id: host

    // The session the window reads by this id, with an editor that answers
    // the current snapshot.
    property QtObject sessionObject: QtObject {
        id: projectSession
        property string title: "Bench"
        property string filePath: "/bench/bench.kvrd"
        property bool loaded: true
        property bool dirty: false
        signal projectChanged()
        property QtObject editor: QtObject {
            property bool exchangeBusy: false
            property var current: ({})
            function snapshot() { return current }
            function mobileRoute(uuid) { return [] }
            function deviceTargets() { return [] }
            function startDeviceScan(root) { return false }
        }
    }

    property ProjectEditorWindow editorWindow: ProjectEditorWindow {}

    property Window views: Window {
        width: 900
        height: 600
        ListView { id: nodesView; x: 0; width: 150; height: 600; model: host.editorWindow.nodes
                   delegate: Item { width: 150; height: 20 } }
        ListView { id: pointsView; x: 150; width: 150; height: 600; model: host.editorWindow.points
                   delegate: Item { width: 150; height: 20 } }
        ListView { id: devicesView; x: 300; width: 150; height: 600; model: host.editorWindow.devices
                   delegate: Item { width: 150; height: 20 } }
        ListView { id: floorNodes; x: 450; width: 150; height: 600; delegate: Item { width: 150; height: 20 } }
        ListView { id: floorPoints; x: 600; width: 150; height: 600; delegate: Item { width: 150; height: 20 } }
        ListView { id: floorDevices; x: 750; width: 150; height: 600; delegate: Item { width: 150; height: 20 } }
    }

    property var snapshots: []
    property int turn: 0

    function makeSnapshot() {
        const nodes = [], points = [], devices = []
        for (let i = 0; i < 2000; ++i)
            nodes.push({ key: String(i), parentKey: "", depth: 0, uuid: "n" + i, nodeType: i % 3, groupType: 0,
                         name: "Node " + i, pointComment: "", isQMLViewActive: false, isRouteStarter: i % 50 === 0,
                         objectType: i % 11, tachoRatio: 1, scriptName: "", rbOuterD: 52, rbInnerD: 25 })
        for (let i = 0; i < 1000; ++i)
            points.push({ uuid: "p" + i, label: "P" + i, comment: "", isRRDEnabled: false, RRDSize: 0,
                          defaultRecordTime: 2, isDeviceSelected: true, deviceUuid: "d" + (i % 100),
                          deviceAlias: "D" + (i % 100), recordCount: i % 7, channelsToWrite: [0, 1] })
        for (let i = 0; i < 100; ++i)
            devices.push({ deviceId: String(i), rate: 25600, deviceName: "Stand", isMobile: false, alias: "D" + i,
                           uuid: "d" + i, signalsModel: [{ portNumber: 0, name: "A" }, { portNumber: 1, name: "B" }] })
        return { nodes: nodes, points: points, devices: devices, deviceModels: ["Stand"],
                 project: { title: "Bench", filePath: "/bench/bench.kvrd", expandTreeOnStart: true,
                            vacuumOnStart: false, useSync: false, syncUrl: "" } }
    }

    function prepare() {
        snapshots = [makeSnapshot(), makeSnapshot()]
        editorWindow.selectedNodeIndex = 1000
        editorWindow.selectedPointIndex = 500
        editorWindow.selectedDeviceIndex = 50
        return reload()
    }

    function layOut(list) {
        for (const view of list)
            view.forceLayout()
    }

    function reload() {
        turn = 1 - turn
        projectSession.editor.current = snapshots[turn]
        editorWindow.reload()
        layOut([nodesView, pointsView, devicesView])
        return nodesView.count + pointsView.count + devicesView.count
    }

    function floor() {
        turn = 1 - turn
        const snapshot = snapshots[turn]
        floorNodes.model = snapshot.nodes
        floorPoints.model = snapshot.points
        floorDevices.model = snapshot.devices
        layOut([floorNodes, floorPoints, floorDevices])
        return floorNodes.count + floorPoints.count + floorDevices.count
    }
}
)";

// Holds the engine, the window and the six views between benchmark runs. The snapshots and the
// current turn live in it too, so a run goes on from the turn where the last one stopped.
std::unique_ptr<QmlBenchHost> g_host;

// Creates and checks the host on the first call; later calls only return it, so both benchmarks
// meet the same window and the same snapshots.
QmlBenchHost& host()
{
    if (!g_host) {
        g_host = std::make_unique<QmlBenchHost>(benchQml, "EditorWindowBench.qml");
        // prepare() ends with one reload() and answers the rows of the three bound views: 2000 +
        // 1000 + 100 = 3100. Another sum means that a binding did not deliver its list, and the
        // times would then describe less work.
        if (g_host->call("prepare").toInt() != 3100)
            qFatal("bench: the views do not hold the snapshot's lists");
    }
    return *g_host;
}

void BM_assign_lists_floor(benchmark::State& state)
{
    // Has to come before t0, because the first call builds both snapshots and the window.
    QmlBenchHost& h = host();
    const auto t0 = std::chrono::steady_clock::now();
    // The result of the call is the row count of the three floor views; DoNotOptimize() keeps it
    // from being discarded as unused.
    for (auto _ : state)
        benchmark::DoNotOptimize(h.call("floor"));
    // Read directly after the loop, so that the span from t0 covers the iterations and little
    // else.
    g_floorNs["lists"] = nsPerIteration(t0, state);
}
// Registered ahead of BM_reload, because the floor's time must be stored before the ratio is
// formed.
BENCHMARK(BM_assign_lists_floor)->UseRealTime()->Unit(benchmark::kMillisecond);

// Has the same loop as the floor, so the cost of calling into the script is in both times and the
// difference lies in the work of the called function.
void BM_reload(benchmark::State& state)
{
    QmlBenchHost& h = host();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(h.call("reload"));
    // Uses the floor's key "lists"; the two names have to change together.
    setRatio(state, "lists", nsPerIteration(t0, state));
}
BENCHMARK(BM_reload)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The callback drops the window and its engine, which a static pointer would otherwise keep
    // until after main() has returned.
    return runQmlBenchmarks(argc, argv, [] { g_host.reset(); });
}
