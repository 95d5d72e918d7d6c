import QtQuick
import QtTest
import Kvrd.Vovezero

// The chart's marker menu and the two-click band placement on a chart with
// the real analysis state and marker models: the entries and their enabling,
// the range submenu of a signal chart's range editor, markers at the snapped
// cursor and range actions at the pointer, a host's handler in place of the
// menu, the first edge's clamping, the minimum band width, the click order,
// the preview's collapse, Esc and the menu cancel, silent ends on new
// points, refusals, and the marker layers of hidden spectra.
TestCase {
    id: testCase

    name: "SpectrumMarkerMenu"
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
        }
    }

    Component {
        id: signalChartComponent
        SignalChart {
            width: 598
            height: 400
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
        }
    }

    // A marker controller that records the bands asked of it.
    Component {
        id: recordingControllerComponent
        QtObject {
            property string markerCreationMode: ""
            property int selectedBandIndex: -1
            property var bands: []
            property int answer: 0

            function addBandRange(left, right) {
                bands.push([left, right])
                return answer
            }
            function addHarmonic(frequency, snap) {
                return -1
            }
            function clearMarkers(type) {
            }
        }
    }

    // The range editor's members that the menu uses.
    Component {
        id: rangeEditorComponent
        QtObject {
            property bool available: true
            property bool editable: true
            property var record: ({ key: "r" })
            property var selection: ({ enabled: true, ranges: [{ from: 10, to: 20 }] })
            readonly property var ranges: selection.ranges
            property bool drawing: true
            property var calls: []

            function rangeAt(time) {
                calls.push(["rangeAt", time])
                return time >= 10 && time <= 20 ? 0 : -1
            }
            function beginPlacement(time) {
                calls.push(["beginPlacement", time])
            }
            function removeRange(index) {
                calls.push(["removeRange", index])
            }
            function save(list, enabled) {
                calls.push(["save", list, enabled])
                return true
            }
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function line(from, to, step, y) {
        const points = []
        for (let x = from; x <= to + 1e-9; x += step)
            points.push({ x: x, y: typeof y === "function" ? y(x) : y })
        return points
    }

    function spectrum() {
        return line(0, 1000, 1, x => x === 300 ? 9 : x === 52 ? 6 : 1 + (x % 3) * 0.1)
    }

    function makeChart(points) {
        const chart = createTemporaryObject(chartComponent, testCase)
        const analysis = createTemporaryObject(analysisComponent, testCase)
        const list = points === undefined ? spectrum() : points
        analysis.setRecord({ key: "r", spectrumPoints: list })
        analysis.spectrumPoints = list
        chart.analysisController = analysis
        chart.bandModel = analysis.bandModel
        chart.harmonicModel = analysis.harmonicModel
        chart.points = list
        if (list.length > 1)
            tryVerify(() => chart.maximumX > 900)
        chart.minimumX = 0
        chart.maximumX = 1000
        // The loading cover would take the mouse until a frame is drawn.
        chart.previewStateEnabled = false
        return chart
    }

    function pixel(chart, x) {
        return chart.frequencyToPixel(x)
    }

    function middleY(chart) {
        return chart.plotTop + chart.plotHeight / 2
    }

    function closeMenu(chart) {
        chart.markerCreationMenu.close()
        tryVerify(() => !chart.markerCreationMenu.visible)
    }

    // ---- the menu ----

    function test_entries_data() {
        return [
            { tag: "markers present", points: "spectrum", controller: true, band: true,
              harmonic: true, bandEntry: true, clear: true },
            { tag: "empty models", points: "spectrum", controller: true, band: false,
              harmonic: true, bandEntry: true, clear: false },
            { tag: "one point", points: "one", controller: true, band: false,
              harmonic: false, bandEntry: false, clear: false },
            { tag: "no controller", points: "spectrum", controller: false, band: true,
              harmonic: false, bandEntry: false, clear: false }
        ]
    }

    function test_entries(data) {
        const chart = makeChart(data.points === "one" ? [{ x: 1, y: 1 }] : spectrum())
        if (data.band)
            chart.bandModel.add(100, 200, "#112233", 1)
        if (!data.controller) {
            // Without a marker controller there is no menu to open.
            chart.markerController = null
            compare(chart.markerCreationMenu, null)
            compare(chart.markerContextMenu, null)
            chart.openMarkerMenuAt(pixel(chart, 400), middleY(chart))
            verify(!chart.cursorPinnedForMenu)
            return
        }
        const menu = chart.markerCreationMenu
        compare(menu.harmonicItem.enabled, data.harmonic)
        compare(menu.bandItem.enabled, data.bandEntry)
        compare(menu.clearItem.enabled, data.clear)
        verify(!menu.cancelItem.visible)
        chart.openMarkerMenuAt(pixel(chart, 400), middleY(chart))
        compare(menu.visible, data.points !== "one")
        if (menu.visible)
            closeMenu(chart)
    }

    function test_harmonic_entry_hidden_without_harmonic_markers() {
        const chart = makeChart()
        chart.harmonicMarkersEnabled = false
        verify(!chart.markerCreationMenu.harmonicItem.visible)
        verify(!chart.ordinaryHarmonicMarkers.visible)
    }

    function test_markers_at_snapped_point() {
        const chart = makeChart()
        const analysis = chart.analysisController
        // Between two points: the cursor snaps, the pointer's X is kept.
        const x = pixel(chart, 52.4)
        chart.openMarkerMenuAt(x, middleY(chart))
        const menu = chart.markerCreationMenu
        verify(menu.visible)
        verify(chart.cursorPinnedForMenu)
        compare(chart.markerMenuFrequency, 52)
        compare(chart.markerMenuPositionX, chart.pixelToFrequency(x))
        verify(Math.abs(chart.markerMenuPositionX - 52.4) < 1)
        menu.harmonicItem.triggered()
        compare(analysis.harmonicModel.count, 1)
        compare(analysis.harmonicModel.get(0).frequency, 52)
        compare(analysis.markerCreationMode, "harmonic")
        compare(analysis.statusMessage, "Гармонический маркер установлен по действительным пикам спектра")
        closeMenu(chart)
        verify(!chart.cursorPinnedForMenu)
        verify(!chart.cursorVisible)
        // Clearing removes both kinds.
        analysis.bandModel.add(100, 200, "#112233", 1)
        chart.openMarkerMenuAt(pixel(chart, 500), middleY(chart))
        verify(menu.clearItem.enabled)
        menu.clearItem.triggered()
        compare(analysis.harmonicModel.count, 0)
        compare(analysis.bandModel.count, 0)
        closeMenu(chart)
    }

    function test_right_click_opens_menu_on_unzoomed_chart() {
        const chart = makeChart()
        mouseClick(chart, pixel(chart, 300), middleY(chart), Qt.RightButton)
        verify(chart.markerCreationMenu.visible)
        compare(chart.markerMenuFrequency, 300)
        closeMenu(chart)
    }

    function test_range_submenu() {
        const chart = makeChart()
        const menu = chart.markerCreationMenu
        const editor = createTemporaryObject(rangeEditorComponent, testCase)
        editor.available = false
        chart.signalRangeEditor = editor
        const entries = menu.count
        chart.openMarkerMenuAt(pixel(chart, 15), middleY(chart))
        verify(!menu.rangesMenuInserted)
        compare(menu.count, entries)
        closeMenu(chart)

        editor.available = true
        chart.openMarkerMenuAt(pixel(chart, 15.3), middleY(chart))
        verify(menu.rangesMenuInserted)
        compare(menu.count, entries + 1)
        verify(menu.menuAt(2) === menu.rangesMenu)
        compare(menu.rangesMenu.title, "Диапазоны")
        compare(menu.rangeContextIndex, 0)
        verify(menu.addRangeItem.enabled && menu.removeRangeItem.enabled && menu.clearRangesItem.enabled)
        // The range actions take the pointer's X, not the snapped cursor.
        menu.addRangeItem.triggered()
        compare(editor.calls[editor.calls.length - 1], ["beginPlacement", chart.markerMenuPositionX])
        verify(chart.markerMenuPositionX !== chart.markerMenuFrequency)
        menu.clearRangesItem.triggered()
        compare(editor.calls[editor.calls.length - 1], ["save", [], false])
        compare(editor.drawing, false)
        // A new selection while the menu is open disables the entries.
        editor.selection = { enabled: true, ranges: [{ from: 10, to: 20 }] }
        verify(!menu.rangeContextValid)
        verify(!menu.addRangeItem.enabled && !menu.removeRangeItem.enabled && !menu.clearRangesItem.enabled)
        const before = editor.calls.length
        menu.removeRangeItem.triggered()
        compare(editor.calls.length, before)
        closeMenu(chart)

        // Outside every range; then another record while open.
        chart.openMarkerMenuAt(pixel(chart, 600), middleY(chart))
        compare(menu.rangeContextIndex, -1)
        verify(!menu.removeRangeItem.enabled && menu.addRangeItem.enabled)
        editor.record = { key: "other" }
        verify(!menu.addRangeItem.enabled)
        closeMenu(chart)

        editor.available = false
        chart.openMarkerMenuAt(pixel(chart, 15), middleY(chart))
        verify(!menu.rangesMenuInserted)
        compare(menu.count, entries)
        compare(menu.rangeContextRecord, null)
        closeMenu(chart)
    }

    function test_band_entry_stops_range_drawing() {
        const chart = makeChart()
        const editor = createTemporaryObject(rangeEditorComponent, testCase)
        chart.signalRangeEditor = editor
        chart.openMarkerMenuAt(pixel(chart, 200), middleY(chart))
        chart.markerCreationMenu.bandItem.triggered()
        compare(editor.drawing, false)
        verify(chart.bandPlacementActive)
        compare(chart.bandPlacementStartFrequency, 200)
        closeMenu(chart)
    }

    function test_handler_replaces_menu_data() {
        return [
            { tag: "left of the plot, above", dx: -40, y: "above", clampedX: "left" },
            { tag: "right of the plot, below", dx: "beyond", y: "below", clampedX: "right" },
            { tag: "no y", dx: 30, y: "none", clampedX: "inside" }
        ]
    }

    function test_handler_replaces_menu(data) {
        const chart = makeChart()
        const calls = []
        chart.contextMenuHandler = (value, x, y) => calls.push([value, x, y])
        const requestedX = data.dx === "beyond" ? chart.plotLeft + chart.plotWidth + 25 : chart.plotLeft + data.dx
        const requestedY = data.y === "above" ? chart.plotTop - 17 : data.y === "below"
                                              ? chart.plotTop + chart.plotHeight + 9 : NaN
        chart.openMarkerMenuAt(requestedX, requestedY)
        compare(calls.length, 1)
        const x = data.clampedX === "left" ? chart.plotLeft : data.clampedX === "right"
                                          ? chart.plotLeft + chart.plotWidth : requestedX
        compare(calls[0][1], x)
        compare(calls[0][0], chart.pixelToFrequency(x))
        compare(calls[0][2], data.y === "none" ? chart.plotTop + chart.plotHeight / 2 : requestedY)
        verify(!chart.markerCreationMenu.visible)
        verify(!chart.cursorPinnedForMenu)
    }

    // ---- band placement ----

    function test_first_edge_clamped_data() {
        return [
            { tag: "below the range", start: -50, expected: 0, pixel: 0 },
            { tag: "above the range", start: 5000, expected: 1000, pixel: "width" },
            { tag: "inside", start: 250, expected: 250, pixel: "quarter" }
        ]
    }

    function test_first_edge_clamped(data) {
        const chart = makeChart()
        chart.beginBandPlacement(data.start)
        verify(chart.bandPlacementActive)
        compare(chart.bandPlacementStartFrequency, data.expected)
        compare(chart.markerController.markerCreationMode, "band")
        const area = chart.bandCreationArea
        const expectedPixel = data.pixel === "width" ? area.width
                            : data.pixel === "quarter" ? chart.frequencyToPixel(250) - chart.plotLeft : 0
        fuzzyCompare(area.startX, expectedPixel, 1e-6)
        compare(area.currentX, area.startX)
        compare(chart.analysisController.statusMessage, "Первый край полосы: " + data.expected.toFixed(3) + " Гц")
    }

    function test_minimum_width_data() {
        return [
            { tag: "1000 Hz span, 0.999 Hz", maximum: 1000, delta: 0.999, added: false },
            { tag: "1000 Hz span, 1 Hz", maximum: 1000, delta: 1.0001, added: true },
            { tag: "tiny span, below 1e-6", maximum: 1e-4, delta: 0.9e-6, added: false },
            { tag: "tiny span, 1e-6", maximum: 1e-4, delta: 1.1e-6, added: true }
        ]
    }

    function test_minimum_width(data) {
        const chart = makeChart()
        const recorder = createTemporaryObject(recordingControllerComponent, testCase)
        chart.markerController = recorder
        chart.minimumX = 0
        chart.maximumX = data.maximum
        const start = data.maximum / 2
        chart.beginBandPlacement(start)
        compare(chart.completeBandPlacement(start + data.delta), data.added)
        compare(chart.bandPlacementActive, !data.added)
        compare(recorder.bands.length, data.added ? 1 : 0)
        compare(chart.analysisController.statusMessage, data.added ? "Полосовой маркер установлен"
                                                                    : "Второй край полосы слишком близко к первому")
        if (!data.added) {
            // Still waiting: a wider second click completes it.
            verify(chart.completeBandPlacement(start + data.maximum * 0.05))
        }
    }

    function test_click_order_and_refusal() {
        const chart = makeChart()
        const recorder = createTemporaryObject(recordingControllerComponent, testCase)
        chart.markerController = recorder
        chart.beginBandPlacement(1000)
        recorder.answer = -1
        verify(!chart.completeBandPlacement(400))
        compare(chart.analysisController.statusMessage, "Не удалось установить полосовой маркер")
        verify(chart.bandPlacementActive)
        recorder.answer = 0
        verify(chart.completeBandPlacement(400))
        // The edges in click order: the controller orders them.
        compare(recorder.bands, [[1000, 400], [1000, 400]])
        verify(!chart.completeBandPlacement(500))
        compare(recorder.bands.length, 2)

        // With the real controller the band comes out ordered.
        const real = makeChart()
        real.beginBandPlacement(1000)
        verify(real.completeBandPlacement(400))
        compare(real.bandModel.count, 1)
        verify(real.bandModel.get(0).leftFrequency < real.bandModel.get(0).rightFrequency)
    }

    function test_placement_by_mouse() {
        const chart = makeChart()
        verify(!chart.bandPlacementShortcut.enabled)
        chart.beginBandPlacement(200)
        verify(chart.bandPlacementShortcut.enabled)
        verify(chart.bandPreview.visible && chart.bandStartIndicator.visible)
        const y = middleY(chart)
        mouseMove(chart, pixel(chart, 300), y)
        mouseMove(chart, pixel(chart, 310), y)
        tryVerify(() => chart.bandCreationArea.currentX > chart.bandCreationArea.startX + 10)
        fuzzyCompare(chart.bandPreview.width, chart.bandCreationArea.currentX - chart.bandCreationArea.startX, 1e-6)
        // Leaving the plot collapses the preview onto the first edge.
        mouseMove(chart, pixel(chart, 300), chart.plotTop + chart.plotHeight + 20)
        tryCompare(chart.bandCreationArea, "currentX", chart.bandCreationArea.startX)
        compare(chart.bandPreview.width, 0)
        // A left click in the plot fixes the second edge.
        mouseClick(chart, pixel(chart, 420), y)
        verify(!chart.bandPlacementActive)
        compare(chart.bandModel.count, 1)
        verify(Math.abs(chart.bandModel.get(0).leftFrequency - 200) < 1)
        verify(Math.abs(chart.bandModel.get(0).rightFrequency - 420) < 2)
        verify(!chart.bandPreview.visible)
    }

    function test_cancel_data() {
        return [
            { tag: "Esc", how: "escape", status: "Установка полосового маркера отменена" },
            { tag: "menu entry", how: "menu", status: "Установка полосового маркера отменена" },
            { tag: "harmonic entry", how: "harmonic", status: "Гармонический маркер установлен по действительным пикам спектра" },
            { tag: "new points", how: "points", status: "unchanged" }
        ]
    }

    function test_cancel(data) {
        const chart = makeChart()
        chart.beginBandPlacement(200)
        chart.analysisController.statusMessage = "unchanged"
        const menu = chart.markerCreationMenu
        if (data.how === "escape") {
            chart.forceActiveFocus()
            keyClick(Qt.Key_Escape)
        } else if (data.how === "points") {
            chart.points = spectrum()
        } else {
            chart.openMarkerMenuAt(pixel(chart, 300), middleY(chart))
            verify(menu.cancelItem.visible)
            if (data.how === "menu")
                menu.cancelItem.triggered()
            else
                menu.harmonicItem.triggered()
            closeMenu(chart)
        }
        verify(!chart.bandPlacementActive)
        verify(isNaN(chart.bandPlacementStartFrequency))
        compare(chart.analysisController.statusMessage, data.status)
        compare(chart.bandModel.count, 0)
        verify(!chart.bandPlacementShortcut.enabled)
    }

    function test_no_controller_ignores_placement() {
        const chart = makeChart()
        chart.markerController = null
        chart.beginBandPlacement(200)
        verify(!chart.bandPlacementActive)
        verify(!chart.completeBandPlacement(400))
    }

    // ---- marker layers ----

    function test_layers_follow_the_active_spectrum() {
        const chart = makeChart()
        const analysis = chart.analysisController
        chart.bandModel.add(100, 200, "#112233", 1)
        verify(chart.activeMarkerSpectrumVisible)
        verify(chart.markerPlotClip.visible)
        analysis.primarySpectrumVisible = false
        verify(!chart.activeMarkerSpectrumVisible)
        verify(!chart.markerPlotClip.visible)
        verify(!chart.ordinaryHarmonicMarkers.visible)
        analysis.primarySpectrumVisible = true
        verify(chart.markerPlotClip.visible)
        // Another spectrum active for markers, not shown: the layers hide.
        analysis.activeMarkerSpectrumKey = "absent"
        verify(!chart.markerPlotClip.visible)

        // A signal chart's markers belong to its band controller: they stay.
        const signal = createTemporaryObject(signalChartComponent, testCase)
        signal.analysisController = analysis
        verify(signal.markerController === analysis.signalBandControllerObject)
        verify(signal.activeMarkerSpectrumVisible)
        verify(signal.markerPlotClip.visible)
    }
}
