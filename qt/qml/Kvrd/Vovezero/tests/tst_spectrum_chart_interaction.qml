import QtQuick
import QtTest
import Kvrd.Vovezero

// The chart's input layer: presses, drags, clicks, double clicks, wheel and
// arrow keys turned into the chart's navigation and cursor calls, and the
// rubber band that a zoom drag draws.
TestCase {
    id: testCase

    name: "SpectrumChartInteraction"
    when: windowShown
    visible: true
    width: 800
    height: 600

    // A chart over a mouse area that takes what the chart's layer refuses;
    // markers off, so the marker area passes those presses on as well.
    Component {
        id: hostComponent
        Item {
            property alias chart: hostedChart
            property alias below: belowArea
            property int belowPresses: 0
            property int belowWheels: 0
            width: 598
            height: 400

            MouseArea {
                id: belowArea
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onPressed: ++parent.belowPresses
                onWheel: wheel => ++parent.belowWheels
            }
            SpectrumChart {
                id: hostedChart
                anchors.fill: parent
                markersEnabled: false
            }
        }
    }

    // The cursor controller's calls, logged.
    Component {
        id: cursorComponent
        QtObject {
            property var calls: []
            function log(name, args) {
                calls.push([name].concat(args))
            }
            function names() {
                return calls.map(call => call[0])
            }
            function clearPendingStep() {
            }
            function hideCursor(owner) {
                log("hideCursor", [owner === undefined ? "none" : "owner"])
            }
            function updateCursor(x, y, owner) {
                log("updateCursor", [x, y, owner === undefined ? "none" : "owner"])
            }
            function stepCursor(direction) {
                log("stepCursor", [direction])
            }
            function openMarkerMenuAt(x, y) {
                log("openMarkerMenuAt", [x, y])
            }
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function init() {
        failOnWarning(/.?/)
    }

    function spyOn(target, signalName) {
        return createTemporaryObject(spyComponent, testCase, { target: target, signalName: signalName })
    }

    function makeHost() {
        const host = createTemporaryObject(hostComponent, testCase)
        const chart = host.chart
        chart.spectrumCursorController = createTemporaryObject(cursorComponent, testCase)
        // No state overlay over the empty plot.
        chart.previewStateEnabled = false
        chart.fullMinimumX = chart.minimumX = 0
        chart.fullMaximumX = chart.maximumX = 1000
        chart.fullMinimumY = chart.minimumY = 0
        chart.fullMaximumY = chart.maximumY = 100
        return host
    }

    function zoomIn(chart) {
        chart.minimumX = 200
        chart.maximumX = 400
        chart.updateViewportState()
        verify(chart.viewportModified)
    }

    function plotPoint(chart, rx, ry) {
        return [Math.round(chart.plotLeft + chart.plotWidth * rx), Math.round(chart.plotTop + chart.plotHeight * ry)]
    }

    function area(chart) {
        return chart.spectrumInteraction.navigationArea
    }

    function test_left_drag_zooms_with_a_rubber_band() {
        const host = makeHost()
        const chart = host.chart
        const band = chart.spectrumInteraction.zoomSelection
        const a = plotPoint(chart, 0.2, 0.2)
        mousePress(chart, a[0], a[1], Qt.LeftButton)
        verify(area(chart).selecting)
        mouseMove(chart, a[0] + 100, a[1] + 4)
        compare(band.selectionMode, "x")
        verify(band.xBracket.visible && !band.rectangle.visible)
        compare(band.xBracket.y, a[1] - 9)
        mouseMove(chart, a[0] + 100, a[1] + 80)
        compare(band.selectionMode, "both")
        verify(band.rectangle.visible && !band.xBracket.visible)
        compare(band.rectangle.width, 100)
        // Past the plot the band stays on its edges.
        mouseMove(chart, chart.width - 2, a[1] + 80)
        compare(area(chart).currentX, chart.plotLeft + chart.plotWidth)
        mouseMove(chart, a[0] + 100, a[1] + 80)
        const expected = [chart.pixelToFrequency(a[0]), chart.pixelToFrequency(a[0] + 100)]
        mouseRelease(chart, a[0] + 100, a[1] + 80, Qt.LeftButton)
        verify(!area(chart).selecting)
        verify(!band.rectangle.visible)
        fuzzyCompare(chart.minimumX, expected[0], 1e-6)
        fuzzyCompare(chart.maximumX, expected[1], 1e-6)
        verify(chart.viewportModified)
        compare(host.belowPresses, 0)
    }

    function test_click_places_the_cursor() {
        const host = makeHost()
        const chart = host.chart
        const a = plotPoint(chart, 0.5, 0.5)
        mouseClick(chart, a[0], a[1], Qt.LeftButton)
        verify(!chart.viewportModified)
        const calls = chart.spectrumCursorController.calls
        compare(calls[calls.length - 1], ["updateCursor", a[0], a[1], "none"])
    }

    function test_press_outside_the_plot_starts_nothing() {
        const host = makeHost()
        const chart = host.chart
        zoomIn(chart)
        mousePress(chart, chart.plotLeft - 10, chart.plotTop + 20, Qt.LeftButton)
        verify(!area(chart).selecting)
        mouseRelease(chart, chart.plotLeft - 10, chart.plotTop + 20, Qt.LeftButton)
        mousePress(chart, chart.plotLeft - 10, chart.plotTop + 20, Qt.RightButton)
        verify(!area(chart).panning)
        mouseRelease(chart, chart.plotLeft - 10, chart.plotTop + 20, Qt.RightButton)
        compare(host.belowPresses, 0)
    }

    // Unzoomed, a right press reaches the marker area below; Ctrl + left
    // does nothing; during band placement a left press goes below.
    function test_presses_passed_below_data() {
        return [
            { tag: "right unzoomed", button: Qt.RightButton, below: 1 },
            { tag: "ctrl left unzoomed", button: Qt.LeftButton, modifiers: Qt.ControlModifier, below: 0 },
            { tag: "band placement", button: Qt.LeftButton, bandPlacement: true, below: 1 },
        ]
    }

    function test_presses_passed_below(row) {
        const host = makeHost()
        const chart = host.chart
        chart.bandPlacementActive = row.bandPlacement === true
        const a = plotPoint(chart, 0.5, 0.5)
        mousePress(chart, a[0], a[1], row.button, row.modifiers || Qt.NoModifier)
        compare(host.belowPresses, row.below)
        verify(!area(chart).selecting && !area(chart).panning)
        mouseMove(chart, a[0] + 50, a[1] + 50)
        mouseRelease(chart, a[0] + 50, a[1] + 50, row.button, row.modifiers || Qt.NoModifier)
        compare([chart.minimumX, chart.maximumX], [0, 1000])
    }

    // The 3-pixel threshold applies to each move event; moves before the
    // pan counts as moved are not applied.
    function test_pan_threshold_data() {
        return [
            { tag: "right drag", button: Qt.RightButton, modifiers: Qt.NoModifier },
            { tag: "ctrl left drag", button: Qt.LeftButton, modifiers: Qt.ControlModifier },
        ]
    }

    function test_pan_threshold(row) {
        const host = makeHost()
        const chart = host.chart
        zoomIn(chart)
        const committed = spyOn(chart, "navigationCommitted")
        const a = plotPoint(chart, 0.5, 0.5)
        mousePress(chart, a[0], a[1], row.button, row.modifiers)
        verify(area(chart).panning)
        for (let i = 1; i <= 5; ++i)
            mouseMove(chart, a[0] + 2 * i, a[1], -1, row.button, row.modifiers)
        verify(!area(chart).panMoved)
        compare([chart.minimumX, chart.maximumX], [200, 400])
        mouseMove(chart, a[0] + 10 + 5, a[1], -1, row.button, row.modifiers)
        verify(area(chart).panMoved)
        // 5 px of a 200 Hz window over 500 px.
        fuzzyCompare(chart.minimumX, 198, 1e-6)
        mouseMove(chart, a[0] + 15 + 1, a[1], -1, row.button, row.modifiers)
        fuzzyCompare(chart.minimumX, 197.6, 1e-6)
        compare(committed.count, 0)
        mouseRelease(chart, a[0] + 16, a[1], row.button, row.modifiers)
        verify(!area(chart).panning)
        compare(committed.count, 1)
        compare(chart.spectrumCursorController.names().indexOf("openMarkerMenuAt"), -1)
    }

    function test_right_click_menu_data() {
        return [
            { tag: "inside", markers: true, release: [0.5, 0.5], menu: true },
            { tag: "released outside", markers: true, release: [0.5, 1.2], menu: false },
            { tag: "markers off", markers: false, release: [0.5, 0.5], menu: false },
        ]
    }

    function test_right_click_menu(row) {
        const host = makeHost()
        const chart = host.chart
        chart.markersEnabled = row.markers
        zoomIn(chart)
        const committed = spyOn(chart, "navigationCommitted")
        const a = plotPoint(chart, 0.5, 0.5)
        const b = plotPoint(chart, row.release[0], row.release[1])
        mousePress(chart, a[0], a[1], Qt.RightButton)
        mouseRelease(chart, b[0], b[1], Qt.RightButton)
        const calls = chart.spectrumCursorController.calls.filter(call => call[0] === "openMarkerMenuAt")
        compare(calls.length, row.menu ? 1 : 0)
        if (row.menu)
            compare(calls[0], ["openMarkerMenuAt", b[0], b[1]])
        compare(committed.count, 0)
        compare([chart.minimumX, chart.maximumX], [200, 400])
    }

    function test_double_click_resets() {
        const host = makeHost()
        const chart = host.chart
        zoomIn(chart)
        const a = plotPoint(chart, 0.5, 0.5)
        mouseDoubleClickSequence(chart, a[0], a[1], Qt.LeftButton)
        compare([chart.minimumX, chart.maximumX], [0, 1000])
        verify(!chart.viewportModified)
        verify(!area(chart).selecting)
    }

    function test_cancel_clears_the_gesture() {
        const host = makeHost()
        const chart = host.chart
        zoomIn(chart)
        const a = plotPoint(chart, 0.5, 0.5)
        mousePress(chart, a[0], a[1], Qt.RightButton)
        mouseMove(chart, a[0] + 20, a[1], -1, Qt.RightButton)
        verify(area(chart).panMoved)
        const committed = spyOn(chart, "navigationCommitted")
        area(chart).canceled()
        verify(!area(chart).panning && !area(chart).panMoved && !area(chart).selecting)
        compare(area(chart).panButton, Qt.NoButton)
        compare(committed.count, 0)
        mouseRelease(chart, a[0] + 20, a[1], Qt.RightButton)
        compare(committed.count, 0)
        mousePress(chart, a[0], a[1], Qt.LeftButton)
        verify(area(chart).selecting)
        area(chart).canceled()
        verify(!area(chart).selecting)
        compare(chart.spectrumInteraction.zoomSelection.selecting, false)
        mouseRelease(chart, a[0], a[1], Qt.LeftButton)
    }

    // A wheel outside the plot or on a chart without navigation reaches the
    // container below.
    function test_wheel_data() {
        return [
            { tag: "in the plot", at: [0.5, 0.5], navigation: true, zoomed: true },
            { tag: "over the axis labels", at: [-0.05, 0.5], navigation: true, zoomed: false },
            { tag: "navigation off", at: [0.5, 0.5], navigation: false, zoomed: false },
        ]
    }

    function test_wheel(row) {
        const host = makeHost()
        const chart = host.chart
        chart.navigationEnabled = row.navigation
        const a = plotPoint(chart, row.at[0], row.at[1])
        mouseWheel(chart, a[0], a[1], 0, 120)
        compare(chart.viewportModified, row.zoomed)
        compare(host.belowWheels, row.zoomed ? 0 : 1)
        if (row.zoomed)
            verify(chart.wheelZoomCommitTimer.running)
    }

    function test_navigation_off_still_hovers() {
        const host = makeHost()
        const chart = host.chart
        chart.navigationEnabled = false
        compare(area(chart).acceptedButtons, Qt.NoButton)
        verify(area(chart).enabled)
        const a = plotPoint(chart, 0.3, 0.3)
        mouseMove(chart, a[0], a[1])
        mouseMove(chart, a[0] + 5, a[1] + 5)
        compare(chart.pendingCursorX, a[0] + 5)
        compare(chart.pendingCursorY, a[1] + 5)
        mousePress(chart, a[0], a[1], Qt.LeftButton)
        verify(!area(chart).selecting)
        compare(host.belowPresses, 1)
        mouseRelease(chart, a[0], a[1], Qt.LeftButton)
        chart.cursorEnabled = false
        verify(!area(chart).enabled)
    }

    function test_hover_and_keys() {
        const host = makeHost()
        const chart = host.chart
        const cursor = chart.spectrumCursorController
        mouseMove(chart, 2, 2)
        const a = plotPoint(chart, 0.4, 0.4)
        mouseMove(chart, a[0], a[1])
        tryVerify(() => chart.spectrumInteraction.activeFocus)
        keyClick(Qt.Key_Right)
        keyClick(Qt.Key_Left)
        keyClick(Qt.Key_Up)
        compare(cursor.calls.filter(call => call[0] === "stepCursor"), [["stepCursor", 1], ["stepCursor", -1]])
        // Over the margins with the cursor hidden the keys do nothing.
        mouseMove(chart, 2, 2)
        keyClick(Qt.Key_Right)
        compare(cursor.calls.filter(call => call[0] === "stepCursor").length, 2)
        chart.cursorVisible = true
        keyClick(Qt.Key_Right)
        compare(cursor.calls.filter(call => call[0] === "stepCursor").length, 3)
    }

    function test_chrome_forwarding() {
        const host = makeHost()
        const chart = host.chart
        const layer = chart.spectrumInteraction
        verify(!layer.dragArea.visible)
        verify(!layer.lockButton.visible)
        chart.dragToDetachEnabled = true
        verify(layer.dragToDetachEnabled && layer.dragArea.visible)
        chart.lockButtonVisible = true
        verify(!layer.dragToDetachEnabled)
        compare(layer.moveWindow, null)
        const detach = spyOn(chart, "detachRequested")
        const lock = spyOn(chart, "lockToggled")
        const maximize = spyOn(chart, "maximizeRequested")
        layer.detachRequested(1, 2, 3, 4)
        layer.lockToggled(true)
        layer.maximizeRequested()
        compare(Array.from(detach.signalArguments[0]), [1, 2, 3, 4])
        compare(Array.from(lock.signalArguments[0]), [true])
        compare(maximize.count, 1)
    }
}
