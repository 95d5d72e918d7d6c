import QtQuick
import QtTest
import Kvrd.Vovezero

// The spectrum chart's comparison spectra: which are shown and counted,
// their conversion to the chart's scale with its cache, the exceedance
// statuses, and dropped records through the release test, the pending drag
// and the drop target registration.
TestCase {
    id: testCase

    name: "SpectrumChartComparisons"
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
        id: analysisComponent
        AnalysisController {
            markerStore: null
        }
    }

    Component {
        id: hostWindowComponent
        Window {
            property alias chart: hostedChart
            width: 600
            height: 400
            visible: true
            color: Theme.backgroundColor
            title: "Comparisons"

            SpectrumChart {
                id: hostedChart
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

    function line(count, y) {
        const points = []
        for (let i = 0; i < count; ++i)
            points.push({ x: i, y: y })
        return points
    }

    function makeChart(primaryPoints) {
        const chart = createTemporaryObject(chartComponent, testCase)
        const analysis = createTemporaryObject(analysisComponent, testCase)
        analysis.setRecord({ key: "r" })
        chart.analysisController = analysis
        chart.points = primaryPoints === undefined ? line(10, 1) : primaryPoints
        return chart
    }

    function spectrum(key, fields) {
        return Object.assign({ key: key, label: key.toUpperCase(), points: line(10, 2), color: "#00aa00" },
                             fields || {})
    }

    // ---- shown and counted ----

    function test_drawable_series_data() {
        return [
            { tag: "one comparison", spectra: [spectrum("a")], count: 2, available: true },
            { tag: "hidden comparison", spectra: [spectrum("a", { visible: false })], count: 1, available: false },
            { tag: "detached comparison", spectra: [spectrum("a", { detached: true })], count: 1, available: false },
            { tag: "comparison of one point", spectra: [spectrum("a", { points: line(1, 2) })], count: 1,
              available: false },
            { tag: "the current record", spectra: [spectrum("key\u001fr")], count: 1, available: false },
            { tag: "primary of one point", primary: line(1, 1), spectra: [spectrum("a")], count: 1,
              available: false },
            { tag: "two comparisons, primary hidden", primaryHidden: true, spectra: [spectrum("a"), spectrum("b")],
              count: 2, available: true }
        ]
    }

    function test_drawable_series(data) {
        const chart = makeChart(data.primary)
        chart.analysisController.comparisonSpectra = data.spectra
        if (data.primaryHidden)
            chart.analysisController.primarySpectrumVisible = false
        compare(chart.drawableSpectrumSeriesCount, data.count)
        compare(chart.comparisonModeAvailable, data.available)
        verify(chart.comparisonSpectra.every(entry => entry.key !== "key\u001fr"))
    }

    // ---- conversion ----

    function test_conversion_cache() {
        const chart = makeChart()
        const first = spectrum("a", { amplitudeScale: "decibel", points: line(4, 20), rmsValue: 20,
                                      exceedanceThreshold: 40, hasExceedance: true })
        const second = spectrum("b")
        chart.analysisController.comparisonSpectra = [first, second]
        const converted = chart.comparisonSpectra
        // A decibel spectrum on a linear chart: 20 dB is 10 in linear units.
        fuzzyCompare(converted[0].points[0].y, 10, 1e-9)
        fuzzyCompare(converted[0].rmsValue, 10, 1e-9)
        fuzzyCompare(converted[0].exceedanceThreshold, 100, 1e-9)
        compare(converted[0].label, "A")
        verify(converted[0] !== first)

        // Objects that stay are reused; a replaced one is converted again.
        const recoloured = Object.assign({}, second, { color: "#aa0000" })
        chart.analysisController.comparisonSpectra = [first, recoloured]
        verify(chart.comparisonSpectra[0] === converted[0])
        verify(chart.comparisonSpectra[1] !== converted[1])
        compare(chart.comparisonSpectra[1].color, "#aa0000")

        // A scale switch converts everything again.
        chart.amplitudeScale = "decibel"
        verify(chart.comparisonSpectra[0] !== converted[0])
        fuzzyCompare(chart.comparisonSpectra[0].points[0].y, 20, 1e-9)
        fuzzyCompare(chart.comparisonSpectra[0].rmsValue, 20, 1e-9)
    }

    function test_cache_holds_128_keys() {
        const chart = makeChart()
        const spectra = []
        for (let i = 0; i < 129; ++i)
            spectra.push(spectrum("s" + i))
        const firstCopy = chart.convertedComparisonSpectra([spectra[0]])[0]
        verify(chart.convertedComparisonSpectra([spectra[0]])[0] === firstCopy)
        for (let i = 1; i < 129; ++i)
            chart.convertedComparisonSpectra([spectra[i]])
        verify(chart.convertedComparisonSpectra([spectra[0]])[0] !== firstCopy, "the first key was evicted")
        const lastCopy = chart.convertedComparisonSpectra([spectra[128]])[0]
        verify(chart.convertedComparisonSpectra([spectra[128]])[0] === lastCopy)
    }

    // ---- statuses ----

    function test_exceedance_statuses() {
        const chart = makeChart()
        chart.analysisController.comparisonSpectra = [
            spectrum("a", { hasExceedance: true, rmsValue: 2.5, exceedanceThreshold: 2, statePriority: 2,
                            exceedanceColor: "#ff0000" }),
            spectrum("b", { hasExceedance: true, label: "", rmsValue: "x", exceedanceThreshold: 1 }),
            spectrum("c", { hasExceedance: true, visible: false }),
            spectrum("d", { hasExceedance: false }),
            spectrum("key\u001fr", { hasExceedance: true })
        ]
        const statuses = chart.comparisonExceedanceStatuses()
        compare(statuses.map(status => status.label), ["A", "Спектр"])
        compare(statuses[0].color, "#ff0000")
        compare(statuses[1].color, String(chart.applicationStyle.chartExceedanceColor))
        const column = chart.comparisonStatusColumn
        verify(column.visible)
        compare(column.y, chart.plotTop + 6)
        // Below the point RMS label while that shows.
        chart.analysisController.pointRmsValue = 3
        chart.analysisController.spectrumExceedanceThreshold = 2
        compare(column.y, chart.plotTop + 36)
        const texts = findChildrenNamed(column, "comparisonStatusText").map(item => item.text)
        compare(texts, ["A · СКЗ 2.500 > " + chart.formatAxis(2), "Спектр · СКЗ - > " + chart.formatAxis(1)])
        chart.updateCursor(chart.plotLeft + 10, chart.plotTop + 10)
        verify(!column.visible)
    }

    function findChildrenNamed(item, name) {
        let found = []
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child.objectName === name)
                found.push(child)
            found = found.concat(findChildrenNamed(child, name))
        }
        return found
    }

    // ---- drops ----

    function test_global_release_data() {
        return [
            { tag: "plot", x: "plot", y: "plot", accepted: true },
            { tag: "axis labels", x: "axis", y: "plot", accepted: false },
            { tag: "title bar", x: "plot", y: "title", accepted: false },
            { tag: "below the plot", x: "plot", y: "below", accepted: false }
        ]
    }

    function test_global_release(data) {
        const win = createTemporaryObject(hostWindowComponent, null)
        const chart = win.chart
        tryCompare(win, "visible", true)
        tryCompare(chart, "width", 600)
        const x = data.x === "plot" ? chart.plotLeft + 20 : chart.plotLeft / 2
        const y = data.y === "plot" ? chart.plotTop + 20 : data.y === "title" ? chart.plotTop / 2
                                                                               : chart.plotTop + chart.plotHeight + 5
        const global = chart.mapToGlobal(x, y)
        compare(chart.acceptsGlobalComparisonDrop(global.x, global.y), data.accepted)
        chart.comparisonSpectraEnabled = false
        compare(chart.acceptsGlobalComparisonDrop(global.x, global.y), false)
        win.close()
    }

    function dropController() {
        return {
            calls: [],
            pendingComparisonResult: { id: "pressed" },
            pendingComparisonPointName: "P0",
            pendingComparisonResults: [],
            addPendingComparisonResult() { this.calls.push("addPending"); return true },
            cancelComparisonDrag() { this.calls.push("cancel") },
            registerSpectrumDropTarget(target) { this.calls.push("register") },
            unregisterSpectrumDropTarget(target) { this.calls.push("unregister") }
        }
    }

    function test_pending_drop() {
        const chart = makeChart()
        const controller = dropController()
        chart.comparisonDropController = controller
        controller.calls = []
        verify(chart.acceptPendingComparisonDrop())
        compare(controller.calls, ["addPending"])

        let handed = null
        chart.comparisonDropHandler = records => { handed = records; return true }
        controller.calls = []
        verify(chart.acceptPendingComparisonDrop())
        compare(controller.calls, ["cancel"])
        compare(handed, [{ rawResult: { id: "pressed" }, pointName: "P0" }])
        controller.pendingComparisonResults = [{ rawResult: { id: 1 }, pointName: "P0" },
                                               { rawResult: { id: 2 }, pointName: "P1" }]
        verify(chart.acceptPendingComparisonDrop())
        compare(handed.length, 2)

        chart.comparisonDropController = null
        compare(chart.acceptPendingComparisonDrop(), false)
    }

    // A drop with the key but no drag under way (a foreign drag) adds nothing.
    function test_drop_without_a_pending_drag() {
        const chart = makeChart()
        compare(chart.analysisController.pendingComparisonResult, null)
        compare(chart.acceptPendingComparisonDrop(), false)
        compare(chart.analysisController.comparisonSpectra, [])
    }

    function test_registration() {
        const chart = makeChart()
        verify(chart.registeredDropController === chart.analysisController)
        compare(chart.analysisController.spectrumDropTargets.indexOf(chart), 0)
        const controller = dropController()
        chart.comparisonDropController = controller
        compare(chart.analysisController.spectrumDropTargets.indexOf(chart), -1)
        compare(controller.calls, ["register"])
        chart.comparisonSpectraEnabled = false
        compare(controller.calls, ["register", "unregister"])
        verify(chart.registeredDropController === null)
        chart.comparisonSpectraEnabled = true
        chart.destroy()
        tryVerify(() => controller.calls.length === 4)
        compare(controller.calls, ["register", "unregister", "register", "unregister"])
    }

    // ---- the overlay canvas ----

    function recordingContext() {
        const calls = []
        const log = name => function () { calls.push([name].concat(Array.prototype.slice.call(arguments))) }
        return {
            calls: calls,
            reset() {}, clearRect() {}, save() {}, restore() {}, rect() {}, clip() {}, fill() {},
            beginPath: log("begin"), moveTo: log("move"), lineTo: log("line"), stroke: log("stroke"), arc: log("arc")
        }
    }

    function test_overlay_canvas() {
        const chart = makeChart(line(101, 1).map(point => ({ x: point.x, y: 1 + point.x / 100 })))
        chart.cachedNavigationEnabled = false
        const sortedPoints = [{ x: 20, y: 1.5 }, { x: 50, y: 1.8 }, { x: 60, y: 1.2 }]
        chart.analysisController.comparisonSpectra = [
            spectrum("a", { points: sortedPoints, hasExceedance: true, exceedanceColor: "#ff0000" }),
            spectrum("b", { points: [{ x: 50, y: 1 }, { x: 5, y: 1.1 }, { x: 95, y: 1.2 }] }),
            spectrum("c", { points: [{ x: 95, y: 1.9 }, { x: 99, y: 1.1 }], hasExceedance: true })
        ]
        verify(chart.comparisonOverlay.visible)
        chart.minimumX = 10
        chart.maximumX = 90
        const context = recordingContext()
        chart.paintComparisonOverlay(context)
        const calls = context.calls
        const left = chart.plotLeft, right = chart.plotLeft + chart.plotWidth
        const px = x => chart.mapX(x, chart.plotLeft, chart.plotWidth)
        const py = y => chart.mapY(y, chart.plotTop, chart.plotHeight)
        // The sorted spectrum starts at the plot's left edge and is carried to its right edge.
        const first = calls.slice(calls.findIndex(call => call[0] === "move"))
        compare(first[0], ["move", left, py(1.5)])
        compare(first[1], ["line", px(20), py(1.5)])
        const firstStroke = first.findIndex(call => call[0] === "stroke")
        compare(first[firstStroke - 1], ["line", right, py(1.2)])
        // The unsorted one gets no extension.
        const moves = calls.filter(call => call[0] === "move")
        compare(moves.length, 2)
        compare(moves[1][1], px(50))
        // Lines first, then the one peak inside the visible range.
        const arcs = calls.filter(call => call[0] === "arc")
        compare(arcs.length, 1)
        compare([arcs[0][1], arcs[0][2], arcs[0][3]], [px(50), py(1.8), 5])
        verify(calls.indexOf(arcs[0]) > calls.indexOf(moves[1]))
        chart.cachedNavigationEnabled = true
        verify(!chart.comparisonOverlay.visible)
    }

    // ---- look ----

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function test_look_comparisons_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // A primary and three comparison spectra, one above its threshold: the
    // line colours at known x, the peak circle, the status box, then the
    // cursor line and a reading dot after a hover.
    function test_look_comparisons(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        const analysis = createTemporaryObject(analysisComponent, testCase)
        analysis.setRecord({ key: "r", pointName: "P0" })
        const flat = (y, bump) => {
            const points = []
            for (let i = 0; i <= 100; ++i)
                points.push({ x: i, y: i === bump ? y + 1.5 : y })
            return points
        }
        const colours = Theme.comparisonColors
        analysis.comparisonSpectra = [
            spectrum("a", { label: "Насос A", points: flat(1, -1), color: String(colours[0]) }),
            spectrum("b", { label: "Насос B", points: flat(2, 40), color: String(colours[1]), hasExceedance: true,
                            rmsValue: 2.4, exceedanceThreshold: 2, statePriority: 2,
                            exceedanceColor: String(Theme.chartExceedanceColor) }),
            spectrum("c", { label: "Насос C", points: flat(3, -1), color: String(colours[2]) })
        ]
        const win = createTemporaryObject(hostWindowComponent, null)
        win.requestActivate()
        tryCompare(win, "active", true)
        const chart = win.chart
        chart.analysisController = analysis
        chart.cachedNavigationEnabled = false
        chart.points = flat(0.5, -1)
        tryCompare(chart, "renderReady", true)
        verify(chart.comparisonOverlay.visible)
        verify(chart.comparisonStatusColumn.visible)
        wait(100)
        testTools.waitForFrame(win.contentItem, 5000)
        verify(testTools.grabWindow(win, "spectrum-chart-comparisons-" + row.mode + ".png"))
        const at = (x, y) => testTools.grabbedPixel(chart.mapX(x, chart.plotLeft, chart.plotWidth),
                                                    chart.mapY(y, chart.plotTop, chart.plotHeight))
        // A line's colour at a value: the closest of the pixel rows around it
        // (the stroke is antialiased).
        const lineDistance = (x, y, colour) => {
            const px = chart.mapX(x, chart.plotLeft, chart.plotWidth)
            const py = chart.mapY(y, chart.plotTop, chart.plotHeight)
            return Math.min(...[-1, -0.5, 0, 0.5, 1].map(d => distance(testTools.grabbedPixel(px, py + d), colour)))
        }
        verify(lineDistance(20, 1, colours[0]) <= 60, "line A: " + at(20, 1))
        verify(lineDistance(20, 3, colours[2]) <= 60, "line C: " + at(20, 3))
        verify(distance(at(40, 3.5), Theme.chartExceedanceColor) <= 40, "peak: " + at(40, 3.5))
        const status = findChildrenNamed(chart.comparisonStatusColumn, "comparisonStatus")[0]
        const box = status.mapToItem(win.contentItem, 2, status.height / 2)
        verify(distance(testTools.grabbedPixel(box.x, box.y), Theme.errorSurfaceColor) <= 30, "status box")

        chart.updateCursor(chart.frequencyToPixel(30), chart.plotTop + 20)
        verify(chart.cursorVisible)
        wait(50)
        testTools.waitForFrame(win.contentItem, 5000)
        verify(testTools.grabWindow(win, "spectrum-chart-comparisons-cursor-" + row.mode + ".png"))
        const lineX = chart.plotLeft + chart.cursorClip.cursorPixelX
        const dot = testTools.grabbedPixel(lineX, chart.mapY(3, chart.plotTop, chart.plotHeight))
        verify(distance(dot, colours[2]) <= 60, "reading dot: " + dot)
        win.close()
    }
}
