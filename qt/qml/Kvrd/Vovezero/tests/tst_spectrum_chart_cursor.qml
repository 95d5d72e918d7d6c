import QtQuick
import QtTest
import Kvrd.Vovezero

// The spectrum chart's cursor: placement on the plot edges, the nearest
// point across series and inside one, the text line with its units and the
// metrics provider, keyboard steps that move a zoomed viewport or carry a
// press across a data reload, hover ownership, and readings published only
// on a real change.
TestCase {
    id: testCase

    name: "SpectrumChartCursor"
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

    // The analysis state with its range reload answered by hand.
    Component {
        id: analysisComponent
        AnalysisController {
            property var rangeRequests: []
            property bool rangeAnswer: true
            markerStore: null

            function requestSpectrumRange(minimumFrequency, maximumFrequency, pointLimit) {
                rangeRequests.push([minimumFrequency, maximumFrequency, pointLimit])
                return rangeAnswer
            }
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    Component {
        id: ownerComponent
        QtObject {}
    }

    Component {
        id: hostWindowComponent
        Window {
            property alias chart: hostedChart
            width: 600
            height: 400
            visible: true
            color: Theme.backgroundColor
            title: "Spectrum chart cursor"

            SpectrumChart {
                id: hostedChart
                anchors.fill: parent
            }
        }
    }

    property real now: 1000

    function init() {
        failOnWarning(/.?/)
        now = 1000
    }

    function cleanup() {
        Theme.setThemeMode("system")
    }

    function line(from, to, step, y) {
        const points = []
        for (let x = from; x <= to + 1e-9; x += step)
            points.push({ x: x, y: typeof y === "function" ? y(x) : y })
        return points
    }

    function makeChart(record, points) {
        const chart = createTemporaryObject(chartComponent, testCase)
        const analysis = createTemporaryObject(analysisComponent, testCase)
        analysis.setRecord(Object.assign({ key: "r" }, record || {}))
        chart.analysisController = analysis
        chart.points = points || line(0, 100, 1, x => 1 + (x % 7))
        chart.spectrumCursorController.clock = () => testCase.now
        return chart
    }

    function pixel(chart, x) {
        return chart.frequencyToPixel(x)
    }

    function middleY(chart) {
        return chart.plotTop + chart.plotHeight / 2
    }

    // ---- placement ----

    function test_plot_edges_data() {
        return [
            { tag: "left edge", dx: 0, dy: 0, shown: true },
            { tag: "one pixel left", dx: -1, dy: 0, shown: false },
            { tag: "right edge", dx: "width", dy: 0, shown: true },
            { tag: "one pixel right", dx: "width+1", dy: 0, shown: false },
            { tag: "bottom edge", dx: 10, dy: "height", shown: true },
            { tag: "one pixel below", dx: 10, dy: "height+1", shown: false }
        ]
    }

    function test_plot_edges(data) {
        const chart = makeChart()
        const offset = (value, size) => value === "width" || value === "height" ? size
                                      : value === "width+1" || value === "height+1" ? size + 1 : value
        chart.updateCursor(chart.plotLeft + offset(data.dx, chart.plotWidth),
                           chart.plotTop + offset(data.dy, chart.plotHeight))
        compare(chart.cursorVisible, data.shown)
        compare(chart.cursorSeriesReadings.length, data.shown ? 1 : 0)
        if (data.shown)
            verify(chart.cursorClip.visible)
    }

    function test_nearest_points() {
        const chart = makeChart({}, [{ x: 10, y: 1 }, { x: 20, y: 0.5 }, { x: 30, y: 2 }])
        const controller = chart.spectrumCursorController
        // Between two points at the same distance the lower one wins.
        compare(controller.nearestPointIndex(15), 0)
        compare(controller.nearestPointIndex(15.01), 1)
        // A chart of its primary series only clamps to its ends.
        compare(controller.nearestPoint(-50).x, 10)
        compare(controller.nearestPoint(500).x, 30)
        // A sorted comparison gives no reading outside its own data.
        chart.analysisController.comparisonSpectra = [{ key: "c", label: "C", color: "#00aa00",
                                                        points: [{ x: 20, y: 5 }, { x: 25, y: 1 }] }]
        compare(chart.nearestPointInSeries(chart.comparisonSpectra[0].points, 12), null)
        // The same X distance on two series: the larger absolute amplitude.
        compare(chart.nearestVisiblePoint(20).y, 5)
        chart.updateCursor(pixel(chart, 12), middleY(chart))
        compare(chart.cursorX, 10)
        compare(chart.cursorSeriesReadings.map(reading => reading.key), ["key\u001fr"])
        chart.updateCursor(pixel(chart, 21), middleY(chart))
        compare(chart.cursorX, 20)
        compare(chart.cursorY, 5)
        compare(chart.cursorSeriesReadings.map(reading => [reading.key, reading.y, reading.primary]),
                [["key\u001fr", 0.5, true], ["c", 5, false]])
    }

    function test_comparison_navigation() {
        const chart = makeChart()
        chart.analysisController.comparisonSpectra = [{ key: "c", label: "C", color: "#00aa00",
                                                        points: [{ x: 5, y: 1 }, { x: 7.5, y: 2 }, { x: 9, y: 1 }] }]
        chart.analysisController.primarySpectrumVisible = false
        const controller = chart.spectrumCursorController
        verify(controller.usesComparisonNavigation())
        chart.updateCursor(pixel(chart, 5), middleY(chart))
        compare(chart.cursorX, 5)
        chart.stepCursor(1)
        compare(chart.cursorX, 7.5)
        compare(controller.cursorPointIndex, -1)
        chart.stepCursor(1)
        chart.stepCursor(1)
        compare(chart.cursorX, 9)
        chart.stepCursor(-1)
        compare(chart.cursorX, 7.5)
    }

    // ---- text line ----

    function test_text_units_data() {
        return [
            { tag: "unit from an RMS name", record: {}, values: [{ name: "СКЗ V (мм/с)", unit: "" }],
              unit: "мм/с", ends: "мм/с" },
            { tag: "unit field taken whole", record: {}, values: [{ name: "rms", unit: "g" }], unit: "g", ends: " g" },
            { tag: "decibel scale", record: {}, values: [{ name: "rms", unit: "g" }], scale: "decibel", unit: "g",
              ends: " дБ" },
            { tag: "own plot axes", record: { plotXAxis: "Порядок", plotYAxis: "Уровень" },
              values: [{ name: "rms", unit: "g" }], unit: "g", plain: true },
            { tag: "decibel source shown linear", record: { amplitudeScale: "decibel" },
              values: [{ name: "rms", unit: "g" }], scale: "linear", unit: "" }
        ]
    }

    function test_text_units(data) {
        const chart = makeChart(Object.assign({ scalarValues: data.values }, data.record))
        if (data.scale)
            chart.amplitudeScale = data.scale
        compare(chart.cursorYUnit, data.unit)
        chart.updateCursor(pixel(chart, 40), middleY(chart))
        verify(chart.cursorText.indexOf(chart.cursorXLabel + ": ") === 0, chart.cursorText)
        if (data.ends)
            verify(chart.cursorText.endsWith(data.ends), chart.cursorText)
        if (data.plain) {
            verify(chart.cursorText.indexOf(chart.formatFrequency(chart.cursorX) + " Гц") < 0, chart.cursorText)
            verify(!chart.cursorText.endsWith(" g"), chart.cursorText)
        } else {
            verify(chart.cursorText.indexOf(chart.formatFrequency(chart.cursorX) + " Гц") > 0, chart.cursorText)
        }
    }

    function test_metrics_provider() {
        const chart = makeChart({ scalarValues: [{ name: "rms", unit: "g" }] })
        chart.cursorMetricsProvider = frequency => ({ frequency: frequency + 0.5, amplitude: 3, rms: 2 })
        chart.updateCursor(pixel(chart, 40), middleY(chart))
        compare(chart.cursorX, 40.5)
        compare(chart.cursorY, 3)
        compare(chart.cursorRms, 2)
        verify(chart.cursorText.endsWith("   СКЗ V в точке: " + chart.formatAxis(2) + " g"), chart.cursorText)
        chart.cursorMetricsProvider = () => { throw new Error("no metrics") }
        chart.updateCursor(pixel(chart, 30), middleY(chart))
        verify(isNaN(chart.cursorRms))
        verify(chart.cursorText.indexOf("СКЗ") < 0)
        compare(chart.cursorX, 30)
    }

    // ---- steps ----

    function zoom(chart, minimum, maximum) {
        chart.minimumX = minimum
        chart.maximumX = maximum
        chart.viewportModified = true
    }

    function test_step_outside_the_viewport() {
        const chart = makeChart()
        zoom(chart, 0, 50)
        chart.updateCursor(pixel(chart, 50), middleY(chart))
        compare(chart.cursorX, 50)
        chart.stepCursor(1)
        compare(chart.cursorX, 51)
        verify(chart.maximumX > 51, "the viewport follows the cursor")

        // A chart that cannot follow keeps the previous point and text.
        chart.navigationEnabled = false
        chart.updateCursor(pixel(chart, chart.maximumX), middleY(chart))
        const before = [chart.cursorX, chart.cursorText]
        chart.stepCursor(1)
        compare([chart.cursorX, chart.cursorText], before)
        verify(!chart.spectrumCursorController.pendingStepActive)
    }

    function test_step_beyond_loaded_points() {
        const chart = makeChart({ spectrumMinimumFrequency: 0, spectrumMaximumFrequency: 200 }, line(0, 50, 1, 1))
        chart.fullMaximumX = 200
        zoom(chart, 25, 50)
        chart.updateCursor(pixel(chart, 50), middleY(chart))
        compare(chart.cursorX, 50)
        const requests = chart.analysisController.rangeRequests.length
        chart.stepCursor(1)
        const controller = chart.spectrumCursorController
        verify(controller.pendingStepActive)
        compare(controller.pendingStepDirection, 1)
        verify(chart.analysisController.rangeRequests.length > requests, "data beyond is asked for")
        const asked = chart.analysisController.rangeRequests.length
        // A second press within the block does nothing.
        now += 1999
        chart.stepCursor(1)
        compare(chart.analysisController.rangeRequests.length, asked)
        verify(controller.pendingStepActive)
        // The new points resume the step past the old position.
        chart.points = line(0, 100, 1, 1)
        compare(chart.cursorVisible, true)
        compare(chart.cursorX, 51)
        compare(controller.cursorPointIndex, 51)
        verify(chart.cursorText.indexOf(chart.formatFrequency(51)) >= 0, chart.cursorText)
        verify(!controller.pendingStepActive)
    }

    function test_step_block_ends() {
        const chart = makeChart({ spectrumMinimumFrequency: 0, spectrumMaximumFrequency: 200 }, line(0, 50, 1, 1))
        chart.fullMaximumX = 200
        zoom(chart, 25, 50)
        chart.updateCursor(pixel(chart, 49), middleY(chart))
        chart.spectrumCursorController.queuePendingStep(49, 1)
        now += 2000
        chart.stepCursor(1)
        compare(chart.cursorX, 50)
    }

    // ---- hover ownership and pinning ----

    function test_hover_ownership() {
        const chart = makeChart()
        const layer = createTemporaryObject(ownerComponent, testCase)
        const band = createTemporaryObject(ownerComponent, testCase)
        chart.updateCursor(pixel(chart, 20), middleY(chart), layer)
        chart.queueCursorUpdate(pixel(chart, 21), middleY(chart), band)
        chart.hideCursor(layer)
        verify(chart.cursorVisible, "the band item holds the cursor")
        chart.hideCursor(band)
        verify(!chart.cursorVisible)
        compare(chart.cursorHoverOwner, null)

        chart.updateCursor(pixel(chart, 20), middleY(chart), layer)
        chart.cursorPinnedForMenu = true
        chart.updateCursor(pixel(chart, 60), middleY(chart), band)
        chart.stepCursor(1)
        verify(chart.cursorHoverOwner === layer)
        chart.hideCursor()
        compare(chart.cursorX, 20)
        verify(chart.cursorVisible, "the menu holds the cursor")
    }

    // Pointer moves queue one update per timer period, at the latest position.
    function test_queued_updates() {
        const chart = makeChart()
        chart.queueCursorUpdate(pixel(chart, 20), middleY(chart))
        chart.queueCursorUpdate(pixel(chart, 30), middleY(chart))
        tryCompare(chart, "cursorVisible", true)
        compare(chart.cursorX, 30)
        // Hidden charts and pinned cursors queue nothing.
        chart.hideCursor()
        chart.cursorPinnedForMenu = true
        chart.queueCursorUpdate(pixel(chart, 40), middleY(chart))
        wait(50)
        verify(!chart.cursorVisible)
        chart.cursorPinnedForMenu = false
        chart.visible = false
        chart.queueCursorUpdate(pixel(chart, 40), middleY(chart))
        chart.visible = true
        wait(50)
        verify(!chart.cursorVisible)
    }

    function test_cursor_disabled() {
        const chart = makeChart()
        chart.updateCursor(pixel(chart, 20), middleY(chart))
        chart.spectrumCursorController.queuePendingStep(20, 1)
        chart.cursorEnabled = false
        verify(!chart.cursorVisible)
        verify(!chart.spectrumCursorController.pendingStepActive)
        chart.updateCursor(pixel(chart, 20), middleY(chart))
        verify(!chart.cursorVisible)
    }

    // ---- readings ----

    function test_readings_change_only_on_a_real_change() {
        const chart = makeChart()
        chart.analysisController.comparisonSpectra = [{ key: "c", label: "", color: "", points: line(0, 100, 2, 3) }]
        const listSpy = createTemporaryObject(spyComponent, testCase,
                                              { target: chart, signalName: "cursorSeriesReadingsChanged" })
        const rowSpy = createTemporaryObject(spyComponent, testCase,
                                             { target: chart.cursorReadingsModel, signalName: "dataChanged" })
        chart.updateCursor(pixel(chart, 40), middleY(chart))
        compare(listSpy.count, 1)
        compare(chart.cursorSeriesReadings[1].label, "График 2")
        compare(chart.cursorSeriesReadings[1].color, String(chart.lineColor))
        const rows = rowSpy.count
        chart.refreshCursorSeriesReadings()
        chart.updateCursor(pixel(chart, 40.2), middleY(chart))
        compare(listSpy.count, 1)
        compare(rowSpy.count, rows)
        chart.updateCursor(pixel(chart, 41), middleY(chart))
        compare(listSpy.count, 2)
        compare(rowSpy.count, rows + 1)
        compare(chart.cursorReadingsModel.count, 2)
        chart.hideCursor()
        chart.refreshCursorSeriesReadings()
        compare(chart.cursorReadingsModel.count, 0)
    }

    Component {
        id: signalChartComponent
        SignalChart {
            width: 598
            height: 400
        }
    }

    // The contrast ratio of two colours (WCAG), 1 to 21.
    function contrast(a, b) {
        const lum = c => {
            const x = Qt.color(c)
            const ch = v => v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
            return 0.2126 * ch(x.r) + 0.7152 * ch(x.g) + 0.0722 * ch(x.b)
        }
        const la = lum(a), lb = lum(b)
        return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05)
    }

    function over(top, bottom) {
        const t = Qt.color(top), b = Qt.color(bottom)
        return Qt.rgba(t.r * t.a + b.r * (1 - t.a), t.g * t.a + b.g * (1 - t.a), t.b * t.a + b.b * (1 - t.a), 1)
    }

    function test_readings_ground_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // The readings of a signal chart stand on a ground as wide as their
    // lines, so that each reading, drawn in its series' colour, reads over
    // that very series under it.
    function test_readings_ground(row) {
        Theme.setThemeMode(row.mode)
        const chart = createTemporaryObject(signalChartComponent, testCase)
        chart.points = line(0, 1, 0.005, x => Math.sin(x * 40))
        tryVerify(() => chart.plotWidth > 0)
        chart.updateCursor(chart.plotLeft + chart.plotWidth * 0.8, middleY(chart))
        verify(chart.cursorVisible)
        const overlay = chart.cursorSeriesOverlay
        tryVerify(() => overlay.visible, 5000, "the readings shown")
        const ground = findChild(overlay, "cursorReadingsBackground")
        verify(ground && ground.visible, "the readings' ground")
        const box = ground.mapToItem(overlay, 0, 0)
        const parts = ["cursorReadingsHeaderLabel", "cursorReadingsHeaderValue", "cursorReadingsHeader",
                       "cursorReadingLabelPart", "cursorReadingValue", "cursorReadingLabel", "cursorReadingRowDot"]
        let checked = 0
        const visit = item => {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (parts.indexOf(child.objectName) >= 0 && child.visible && child.width > 0) {
                    const text = child.contentWidth !== undefined ? child.contentWidth : child.width
                    const right = child.mapToItem(overlay, child.width, 0).x
                    const left = child.horizontalAlignment === Text.AlignRight ? right - text
                                                                               : child.mapToItem(overlay, 0, 0).x
                    const top = child.mapToItem(overlay, 0, 0).y
                    verify(left >= box.x - 0.5 && right <= box.x + ground.width + 0.5 && top >= box.y - 0.5
                           && top + child.height <= box.y + ground.height + 0.5,
                           child.objectName + " on the ground: " + [left, right, box.x, box.x + ground.width])
                    ++checked
                }
                visit(child)
            }
        }
        visit(overlay)
        verify(checked >= 2, checked + " parts")
        for (const reading of chart.cursorSeriesReadings) {
            const under = over(ground.color, reading.color)
            verify(contrast(reading.color, under) >= 3, reading.label + ": " + reading.color + " on " + under)
        }
    }

    // ---- look ----

    Component {
        id: signalWindowComponent
        Window {
            property alias chart: hostedSignal
            width: 600
            height: 400
            visible: true
            color: Theme.backgroundColor
            title: "Signal chart cursor"

            SignalChart {
                id: hostedSignal
                anchors.fill: parent
            }
        }
    }

    function test_look_signal_cursor_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // The signal's readings at the cursor on their ground, over the signal.
    function test_look_signal_cursor(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        const win = createTemporaryObject(signalWindowComponent, null)
        win.requestActivate()
        tryCompare(win, "active", true)
        const chart = win.chart
        chart.points = line(0, 1, 0.002, x => Math.sin(x * 60) * (x < 0.5 ? 0.2 : 1))
        tryCompare(chart, "renderReady", true)
        chart.updateCursor(chart.plotLeft + chart.plotWidth * 0.7, chart.plotTop + chart.plotHeight / 2)
        tryVerify(() => chart.cursorSeriesOverlay.visible)
        wait(100)
        testTools.waitForFrame(win.contentItem, 5000)
        verify(testTools.grabWindow(win, "signal-chart-cursor-" + row.mode + ".png"))
        const ground = findChild(chart.cursorSeriesOverlay, "cursorReadingsBackground")
        const p = ground.mapToItem(win.contentItem, 3, ground.height - 3)
        const seen = testTools.grabbedPixel(p.x, p.y)
        verify(distance(seen, chart.applicationStyle.panelColor) <= 24, "the ground drawn: " + seen)
        win.close()
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function test_look_cursor_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function test_look_cursor(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        const analysis = createTemporaryObject(analysisComponent, testCase)
        analysis.setRecord({ key: "r", pointName: "P0", scalarValues: [{ name: "rms", unit: "g" }] })
        analysis.comparisonSpectra = [{ key: "c", label: "Сравнение", color: String(Theme.comparisonColors[0]),
                                        points: line(0, 100, 1, x => 2 + Math.cos(x / 9)) }]
        const win = createTemporaryObject(hostWindowComponent, null)
        win.requestActivate()
        tryCompare(win, "active", true)
        const chart = win.chart
        chart.analysisController = analysis
        chart.points = line(0, 100, 1, x => 1 + Math.sin(x / 7))
        tryCompare(chart, "renderReady", true)
        chart.updateCursor(chart.frequencyToPixel(40), chart.plotTop + chart.plotHeight / 2)
        verify(chart.cursorVisible)
        compare(chart.cursorSeriesReadings.length, 2)
        verify(chart.cursorSeriesOverlay.visible)
        wait(100)
        testTools.waitForFrame(win.contentItem, 5000)
        verify(testTools.grabWindow(win, "spectrum-chart-cursor-" + row.mode + ".png"))
        // The dot of the primary reading in the line colour, on the cursor line.
        const lineX = chart.plotLeft + chart.cursorClip.cursorPixelX
        const dotY = chart.mapY(chart.cursorSeriesReadings[0].y, chart.plotTop, chart.plotHeight)
        const dot = testTools.grabbedPixel(lineX, dotY)
        verify(distance(dot, chart.lineColor) <= 40, "dot: " + dot + " against " + chart.lineColor)
        const lineY = chart.plotTop + chart.plotHeight - 3
        // The pixel column whose centre the 1 px line covers (the grab rounds).
        const linePixel = Math.ceil(lineX - 0.5)
        const cursorLine = testTools.grabbedPixel(linePixel, lineY)
        const background = testTools.grabbedPixel(linePixel + 20, lineY)
        verify(distance(cursorLine, background) >= 30, "cursor line: " + cursorLine + " on " + background)
        win.close()
    }
}
