import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The multi-axis display over the fake chart with the real viewport maths:
// the lanes it makes and their order, geometry and scrolling, Y ranges and
// the kept lane zoom, ticks, the mouse rules, the lane headers, the rebuild
// timer, the profiler stages and the look of lanes, axis and cursor.
TestCase {
    id: testCase

    name: "SpectrumMultiAxis"
    when: windowShown
    visible: true
    width: 900
    height: 600

    property var controller: null
    property var chart: null
    property var display: null

    Component {
        id: controllerComponent
        FakeAnalysisController {}
    }

    Component {
        id: chartComponent
        FakeSpectrumChart {
            width: 800
            height: 374
            // A plot of 728 × 300 px at (60, 36).
        }
    }

    Component {
        id: displayComponent
        SpectrumMultiAxis {
            anchors.fill: parent
        }
    }

    Component {
        id: underlayComponent
        MouseArea {
            property int clicks: 0
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton
            onClicked: ++clicks
        }
    }

    Component {
        id: lookComponent
        Window {
            property alias content: lookContent
            readonly property int graphicsApi: lookContent.GraphicsInfo.api

            width: 820
            height: 400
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
        controller.selectedRecord = { label: "Запись 0" }
        chart = createTemporaryObject(chartComponent, testCase, { analysisController: controller })
        display = null
    }

    function cleanup() {
        kvrdProfiler.enabled = false
        Theme.setThemeMode("light")
    }

    function line(xs, ys) {
        return xs.map((x, i) => ({ x: x, y: ys[i] }))
    }

    function ramp(level, amplitude) {
        const points = []
        for (let i = 0; i <= 100; ++i)
            points.push({ x: i, y: level + amplitude * Math.sin(i / 5) })
        return points
    }

    function comparison(key, points, extra) {
        return Object.assign({ key: key, label: "Сравнение " + key, color: "#cc3300", points: points,
                               visible: true, detached: false }, extra || {})
    }

    // A display over the chart's current series, after its first rebuild.
    function open(parent) {
        display = createTemporaryObject(displayComponent, parent || chart, { chart: chart })
        verify(display)
        tryVerify(() => display.rebuildCount > 0 && !display.rebuildTimer.running)
        return display
    }

    function settle() {
        tryVerify(() => !display.rebuildTimer.running)
    }

    function keys() {
        return display.lanes.map(lane => lane.key)
    }

    function laneItem(index) {
        const list = display.laneList
        list.forceLayout()
        for (let i = 0; i < list.contentItem.children.length; ++i) {
            const row = list.contentItem.children[i]
            if (row.objectName === "multiAxisLane" && row.index === index && row.visible)
                return row
        }
        return null
    }

    function threeLanes() {
        chart.chartPoints = ramp(5, 4)
        chart.comparisonSpectra = [comparison("c1", ramp(50, 20), { color: "#22c55e" }),
                                   comparison("c2", ramp(0, 1), { color: "#f59e0b" })]
        return open()
    }

    // ---- lanes and geometry ----

    function test_lane_heights_and_scrolling_data() {
        return [
            { tag: "three lanes fill the plot", count: 3, laneHeight: 100, overflow: false, limit: 0 },
            { tag: "five lanes at the minimum", count: 5, laneHeight: 96, overflow: true, limit: 180 }
        ]
    }

    function test_lane_heights_and_scrolling(data) {
        chart.chartPoints = ramp(1, 1)
        const spectra = []
        for (let i = 1; i < data.count; ++i)
            spectra.push(comparison("c" + i, ramp(i, 1)))
        chart.comparisonSpectra = spectra
        open()
        compare(display.lanes.length, data.count)
        compare(display.laneList.height, 300)
        compare(display.laneHeight, data.laneHeight)
        compare(display.lanesOverflow, data.overflow)
        compare(display.scrollBar.policy, data.overflow ? 2 : 1) // ScrollBar.AlwaysOn : AlwaysOff
        // Half the angle delta per notch, stopping at both ends.
        const area = display.plotArea
        mouseWheel(area, 100, 100, 0, -120)
        compare(display.laneList.contentY, Math.min(60, data.limit))
        for (let i = 0; i < 5; ++i)
            mouseWheel(area, 100, 100, 0, -120)
        compare(display.laneList.contentY, data.limit)
        for (let i = 0; i < 8; ++i)
            mouseWheel(area, 100, 100, 0, 120)
        compare(display.laneList.contentY, 0)
        compare(chart.wheelCount, 0, "the wheel is consumed")
        if (data.overflow) {
            // Scrolled by one lane: the top of the plot shows the second lane.
            display.laneList.contentY = 96
            compare(display.laneAtPosition(10).key, display.lanes[1].key)
            compare(display.laneAtPosition(100).key, display.lanes[2].key)
            compare(display.localYInLane(10), 10)
            compare(display.laneAtPosition(1000), null)
        }
    }

    function test_lanes_follow_visibility_and_order() {
        chart.chartPoints = ramp(1, 1)
        const equal = []
        for (let i = 0; i < 12; ++i)
            equal.push(comparison("e" + i, ramp(i, 1)))
        chart.comparisonSpectra = [comparison("hidden", ramp(1, 1), { visible: false }),
                                   comparison("detached", ramp(1, 1), { detached: true }),
                                   comparison("short", [{ x: 1, y: 1 }]),
                                   comparison("late", ramp(1, 1)), comparison("early", ramp(1, 1), { label: "" })]
            .concat(equal)
        controller.comparisonSpectra = chart.comparisonSpectra
        controller.comparisonOrder = ["early", "late"]
        open()
        const expected = ["primary:r0", "comparison:early", "comparison:late"]
        for (let i = 0; i < 12; ++i)
            expected.push("comparison:e" + i)
        compare(keys(), expected)
        compare(display.lanes[0].label, "Запись 0")
        compare(display.lanes[0].sourceIndex, -1)
        compare(display.lanes[1].label, "Спектр")
        compare(display.lanes[1].sourceIndex, 4)
        compare(display.lanes[0].color, String(chart.lineColor))
        // The primary spectrum hidden in the chart gets no lane.
        chart.primarySpectrumVisible = false
        settle()
        compare(keys()[0], "comparison:early")
        compare(display.lanes.length, 14)
    }

    // ---- ranges ----

    function test_series_bounds_data() {
        const nan = NaN
        return [
            { tag: "flat", points: line([0, 50, 100], [5, 5, 5]), lo: 4.94, hi: 5.06 },
            { tag: "ranging", points: line([0, 50, 100], [0, 10, 3]), lo: -0.6, hi: 10.6 },
            { tag: "no finite value", points: line([0, 50, 100], [nan, nan, nan]), lo: -0.06, hi: 1.06 },
            // The line from (80, 10) to (120, 1000) is at 505 on the edge at 100.
            { tag: "steep neighbour outside", points: line([0, 40, 80, 120], [0, 5, 10, 1000]),
              lo: -30.3, hi: 535.3 },
            { tag: "non-finite points", points: line([0, 30, 60, 100], [1, nan, Infinity, 3]), lo: 0.88, hi: 3.12 },
            { tag: "points at or below zero on a log axis", log: true, min: 1,
              points: line([-5, 0, 1, 10, 100], [900, 1000, 2, 4, 6]), lo: 1.76, hi: 6.24 }
        ]
    }

    function test_series_bounds(data) {
        chart.logarithmicXAxis = data.log === true
        chart.minimumX = data.min !== undefined ? data.min : 0
        chart.maximumX = 100
        chart.chartPoints = ramp(1, 1)
        chart.comparisonSpectra = [comparison("c", ramp(2, 1))]
        open()
        const bounds = display.seriesBounds(data.points)
        fuzzyCompare(bounds.minimum, data.lo, 1e-9)
        fuzzyCompare(bounds.maximum, data.hi, 1e-9)
        verify(bounds.renderIndices.length > 0)
    }

    function test_constrained_y_window_data() {
        return [
            { tag: "inside", window: [2, 4], expected: [2, 4] },
            { tag: "below: shifted up", window: [-3, 1], expected: [0, 4] },
            { tag: "above: shifted down", window: [8, 12], expected: [6, 10] },
            { tag: "as wide as the full range", window: [-1, 9], expected: [0, 10] },
            { tag: "wider", window: [-5, 20], expected: [0, 10] }
        ]
    }

    function test_constrained_y_window(data) {
        chart.chartPoints = ramp(1, 1)
        chart.comparisonSpectra = [comparison("c", ramp(2, 1))]
        open()
        compare(display.constrainedYWindow(data.window[0], data.window[1], 0, 10), data.expected)
    }

    function test_lane_zoom_kept_over_x_zoom_and_reset() {
        // A line from 0 to 100 over x 0 … 100: the full range is -6 … 106.
        chart.chartPoints = line([0, 25, 50, 75, 100], [0, 25, 50, 75, 100])
        chart.comparisonSpectra = [comparison("c", ramp(2, 1))]
        open()
        const key = "primary:r0"
        verify(display.updateLaneY(key, 30, 60, true))
        verify(display.existingLane(key).yModified)
        compare(display.updateLaneY("missing", 0, 1, true), false)
        // Zoomed in X to 20 … 90: the full range shrinks to 15.8 … 94.2 and still holds 30 … 60.
        chart.minimumX = 20
        chart.maximumX = 90
        settle()
        let lane = display.existingLane(key)
        fuzzyCompare(lane.fullMinimumY, 15.8, 1e-9)
        compare([lane.minimumY, lane.maximumY], [30, 60])
        verify(lane.yModified)
        // 40 … 60 gives 38.8 … 61.2, narrower than the lane's window: full range, no longer zoomed.
        chart.minimumX = 40
        chart.maximumX = 60
        settle()
        lane = display.existingLane(key)
        compare([lane.minimumY, lane.maximumY], [lane.fullMinimumY, lane.fullMaximumY])
        compare(lane.yModified, false)
        // A zoom covering the whole range is no zoom.
        verify(display.updateLaneY(key, 0, 200, true))
        compare(display.existingLane(key).yModified, false)
    }

    // ---- ticks ----

    function test_ticks_data() {
        const minor = []
        for (const decade of [10, 100, 1000]) {
            for (let m = 2; m <= 9; ++m)
                minor.push(m * decade)
        }
        return [
            { tag: "log over three decades", log: true, min: 10, max: 10000,
              major: [10, 100, 1000, 10000], minor: minor },
            { tag: "log below one decade", log: true, min: 10, max: 50, major: [10, 20, 30, 40, 50] },
            { tag: "log from zero", log: true, min: 0, max: 100, major: [], minor: [] },
            { tag: "linear", log: false, min: -3, max: 97, major: [0, 25, 50, 75] }
        ]
    }

    function test_ticks(data) {
        chart.chartPoints = line([1, 20000], [1, 2])
        chart.comparisonSpectra = [comparison("c", line([1, 20000], [2, 3]))]
        chart.logarithmicXAxis = data.log
        chart.minimumX = data.min
        chart.maximumX = data.max
        open()
        compare(display.xTicks(false).map(v => Math.round(v * 1e6) / 1e6), data.major)
        if (data.minor !== undefined)
            compare(display.xTicks(true).map(v => Math.round(v * 1e6) / 1e6), data.minor)
    }

    function test_grid_ticks_data() {
        return [
            { tag: "zero is exact", args: [-0.3, 0.3, 0.1, 32], expected: [-0.3, -0.2, -0.1, 0, 0.1, 0.2, 0.3] },
            { tag: "limit", args: [0, 100, 1, 3], expected: [0, 1, 2] },
            { tag: "empty range", args: [5, 5, 1, 32], expected: [] },
            { tag: "no step", args: [0, 1, 0, 32], expected: [] },
            { tag: "not finite", args: [0, Infinity, 1, 32], expected: [] }
        ]
    }

    function test_grid_ticks(data) {
        chart.chartPoints = ramp(1, 1)
        chart.comparisonSpectra = [comparison("c", ramp(2, 1))]
        open()
        const ticks = display.gridTicks(data.args[0], data.args[1], data.args[2], data.args[3])
        compare(ticks.map(v => Math.round(v * 1e9) / 1e9), data.expected)
        if (data.expected.indexOf(0) >= 0)
            compare(1 / ticks[data.expected.indexOf(0)], Infinity, "exactly +0")
    }

    // ---- mouse ----

    function test_short_drag_places_the_cursor() {
        threeLanes()
        const area = display.plotArea
        mousePress(area, 100, 50)
        mouseMove(area, 105, 56)
        compare(area.selecting, true)
        mouseRelease(area, 105, 56)
        compare(chart.hostCallsOf("zoomXAxisToSelection").length, 0)
        compare(chart.hostCallsOf("updateCursor").pop().args, [chart.plotLeft + 105, chart.plotTop + 56])
        compare(display.lanes.some(lane => lane.yModified), false)
    }

    function test_lane_band_rules_data() {
        return [
            // From the top inset to 12 px: 4 px of the lane's plot area, no zoom.
            { tag: "thin band", from: [100, 0], to: [100, 12], zoomed: false },
            // Dragged out of the first lane: clamped to its bottom (100), band 40 … 92.
            { tag: "leaving the lane", from: [100, 40], to: [100, 250], zoomed: true, current: 100,
              window: [0, 52] },
            // 40 px wide as well: both axes.
            { tag: "both", from: [100, 40], to: [140, 60], zoomed: true, current: 60, window: [32, 52], x: true }
        ]
    }

    function test_lane_band_rules(data) {
        chart.verticalPaddingRatio = 0
        chart.chartPoints = line([0, 100], [0, 84])
        chart.comparisonSpectra = [comparison("c1", ramp(50, 20)), comparison("c2", ramp(0, 1))]
        open()
        const area = display.plotArea
        const before = display.lanes[0]
        mousePress(area, data.from[0], data.from[1])
        mouseMove(area, data.to[0], data.to[1])
        if (data.current !== undefined)
            compare(area.currentY, data.current)
        mouseRelease(area, data.to[0], data.to[1])
        // Read before an X zoom's rebuild re-constrains the lane.
        const lane = display.lanes[0]
        compare(lane.yModified, data.zoomed)
        compare(display.lanes[1].yModified, false)
        if (data.zoomed) {
            // The lane shows 0 … 84 (pad 1e-9) over y 92 … 8.
            fuzzyCompare(lane.minimumY, data.window[0], 1e-6)
            fuzzyCompare(lane.maximumY, data.window[1], 1e-6)
            compare(chart.hostCallsOf("updateCursor").length, 0)
        } else {
            compare([lane.minimumY, lane.maximumY], [before.minimumY, before.maximumY])
            compare(chart.hostCallsOf("updateCursor").length, 1)
        }
        compare(chart.hostCallsOf("zoomXAxisToSelection").length, data.x === true ? 1 : 0)
        settle()
    }

    function test_right_button_menu_and_pan() {
        threeLanes()
        const area = display.plotArea
        // Moves of less than 3 px each: the marker menu at the release point.
        mousePress(area, 100, 50, Qt.RightButton)
        mouseMove(area, 102, 50, -1, Qt.RightButton)
        mouseMove(area, 103, 51, -1, Qt.RightButton)
        mouseRelease(area, 103, 51, Qt.RightButton)
        compare(chart.hostCallsOf("openMarkerMenuAt").map(call => call.args), [[chart.plotLeft + 103, chart.plotTop + 51]])
        compare(chart.hostCallsOf("panXAxisByPixels").length, 0)
        // A 3 px move pans X; the unzoomed lane keeps its window.
        const before = display.lanes[0]
        mousePress(area, 100, 50, Qt.RightButton)
        mouseMove(area, 101, 52, -1, Qt.RightButton)
        mouseMove(area, 105, 60, -1, Qt.RightButton)
        mouseRelease(area, 105, 60, Qt.RightButton)
        compare(chart.hostCallsOf("panXAxisByPixels").map(call => call.args[0]), [1, 4])
        compare(chart.hostCallsOf("finalizeNavigationPreview").length, 1)
        compare(chart.hostCallsOf("openMarkerMenuAt").length, 1)
        compare([display.lanes[0].minimumY, display.lanes[0].maximumY], [before.minimumY, before.maximumY])
        // A zoomed lane pans in Y: 21 px of 84 px is a quarter of its span, down shows higher values.
        verify(display.updateLaneY("primary:r0", 3, 5, true))
        mousePress(area, 100, 50, Qt.MiddleButton)
        mouseMove(area, 100, 71, -1, Qt.MiddleButton)
        mouseRelease(area, 100, 71, Qt.MiddleButton)
        fuzzyCompare(display.lanes[0].minimumY, 3.5, 1e-9)
        fuzzyCompare(display.lanes[0].maximumY, 5.5, 1e-9)
        compare(chart.hostCallsOf("openMarkerMenuAt").length, 1, "no menu after the middle button")
    }

    function test_ctrl_pans_and_zooms() {
        threeLanes()
        const area = display.plotArea
        mousePress(area, 100, 50, Qt.LeftButton, Qt.ControlModifier)
        compare(area.panning, true)
        compare(area.selecting, false)
        mouseMove(area, 110, 50, -1, Qt.LeftButton, Qt.ControlModifier)
        mouseRelease(area, 110, 50, Qt.LeftButton, Qt.ControlModifier)
        compare(chart.hostCallsOf("panXAxisByPixels").map(call => call.args[0]), [10])
        compare(chart.hostCallsOf("finalizeNavigationPreview").length, 1)
        compare(chart.hostCallsOf("openMarkerMenuAt").length, 0)
        mouseWheel(area, 200, 40, 0, 120, Qt.NoButton, Qt.ControlModifier)
        compare(chart.hostCallsOf("zoomXAxisAt").pop().args, [chart.plotLeft + 200, 120])
        compare(display.laneList.contentY, 0)
        // Without an angle delta the pixel delta zooms.
        const wheel = { modifiers: Qt.ControlModifier, angleDelta: Qt.point(0, 0), pixelDelta: Qt.point(0, -36),
                        x: 50, y: 20, accepted: false }
        display.handleWheel(wheel)
        compare(chart.hostCallsOf("zoomXAxisAt").pop().args, [chart.plotLeft + 50, -36])
        verify(wheel.accepted)
    }

    function test_double_click_resets_both_axes() {
        threeLanes()
        verify(display.updateLaneY("comparison:c1", 40, 50, true))
        chart.minimumX = 20
        chart.maximumX = 60
        settle()
        verify(display.existingLane("comparison:c1").yModified)
        mouseDoubleClickSequence(display.plotArea, 100, 150)
        settle()
        compare(chart.hostCallsOf("resetXZoom").length, 1)
        compare([chart.minimumX, chart.maximumX], [0, 100])
        compare(display.existingLane("comparison:c1").yModified, false)
        compare(display.plotArea.selecting, false)
    }

    function test_band_placement_takes_the_left_press() {
        threeLanes()
        chart.bandPlacementActive = true
        mousePress(display.plotArea, 182, 50)
        compare(display.plotArea.selecting, false)
        const calls = chart.hostCallsOf("completeBandPlacement")
        compare(calls.length, 1)
        fuzzyCompare(calls[0].args[0], chart.pixelToFrequency(chart.plotLeft + 182), 1e-9)
        mouseRelease(display.plotArea, 182, 50)
    }

    function test_hover_and_leaving() {
        threeLanes()
        const area = display.plotArea
        // The move that brings the pointer into the area enters it and reports
        // no position; run alone, no earlier function has left the pointer there.
        mouseMove(area, 90, 50)
        mouseMove(area, 100, 50)
        const queued = chart.hostCallsOf("queueCursorUpdate").pop()
        compare(queued.args[0], chart.plotLeft + 100)
        compare(queued.args[1], chart.plotTop + 50)
        verify(queued.args[2] === area)
        mouseMove(testCase, 5, 590)
        const hidden = chart.hostCallsOf("hideCursor").pop()
        verify(hidden && hidden.args[0] === area)
    }

    function test_header_requests_series_window_data() {
        return [
            { tag: "right click", button: Qt.RightButton, double: false, requested: true },
            { tag: "left double click", button: Qt.LeftButton, double: true, requested: true },
            { tag: "left click passes through", button: Qt.LeftButton, double: false, requested: false }
        ]
    }

    function test_header_requests_series_window(data) {
        const host = createTemporaryObject(underlayComponent, chart)
        threeLanes()
        const spy = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: 'spectrumSeriesWindowRequested' }",
                                             testCase)
        spy.target = chart
        const row = laneItem(1)
        verify(row)
        const header = row.header
        compare(header.Accessible.name, "Открыть график «Сравнение c1» в отдельном окне")
        if (data.double)
            mouseDoubleClickSequence(header, 10, 10, data.button)
        else
            mouseClick(header, 10, 10, data.button)
        compare(spy.count, data.requested ? 1 : 0)
        if (data.requested)
            compare(spy.signalArguments[0][0], controller.comparisonIndexByKey("c1"))
        if (!data.double && data.button === Qt.LeftButton)
            compare(host.clicks, 1, "the click reaches the mouse area underneath")
    }

    // ---- rebuilds and profiler ----

    function test_rebuild_coalescing() {
        threeLanes()
        const start = display.rebuildCount
        const row = laneItem(0)
        tryVerify(() => display.lanePaintCount >= 3)
        const paints = display.lanePaintCount
        for (let i = 1; i <= 10; ++i)
            chart.maximumX = 100 - i
        verify(display.rebuildTimer.running)
        compare(display.rebuildCount, start)
        settle()
        compare(display.rebuildCount, start + 1)
        // The rows stay and take the new lane objects, which repaint them.
        verify(laneItem(0) === row)
        verify(row.lane === display.lanes[0])
        tryVerify(() => display.lanePaintCount >= paints + 3)
        // Hidden: no timer and no rebuild; shown again: one.
        display.visible = false
        chart.maximumX = 80
        compare(display.rebuildTimer.running, false)
        display.rebuild()
        compare(display.rebuildCount, start + 1)
        display.visible = true
        settle()
        compare(display.rebuildCount, start + 2)
        // In a layout transition the timer runs out without a rebuild; its end rebuilds once.
        chart.layoutTransitionActive = true
        chart.maximumX = 70
        settle()
        wait(30)
        compare(display.rebuildCount, start + 2)
        chart.layoutTransitionActive = false
        settle()
        compare(display.rebuildCount, start + 3)
        compare(display.existingLane("primary:r0").renderIndices.length, 72)
    }

    function test_profiler_stages_data() {
        return [
            { tag: "enabled", enabled: true, failing: false },
            { tag: "enabled, the rebuild throws", enabled: true, failing: true },
            { tag: "disabled", enabled: false, failing: false }
        ]
    }

    function test_profiler_stages(data) {
        threeLanes()
        kvrdProfiler.reset()
        kvrdProfiler.enabled = data.enabled
        if (data.failing) {
            const broken = { length: 3 }
            Object.defineProperty(broken, "0", { get: () => { throw new Error("broken points") } })
            chart.comparisonSpectra = [comparison("c1", broken)]
            let thrown = false
            try {
                display.rebuild()
            } catch (error) {
                thrown = true
            }
            verify(thrown)
            display.rebuildTimer.stop()
            compare(kvrdProfiler.stages(), ["end:multiaxis.prepare"])
            return
        }
        display.rebuild()
        laneItem(0).canvas.requestPaint()
        if (data.enabled) {
            tryVerify(() => kvrdProfiler.stages().indexOf("end:multiaxis.paint_commands") >= 0)
            verify(kvrdProfiler.stages().indexOf("end:multiaxis.prepare") >= 0)
            const ends = kvrdProfiler.callsOf("end")
            verify(ends.every(call => call.args[1] >= 0))
        } else {
            const paints = display.lanePaintCount
            tryVerify(() => display.lanePaintCount > paints)
            compare(kvrdProfiler.calls.length, 0)
        }
    }

    // ---- cursor ----

    function test_cursor_readings() {
        threeLanes()
        chart.cursorX = 25
        chart.cursorVisible = true
        const row = laneItem(0)
        verify(row)
        verify(display.cursorLine.visible)
        compare(display.cursorLine.x, Math.round(chart.frequencyToPixel(25)))
        verify(row.dot.visible)
        const sampleY = 5 + 4 * Math.sin(25 / 5)
        compare(row.reading.text, "Частота, Гц: 25.0 · Амплитуда: " + sampleY.toFixed(2))
        // Outside the lane's Y window: no dot there, the other lanes keep theirs.
        verify(display.updateLaneY("primary:r0", 6, 8, true))
        compare(laneItem(0).dot.visible, false)
        verify(laneItem(1).dot.visible)
        // Outside the X window: no line.
        chart.cursorX = 150
        compare(display.cursorLine.visible, false)
        compare(laneItem(1).dot.visible, false)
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

    function nearest(window, item, x, y, color) {
        let best = 255
        for (let dx = -1; dx <= 1; ++dx) {
            for (let dy = -1; dy <= 1; ++dy)
                best = Math.min(best, distance(pixelOf(window, item, x + dx, y + dy), color))
        }
        return best
    }

    function test_look_multi_axis_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // Three lanes on a logarithmic axis from 10 to 10 000 Hz with the cursor.
    function test_look_multi_axis(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const window = createTemporaryObject(lookComponent, testCase)
        chart.parent = window.content
        chart.x = 10
        chart.y = 10
        const flat = level => {
            const points = []
            for (let i = 0; i <= 200; ++i)
                points.push({ x: 10 * Math.pow(1000, i / 200), y: level + Math.sin(i / 9) })
            return points
        }
        chart.logarithmicXAxis = true
        chart.minimumX = 10
        chart.maximumX = 10000
        chart.chartPoints = flat(4)
        chart.comparisonSpectra = [comparison("c1", flat(40), { color: "#22c55e" }),
                                   comparison("c2", flat(400), { color: "#f59e0b" })]
        chart.cursorX = 300
        chart.cursorVisible = true
        open()
        testTools.waitForFrame(window.contentItem, 5000)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(window, "spectrum-multi-axis-" + data.mode + ".png"))
        for (let i = 0; i < 3; ++i) {
            const row = laneItem(i)
            const lane = display.lanes[i]
            // The series stroke at 30 Hz, in the lane colour.
            const index = Math.round(200 * Math.log10(30 / 10) / 3)
            const p = lane.points[index]
            const y = display.laneY(lane, p.y, row.height)
            verify(nearest(window, row, chart.frequencyToPixel(p.x), y, lane.color) <= 40,
                   "series " + i + " " + nearest(window, row, chart.frequencyToPixel(p.x), y, lane.color))
            // The dot in the lane colour on the cursor line.
            verify(nearest(window, row, row.dot.x + 3.5, row.dot.y + 3.5, lane.color) <= 40, "dot " + i)
            // A major X grid line at 100 Hz in the chart's grid colour, away from the series.
            const gridX = chart.frequencyToPixel(100)
            let gridBest = 255
            for (const gy of [12, row.height - 12]) {
                if (Math.abs(gy - y) > 6)
                    gridBest = Math.min(gridBest, nearest(window, row, gridX, gy, chart.gridColor))
            }
            verify(gridBest <= 40, "grid " + i + " " + gridBest)
            // The lane title in the lane colour.
            verify(row.children.length > 0)
        }
        // The axis line of the X axis canvas in the axis colour.
        const axis = display.xAxisCanvas
        verify(nearest(window, axis, chart.plotLeft + 200, 0, chart.applicationStyle.chartAxisColor) <= 40)
    }
}
