// The details of the spectrum legend's cards: refreshRows() of a harmonic
// list of 5000 markers after a scroll of one viewport height, next to the
// floor of a bare loop over the same number of slots, with the slot
// operations it made; and a harmonic snapshot read of 1000 markers from the
// live model (a new marker revision each time) next to a cache hit.
#include "bench_floor.h"
#include "bench_qml_host.h"

#include <QQmlExtensionPlugin>

#include <benchmark/benchmark.h>

// Times two parts of the legend's cards from one inline QML scene: moving the visible rows of a
// long list and reading a marker snapshot. The list runs share fillList(), whose returned slot
// count also sizes the floor's array, so both handle equally many slots. The snapshot runs share
// fillLive(), with the cached read as the floor of the live one. Each floor is registered before
// the benchmark that passes its key to setRatio(), as Google Benchmark runs them in that order.
Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)
Q_IMPORT_QML_PLUGIN(Kvrd_PlatformPlugin)

namespace {

// Tied to the 4000 in floorOnce(): floorFirst stays below 4000, so with up to 1000 slots the
// floor's indexes remain inside a list of 5000.
constexpr int listMarkers = 5000;
constexpr int snapshotMarkers = 1000;

// The list is parented to the viewport's contentItem so that it moves with contentY, and
// contentHeight follows its implicitHeight, from which scrollOnce() works out where to turn back.
// The controller answers "k" both as current and as active marker key, the key the snapshot
// functions ask for.
constexpr char benchQml[] = R"(
import QtQuick
import Kvrd.Vovezero
Item {
    id: root
    width: 400
    height: 600
    property int slotOperations: 0
    property ListModel liveMarkers: ListModel {}
    property QtObject controller: QtObject {
        property var selectedRecord: null
        property string currentRecordKey: "k"
        property var comparisonSpectra: []
        property var comparisonOrder: []
        property var harmonicModel: root.liveMarkers
        property string markerStoreProjectPath: ""
        signal markersUpdated
        function recordDisplayLabel(record) { return "P" }
        function activeMarkerRecordKey() { return "k" }
        function spectrumHarmonicsForKey(key) { return [] }
        function spectrumToolOptions(key) { return { canRestore: false } }
        function comparisonIndexByKey(key) { return -1 }
    }
    property SpectrumLegendOverlay legend: SpectrumLegendOverlay {
        parent: root
        width: 300
        height: 600
        expanded: true
        analysisController: root.controller
    }
    property Flickable viewport: Flickable {
        parent: root
        width: 300
        height: 300
        contentWidth: width
        contentHeight: list.implicitHeight
    }
    property SpectrumHarmonicList list: SpectrumHarmonicList {
        parent: root.viewport.contentItem
        width: 300
        viewport: root.viewport
        contentTop: 0
        rowHeight: 26
    }
    property Connections slotCounter: Connections {
        target: root.list.visibleRows
        function onDataChanged() { ++root.slotOperations }
        function onRowsMoved() { ++root.slotOperations }
        function onRowsInserted() { ++root.slotOperations }
    }

    function fillList(count) {
        const markers = []
        for (let i = 0; i < count; ++i)
            markers.push({ markerName: "H" + (i + 1), markerVisible: i % 3 !== 0 })
        list.markers = markers
        list.refreshRows()
        // Away from the top, so that the buffer lies on both sides.
        scrollOnce()
        return list.visibleRows.count
    }

    // One viewport height further (back to the top at the end), then the
    // rows prepared at once.
    function scrollOnce() {
        const end = Math.max(0, viewport.contentHeight - viewport.height)
        const next = viewport.contentY + viewport.height
        viewport.contentY = next > end ? 0 : next
        const before = slotOperations
        list.refreshRows()
        return slotOperations - before
    }

    // The floor: one pass over as many slots as the list keeps, each given
    // the index it would show.
    property var floorSlots: []
    property int floorFirst: 0
    function fillFloor(count) {
        const slots = []
        for (let i = 0; i < count; ++i)
            slots.push({ markerIndex: i })
        floorSlots = slots
    }
    function floorOnce() {
        floorFirst = (floorFirst + 12) % 4000
        let changed = 0
        for (let i = 0; i < floorSlots.length; ++i) {
            const wanted = floorFirst + i
            if (floorSlots[i].markerIndex !== wanted) {
                floorSlots[i].markerIndex = wanted
                ++changed
            }
        }
        return changed
    }

    function fillLive(count) {
        liveMarkers.clear()
        for (let i = 0; i < count; ++i)
            liveMarkers.append({ markerName: i % 2 === 0 ? "" : "M" + i, markerVisible: i % 4 !== 0 })
        return legend.markerSnapshot("k").rows.length
    }

    // A marker update: the snapshot is read again from the model.
    function readLive() {
        legend.markerRevision += 1
        return legend.markerSnapshot("k").checkedCount
    }

    function readCached() {
        return legend.markerSnapshot("k").checkedCount
    }
}
)";

// floorOnce() moves on by 12 because a step of 300 over rows of 26 is about 11.5 rows. The first
// call wants 12 in slot 0, which holds 0, and every other slot is off by 12 too, so each is
// written. At the wrap 3996 + 12 gives 8, which again differs from what the slots hold.
void BM_rows_floor(benchmark::State& state)
{
    QmlBenchHost host(benchQml, "LegendDetails.qml");
    // Taken after fillList() has scrolled once, as at the very top the list has no rows above the
    // viewport to buffer and the count could be too low for the floor.
    const int slotCount = host.call("fillList", listMarkers).toInt();
    host.call("fillFloor", slotCount);
    g_floorNs["rows"] = timed(state, [&] { return host.call("floorOnce"); });
    state.counters["slots"] = slotCount;
}
BENCHMARK(BM_rows_floor)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Each call moves one viewport height and calls refreshRows() directly, so the work falls inside
// the timed call. At the end contentY goes back to 0, and that jump counts in the averages as
// well.
void BM_refresh_rows_scroll(benchmark::State& state)
{
    QmlBenchHost host(benchQml, "LegendDetails.qml");
    const int slotCount = host.call("fillList", listMarkers).toInt();
    double operations = 0;
    const double ns = timed(state, [&] {
        const int made = host.call("scrollOnce").toInt();
        operations += made;
        return made;
    });
    setRatio(state, "rows", ns);
    state.counters["slots"] = slotCount;
    // An average per scroll: three calls making 10, 10 and 40 operations would give 20.
    state.counters["slot_operations_per_scroll"] = operations / double(state.iterations());
}
BENCHMARK(BM_refresh_rows_scroll)->UseRealTime()->Unit(benchmark::kMicrosecond);

// fillLive() already asks for the snapshot of "k" after its last append, and readCached() leaves
// markerRevision alone, so even the first timed read can use the stored result.
void BM_snapshot_cache_hit(benchmark::State& state)
{
    QmlBenchHost host(benchQml, "LegendDetails.qml");
    host.call("fillLive", snapshotMarkers);
    g_floorNs["snapshot"] = timed(state, [&] { return host.call("readCached"); });
}
BENCHMARK(BM_snapshot_cache_hit)->UseRealTime()->Unit(benchmark::kMicrosecond);

// readLive() raises markerRevision before it asks, which makes the stored snapshot out of date on
// every call. The markers themselves stay the same, 750 of the 1000 visible by i % 4 !== 0, so
// each read does equal work.
void BM_snapshot_live_read(benchmark::State& state)
{
    QmlBenchHost host(benchQml, "LegendDetails.qml");
    host.call("fillLive", snapshotMarkers);
    const double ns = timed(state, [&] { return host.call("readLive"); });
    // The ratio here tells how many cache hits one fresh read costs, not the distance from a bare
    // loop.
    setRatio(state, "snapshot", ns);
}
BENCHMARK(BM_snapshot_live_read)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The Theme's settings go to Qt's test locations, never the user's.
    return runQmlBenchmarks(argc, argv);
}
