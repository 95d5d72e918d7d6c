// The harmonic marker table with 500 and 2000 markers of the program's
// harmonic model: collectMarkerRows() plus groupMarkerRows(), which run on
// every data change of the model (so on every keystroke in a row), next to
// the floor of a bare map over the same model rows; the row items created
// per viewport-height scroll, and one updateRows() of the row window after a
// scroll of one viewport.
#include "bench_floor.h"
#include "bench_qml_host.h"

#include <QQmlExtensionPlugin>

#include <benchmark/benchmark.h>

#include <string>

// Fills the panel's marker model through a QML document and measures three of its functions:
// floorMap(), collectAndGroup() and scrollOnce(). Each benchmark run has its own host, so no
// scroll position or created rows pass from one run to another. The floor and the collecting case
// meet through a key that holds the marker count, so 500 markers are compared with 500. The scroll
// case has no floor and reports its time and the items created as plain counters.
Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)
Q_IMPORT_QML_PLUGIN(Kvrd_PlatformPlugin)

namespace {

// fill() connects the counter to the repeater each time it runs, so a host is filled once; a
// second fill could count an item twice. scrollOnce() wraps at the end of the content: with a
// height of 400 and a content height of 10000 the limit is 9600, so 9200 + 400 goes back to 0.
// Math.max(1, ...) keeps the divisor above zero when the content fits the viewport.
constexpr char benchQml[] = R"(
import QtQuick
import Kvrd.Vovezero
Item {
    id: root
    width: 720
    height: 400
    property int created: 0
    property HarmonicMarkersModel model: HarmonicMarkersModel {}
    property QtObject controller: QtObject {
        property bool hasSpectrum: true
        property bool hasCalculatedHarmonics: false
        property bool primarySpectrumVisible: true
        property bool switchingMarkerSpectrum: false
        property int selectedHarmonicIndex: -1
        signal markersUpdated
        function activeMarkerRecordKey() { return "rec" }
        function activeMarkerComparison() { return null }
        function hasHarmonicAtMaximum() { return false }
    }
    Flickable {
        id: host
        anchors.fill: parent
        contentHeight: panel.implicitHeight
        HarmonicAnalysisPanel {
            id: panel
            width: host.width
            height: implicitHeight
            scrollViewport: host
            analysisController: root.controller
        }
    }
    // Filled before the panel sees the model, which then builds its entries
    // once.
    function fill(count) {
        panel.harmonicModel = null
        model.clear()
        // Rows as the model's add() makes them, appended without its
        // renumbering pass per row.
        for (let i = 0; i < count; ++i)
            model.append({ markerUuid: "m" + i, itemId: i + 1, markerName: "H" + (i + 1), markerNameCustomized: false,
                           frequency: 10 + i, harmonicCount: 1, harmonicOrders: [{ order: 1 }], lineWidth: 1,
                           colorValue: "#6F42C1", snapToMaximum: false, labelVisible: true, markerVisible: true,
                           modulations: [] })
        panel.harmonicModel = model
        const repeater = findRepeater(panel)
        repeater.itemAdded.connect(() => ++root.created)
        return model.count
    }
    function findRepeater(item) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child.objectName === "harmonicRowRepeater")
                return child
            const found = findRepeater(child)
            if (found)
                return found
        }
        return null
    }
    function collectAndGroup() {
        return panel.groupMarkerRows(panel.collectMarkerRows()).length
    }
    function floorMap() {
        const rows = []
        for (let i = 0; i < model.count; ++i)
            rows.push(model.get(i))
        return rows.map((marker, i) => ({ uid: "rec:" + i, marker: marker, visible: marker.markerVisible !== false }))
                   .length
    }
    // One viewport-height scroll and the window update it asks for; answers
    // the row items created.
    function scrollOnce() {
        const before = created
        host.contentY = (host.contentY + host.height) % Math.max(1, host.contentHeight - host.height)
        panel.updateRows()
        return created - before
    }
}
)";

void BM_collect_floor(benchmark::State& state)
{
    // Local to the run, so the engine and the panel are built anew for each marker count and are
    // gone when the function ends.
    QmlBenchHost host(benchQml, "HarmonicPanel.qml");
    // Must come before the timing: it builds the model and lets the panel take it up.
    host.call("fill", int(state.range(0)));
    const double ns = timed(state, [&] { return host.call("floorMap"); });
    // The argument is part of the key, giving "collect/500" and "collect/2000", so the second size
    // does not overwrite the first.
    g_floorNs["collect/" + std::to_string(state.range(0))] = ns;
}
// Registered before BM_collect_and_group with the same arguments, so that a floor is stored for
// each size by then.
BENCHMARK(BM_collect_floor)->Arg(500)->Arg(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_collect_and_group(benchmark::State& state)
{
    QmlBenchHost host(benchQml, "HarmonicPanel.qml");
    host.call("fill", int(state.range(0)));
    // The script answers the length of the grouped rows, which makes the call return a plain
    // number instead of the rows themselves.
    const double ns = timed(state, [&] { return host.call("collectAndGroup"); });
    // Builds the key the same way as the floor does; a difference in either place would separate
    // the pair.
    setRatio(state, "collect/" + std::to_string(state.range(0)), ns);
}
BENCHMARK(BM_collect_and_group)->Arg(500)->Arg(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The row items are counted in the script by the repeater's itemAdded signal and summed here,
// because timed() gives back only a time.
void BM_scroll_update_rows(benchmark::State& state)
{
    QmlBenchHost host(benchQml, "HarmonicPanel.qml");
    host.call("fill", int(state.range(0)));
    double created = 0;
    // The time covers the whole of scrollOnce(): moving contentY, what the panel does in answer to
    // that, and the explicit updateRows().
    const double ns = timed(state, [&] {
        const int made = host.call("scrollOnce").toInt();
        created += made;
        return made;
    });
    // A mean over the scrolls: 30 items created in 10 iterations are reported as 3. The jump back
    // to the top counts as a scroll like the others.
    state.counters["items_per_scroll"] = created / double(state.iterations());
    state.counters["ns_per_update"] = ns;
}
BENCHMARK(BM_scroll_update_rows)->Arg(500)->Arg(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // No callback is needed for the end of the run, since the hosts here are locals of the
    // benchmark functions.
    return runQmlBenchmarks(argc, argv);
}
