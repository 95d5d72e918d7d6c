import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The cascade display: the series it takes from the chart, their ranges, the
// zoom window, the decimation, the coalescing timers, the plot geometry and
// projection, and the painting and labels.
TestCase {
    id: testCase

    name: "SpectrumCascade"
    when: windowShown
    visible: true
    width: 900
    height: 600

    property var controller: null
    property var chart: null
    property var cascade: null

    Component {
        id: controllerComponent
        FakeAnalysisController {}
    }

    Component {
        id: chartComponent
        FakeSpectrumChart {
            width: 800
            height: 420
        }
    }

    Component {
        id: cascadeComponent
        SpectrumCascade {
            anchors.fill: parent
        }
    }

    Component {
        id: lookComponent
        Window {
            property alias content: lookContent
            readonly property int graphicsApi: lookContent.GraphicsInfo.api

            width: 820
            height: 440
            visible: true
            color: Theme.panelColor

            Item {
                id: lookContent

                anchors.fill: parent
            }
        }
    }

    function init() {
        failOnWarning(/.*/)
        kvrdProfiler.enabled = false
        kvrdProfiler.reset()
        Theme.setThemeMode("light")
        controller = createTemporaryObject(controllerComponent, testCase)
        controller.currentRecordKey = "r0"
        controller.selectedRecord = { label: "Запись 0", recordTime: "2024-03-05T10:20:30" }
        chart = createTemporaryObject(chartComponent, testCase, { analysisController: controller })
        cascade = null
    }

    function cleanup() {
        kvrdProfiler.enabled = false
        Theme.setThemeMode("light")
    }

    function line(xs, ys) {
        return xs.map((x, i) => ({ x: x, y: ys === undefined ? 1 : ys[i] }))
    }

    function ramp(n, x0, dx) {
        const points = []
        for (let i = 0; i < n; ++i)
            points.push({ x: x0 + i * dx, y: Math.sin(i / 7) * 10 + 11 })
        return points
    }

    function comparison(key, points, extra) {
        return Object.assign({ key: key, label: "Сравнение " + key, recordTime: "", color: "#cc3300",
                               points: points, visible: true, detached: false }, extra || {})
    }

    // A cascade over the chart's current spectra, after its first rebuild and
    // its first drawing-series build.
    function open(parent) {
        cascade = createTemporaryObject(cascadeComponent, parent || chart, { chart: chart })
        verify(cascade)
        tryVerify(() => cascade.dataRebuildCount > 0)
        tryVerify(() => cascade.viewportBuildCount > 0)
        return cascade
    }

    function keys() {
        return cascade.series.map(entry => entry.key)
    }

    // ---- series ----

    function test_source_filters_data() {
        return [
            { tag: "all", primary: true, extra: {}, expected: ["primary:r0", "comparison:c1"] },
            { tag: "hidden", primary: true, extra: { visible: false }, expected: ["primary:r0"] },
            { tag: "detached", primary: true, extra: { detached: true }, expected: ["primary:r0"] },
            { tag: "one point", primary: true, extra: { points: line([5]) }, expected: ["primary:r0"] },
            { tag: "primary invisible", primary: false, extra: {}, expected: ["comparison:c1"] }
        ]
    }

    function test_source_filters(data) {
        chart.primarySpectrumVisible = data.primary
        chart.chartPoints = line([1, 2, 3])
        chart.comparisonSpectra = [comparison("c1", line([1, 2, 4]), data.extra)]
        open()
        compare(keys(), data.expected)
    }

    // Absent elements, texts and ±Infinity count as points without
    // coordinates: skipped, yet the finite ones still widen the ranges.
    function test_only_primary_drawable_others_widen_ranges() {
        chart.chartPoints = line([10, 20, 30], [1, 2, 3])
        chart.comparisonSpectra = [
            comparison("c1", [null, { x: 500, y: -20 }, undefined, { x: "abc", y: 4 }, { x: Infinity, y: 9 }]),
            comparison("c2", [{ x: 5, y: 40 }, { x: NaN, y: 1 }])
        ]
        open()
        compare(keys(), ["primary:r0"])
        compare(cascade.series[0].label, "1 · Запись 0")
        compare(cascade.minimumFrequency, 5)
        compare(cascade.maximumFrequency, 500)
        const span = 60
        fuzzyCompare(cascade.minimumAmplitude, -20 - 0.03 * span, 1e-9)
        fuzzyCompare(cascade.maximumAmplitude, 40 + 0.05 * span, 1e-9)
        compare(cascade.sampleResolutionX, 10)
        compare(cascade.statisticsCache.length, 3)
        compare(cascade.statisticsCache[1].count, 1)
        verify(cascade.statisticsCache[0].points === chart.chartPoints)
    }

    function test_sorting_and_labels() {
        chart.chartPoints = line([1, 2])
        chart.comparisonSpectra = [
            comparison("old", line([1, 2]), { recordTime: "2024-01-01T00:00:00" }),
            comparison("new", line([1, 2]), { recordTime: "2024-06-01T00:00:00" }),
            comparison("same", line([1, 2]), { recordTime: "2024-06-01T00:00:00", label: "" }),
            comparison("nodate", line([1, 2]), { recordTime: "not a date" }),
            comparison("ranked", line([1, 2]), { recordTime: "2020-01-01T00:00:00" })
        ]
        controller.comparisonOrder = ["ranked", "r0"]
        open()
        compare(keys(), ["comparison:ranked", "primary:r0", "comparison:new", "comparison:same",
                         "comparison:old", "comparison:nodate"])
        compare(cascade.series.map(entry => entry.label),
                ["1 · Сравнение ranked", "2 · Запись 0", "3 · Сравнение new", "4 · Спектр",
                 "5 · Сравнение old", "6 · Сравнение nodate"])
        compare(cascade.series.map(entry => entry.order), [5, 0, 2, 3, 1, 4])
        // A change of the controller's order is rebuilt.
        controller.comparisonOrder = ["nodate"]
        tryVerify(() => cascade.series[0].key === "comparison:nodate")
    }

    function test_selected_key() {
        chart.chartPoints = line([1, 2])
        chart.comparisonSpectra = [comparison("c1", line([1, 2]))]
        open()
        compare(cascade.selectedKey, "primary:r0")
        compare(cascade.selectedSeriesIndex, 0)
        controller.activeMarkerSpectrumKey = "c1"
        compare(cascade.selectedKey, "comparison:c1")
        compare(cascade.selectedSeriesIndex, 1)
        compare(cascade.canvas.activePlane, 1)
        controller.activeMarkerSpectrumKey = "gone"
        compare(cascade.selectedSeriesIndex, -1)
        compare(cascade.canvas.activePlane, 0)
    }

    // ---- ranges ----

    function test_fallback_ranges_data() {
        return [
            { tag: "linear, nothing finite", log: false, points: [{ x: NaN, y: 1 }, null],
              range: [0, 1], amplitude: [-0.03, 1.05] },
            { tag: "linear, one frequency", log: false, points: [{ x: 7, y: 2 }, { x: 7, y: 2 }],
              range: [7, 8], amplitude: [-0.06, 2.1] },
            { tag: "log, non-positive frequencies", log: true, points: line([-3, 0], [2, 1]),
              range: [1, 10], amplitude: [-0.06, 2.1] }
        ]
    }

    function test_fallback_ranges(data) {
        chart.logarithmicXAxis = data.log
        chart.chartPoints = data.points
        open()
        compare(cascade.minimumFrequency, data.range[0])
        compare(cascade.maximumFrequency, data.range[1])
        fuzzyCompare(cascade.minimumAmplitude, data.amplitude[0], 1e-9)
        fuzzyCompare(cascade.maximumAmplitude, data.amplitude[1], 1e-9)
    }

    // Decibels: the range keeps 0 and is padded 3 % below and 5 % above.
    function test_negative_amplitudes_keep_zero() {
        chart.chartPoints = line([1, 2, 3], [-60, -40, -20])
        open()
        fuzzyCompare(cascade.minimumAmplitude, -61.8, 1e-9)
        fuzzyCompare(cascade.maximumAmplitude, 3, 1e-9)
    }

    function test_stored_window_after_rebuild_data() {
        return [
            { tag: "below the range", window: { x0: 1, x1: 5, y0: 0, y1: 1 }, expected: null },
            { tag: "above the amplitudes", window: { x0: 20, x1: 30, y0: 50, y1: 60 }, expected: null },
            // Clamped, and widened to two sample spacings about its centre.
            { tag: "overlapping", window: { x0: 5, x1: 20, y0: -5, y1: 5 },
              expected: { x0: 10, x1: 30, y0: -0.09, y1: 3.15 } }
        ]
    }

    function test_stored_window_after_rebuild(data) {
        chart.chartPoints = line([10, 20, 40], [1, 3, 2])
        chart.cascadeViewport = data.window
        open()
        if (data.expected === null) {
            compare(chart.cascadeViewport, null)
            compare(cascade.viewMinimumFrequency, 10)
            return
        }
        const v = chart.cascadeViewport
        fuzzyCompare(v.x0, data.expected.x0, 1e-9)
        fuzzyCompare(v.x1, data.expected.x1, 1e-9)
        fuzzyCompare(v.y0, data.expected.y0, 1e-9)
        fuzzyCompare(v.y1, data.expected.y1, 1e-9)
    }

    // ---- zoom window ----

    function test_set_viewport_refusals_data() {
        return [
            { tag: "NaN", args: [NaN, 50, 0, 1] },
            { tag: "Infinity", args: [0, Infinity, 0, 1] },
            { tag: "inverted x", args: [50, 40, 0, 1] },
            { tag: "empty y", args: [10, 40, 1, 1] },
            { tag: "text", args: ["a", 40, 0, 1] }
        ]
    }

    function test_set_viewport_refusals(data) {
        chart.chartPoints = line([0, 10, 20, 100])
        open()
        cascade.setViewport(data.args[0], data.args[1], data.args[2], data.args[3])
        compare(chart.cascadeViewport, null)
    }

    function test_set_viewport_without_series_is_ignored() {
        chart.chartPoints = line([1])
        open()
        compare(cascade.series.length, 0)
        cascade.setViewport(0, 1, 0, 1)
        compare(chart.cascadeViewport, null)
    }

    // Narrower than two sample spacings: widened about its centre.
    function test_set_viewport_minimum_span() {
        chart.chartPoints = line([0, 10, 20, 100])
        open()
        cascade.setViewport(49, 51, 0.2, 0.8)
        compare(chart.cascadeViewport.x0, 40)
        compare(chart.cascadeViewport.x1, 60)
        compare(chart.cascadeViewport.y0, 0.2)
        compare(chart.cascadeViewport.y1, 0.8)
        // Near the edge it is shifted inside, its span kept.
        cascade.setViewport(-30, 20, 0, 1)
        compare(chart.cascadeViewport.x0, 0)
        compare(chart.cascadeViewport.x1, 50)
        cascade.resetViewport()
        compare(chart.cascadeViewport, null)
    }

    function test_set_viewport_logarithmic() {
        chart.logarithmicXAxis = true
        chart.chartPoints = line([0, 1, 10, 100, 1000])
        open()
        compare(cascade.minimumFrequency, 1)
        compare(cascade.maximumFrequency, 1000)
        // Below the minimum frequency a window starts there; its log span is kept.
        cascade.setViewport(-5, 100, 0, 1)
        fuzzyCompare(chart.cascadeViewport.x0, 1, 1e-9)
        fuzzyCompare(chart.cascadeViewport.x1, 100, 1e-9)
        // Shifted inside the full range in log coordinates: 10..10000 → 1..1000 keeps three decades.
        cascade.setViewport(100, 100000, 0, 1)
        fuzzyCompare(chart.cascadeViewport.x0, 1, 1e-9)
        fuzzyCompare(chart.cascadeViewport.x1, 1000, 1e-9)
        cascade.setViewport(10, 100, 0, 1)
        fuzzyCompare(cascade.frequencyAtRatio(0.5), Math.sqrt(1000), 1e-9)
    }

    function test_zoom_at_data() {
        return [
            { tag: "one notch in", delta: 120, span: 400 * 0.8 },
            { tag: "limited to eight notches", delta: 1200, span: 400 * Math.pow(0.8, 8) },
            { tag: "tiny positive", delta: 0.5, span: 400 * 0.8 },
            { tag: "tiny negative", delta: -0.5, span: 400 / 0.8 },
            { tag: "out to the full range", delta: -1200, span: 1000 }
        ]
    }

    // The frequency under the pointer keeps its place on the plane.
    function test_zoom_at(data) {
        chart.chartPoints = ramp(1001, 0, 1)
        open()
        cascade.setViewport(200, 600, cascade.minimumAmplitude, cascade.maximumAmplitude)
        const base = cascade.canvas.position(cascade.viewMinimumFrequency, cascade.viewMinimumAmplitude, 0)
        const pixelX = base.x + 0.25 * cascade.canvas.graphWidth
        cascade.zoomAt(pixelX, 10, data.delta)
        const v = chart.cascadeViewport
        fuzzyCompare(v.x1 - v.x0, data.span, 1e-6)
        if (data.span < 1000)
            fuzzyCompare(v.x0 + 0.25 * (v.x1 - v.x0), 300, 1e-6)
        else
            compare([v.x0, v.x1], [0, 1000])
    }

    function test_zoom_at_rear_plane() {
        chart.chartPoints = ramp(1001, 0, 1)
        chart.comparisonSpectra = [comparison("c1", ramp(1001, 0, 1))]
        open()
        const base = cascade.canvas.position(cascade.viewMinimumFrequency, cascade.viewMinimumAmplitude, 1)
        cascade.zoomAt(base.x + 0.5 * cascade.canvas.graphWidth, 0, 120, 1)
        fuzzyCompare(chart.cascadeViewport.x0, 100, 1e-6)
        fuzzyCompare(chart.cascadeViewport.x1, 900, 1e-6)
    }

    // ---- decimation ----

    // A view of at most max(64, plot width) samples, one neighbour each side
    // included, comes back unchanged, text and absent elements as they are.
    function test_range_points_small_view_unchanged() {
        const points = ramp(4000, 0, 1)
        chart.chartPoints = points
        open()
        const limit = Math.max(64, Math.ceil(cascade.canvas.graphWidth))
        cascade.setViewport(100, 100 + limit - 3, cascade.minimumAmplitude, cascade.maximumAmplitude)
        let result = cascade.rangePoints(points)
        compare(result.length, limit)
        verify(result[0] === points[99])
        verify(result[limit - 1] === points[99 + limit - 1])
        // One sample more and the view is bucketed.
        cascade.setViewport(100, 100 + limit - 2, cascade.minimumAmplitude, cascade.maximumAmplitude)
        result = cascade.rangePoints(points)
        verify(result.length <= limit + 1)
        cascade.setViewport(100, 100 + 4 * limit, cascade.minimumAmplitude, cascade.maximumAmplitude)
        result = cascade.rangePoints(points)
        verify(result.length < 4 * limit, result.length)
        for (let i = 1; i < result.length; ++i)
            verify(result[i].x > result[i - 1].x)
        cascade.resetViewport()
        const broken = [{ x: 1, y: 1 }, null, { x: 3, y: NaN }, { x: 4, y: 2 }]
        compare(cascade.rangePoints(broken).length, 4)
    }

    function test_range_points_log_drops_non_positive() {
        chart.logarithmicXAxis = true
        const points = line([-1, 0, 1, 2, 5])
        chart.chartPoints = points
        open()
        compare(cascade.rangePoints(points).map(p => p.x), [1, 2, 5])
        const many = [{ x: 0, y: 5 }].concat(ramp(5000, 1, 1))
        chart.chartPoints = many
        tryCompare(cascade, "maximumFrequency", 5000)
        verify(cascade.rangePoints(many).length < 5000)
        compare(cascade.rangePoints(many).filter(p => p.x <= 0).length, 0)
    }

    function reference(points, low, high, width, logarithmic) {
        const n = points.length
        const x = i => points[i] !== null && typeof points[i] === "object" ? Number(points[i].x) : NaN
        const y = i => points[i] !== null && typeof points[i] === "object" ? Number(points[i].y) : NaN
        let lo = 0
        while (lo < n && !(x(lo) >= low))
            ++lo
        // The bounds follow the binary search over sorted x.
        let hi = lo
        while (hi < n && x(hi) <= high)
            ++hi
        const first = Math.max(0, lo - 1), last = Math.min(n, hi + 1)
        const step = Math.max(1, Math.ceil((last - first) / Math.max(64, Math.ceil(width))))
        const out = []
        if (step === 1) {
            for (let i = first; i < last; ++i)
                if (!logarithmic || x(i) > 0)
                    out.push(i)
            return out
        }
        for (let s = first; s < last; s += step) {
            const kept = []
            for (let i = s; i < Math.min(last, s + step); ++i)
                if (isFinite(x(i)) && isFinite(y(i)) && !(logarithmic && x(i) <= 0))
                    kept.push(i)
            if (kept.length === 0)
                continue
            let mn = kept[0], mx = kept[0]
            for (const i of kept) {
                if (y(i) < y(mn))
                    mn = i
                if (y(i) > y(mx))
                    mx = i
            }
            const set = [kept[0], Math.min(mn, mx), Math.max(mn, mx), kept[kept.length - 1]]
            for (const i of set)
                if (out.length === 0 || out[out.length - 1] < i)
                    out.push(i)
        }
        return out
    }

    // Buckets of 1-4 points in index order, against brute force over random
    // sorted arrays with gaps, on both axes and in zoomed views.
    function test_range_points_matches_reference() {
        chart.chartPoints = line([1, 2])
        open()
        let seed = 7
        const random = () => {
            seed = (seed * 1103515245 + 12345) % 2147483648
            return seed / 2147483648
        }
        for (let round = 0; round < 24; ++round) {
            const logarithmic = round % 2 === 1
            const n = 50 + Math.floor(random() * 4000)
            const points = []
            let x = random() * 4 - 2
            for (let i = 0; i < n; ++i) {
                x += random() * 2
                const r = random()
                points.push(r < 0.02 ? { x: x, y: undefined } : r < 0.05 ? { x: x, y: NaN } : { x: x, y: random() * 100 - 50 })
            }
            chart.logarithmicXAxis = logarithmic
            chart.chartPoints = points
            tryVerify(() => cascade.statisticsCache.length === 1 && cascade.statisticsCache[0].points === points)
            const full = cascade.maximumFrequency - cascade.minimumFrequency
            if (round % 3 !== 0) {
                const a = cascade.minimumFrequency + random() * full * 0.6
                cascade.setViewport(a, a + full * (0.01 + random() * 0.4), cascade.minimumAmplitude,
                                    cascade.maximumAmplitude)
            }
            const got = cascade.rangePoints(points)
            const expected = reference(points, cascade.viewMinimumFrequency, cascade.viewMaximumFrequency,
                                       cascade.canvas.graphWidth, logarithmic).map(i => points[i])
            compare(got.length, expected.length, "round " + round)
            for (let i = 0; i < got.length; ++i)
                verify(got[i] === expected[i], "round " + round + " index " + i)
        }
    }

    // ---- timers ----

    function test_source_burst_rebuilds_once() {
        chart.chartPoints = line([1, 2, 3])
        open()
        const before = cascade.dataRebuildCount
        chart.chartPoints = line([1, 2, 4])
        chart.comparisonSpectra = [comparison("c1", line([1, 2]))]
        chart.primarySpectrumVisible = false
        chart.primarySpectrumVisible = true
        compare(cascade.dataRebuildCount, before)
        verify(cascade.refreshTimer.running)
        tryVerify(() => !cascade.refreshTimer.running)
        compare(cascade.dataRebuildCount, before + 1)
        compare(cascade.series.length, 2)
    }

    function test_window_burst_builds_drawing_series_once() {
        chart.chartPoints = ramp(1000, 0, 1)
        open()
        tryVerify(() => !cascade.viewportPaintTimer.running)
        const before = cascade.viewportBuildCount
        for (let i = 0; i < 10; ++i)
            cascade.setViewport(100 + i, 500 + i, cascade.minimumAmplitude, cascade.maximumAmplitude)
        verify(cascade.viewportPaintTimer.running)
        compare(cascade.viewportBuildCount, before)
        tryVerify(() => !cascade.viewportPaintTimer.running)
        compare(cascade.viewportBuildCount, before + 1)
        compare(cascade.drawingSeries[0][0].x, 108)
    }

    function test_profiler_stages() {
        chart.chartPoints = line([1, 2, 3])
        kvrdProfiler.enabled = true
        open()
        tryVerify(() => kvrdProfiler.stages().indexOf("end:cascade.paint_commands") >= 0)
        verify(kvrdProfiler.stages().indexOf("end:cascade.prepare") >= 0)
    }

    // Destroyed with its refresh, drawing and cursor timers pending.
    function test_destroyed_with_timers_pending() {
        chart.chartPoints = ramp(100, 0, 1)
        open()
        chart.chartPoints = ramp(100, 1, 1)
        cascade.setViewport(10, 50, 0, 5)
        cascade.cursorTimer.start()
        verify(cascade.refreshTimer.running && cascade.viewportPaintTimer.running)
        cascade.destroy()
        wait(40)
        verify(true)
    }

    // Its chart, which is its parent, destroyed while the tick labels are
    // shown, as at teardown: the labels' size changes as the chart goes, and
    // nothing reads the cascade after that (init fails on any warning).
    function test_destroyed_with_its_chart() {
        chart.chartPoints = line([0, 100], [0, 2])
        chart.comparisonSpectra = [comparison("c1", line([0, 100], [0, 3]))]
        open()
        tryVerify(() => !cascade.viewportPaintTimer.running)
        const ticks = ["cascadeFrequencyTick0", "cascadeAmplitudeTick0"].map(name => findChild(cascade, name))
        verify(ticks.every(tick => tick && tick.visible && tick.width > 0))
        chart.destroy()
        wait(40)
        verify(true)
    }

    function test_large_spectrum() {
        const points = new Array(1000000)
        for (let i = 0; i < points.length; ++i)
            points[i] = { x: i * 0.01, y: (i % 1000) / 10 }
        chart.chartPoints = points
        open()
        compare(cascade.statisticsCache[0].count, 1000000)
        const drawn = cascade.drawingSeries[0].length
        verify(drawn > 0 && drawn <= 4 * (Math.ceil(cascade.canvas.graphWidth) + 1), drawn)
    }

    // ---- geometry and projection ----

    function test_geometry_data() {
        return [
            { tag: "wide, full depth", width: 620, depth: 1, label: 130, dx: 0.18, dy: 0.24 },
            { tag: "narrow, full depth", width: 619, depth: 1, label: 42, dx: 0.18, dy: 0.24 },
            { tag: "wide, compact depth", width: 800, depth: 0.55, label: 130, dx: 0.099, dy: 0.132 },
            { tag: "narrow, compact depth", width: 300, depth: 0.55, label: 42, dx: 0.099, dy: 0.132 }
        ]
    }

    function test_geometry(data) {
        chart.width = data.width
        chart.height = 400
        chart.cascadeDepthFactor = data.depth
        chart.chartPoints = line([0, 100], [0, 10])
        chart.comparisonSpectra = [comparison("c1", line([0, 100])), comparison("c2", line([0, 100]))]
        open()
        const c = cascade.canvas
        // The canvas ends at the top of the readings panel.
        const w = data.width, h = c.height
        compare(h, 400 - 8 - cascade.readingsPanel.height)
        compare(c.width, w)
        fuzzyCompare(c.plotLeft, Math.min(70, 0.2 * w), 1e-9)
        compare(c.plotBaseline, h - 48)
        fuzzyCompare(c.depthX, data.dx * w, 1e-9)
        fuzzyCompare(c.depthY, data.dy * h, 1e-9)
        compare(c.labelWidth, data.label)
        fuzzyCompare(c.graphWidth, w - c.plotLeft - c.depthX - data.label, 1e-9)
        fuzzyCompare(c.graphHeight, h - 48 - c.depthY - 30, 1e-9)
        // The corners of the front and back planes.
        const fMin = cascade.viewMinimumFrequency, fMax = cascade.viewMaximumFrequency
        const aMin = cascade.viewMinimumAmplitude, aMax = cascade.viewMaximumAmplitude
        const corners = [
            [fMin, aMin, 0, c.plotLeft, c.plotBaseline],
            [fMax, aMax, 0, c.plotLeft + c.graphWidth, c.plotBaseline - c.graphHeight],
            [fMin, aMax, 2, c.plotLeft + c.depthX, c.plotBaseline - c.depthY - c.graphHeight],
            [fMax, aMin, 2, c.plotLeft + c.depthX + c.graphWidth, c.plotBaseline - c.depthY]
        ]
        for (const k of corners) {
            const p = c.position(k[0], k[1], k[2])
            fuzzyCompare(p.x, k[3], 1e-6)
            fuzzyCompare(p.y, k[4], 1e-6)
        }
        // The back plane's top lies 30 pixels below the canvas top.
        fuzzyCompare(c.position(fMin, aMax, 2).y, 30, 1e-6)
    }

    function test_one_series_has_no_depth() {
        chart.chartPoints = line([0, 100])
        open()
        const c = cascade.canvas
        compare(c.depthX, 0)
        compare(c.depthY, 0)
        compare(c.graphWidth, c.width - c.plotLeft - c.labelWidth)
        compare(c.position(50, 0.5, 0).x, c.position(50, 0.5, 3).x)
        compare(c.position(50, 0.5, 0).y, c.position(50, 0.5, 3).y)
    }

    // ---- painting and labels ----

    function test_small_canvas_clears_data() {
        return [{ tag: "narrow", width: 119, height: 300 }, { tag: "low", width: 400, height: 99 }]
    }

    function test_small_canvas_clears(data) {
        chart.chartPoints = line([0, 100])
        chart.width = data.width
        chart.height = data.height
        open()
        const before = cascade.basePaintCount
        cascade.canvas.requestPaint()
        tryVerify(() => cascade.basePaintCount > before)
        verify(!cascade.labelLayer.visible)
        verify(!cascade.emptyLabel.visible)
        chart.width = 400
        chart.height = 300
        tryVerify(() => cascade.labelLayer.visible)
    }

    function test_plane_labels_data() {
        return [
            { tag: "narrow", width: 619, texts: ["1", "2"] },
            { tag: "wide", width: 620, texts: ["1 · 03-05 10:20", "2"] }
        ]
    }

    function test_plane_labels(data) {
        chart.width = data.width
        chart.chartPoints = line([0, 100])
        chart.comparisonSpectra = [comparison("c1", line([0, 100]))]
        open()
        for (let i = 0; i < data.texts.length; ++i) {
            const label = findChild(cascade, "cascadePlaneLabel" + i)
            compare(label.text, data.texts[i])
            compare(label.textFormat, Text.PlainText)
            const anchor = cascade.canvas.position(cascade.viewMaximumFrequency, cascade.viewMinimumAmplitude, i)
            compare(label.x, Math.round(anchor.x + 6))
            compare(label.color, i === 0 ? chart.textColor : Theme.mutedTextColor)
        }
        compare(findChild(cascade, "cascadeXTitle").text, "Частота, Гц")
        compare(findChild(cascade, "cascadeYTitle").text, "Амплитуда · спектр 1")
        compare(findChild(cascade, "cascadeFrequencyTick4").text, chart.formatFrequency(100))
        compare(findChild(cascade, "cascadeAmplitudeTick0").text, chart.formatAxis(cascade.viewMinimumAmplitude))
        controller.activeMarkerSpectrumKey = "c1"
        compare(findChild(cascade, "cascadeYTitle").text, "Амплитуда · спектр 2")
        compare(findChild(cascade, "cascadePlaneLabel1").color, chart.textColor)
    }

    // The amplitude title keeps its place 52 px left of the active plane while
    // the tick labels leave room; wider labels push it left until it clears
    // the widest by 4 px. Where the front plane's 70 px (a fifth of a narrow
    // canvas) cannot hold the labels and the title, the plane moves right
    // until they fit: no label is cut at the canvas's edge and the title
    // lies over none, in a wide and a narrow canvas.
    function test_amplitude_title_clears_the_tick_labels_data() {
        return [
            { tag: "short labels, front plane", maximum: 8, plane: 0, width: 800, moved: false, partLeft: true },
            { tag: "wide labels, front plane", maximum: 123.456, plane: 0, width: 800, moved: true, partLeft: true },
            { tag: "wide labels, rear plane", maximum: 1234.567, plane: 1, width: 800, moved: true, partLeft: false },
            { tag: "labels wider than 70 px", maximum: 12345.678, plane: 0, width: 800, moved: true, partLeft: false },
            { tag: "negative amplitudes, narrow", minimum: -1.04777, maximum: 246.154, plane: 0, width: 300,
              moved: true, partLeft: false, full: true },
            { tag: "wide labels, narrow, rear plane", maximum: 12345.678, plane: 1, width: 300, moved: true,
              partLeft: false }
        ]
    }

    function test_amplitude_title_clears_the_tick_labels(data) {
        chart.width = data.width
        const ys = [data.minimum === undefined ? 0 : data.minimum, data.maximum]
        chart.chartPoints = line([0, 100], ys)
        chart.comparisonSpectra = [comparison("c1", line([0, 100], ys))]
        if (data.plane > 0)
            controller.activeMarkerSpectrumKey = "c1"
        open()
        // The full range's padded limits give the longest labels.
        if (!data.full)
            cascade.setViewport(0, 100, 0, data.maximum)
        tryVerify(() => !cascade.viewportPaintTimer.running)
        const c = cascade.canvas
        const title = findChild(cascade, "cascadeYTitle")
        const partLeft = Math.min(70, 0.2 * c.width)
        if (data.partLeft)
            fuzzyCompare(c.plotLeft, partLeft, 1e-9)
        else
            verify(c.plotLeft > partLeft && c.plotLeft <= 0.45 * c.width, c.plotLeft)
        let left = Infinity
        for (let k = 0; k < 5; ++k) {
            const tick = findChild(cascade, "cascadeAmplitudeTick" + k)
            verify(tick.visible, "tick " + k)
            compare(tick.x, Math.round(c.activeBase.x - 7 - tick.width))
            verify(tick.x >= 0, "tick " + k + " " + tick.text + " whole at " + tick.x)
            left = Math.min(left, tick.x)
        }
        // Rotated by -90 degrees about its top-left corner, the title spans
        // x to x + height and y − width to y.
        const placed = Math.round(Math.max(14, c.activeBase.x - 52) - title.height / 2)
        verify(title.x >= 0, "title at " + title.x)
        verify(title.x + title.height <= left - 3, "title " + title.x + " + " + title.height + ", labels from " + left)
        verify(title.y - title.width >= 0 && title.y <= c.height, "title from " + (title.y - title.width) + " to " + title.y)
        compare(title.truncated, false)
        if (data.moved)
            verify(title.x < placed)
        else
            compare(title.x, placed)
    }

    // The five frequency labels stand apart, every second one going where
    // the plane is too narrow for all, the two ends where even those would
    // touch; the same for the amplitude labels in a low plane. The shown ones
    // keep their values and places, and the X title lies under them.
    function test_tick_labels_stand_apart_data() {
        return [
            { tag: "room for all", width: 800, height: 420, frequency: 100, frequencies: [5], amplitudes: [5] },
            { tag: "narrow plane, long frequencies", width: 300, height: 420, frequency: 12345.678,
              frequencies: [3, 2], amplitudes: [5] },
            { tag: "low plane", width: 800, height: 190, frequency: 100, frequencies: [5], amplitudes: [3, 2] }
        ]
    }

    function test_tick_labels_stand_apart(data) {
        chart.width = data.width
        chart.height = data.height
        chart.chartPoints = line([0, data.frequency], [0, 12.5])
        chart.comparisonSpectra = [comparison("c1", line([0, data.frequency], [0, 12.5]))]
        open()
        tryVerify(() => !cascade.viewportPaintTimer.running)
        const c = cascade.canvas
        verify(c.drawable)
        // The shown labels of an axis: all five, every second one or the two
        // ends, each at its own value.
        const shown = (prefix, counts, textOf) => {
            const list = []
            for (let k = 0; k < 5; ++k) {
                const tick = findChild(cascade, prefix + k)
                compare(tick.text, textOf(k), prefix + k)
                if (tick.visible)
                    list.push(k)
            }
            verify(counts.indexOf(list.length) >= 0, prefix + ": " + JSON.stringify(list))
            const step = list.length === 5 ? 1 : list.length === 3 ? 2 : 4
            compare(list, [0, 1, 2, 3, 4].filter(k => k % step === 0))
            return list.map(k => findChild(cascade, prefix + k))
        }
        const frequencies = shown("cascadeFrequencyTick", data.frequencies,
                                  k => chart.formatFrequency(cascade.frequencyAtRatio(k / 4)))
        for (let i = 1; i < frequencies.length; ++i)
            verify(frequencies[i - 1].x + frequencies[i - 1].width < frequencies[i].x,
                   frequencies[i - 1].text + " before " + frequencies[i].text)
        const span = cascade.viewMaximumAmplitude - cascade.viewMinimumAmplitude
        const amplitudes = shown("cascadeAmplitudeTick", data.amplitudes,
                                 k => chart.formatAxis(cascade.viewMinimumAmplitude + span * k / 4))
        for (let i = 1; i < amplitudes.length; ++i)
            verify(amplitudes[i].y + amplitudes[i].height <= amplitudes[i - 1].y,
                   amplitudes[i].text + " above " + amplitudes[i - 1].text)
        const xTitle = findChild(cascade, "cascadeXTitle")
        for (const tick of frequencies)
            verify(tick.y + tick.height <= xTitle.y, "X title under " + tick.text)
        verify(xTitle.y + xTitle.height <= c.height)
    }

    // At the least height that the cascade asks of its host, every amplitude
    // label shows, apart from the others, and the title is whole beside
    // them; with the readings under the planes.
    function test_least_height_keeps_the_planes_legible_data() {
        return [
            { tag: "two planes, full depth", depth: 1 },
            { tag: "two planes, compact depth", depth: 0.55 }
        ]
    }

    function test_least_height_keeps_the_planes_legible(data) {
        chart.cascadeDepthFactor = data.depth
        chart.chartPoints = line([0, 100], [0, 1.04777])
        chart.comparisonSpectra = [comparison("c1", line([0, 100], [0, 1.04777]))]
        open()
        tryVerify(() => cascade.cursorPlaced && cascade.readingsPanel.visible)
        const least = cascade.leastHeight
        verify(least > 100 && least < 420, least)
        chart.height = Math.ceil(least)
        tryVerify(() => !cascade.viewportPaintTimer.running)
        const c = cascade.canvas
        verify(c.drawable, "the planes are drawn at " + c.height)
        compare(cascade.labelLayer.amplitudeTickStep, 1)
        const title = findChild(cascade, "cascadeYTitle")
        compare(title.truncated, false)
        verify(c.graphHeight >= 90, c.graphHeight)
        // The readings lie under the planes.
        verify(cascade.readingsPanel.y >= c.height - 0.5)
    }

    function test_empty_state() {
        chart.chartPoints = line([1])
        chart.comparisonSpectra = [comparison("c1", line([1]), { label: "<b>x</b>" })]
        open()
        verify(cascade.emptyLabel.visible)
        compare(cascade.emptyLabel.text, "Нет видимых спектров")
        compare(cascade.emptyLabel.textFormat, Text.PlainText)
        verify(!cascade.labelLayer.visible)
        chart.comparisonSpectra = [comparison("c1", line([1, 2]), { label: "<b>x</b>" })]
        tryVerify(() => !cascade.emptyLabel.visible)
        compare(cascade.series[0].label, "1 · <b>x</b>")
    }

    function test_repaint_on_theme_and_view_options() {
        chart.chartPoints = line([0, 100])
        open()
        tryVerify(() => !cascade.viewportPaintTimer.running)
        wait(20)
        let before = cascade.basePaintCount
        Theme.setThemeMode("dark")
        tryVerify(() => cascade.basePaintCount > before)
        before = cascade.basePaintCount
        chart.cascadeDimOthers = true
        tryVerify(() => cascade.basePaintCount > before)
    }

    // The cursor is placed in the middle of the view by the first rebuild.
    function test_initial_cursor_placement() {
        chart.chartPoints = line([0, 40])
        open()
        verify(cascade.cursorPlaced)
        verify(cascade.cursorFixed)
        compare(cascade.cursorFrequency, 20)
        compare(cascade.pendingCursorFrequency, 20)
    }

    // ---- the packed road ----

    function flat(list) {
        const values = []
        for (let i = 0; i < list.length; ++i)
            values.push(list[i].x, list[i].y)
        return values
    }

    function exactly(actual, expected, what) {
        compare(actual.length, expected.length, what + ": length")
        for (let i = 0; i < expected.length; ++i)
            verify(Object.is(actual[i], expected[i]), what + " [" + i + "]: " + actual[i] + " for " + expected[i])
    }

    function test_packed_road_data() {
        const wave = n => ramp(n, 0, 100 / (n - 1))
        const holes = ramp(400, 0, 0.25).map((p, i) => i % 37 === 3 ? { x: p.x, y: NaN }
                                                      : i % 53 === 7 ? { x: Infinity, y: p.y } : p)
        return [
            { tag: "few points", points: line([0, 20, 40, 60, 80, 100], [6, 6, NaN, 6, 6, 6]) },
            { tag: "bucketed", points: wave(6000) },
            { tag: "holes", points: holes },
            { tag: "zoomed", points: wave(6000), window: [12.5, 37.5] },
            { tag: "logarithmic", points: ramp(3000, -3, 0.04), logarithmic: true },
            { tag: "negative and zero x", points: ramp(50, -10, 0.5) }
        ]
    }

    // The same spectra as script arrays and packed: the ranges, the drawn
    // points, the planes' lines and the pointer test agree number for number.
    function test_packed_road(data) {
        const results = []
        for (const packed of [false, true]) {
            const own = list => packed ? testTools.packedPoints(list) : list // qmllint disable unqualified
            chart.logarithmicXAxis = data.logarithmic === true
            chart.chartPoints = own(data.points)
            chart.comparisonSpectra = [comparison("c1", own(data.points.map(p => ({ x: p.x, y: p.y * 0.5 + 1 }))))]
            const c = open()
            if (data.window) {
                c.setViewport(data.window[0], data.window[1], c.viewMinimumAmplitude, c.viewMaximumAmplitude)
                tryVerify(() => !c.viewportPaintTimer.running)
                tryVerify(() => c.viewportBuildCount > 1)
            }
            c.canvas.paintMeasuredContents()
            const hits = []
            for (let k = 0; k <= 20; ++k) {
                const p = c.canvas.position(c.frequencyAtRatio(k / 20), (c.viewMinimumAmplitude + c.viewMaximumAmplitude) / 2,
                                            k % 2)
                hits.push(c.navigation.spectrumAt(p.x, p.y + (k % 5) - 2))
            }
            const stats = c.sourceStatistics(chart.chartPoints)
            results.push({
                range: flat(c.rangePoints(chart.chartPoints)),
                drawn: c.drawingSeries.map(points => flat(points)),
                stats: ["minX", "minPositiveX", "maxX", "minY", "maxY", "resolution", "count"].map(k => stats[k]),
                window: [c.minimumFrequency, c.maximumFrequency, c.minimumAmplitude, c.maximumAmplitude],
                runs: c.planeRuns.map(runs => runs.length),
                hits: hits
            })
            c.destroy()
        }
        const [script, packed] = results
        exactly(packed.range, script.range, "rangePoints")
        compare(packed.drawn.length, script.drawn.length)
        for (let i = 0; i < script.drawn.length; ++i)
            exactly(packed.drawn[i], script.drawn[i], "plane " + i)
        exactly(packed.stats, script.stats, "statistics")
        exactly(packed.window, script.window, "ranges")
        compare(packed.runs, script.runs)
        compare(packed.hits, script.hits)
        verify(script.runs.length > 0 && script.runs[0] > 0, "the front plane has a line")
        verify(script.hits.some(hit => hit >= 0), "the pointer finds a plane")
    }

    // ---- look ----

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function pixel(window, x, y) {
        const p = cascade.canvas.mapToItem(window.contentItem, x, y)
        return testTools.grabbedPixel(Math.floor(p.x), Math.floor(p.y))
    }

    // How much of `color` over the panel the pixels across a line hold,
    // summed over the three pixels around (x, y): about the line's alpha
    // times its width, whatever the antialiasing splits between them.
    function coverage(window, x, y, vertical, color) {
        const c = Qt.color(color), o = Qt.color(Theme.panelColor)
        const full = Math.abs(c.r - o.r) + Math.abs(c.g - o.g) + Math.abs(c.b - o.b)
        let sum = 0
        for (let d = -1; d <= 1; ++d) {
            const p = Qt.color(vertical ? pixel(window, x, y + d) : pixel(window, x + d, y))
            sum += (Math.abs(p.r - o.r) + Math.abs(p.g - o.g) + Math.abs(p.b - o.b)) / full
        }
        return sum
    }

    function test_look_cascade_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // Three planes: the active spectrum's stroke, a frame of a rear plane at
    // its alpha, a grid line; a NaN in the front spectrum leaves a gap; a
    // zoomed spectrum stays inside its plane.
    function test_look_cascade(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const window = createTemporaryObject(lookComponent, testCase)
        chart.parent = window.content
        chart.x = 10
        chart.y = 10
        chart.width = 800
        chart.height = 420
        const flat = level => ramp(101, 0, 1).map(p => ({ x: p.x, y: level }))
        const gapped = line([0, 20, 40, 60, 80, 100], [6, 6, NaN, 6, 6, 6])
        chart.chartPoints = gapped
        chart.comparisonSpectra = [comparison("c1", flat(2), { color: "#d04000" }),
                                   comparison("c2", flat(8), { color: "#00a040" })]
        controller.comparisonOrder = ["r0", "c1", "c2"]
        open()
        testTools.waitForFrame(window.contentItem, 5000)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(window, "spectrum-cascade-" + data.mode + ".png"))
        const c = cascade.canvas
        // The active (front) spectrum at 6 between 0 and 20 Hz, 2.2 wide.
        const on = c.position(10, 6, 0)
        let best = 255
        for (let d = -1; d <= 1; ++d)
            best = Math.min(best, distance(pixel(window, on.x, on.y + d), chart.lineColor))
        verify(best <= 24, "active stroke " + best)
        // The NaN at 40 Hz leaves the front curve open there.
        const gap = c.position(40, 6, 0)
        compare(coverage(window, gap.x, gap.y, true, chart.lineColor) < 0.15, true)
        // Left frame edges: the active plane's at alpha 0.9, a rear plane's at 0.45.
        const front = c.position(cascade.viewMinimumFrequency, 3, 0)
        const rear = c.position(cascade.viewMinimumFrequency, 3, 2)
        const frontCover = coverage(window, front.x, front.y, false, Theme.chartGridMajorColor)
        const rearCover = coverage(window, rear.x, rear.y, false, Theme.chartGridMajorColor)
        verify(Math.abs(frontCover - 0.9) <= 0.15, "active frame " + frontCover)
        verify(Math.abs(rearCover - 0.45) <= 0.15, "rear frame " + rearCover)
        // An amplitude grid line across the active plane, at full alpha.
        const v = cascade.viewMinimumAmplitude + (cascade.viewMaximumAmplitude - cascade.viewMinimumAmplitude) / 4
        const grid = c.position(90, v, 0)
        const gridCover = coverage(window, grid.x, grid.y, true, Theme.chartGridMajorColor)
        verify(Math.abs(gridCover - 1) <= 0.2, "grid " + gridCover)
        // Zoomed: the rear spectrum at 8 stops at its plane's right edge.
        cascade.setViewport(10, 30, cascade.viewMinimumAmplitude, cascade.viewMaximumAmplitude)
        tryVerify(() => !cascade.viewportPaintTimer.running)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(testTools.grabWindow(window, "spectrum-cascade-zoomed-" + data.mode + ".png"))
        const inside = c.position(25, 8, 2)
        const insideCover = coverage(window, inside.x, inside.y, true, "#00a040")
        verify(Math.abs(insideCover - 1) <= 0.3, "rear spectrum " + insideCover)
        const beyond = c.position(31, 8, 2)
        verify(coverage(window, beyond.x, beyond.y, true, "#00a040") < 0.15, "clipped")
    }
}
