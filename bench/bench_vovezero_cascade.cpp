// The cascade display's hot paths in an offscreen window: rangePoints() over a
// spectrum of 10^6 points at a plot width of 1000 pixels, against a bare copy of
// the same index range (the floor); and one paint of ten planes of 65 536 points
// (the JavaScript paint commands of a frame), against a bare Canvas polyline
// over the same decimated points (the floor). The paint case reports the points
// drawn per plane and plot pixel column. And the pointer hit test spectrumAt()
// at one pointer position over ten planes of decimated points, against a bare
// loop of the same projections and segment distances (the floor). The three
// again with the planes packed; a paint then makes the planes' lines for the
// scene graph instead of stroking them on the canvas.
#include "bench_floor.h"
#include "bench_qml_host.h"
#include "vovezero/charts/chart_types.h"

#include <QCoreApplication>

#include <cmath>

Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)
Q_IMPORT_QML_PLUGIN(Kvrd_PlatformPlugin)

namespace {

// A window holding a minimal chart with the cascade, and a bare canvas.
constexpr char hostQml[] = R"(
import QtQuick
import QtQuick.Window
import Kvrd.Vovezero
Window {
    id: window
    property var cascade: null
    width: 1200
    height: 600
    visible: true
    QtObject {
        id: controller
        property var selectedRecord: ({ label: "P", recordTime: "2024-01-01T00:00:00" })
        property string currentRecordKey: "r0"
        property var comparisonOrder: []
        function activeMarkerRecordKey() { return currentRecordKey }
        function recordDisplayLabel(record) { return record ? String(record.label) : "" }
        function comparisonOrderRank(key) { return 0 }
    }
    Item {
        id: chart
        anchors.fill: parent
        property var analysisController: controller
        property bool primarySpectrumVisible: true
        property var chartPoints: []
        property color lineColor: "#005fcc"
        property var comparisonSpectra: []
        property bool logarithmicXAxis: false
        property real wheelZoomFactor: 0.8
        property var cascadeViewport: null
        property real cascadeDepthFactor: 1
        property bool cascadeDimOthers: false
        property bool cascadeCursorEnabled: false
        property color textColor: "#333333"
        readonly property var applicationStyle: Theme.forDensity(Theme.densityMode)
        property string xAxisTitle: "Hz"
        property string displayYAxisTitle: "A"
        function formatFrequency(value) { return Number(value).toFixed(1) }
        function formatAxis(value) { return Number(value).toFixed(2) }
    }
    Canvas {
        id: bare
        width: 1200
        height: 600
        renderStrategy: Canvas.Immediate
        visible: false
    }
    Component {
        id: cascadeComponent
        SpectrumCascade { anchors.fill: parent }
    }
    function spectrum(n, seed) {
        const points = new Array(n)
        for (let i = 0; i < n; ++i)
            points[i] = { x: i * 0.01, y: Math.abs(Math.sin(i * 0.37 + seed)) * 10 + (i % 97) * 0.01 }
        return points
    }
    property string opened: ""
    property var packedLists: []
    // The same data again keeps the cascade: a destroyed one goes only when
    // the event loop deletes it later, and each holds all its planes.
    function open(n, planes) {
        const packed = packedLists.length >= planes
        if (cascade && opened === n + "/" + planes + "/" + packed)
            return
        opened = n + "/" + planes + "/" + packed
        if (cascade)
            cascade.destroy()
        chart.chartPoints = packed ? packedLists[0] : spectrum(n, 0)
        const list = []
        for (let p = 1; p < planes; ++p)
            list.push({ key: "c" + p, label: "C" + p, recordTime: "", color: "#cc3300",
                        points: packed ? packedLists[p] : spectrum(n, p), visible: true, detached: false })
        chart.comparisonSpectra = list
        cascade = cascadeComponent.createObject(chart, { chart: chart })
    }
    function ready(planes) {
        return cascade !== null && cascade.series.length === planes && cascade.drawingSeries.length === planes
    }
    function rangePoints() {
        return cascade.rangePoints(chart.chartPoints).length
    }
    // The view's index range (here the whole spectrum plus nothing beyond), copied.
    function floorCopy() {
        return chart.chartPoints.slice(0, chart.chartPoints.length).length
    }
    function paint() {
        cascade.canvas.paintMeasuredContents()
        return cascade.basePaintCount
    }
    function drawnPoints() {
        let count = 0
        for (const points of cascade.drawingSeries)
            count += points.length
        return count
    }
    function graphWidth() {
        return cascade.canvas.graphWidth
    }
    // A pointer in the middle of the fifth plane, which most planes contain.
    function probe() {
        return cascade.canvas.position((cascade.viewMinimumFrequency + cascade.viewMaximumFrequency) / 2,
                                       (cascade.viewMinimumAmplitude + cascade.viewMaximumAmplitude) / 2, 4)
    }
    function spectrumAt() {
        const p = probe()
        return cascade.navigation.spectrumAt(p.x, p.y)
    }
    // The same planes, window and segments with the projection inline.
    function floorSpectrumAt() {
        const p = probe()
        const c = cascade.canvas
        const n = cascade.series.length
        const lo = cascade.viewMinimumFrequency, span = cascade.viewMaximumFrequency - lo
        const aMin = cascade.viewMinimumAmplitude, aSpan = cascade.viewMaximumAmplitude - aMin
        const w = c.graphWidth, h = c.graphHeight
        let best = -1, bestDistance = Infinity
        for (let i = 0; i < n; ++i) {
            const t = i / Math.max(1, n - 1)
            const left = c.plotLeft + c.depthX * t, base = c.plotBaseline - c.depthY * t
            if (p.x < left || p.x > left + w || p.y < base - h || p.y > base)
                continue
            const points = cascade.drawingSeries[i]
            const f0 = lo + (p.x - left - 12) / w * span, f1 = lo + (p.x - left + 12) / w * span
            let a = 0, b = points.length
            while (a < b) {
                const mid = (a + b) >> 1
                if (points[mid].x < f0)
                    a = mid + 1
                else
                    b = mid
            }
            for (let j = Math.max(1, a); j < points.length && points[j - 1].x <= f1; ++j) {
                const ax = left + (points[j - 1].x - lo) / span * w, ay = base - (points[j - 1].y - aMin) / aSpan * h
                const bx = left + (points[j].x - lo) / span * w, by = base - (points[j].y - aMin) / aSpan * h
                const ex = bx - ax, ey = by - ay, length = ex * ex + ey * ey
                const u = length > 0 ? Math.max(0, Math.min(1, ((p.x - ax) * ex + (p.y - ay) * ey) / length)) : 0
                const dx = ax + u * ex - p.x, dy = ay + u * ey - p.y
                if (dx * dx + dy * dy < bestDistance) {
                    bestDistance = dx * dx + dy * dy
                    best = i
                }
            }
        }
        return best !== -1 && bestDistance <= 144 ? best : -1
    }
    // One polyline per plane over the same decimated points, unclipped, at
    // the same pixel maps done inline.
    function floorPaint() {
        const ctx = bare.getContext("2d")
        ctx.reset()
        ctx.clearRect(0, 0, bare.width, bare.height)
        ctx.lineWidth = 1
        ctx.strokeStyle = "#cc3300"
        const width = cascade.canvas.graphWidth
        const lo = cascade.viewMinimumFrequency, span = cascade.viewMaximumFrequency - lo
        for (const points of cascade.drawingSeries) {
            ctx.beginPath()
            for (let j = 0; j < points.length; ++j) {
                const px = 70 + (points[j].x - lo) / span * width
                const py = 500 - points[j].y * 20
                if (j === 0)
                    ctx.moveTo(px, py)
                else
                    ctx.lineTo(px, py)
            }
            ctx.stroke()
        }
        return 0
    }
}
)";

QmlBenchHost& host()
{
    static QmlBenchHost h(hostQml, "cascade.qml");
    return h;
}

// The planes packed, as the preview road hands its spectra over.
void openCascade(int points, int planes, bool packed = false)
{
    QList<QList<QPointF>> lists;
    for (int p = 0; packed && p < planes; ++p)
        lists.append(packedSeries(
            points, [](int i) { return i * 0.01; },
            [p](int i) { return std::abs(std::sin(i * 0.37 + p)) * 10 + (i % 97) * 0.01; }));
    publishPacked(host().root.get(), "packedLists", lists);
    host().call("open", points, planes);
    waitUntil([planes] { return host().call("ready", planes).toBool(); },
              "the cascade did not build its drawing series");
}

void BM_RangePointsFloor(benchmark::State& state)
{
    openCascade(1000000, 1);
    g_floorNs["range"] = timed(state, [] { return host().call("floorCopy").toInt(); });
}

void BM_RangePoints(benchmark::State& state)
{
    openCascade(1000000, 1);
    const double ns = timed(state, [] { return host().call("rangePoints").toInt(); });
    setRatio(state, "range", ns);
    state.counters["graph_width"] = host().call("graphWidth").toDouble();
    state.counters["points_out"] = host().call("rangePoints").toDouble();
}

void BM_PaintFloor(benchmark::State& state)
{
    openCascade(65536, 10);
    g_floorNs["paint"] = timedSettled(state, [] { return host().call("floorPaint").toInt(); });
}

void BM_Paint(benchmark::State& state)
{
    openCascade(65536, 10);
    const double ns = timedSettled(state, [] { return host().call("paint").toInt(); });
    setRatio(state, "paint", ns);
    const double width = host().call("graphWidth").toDouble();
    state.counters["points_per_plane_column"] = host().call("drawnPoints").toDouble() / 10.0 / width;
}

void BM_SpectrumAtFloor(benchmark::State& state)
{
    openCascade(65536, 10);
    g_floorNs["spectrum_at"] = timed(state, [] { return host().call("floorSpectrumAt").toInt(); });
}

void BM_SpectrumAt(benchmark::State& state)
{
    openCascade(65536, 10);
    const double ns = timed(state, [] { return host().call("spectrumAt").toInt(); });
    setRatio(state, "spectrum_at", ns);
    state.counters["hit"] = host().call("spectrumAt").toDouble();
    state.counters["floor_hit"] = host().call("floorSpectrumAt").toDouble();
}

void BM_RangePointsPacked(benchmark::State& state)
{
    openCascade(1000000, 1, true);
    const double ns = timed(state, [] { return host().call("rangePoints").toInt(); });
    setRatio(state, "range", ns);
    state.counters["graph_width"] = host().call("graphWidth").toDouble();
    state.counters["points_out"] = host().call("rangePoints").toDouble();
}

void BM_PaintPacked(benchmark::State& state)
{
    openCascade(65536, 10, true);
    const double ns = timedSettled(state, [] { return host().call("paint").toInt(); });
    setRatio(state, "paint", ns);
    const double width = host().call("graphWidth").toDouble();
    state.counters["points_per_plane_column"] = host().call("drawnPoints").toDouble() / 10.0 / width;
}

void BM_SpectrumAtPacked(benchmark::State& state)
{
    openCascade(65536, 10, true);
    const double ns = timed(state, [] { return host().call("spectrumAt").toInt(); });
    setRatio(state, "spectrum_at", ns);
    state.counters["hit"] = host().call("spectrumAt").toDouble();
}

} // namespace

BENCHMARK(BM_RangePointsFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RangePoints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpectrumAtFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpectrumAt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RangePointsPacked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintPacked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpectrumAtPacked)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    vovezero::charts::registerChartTypes();
    return runQmlBenchmarks(argc, argv, [] {
        QmlBenchHost* h = &host();
        h->root.reset();
    });
}
