// The explorer's result adapters hosted in a QQmlEngine, next to their floors:
// - resultState of a typical row (about 2 KB of result JSON text, three
//   master-value definitions), against a bare JSON.parse of the same text;
//   resultState of the route scan's 100 results of one point (values as
//   records, one local rule), against reading and levelling the same values;
// - normalizeSeries of 65536 values in the list, pair, record and parallel
//   forms, against a bare script loop making the same {x, y} records of the
//   same arrays;
// - calculatedHarmonics of 20 rows of 10 harmonics with two sidebands each,
//   against walking the same rows and copying their frequencies;
// - the bridge adapter's signalPreviewPoints and spectrumPreviewPoints at 8192
//   points in each of their three forms, against copying the same values into
//   points; RouteAdapter.build over 5000 nodes with a trivial resolver, against
//   a walk of the same tree; expirePreviewRequests with 1000 outstanding
//   requests, against a walk of their deadlines;
// - ResultAdapter.normalizeSummary of 5000 rows with about 2 KB result texts
//   (a records list), against one bare JSON.parse per row; the records
//   controller's summary of the same rows from normalizeSummary, and from the
//   summary lists a records read built on the pool (the GUI thread's share:
//   the lists' conversion to script, keeping them by row and each row's
//   record), and the pool's share (ResultSummaryBuilder over the rows as
//   JSON), against the same floor; normalize with
//   series of a row with two 8192-bin script spectrum plots and three saved
//   spectra, against building their points and comparing them with the saved
//   spectra once; plotDescriptors and preparePlot of 20 stored plots of 5
//   lines of 512 points, against building the points of every line;
// - one tick of the live plot selection over a scheme of 200 placements on 8
//   devices, against a bare pass building the same rows and maps.
#include "bench_floor.h"
#include "bench_qml_host.h"
#include "vovezero/charts/chart_types.h"
#include "vovezero/results/result_summary_builder.h"

#include <benchmark/benchmark.h>

#include <QJSEngine>
#include <QJsonArray>
#include <QJsonObject>

#include <memory>

// A QML plugin linked in statically needs this reference, or the linker may drop it and the
// imports in the components below would not resolve.
Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)
Q_IMPORT_QML_PLUGIN(Kvrd_PlatformPlugin)

namespace {

// The component holds the fixtures and, for most measurements, a pair of functions: one through
// the adapter and one bare loop over the same data. setUp must run first, because until then the
// rows, forms and previews are empty or null. It builds them once, so building test data is not
// part of a timed call. The functions return a small number, such as a count of points or rows,
// which keeps the conversion back to C++ cheap and lets the benchmarks check the work before they
// time it.
constexpr char benchQml[] = R"(
import QtQml
import Kvrd.Vovezero
QtObject {
    id: root
    property MasterValuesAdapter masterValues: MasterValuesAdapter {}
    // The utilities a result adapter lends the parser.
    property QtObject owner: QtObject {
        function safeText(value, fallback) {
            if (value === undefined || value === null || String(value) === "")
                return fallback === undefined ? "-" : fallback
            return String(value)
        }
        function safeNumber(value, fallback) {
            var number = Number(value)
            return isNaN(number) ? (fallback === undefined ? NaN : fallback) : number
        }
        function isArray(value) { return Array.isArray(value) }
        function toArray(value) {
            if (!value || value.length === undefined)
                return []
            var list = []
            for (var i = 0; i < value.length; ++i)
                list.push(value[i])
            return list
        }
        function firstDefined(object, keys) {
            if (!object)
                return undefined
            for (var i = 0; i < keys.length; ++i) {
                if (object[keys[i]] !== undefined && object[keys[i]] !== null)
                    return object[keys[i]]
            }
            return undefined
        }
        function resultMap(row) {
            if (!row)
                return {}
            var values = row.resultJSON
            if (typeof values === "string") {
                try { values = JSON.parse(values) } catch (error) { return {} }
            }
            return values && typeof values === "object" ? values : row
        }
        function setWarning(message) {}
    }
    property MasterValuesAdapter scanStates: MasterValuesAdapter {
        kvrdFallbackEnabled: false
        localRules: ({ T: { metrics: [{ metricKey: "rms", address: ["rms"], ab: 1, bc: 2, cd: 3 }] } })
    }
    property var scanRows: []
    property ResultSeriesParser parser: ResultSeriesParser { adapter: root.owner }
    property KvrdAdapter kvrdAdapter: KvrdAdapter { bridge: null; previewTimeoutMs: 3600000 }
    property RouteAdapter routeAdapter: RouteAdapter {}
    property ResultAdapter resultAdapter: ResultAdapter { masterValuesAdapter: root.masterValues }
    property RecordsController records: RecordsController { resultAdapter: root.resultAdapter }
    property var summaryRows: []
    property var spectrumRow: null
    property var plotRow: null
    property var previews: ({})
    property var routeRoot: null

    property string resultText: ""
    property var row: null
    property var forms: ({})
    property var harmonicTools: null

    function setUp() {
        var values = { results: { rms: 2.5, peak: 7.25, crest: 2.9 }, point: "P0", info: [] }
        for (var i = 0; values.info.length < 42; ++i)
            values.info.push({ name: "band " + i, value: i * 0.125, unit: "mm/s" })
        resultText = JSON.stringify(values)
        var definitions = [
            { key: "rms", address: ["rms", "results"], ab: 1, bc: 2, cd: 3 },
            { key: "peak", address: ["peak", "results"], ab: 4, bc: 6, cd: 8 },
            { key: "crest", address: ["crest", "results"], bc: 3, cd: 5 }
        ]
        row = { tag: "T1", resultJSON: resultText, pointOptions: { masterValueModel: definitions } }
        for (var r = 0; r < 100; ++r)
            scanRows.push({ tag: "T", resultJSON: { rms: 0.5 + (r % 10) * 0.1 } })

        var n = 65536
        var list = [], pairs = [], records = [], x = [], y = []
        for (var k = 0; k < n; ++k) {
            var v = Math.sin(k * 0.01)
            list.push(v)
            pairs.push([k * 0.5, v])
            records.push({ freq: k * 0.5, amp: v })
            x.push(k * 0.5)
            y.push(v)
        }
        forms = { list: list, pairs: pairs, records: records, parallel: { x: x, y: y } }

        var rows = []
        for (var r = 0; r < 20; ++r) {
            var harms = []
            for (var h = 1; h <= 10; ++h) {
                var f = (r + 1) * 10 * h
                harms.push({ freq: f, color: "#ff0000", weight: 2, modulatings: { harms: [
                    { freq: f - 3, color: "#00ff00", weight: 1 }, { freq: f + 3, color: "#00ff00", weight: 1 }] } })
            }
            rows.push({ name: "Row " + r, harms: harms })
        }
        harmonicTools = { harms: { rows: rows } }

        var m = 8192, points = [], samples = [], freqs = [], amps = []
        for (var j = 0; j < m; ++j) {
            var a = Math.cos(j * 0.02)
            points.push({ x: j * 0.001, y: a, frequency: j * 0.5, amplitude: a })
            samples.push(a)
            freqs.push(j * 0.5)
            amps.push(a)
        }
        previews = {
            signal0: { points: points }, signal1: { samples: samples, sampleRate: 1000 },
            signal2: { samples: samples, duration: 8.191 },
            spectrum0: { points: points }, spectrum1: { frequencies: freqs, amplitudes: amps },
            spectrum2: { amplitudes: amps, frequencyStep: 0.5 }
        }

        routeRoot = { uuid: "root", name: "Root", children: [] }
        var count = 1
        for (var g = 0; count < 5000; ++g) {
            var group = { uuid: "g" + g, name: "Group " + g, parent: routeRoot, children: [] }
            routeRoot.children.push(group)
            ++count
            for (var q = 0; q < 99 && count < 5000; ++q, ++count)
                group.children.push({ uuid: "g" + g + "p" + q, name: "Point " + q, parent: group, children: [] })
        }

        var summaries = []
        for (var sr = 0; sr < 5000; ++sr)
            summaries.push({ tag: "T1", objectUUID: "o", pointUUID: "p", recordUUID: "r" + sr, resultID: sr,
                             recordDate: "2026-01-01T00:00:00", resultJSON: resultText,
                             pointOptions: { label: "P0", masterValueModel: definitions },
                             recordOptions: { recordFileName: "r" + sr + ".wav", playerTime: 10,
                                              playerChannelsCount: 2, channelsInfo: [{ name: "ch0" }, {}] } })
        summaryRows = summaries

        var bins = [], bins2 = []
        for (var b = 0; b < 8192; ++b) {
            bins.push(Math.abs(Math.sin(b * 0.003)))
            bins2.push(Math.abs(Math.cos(b * 0.003)))
        }
        var specs = [{ spec: { data: bins2.slice(0, 4096) }, res: 0.5, unit: "linear" },
                     { spec: { data: bins2 }, res: 0.25, unit: "rms" },
                     { spec: { data: bins }, res: 0.5, vovezeroSpectrum: { unit: "dB", reference: 1e-6 } }]
        spectrumRow = { tag: "T1", recordUUID: "r", resultID: 1, resultJSON: { rms: 1.5, peak: 4 },
                        debugJSON: { specs: specs, plots: [
                            { title: "Спектр вибрации", x_title: "Hz", series: [{ name: "ch0", x: 0.5, y: bins }] },
                            { title: "Monitoring spectrum", x_title: "Hz", series: [{ name: "ch1", x: 0.5, y: bins2 }] }
                        ] } }

        var stored = []
        for (var pl = 0; pl < 20; ++pl) {
            var lines = []
            for (var ln = 0; ln < 5; ++ln) {
                var ys = []
                for (var yi = 0; yi < 512; ++yi)
                    ys.push(Math.sin((yi + ln) * 0.01 * (pl + 1)))
                lines.push({ name: "line " + ln, x: 0.5, y: ys })
            }
            stored.push({ title: "Plot " + pl, x_title: "Hz", axes: [{ title: "g" }], series: lines })
        }
        plotRow = { resultJSON: {}, debugJSON: { plots: stored } }

        for (var r2 = 0; r2 < 500; ++r2) {
            kvrdAdapter.registerPreviewRequest("signal", "s" + r2, null)
            kvrdAdapter.registerPreviewRequest("spectrum", "f" + r2, null)
        }
        return resultText.length
    }

    function resultState() { return masterValues.resultState(row).priority }
    function parseFloor() { return JSON.parse(resultText).results.rms }

    function scanPointStates() {
        var worst = -1
        for (var i = 0; i < scanRows.length; ++i) {
            var state = scanStates.resultState(scanRows[i], "T")
            if (state.known && state.priority > worst)
                worst = state.priority
        }
        return worst
    }
    function scanPointFloor() {
        var worst = -1
        for (var i = 0; i < scanRows.length; ++i) {
            var value = Number(scanRows[i].resultJSON.rms)
            var level = value > 3 ? 3 : value > 2 ? 2 : value > 1 ? 1 : 0
            if (level > worst)
                worst = level
        }
        return worst
    }

    function normalize(form) { return parser.normalizeSeries(forms[form], 1, 0).length }
    // The {x, y} records normalizeSeries makes of each form (x the index
    // times the step of 1 for a list of values), in one bare loop a form.
    function pointsFloor(form) {
        var source = forms[form]
        var points = []
        var i
        if (form === "list") {
            for (i = 0; i < source.length; ++i)
                points.push({ x: i, y: source[i] })
        } else if (form === "pairs") {
            for (i = 0; i < source.length; ++i)
                points.push({ x: source[i][0], y: source[i][1] })
        } else if (form === "records") {
            for (i = 0; i < source.length; ++i)
                points.push({ x: source[i].freq, y: source[i].amp })
        } else {
            var xs = source.x, ys = source.y
            for (i = 0; i < xs.length; ++i)
                points.push({ x: xs[i], y: ys[i] })
        }
        return points.length
    }

    function previewPoints(kind) {
        var preview = previews[kind]
        return kind.indexOf("signal") === 0 ? kvrdAdapter.signalPreviewPoints(preview).length
                                            : kvrdAdapter.spectrumPreviewPoints(preview).length
    }
    function previewFloor(kind) {
        var preview = previews[kind]
        var out = []
        if (preview.points) {
            for (var p of preview.points)
                out.push({ x: p.x, y: p.y })
        } else if (preview.frequencies) {
            for (var i = 0; i < preview.frequencies.length; ++i)
                out.push({ x: preview.frequencies[i], y: preview.amplitudes[i] })
        } else {
            var values = preview.samples || preview.amplitudes
            for (var k = 0; k < values.length; ++k)
                out.push({ x: k * 0.5, y: values[k] })
        }
        return out.length
    }

    function routeBuild() {
        return routeAdapter.build(routeRoot, [routeRoot], function (node) { return "normal" }).rows.length
    }
    function routeFloor() {
        var rows = []
        var stack = [{ node: routeRoot, depth: 0, key: "" }]
        while (stack.length > 0) {
            var e = stack.pop()
            var key = e.key + "/" + e.node.uuid
            rows.push({ key: key, name: e.node.name, depth: e.depth, state: "normal" })
            for (var c = e.node.children.length - 1; c >= 0; --c)
                stack.push({ node: e.node.children[c], depth: e.depth + 1, key: key })
        }
        return rows.length
    }

    function expire() {
        kvrdAdapter.expirePreviewRequests()
        return Object.keys(kvrdAdapter.signalPreviewDeadlines).length
    }
    function expireFloor() {
        var now = Date.now(), due = 0
        for (var key of Object.keys(kvrdAdapter.signalPreviewDeadlines))
            if (Number(kvrdAdapter.signalPreviewDeadlines[key]) <= now)
                ++due
        for (var key2 of Object.keys(kvrdAdapter.spectrumPreviewDeadlines))
            if (Number(kvrdAdapter.spectrumPreviewDeadlines[key2]) <= now)
                ++due
        return due
    }

    function summaries() {
        var exceeded = 0
        for (var i = 0; i < summaryRows.length; ++i) {
            if (resultAdapter.normalizeSummary(summaryRows[i], "P0").hasExceedance)
                ++exceeded
        }
        return summaryRows.length
    }
    // The records controller's summaries of the rows, as a build without
    // ready summaries makes them.
    function recordSummaries() {
        var exceeded = 0
        for (var i = 0; i < summaryRows.length; ++i) {
            if (records.summaryOf(summaryRows[i], i, "P0").hasExceedance)
                ++exceeded
        }
        return summaryRows.length
    }
    // The same from a read's summary lists for rows (converted from JSON as a
    // reply is): paired with their rows, then each row's record.
    function readyBuild(rows, lists) {
        var request = { text: "options" }
        var paired = records.readySummariesOf(rows, lists, request)
        var ready = []
        for (var r = 0; r < rows.length; ++r)
            ready.push(records.readyEntry(paired, r, rows[r]))
        return { ready: ready, readyText: request.text, readyNames: records.listOf(ResultSummaryTools.summaryFieldNames) }
    }
    function readySummaries(rows, lists) {
        var build = readyBuild(rows, lists)
        var exceeded = 0
        for (var i = 0; i < rows.length; ++i) {
            if (records.summaryOf(rows[i], i, "P0", build).hasExceedance)
                ++exceeded
        }
        return rows.length
    }
    // How many rows take their ready summary.
    function readyTaken(rows, lists) {
        var build = readyBuild(rows, lists)
        var taken = 0
        for (var i = 0; i < rows.length; ++i) {
            if (records.readySummaryOf(rows[i], i, build) !== null)
                ++taken
        }
        return taken
    }
    function summariesFloor() {
        var total = 0
        for (var i = 0; i < summaryRows.length; ++i)
            total += JSON.parse(summaryRows[i].resultJSON).results.rms
        return summaryRows.length
    }

    function normalizeSpectrum() {
        var record = resultAdapter.normalize(spectrumRow, "P0", true, false)
        return record.plotTitle === "Monitoring spectrum" ? record.spectrumPoints.length : -1
    }
    function normalizeSpectrumFloor() {
        var specs = spectrumRow.debugJSON.specs
        var count = 0
        for (var plot of spectrumRow.debugJSON.plots) {
            var y = plot.series[0].y
            var points = []
            for (var i = 0; i < y.length; ++i)
                points.push({ x: i * 0.5, y: y[i] })
            for (var spec of specs) {
                var data = spec.spec.data
                if (data.length !== points.length)
                    continue
                for (var k = 0; k < points.length && points[k].y === data[k]; ++k) {}
            }
            count = points.length
        }
        return count
    }

    function preparePlots() {
        var descriptors = resultAdapter.plotDescriptors(plotRow)
        var points = 0
        for (var i = 0; i < descriptors.length; ++i) {
            var plot = resultAdapter.preparePlot(descriptors[i])
            for (var line of plot.series)
                points += line.points.length
        }
        return points
    }
    function preparePlotsFloor() {
        var points = 0
        for (var plot of plotRow.debugJSON.plots) {
            for (var line of plot.series) {
                var out = []
                for (var i = 0; i < line.y.length; ++i)
                    out.push({ x: i * 0.5, y: line.y[i] })
                points += out.length
            }
        }
        return points
    }

    function harmonics() { return parser.calculatedHarmonics(harmonicTools).length }
    function harmonicsFloor() {
        var out = []
        for (var row of harmonicTools.harms.rows)
            for (var h of row.harms) {
                out.push(h.freq)
                for (var s of h.modulatings.harms)
                    out.push(s.freq)
            }
        return out.length
    }
}
)";

// One instance serves the adapter benchmarks, so a floor and the function measured against it read
// the very same script arrays and objects.
struct Bench : QmlBenchHost
{
    Bench() : QmlBenchHost(benchQml, "Adapters.qml")
    {
        // setUp returns the length of the result text. It has 42 info entries of roughly 45
        // characters each and a short head, so about 2000, and being plain ASCII its characters
        // are its bytes. The limits catch a changed fixture that would no longer fit the "about 2
        // KB" the ratios are described with. An answer that is no number converts to 0 and stops
        // the run here too.
        const int bytes = call("setUp").toInt();
        if (bytes < 1800 || bytes > 2600)
            qFatal("bench component: a result text of %d bytes, about 2 KB expected", bytes);
    }
};

// Made after the application and destroyed before it.
std::unique_ptr<Bench> g_bench;

// The component is built on first use, not during static initialization, since its QML engine
// needs the application to exist. The benchmarks fetch it before they take their start time, so
// the cost of loading and of setUp stays out of the figures. There is no lock around the check,
// which fits benchmarks that are registered without threads.
Bench& bench()
{
    if (!g_bench)
        g_bench = std::make_unique<Bench>();
    return *g_bench;
}

// The explorer's live measurement source over a scheme of 200 point
// placements on 8 devices (three channels each, one without a live input),
// with a connected device, its live channel units and two recording trend
// series. One tick is what a change of the points' shown metrics sets off:
// the scheme rows, the ports by device, the connected device's metrics per
// port (handed on to the recorder when they changed) and the wanted device.
// The floor is plain JS in the same engine, not C++: the selection is JS over
// JS records, so a bare JS pass over the same placements building the same
// rows and maps is what a hand-written selection would cost, and the ratio
// shows what the bindings, the property reads and the helpers add; a C++
// floor would mostly time the engine against compiled code. The floor walks
// its lists by index: for-of loops cost several times more in this engine.
constexpr char livePlotQml[] = R"(
import QtQml
import Kvrd.Vovezero
QtObject {
    id: root
    property int sent: 0
    // How often the selection's rows and port maps were built.
    property int rowBuilds: 0
    property int portBuilds: 0
    property Connections builds: Connections {
        target: root.selection
        function onSchemeRowsChanged() { ++root.rowBuilds }
        function onSchemePortsByDeviceChanged() { ++root.portBuilds }
    }
    // The recorder controller's members that the selection reads and calls.
    property QtObject recorder: QtObject {
        property string connectionDeviceUuid: "dev3"
        property var availableChannels: []
        property var mnemonicMetricNames: ({})
        property string errorMessage: ""
        function setMnemonicMetrics(metricsByPort) { ++root.sent }
        function setLiveSpectrumChannels(device, ports) {}
        function connectPointDevice(uuid) { return true }
        function releasePointDevice() {}
    }
    property QtObject session: QtObject {
        property var recorder: root.recorder
        property var visibleMnemonicMetrics: ({})
    }
    property QtObject route: QtObject { property var nodeAppearances: ({}) }
    property QtObject trends: QtObject {
        property var series: []
        property bool liveMode: false
        property var current: null
    }
    property QtObject schemeNode: QtObject { property var scheme3DPointPlacements: [] }
    property LivePlotSelection selection: LivePlotSelection {
        session: root.session
        routeView: root.route
        trendSource: root.trends
        hasScheme: true
        schemeNode: root.schemeNode
        schemeShown: true
    }
    // Two metric maps that differ on some points of every device, and an
    // equal copy of the first.
    property var metricsA: ({})
    property var metricsB: ({})
    property var metricsA2: ({})

    function setUp() {
        const looks = {}, a = {}, b = {}, a2 = {}, placements = []
        for (let i = 0; i < 200; ++i) {
            const key = "Point-" + String(i).padStart(4, "0") + "-A1B2"
            const base = 2 * (Math.floor(i / 8) % 4)
            looks[key.toLowerCase()] = {
                nodeType: 2, deviceUuid: "dev" + (i % 8), deviceAlias: "", deviceName: "Прибор " + (i % 8),
                deviceMobile: false,
                previewChannels: [{ index: 0, port: base, name: "X", unit: "mm/s" },
                                  { index: 1, port: base + 1, name: "Y", unit: "g" },
                                  { index: 2, port: -1, name: "Тахо", unit: "" }]
            }
            const metrics = i % 3 === 0 ? ["rms", "peak", "crest", "kurtosis"] : ["rms", "peak", "crest"]
            a[key.toLowerCase()] = metrics
            a2[key.toLowerCase()] = metrics.slice()
            b[key.toLowerCase()] = i % 5 === 3 ? metrics.concat(["frequency"]) : metrics
            placements.push({ nodeKey: "{" + key + "}", label: i % 5 === 0 ? "" : "Точка " + i, x: i, y: 0, z: 0 })
        }
        const channels = []
        for (let p = 0; p < 8; ++p)
            channels.push({ port: p, unit: p % 2 ? "m/s²" : "mm/s" })
        recorder.availableChannels = channels
        metricsA = a
        metricsB = b
        metricsA2 = a2
        session.visibleMnemonicMetrics = a
        route.nodeAppearances = looks
        trends.series = [{ device: "dev3", port: 0, metrics: ["rms", "velocity"], recording: true },
                         { device: "dev5", port: 2, metrics: ["peak"], recording: true },
                         { device: "dev3", port: 1, metrics: ["peak"], recording: false }]
        schemeNode.scheme3DPointPlacements = placements
        return tickFigure()
    }

    // Rows, devices, ports of the connected device and the wanted device,
    // in one figure: 400 rows, 8 devices, 8 ports, "dev3".
    function tickFigure() {
        return selection.schemeRows.length + "/" + Object.keys(selection.schemePortsByDevice).length + "/"
                + Object.keys(selection.metricsByPort).length + "/" + selection.requestedDevice
    }

    // Arg: the tick's number; changed: whether the metrics alternate between
    // two different maps or between two equal ones.
    function tick(k, changed) {
        session.visibleMnemonicMetrics = k % 2 ? (changed ? metricsB : metricsA2) : metricsA
        return selection.schemeRows.length + selection.metricsByPort["0"].length + selection.requestedDevice.length
    }

    function tickFloor(k, changed) {
        const pass = floorPass(k % 2 ? (changed ? metricsB : metricsA2) : metricsA)
        return pass.rows.length + pass.byPort["0"].length + pass.wanted.length
    }

    // The selection's rows and maps equal the floor's, over the second map.
    function floorMatches() {
        session.visibleMnemonicMetrics = metricsB
        const pass = floorPass(metricsB)
        const same = JSON.stringify(pass.rows) === JSON.stringify(selection.schemeRows)
                && JSON.stringify(pass.ports) === JSON.stringify(selection.schemePortsByDevice)
                && JSON.stringify(pass.byPort) === JSON.stringify(selection.metricsByPort)
                && pass.wanted === selection.requestedDevice
        session.visibleMnemonicMetrics = metricsA
        return same
    }

    function floorPass(visible) {
        const looks = route.nodeAppearances
        const placements = schemeNode.scheme3DPointPlacements
        const connected = recorder.connectionDeviceUuid
        const units = {}
        const live = recorder.availableChannels
        for (let i = 0; i < live.length; ++i)
            units[String(live[i].port)] = live[i].unit
        const rows = []
        for (let i = 0; i < placements.length; ++i) {
            const placement = placements[i]
            const key = String(placement.nodeKey).replace(/[{}]/g, "").toLowerCase()
            const look = looks[key]
            if (!look || !look.deviceUuid || look.deviceMobile)
                continue
            const metrics = visible[key] || []
            const label = placement.label ? placement.label : key
            const channels = look.previewChannels
            for (let c = 0; c < channels.length; ++c) {
                const channel = channels[c]
                if (channel.port < 0)
                    continue
                const unit = look.deviceUuid === connected && units[channel.port] ? units[channel.port] : channel.unit
                rows.push({ key: key, label: label, channel: channel.name, unit: unit, port: channel.port,
                            device: look.deviceUuid, metrics: metrics.slice() })
            }
        }
        const ports = {}
        const add = (device, port, metrics) => {
            const byPort = ports[device] || (ports[device] = {})
            const list = byPort[port] || (byPort[port] = [])
            for (let m = 0; m < metrics.length; ++m)
                if (list.indexOf(metrics[m]) < 0)
                    list.push(metrics[m])
        }
        for (let r = 0; r < rows.length; ++r)
            add(rows[r].device, rows[r].port, rows[r].metrics)
        const series = trends.series
        for (let s = 0; s < series.length; ++s)
            if (series[s].recording)
                add(series[s].device, series[s].port, series[s].metrics)
        const byPort = ports[connected] || {}
        const devices = Object.keys(ports)
        const wanted = devices.length === 1 ? devices[0] : ports[connected] ? connected : ""
        return { rows: rows, ports: ports, byPort: byPort, wanted: wanted }
    }
}
)";

// This component is separate from Bench, so a run filtered to the live plot does not build the
// large adapter fixtures, and the other way round.
struct LivePlotBench : QmlBenchHost
{
    LivePlotBench() : QmlBenchHost(livePlotQml, "LivePlot.qml")
    {
        // Each of the 200 placements has two channels with a port and one with port -1, which
        // gives 400 rows. The device number is i % 8, so there are 8 devices. Points of dev3 are
        // 3, 11, 19, 27 and so on, whose base port runs through 0, 2, 4 and 6; with the port after
        // each, that makes ports 0 to 7. As dev3 is connected and has ports, it is also the wanted
        // device.
        const QString figure = call("setUp").toString();
        if (figure != QLatin1String("400/8/8/dev3"))
            qFatal("bench component: rows/devices/ports/wanted %s, 400/8/8/dev3 expected",
                   qPrintable(figure));
        // A ratio means little unless both sides build the same result, so the rows and maps are
        // compared once as JSON text. That makes the order of rows, metrics and object keys count
        // as well as the values: a change to the order in floorPass can fail here. The check runs
        // on metricsB and puts metricsA back afterwards.
        if (!call("floorMatches").toBool())
            qFatal("bench component: the floor's rows and maps are not the selection's");
    }
};

// Made after the application and destroyed before it.
std::unique_ptr<LivePlotBench> g_livePlot;

// Same lazy creation as bench(). The first call also pays for the comparison with the floor, so it
// too has to happen before the timing starts.
LivePlotBench& livePlot()
{
    if (!g_livePlot)
        g_livePlot = std::make_unique<LivePlotBench>();
    return *g_livePlot;
}

// These names do three jobs: they are the keys of the script's `forms` map, the keys of the floor
// times and the labels in the report. A renamed or added form therefore has to change in setUp as
// well, and the position in this array is the benchmark's argument.
const char* const forms[] = {"list", "pairs", "records", "parallel"};

// This shows the pattern of the pairs below. The floor stores its time in g_floorNs under a key,
// and the measured benchmark passes the same key to setRatio. Google Benchmark runs benchmarks in
// the order of registration, so the floor has to be registered first. A filter that leaves out the
// floor also leaves its key without a time.
void BM_parse_floor(benchmark::State& state)
{
    Bench& b = bench();
    // The clock is read directly before the loop, so nsPerIteration covers the loop and not the
    // lookup of the component.
    const auto t0 = std::chrono::steady_clock::now();
    // Both sides of a pair go through call(), so the cost of entering the script engine sits in
    // the floor as well as in the measured time. For short functions this pulls the ratio towards
    // 1.
    for (auto _ : state)
        benchmark::DoNotOptimize(b.call("parseFloor"));
    // The library may run the function several times while it looks for a suitable iteration
    // count. Each run overwrites the entry, so the last one stands.
    g_floorNs["state"] = nsPerIteration(t0, state);
}
// Real time makes the library judge the run length by the wall clock, the same kind of time that
// the steady clock measures above. The unit affects only the printed figures.
BENCHMARK(BM_parse_floor)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The row holds its results as text and brings three definitions. Its rms of 2.5 lies between bc 2
// and cd 3, its peak of 7.25 between bc 6 and cd 8, and its crest of 2.9 stays below its lowest
// limit, bc 3. The addresses name the innermost key first: ["rms", "results"] stands for
// results.rms in the text.
void BM_result_state(benchmark::State& state)
{
    Bench& b = bench();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.call("resultState"));
    setRatio(state, "state", nsPerIteration(t0, state));
}
BENCHMARK(BM_result_state)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The results here are objects and not text, so no JSON is parsed in the floor. The 100 values
// repeat 0.5 to 1.4 in steps of 0.1. Those from 1.1 up pass the first limit and none reaches the
// second, so the worst level the floor finds is 1.
void BM_scan_point_floor(benchmark::State& state)
{
    Bench& b = bench();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.call("scanPointFloor"));
    g_floorNs["scan point"] = nsPerIteration(t0, state);
}
BENCHMARK(BM_scan_point_floor)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The 100 results of one point, as the route scan reads them.
void BM_scan_point_states(benchmark::State& state)
{
    // scanStates has a local rule for the tag "T" with the limits 1, 2 and 3, the same numbers the
    // floor compares with. The script keeps the highest priority among the states that are known,
    // so both sides make one pass with one running maximum and differ in how a value gets its
    // level.
    Bench& b = bench();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.call("scanPointStates"));
    setRatio(state, "scan point", nsPerIteration(t0, state));
}
BENCHMARK(BM_scan_point_states)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Arg: 0 list, 1 pairs, 2 records, 3 parallel lists.
void BM_points_floor(benchmark::State& state)
{
    Bench& b = bench();
    // The name is converted once, outside the loop, so the timing does not include building the
    // string.
    const QString form = QString::fromLatin1(forms[state.range(0)]);
    // SkipWithError does not leave the function. It marks the run as failed, and the loop below
    // then makes no iterations.
    if (b.call("pointsFloor", form).toInt() != 65536)
        state.SkipWithError("the floor made fewer points than values");
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.call("pointsFloor", form));
    g_floorNs[forms[state.range(0)]] = nsPerIteration(t0, state);
    // Without the label the report would show only the argument's number, not the form it stands
    // for.
    state.SetLabel(forms[state.range(0)]);
}
// DenseRange includes both ends, so this gives one run for each entry of `forms`. The four floors
// run before the first BM_normalize_series, which needs them. A new form needs a wider range here
// and there.
BENCHMARK(BM_points_floor)->DenseRange(0, 3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The script passes a step of 1 and a start of 0. They matter for the plain list, where the value
// at index 3 belongs to x = 3; in the other forms the data carries its own x, and the same value
// has x = 1.5. The floor follows the same rule for each form.
void BM_normalize_series(benchmark::State& state)
{
    Bench& b = bench();
    const QString form = QString::fromLatin1(forms[state.range(0)]);
    // A series that was thinned out or lost values would look fast for the wrong reason, so the
    // count is checked before the timing.
    if (b.call("normalize", form).toInt() != 65536)
        state.SkipWithError("not every value became a point");
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.call("normalize", form));
    setRatio(state, forms[state.range(0)], nsPerIteration(t0, state));
    state.SetLabel(forms[state.range(0)]);
}
BENCHMARK(BM_normalize_series)->DenseRange(0, 3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The floor copies 600 numbers: 20 rows of 10 harmonics, each with its own frequency and two
// sidebands 3 below and above it. The first harmonic of the first row is 10, with sidebands at 7
// and 13.
void BM_harmonics_floor(benchmark::State& state)
{
    Bench& b = bench();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.call("harmonicsFloor"));
    g_floorNs["harmonics"] = nsPerIteration(t0, state);
}
BENCHMARK(BM_harmonics_floor)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_calculated_harmonics(benchmark::State& state)
{
    // The adapter gets the same harmonicTools object as the floor, with its nested rows, harmonics
    // and sidebands; nothing is copied or flattened for it first.
    Bench& b = bench();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.call("harmonics"));
    setRatio(state, "harmonics", nsPerIteration(t0, state));
}
BENCHMARK(BM_calculated_harmonics)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The beginning of a name decides which adapter function is called: names that start with "signal"
// go to signalPreviewPoints and the others to spectrumPreviewPoints. Each name must also be a key
// of the script's `previews`. The order is the one the argument comment below describes.
const char* const previewForms[] = {"signal0", "signal1", "signal2", "spectrum0", "spectrum1", "spectrum2"};

// Arg: signal points, samples with a rate, samples with a duration; spectrum
// points, frequency and amplitude lists, amplitudes with a step.
void BM_preview_floor(benchmark::State& state)
{
    // The floor chooses its loop by the fields a preview has: points first, then frequencies, then
    // bare samples or amplitudes. In the last case it uses a fixed step of 0.5 for x, whatever the
    // preview's rate or duration, because it stands for the cost of making the points and not for
    // their positions.
    Bench& b = bench();
    const QString form = QString::fromLatin1(previewForms[state.range(0)]);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.call("previewFloor", form));
    g_floorNs[previewForms[state.range(0)]] = nsPerIteration(t0, state);
    state.SetLabel(previewForms[state.range(0)]);
}
BENCHMARK(BM_preview_floor)->DenseRange(0, 5)->UseRealTime()->Unit(benchmark::kMillisecond);

// The three signal forms describe the same curve. A rate of 1000 puts samples 0.001 apart, and a
// duration of 8.191 is 8191 such steps, the distance from the first to the last of 8192 samples.
// What differs between the runs is how x has to be found.
void BM_preview_points(benchmark::State& state)
{
    Bench& b = bench();
    const QString form = QString::fromLatin1(previewForms[state.range(0)]);
    // The previews hold 8192 values in each form, so another count means that the adapter dropped
    // or thinned some and the floor is no longer comparable.
    if (b.call("previewPoints", form).toInt() != 8192)
        state.SkipWithError("not every value became a point");
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.call("previewPoints", form));
    setRatio(state, previewForms[state.range(0)], nsPerIteration(t0, state));
    state.SetLabel(previewForms[state.range(0)]);
}
BENCHMARK(BM_preview_points)->DenseRange(0, 5)->UseRealTime()->Unit(benchmark::kMillisecond);

// The floor walks the tree with a stack of its own. It pushes children from last to first, so they
// come off in their natural order and the rows appear parent before child. A key is the path of
// uuids: the first point of the first group gets "/root/g0/g0p0" at depth 2.
void BM_route_floor(benchmark::State& state)
{
    Bench& b = bench();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.call("routeFloor"));
    g_floorNs["route"] = nsPerIteration(t0, state);
}
BENCHMARK(BM_route_floor)->UseRealTime()->Unit(benchmark::kMillisecond);

// The resolver passed to build returns "normal" for each node, so almost no time goes into it and
// the figure shows the adapter's own work.
void BM_route_build(benchmark::State& state)
{
    Bench& b = bench();
    // The tree has exactly 5000 nodes: the root, 49 groups that count 100 nodes each with their 99
    // points, and a last group that counts 99 with its 98 points. One row per node is expected,
    // the root included.
    if (b.call("routeBuild").toInt() != 5000)
        state.SkipWithError("the route has not 5000 rows");
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.call("routeBuild"));
    setRatio(state, "route", nsPerIteration(t0, state));
}
BENCHMARK(BM_route_build)->UseRealTime()->Unit(benchmark::kMillisecond);

// The floor reads the clock once and then compares 1000 deadlines, 500 in the signal map and 500
// in the spectrum map, without removing any.
void BM_expire_floor(benchmark::State& state)
{
    Bench& b = bench();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.call("expireFloor"));
    g_floorNs["expire"] = nsPerIteration(t0, state);
}
BENCHMARK(BM_expire_floor)->UseRealTime()->Unit(benchmark::kMicrosecond);

// 1000 outstanding requests, none due: the walk the 500 ms check makes.
void BM_expire_preview_requests(benchmark::State& state)
{
    Bench& b = bench();
    // The script answers with the number of signal deadlines left, which is half of the registered
    // requests. setUp registers them with a timeout of 3600000 ms, one hour, so during a normal
    // run they stay and each iteration meets the same maps. A much shorter timeout would let them
    // run out, and later iterations would walk empty maps.
    if (b.call("expire").toInt() != 500)
        state.SkipWithError("the outstanding requests were not kept");
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.call("expire"));
    setRatio(state, "expire", nsPerIteration(t0, state));
}
BENCHMARK(BM_expire_preview_requests)->UseRealTime()->Unit(benchmark::kMicrosecond);

// One iteration parses 5000 texts of about 2 KB, some 10 MB in total. The rows share one string,
// but each JSON.parse call works through it again. The time is stored once and serves as the
// common floor of the five summary benchmarks below, so their ratios can be compared with each
// other.
void BM_summaries_floor(benchmark::State& state)
{
    Bench& b = bench();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.call("summariesFloor"));
    g_floorNs["summaries"] = nsPerIteration(t0, state);
}
BENCHMARK(BM_summaries_floor)->UseRealTime()->Unit(benchmark::kMillisecond);

// 5000 rows, more than the 64 rows the parse cache keeps: every text is parsed.
void BM_normalize_summaries(benchmark::State& state)
{
    // The script reads hasExceedance from each summary, so the result is used and not merely
    // created.
    Bench& b = bench();
    if (b.call("summaries").toInt() != 5000)
        state.SkipWithError("not every row was summarised");
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.call("summaries"));
    setRatio(state, "summaries", nsPerIteration(t0, state));
}
BENCHMARK(BM_normalize_summaries)->UseRealTime()->Unit(benchmark::kMillisecond);

// summaryOf is called here without its fourth argument, the build with ready summaries.
// BM_records_summaries_ready passes that argument, so the two figures show what the ready lists
// save the script.
void BM_records_summaries_script(benchmark::State& state)
{
    Bench& b = bench();
    if (b.call("recordSummaries").toInt() != 5000)
        state.SkipWithError("not every row was summarised");
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.call("recordSummaries"));
    setRatio(state, "summaries", nsPerIteration(t0, state));
}
BENCHMARK(BM_records_summaries_script)->UseRealTime()->Unit(benchmark::kMillisecond);

// The rows as a records read holds them (JSON) and the builder that the
// read's options make.
struct PoolSummaries
{
    // The rows are a JSON copy, so the C++ builder works on them without touching the script
    // engine. Their resultJSON is still a string, which means that the builder has the text to
    // parse, as the floor does.
    QJsonArray rows;
    // Default-constructed at first; poolSummaries replaces it with one made from the adapter's
    // options before it is used.
    vovezero::ResultSummaryBuilder builder;
};

// Both the rows and the options come out of the running component, so the C++ builder gets the
// same input and settings as the script path it is compared with.
PoolSummaries poolSummaries(Bench& b)
{
    QQmlEngine* engine = &b.engine;
    // This has to come before newQObject. An object without a parent would otherwise pass to the
    // script engine, whose garbage collector could then delete the root that the host still holds
    // and deletes itself.
    QQmlEngine::setObjectOwnership(b.root.get(), QQmlEngine::CppOwnership);
    const QJSValue root = engine->newQObject(b.root.get());
    PoolSummaries made;
    made.rows = engine->fromScriptValue<QJsonArray>(root.property(QStringLiteral("summaryRows")));
    QJSValue adapter = root.property(QStringLiteral("resultAdapter"));
    // summaryOptions is a method of the adapter, so it is called with the adapter as its `this`
    // object. The returned script object is turned into JSON for the builder.
    const QJSValue options = adapter.property(QStringLiteral("summaryOptions")).callWithInstance(adapter);
    made.builder = vovezero::ResultSummaryBuilder(engine->fromScriptValue<QJsonObject>(options));
    return made;
}

// The answer at an index belongs to the row at the same index, and the script later pairs the two
// by that position.
QJsonArray buildSummaries(const PoolSummaries& pool)
{
    QJsonArray lists;
    const QJsonValue pointName(QStringLiteral("P0"));
    for (const QJsonValue& row : pool.rows) {
        const vovezero::ResultSummaryBuilder::Answer answer = pool.builder.build(row, pointName);
        // A row that the builder did not summarise gets a JSON null as a placeholder and is not
        // left out. If row 2 failed, lists[2] would be null and lists[3] would still belong to row
        // 3; without the placeholder each later row would take its neighbour's summary.
        lists.append(answer.outcome == vovezero::ResultSummaryBuilder::Outcome::Built
                         ? QJsonValue(answer.summary.toList())
                         : QJsonValue());
    }
    return lists;
}

// The pool's share: every row summarised in C++ (its result text parsed).
void BM_summaries_pool(benchmark::State& state)
{
    Bench& b = bench();
    // Converting 5000 rows out of the script engine is preparation and happens before the clock
    // starts.
    const PoolSummaries pool = poolSummaries(b);
    const QJsonArray lists = buildSummaries(pool);
    // The null placeholders of buildSummaries show up here as values that are no array. One of
    // them is enough to fail the run, since a skipped row would cost less than the floor's full
    // parse.
    for (const QJsonValue& list : lists) {
        if (!list.isArray()) {
            state.SkipWithError("a row was not summarised in C++");
            break;
        }
    }
    // buildSummaries takes the rows one after another on the calling thread; no thread pool is
    // involved. The figure is therefore the amount of work for the whole read and includes
    // collecting the lists in one JSON array.
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(buildSummaries(pool));
    setRatio(state, "summaries", nsPerIteration(t0, state));
}
BENCHMARK(BM_summaries_pool)->UseRealTime()->Unit(benchmark::kMillisecond);

// The GUI thread's share: the reply's summary lists converted to script (as
// the reply's delivery does), kept by row, and each row's record.
void BM_records_summaries_ready(benchmark::State& state)
{
    Bench& b = bench();
    const PoolSummaries pool = poolSummaries(b);
    const QJsonArray lists = buildSummaries(pool);
    // The rows are converted once and reused, so their conversion is not part of the figure. The
    // lists are converted anew in each iteration, because that is a cost the ready summaries bring
    // with them.
    const QJSValue rows = b.engine.toScriptValue(pool.rows);
    // A row whose ready summary is not accepted answers null and is not counted. This has to be
    // checked apart from the timing: readySummaries returns the number of rows whether or not
    // their ready summaries were used.
    if (b.call("readyTaken", rows, b.engine.toScriptValue(lists)).toInt() != 5000)
        state.SkipWithError("not every row took its ready summary");
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.call("readySummaries", rows, b.engine.toScriptValue(lists)));
    // Added to the ratio of BM_summaries_pool, this gives the whole cost of the ready path against
    // the same floor. Only this part falls on the GUI thread.
    setRatio(state, "summaries", nsPerIteration(t0, state));
}
BENCHMARK(BM_records_summaries_ready)->UseRealTime()->Unit(benchmark::kMillisecond);

// Of that share, the lists' conversion, their pairing with the rows and each
// row's record without the rest of the row's summary (its record time's
// timestamp, its index).
void BM_records_summaries_ready_records(benchmark::State& state)
{
    // readyTaken and readySummaries start with the same readyBuild and then differ in the call
    // they make for each row. The distance between this figure and the one of
    // BM_records_summaries_ready is thus the price of the rest of summaryOf.
    Bench& b = bench();
    const PoolSummaries pool = poolSummaries(b);
    const QJsonArray lists = buildSummaries(pool);
    // The preparation is the same as in BM_records_summaries_ready, with the rows converted ahead
    // and the lists within the loop, so that the two times can be subtracted.
    const QJSValue rows = b.engine.toScriptValue(pool.rows);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.call("readyTaken", rows, b.engine.toScriptValue(lists)));
    setRatio(state, "summaries", nsPerIteration(t0, state));
}
BENCHMARK(BM_records_summaries_ready_records)->UseRealTime()->Unit(benchmark::kMillisecond);

// The floor builds 8192 points for each of two plots and compares them with the saved spectra of
// equal length. The first saved spectrum has 4096 values and is passed over. Of the other two, one
// equals the plot and is compared to its end, while the other differs at the first value, 0
// against 1. One pass therefore makes two full comparisons.
void BM_script_spectrum_floor(benchmark::State& state)
{
    Bench& b = bench();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.call("normalizeSpectrumFloor"));
    g_floorNs["script spectrum"] = nsPerIteration(t0, state);
}
BENCHMARK(BM_script_spectrum_floor)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_normalize_script_spectrum(benchmark::State& state)
{
    Bench& b = bench();
    // The script returns -1 unless the plot titled "Monitoring spectrum", the second of the two,
    // was chosen. The single number thus checks the choice of the plot as well as its 8192 points.
    if (b.call("normalizeSpectrum").toInt() != 8192)
        state.SkipWithError("the monitoring plot is not the record's spectrum");
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.call("normalizeSpectrum"));
    setRatio(state, "script spectrum", nsPerIteration(t0, state));
}
BENCHMARK(BM_normalize_script_spectrum)->UseRealTime()->Unit(benchmark::kMillisecond);

// A pass makes 51200 points, with x counted in steps of 0.5 as each stored line states in its own
// x field.
void BM_plots_floor(benchmark::State& state)
{
    Bench& b = bench();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.call("preparePlotsFloor"));
    g_floorNs["plots"] = nsPerIteration(t0, state);
}
BENCHMARK(BM_plots_floor)->UseRealTime()->Unit(benchmark::kMillisecond);

// New descriptors on every call, so each plot is prepared again.
void BM_plot_descriptors_and_prepare(benchmark::State& state)
{
    Bench& b = bench();
    // The product is 20 plots of 5 lines with 512 points each, 51200 in total. A smaller sum means
    // that a line was dropped or thinned out.
    if (b.call("preparePlots").toInt() != 20 * 5 * 512)
        state.SkipWithError("not every line was prepared");
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.call("preparePlots"));
    setRatio(state, "plots", nsPerIteration(t0, state));
}
BENCHMARK(BM_plot_descriptors_and_prepare)->UseRealTime()->Unit(benchmark::kMillisecond);

// The texts are the floor keys as well as the labels, and the position is the argument: 0 for
// equal metrics, 1 for changed ones.
const char* const tickKinds[] = {"equal metrics", "changed metrics"};

// Arg: 0 the metrics alternate between two equal maps, 1 between two maps
// that differ on some points of every device.
void BM_live_plot_tick_floor(benchmark::State& state)
{
    LivePlotBench& b = livePlot();
    // With equal metrics the two maps have the same contents but are separate objects with
    // separate lists. Assigning the other one is still a change of the property, so the selection
    // has to find out for itself that nothing differs.
    const bool changed = state.range(0) == 1;
    int k = 0;
    // The counter goes up with each call, so even ticks use the first map and odd ticks the
    // second. The floor gets its map as an argument and does not assign it to the session, so the
    // selection's bindings stay idle while the floor is timed.
    g_floorNs[tickKinds[state.range(0)]] = timed(state, [&] { return b.call("tickFloor", k++, changed); });
    state.SetLabel(tickKinds[state.range(0)]);
}
BENCHMARK(BM_live_plot_tick_floor)->DenseRange(0, 1)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The figure each tick answers is the floor's. Per tick: sends_per_tick
// counts the metric maps handed to the recorder (1 when they changed, else
// 0), row_builds and port_builds how often the rows and the ports by device
// were built (1 each; more is a needless rebuild).
void BM_live_plot_tick(benchmark::State& state)
{
    LivePlotBench& b = livePlot();
    const bool changed = state.range(0) == 1;
    // Two passes cover both maps. The figure is 400 rows plus the number of metrics on port 0 plus
    // the 4 letters of "dev3". With the first map port 0 has rms, peak, crest, kurtosis and, from
    // the recording trend, velocity, which makes 409. The changed map adds frequency there and
    // makes 410. The second map stays in place afterwards, so the first timed tick is a switch as
    // well.
    for (int i = 0; i < 2; ++i) {
        if (b.call("tick", i, changed) != b.call("tickFloor", i, changed))
            state.SkipWithError("the tick's figure is not the floor's");
    }
    // These are properties of the script's root object. Each one belongs to the counter at the
    // same index in `counters` below, so the two arrays must keep the same order.
    const char* const figures[] = {"sent", "rowBuilds", "portBuilds"};
    // The script's counts go on growing from setUp through the check above and through earlier
    // runs. They are noted here, after the check, so that only the timed ticks enter the
    // difference.
    int before[3];
    for (int i = 0; i < 3; ++i)
        before[i] = b.root->property(figures[i]).toInt();
    int k = 0;
    // The counts and state.iterations() are read after this call, when the loop has finished and
    // both cover the same ticks.
    const double ns = timed(state, [&] { return b.call("tick", k++, changed); });
    setRatio(state, tickKinds[state.range(0)], ns);
    const char* const counters[] = {"sends_per_tick", "row_builds", "port_builds"};
    // The growth is divided by the number of ticks: 1000 ticks with 1000 sends give 1, and a value
    // of 2 for the rows would mean that each tick built them twice.
    for (int i = 0; i < 3; ++i)
        state.counters[counters[i]] =
            double(b.root->property(figures[i]).toInt() - before[i]) / double(state.iterations());
    state.SetLabel(tickKinds[state.range(0)]);
}
// Both floors run before the first of these, because they were registered earlier and with the
// same range.
BENCHMARK(BM_live_plot_tick)->DenseRange(0, 1)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The selection's oscilloscope window draws with the chart types.
    vovezero::charts::registerChartTypes();
    // The callback destroys the two components while the application still exists. Left to the end
    // of the program, these globals would be destroyed after main has returned, and their engines
    // would outlive the application.
    return runQmlBenchmarks(argc, argv, [] {
        // A benchmark filter can leave one or both components unmade; reset on an empty pointer
        // does nothing, so no check is needed. The two do not refer to each other, so their order
        // is free.
        g_livePlot.reset();
        g_bench.reset();
    });
}
