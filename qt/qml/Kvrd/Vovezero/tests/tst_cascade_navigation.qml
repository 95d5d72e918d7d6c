import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The cascade display's cursor marker (placing, nearest samples, stepping,
// readings and their throttling, the overlay, the state kept per recording)
// and its toolbar, pointer, wheel and keyboard navigation.
TestCase {
    id: testCase

    name: "CascadeNavigation"
    when: windowShown
    visible: true
    width: 900
    height: 600

    property var controller: null
    property var chart: null
    property var cascade: null
    property var navigation: null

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
            height: 520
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
        Theme.setThemeMode("light")
        controller = createTemporaryObject(controllerComponent, testCase)
        controller.currentRecordKey = "r0"
        controller.selectedRecord = { label: "Запись 0", recordTime: "2024-03-05T10:20:30" }
        chart = createTemporaryObject(chartComponent, testCase, { analysisController: controller })
        cascade = null
        navigation = null
    }

    // The display goes first, as when the chart leaves the mode, rather
    // than with its chart and controller.
    function cleanup() {
        Theme.setThemeMode("light")
        if (cascade) {
            cascade.destroy()
            cascade = null
        }
        wait(0)
    }

    // Samples every `dx` from x0, all at one level.
    function flat(level, n, x0, dx) {
        const points = []
        for (let i = 0; i < n; ++i)
            points.push({ x: x0 + i * dx, y: level })
        return points
    }

    function comparison(key, points, extra) {
        return Object.assign({ key: key, label: "Сравнение " + key, recordTime: "", color: "#cc3300",
                               points: points, visible: true, detached: false }, extra || {})
    }

    // Two planes by default: the primary spectrum at 2 in front, "c1" at 8.
    function withSpectra(comparisons) {
        chart.chartPoints = flat(2, 11, 0, 10)
        chart.comparisonSpectra = comparisons === undefined ? [comparison("c1", flat(8, 11, 0, 10))] : comparisons
        controller.comparisonSpectra = chart.comparisonSpectra
    }

    function open(parent) {
        cascade = createTemporaryObject(cascadeComponent, parent || chart, { chart: chart })
        verify(cascade)
        navigation = cascade.navigation
        tryVerify(() => cascade.dataRebuildCount > 0)
        tryVerify(() => cascade.viewportBuildCount > 0 && !cascade.viewportPaintTimer.running)
        return cascade
    }

    // A canvas (and navigation) pixel of a frequency and amplitude on a plane.
    function at(f, y, plane) {
        return cascade.canvas.position(f, y, plane === undefined ? 0 : plane)
    }

    // The same, rounded to the whole pixel that a test event reaches.
    function pixelAt(f, y, plane) {
        const p = at(f, y, plane)
        return Qt.point(Math.round(p.x), Math.round(p.y))
    }

    // Ends a press whose item has gone or no longer takes it.
    function releaseAll() {
        mouseRelease(testCase, 1, 1)
    }

    function saves() {
        return controller.answers.callsOf("setCascadeMarkerState")
    }

    function stored() {
        return controller.cascadeMarkersByRecord.r0
    }

    function midAmplitude() {
        return (cascade.viewMinimumAmplitude + cascade.viewMaximumAmplitude) / 2
    }

    // ---- placement ----

    function test_place_at_frequency_data() {
        return [
            { tag: "decimal comma", text: "1,5", placed: true, frequency: 1.5 },
            { tag: "number", text: 40, placed: true, frequency: 40 },
            { tag: "padded", text: "  100 ", placed: true, frequency: 100 },
            { tag: "empty", text: "", placed: false },
            { tag: "blank", text: "   ", placed: false },
            { tag: "not a number", text: "1e", placed: false },
            { tag: "just above the maximum", text: "100.000001", placed: false },
            { tag: "below the minimum", text: "-0.5", placed: false },
            { tag: "infinite", text: "Infinity", placed: false }
        ]
    }

    function test_place_at_frequency(data) {
        withSpectra()
        open()
        compare(cascade.cursorFrequency, 50)
        const before = saves().length
        compare(cascade.placeCursorAtFrequency(data.text), data.placed)
        if (!data.placed) {
            compare(cascade.cursorFrequency, 50)
            compare(saves().length, before)
            return
        }
        compare(cascade.cursorFrequency, data.frequency)
        compare(cascade.pendingCursorFrequency, data.frequency)
        verify(cascade.cursorFixed)
        verify(chart.cascadeCursorEnabled)
        // Saved at once, the panel shows it at once.
        compare(stored(), { enabled: true, placed: true, frequency: data.frequency, fixed: true,
                            color: String(Theme.navigationColor) })
        compare(cascade.displayedCursorFrequency, data.frequency)
    }

    function test_place_without_series_is_refused() {
        chart.chartPoints = flat(2, 1, 0, 10)
        open()
        compare(cascade.series.length, 0)
        verify(!cascade.placeCursorAtFrequency("0"))
        verify(!cascade.cursorPlaced)
        compare(saves().length, 0)
    }

    function test_place_outside_window_data() {
        return [
            { tag: "centred", f: 80, window: [70, 90] },
            { tag: "as near as the range allows", f: 99, window: [80, 100] },
            { tag: "inside stays", f: 25, window: [10, 30] }
        ]
    }

    function test_place_outside_window(data) {
        withSpectra()
        open()
        cascade.setViewport(10, 30, 0, 5)
        verify(!cascade.cursorOverlay.visible)
        verify(cascade.placeCursorAtFrequency(String(data.f)))
        fuzzyCompare(chart.cascadeViewport.x0, data.window[0], 1e-9)
        fuzzyCompare(chart.cascadeViewport.x1, data.window[1], 1e-9)
        compare(chart.cascadeViewport.y0, 0)
        compare(chart.cascadeViewport.y1, 5)
        verify(cascade.cursorOverlay.visible)
    }

    function test_nearest_sample_data() {
        const points = [{ x: 0, y: 1 }, { x: 10, y: 2 }, { x: 20, y: NaN }, { x: 30, y: 4 }, { x: 40, y: 5 }]
        return [
            { tag: "exact", points: points, f: 10, expected: { x: 10, y: 2 } },
            { tag: "tie takes the lower", points: points, f: 35, expected: { x: 30, y: 4 } },
            { tag: "nearer the upper", points: points, f: 36, expected: { x: 40, y: 5 } },
            { tag: "first", points: points, f: 0, expected: { x: 0, y: 1 } },
            { tag: "last", points: points, f: 40, expected: { x: 40, y: 5 } },
            { tag: "below the samples", points: points, f: -0.1, expected: null },
            { tag: "above the samples", points: points, f: 40.1, expected: null },
            { tag: "non-finite frequency", points: points, f: NaN, expected: null },
            { tag: "non-finite sample", points: points, f: 21, expected: null },
            { tag: "text coordinates", points: [{ x: "1", y: "3" }, { x: "2", y: "4" }], f: 1.9,
              expected: { x: 2, y: 4 } },
            { tag: "no points", points: [], f: 1, expected: null },
            { tag: "missing", points: undefined, f: 1, expected: null }
        ]
    }

    function test_nearest_sample(data) {
        chart.chartPoints = flat(2, 1, 0, 10)
        open()
        compare(cascade.nearestSample(data.points, data.f), data.expected)
    }

    function test_step_marker_data() {
        return [
            { tag: "right from between", from: 15, direction: 1, expected: 20 },
            { tag: "left from between", from: 15, direction: -1, expected: 10 },
            { tag: "right from a sample", from: 20, direction: 1, expected: 30 },
            { tag: "left from a sample", from: 20, direction: -1, expected: 10 },
            { tag: "right at the last", from: 100, direction: 1, expected: null },
            { tag: "left at the first", from: 0, direction: -1, expected: null }
        ]
    }

    function test_step_marker(data) {
        withSpectra()
        open()
        verify(cascade.placeCursorAtFrequency(String(data.from)))
        const before = saves().length
        cascade.stepMarker(data.direction)
        if (data.expected === null) {
            compare(cascade.cursorFrequency, data.from)
            compare(saves().length, before)
        } else {
            compare(cascade.cursorFrequency, data.expected)
            compare(stored().frequency, data.expected)
        }
    }

    // The arrow keys step on the active spectrum, which has its own samples.
    function test_arrow_keys_step_the_active_spectrum() {
        withSpectra([comparison("c1", flat(8, 21, 0, 5))])
        open()
        tryVerify(() => navigation.activeFocus)
        verify(cascade.placeCursorAtFrequency("50"))
        keyClick(Qt.Key_Right)
        compare(cascade.cursorFrequency, 60)
        controller.activeMarkerSpectrumKey = "c1"
        keyClick(Qt.Key_Left)
        compare(cascade.cursorFrequency, 55)
    }

    // ---- readings ----

    function test_readings_follow_a_drag_throttled() {
        withSpectra()
        open()
        const y = midAmplitude()
        let p = at(20, y)
        mousePress(navigation, p.x, p.y)
        verify(navigation.draggingMarker)
        verify(!cascade.cursorFixed)
        fuzzyCompare(cascade.cursorFrequency, 20, 0.5)
        // The panel keeps the reading it showed while the timer runs.
        verify(cascade.readingsTimer.running)
        compare(cascade.displayedCursorFrequency, 50)
        p = at(40, y)
        mouseMove(navigation, p.x, p.y, -1, Qt.LeftButton)
        compare(cascade.cursorReadings[0].x, 40)
        compare(cascade.displayedCursorReadings[0].x, 50)
        compare(cascade.displayedCursorFrequency, 50)
        // When it fires the panel takes the newest position.
        tryVerify(() => !cascade.readingsTimer.running)
        compare(cascade.displayedCursorReadings[0].x, 40)
        fuzzyCompare(cascade.displayedCursorFrequency, 40, 0.5)
        p = at(70, y)
        mouseMove(navigation, p.x, p.y, -1, Qt.LeftButton)
        verify(cascade.readingsTimer.running)
        fuzzyCompare(cascade.displayedCursorFrequency, 40, 0.5)
        // The release shows and saves the final position at once.
        p = at(80, y)
        mouseRelease(navigation, p.x, p.y)
        verify(!cascade.readingsTimer.running)
        verify(cascade.cursorFixed)
        verify(!navigation.draggingMarker)
        compare(cascade.displayedCursorReadings[0].x, 80)
        compare(cascade.displayedCursorFrequency, cascade.cursorFrequency)
        compare(stored().frequency, cascade.cursorFrequency)
        compare(stored().fixed, true)
    }

    function test_out_of_range_reading_and_header() {
        withSpectra([comparison("c1", flat(8, 6, 0, 10), { label: "<b>короткий</b>" })])
        open()
        verify(cascade.placeCursorAtFrequency("80"))
        verify(cascade.readingsPanel.visible)
        const header = findChild(cascade, "cascadeReadingsHeader")
        compare(header.text, "Маркер · X: " + chart.formatFrequency(80) + " · Ближайшие отсчёты загруженных спектров")
        compare(header.textFormat, Text.PlainText)
        const front = findChild(cascade, "cascadeReading0")
        const rear = findChild(cascade, "cascadeReading1")
        compare(front.text, "Y: 2 · 1 · Запись 0")
        compare(rear.text, "вне диапазона · 2 · <b>короткий</b>")
        compare(rear.textFormat, Text.PlainText)
        compare(rear.color, Qt.color("#cc3300"))
        compare(cascade.cursorReadings[1], null)
    }

    // ---- overlay ----

    function visibleDot(i) {
        const dot = findChild(cascade, "cascadeMarkerDot" + i)
        return dot !== null && dot.visible
    }

    function joint(i) {
        return findChild(findChild(cascade, "cascadeMarkerSegment" + i), "cascadeMarkerJoint")
    }

    // The middle reading lies above the amplitude window: no mark, no joint
    // to or from its plane, yet the panel lists it.
    function test_reading_outside_the_amplitude_window() {
        withSpectra([comparison("c1", flat(8, 11, 0, 10)), comparison("c2", flat(3, 11, 0, 10))])
        open()
        verify(cascade.placeCursorAtFrequency("40"))
        cascade.setViewport(0, 100, 0, 5)
        tryVerify(() => !visibleDot(1))
        verify(visibleDot(0))
        verify(visibleDot(2))
        verify(!joint(1).visible)
        verify(!joint(2).visible)
        compare(findChild(cascade, "cascadeReading1").text, "Y: 8 · 2 · Сравнение c1")
        compare(cascade.cursorOverlay.projectedPoints[1], null)
        // The window back to the full range: every mark, and joints that
        // start at the previous mark and reach the next.
        const paints = cascade.cursorPaintCount
        cascade.resetViewport()
        tryVerify(() => visibleDot(1))
        verify(cascade.cursorPaintCount > paints)
        const a = at(40, 2, 0), b = at(40, 8, 1)
        const j = joint(1)
        verify(j.visible)
        fuzzyCompare(j.x, a.x, 1e-6)
        fuzzyCompare(j.y, a.y, 1e-6)
        fuzzyCompare(j.width, Math.hypot(b.x - a.x, b.y - a.y), 1e-6)
        fuzzyCompare(j.rotation, Math.atan2(b.y - a.y, b.x - a.x) * 180 / Math.PI, 1e-6)
        const dot = findChild(cascade, "cascadeMarkerDot1")
        fuzzyCompare(dot.x + 5, b.x, 1e-6)
        fuzzyCompare(dot.y + 5, b.y, 1e-6)
        compare(dot.border.color, Theme.panelColor)
        verify(findChild(cascade, "cascadeCursorDepthLine").visible)
    }

    function test_one_series_has_no_depth_line() {
        chart.chartPoints = flat(2, 11, 0, 10)
        open()
        verify(cascade.cursorOverlay.visible)
        verify(!findChild(cascade, "cascadeCursorDepthLine").visible)
        const line = findChild(findChild(cascade, "cascadeMarkerSegment0"), "cascadeMarkerLine")
        verify(line.visible)
        compare(line.height, cascade.canvas.graphHeight)
        verify(visibleDot(0))
        compare(findChild(cascade, "cascadeMarkerDot1"), null)
        compare(joint(0).visible, false)
    }

    // ---- state ----

    function test_save_writes_the_exact_state() {
        withSpectra()
        open()
        cascade.cursorMarkerColor = "#123456"
        cascade.cursorFixed = false
        cascade.saveMarkerState()
        const call = saves()[saves().length - 1]
        compare(call.args[0], "r0")
        compare(call.args[1], { enabled: true, placed: true, frequency: 50, fixed: false, color: "#123456" })
        compare(typeof call.args[1].color, "string")
        // The change notification does not restore while saving.
        verify(!cascade.cursorFixed)
        verify(!cascade.restoringMarkerState)
        // An unchanged state is ignored by the controller.
        const map = controller.cascadeMarkersByRecord
        cascade.saveMarkerState()
        verify(controller.cascadeMarkersByRecord === map)
        // Without a current recording nothing is saved.
        controller.currentRecordKey = ""
        const count = saves().length
        cascade.saveMarkerState()
        compare(saves().length, count)
    }

    function test_restore_on_creation() {
        withSpectra()
        controller.cascadeMarkersByRecord = { r0: { enabled: true, placed: true, frequency: 30, fixed: false,
                                                    color: "#112233" } }
        open()
        verify(cascade.cursorPlaced)
        verify(cascade.cursorFixed)
        compare(cascade.cursorFrequency, 30)
        compare(cascade.displayedCursorFrequency, 30)
        compare(cascade.cursorMarkerColor, Qt.color("#112233"))
        verify(chart.cascadeCursorEnabled)
        compare(cascade.displayedCursorReadings.map(r => r.x), [30, 30])
    }

    function test_restore_on_session_and_map_change() {
        withSpectra()
        open()
        const saved = Object.create(null)
        saved.r0 = { enabled: true, placed: true, frequency: 60, fixed: true, color: "#00aa00" }
        saved.r1 = { enabled: true, placed: true, frequency: 70, fixed: true, color: "#aa0000" }
        controller.cascadeMarkersByRecord = saved
        compare(cascade.cursorFrequency, 60)
        compare(cascade.cursorMarkerColor, Qt.color("#00aa00"))
        // A new current recording is taken when the session is restored.
        controller.currentRecordKey = "r1"
        compare(cascade.cursorFrequency, 60)
        controller.comparisonSessionRestored()
        compare(cascade.cursorFrequency, 70)
        compare(cascade.cursorMarkerColor, Qt.color("#aa0000"))
        // A recording without a state: not placed, the theme's colour.
        controller.currentRecordKey = "__proto__"
        controller.comparisonSessionRestored()
        verify(!cascade.cursorPlaced)
        compare(cascade.cursorMarkerColor, Theme.navigationColor)
    }

    function test_restore_without_frequency_data() {
        return [
            { tag: "text", frequency: "abc", color: "#112233", expectedColor: "#112233" },
            { tag: "null", frequency: null, color: "", expectedColor: "" },
            { tag: "blank", frequency: " ", color: "не цвет", expectedColor: "" },
            { tag: "missing", frequency: undefined, color: 12, expectedColor: "" }
        ]
    }

    // Restored as not placed at 0; the next rebuild places it in the middle.
    function test_restore_without_frequency(data) {
        withSpectra()
        open()
        cascade.setViewport(20, 60, cascade.minimumAmplitude, cascade.maximumAmplitude)
        controller.cascadeMarkersByRecord = { r0: { enabled: true, placed: true, frequency: data.frequency,
                                                    fixed: true, color: data.color } }
        verify(!cascade.cursorPlaced)
        compare(cascade.cursorFrequency, 0)
        compare(cascade.cursorReadings, [])
        verify(!cascade.readingsPanel.visible)
        compare(cascade.readingsPanel.height, 0)
        compare(cascade.cursorMarkerColor, data.expectedColor ? Qt.color(data.expectedColor) : Theme.navigationColor)
        chart.chartPoints = flat(3, 11, 0, 10)
        tryVerify(() => cascade.cursorPlaced)
        compare(cascade.cursorFrequency, 40)
    }

    // ---- toolbar ----

    function makeToolbar(width) {
        const toolbar = cascade.toolbar.createObject(testCase, { width: width || 600 })
        verify(toolbar)
        return toolbar
    }

    function test_toolbar_controls() {
        withSpectra()
        chart.cascadeDepthFactor = 0.55
        open()
        const toolbar = makeToolbar()
        const depth = findChild(toolbar, "cascadeDepthPicker")
        compare(depth.currentIndex, 0)
        compare(depth.model, ["Расстояние: компактное", "Расстояние: стандартное"])
        verify(!depth.popupScrollBarVisible)
        depth.activated(1)
        compare(chart.cascadeDepthFactor, 1)
        compare(depth.currentIndex, 1)
        depth.activated(0)
        compare(chart.cascadeDepthFactor, 0.55)
        chart.cascadeDepthFactor = 1
        compare(depth.currentIndex, 1)

        const dim = findChild(toolbar, "cascadeDimOthers")
        compare(dim.text, "Приглушать остальные")
        verify(!dim.checked)
        mouseClick(dim)
        verify(chart.cascadeDimOthers)
        chart.cascadeDimOthers = false
        verify(!dim.checked)
        toolbar.destroy()
    }

    // The colour pick is saved at once, as text.
    function test_toolbar_colour_saves_at_once() {
        withSpectra()
        open()
        const toolbar = makeToolbar()
        const selector = findChild(toolbar, "cascadeMarkerColorSelector")
        compare(selector.selectedColor, Theme.navigationColor)
        selector.colorSelected(Qt.color("#DC2626"))
        compare(cascade.cursorMarkerColor, Qt.color("#DC2626"))
        compare(selector.selectedColor, Qt.color("#DC2626"))
        verify(!cascade.markerSaveTimer.running)
        compare(stored().color, "#dc2626")
        toolbar.destroy()
    }

    function test_toolbar_frequency_field() {
        withSpectra()
        open()
        const toolbar = makeToolbar()
        const field = findChild(toolbar, "cascadeFrequencyInput")
        compare(field.placeholderText, "Значение")
        compare(field.text, "")
        field.forceActiveFocus()
        for (const ch of "12,5")
            keyClick(ch)
        keyClick(Qt.Key_Return)
        compare(cascade.cursorFrequency, 12.5)
        verify(!field.invalidInput)
        // Refused: the marker stays, the field shows its invalid state until edited.
        field.selectAll()
        for (const ch of "101")
            keyClick(ch)
        keyClick(Qt.Key_Return)
        verify(field.invalidInput)
        compare(cascade.cursorFrequency, 12.5)
        keyClick(Qt.Key_Backspace)
        verify(!field.invalidInput)
        toolbar.destroy()
    }

    function test_toolbar_without_series() {
        chart.chartPoints = flat(2, 1, 0, 10)
        open()
        const toolbar = makeToolbar()
        verify(!findChild(toolbar, "cascadeFrequencyInput").enabled)
        verify(!findChild(toolbar, "cascadeMarkerColorSelector").enabled)
        verify(findChild(toolbar, "cascadeDepthPicker").enabled)
        verify(findChild(toolbar, "cascadeDimOthers").enabled)
        toolbar.destroy()
    }

    // ---- pointer ----

    // A click on the rear plane's curve (only the rear plane lies there)
    // activates its recording key, and the marker jumps there on that plane.
    function test_click_activates_a_rear_spectrum() {
        const compared = comparison("k:1", flat(8, 11, 0, 10))
        withSpectra([compared])
        open()
        const p = at(90, 8, 1)
        verify(!navigation.insidePlane(p.x, p.y, 0))
        mouseClick(navigation, p.x, p.y)
        compare(controller.answers.callsOf("activateMarkerSpectrum").map(call => call.args[0]), ["k:1"])
        compare(cascade.selectedSeriesIndex, 1)
        fuzzyCompare(cascade.cursorFrequency, 90, 0.5)
        compare(cascade.cursorReadings[1].x, 90)
    }

    function test_click_beyond_the_tolerance() {
        withSpectra()
        open()
        const curve = at(90, 8, 1)
        mouseClick(navigation, curve.x, curve.y + 14)
        compare(controller.answers.callsOf("activateMarkerSpectrum").length, 0)
        compare(cascade.selectedSeriesIndex, 0)
        mouseClick(navigation, curve.x, curve.y + 10)
        compare(cascade.selectedSeriesIndex, 1)
    }

    function test_pan_data() {
        return [
            { tag: "right button", button: Qt.RightButton, modifiers: Qt.NoModifier },
            { tag: "control", button: Qt.LeftButton, modifiers: Qt.ControlModifier }
        ]
    }

    // Unzoomed nothing pans; zoomed both windows follow the pointer.
    function test_pan(data) {
        withSpectra()
        open()
        let p = at(50, 4)
        mousePress(navigation, p.x, p.y, data.button, data.modifiers)
        verify(!navigation.panning)
        mouseMove(navigation, p.x + 40, p.y + 20, -1, data.button, data.modifiers)
        mouseRelease(navigation, p.x + 40, p.y + 20, data.button, data.modifiers)
        compare(chart.cascadeViewport, null)
        compare(cascade.cursorFrequency, 50)

        cascade.setViewport(40, 60, 2, 6)
        p = at(50, 4)
        mousePress(navigation, p.x, p.y, data.button, data.modifiers)
        verify(navigation.panning)
        mouseMove(navigation, p.x + 40, p.y + 20, -1, data.button, data.modifiers)
        const dx = 40 / cascade.canvas.graphWidth * 20
        const dy = 20 / cascade.canvas.graphHeight * 4
        fuzzyCompare(chart.cascadeViewport.x0, 40 - dx, 1e-6)
        fuzzyCompare(chart.cascadeViewport.x1, 60 - dx, 1e-6)
        fuzzyCompare(chart.cascadeViewport.y0, 2 + dy, 1e-6)
        fuzzyCompare(chart.cascadeViewport.y1, 6 + dy, 1e-6)
        mouseRelease(navigation, p.x + 40, p.y + 20, data.button, data.modifiers)
        verify(!navigation.panning)
        compare(cascade.cursorFrequency, 50)
    }

    function test_shift_drag_zoom_data() {
        return [
            { tag: "x only", dx: 30, dy: 4, mode: "x" },
            { tag: "y only", dx: 4, dy: 30, mode: "y" },
            { tag: "both", dx: 30, dy: 30, mode: "both" }
        ]
    }

    function test_shift_drag_zoom(data) {
        // One-hertz samples, so that the minimum span does not widen the rectangle.
        chart.chartPoints = flat(2, 101, 0, 1)
        chart.comparisonSpectra = [comparison("c1", flat(8, 101, 0, 1))]
        open()
        const p = at(30, 2)
        const x0 = Math.round(p.x), y0 = Math.round(p.y) - 60
        mousePress(navigation, x0, y0, Qt.LeftButton, Qt.ShiftModifier)
        verify(navigation.selecting)
        mouseMove(navigation, x0 + data.dx, y0 + data.dy, -1, Qt.LeftButton, Qt.ShiftModifier)
        compare(navigation.selectionMode, data.mode)
        verify(cascade.zoomSelection.selecting)
        compare(cascade.zoomSelection.selectionMode, data.mode)
        const before = { x0: cascade.viewMinimumFrequency, x1: cascade.viewMaximumFrequency,
                         y0: cascade.viewMinimumAmplitude, y1: cascade.viewMaximumAmplitude }
        const base = navigation.planeBase
        const w = cascade.canvas.graphWidth, h = cascade.canvas.graphHeight
        const span = before.y1 - before.y0
        mouseRelease(navigation, x0 + data.dx, y0 + data.dy, Qt.LeftButton, Qt.ShiftModifier)
        verify(!navigation.selecting)
        const v = chart.cascadeViewport
        if (data.mode === "y") {
            compare([v.x0, v.x1], [before.x0, before.x1])
        } else {
            fuzzyCompare(v.x0, before.x0 + (x0 - base.x) / w * (before.x1 - before.x0), 1e-6)
            fuzzyCompare(v.x1, before.x0 + (x0 + data.dx - base.x) / w * (before.x1 - before.x0), 1e-6)
        }
        if (data.mode === "x") {
            compare([v.y0, v.y1], [before.y0, before.y1])
        } else {
            fuzzyCompare(v.y0, before.y0 + (base.y - y0 - data.dy) / h * span, 1e-6)
            fuzzyCompare(v.y1, before.y0 + (base.y - y0) / h * span, 1e-6)
        }
        // The marker stayed where it was.
        compare(cascade.cursorFrequency, 50)
    }

    function test_shift_click_places_and_saves_at_once() {
        withSpectra()
        open()
        const p = at(30, 4)
        const before = saves().length
        mousePress(navigation, p.x, p.y, Qt.LeftButton, Qt.ShiftModifier)
        verify(navigation.selecting)
        mouseRelease(navigation, p.x + 3, p.y + 2, Qt.LeftButton, Qt.ShiftModifier)
        verify(!navigation.selecting)
        compare(chart.cascadeViewport, null)
        fuzzyCompare(cascade.cursorFrequency, 30 + 3 / cascade.canvas.graphWidth * 100, 0.5)
        verify(!cascade.markerSaveTimer.running)
        compare(saves().length, before + 1)
        compare(stored().frequency, cascade.cursorFrequency)
    }

    function test_drag_past_the_right_edge() {
        withSpectra()
        open()
        cascade.setViewport(20, 60, cascade.minimumAmplitude, cascade.maximumAmplitude)
        const p = at(40, 4)
        mousePress(navigation, p.x, p.y)
        const edge = at(60, 4)
        mouseMove(navigation, edge.x + 30, p.y, -1, Qt.LeftButton)
        fuzzyCompare(cascade.cursorFrequency, 60, 1e-9)
        mouseRelease(navigation, edge.x + 60, p.y)
        fuzzyCompare(cascade.cursorFrequency, 60, 1e-9)
        compare(stored().frequency, cascade.cursorFrequency)
    }

    function test_wheel_over_the_panel_is_swallowed() {
        withSpectra()
        open()
        verify(cascade.readingsPanel.height > 0)
        mouseWheel(cascade.readingsPanel, 20, 5, 0, 120)
        mouseWheel(cascade, cascade.width - 4, 4, 0, 120)
        compare(chart.wheelCount, 0)
        compare(chart.cascadeViewport, null)
        // Over the plot it zooms, and still nothing reaches the chart.
        const p = at(50, 4)
        mouseWheel(navigation, p.x, p.y, 0, 120)
        verify(chart.cascadeViewport !== null)
        compare(chart.wheelCount, 0)
    }

    // Over a point of the rear plane only, the rear plane is zoomed about it.
    function test_wheel_zooms_the_plane_under_the_pointer() {
        withSpectra()
        open()
        const p = pixelAt(90, 5, 1)
        verify(!navigation.insidePlot(p.x, p.y))
        compare(navigation.wheelPlaneAt(p.x, p.y), 1)
        const base = at(0, cascade.viewMinimumAmplitude, 1)
        const ratio = (p.x - base.x) / cascade.canvas.graphWidth
        const under = cascade.frequencyAtRatio(ratio)
        mouseWheel(navigation, p.x, p.y, 0, 120)
        const v = chart.cascadeViewport
        fuzzyCompare(v.x1 - v.x0, 80, 1e-6)
        fuzzyCompare(v.x0 + ratio * (v.x1 - v.x0), under, 1e-6)
        // Outside every plane nothing zooms.
        compare(navigation.wheelPlaneAt(2, 2), -1)
    }

    function test_double_click_data() {
        return [
            { tag: "inside the active plane", f: 50, y: 4, plane: 0, reset: true },
            { tag: "outside it", f: 95, y: 8, plane: 1, reset: false }
        ]
    }

    function test_double_click(data) {
        withSpectra([comparison("c1", flat(20, 11, 0, 10))])
        open()
        cascade.setViewport(0, 100, cascade.minimumAmplitude, cascade.maximumAmplitude)
        const kept = chart.cascadeViewport
        const p = at(data.f, data.y, data.plane)
        verify(navigation.insidePlot(p.x, p.y) === data.reset)
        mouseDoubleClickSequence(navigation, p.x, p.y)
        if (data.reset)
            compare(chart.cascadeViewport, null)
        else
            compare(chart.cascadeViewport, kept)
        verify(!navigation.draggingMarker)
        verify(cascade.cursorFixed)
    }

    // A cancelled grab fixes the marker and shows its last reading; the
    // pointer commit is still saved later, or when the display is left.
    function test_grab_cancellation_fixes_the_marker() {
        withSpectra()
        open()
        const y = 4
        let p = at(20, y)
        mousePress(navigation, p.x, p.y)
        p = at(30, y)
        mouseMove(navigation, p.x, p.y, -1, Qt.LeftButton)
        verify(!cascade.cursorFixed)
        verify(navigation.pressed)
        // Hiding the area takes the grab away from it.
        navigation.visible = false
        verify(!navigation.pressed)
        verify(!navigation.draggingMarker)
        verify(cascade.cursorFixed)
        fuzzyCompare(cascade.displayedCursorFrequency, 30, 0.5)
        verify(!cascade.readingsTimer.running)
        verify(cascade.markerSaveTimer.running)
        tryVerify(() => stored() !== undefined && stored().frequency === cascade.cursorFrequency)
        releaseAll()
    }

    // The mend: left with the save timer running after a pointer commit, the
    // display saves the state at once.
    function test_leaving_saves_a_pending_commit() {
        withSpectra()
        open()
        let p = at(20, 4)
        mousePress(navigation, p.x, p.y)
        p = at(70, 4)
        mouseMove(navigation, p.x, p.y, -1, Qt.LeftButton)
        navigation.visible = false
        const frequency = cascade.cursorFrequency
        fuzzyCompare(frequency, 70, 0.5)
        verify(cascade.markerSaveTimer.running)
        verify(stored() === undefined || stored().frequency !== frequency)
        // The timer does not fire before the display is gone.
        cascade.markerSaveTimer.interval = 3600000
        verify(cascade.markerSaveTimer.running)
        cascade.destroy()
        cascade = null
        wait(0)
        releaseAll()
        compare(stored(), { enabled: true, placed: true, frequency: frequency, fixed: true,
                            color: String(Theme.navigationColor) })
    }

    // ---- reliability ----

    function test_spectra_replaced_during_a_drag() {
        withSpectra()
        open()
        let p = at(40, 4)
        mousePress(navigation, p.x, p.y)
        chart.chartPoints = flat(5, 6, 0, 10)
        tryVerify(() => cascade.minimumFrequency === 0 && cascade.series[0].rawPoints.length === 6)
        p = at(45, 4)
        mouseMove(navigation, p.x, p.y, -1, Qt.LeftButton)
        mouseRelease(navigation, p.x, p.y)
        compare(cascade.cursorReadings.length, 2)
        compare(cascade.displayedCursorReadings[0].y, 5)
        compare(stored().frequency, cascade.cursorFrequency)
    }

    function test_teardown_with_every_timer_pending() {
        withSpectra()
        open()
        const p = at(40, 4)
        mousePress(navigation, p.x, p.y)
        mouseMove(navigation, p.x + 20, p.y, -1, Qt.LeftButton)
        chart.chartPoints = flat(5, 11, 0, 10)
        cascade.setViewport(10, 80, 0, 9)
        cascade.cursorTimer.start()
        verify(cascade.refreshTimer.running && cascade.viewportPaintTimer.running && cascade.cursorTimer.running
               && cascade.readingsTimer.running && cascade.markerSaveTimer.running)
        const frequency = cascade.cursorFrequency
        cascade.destroy()
        cascade = null
        wait(250)
        releaseAll()
        compare(stored().frequency, frequency)
    }

    // ---- look ----

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function pixelOf(window, item, x, y) {
        const p = item.mapToItem(window.contentItem, x, y)
        return testTools.grabbedPixel(Math.floor(p.x), Math.floor(p.y))
    }

    // The smallest colour distance to `color` over a few pixels of a column.
    function nearestAlong(window, item, x, y0, y1, color) {
        let best = 255
        for (let y = y0; y <= y1; ++y)
            best = Math.min(best, distance(pixelOf(window, item, x, y), color))
        return best
    }

    function test_look_marker_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // Three planes with the marker on the middle one (active), the readings
    // panel, the toolbar above and a zoom rectangle being drawn.
    function test_look_marker(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const window = createTemporaryObject(lookComponent, testCase)
        chart.parent = window.content
        chart.x = 10
        chart.y = 50
        chart.width = 800
        chart.height = 460
        chart.chartPoints = flat(2, 101, 0, 1)
        chart.comparisonSpectra = [comparison("c1", flat(5, 101, 0, 1), { color: "#d04000" }),
                                   comparison("c2", flat(8, 101, 0, 1), { color: "#00a040" })]
        controller.comparisonSpectra = chart.comparisonSpectra
        controller.comparisonOrder = ["r0", "c1", "c2"]
        controller.activeMarkerSpectrumKey = "c1"
        open()
        const toolbar = cascade.toolbar.createObject(window.content, { x: 10, y: 8, width: 800 })
        verify(toolbar)
        verify(cascade.placeCursorAtFrequency("40"))
        const marker = "#e0006a"
        findChild(toolbar, "cascadeMarkerColorSelector").colorSelected(Qt.color(marker))
        // A zoom rectangle in the right part of the active plane.
        const z = at(70, 7, 1)
        mousePress(navigation, z.x, z.y, Qt.LeftButton, Qt.ShiftModifier)
        mouseMove(navigation, z.x + 60, z.y + 40, -1, Qt.LeftButton, Qt.ShiftModifier)
        compare(cascade.zoomSelection.selectionMode, "both")
        testTools.waitForFrame(window.contentItem, 5000)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(window, "cascade-marker-" + data.mode + ".png"))
        const c = cascade.canvas
        // The dashed line on the active plane, between its top and the mark.
        const top = at(40, cascade.viewMaximumAmplitude, 1)
        const mark = at(40, 5, 1)
        verify(nearestAlong(window, c, top.x, top.y + 4, top.y + 16, marker) <= 40, "marker line")
        // The mark's centre in the marker colour, its border in the panel colour.
        verify(distance(pixelOf(window, c, mark.x, mark.y), marker) <= 40, "mark")
        verify(distance(pixelOf(window, c, mark.x, mark.y - 4), Theme.panelColor) <= 40, "mark border")
        // A joint between the front and the active plane's marks, halfway.
        const front = at(40, 2, 0)
        const half = Qt.point((front.x + mark.x) / 2, (front.y + mark.y) / 2)
        verify(nearestAlong(window, c, half.x, half.y - 1, half.y + 3, marker) <= 40, "joint")
        // The readings panel lists a value in the spectrum's colour.
        const reading = findChild(cascade, "cascadeReading1")
        compare(reading.text, "Y: 5 · 2 · Сравнение c1")
        // The zoom rectangle's border in the navigation colour.
        const rectangle = cascade.zoomSelection.rectangle
        verify(rectangle.visible)
        verify(distance(pixelOf(window, rectangle, rectangle.width / 2, 0), Theme.navigationColor) <= 40,
               "zoom border")
        mouseRelease(navigation, z.x + 60, z.y + 40, Qt.LeftButton, Qt.ShiftModifier)
        toolbar.destroy()
    }
}
