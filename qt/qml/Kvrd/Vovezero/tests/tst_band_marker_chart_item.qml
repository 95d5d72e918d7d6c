import QtQuick
import QtTest
import Kvrd.Vovezero

// Band markers on a spectrum chart and a signal chart over the real analysis
// state and band models: the 3-pixel minimum width, edge handles on narrow
// bands, the left edge stopping before the right, a move squeezed against
// the data end, a click that commits a band clamped into the data, a row
// replaced under a drag, the band context menu on a right press, the handle
// tool tip with and without a unit, unnamed rows, plain-text names, and a
// signal chart clamping to its loaded samples.
TestCase {
    id: testCase

    name: "BandMarkerChartItem"
    when: windowShown
    visible: true
    width: 800
    height: 600

    Component {
        id: chartComponent
        SpectrumChart {
            width: 598
            height: 400
            markersEnabled: true
            previewStateEnabled: false
        }
    }

    Component {
        id: signalChartComponent
        SignalChart {
            width: 598
            height: 400
            previewStateEnabled: false
        }
    }

    Component {
        id: analysisComponent
        AnalysisController {
            markerStore: null
            bandModel: BandMarkersModel {}
            harmonicModel: HarmonicMarkersModel {}

            function requestSpectrumRange(minimumFrequency, maximumFrequency, pointLimit) {
                return false
            }
            function requestSignalRange(minimumTime, maximumTime, pointLimit) {
                return false
            }
        }
    }

    Component {
        id: plainModelComponent
        ListModel {}
    }

    function init() {
        failOnWarning(/.?/)
    }

    function line(from, to, step) {
        const points = []
        for (let x = from; x <= to + 1e-9; x += step)
            points.push({ x: x, y: 1 + (Math.round(x / step) % 5) * 0.1 })
        return points
    }

    function makeChart() {
        const chart = createTemporaryObject(chartComponent, testCase)
        const analysis = createTemporaryObject(analysisComponent, testCase)
        const list = line(0, 1000, 1)
        analysis.setRecord({ key: "r", spectrumPoints: list })
        analysis.spectrumPoints = list
        chart.analysisController = analysis
        chart.bandModel = analysis.bandModel
        chart.harmonicModel = analysis.harmonicModel
        chart.points = list
        tryVerify(() => chart.maximumX > 900)
        chart.minimumX = 0
        chart.maximumX = 1000
        return chart
    }

    function band(chart, index) {
        const repeater = chart.ordinaryBandMarkers
        tryVerify(() => repeater.count > index)
        return repeater.itemAt(index).marker
    }

    function middleY(chart) {
        return chart.plotTop + chart.plotHeight / 2
    }

    function pixel(chart, x) {
        return chart.frequencyToPixel(x)
    }

    // ---- geometry and handles ----

    function test_geometry_and_handles() {
        const chart = makeChart()
        chart.bandModel.add(100, 100.2, "#117733", 1)
        chart.bandModel.add(300, 400, "#117733", 1)
        const narrow = band(chart, 0)
        compare(narrow.width, 3)
        fuzzyCompare(narrow.x, pixel(chart, 100), 1e-6)
        compare(narrow.height, chart.plotHeight)
        compare(narrow.y, chart.plotTop)
        // On a narrow band each handle reaches to the middle: the handles
        // cover the whole band, so it can only be resized.
        const w = narrow.startHandle.width
        compare(w, Theme.scaled(12))
        compare(narrow.startHandle.x + w, narrow.width / 2)
        compare(narrow.endHandle.x, narrow.width / 2)
        // Events land on whole pixels: the middle of the left half rounds
        // into that half wherever the band lies.
        const leftHalf = Math.round(narrow.x + narrow.width / 4)
        mousePress(chart, leftHalf, middleY(chart))
        compare(narrow.dragMode, "left")
        mouseRelease(chart, leftHalf, middleY(chart))
        // A wide band: handles centred on the edges, the body moves.
        const wide = band(chart, 1)
        compare(wide.startHandle.x, -w / 2)
        compare(wide.endHandle.x, wide.width - w / 2)
        mousePress(chart, wide.x + wide.width / 2, middleY(chart))
        compare(wide.dragMode, "move")
        compare(chart.markerController.selectedBandIndex, 1)
        verify(wide.selected)
        compare(wide.fill.opacity, 0.18)
        compare(narrow.fill.opacity, 0.1)
        mouseRelease(chart, wide.x + wide.width / 2, middleY(chart))
        compare(wide.dragMode, "")
        compare(chart.bandModel.get(1).leftFrequency, 300)
    }

    function drag(chart, fromX, toX) {
        const y = middleY(chart)
        mousePress(chart, fromX, y)
        mouseMove(chart, (fromX + toX) / 2, y, -1, Qt.LeftButton)
        mouseMove(chart, toX, y, -1, Qt.LeftButton)
        mouseRelease(chart, toX, y)
    }

    function test_drags_data() {
        return [
            { tag: "left edge past the right", left: 300, right: 400, grab: "start", to: 600,
              expected: [399, 400] },
            { tag: "right edge past the left", left: 300, right: 400, grab: "end", to: 100,
              expected: [300, 301] },
            { tag: "moved against the data end", left: 900, right: 980, grab: "body", shift: 60,
              expected: [960, 1000] },
            { tag: "moved beyond the data end", left: 900, right: 980, grab: "body", shift: 200,
              expected: [999, 1000] },
            { tag: "moved against the data start", left: 10, right: 50, grab: "body", shift: -30,
              expected: [0, 20] }
        ]
    }

    function test_drags(data) {
        const chart = makeChart()
        chart.bandModel.add(data.left, data.right, "#117733", 1)
        const item = band(chart, 0)
        const from = data.grab === "start" ? item.x : data.grab === "end" ? item.x + item.width
                                                                          : item.x + item.width / 2
        const to = data.to !== undefined ? pixel(chart, data.to)
                                         : from + pixel(chart, data.shift) - pixel(chart, 0)
        drag(chart, from, to)
        const row = chart.bandModel.get(0)
        // Events land on whole pixels: a moved edge is exact to one pixel.
        const tolerance = Math.max(0.6, chart.pixelToFrequency(pixel(chart, 500) + 1) - 500)
        verify(Math.abs(row.leftFrequency - data.expected[0]) < tolerance,
               "left " + row.leftFrequency + " " + row.rightFrequency)
        verify(Math.abs(row.rightFrequency - data.expected[1]) < tolerance, "right " + row.rightFrequency)
        verify(row.rightFrequency - row.leftFrequency >= 1 - 1e-9)
    }

    function test_click_commits_clamped_band() {
        const chart = makeChart()
        const model = chart.bandModel
        model.add(200, 300, "#117733", 1)
        model.add(-50, 100, "#117733", 1)
        const inside = band(chart, 0)
        const outside = band(chart, 1)
        // Inside the data: a click selects and changes nothing.
        mouseClick(chart, inside.x + inside.width / 2, middleY(chart))
        compare(chart.markerController.selectedBandIndex, 0)
        compare([model.get(0).leftFrequency, model.get(0).rightFrequency], [200, 300])
        // Reaching outside the data: the click commits the clamped band.
        mouseClick(chart, pixel(chart, 50), middleY(chart))
        compare([model.get(1).leftFrequency, model.get(1).rightFrequency], [0, 100])
        verify(outside.dragMode === "")
    }

    function test_row_replaced_under_drag() {
        const chart = makeChart()
        const model = chart.bandModel
        model.add(200, 300, "#117733", 1)
        const item = band(chart, 0)
        const y = middleY(chart)
        mousePress(chart, item.x + item.width / 2, y)
        mouseMove(chart, item.x + item.width / 2 + 40, y, -1, Qt.LeftButton)
        model.setProperty(0, "markerUuid", "band-other")
        mouseRelease(chart, item.x + item.width / 2 + 40, y)
        compare([model.get(0).leftFrequency, model.get(0).rightFrequency], [200, 300])
    }

    function test_no_interaction_during_placement() {
        const chart = makeChart()
        chart.bandModel.add(200, 300, "#117733", 1)
        const item = band(chart, 0)
        verify(item.canInteract)
        chart.beginBandPlacement(500)
        verify(!item.canInteract)
        // The click inside the band completes the placement instead.
        mouseClick(chart, pixel(chart, 250), middleY(chart))
        verify(!chart.bandPlacementActive)
        compare(chart.bandModel.count, 2)
    }

    // ---- menus, texts ----

    function test_right_press_opens_band_menu() {
        const chart = makeChart()
        chart.bandModel.add(200, 300, "#117733", 1)
        chart.bandModel.add(500, 600, "#117733", 1)
        band(chart, 1)
        mouseClick(chart, pixel(chart, 550), middleY(chart), Qt.RightButton)
        const menu = chart.markerContextMenu
        tryVerify(() => menu.visible)
        compare([menu.markerType, menu.markerIndex], ["band", 1])
        verify(!chart.markerCreationMenu.visible)
        menu.close()
        tryVerify(() => !menu.visible)
    }

    function test_handle_tool_tip_data() {
        return [
            { tag: "hertz", unit: "Гц", text: "Начало: 120.000000 Гц. Перетащите границу мышью." },
            { tag: "no unit", unit: "", text: "Начало: 120.000000. Перетащите границу мышью." }
        ]
    }

    function test_handle_tool_tip(data) {
        const chart = makeChart()
        chart.cursorXUnit = data.unit
        chart.bandModel.add(120, 300, "#117733", 1)
        const item = band(chart, 0)
        compare(item.startHandle.toolTipText, data.text)
        verify(item.endHandle.toolTipText.startsWith("Конец: 300.000000"))
        mouseMove(chart, item.x + 1, middleY(chart) - 10)
        mouseMove(chart, item.x + 1, middleY(chart))
        tryVerify(() => item.startHandle.toolTipShown)
        verify(!chart.cursorVisible)
    }

    function test_names() {
        const chart = makeChart()
        const plain = createTemporaryObject(plainModelComponent, testCase)
        plain.append({ leftFrequency: 100, rightFrequency: 200, colorValue: "#117733", labelVisible: true,
                       markerVisible: true, markerUuid: "b1" })
        plain.append({ leftFrequency: 300, rightFrequency: 400, colorValue: "#117733", labelVisible: true,
                       markerVisible: true, markerUuid: "b2", markerName: "<b>x</b>" })
        chart.bandModel = plain
        compare(band(chart, 0).nameLabel.text, "B1")
        const named = band(chart, 1)
        compare(named.nameLabel.text, "<b>x</b>")
        compare(named.nameLabel.textFormat, Text.PlainText)
        plain.setProperty(1, "markerVisible", false)
        verify(!named.visible)
    }

    // ---- signal chart ----

    function test_signal_chart_clamps_to_samples() {
        const chart = createTemporaryObject(signalChartComponent, testCase)
        const analysis = createTemporaryObject(analysisComponent, testCase)
        const samples = line(0, 2, 0.001)
        analysis.setRecord({ key: "s", signalPoints: samples })
        analysis.signalPoints = samples
        chart.analysisController = analysis
        chart.points = samples
        tryVerify(() => chart.maximumX > 1.9)
        const controller = chart.markerController
        verify(controller === analysis.signalBandControllerObject)
        verify(chart.markerPlotClip.visible)
        const index = controller.addBandRange(1.5, 1.8)
        verify(index >= 0)
        const item = band(chart, index)
        const from = item.x + item.width / 2
        drag(chart, from, from + pixel(chart, 0.3) - pixel(chart, 0))
        const row = controller.bandModel.get(index)
        fuzzyCompare(row.rightFrequency, samples[samples.length - 1].x, 1e-12)
        verify(Math.abs(row.leftFrequency - 1.8) < 0.01, String(row.leftFrequency))
    }
}
