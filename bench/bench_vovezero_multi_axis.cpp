// The multi-axis display's hot paths in an offscreen window, eight lanes of
// 65 536 points each on a plot 1128 pixels wide: seriesBounds() over the eight
// series, and one full frame (the lane rebuild plus the paint commands of every
// lane canvas), each against a bare JavaScript loop summing the y values of the
// same arrays in the same engine (the floor). The frame case reports the points
// drawn per lane and plot pixel column. Both again with the lanes packed,
// against one pass summing the y values of the same packed lists in C++.
#include "bench_floor.h"
#include "bench_qml_host.h"
#include "vovezero/charts/chart_types.h"

#include <QCoreApplication>

#include <cmath>

Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)
Q_IMPORT_QML_PLUGIN(Kvrd_PlatformPlugin)

namespace {

// A window holding a minimal chart with the display, and a bare canvas that
// the frame case paints the lanes on.
constexpr char hostQml[] = R"(
import QtQuick
import QtQuick.Window
import Kvrd.Charts 1.0
import Kvrd.Vovezero
Window {
    id: window
    property var display: null
    width: 1200
    height: 800
    visible: true
    QtObject {
        id: controller
        property var selectedRecord: ({ label: "P" })
        property string currentRecordKey: "r0"
        function recordDisplayLabel(record) { return record ? String(record.label) : "" }
        function comparisonOrderRank(key) { return 0 }
        function comparisonIndexByKey(key) { return Number(String(key).slice(1)) - 1 }
    }
    Item {
        id: chart
        anchors.fill: parent
        property var analysisController: controller
        property bool primarySpectrumVisible: true
        property var chartPoints: []
        property var comparisonSpectra: []
        property color lineColor: "#005fcc"
        readonly property var applicationStyle: Theme.forDensity(Theme.densityMode)
        property color textColor: "#333333"
        property color gridColor: "#cccccc"
        property string densityMode: Theme.densityMode
        property real minimumX: 0
        property real maximumX: 655.35
        property bool logarithmicXAxis: false
        property real plotLeft: 60
        property real plotTop: 36
        property real plotRight: 12
        property real plotBottom: 38
        readonly property real plotWidth: width - plotLeft - plotRight
        readonly property real plotHeight: height - plotTop - plotBottom
        property real verticalPaddingRatio: 0.06
        property bool layoutTransitionActive: false
        property bool cursorVisible: false
        property real cursorX: NaN
        property string cursorXLabel: "Hz"
        property string cursorYLabel: "A"
        property string xAxisTitle: "Hz"
        property bool bandPlacementActive: false
        SpectrumViewport {
            id: viewport
            minimumX: chart.minimumX
            maximumX: chart.maximumX
            plotLeft: chart.plotLeft
            plotWidth: chart.plotWidth
        }
        function renderPointBudget() { return Math.max(512, Math.min(8192, Math.ceil(plotWidth * 2))) }
        function frequencyToPixel(x) { return viewport.frequencyToPixel(x) }
        function pixelToFrequency(px) { return viewport.pixelToFrequency(px) }
        function selectionMode(a, b, c, d) { return viewport.selectionMode(a, b, c, d) }
        function formatAxis(value, step) { return Number(value).toFixed(2) }
        function formatFrequency(value, step) { return Number(value).toFixed(1) }
        function nearestPointInSeries(points, x) { return null }
        // Binary-searched window with one point beyond each edge; over the
        // budget the lowest and highest y of budget / 2 bins.
        function search(points, x, after) {
            let lo = 0, hi = points.length
            while (lo < hi) {
                const mid = (lo + hi) >> 1
                if (after ? points[mid].x <= x : points[mid].x < x) lo = mid + 1
                else hi = mid
            }
            return lo
        }
        function visiblePointIndices(points, fromX, toX, budget) {
            if (SeriesTools.isPacked(points))
                return SeriesTools.visiblePointIndices(points, fromX, toX, Math.max(2, Math.floor(budget)))
            const start = Math.max(0, search(points, fromX, false) - 1)
            const end = Math.min(points.length, search(points, toX, true) + 1)
            const count = end - start
            const indices = []
            if (count <= budget) {
                for (let i = start; i < end; ++i)
                    indices.push(i)
                return indices
            }
            const bins = Math.floor(budget / 2)
            for (let b = 0; b < bins; ++b) {
                const from = start + Math.floor(count * b / bins)
                const to = Math.max(from + 1, start + Math.floor(count * (b + 1) / bins))
                let low = from, high = from
                for (let i = from; i < to; ++i) {
                    if (points[i].y < points[low].y) low = i
                    if (points[i].y > points[high].y) high = i
                }
                indices.push(Math.min(low, high))
                if (low !== high)
                    indices.push(Math.max(low, high))
            }
            return indices
        }
    }
    Canvas {
        id: bare
        width: 1200
        height: 96
        renderStrategy: Canvas.Immediate
        visible: false
    }
    Component {
        id: displayComponent
        SpectrumMultiAxis { anchors.fill: parent }
    }
    function spectrum(n, seed) {
        const points = new Array(n)
        for (let i = 0; i < n; ++i)
            points[i] = { x: i * 0.01, y: Math.abs(Math.sin(i * 0.37 + seed)) * 10 + (i % 97) * 0.01 }
        return points
    }
    property var packedLists: []
    function open(n, lanes) {
        if (display)
            display.destroy()
        const packed = packedLists.length >= lanes
        chart.chartPoints = packed ? packedLists[0] : spectrum(n, 0)
        const list = []
        for (let p = 1; p < lanes; ++p)
            list.push({ key: "c" + p, label: "C" + p, color: "#cc3300", points: packed ? packedLists[p] : spectrum(n, p),
                        visible: true, detached: false })
        chart.comparisonSpectra = list
        display = displayComponent.createObject(chart, { chart: chart })
    }
    function ready(lanes) {
        return display !== null && display.lanes.length === lanes
    }
    function bounds() {
        let count = 0
        for (const s of display.sourceSeries)
            count += display.seriesBounds(s.points).renderIndices.length
        return count
    }
    function frame() {
        display.rebuildMeasured()
        const ctx = bare.getContext("2d")
        for (const lane of display.lanes)
            display.paintLane(ctx, lane, bare.width, display.laneHeight)
        return display.lanes.length
    }
    function floorSum() {
        let sum = 0
        for (const s of display.sourceSeries) {
            const points = s.points
            for (let i = 0; i < points.length; ++i)
                sum += points[i].y
        }
        return sum
    }
    function drawnPoints() {
        let count = 0
        for (const lane of display.lanes)
            count += display.drawnPointCounts[lane.key]
        return count
    }
    function plotWidth() {
        return chart.plotWidth
    }
}
)";

constexpr int pointCount = 65536;
constexpr int laneCount = 8;

QmlBenchHost& host()
{
    static QmlBenchHost h(hostQml, "multi_axis.qml");
    return h;
}

// The lanes as packed lists, as a producer makes them.
const QList<QList<QPointF>>& packedLanes()
{
    static const QList<QList<QPointF>> lists = [] {
        QList<QList<QPointF>> made;
        for (int p = 0; p < laneCount; ++p)
            made.append(packedSeries(
                pointCount, [](int i) { return i * 0.01; },
                [p](int i) { return std::abs(std::sin(i * 0.37 + p)) * 10 + (i % 97) * 0.01; }));
        return made;
    }();
    return lists;
}

// Opens the display over script arrays or packed lists, once for each: a
// benchmark runs several times (sizing runs, repetitions), and building the
// lanes takes far longer than their measured paths.
void openDisplay(bool packed = false)
{
    static int opened = -1;
    if (opened == int(packed))
        return;
    publishPacked(host().root.get(), "packedLists", packed ? packedLanes() : QList<QList<QPointF>>());
    host().call("open", pointCount, laneCount);
    waitUntil([] { return host().call("ready", laneCount).toBool(); },
              "the multi-axis display did not build its lanes");
    opened = int(packed);
}

void BM_SumFloor(benchmark::State& state)
{
    openDisplay();
    g_floorNs["sum"] = timed(state, [] { return host().call("floorSum").toDouble(); });
}

void BM_SeriesBounds(benchmark::State& state)
{
    openDisplay();
    const double ns = timed(state, [] { return host().call("bounds").toInt(); });
    setRatio(state, "sum", ns);
    state.counters["indices"] = host().call("bounds").toDouble();
}

void BM_Frame(benchmark::State& state)
{
    openDisplay();
    const double ns = timedSettled(state, [] { return host().call("frame").toInt(); });
    setRatio(state, "sum", ns);
    state.counters["points_per_lane_column"] =
        host().call("drawnPoints").toDouble() / double(laneCount) / host().call("plotWidth").toDouble();
}

// The floor of the packed lanes: one pass summing the y values of the same
// packed lists.
void BM_SumFloorPacked(benchmark::State& state)
{
    openDisplay(true);
    const QList<QList<QPointF>>& lists = packedLanes();
    g_floorNs["sum packed"] = timed(state, [&lists] {
        double sum = 0;
        for (const QList<QPointF>& list : lists) {
            for (const QPointF& point : list)
                sum += point.y();
        }
        return sum;
    });
}

// The same lanes packed, as the preview road hands its spectra over.
void BM_SeriesBoundsPacked(benchmark::State& state)
{
    openDisplay(true);
    const double ns = timed(state, [] { return host().call("bounds").toInt(); });
    setRatio(state, "sum packed", ns);
    state.counters["indices"] = host().call("bounds").toDouble();
}

void BM_FramePacked(benchmark::State& state)
{
    openDisplay(true);
    const double ns = timedSettled(state, [] { return host().call("frame").toInt(); });
    setRatio(state, "sum packed", ns);
    state.counters["points_per_lane_column"] =
        host().call("drawnPoints").toDouble() / double(laneCount) / host().call("plotWidth").toDouble();
}

} // namespace

BENCHMARK(BM_SumFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeriesBounds)->Unit(benchmark::kMillisecond);
// A frame settles for about 2 s after it is measured (the display's own lane
// canvases repaint): a fixed count keeps the program within a minute.
BENCHMARK(BM_Frame)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SumFloorPacked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeriesBoundsPacked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramePacked)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    vovezero::charts::registerChartTypes();
    return runQmlBenchmarks(argc, argv, [] {
        QmlBenchHost* h = &host();
        h->root.reset();
    });
}
