import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero

// The spectrum chart's point budgets and decimation, its coalesced paint
// timers and layout-transition pause, the drawing routes and renderReady;
// and its look in a real window (test_look_*, Xvfb only).
TestCase {
    id: testCase

    name: "SpectrumChartRendering"
    when: windowShown
    visible: true
    width: 800
    height: 600

    Component {
        id: chartComponent
        SpectrumChart {
            width: 600
            height: 400
        }
    }

    Component {
        id: controllerComponent
        AnalysisController {}
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    Component {
        id: lookComponent
        Window {
            property alias chart: lookChart
            readonly property int graphicsApi: lookChart.GraphicsInfo.api
            width: 600
            height: 400
            visible: true
            color: Theme.backgroundColor
            title: "Spectrum chart"

            SpectrumChart {
                id: lookChart
                anchors.fill: parent
            }
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        Theme.setThemeMode("system")
    }

    function series(count, x, y) {
        const points = []
        for (let i = 0; i < count; ++i)
            points.push({ x: x(i), y: y(i) })
        return points
    }

    function spyOn(target, signalName) {
        return createTemporaryObject(spyComponent, testCase, { target: target, signalName: signalName })
    }

    function chartOfPlotWidth(plotWidth, kind) {
        // The margins are 56 and 42 while the Y labels are narrow.
        const chart = createTemporaryObject(chartComponent, testCase, { width: plotWidth + 98, previewKind: kind })
        compare(chart.plotWidth, plotWidth)
        return chart
    }

    function test_budgets_data() {
        return [
            { tag: "300 px", width: 300, kind: "spectrum", budget: 600, cached: 1500 },
            { tag: "100 px", width: 100, kind: "spectrum", budget: 512, cached: 512 },
            { tag: "5000 px spectrum", width: 5000, kind: "spectrum", budget: 8192, cached: 8192 },
            { tag: "5000 px signal", width: 5000, kind: "signal", budget: 4096, cached: 8192 },
            { tag: "fixed 1 ignored", width: 300, kind: "spectrum", fixed: 1, budget: 600, cached: 1500 },
            { tag: "fixed 2048", width: 300, kind: "spectrum", fixed: 2048, budget: 2048, cached: 1500 },
            { tag: "fixed 10000", width: 300, kind: "signal", fixed: 10000, budget: 4096, cached: 1500 },
            { tag: "fixed 2", width: 300, kind: "spectrum", fixed: 2, budget: 2, cached: 1500 },
        ]
    }

    function test_budgets(row) {
        const chart = chartOfPlotWidth(row.width, row.kind)
        chart.fixedRenderedPointBudget = row.fixed || 0
        compare(chart.renderPointBudget(), row.budget)
        compare(chart.maximumRenderedPoints, row.cached)
        if (row.kind === "signal")
            compare(chart.renderer.signalLine.pointBudget, row.budget)
    }

    function test_point_index_search_data() {
        return [
            { tag: "empty", points: [], value: 3, lower: 0, upper: 0 },
            { tag: "before the first", points: [1, 2, 2, 2, 3], value: 0, lower: 0, upper: 0 },
            { tag: "ties", points: [1, 2, 2, 2, 3], value: 2, lower: 1, upper: 4 },
            { tag: "between", points: [1, 2, 2, 2, 3], value: 2.5, lower: 4, upper: 4 },
            { tag: "last", points: [1, 2, 2, 2, 3], value: 3, lower: 4, upper: 5 },
            { tag: "after the last", points: [1, 2, 2, 2, 3], value: 9, lower: 5, upper: 5 },
            { tag: "numeric text", points: [1, 2, 3], value: "2", lower: 1, upper: 2 },
        ]
    }

    function test_point_index_search(row) {
        const chart = createTemporaryObject(chartComponent, testCase,
                                            { points: row.points.map(x => ({ x: x, y: 1 })) })
        compare(chart.lowerPointIndex(row.value), row.lower)
        compare(chart.upperPointIndex(row.value), row.upper)
    }

    function range(from, to) {
        const result = []
        for (let i = from; i < to; ++i)
            result.push(i)
        return result
    }

    function test_sorted_decimation_data() {
        const ten = series(10, i => i, i => i % 3)
        return [
            { tag: "edges plus one", points: ten, from: 2.5, to: 6.5, budget: 1000, expected: [2, 3, 4, 5, 6, 7] },
            { tag: "whole range", points: ten, from: -5, to: 50, budget: 1000, expected: range(0, 10) },
            { tag: "range past the end", points: ten, from: 20, to: 30, budget: 1000, expected: [9] },
            { tag: "budget below two", points: ten, from: 0, to: 9, budget: 0, expected: [0, 2] },
            { tag: "equal values", points: series(1000, i => i, i => 4), from: 0, to: 999, budget: 100,
              expected: range(0, 50).map(b => b * 20) },
            { tag: "empty", points: [], from: 0, to: 1, budget: 100, expected: [] },
            { tag: "missing", points: undefined, from: 0, to: 1, budget: 100, expected: [] },
        ]
    }

    function test_sorted_decimation(row) {
        const chart = createTemporaryObject(chartComponent, testCase)
        compare(chart.visiblePointIndices(row.points, row.from, row.to, row.budget), row.expected)
    }

    // Minimum and maximum of each of 50 buckets of 20 points, in index order:
    // a one-point spike survives, a bucket without a finite y gives nothing.
    function test_sorted_buckets_keep_the_extremes() {
        const points = series(1000, i => i * 0.5, i => Math.sin(i * 0.05))
        points[537] = { x: points[537].x, y: 50 }
        points[801] = { x: points[801].x, y: -50 }
        for (let i = 0; i < 20; ++i)
            points[i] = { x: points[i].x, y: NaN }
        const chart = createTemporaryObject(chartComponent, testCase)
        const indices = chart.visiblePointIndices(points, -1, 1000, 100)
        verify(indices.length <= 100 && indices.length >= 90, String(indices.length))
        verify(indices.every((index, i) => i === 0 || index > indices[i - 1]), "ascending")
        verify(indices[0] >= 20, "the NaN bucket contributes nothing")
        verify(indices.indexOf(537) >= 0 && indices.indexOf(801) >= 0, "spikes kept")
        for (let b = 1; b < 50; ++b) {
            const inBucket = indices.filter(index => index >= b * 20 && index < (b + 1) * 20)
            compare(inBucket.length, 2, "bucket " + b)
            const ys = range(b * 20, (b + 1) * 20).map(i => points[i].y)
            const shown = inBucket.map(i => points[i].y)
            compare(Math.min(...shown), Math.min(...ys))
            compare(Math.max(...shown), Math.max(...ys))
        }
    }

    function test_unsorted_decimation() {
        // A trajectory: x runs back and forth.
        const points = series(100, i => Math.cos(i * 0.3) * (100 - i), i => Math.sin(i * 0.3) * (100 - i))
        const chart = createTemporaryObject(chartComponent, testCase)
        verify(!chart.pointSeriesSortedByX(points))
        const indices = chart.visiblePointIndices(points, 0, 1, 10)
        compare(indices[0], 0)
        compare(indices[indices.length - 1], 99)
        verify(indices.every((index, i) => i === 0 || index > indices[i - 1]), "ascending: " + indices)
        const first = indices.filter(index => index > 0 && index < 50)
        const second = indices.filter(index => index >= 50 && index < 99)
        verify(first.length <= 4 && second.length <= 4, String(indices))
        // The extremes of the first bucket are among the kept indices.
        const bucket = points.slice(0, 50)
        const extremes = [bucket.reduce((best, p, i) => p.x < bucket[best].x ? i : best, 0),
                          bucket.reduce((best, p, i) => p.y > bucket[best].y ? i : best, 0)]
        verify(extremes.every(index => index === 0 || indices.indexOf(index) >= 0), extremes + " in " + indices)
        // A short trajectory is kept whole; the budget is at least six.
        compare(chart.trajectoryPointIndices(points.slice(0, 6), 2), range(0, 6))
        compare(chart.trajectoryPointIndices([], 10), [])
        // Points without finite coordinates drop out of the buckets.
        const gappy = series(40, i => 40 - i, i => i % 2 === 0 ? NaN : i)
        const kept = chart.trajectoryPointIndices(gappy, 6)
        compare(kept[0], 0)
        compare(kept[kept.length - 1], 39)
        verify(kept.slice(1, -1).every(index => index % 2 === 1), String(kept))
    }

    function test_sortedness_data() {
        return [
            { tag: "ascending", points: [{ x: 1 }, { x: 2 }, { x: 2 }], scan: true, cached: true },
            { tag: "non-finite x", points: [{ x: 1 }, { x: NaN }, { x: 3 }], scan: true, cached: false },
            { tag: "descending", points: [{ x: 2 }, { x: 1 }], scan: false, cached: false },
            { tag: "absent point", points: [null, { x: 1 }], scan: true, cached: false },
        ]
    }

    // Without an analysis state the chart scans, skipping non-finite x; with
    // one its point cache answers whether every x is finite and ordered.
    function test_sortedness(row) {
        const chart = createTemporaryObject(chartComponent, testCase)
        compare(chart.pointSeriesSortedByX(row.points), row.scan)
        chart.analysisController = createTemporaryObject(controllerComponent, testCase)
        compare(chart.pointSeriesSortedByX(row.points), row.cached)
        // The shown series answers from its stored flag.
        chart.points = [{ x: 3, y: 1 }, { x: 1, y: 1 }]
        verify(!chart.pointsSorted)
        verify(!chart.pointSeriesSortedByX(chart.chartPoints))
    }

    function timer(chart, name) {
        const found = findChild(chart, name)
        verify(found, name)
        return found
    }

    function test_paints_are_coalesced() {
        // The canvas route: a spectrum without cached navigation.
        const chart = createTemporaryObject(chartComponent, testCase,
                                            { cachedNavigationEnabled: false, points: series(100, i => i, i => i % 7) })
        const paintTimer = timer(chart, "chartPaintTimer")
        tryCompare(chart, "renderReady", true)
        tryCompare(paintTimer, "running", false)
        wait(50)
        testTools.waitForFrame(chart)
        const triggered = spyOn(paintTimer, "triggered")
        const painted = spyOn(chart.renderer.spectrumCanvas, "paint")
        for (let i = 0; i < 10; ++i)
            chart.schedulePaint()
        compare(paintTimer.interval, 16)
        verify(paintTimer.running)
        triggered.wait()
        tryCompare(painted, "count", 1)
        wait(50)
        compare(triggered.count, 1)
        compare(painted.count, 1)
        // Nothing is scheduled while the chart is hidden.
        chart.visible = false
        chart.schedulePaint()
        chart.scheduleMarkerPaint()
        verify(!paintTimer.running && !timer(chart, "markerPaintTimer").running)
    }

    function test_layout_transition_pauses_painting() {
        // The canvas route: a spectrum without cached navigation.
        const chart = createTemporaryObject(chartComponent, testCase,
                                            { cachedNavigationEnabled: false, points: series(100, i => i, i => i % 7) })
        tryCompare(chart, "renderReady", true)
        const names = ["chartPaintTimer", "axesPaintTimer", "geometryAxesPaintTimer", "geometryResizeSettleTimer",
                       "cachedPathRefreshTimer", "comparisonPaintTimer", "markerPaintTimer", "cursorUpdateTimer"]
        names.forEach(name => tryCompare(timer(chart, name), "running", false))
        wait(50)
        testTools.waitForFrame(chart)
        const paintSpy = spyOn(timer(chart, "chartPaintTimer"), "triggered")
        const markerSpy = spyOn(timer(chart, "markerPaintTimer"), "triggered")
        const painted = spyOn(chart.renderer.spectrumCanvas, "paint")
        chart.schedulePaint()
        chart.scheduleOverlayPaint()
        names.forEach(name => timer(chart, name).start())
        chart.layoutTransitionActive = true
        names.forEach(name => verify(!timer(chart, name).running, name + " stopped"))
        // Requests and data changes during the transition start nothing.
        chart.schedulePaint()
        chart.scheduleOverlayPaint()
        chart.points = series(50, i => i, i => i)
        verify(chart.boundsUpdatePending)
        chart.renderer.requestSpectrumPaint()
        wait(60)
        compare(paintSpy.count, 0)
        compare(markerSpy.count, 0)
        compare(painted.count, 0)
        chart.geometryResizeActive = true
        chart.layoutTransitionActive = false
        verify(!chart.geometryResizeActive)
        verify(!chart.boundsUpdatePending)
        compare(chart.maximumX, 49)
        tryCompare(paintSpy, "count", 1)
        tryCompare(markerSpy, "count", 1)
        tryCompare(painted, "count", 1)
        wait(50)
        compare(paintSpy.count, 1)
        compare(painted.count, 1)
    }

    function test_canvas_route_draws_the_spectrum() {
        const chart = createTemporaryObject(chartComponent, testCase, { cachedNavigationEnabled: false })
        verify(chart.renderer.spectrumCanvas.visible)
        verify(!chart.renderer.signalLine.visible)
        compare(chart.renderer.signalLine.points.length, 0)
        verify(!chart.renderReady)
        chart.points = series(1001, i => i, i => i / 100)
        tryCompare(chart, "renderReady", true)
        chart.lineColor = "#ff0000"
        const probe = () => {
            const image = grabImage(chart)
            const x = Math.round(chart.frequencyToPixel(500))
            const y = Math.round(chart.mapY(5, chart.plotTop, chart.plotHeight))
            for (let dy = -1; dy <= 1; ++dy) {
                const p = image.pixel(x, y + dy)
                if (p.r > 0.8 && p.g < 0.45 && p.b < 0.45)
                    return true
            }
            return false
        }
        tryVerify(probe, 5000, "the red line at (500, 5)")
        // Hidden primary spectrum: an empty canvas.
        chart.points = [{ x: 1, y: 1 }]
        tryCompare(chart, "renderReady", false)
    }

    function test_render_ready_waits_for_loading() {
        const controller = createTemporaryObject(controllerComponent, testCase)
        controller.selectedRecord = { key: "a" }
        controller.spectrumLoading = true
        const chart = createTemporaryObject(chartComponent, testCase, { analysisController: controller,
                                                                       points: series(10, i => i, i => i) })
        const painted = spyOn(chart.renderer.spectrumCanvas, "paint")
        chart.schedulePaint()
        tryVerify(() => painted.count > 0)
        verify(!chart.renderReady)
        compare(chart.previewPanelState, "loading")
        controller.spectrumLoading = false
        tryCompare(chart, "renderReady", true)
        compare(chart.previewPanelState, "hidden")
    }

    function test_signal_route() {
        const chart = createTemporaryObject(chartComponent, testCase, { previewKind: "signal" })
        const line = chart.renderer.signalLine
        verify(!chart.renderer.spectrumCanvas.visible)
        verify(line.visible)
        const prepared = spyOn(line, "framePrepared")
        chart.points = series(5000, i => i / 1000, i => Math.sin(i / 50))
        compare(line.points.length, 5000)
        tryCompare(chart, "renderReady", true)
        verify(prepared.count >= 1)
        compare(line.viewport, Qt.rect(0, chart.minimumY, 4.999, chart.maximumY - chart.minimumY))
        compare(line.lineColor, chart.lineColor)
        compare(line.lineWidth, Theme.forDensity(chart.densityMode).chartPrimaryLineWidth)
        // A later paint asks the line for a frame.
        const before = prepared.count
        chart.requestChartPaint()
        tryVerify(() => prepared.count > before)
        const clip = findChild(chart, "signalLineClip")
        compare([clip.x, clip.y, clip.width, clip.height], [chart.plotLeft, chart.plotTop, chart.plotWidth,
                                                             chart.plotHeight])
    }

    function test_theme_and_grid_clip() {
        const chart = createTemporaryObject(chartComponent, testCase, { points: series(10, i => i, i => i) })
        tryCompare(chart, "renderReady", true)
        const paintTimer = timer(chart, "chartPaintTimer")
        tryCompare(paintTimer, "running", false)
        const triggered = spyOn(paintTimer, "triggered")
        Theme.setThemeMode(Theme.dark ? "light" : "dark")
        tryCompare(triggered, "count", 1)
        const clip = findChild(chart, "chartGridClip")
        compare(clip.y, chart.chartContentTop)
        compare(clip.height, chart.height - chart.chartContentTop)
        verify(clip.clip)
        verify(findChild(chart, "spectrumAxisGrid"))
        compare(chart.renderer.axisLeftMargin, chart.renderer.grid.axisLeftMargin)
    }

    function test_preview_timing_line_data() {
        return [
            { tag: "no analysis state", controller: false, metadata: null, expected: "" },
            { tag: "no metadata", metadata: null, expected: "" },
            { tag: "performance off", metadata: { performance: false }, expected: "" },
            { tag: "performance as text", metadata: { performance: "true" }, expected: "" },
            { tag: "performance on", metadata: { performance: true },
              expected: "[preview] spectrum canvas_commands_ms=3 points=120" },
        ]
    }

    function test_preview_timing_line(row) {
        const chart = createTemporaryObject(chartComponent, testCase)
        if (row.controller !== false) {
            const controller = createTemporaryObject(controllerComponent, testCase)
            controller.spectrumMetadata = row.metadata
            chart.analysisController = controller
        }
        compare(chart.renderer.logPaint(3, 120), row.expected)
    }

    // ---- look ----

    function test_look_chart_data() {
        return [
            { tag: "light spectrum", mode: "light", kind: "spectrum" },
            { tag: "dark spectrum", mode: "dark", kind: "spectrum" },
            { tag: "light signal", mode: "light", kind: "signal" },
            { tag: "dark signal", mode: "dark", kind: "signal" },
        ]
    }

    // Largest channel difference in 1/255 steps.
    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    // The pixel nearest in colour within `reach` pixels of (x, y).
    function nearestColour(x, y, reach, colour) {
        let best = 255
        for (let dx = -reach; dx <= reach; ++dx) {
            for (let dy = -reach; dy <= reach; ++dy)
                best = Math.min(best, distance(testTools.grabbedPixel(x + dx, y + dy), colour))
        }
        return best
    }

    function test_look_chart(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        const controller = createTemporaryObject(controllerComponent, testCase)
        controller.pointHasExceedance = true
        const win = createTemporaryObject(lookComponent, null)
        verify(win)
        win.requestActivate()
        tryCompare(win, "active", true)
        verify(win.graphicsApi !== GraphicsInfo.Software && win.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        const chart = win.chart
        chart.previewKind = row.kind
        chart.analysisController = controller
        if (row.kind === "signal")
            chart.xAxisTitle = "Время, с"
        chart.points = series(1001, i => i, i => i / 100)
        tryCompare(chart, "renderReady", true)
        wait(100)
        testTools.waitForFrame(win.contentItem, 5000)
        verify(testTools.grabWindow(win, "spectrum-chart-" + row.kind + "-" + row.mode + ".png"))

        const style = Theme.forDensity(chart.densityMode)
        const grid = chart.renderer.grid
        // The major vertical line of 500 between two minor horizontal lines.
        verify(grid.majorX.indexOf(500) >= 0, String(grid.majorX))
        const gridX = Math.round(grid.xPosition(500))
        const gridY = Math.round(grid.yPosition(8.75))
        const gridDistance = distance(testTools.grabbedPixel(gridX, gridY), chart.gridColor)
        verify(gridDistance <= 3, "grid line at " + gridX + ", " + gridY + ": " + testTools.grabbedPixel(gridX, gridY)
               + " for " + chart.gridColor)
        // The background beside it.
        verify(distance(testTools.grabbedPixel(gridX + 4, gridY), style.chartBackgroundColor) <= 3,
               "background: " + testTools.grabbedPixel(gridX + 4, gridY))
        // The primary line at two points.
        for (const value of [250, 700]) {
            const x = Math.round(chart.frequencyToPixel(value))
            const y = Math.round(chart.mapY(value / 100, chart.plotTop, chart.plotHeight))
            const best = nearestColour(x, y, 1, chart.lineColor)
            verify(best <= 40, "line at " + value + ": off by " + best + ", " + testTools.grabbedPixel(x, y))
        }
        // The exceedance circle at the peak (the canvas route of spectra only),
        // clipped at the plot's right edge: its left half.
        const peakX = Math.round(chart.frequencyToPixel(1000)) - 2
        const peakY = Math.round(chart.mapY(10, chart.plotTop, chart.plotHeight))
        const circle = distance(testTools.grabbedPixel(peakX, peakY), chart.spectrumExceedanceColor)
        if (row.kind === "spectrum")
            verify(circle <= 12, "exceedance circle: " + testTools.grabbedPixel(peakX, peakY))
        else
            verify(circle > 40, "no circle on a signal chart: " + testTools.grabbedPixel(peakX, peakY))
        win.close()
    }
}
