// The project editor's tree list, hosted offscreen in a QQmlEngine: the editor
// window shown on its Structure tab over a snapshot of 2000 nodes (groups,
// objects and placements down to depth 3), reloaded, laid out and scrolled to
// the last row. The floor is the same list with empty delegates: the same
// snapshot read and handed to a list of rows of the same height, laid out and
// scrolled to its last row.
#include "bench_floor.h"
#include "bench_qml_host.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <memory>

// Loads one QML document into a host on first use and measures two of its script functions by
// name, floor() and reloadTree(). Both work on the snapshot that prepare() leaves in the session's
// editor, so they handle the same 2040 nodes. The floor's time is kept in g_floorNs under "tree",
// and the reload hands its own time to setRatio() with that key, which is why the floor is
// registered first. The host outlives the single benchmark runs and is dropped by the callback
// that main() passes on.
Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)
Q_IMPORT_QML_PLUGIN(Kvrd_PlatformPlugin)

namespace {

// In prepare() a placement takes its uuid from points.length before the push and its node name
// from length - 1 after it, so both agree: the tenth placement is "p9" and "Точка 9". Both
// measured functions lay out twice: the first forceLayout() applies the new model, so that count
// is current when the last row is sought, and the second creates the rows at the new position.
// floor() copies the node array, so the list gets a new array object on each call.
constexpr char benchQml[] = R"(
import QtQuick
import QtQuick.Controls.Basic
import Kvrd.Vovezero
QtObject {
    id: host

    // The session the window reads by this id, with an editor that answers
    // the snapshot.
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
            function defaults(kind) { return ({}) }
            function nodeAppearances() { return ({}) }
            function mobileRoute(uuid) { return [] }
            function deviceTargets() { return [] }
            function startDeviceScan(root) { return false }
        }
    }

    property ProjectEditorWindow editorWindow: ProjectEditorWindow {
        width: 1280
        height: 820
    }

    property Window floorWindow: Window {
        width: 460
        height: 640
        ListView {
            id: floorList
            anchors.fill: parent
            spacing: 2
            delegate: Item {
                required property var modelData
                width: ListView.view.width - 18
                height: Theme.scaled(36)
            }
        }
    }

    property Item workspace: null
    property Item treeList: null

    function find(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    // 40 groups, each with 5 objects of 9 placements: 40 * (1 + 5 * 10) = 2040.
    function prepare() {
        const nodes = []
        const points = []
        for (let g = 0; g < 40; ++g) {
            nodes.push({ key: String(g), parentKey: "", depth: 0, uuid: "g" + g, nodeType: 0, name: "Группа " + g,
                         groupType: g % 5 })
            for (let o = 0; o < 5; ++o) {
                const objectKey = g + "/" + o
                nodes.push({ key: objectKey, parentKey: String(g), depth: 1, uuid: "o" + g + "-" + o, nodeType: 1,
                             name: "Объект " + o, objectType: (g + o) % 11 })
                for (let p = 0; p < 9; ++p) {
                    const uuid = "p" + points.length
                    points.push({ uuid: uuid, label: "Точка " + points.length, deviceAlias: p % 2 ? "D" : "" })
                    nodes.push({ key: objectKey + "/" + p, parentKey: objectKey, depth: 2, uuid: uuid, nodeType: 2,
                                 name: "Точка " + (points.length - 1), deviceAlias: p % 2 ? "D" : "" })
                }
            }
        }
        projectSession.editor.current = { nodes: nodes, points: points, devices: [], deviceModels: [],
                                          project: { title: "Bench" } }
        editorWindow.show()
        floorWindow.show()
        workspace = find(editorWindow.contentItem, "projectStructureWorkspace")
        treeList = find(editorWindow.contentItem, "treeList")
        return !!workspace && !!treeList
    }

    function ready() {
        return !!workspace && workspace.ready && !workspace.layoutObject.rebuilding
    }

    function reloadTree() {
        editorWindow.reload()
        treeList.forceLayout()
        treeList.positionViewAtIndex(treeList.count - 1, ListView.Contain)
        treeList.forceLayout()
        return treeList.count
    }

    function floor() {
        const snapshot = projectSession.editor.snapshot()
        floorList.model = Array.isArray(snapshot.nodes) ? snapshot.nodes.slice() : Array.from(snapshot.nodes)
        floorList.forceLayout()
        floorList.positionViewAtIndex(floorList.count - 1, ListView.Contain)
        floorList.forceLayout()
        return floorList.count
    }
}
)";

// Shared by both benchmarks. Google Benchmark may enter a benchmark function several times while
// it looks for an iteration count, and the window should not be built again each time.
std::unique_ptr<QmlBenchHost> g_host;

// The order of the calls is fixed: prepare() finds the workspace and the tree list, ready() looks
// at that workspace, and reloadTree() scrolls that list.
QmlBenchHost& host()
{
    if (!g_host) {
        g_host = std::make_unique<QmlBenchHost>(benchQml, "EditorStructureBench.qml");
        // prepare() answers false if either item is missing. Without the workspace ready() would
        // stay false and the loop below would not end.
        if (!g_host->call("prepare").toBool())
            qFatal("bench: the structure page was not found");
        // The workspace lays its panels out on later turns.
        while (!g_host->call("ready").toBool())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // 40 groups, 200 objects and 1800 placements make 2040 rows. The two calls also fill both
        // lists once before anything is timed, and a call that yields no number gives 0 here and
        // stops the run.
        if (g_host->call("reloadTree").toInt() != 2040 || g_host->call("floor").toInt() != 2040)
            qFatal("bench: the lists do not hold the snapshot's nodes");
    }
    return *g_host;
}

void BM_tree_reload_floor(benchmark::State& state)
{
    // Taken before timed(), so that building the window and waiting for its panels stay out of the
    // floor.
    QmlBenchHost& h = host();
    g_floorNs["tree"] = timed(state, [&] { return h.call("floor"); });
}
// Google Benchmark runs benchmarks in the order they are registered, so this must stay above
// BM_tree_reload. Real time is the measure here, not the CPU time of the thread.
BENCHMARK(BM_tree_reload_floor)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_tree_reload(benchmark::State& state)
{
    QmlBenchHost& h = host();
    // The key must match the one the floor stored its time under, or the two times are not
    // compared.
    setRatio(state, "tree", timed(state, [&] { return h.call("reloadTree"); }));
}
BENCHMARK(BM_tree_reload)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Resetting the host here ends the engine and its windows from within the run, instead of
    // leaving them to static destruction after main().
    return runQmlBenchmarks(argc, argv, [] { g_host.reset(); });
}
