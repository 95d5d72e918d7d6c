// The spectrum legend with 200 comparison spectra: refreshSeriesItems() after
// a change of one field of one series (the new list read through its binding,
// then the in-place model sync), next to the floor of a bare loop comparing
// the 200 items field by field; and refreshSeriesCards() after a scroll of
// one card, with the slot operations it made (inserts, moves, field writes).
#include "bench_floor.h"
#include "bench_qml_host.h"

#include <QQmlExtensionPlugin>

#include <benchmark/benchmark.h>

// Drives one inline QML scene from C++ to time the legend's list and card refreshes. Each
// benchmark builds its own host, fills it through host.call() before the clock matters, then times
// one QML function that makes a change and refreshes. The floor run stores its time in g_floorNs
// under "refresh" and the series run passes the same key to setRatio(), so the floor has to be
// registered first.
Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)
Q_IMPORT_QML_PLUGIN(Kvrd_PlatformPlugin)

namespace {

// Must be at least 101, because refreshOnce() and floorOnce() both write index 100. With 100 items
// floorOnce() would read a field of the undefined floorItems[100] and throw.
constexpr int seriesCount = 200;

// The legend sits in a property, so only its explicit parent puts it into the item tree. Lists are
// copied with slice() and assigned whole, since a write into a var array in place sends no change
// signal to the comparisonSpectra binding. slotCounter adds one per signal, however many rows that
// signal covers, and does not count removals.
constexpr char benchQml[] = R"(
import QtQuick
import Kvrd.Vovezero
Item {
    id: root
    width: 400
    height: 600
    property int round: 0
    property int slotOperations: 0
    property var spectra: []
    property QtObject controller: QtObject {
        property var selectedRecord: null
        property string currentRecordKey: ""
        property var comparisonSpectra: root.spectra
        property var comparisonOrder: []
        property bool comparisonRemovalEnabled: true
        property string primarySpectrumColor: "#2563EB"
        property bool primarySpectrumVisible: true
        property bool pointHasExceedance: false
        property string spectrumExceedanceColor: "#DC2626"
        property real pointStatePriority: NaN
        property real pointRmsValue: NaN
        property real spectrumExceedanceThreshold: NaN
        property var harmonicModel: null
        function recordDisplayLabel(record) { return "P" }
        function activeMarkerRecordKey() { return "" }
        function spectrumHarmonicsForKey(key) { return [] }
        function spectrumToolOptions(key) { return { canRestore: false } }
        function comparisonIndexByKey(key) { return -1 }
        function activateMarkerSpectrum(key) {}
    }
    property SpectrumLegendOverlay legend: SpectrumLegendOverlay {
        parent: root
        width: 300
        height: 600
        expanded: true
        analysisController: root.controller
    }
    property Connections slotCounter: Connections {
        target: root.legend.seriesCards
        function onDataChanged() { ++root.slotOperations }
        function onRowsMoved() { ++root.slotOperations }
        function onRowsInserted() { ++root.slotOperations }
    }

    function entry(i, colour) {
        return { key: "k" + i, label: "Spectrum " + i, fileName: "f" + i + ".wav", visible: true,
                 color: colour, recordTime: "2024-01-01 10:00:00", hasExceedance: i % 5 === 0,
                 exceedanceColor: "", statePriority: i % 3, rmsValue: i % 7 === 0 ? NaN : i * 0.1,
                 exceedanceThreshold: 1 }
    }

    function fill(count) {
        const list = []
        for (let i = 0; i < count; ++i)
            list.push(entry(i, "#22C55E"))
        spectra = list
        legend.refreshSeriesItems()
        legend.seriesList.contentY = 0
        legend.refreshSeriesCards()
    }

    // One field of the middle series changed, then the model synchronised.
    function refreshOnce() {
        ++round
        const list = spectra.slice()
        list[100] = entry(100, round % 2 === 0 ? "#22C55E" : "#DC2626")
        spectra = list
        legend.refreshSeriesItems()
        return legend.seriesModel.count
    }

    // The same change, compared field by field against the previous items.
    property var floorItems: []
    function floorOnce() {
        ++round
        const next = floorItems.slice()
        next[100] = entry(100, round % 2 === 0 ? "#22C55E" : "#DC2626")
        let changed = 0
        for (let i = 0; i < next.length; ++i) {
            const a = floorItems[i], b = next[i]
            for (const name in b) {
                const x = a[name], y = b[name]
                if (x !== y && !(x !== x && y !== y)) {
                    ++changed
                    break
                }
            }
        }
        floorItems = next
        return changed
    }
    function fillFloor(count) {
        const list = []
        for (let i = 0; i < count; ++i)
            list.push(entry(i, "#22C55E"))
        floorItems = list
    }

    // A scroll of one card (down to the end, then back to the top).
    function scrollOnce() {
        const list = legend.seriesList
        const end = Math.max(0, legend.seriesGeometry.height - list.height)
        const next = list.contentY + 46
        list.contentY = next > end ? 0 : next
        const before = slotOperations
        legend.refreshSeriesCards()
        return slotOperations - before
    }
}
)";

// Only index 100 holds a new object, so floorOnce() returns 1. Its test x !== x && y !== y takes
// two NaN values as equal; without it the 29 items with i % 7 === 0 (0, 7, up to 196) would also
// count as changed.
void BM_refresh_floor(benchmark::State& state)
{
    QmlBenchHost host(benchQml, "Legend.qml");
    host.call("fillFloor", seriesCount);
    g_floorNs["refresh"] = timed(state, [&] { return host.call("floorOnce"); });
}
BENCHMARK(BM_refresh_floor)->UseRealTime()->Unit(benchmark::kMicrosecond);

// round starts at 0 in the fresh host, so the first call turns item 100 from #22C55E to #DC2626
// and the second turns it back. Every call thus brings a real change to synchronise; an unchanged
// colour would not.
void BM_refresh_series_items(benchmark::State& state)
{
    QmlBenchHost host(benchQml, "Legend.qml");
    host.call("fill", seriesCount);
    const double ns = timed(state, [&] { return host.call("refreshOnce"); });
    setRatio(state, "refresh", ns);
}
BENCHMARK(BM_refresh_series_items)->UseRealTime()->Unit(benchmark::kMicrosecond);

// scrollOnce() moves contentY by 46 and returns to 0 when the next step would pass the end: with
// an end of 100 the positions run 0, 46, 92, 0. The long jump back is part of the averages.
void BM_refresh_series_cards_scroll(benchmark::State& state)
{
    QmlBenchHost host(benchQml, "Legend.qml");
    host.call("fill", seriesCount);
    // Sums the differences that scrollOnce() returns, so the operations made while filling stay
    // out.
    double operations = 0;
    const double ns = timed(state, [&] {
        const int made = host.call("scrollOnce").toInt();
        operations += made;
        return made;
    });
    state.counters["slot_operations_per_scroll"] = operations / double(state.iterations());
    // Given as plain time, since no floor is measured for a scroll.
    state.counters["ns_per_scroll"] = ns;
}
BENCHMARK(BM_refresh_series_cards_scroll)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The Theme's settings go to Qt's test locations, never the user's.
    return runQmlBenchmarks(argc, argv);
}
