import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero

// The spectrum chart's cached path layer: the overscanned cached window, its
// refresh margins, rebuilds at commit and none while panning inside the
// margins, resize settling, the comparison line rows and the transformed
// layer that keeps the line and marker sizes.
TestCase {
    id: testCase

    name: "SpectrumChartCachedPaths"
    when: windowShown
    visible: true
    width: 800
    height: 600

    Component {
        id: chartComponent
        SpectrumChart {
            width: 598
            height: 400
        }
    }

    Component {
        id: controllerComponent
        AnalysisController {}
    }

    // Counts the preparations it passes on to the chart's native cache.
    Component {
        id: countingCacheComponent
        QtObject {
            property var inner: null
            property int prepares: 0
            function prepare(source, bounds, pointBudget, logarithmicX) {
                ++prepares
                return inner.prepare(source, bounds, pointBudget, logarithmicX)
            }
            function retainSources(sources) {
                inner.retainSources(sources)
            }
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function series(count, x, y) {
        const points = []
        for (let i = 0; i < count; ++i)
            points.push({ x: x(i), y: y(i) })
        return points
    }

    // A settled chart of 0..1000 Hz whose preparations are counted.
    function makeChart(props) {
        const chart = createTemporaryObject(chartComponent, testCase, props || {})
        const counter = createTemporaryObject(countingCacheComponent, testCase, { inner: chart.nativePathCache })
        chart.pathCache = counter
        if (!chart.points || chart.points.length === 0)
            chart.points = series(1001, i => i, i => 1 + Math.sin(i / 20))
        tryCompare(chart, "renderReady", true)
        for (const name of ["chartPaintTimer", "cachedPathRefreshTimer", "geometryResizeSettleTimer"])
            tryCompare(timerOf(chart, name), "running", false)
        return chart
    }

    function timerOf(chart, name) {
        for (let i = 0; i < chart.resources.length; ++i) {
            if (chart.resources[i].objectName === name)
                return chart.resources[i]
        }
        return null
    }

    function setWindowX(chart, lo, hi) {
        chart.minimumX = lo
        chart.maximumX = hi
        chart.updateViewportState()
    }

    function test_cached_window_data() {
        return [
            { tag: "inside", window: [100, 200], cached: [25, 275] },
            { tag: "at the left edge", window: [0, 100], cached: [0, 175] },
            { tag: "at the right edge", window: [950, 1000], cached: [912.5, 1000] },
            { tag: "logarithmic", log: true, window: [10, 1000], cached: [1, 10000] },
        ]
    }

    function test_cached_window(row) {
        const chart = row.log
            ? makeChart({ points: series(10000, i => i + 1, i => 1 + (i % 13)) }) : makeChart()
        if (row.log) {
            chart.setFrequencyScale("logarithmic")
            compare([chart.fullMinimumX, chart.fullMaximumX], [1, 10000])
        }
        setWindowX(chart, row.window[0], row.window[1])
        chart.rebuildCachedPath()
        fuzzyCompare(chart.cachedMinimumX, row.cached[0], 1e-9)
        fuzzyCompare(chart.cachedMaximumX, row.cached[1], 1e-9)
        if (row.cached[0] === chart.fullMinimumX)
            compare(chart.cachedMinimumX, chart.fullMinimumX)
        // The Y window stops at the full bounds.
        compare([chart.cachedMinimumY, chart.cachedMaximumY], [chart.fullMinimumY, chart.fullMaximumY])
        compare(chart.cachedViewportLogarithmicX, row.log === true)
        verify(chart.cachedPrimaryPath.count >= 2)
        verify(chart.cachedResolutionMatchesViewport())
        verify(!chart.cachedPathNeedsRefresh())
    }

    // A cached path holds at most two points per pixel column of its window
    // as drawn, also where the window is cut short by the data's ends; a
    // packed spectrum of 10^5 points too.
    function test_vertices_per_column_data() {
        return [
            { tag: "the whole spectrum", window: [0, 100000], packed: false },
            { tag: "the whole spectrum, packed", window: [0, 100000], packed: true },
            { tag: "inside", window: [40000, 41000], packed: true },
            { tag: "at the right edge", window: [99000, 100000], packed: true }
        ]
    }

    function test_vertices_per_column(row) {
        const points = series(100001, i => i, i => 1 + Math.sin(i / 7) * (1 + i % 5))
        const chart = makeChart({ points: row.packed ? testTools.packedPoints(points) : points }) // qmllint disable unqualified
        setWindowX(chart, row.window[0], row.window[1])
        chart.rebuildCachedPath()
        const columns = chart.plotWidth * chart.cachedScaleX
        verify(chart.cachedPrimaryPath.count > columns, "a decimated path")
        verify(chart.cachedPrimaryPath.count <= 2 * Math.ceil(columns), chart.cachedPrimaryPath.count + " points on "
               + columns + " columns")
    }

    // 25..275 cached for 100..200: 44 lies within 20 % of a span of the
    // cached left edge, 46 does not.
    function test_refresh_margin_data() {
        return [
            { tag: "44..144", window: [44, 144], refresh: true },
            { tag: "46..146", window: [46, 146], refresh: false },
            { tag: "right 156..256", window: [156, 256], refresh: true },
            { tag: "right 154..254", window: [154, 254], refresh: false },
        ]
    }

    function test_refresh_margin(row) {
        const chart = makeChart()
        setWindowX(chart, 100, 200)
        chart.rebuildCachedPath()
        compare([chart.cachedMinimumX, chart.cachedMaximumX], [25, 275])
        setWindowX(chart, row.window[0], row.window[1])
        compare(chart.cachedPathNeedsRefresh(), row.refresh)
        const refresh = timerOf(chart, "cachedPathRefreshTimer")
        chart.scheduleCachedPathRefresh()
        compare(refresh.running, row.refresh)
        const before = chart.pathCache.prepares
        if (row.refresh) {
            refresh.triggered()
            refresh.stop()
            verify(chart.pathCache.prepares > before)
            verify(!chart.cachedPathNeedsRefresh())
        }
    }

    function test_refresh_without_a_path_or_after_an_axis_change() {
        const chart = makeChart({ points: series(1000, i => i + 1, i => 2) })
        chart.cachedPrimaryPath = null
        verify(chart.cachedPathNeedsRefresh())
        chart.rebuildCachedPath()
        verify(!chart.cachedPathNeedsRefresh())
        chart.cachedViewportLogarithmicX = true
        verify(chart.cachedPathNeedsRefresh())
        verify(!chart.cachedResolutionMatchesViewport())
    }

    // A wheel zoom that runs no edge short prepares nothing until its
    // commit; a pan inside the margins prepares nothing at all.
    function test_rebuilds_only_at_commit() {
        const chart = makeChart()
        chart.zoomXAxisToSelection(chart.plotLeft + 50, chart.plotLeft + 100)
        fuzzyCompare(chart.minimumX, 100, 1e-9)
        const afterZoom = chart.pathCache.prepares
        verify(afterZoom > 0)
        const cx = chart.plotLeft + chart.plotWidth / 2, cy = chart.plotTop + chart.plotHeight / 2
        verify(chart.zoomAt(cx, cy, 120))
        verify(chart.zoomAt(cx, cy, 120))
        verify(!timerOf(chart, "cachedPathRefreshTimer").running)
        compare(chart.pathCache.prepares, afterZoom)
        verify(chart.navigationPreviewActive)
        chart.wheelZoomCommitTimer.triggered()
        compare(chart.pathCache.prepares, afterZoom + 1)
        verify(chart.cachedResolutionMatchesViewport())

        const beforePan = chart.pathCache.prepares
        for (let i = 0; i < 5; ++i)
            chart.panByPixels(4, 0)
        verify(!timerOf(chart, "cachedPathRefreshTimer").running)
        chart.finalizeNavigationPreview()
        wait(40)
        compare(chart.pathCache.prepares, beforePan)
        // A pan far enough renews the cache, once the refresh timer fires.
        chart.panByPixels(-400, 0)
        verify(timerOf(chart, "cachedPathRefreshTimer").running)
        tryVerify(() => chart.pathCache.prepares === beforePan + 1)
    }

    // The layer puts the cached window where the visible window maps it.
    function test_layer_transform() {
        const chart = makeChart()
        chart.zoomToSelection(chart.plotLeft + 50, chart.plotTop + 20, chart.plotLeft + 150, chart.plotTop + 200)
        chart.panByPixels(15, 5)
        const line = chart.cachedPrimaryPolyline
        const topLeft = line.mapToItem(chart, 0, 0)
        const bottomRight = line.mapToItem(chart, line.width, line.height)
        // Item transforms are single precision.
        fuzzyCompare(topLeft.x, chart.frequencyToPixel(chart.cachedMinimumX), 1e-2)
        fuzzyCompare(bottomRight.x, chart.frequencyToPixel(chart.cachedMaximumX), 1e-2)
        fuzzyCompare(topLeft.y, chart.mapY(chart.cachedMaximumY, chart.plotTop, chart.plotHeight), 1e-2)
        fuzzyCompare(bottomRight.y, chart.mapY(chart.cachedMinimumY, chart.plotTop, chart.plotHeight), 1e-2)
        verify(chart.cachedPlotClip.visible && chart.cachedPlotClip.clip)
        verify(!chart.renderer.spectrumCanvas.visible)
        chart.cachedNavigationEnabled = false
        compare([chart.cachedScaleX, chart.cachedScaleY, chart.cachedOffsetX, chart.cachedOffsetY], [1, 1, 0, 0])
        verify(!chart.cachedPlotClip.visible)
        verify(chart.renderer.spectrumCanvas.visible)
    }

    // The exceedance marker keeps 9 px and sits on the peak at every zoom.
    function test_exceedance_marker_keeps_its_size() {
        const controller = createTemporaryObject(controllerComponent, testCase)
        controller.pointHasExceedance = true
        const points = series(1001, i => i, i => i === 400 ? 10 : 1 + Math.sin(i / 20))
        const chart = makeChart({ analysisController: controller, points: points })
        const marker = chart.cachedPrimaryExceedanceMarker
        for (const zoom of [[0, 1000], [300, 500], [390, 410]]) {
            if (zoom[0] === 0)
                chart.resetZoom()
            else
                chart.zoomXAxisToSelection(chart.frequencyToPixel(zoom[0]), chart.frequencyToPixel(zoom[1]))
            verify(marker.visible, String(zoom))
            const a = marker.mapToItem(chart, 0, 0), b = marker.mapToItem(chart, marker.width, marker.height)
            fuzzyCompare(b.x - a.x, 9, 1e-3)
            fuzzyCompare(b.y - a.y, 9, 1e-3)
            fuzzyCompare((a.x + b.x) / 2, chart.frequencyToPixel(400), 0.5)
            fuzzyCompare((a.y + b.y) / 2, chart.mapY(10, chart.plotTop, chart.plotHeight), 0.5)
        }
    }

    function comparison(key, points, visible) {
        return { key: key, points: points, visible: visible, color: "#00aa00", hasExceedance: true,
                 exceedanceColor: "#aa0000" }
    }

    function rowOf(chart, index) {
        const item = chart.comparisonPathRepeater.itemAt(index)
        return item ? item.lineData : null
    }

    function test_comparison_rows() {
        const controller = createTemporaryObject(controllerComponent, testCase)
        const chart = makeChart({ analysisController: controller })
        const other = series(501, i => i * 2, i => 0.5)
        controller.comparisonSpectra = [comparison("b", other, true), comparison("short", [{ x: 1, y: 1 }], true)]
        chart.rebuildCachedPath()
        compare(chart.comparisonLineModel.count, 1)
        const shown = rowOf(chart, 0)
        compare(shown.key, "b")
        verify(shown.lineVisible)
        compare(shown.color, "#00aa00")
        const prepared = shown.prepared
        verify(prepared.count >= 2)
        // Hidden: the last path stays, nothing is prepared again.
        const before = chart.pathCache.prepares
        controller.comparisonSpectra = [comparison("b", other, false)]
        chart.rebuildCachedPath()
        const hidden = rowOf(chart, 0)
        verify(!hidden.lineVisible && !hidden.peakVisible)
        compare(hidden.prepared.count, prepared.count)
        compare(chart.pathCache.prepares, before)
        verify(!chart.comparisonPathRepeater.itemAt(0).visible)
        // Without two primary points the comparison rows go too.
        chart.points = [{ x: 1, y: 1 }]
        chart.rebuildCachedPath()
        compare(chart.comparisonLineModel.count, 0)
        compare(chart.cachedPrimaryPath, null)
        compare(chart.cachedViewportSpanX, 0)
    }

    function test_comparison_key_and_peak() {
        const controller = createTemporaryObject(controllerComponent, testCase)
        const chart = makeChart({ analysisController: controller })
        const other = series(101, i => i * 10, i => i === 50 ? 2 : 1)
        controller.currentRecordKey = "main"
        controller.comparisonSpectra = [{ points: other, hasExceedance: true }]
        chart.rebuildCachedPath()
        const row = rowOf(chart, 0)
        compare(row.key, "index:0")
        compare(row.color, String(Theme.forDensity(chart.densityMode).chartPrimaryColor))
        verify(row.peakVisible)
        fuzzyCompare(row.peakX, 500 / 1000, 1e-9)
        fuzzyCompare(row.peakY, 1 - (2 - chart.cachedMinimumY) / (chart.cachedMaximumY - chart.cachedMinimumY), 1e-9)
    }

    // A resize burst prepares once, when the settle timer fires.
    function test_resize_settles_once() {
        const chart = makeChart()
        const before = chart.pathCache.prepares
        const settle = timerOf(chart, "geometryResizeSettleTimer")
        const axes = timerOf(chart, "geometryAxesPaintTimer")
        compare(settle.interval, 90)
        compare(axes.interval, 33)
        for (let w = 590; w > 500; w -= 10)
            chart.width = w
        verify(chart.geometryResizeActive)
        verify(settle.running && axes.running)
        compare(chart.pathCache.prepares, before)
        settle.triggered()
        settle.stop()
        verify(!chart.geometryResizeActive)
        compare(chart.pathCache.prepares, before + 1)
        // A settle without a pending resize does nothing.
        chart.finishGeometryResize()
        compare(chart.pathCache.prepares, before + 1)
    }

    // Hidden, in a layout transition or without cached navigation nothing
    // is prepared; the latter empties the cache.
    function test_no_rebuild_when_blocked() {
        const chart = makeChart()
        const before = chart.pathCache.prepares
        setWindowX(chart, 100, 200)
        chart.visible = false
        chart.rebuildCachedPath()
        chart.visible = true
        chart.layoutTransitionActive = true
        chart.rebuildCachedPath()
        compare(chart.pathCache.prepares, before)
        chart.layoutTransitionActive = false
        chart.cachedNavigationEnabled = false
        chart.rebuildCachedPath()
        compare(chart.cachedPrimaryPath, null)
        verify(chart.cachedPathNeedsRefresh())
    }

    // ---- look ----

    Component {
        id: lookComponent
        Window {
            property alias chart: lookChart
            readonly property int graphicsApi: lookChart.GraphicsInfo.api
            width: 600
            height: 400
            visible: true
            color: Theme.backgroundColor
            title: "Cached spectrum"

            SpectrumChart {
                id: lookChart
                anchors.fill: parent
            }
        }
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function nearestColour(x, y, reach, colour) {
        let best = 255
        for (let dx = -reach; dx <= reach; ++dx) {
            for (let dy = -reach; dy <= reach; ++dy)
                best = Math.min(best, distance(testTools.grabbedPixel(x + dx, y + dy), colour))
        }
        return best
    }

    function test_look_zoomed_data() {
        return [
            { tag: "light", mode: "light" },
            { tag: "dark", mode: "dark" },
        ]
    }

    // 200,000 points zoomed by a wheel burst, grabbed after the commit.
    function test_look_zoomed(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        const controller = createTemporaryObject(controllerComponent, testCase)
        controller.pointHasExceedance = true
        const win = createTemporaryObject(lookComponent, null)
        win.requestActivate()
        tryCompare(win, "active", true)
        verify(win.graphicsApi !== GraphicsInfo.Software && win.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        const chart = win.chart
        chart.analysisController = controller
        chart.wheelZoomYAxisEnabled = false
        // A slow ramp with a peak at 100,500.
        chart.points = series(200000, i => i, i => i === 100500 ? 3 : 1 + i / 200000)
        tryCompare(chart, "renderReady", true)
        const x = chart.frequencyToPixel(100500), y = chart.plotTop + chart.plotHeight * 0.5
        for (let i = 0; i < 5; ++i)
            mouseWheel(win.contentItem, x, y, 0, 120)
        verify(chart.navigationPreviewActive)
        tryCompare(chart, "navigationPreviewActive", false, 2000)
        verify(chart.viewportModified)
        wait(100)
        testTools.waitForFrame(win.contentItem, 5000)
        verify(testTools.grabWindow(win, "spectrum-chart-cached-zoomed-" + row.mode + ".png"))
        // The ramp where the mapped points say.
        for (const ratio of [0.2, 0.8]) {
            const value = chart.minimumX + (chart.maximumX - chart.minimumX) * ratio
            const index = Math.round(value)
            const px = Math.round(chart.frequencyToPixel(index))
            const py = Math.round(chart.mapY(1 + index / 200000, chart.plotTop, chart.plotHeight))
            const best = nearestColour(px, py, 1, chart.lineColor)
            verify(best <= 40, "line at " + index + ": off by " + best + ", " + testTools.grabbedPixel(px, py))
        }
        // The exceedance marker: 9 px across, centred on the peak.
        const marker = chart.cachedPrimaryExceedanceMarker
        verify(marker.visible)
        const a = marker.mapToItem(chart, 0, 0), b = marker.mapToItem(chart, marker.width, marker.height)
        fuzzyCompare(b.x - a.x, 9, 1e-3)
        const cx = Math.round(chart.frequencyToPixel(100500)), cy = Math.round(chart.mapY(3, chart.plotTop, chart.plotHeight))
        verify(distance(testTools.grabbedPixel(cx, cy), chart.spectrumExceedanceColor) <= 12,
               "marker centre: " + testTools.grabbedPixel(cx, cy))
        verify(distance(testTools.grabbedPixel(cx + 8, cy), chart.spectrumExceedanceColor) > 40,
               "nothing of the marker 8 px away: " + testTools.grabbedPixel(cx + 8, cy))
        win.close()
    }

    function cleanup() {
        Theme.setThemeMode("system")
    }
}
