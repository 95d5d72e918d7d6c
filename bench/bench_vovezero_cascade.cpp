// The cascade display's hot paths in an offscreen window: rangePoints() over a
// spectrum of 10^6 points at a plot width of 1000 pixels, against a bare copy of
// the same index range (the floor); and one paint of ten planes of 65 536 points
// (the JavaScript paint commands of a frame), against a bare Canvas polyline
// over the same decimated points (the floor). The paint case reports the points
// drawn per plane and plot pixel column. And the pointer hit test spectrumAt()
// at one pointer position over ten planes of decimated points, against a bare
// loop of the same projections and segment distances (the floor). The three
// again with the planes packed, each against a floor of its own kind over the
// same packed lists: a copy of the list; the same drawn points normalised and
// handed to as many bare scene-graph lines; the same hit test's loop in C++.
// A packed paint makes the planes' lines for the scene graph instead of
// stroking them on the canvas.
#include "bench_floor.h"
#include "bench_qml_host.h"
#include "vovezero/charts/chart_types.h"
#include "vovezero/charts/packed_points.h"
#include "vovezero/charts/prepared_spectrum_path.h"
#include "vovezero/charts/signal_polyline_item.h"

#include <QCoreApplication>
#include <QJSValue>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>

// Each benchmark calls openCascade(), which publishes the packed lists or an empty list to one
// shared window and waits until the cascade holds its planes, then times a script function or a
// C++ loop. Floors store their time in g_floorNs under a key, and the matching road passes the
// same key to setRatio(), so a floor has to run before its road. Floors read the cascade's own
// drawn points and view, so both sides work on the same data. The window stays alive between
// benchmarks, and a request with the same size, plane count and packing reuses the cascade that is
// already open.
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
    // What the packed floors read of the cascade: the drawn points of each
    // plane, the view and the plane geometry, and the probe.
    function drawingLists() {
        return cascade.drawingSeries
    }
    function viewParameters() {
        const c = cascade.canvas
        const p = probe()
        return { lo: cascade.viewMinimumFrequency, hi: cascade.viewMaximumFrequency,
                 aMin: cascade.viewMinimumAmplitude, aMax: cascade.viewMaximumAmplitude,
                 width: c.graphWidth, height: c.graphHeight, plotLeft: c.plotLeft, baseline: c.plotBaseline,
                 depthX: c.depthX, depthY: c.depthY, probeX: p.x, probeY: p.y }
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

// Shared by all the benchmarks here, so the cascade opened by a floor is still there for the road
// that follows it.
QmlBenchHost& host()
{
    // A function-local static is built at the first call, hence after main() has started, and is
    // destroyed after main() returns. That is why main() drops the root window by hand in its
    // closing callback.
    static QmlBenchHost h(hostQml, "cascade.qml");
    return h;
}

// The planes packed, as the preview road hands its spectra over, made once
// per size.
const QList<QList<QPointF>>& packedPlanes(int points, int planes)
{
    // std::map keeps references to its values valid when other keys are inserted, so a list
    // returned for one size survives a later request for another.
    static std::map<std::pair<int, int>, QList<QList<QPointF>>> made;
    // An unknown key yields an empty list here, which the loop below then fills.
    QList<QList<QPointF>>& lists = made[{points, planes}];
    // Starting at the current size makes a repeated call free: with ten lists made, p starts at 10
    // and the loop ends at once. The formulas are those of spectrum() in the script with p as the
    // seed, so packed and unpacked planes hold the same values. Each plane differs from the next
    // by its phase, and x rises by 0.01 per point, reaching 655.35 for 65 536 points.
    for (int p = int(lists.size()); p < planes; ++p)
        lists.append(packedSeries(
            points, [](int i) { return i * 0.01; },
            [p](int i) { return std::abs(std::sin(i * 0.37 + p)) * 10 + (i % 97) * 0.01; }));
    return lists;
}

// Brings the window to the wanted data and returns when it can be measured. Callers run it before
// their timed part, so neither making the spectra nor building the planes counts.
void openCascade(int points, int planes, bool packed = false)
{
    // This has to come before open(), which decides between packed and script points by comparing
    // packedLists.length with the plane count. The empty list for the unpacked case clears what a
    // former packed benchmark left behind; otherwise the script would take the packed road again.
    publishPacked(host().root.get(), "packedLists",
                  packed ? packedPlanes(points, planes) : QList<QList<QPointF>>());
    // The script remembers its last request as text such as "65536/10/true". An equal request
    // returns early, while a change of size, planes or packing destroys the cascade and creates
    // another.
    host().call("open", points, planes);
    // The check needs both series and drawingSeries to have one element per plane, because the
    // floors and the point counts read drawingSeries directly.
    waitUntil([planes] { return host().call("ready", planes).toBool(); },
              "the cascade did not build its drawing series");
}

// One plane of a million points, copied with slice() over the full index range. The length goes
// back as the result, so the copy is used.
void BM_RangePointsFloor(benchmark::State& state)
{
    openCascade(1000000, 1);
    // The key ties this time to BM_RangePoints; a key spelled differently there would find no
    // floor.
    g_floorNs["range"] = timed(state, [] { return host().call("floorCopy").toInt(); });
}

// Opens the same data as its floor, so the cascade is kept and both calls see the same chartPoints
// array.
void BM_RangePoints(benchmark::State& state)
{
    openCascade(1000000, 1);
    const double ns = timed(state, [] { return host().call("rangePoints").toInt(); });
    setRatio(state, "range", ns);
    // The counters are read after timing has ended, so these extra calls do not enter the ratio.
    // points_out beside graph_width shows how strongly the million points were thinned.
    state.counters["graph_width"] = host().call("graphWidth").toDouble();
    state.counters["points_out"] = host().call("rangePoints").toDouble();
}

// floorPaint() strokes the points in drawingSeries, not the 65 536 source points, so the floor has
// as many points to draw as the cascade itself.
void BM_PaintFloor(benchmark::State& state)
{
    openCascade(65536, 10);
    g_floorNs["paint"] = timedSettled(state, [] { return host().call("floorPaint").toInt(); });
}

void BM_Paint(benchmark::State& state)
{
    openCascade(65536, 10);
    // paint() runs paintMeasuredContents() directly and returns the cascade's paint counter.
    // Timing goes through timedSettled() here as in the floor, so both carry the same overhead of
    // that helper.
    const double ns = timedSettled(state, [] { return host().call("paint").toInt(); });
    setRatio(state, "paint", ns);
    const double width = host().call("graphWidth").toDouble();
    // The 10.0 is the plane count passed to openCascade() above and has to change with it. For
    // example, 20 000 drawn points over ten planes at a width of 1000 give 2 points per plane and
    // column.
    state.counters["points_per_plane_column"] = host().call("drawnPoints").toDouble() / 10.0 / width;
}

// The script loop recomputes the probe position in every call, as spectrumAt() in the script does,
// so that cost sits on both sides of the ratio.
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
    // Both results are reported so that they can be compared: equal values mean the cascade and
    // the floor chose the same plane. The floor answers with a plane index, or -1 when no segment
    // lies within 12 pixels of the probe.
    state.counters["hit"] = host().call("spectrumAt").toDouble();
    state.counters["floor_hit"] = host().call("floorSpectrumAt").toDouble();
}

// Calls the same script function as BM_RangePoints, but chart.chartPoints now holds a packed list.
// Its floor is the C++ copy in BM_RangePointsFloorPacked, which is defined further down yet
// registered first.
void BM_RangePointsPacked(benchmark::State& state)
{
    openCascade(1000000, 1, true);
    const double ns = timed(state, [] { return host().call("rangePoints").toInt(); });
    setRatio(state, "range packed", ns);
    state.counters["graph_width"] = host().call("graphWidth").toDouble();
    state.counters["points_out"] = host().call("rangePoints").toDouble();
}

// The same call as in BM_Paint. The separate key keeps its ratio against bare scene-graph lines
// rather than against the canvas floor.
void BM_PaintPacked(benchmark::State& state)
{
    openCascade(65536, 10, true);
    const double ns = timedSettled(state, [] { return host().call("paint").toInt(); });
    setRatio(state, "paint packed", ns);
    const double width = host().call("graphWidth").toDouble();
    state.counters["points_per_plane_column"] = host().call("drawnPoints").toDouble() / 10.0 / width;
}

// The ratio is taken against the C++ loop, so it also contains the cost of calling into the
// script, which the floor does not have.
void BM_SpectrumAtPacked(benchmark::State& state)
{
    openCascade(65536, 10, true);
    const double ns = timed(state, [] { return host().call("spectrumAt").toInt(); });
    setRatio(state, "spectrum_at packed", ns);
    state.counters["hit"] = host().call("spectrumAt").toDouble();
}

// The packed roads' floors, each of the road's own kind over the same packed
// lists: a copy of the list for the range; for the paint, the same drawn
// points of each plane normalised to its window and handed to as many bare
// scene-graph lines; for the pointer, the projections and segment distances
// of the script floor, in C++.
QList<QList<QPointF>> drawnLists()
{
    // Exactly one list is appended for each plane, even for an empty one, so an index into the
    // result is also the plane's index. The hit-test floor derives each plane's depth from that
    // index.
    QList<QList<QPointF>> lists;
    for (const QVariant& value : host().call("drawingLists").toList()) {
        // Elements of a script array may arrive still wrapped in a QJSValue. Unwrapping them first
        // lets the packed test below see the value itself.
        QVariant plain =
            value.metaType() == QMetaType::fromType<QJSValue>() ? value.value<QJSValue>().toVariant() : value;
        // A packed plane is taken over whole. When the conversion yields nothing, the plane is
        // read point by point as a list of x and y maps.
        if (std::optional<QList<QPointF>> packed = PackedPoints::fromVariant(plain)) {
            lists.append(*packed);
            continue;
        }
        QList<QPointF> points;
        for (const QVariant& point : plain.toList()) {
            const QVariantMap map = point.toMap();
            points.append(QPointF(map.value("x").toDouble(), map.value("y").toDouble()));
        }
        lists.append(points);
    }
    return lists;
}

// Opens the packed cascade as its road does, although the copy itself reads the list straight from
// packedPlanes().
void BM_RangePointsFloorPacked(benchmark::State& state)
{
    openCascade(1000000, 1, true);
    // The reference stays valid during the timing because packedPlanes() keeps its lists in a
    // static map.
    const QList<QPointF>& points = packedPlanes(1000000, 1).first();
    g_floorNs["range packed"] = timed(state, [&points] {
        // The iterator constructor copies every point. A plain QList copy would merely share the
        // buffer through implicit sharing and would measure almost nothing.
        const QList<QPointF> copied(points.cbegin(), points.cend());
        return copied.size();
    });
}

// Reads the drawn points and the view once, before timing. The timed part covers normalising the
// points, handing over the paths and whatever timedSettled() adds.
void BM_PaintFloorPacked(benchmark::State& state)
{
    openCascade(65536, 10, true);
    const QList<QList<QPointF>> lists = drawnLists();
    const QVariantMap view = host().call("viewParameters").toMap();
    // The span stands for the visible frequency range: a point at lo maps to 0 and one at hi maps
    // to 1.
    const double lo = view.value("lo").toDouble(), span = view.value("hi").toDouble() - lo;
    const double aMin = view.value("aMin").toDouble(), aSpan = view.value("aMax").toDouble() - aMin;
    // The cast gives null if the root is not a QQuickWindow, and the lines are then created
    // without a parent item.
    auto* window = qobject_cast<QQuickWindow*>(host().root.get());
    // The vector owns the line items, so they leave the window when this function returns and do
    // not add to a later benchmark's scene.
    std::vector<std::unique_ptr<SignalPolylineItem>> lines;
    for (qsizetype i = 0; i < lists.size(); ++i) {
        lines.push_back(std::make_unique<SignalPolylineItem>(window ? window->contentItem() : nullptr));
        // Each line gets the size of the plot area, because its path is given in fractions of that
        // area.
        lines.back()->setSize(QSizeF(view.value("width").toDouble(), view.value("height").toDouble()));
    }
    g_floorNs["paint packed"] = timedSettled(state, [&] {
        for (qsizetype i = 0; i < lists.size(); ++i) {
            // A new path is built for every plane in every pass, so the allocation and the
            // normalising belong to the floor's time.
            QList<QPointF> path;
            path.reserve(lists[i].size());
            // Amplitude is flipped because item coordinates grow downwards. With a frequency view
            // of 0 to 655.35 and an amplitude view of 0 to 10, the point (327.675, 2.5) becomes
            // (0.5, 0.75).
            for (const QPointF& p : lists[i])
                path.append(QPointF((p.x() - lo) / span, 1 - (p.y() - aMin) / aSpan));
            // The path is moved into the prepared value, so the points are not copied a second
            // time.
            lines[std::size_t(i)]->setPreparedPath(
                QVariant::fromValue(PreparedSpectrumPath{std::move(path)}));
        }
        return int(lists.size());
    });
}

// Repeats floorSpectrumAt() step by step, so a change to the search there has to be made here too.
// The probe and the view are fetched once before timing, unlike in the script version.
void BM_SpectrumAtFloorPacked(benchmark::State& state)
{
    openCascade(65536, 10, true);
    const QList<QList<QPointF>> lists = drawnLists();
    const QVariantMap view = host().call("viewParameters").toMap();
    const double lo = view.value("lo").toDouble(), span = view.value("hi").toDouble() - lo;
    const double aMin = view.value("aMin").toDouble(), aSpan = view.value("aMax").toDouble() - aMin;
    const double w = view.value("width").toDouble(), h = view.value("height").toDouble();
    const double plotLeft = view.value("plotLeft").toDouble(), baseline = view.value("baseline").toDouble();
    const double depthX = view.value("depthX").toDouble(), depthY = view.value("depthY").toDouble();
    const double px = view.value("probeX").toDouble(), py = view.value("probeY").toDouble();
    g_floorNs["spectrum_at packed"] = timed(state, [&] {
        const qsizetype n = lists.size();
        int best = -1;
        double bestDistance = std::numeric_limits<double>::infinity();
        for (qsizetype i = 0; i < n; ++i) {
            // The depth runs from 0 for the first plane to 1 for the last: with ten planes, index
            // 4 gives 4/9, about 0.44. The lower limit of 1 avoids dividing zero by zero for a
            // single plane.
            const double t = double(i) / double(std::max<qsizetype>(1, n - 1));
            // Each plane's left edge moves by depthX and its baseline by depthY in proportion to
            // t; subtracting depthY raises the plane for a positive value.
            const double left = plotLeft + depthX * t, base = baseline - depthY * t;
            // A plane whose rectangle does not contain the probe cannot win, even if one of its
            // segments lies near the probe just outside the edge.
            if (px < left || px > left + w || py < base - h || py > base)
                continue;
            const QList<QPointF>& points = lists[i];
            // Turns 12 pixels on either side of the probe into frequencies of this plane. With w =
            // 1000 and a span of 655.35, that is about 7.86 each way.
            const double f0 = lo + (px - left - 12) / w * span, f1 = lo + (px - left + 12) / w * span;
            // The binary search relies on points sorted by rising x. It finds the first point at
            // or beyond f0, or the end if there is none.
            const auto first = std::lower_bound(points.cbegin(), points.cend(), f0,
                                                [](const QPointF& p, double x) { return p.x() < x; });
            // Segment j joins points j - 1 and j, so j starts at 1 or later. Starting at the found
            // point also tests the segment that enters the window from the left, and the loop
            // stops once a segment begins beyond f1.
            for (qsizetype j = std::max<qsizetype>(1, first - points.cbegin());
                 j < points.size() && points[j - 1].x() <= f1; ++j) {
                const double ax = left + (points[j - 1].x() - lo) / span * w;
                const double ay = base - (points[j - 1].y() - aMin) / aSpan * h;
                const double bx = left + (points[j].x() - lo) / span * w;
                const double by = base - (points[j].y() - aMin) / aSpan * h;
                const double ex = bx - ax, ey = by - ay, length = ex * ex + ey * ey;
                // u is the foot of the perpendicular along the segment, clamped to its ends. For a
                // segment from (0, 0) to (4, 0) and a probe at (6, 3), 24/16 = 1.5 becomes 1, and
                // the squared distance is 4 + 9 = 13. A segment of zero length uses its first
                // point, which avoids a division by zero.
                const double u =
                    length > 0 ? std::max(0.0, std::min(1.0, ((px - ax) * ex + (py - ay) * ey) / length)) : 0;
                const double dx = ax + u * ex - px, dy = ay + u * ey - py;
                // The strict comparison leaves a tie with the plane found first, the one with the
                // lower index.
                if (dx * dx + dy * dy < bestDistance) {
                    bestDistance = dx * dx + dy * dy;
                    best = int(i);
                }
            }
        }
        // Distances stay squared, so the limit is 12 * 12 = 144 and no square root is needed. The
        // 13 of the example above would count as a hit.
        return best != -1 && bestDistance <= 144 ? best : -1;
    });
}

} // namespace

// Benchmarks run in the order of registration, so each floor stands directly before its road.
// Moving a road ahead of its floor would leave it without a time to divide by.
BENCHMARK(BM_RangePointsFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RangePoints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpectrumAtFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpectrumAt)->Unit(benchmark::kMicrosecond);
// The packed floors come first here as well, although their functions are defined after the packed
// roads.
BENCHMARK(BM_RangePointsFloorPacked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RangePointsPacked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintFloorPacked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintPacked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpectrumAtFloorPacked)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpectrumAtPacked)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Done before any benchmark can load the QML, whose cascade works with these chart types.
    vovezero::charts::registerChartTypes();
    return runQmlBenchmarks(argc, argv, [] {
        // Only the root is released here; the host object itself is a static and lives on until
        // the process exits.
        QmlBenchHost* h = &host();
        h->root.reset();
    });
}
