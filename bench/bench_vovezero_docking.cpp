// The docking area hosted offscreen in a QQmlEngine, next to its floors:
// dockPlacement over 11 registered slots against a walk of the same slots that
// only reads their geometry; a rebuild and publication of the default
// 11-panel tree (its two timers fired directly) against creating and
// destroying as many bare Items as the built tree holds; and the step that
// re-parents the 11 host-owned panel items into their new slots against
// re-parenting them between bare Items. And the cross-window drop preview:
// paintDockDrop per pointer position over the main window and eleven
// workspace windows (the hit test in window order, then the placement in the
// window's layout), against a walk of the same windows and of the hit
// window's slots that only maps the point and reads their geometry.
#include "bench_floor.h"
#include "bench_qml_host.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <memory>

// Two QML programs held in raw strings supply the scenes and the steps to time, and the C++
// benchmarks call their functions by name, so a function renamed in the QML must be renamed in the
// calls too. The floor loops store nanoseconds per iteration in g_floorNs under a short key, and
// the loop measured against a floor reads the same key for its ratio, which is why each floor is
// registered ahead of its counterpart. Bench serves the placement, rebuild and re-parenting pairs
// and DropBench the drop pair. Both are built on first use, shared by their benchmarks and
// released by main. The imported plugins make the Kvrd modules of a static build known to the
// engine.
Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)
Q_IMPORT_QML_PLUGIN(Kvrd_PlatformPlugin)

namespace {

// The panels are created with root as their QObject parent, and setting parent later changes only
// the visual parent, so they outlive the slots of a replaced tree. setUp counts treeItems before
// the panels move, which keeps them out of the count. rebuildOnce stops each timer before calling
// its step by hand, so the step is not run again by a later timeout. Pointer positions stay inside
// the 1600 by 1000 area: x runs from 37 to 1556 and y from 23 to 972, and i = 1 gives (134, 84).
constexpr char benchQml[] = R"(
import QtQuick
import Kvrd.Vovezero
Item {
    id: root
    width: 1600
    height: 1000
    readonly property var panelNames: ["route", "records", "signal", "oscilloscope", "spectrum", "trends",
                                       "markers", "mnemonic", "messages", "pointTable", "liveSpectrum"]
    property var panels: []
    property int treeItems: 0

    DockLayout { id: dock; anchors.fill: parent }
    Item { id: bareHost; width: 100; height: 100 }
    Component { id: bareItem; Item { width: 10; height: 10 } }
    Component { id: panelItem; Item { property string name: "" } }

    function pane(name) { return { type: "panel", panel: name } }
    function cut(orientation, ratio, first, second, ratioKey) {
        const split = { type: "split", orientation: orientation, ratio: ratio, first: first, second: second }
        if (ratioKey !== undefined)
            split.ratioKey = ratioKey
        return split
    }
    function tabs(names, active) { return { type: "tabs", panels: names, activePanel: active } }
    function defaultTree() {
        return cut(1, 0.22, tabs(["route", "records"], "route"),
                   cut(1, 0.7, cut(2, 0.55, tabs(["spectrum", "signal", "oscilloscope"], "spectrum"),
                               cut(1, 0.5, tabs(["trends", "markers"], "trends"), pane("mnemonic"), "bottom")),
                       cut(2, 0.5, tabs(["pointTable", "liveSpectrum"], "pointTable"), pane("messages"))), "root")
    }

    // A fresh tree built and published, with both timers fired by hand.
    function rebuildOnce() {
        dock.layoutTree = defaultTree()
        dock.rebuildTimer.stop()
        dock.buildPendingTree()
        dock.publishLayoutTimer.stop()
        dock.publishPendingTree()
        return dock.slotRevision
    }

    function countItems(item) {
        let n = 1
        for (let i = 0; i < item.children.length; ++i)
            n += countItems(item.children[i])
        return n
    }

    function setUp() {
        for (const name of panelNames)
            panels.push(panelItem.createObject(root, { name: name }))
        rebuildOnce()
        treeItems = dock.rootNode.item ? countItems(dock.rootNode.item) : 0
        reparentPanels()
        return Object.keys(dock.slotItems).length
    }

    function bareItems() {
        const made = []
        for (let i = 0; i < treeItems; ++i)
            made.push(bareItem.createObject(bareHost))
        for (const item of made)
            item.destroy()
        return made.length
    }

    function reparentPanels() {
        for (const panel of panels)
            panel.parent = dock.slotForPanel(panel.name)
        return panels.length
    }

    function reparentFloor(flip) {
        const target = flip ? bareHost : root
        for (const panel of panels)
            panel.parent = target
        return panels.length
    }

    function placement(i) {
        const p = dock.mapToGlobal(37 + (i * 97) % 1520, 23 + (i * 61) % 950)
        return dock.dockPlacement("messages", p.x, p.y)
    }

    function placementFloor(i) {
        const p = dock.mapToGlobal(37 + (i * 97) % 1520, 23 + (i * 61) % 950)
        let area = 0
        for (const name in dock.slotItems) {
            const slot = dock.slotItems[name]
            if (slot && slot.visible && slot.width > 0 && slot.height > 0)
                area += slot.width * slot.height + p.x
        }
        return area
    }
}
)";

// The main window (a test view over a real DockLayout) and one workspace
// window per panel, each holding the panel it is named after. The test
// double of the explorer root comes from the QML tests' support folder.
constexpr char dropQml[] = R"(
import QtQuick
import QtQuick.Window
import Kvrd.Vovezero
import "@SUPPORT@"
Window {
    id: mainWindow
    readonly property var workspaceDockController: workspace
    readonly property var windows: [route, records, spectrum, trends, signal, oscilloscope, pointTable,
                                    liveSpectrum, markers, messages, mnemonic]
    property var points: []
    x: 0; y: 0; width: 1600; height: 1000
    visible: true

    function restoreExpandedPanel() { return false }

    FakeWorkspaceView {
        id: view
        anchors.fill: parent
        mainWorkspaceWindow: mainWindow
        dockingController: workspace
        routeWindowObject: route
        recordsWindowObject: records
        spectrumWindowObject: spectrum
        trendWindowObject: trends
        signalWindowObject: signal
        oscilloscopeWindowObject: oscilloscope
        pointTableWindowObject: pointTable
        liveSpectrumWindowObject: liveSpectrum
        markersPanelWindowObject: markers
        messagesWindowObject: messages
        mnemonicWindowObject: mnemonic
    }
    WorkspaceController { id: workspace; view: view }
    WorkspaceWindow { id: route; dockController: workspace; dockPanelName: "route"; geometryRestored: true }
    WorkspaceWindow { id: records; dockController: workspace; dockPanelName: "records"; geometryRestored: true }
    WorkspaceWindow { id: spectrum; dockController: workspace; dockPanelName: "spectrum"; geometryRestored: true }
    WorkspaceWindow { id: trends; dockController: workspace; dockPanelName: "trends"; geometryRestored: true }
    WorkspaceWindow { id: signal; dockController: workspace; dockPanelName: "signal"; geometryRestored: true }
    WorkspaceWindow { id: oscilloscope; dockController: workspace; dockPanelName: "oscilloscope"; geometryRestored: true }
    WorkspaceWindow { id: pointTable; dockController: workspace; dockPanelName: "pointTable"; geometryRestored: true }
    WorkspaceWindow { id: liveSpectrum; dockController: workspace; dockPanelName: "liveSpectrum"; geometryRestored: true }
    WorkspaceWindow { id: markers; dockController: workspace; dockPanelName: "markers"; geometryRestored: true }
    WorkspaceWindow { id: messages; dockController: workspace; dockPanelName: "messages"; geometryRestored: true }
    WorkspaceWindow { id: mnemonic; dockController: workspace; dockPanelName: "mnemonic"; geometryRestored: true }

    function settled() {
        return workspace.stateLoaded && !workspace.transitioning && !view.workspaceDockLayoutObject.rebuilding
               && Object.keys(workspace.pendingPanelVisibility).length === 0
               && windows.every(w => !w.visible || !w.layoutObject.rebuilding)
    }

    // Moves the next panel into a window of its own.
    property int nextDetach: 0
    function detachNext() {
        const names = ["route", "records", "spectrum", "trends", "signal", "oscilloscope", "pointTable",
                       "liveSpectrum", "markers", "messages", "mnemonic"]
        if (nextDetach >= names.length)
            return false
        workspace.createWorkspace(names[nextDetach++])
        return true
    }

    // Places the shown windows on a grid of 4 × 3 cells over the main window
    // and takes one pointer position inside each cell.
    function arrange() {
        let cell = 1
        points = []
        for (const w of windows) {
            if (!w.visible)
                continue
            w.x = (cell % 4) * 400 + 20
            w.y = Math.floor(cell / 4) * 333 + 20
            w.width = 360
            w.height = 300
            ++cell
        }
        for (let i = 0; i < 12; ++i)
            points.push({ x: (i % 4) * 400 + 130 + (i * 7) % 40, y: Math.floor(i / 4) * 333 + 150 })
        return windows.filter(w => w.visible).length + 1
    }

    function paint(i) {
        const p = points[i % points.length]
        workspace.paintDockDrop("mnemonic", p.x, p.y)
        return view.dockDropPreviewVisible
    }

    function paintFloor(i) {
        const p = points[i % points.length]
        let layout = null
        for (const id of workspace.windowOrder) {
            const w = id === "" ? mainWindow : workspace.workspaceWindow(id)
            if (!w || !w.visible || !w.contentItem)
                continue
            const q = w.contentItem.mapFromGlobal(p.x, p.y)
            if (q.x >= 0 && q.x <= w.width && q.y >= 0 && q.y <= w.height) {
                layout = id === "" ? view.workspaceDockLayoutObject : w.layoutObject
                break
            }
        }
        let area = 0
        if (layout) {
            for (const name in layout.slotItems) {
                const slot = layout.slotItems[name]
                if (!slot || !slot.visible)
                    continue
                const q = slot.mapFromGlobal(p.x, p.y)
                if (q.x >= 0 && q.x <= slot.width && q.y >= 0 && q.y <= slot.height)
                    area += slot.width * slot.height
            }
        }
        return area
    }
}
)";

// Ties the docking scene to a window and checks its shape once, so the benchmarks can rely on 11
// filled slots without testing for them.
struct Bench : QmlBenchHost
{
    // Never shown: it only gives the scene a content item to live under. Being a member of the
    // derived struct, it is destroyed before the root object held by the base.
    QQuickWindow window;
    int slotCount = 0;

    // The base constructor has to have created root from the QML text before this body runs, since
    // everything here works on that object.
    Bench() : QmlBenchHost(benchQml, "Docking.qml")
    {
        // The cast gives null when the QML root is some other kind of object, and the run then
        // ends at once rather than timing an empty scene.
        auto* item = qobject_cast<QQuickItem*>(root.get());
        if (!item)
            qFatal("bench component: not an item");
        // This sets the visual parent only. Ownership stays with root, so when the window goes
        // first the item merely loses its parent item.
        item->setParentItem(window.contentItem());
        // Matches the fixed size of the QML root, which does not follow the window.
        window.resize(1600, 1000);
        // setUp creates the panels, builds the first tree and moves the panels in, so it must run
        // once and before any other function of the scene is called. It returns the number of keys
        // in slotItems.
        slotCount = call("setUp").toInt();
        // The default tree names 2 + 3 + 2 + 1 + 2 + 1 = 11 panels. Any other count would change
        // the work being timed, and a call that yields no number converts to 0 and is stopped here
        // as well.
        if (slotCount != 11)
            qFatal("bench component: %d slots registered, 11 expected", slotCount);
    }
};

// Made after the application and destroyed before it.
std::unique_ptr<Bench> g_bench;

// Callers fetch the scene before they take their start time, so the cost of building it on the
// first call stays out of the measured loops. Later calls, including the library's repeated runs
// of one benchmark, get the same scene with whatever state the previous run left.
Bench& bench()
{
    if (!g_bench)
        g_bench = std::make_unique<Bench>();
    return *g_bench;
}

// Maps the same pointer positions as BM_dock_placement but only sums slot areas. Adding p.x to the
// sum keeps the mapped point in use.
void BM_placement_floor(benchmark::State& state)
{
    Bench& b = bench();
    // Starts afresh on each run and is incremented before use, so this loop and the measured one
    // both walk the positions from i = 1.
    int i = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.call("placementFloor", ++i));
    // The library may run the function several times while it settles the iteration count. Each
    // run overwrites the entry, so the last one is what the ratio uses.
    g_floorNs["placement"] = nsPerIteration(t0, state);
}
// Benchmarks run in the order they are registered, so this line has to stay above the registration
// of BM_dock_placement. Real time is asked for because the ratio is taken from a steady clock too.
BENCHMARK(BM_placement_floor)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_dock_placement(benchmark::State& state)
{
    Bench& b = bench();
    int i = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.call("placement", ++i));
    // Reads the entry left by BM_placement_floor, so the key must be spelled the same in both
    // places.
    setRatio(state, "placement", nsPerIteration(t0, state));
    state.counters["slots"] = b.slotCount;
}
BENCHMARK(BM_dock_placement)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Creates and destroys treeItems plain Items per iteration, the number counted in the first built
// tree, so floor and rebuild handle a like number of objects.
void BM_bare_items_floor(benchmark::State& state)
{
    Bench& b = bench();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.call("bareItems"));
        // destroy() in QML defers the deletion, and this loop does not return to the event loop.
        // Without this call the Items would pile up from one iteration to the next and their
        // destruction would go unmeasured.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    g_floorNs["rebuild"] = nsPerIteration(t0, state);
    state.counters["items"] = b.root->property("treeItems").toInt();
}
BENCHMARK(BM_bare_items_floor)->UseRealTime()->Unit(benchmark::kMillisecond);

// Every iteration assigns a newly made tree object, then builds and publishes it in the same call,
// so no waiting on timers enters the time.
void BM_rebuild_and_publish(benchmark::State& state)
{
    Bench& b = bench();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.call("rebuildOnce"));
        // Deletions deferred by the rebuild are carried out inside the timed loop, as they are in
        // the floor, so both sides pay for creation and destruction.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    setRatio(state, "rebuild", nsPerIteration(t0, state));
}
BENCHMARK(BM_rebuild_and_publish)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_reparent_floor(benchmark::State& state)
{
    Bench& b = bench();
    // Alternates the target between bareHost and root. Setting the parent an item already has does
    // nothing, so a fixed target would leave the floor measuring empty assignments after the first
    // pass.
    bool flip = false;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.call("reparentFloor", flip = !flip));
    g_floorNs["reparent"] = nsPerIteration(t0, state);
}
BENCHMARK(BM_reparent_floor)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Each iteration rebuilds untimed, then times the re-parenting of the 11
// panel items into the slots of the new tree.
void BM_reparent_panels(benchmark::State& state)
{
    // The fresh tree in each iteration matters: panels already sitting in their slots would make
    // the assignments no-ops.
    Bench& b = bench();
    // Sums only the re-parenting calls. nsPerIteration over the whole loop would take in the
    // untimed rebuilds.
    double ns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b.call("rebuildOnce");
        // Clears what the rebuild deferred while timing is paused, so old items neither accumulate
        // nor get charged to the re-parenting.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
        // Taken after ResumeTiming, which keeps the cost of pausing and resuming out of the sum,
        // though not out of the library's own figure.
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(b.call("reparentPanels"));
        ns +=
            double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0)
                       .count());
    }
    const double floor = g_floorNs["reparent"];
    // The counter is left out when the floor has no positive time, for instance when a filter
    // skipped it. As an example, 10 iterations totalling 50000 ns over a floor of 2000 ns give
    // 50000 / 10 / 2000 = 2.5.
    if (floor > 0 && state.iterations() > 0)
        state.counters["ratio_to_floor"] = ns / double(state.iterations()) / floor;
}
BENCHMARK(BM_reparent_panels)->UseRealTime()->Unit(benchmark::kMicrosecond);

QByteArray dropSource()
{
    QByteArray qml(dropQml);
    qml.replace("@SUPPORT@",
                QUrl::fromLocalFile(QStringLiteral(KVR_QML_TEST_SUPPORT_DIR)).toString().toUtf8());
    return qml;
}

// Turns the event loop and asks the named QML function after each pass until it answers true, or
// gives up with false once 10 seconds have gone by.
bool settleUntil(QmlBenchHost& host, const char* method)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        // Events are processed before the first question, so work that the preceding call only
        // queued gets a turn before the scene can count as settled.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (host.call(method).toBool())
            return true;
    }
    return false;
}

// Brings the workspace to the state with each panel detached into its own window before anything
// is timed.
struct DropBench : QmlBenchHost
{
    int windows = 0;

    // The temporary byte array lives until the base constructor returns, so the base may read the
    // text only during construction.
    DropBench() : QmlBenchHost(dropSource().constData(), "DockDrop.qml")
    {
        if (!settleUntil(*this, "settled"))
            qFatal("bench component: the workspace did not load");
        // detachNext moves one panel per call and returns false after the eleventh. Each move has
        // to settle before the next, because settled also waits for transitions and layout
        // rebuilds to end.
        while (call("detachNext").toBool()) {
            if (!settleUntil(*this, "settled"))
                qFatal("bench component: a detach did not settle");
        }
        // Must come before the first paint, since it fills the list of pointer positions. Cell 0
        // is left to the main window, so the count is 12 with all eleven others shown. Window cell
        // 5 starts at (420, 353) with size 360 by 300, and position 5 is (565, 483), inside it.
        windows = call("arrange").toInt();
        settleUntil(*this, "settled");
        // Lets events still queued by the moves and resizes be handled here, as the timed loops do
        // not process events themselves.
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

std::unique_ptr<DropBench> g_drop;

DropBench& drop()
{
    if (!g_drop)
        g_drop = std::make_unique<DropBench>();
    return *g_drop;
}

// Walks the windows in the controller's own order and stops at the first one holding the point.
// Successive values of i fall in different cells, and the 12 positions repeat.
void BM_drop_paint_floor(benchmark::State& state)
{
    DropBench& b = drop();
    int i = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.call("paintFloor", ++i));
    g_floorNs["drop"] = nsPerIteration(t0, state);
    state.counters["windows"] = b.windows;
}
BENCHMARK(BM_drop_paint_floor)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The dragged panel is always mnemonic; only the pointer moves, through the same positions as the
// floor.
void BM_paint_dock_drop(benchmark::State& state)
{
    DropBench& b = drop();
    int i = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.call("paint", ++i));
    setRatio(state, "drop", nsPerIteration(t0, state));
    state.counters["windows"] = b.windows;
}
BENCHMARK(BM_paint_dock_drop)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return runQmlBenchmarks(argc, argv, [] {
        // Released through this callback because static destruction comes only after main returns,
        // when the application object is gone. Resetting a scene that was never made does nothing.
        g_drop.reset();
        g_bench.reset();
    });
}
