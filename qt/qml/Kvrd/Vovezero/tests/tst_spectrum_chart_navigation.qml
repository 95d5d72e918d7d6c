import QtQuick
import QtTest
import Kvrd.Vovezero

// The spectrum chart's navigation: wheel zoom with its commit timer,
// rectangle and X-only zooms, panning, cursor follow, reset, the Y zoom-out
// range and the time-window expansion, and the range reload at commit.
TestCase {
    id: testCase

    name: "SpectrumChartNavigation"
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

    // The analysis state with its range reload counted.
    Component {
        id: controllerComponent
        AnalysisController {
            property var rangeRequests: []
            property bool rangeAnswer: true

            function requestSpectrumRange(minimumFrequency, maximumFrequency, pointLimit) {
                rangeRequests.push([minimumFrequency, maximumFrequency, pointLimit])
                return rangeAnswer
            }
        }
    }

    Component {
        id: cursorComponent
        QtObject {
            property int pendingStepsCleared: 0
            function clearPendingStep() {
                ++pendingStepsCleared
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

    // A chart of full and visible bounds 0..1000 × 0..100 (or the given
    // ones), with a counting analysis state and cursor controller.
    function makeChart(bounds) {
        const b = bounds || [0, 1000, 0, 100]
        const chart = createTemporaryObject(chartComponent, testCase)
        chart.analysisController = createTemporaryObject(controllerComponent, testCase)
        chart.spectrumCursorController = createTemporaryObject(cursorComponent, testCase)
        chart.fullMinimumX = chart.minimumX = b[0]
        chart.fullMaximumX = chart.maximumX = b[1]
        chart.fullMinimumY = chart.minimumY = b[2]
        chart.fullMaximumY = chart.maximumY = b[3]
        chart.dataResolutionX = NaN
        compare(chart.plotWidth, 500)
        return chart
    }

    function centreX(chart) {
        return chart.plotLeft + chart.plotWidth / 2
    }

    function centreY(chart) {
        return chart.plotTop + chart.plotHeight / 2
    }

    function commitWheel(chart) {
        verify(chart.wheelZoomCommitTimer.running, "the commit timer is pending")
        compare(chart.wheelZoomCommitTimer.interval, 140)
        chart.wheelZoomCommitTimer.triggered()
        verify(!chart.wheelZoomCommitTimer.running)
    }

    function test_wheel_steps_data() {
        return [
            { tag: "forward notch", delta: 120, span: 800, window: [100, 900], modified: true },
            { tag: "tiny delta is one step", delta: 1, span: 800, modified: true },
            { tag: "touchpad quarter notch", delta: 30, span: 1000 * Math.pow(0.8, 0.25), modified: true },
            { tag: "limited to eight steps", delta: 2000, span: 1000 * Math.pow(0.8, 8), modified: true },
            { tag: "backward notch unzoomed", delta: -120, span: 1000, window: [0, 1000], modified: false },
        ]
    }

    function test_wheel_steps(row) {
        const chart = makeChart()
        const updated = spyOn(chart, "navigationUpdated")
        const committed = spyOn(chart, "navigationCommitted")
        verify(chart.zoomAt(centreX(chart), centreY(chart), row.delta))
        fuzzyCompare(chart.maximumX - chart.minimumX, row.span, 1e-6)
        if (row.window) {
            fuzzyCompare(chart.minimumX, row.window[0], 1e-6)
            fuzzyCompare(chart.maximumX, row.window[1], 1e-6)
            fuzzyCompare(updated.signalArguments[0][0], row.window[0], 1e-6)
            fuzzyCompare(updated.signalArguments[0][1], row.window[1], 1e-6)
        }
        compare(chart.viewportModified, row.modified)
        compare(updated.count, 1)
        compare(committed.count, 0)
        compare(chart.analysisController.rangeRequests.length, 0)
        verify(chart.navigationPreviewActive)
        compare(chart.spectrumCursorController.pendingStepsCleared, 1)
        commitWheel(chart)
        verify(!chart.navigationPreviewActive)
        compare(committed.count, 1)
        const requests = chart.analysisController.rangeRequests
        compare(requests.length, 1)
        compare(requests[0], [chart.minimumX, chart.maximumX, chart.renderPointBudget()])
        verify(chart.lastNavigationRangeRequestIssued)
    }

    function test_wheel_burst_commits_once() {
        const chart = makeChart()
        const updated = spyOn(chart, "navigationUpdated")
        const committed = spyOn(chart, "navigationCommitted")
        for (let i = 0; i < 3; ++i)
            verify(chart.zoomAt(centreX(chart), centreY(chart), 120))
        compare(updated.count, 3)
        compare(committed.count, 0)
        fuzzyCompare(chart.maximumX - chart.minimumX, 512, 1e-6)
        fuzzyCompare(chart.maximumY - chart.minimumY, 51.2, 1e-6)
        commitWheel(chart)
        compare(committed.count, 1)
        compare(chart.analysisController.rangeRequests.length, 1)
    }

    // The value under the pointer stays under it.
    function test_wheel_anchor() {
        const chart = makeChart()
        const x = chart.plotLeft + 100, y = chart.plotTop + chart.plotHeight / 4
        const valueX = chart.pixelToFrequency(x), valueY = chart.pixelToY(y)
        verify(chart.zoomAt(x, y, 240))
        fuzzyCompare(chart.pixelToFrequency(x), valueX, 1e-6)
        fuzzyCompare(chart.pixelToY(y), valueY, 1e-6)
    }

    function test_wheel_refused_data() {
        return [
            { tag: "left of the plot", dx: -1, dy: 0, delta: 120 },
            { tag: "below the plot", dx: 0, dy: 1, delta: 120, bottom: true },
            { tag: "zero delta", dx: 0, dy: 0, delta: 0 },
            { tag: "NaN delta", dx: 0, dy: 0, delta: NaN },
            { tag: "NaN position", dx: NaN, dy: 0, delta: 120 },
            { tag: "navigation off", dx: 0, dy: 0, delta: 120, disabled: true },
        ]
    }

    function test_wheel_refused(row) {
        const chart = makeChart()
        chart.navigationEnabled = !row.disabled
        const updated = spyOn(chart, "navigationUpdated")
        const x = row.dx < 0 ? chart.plotLeft - 1 : chart.plotLeft + row.dx
        const y = row.bottom ? chart.plotTop + chart.plotHeight + row.dy : chart.plotTop + row.dy
        verify(!chart.zoomAt(x, y, row.delta))
        verify(!chart.zoomXAxisAt(x, row.delta) || row.bottom, "X-only ignores Y")
        if (!row.bottom) {
            compare(updated.count, 0)
            compare([chart.minimumX, chart.maximumX, chart.minimumY, chart.maximumY], [0, 1000, 0, 100])
            verify(!chart.wheelZoomCommitTimer.running)
        }
    }

    // The plot edges count as inside.
    function test_wheel_at_plot_edges() {
        const chart = makeChart()
        verify(chart.zoomAt(chart.plotLeft, chart.plotTop, 120))
        verify(chart.zoomAt(chart.plotLeft + chart.plotWidth, chart.plotTop + chart.plotHeight, 120))
    }

    function test_minimum_span_of_two_intervals() {
        const chart = makeChart()
        chart.dataResolutionX = 1
        for (let i = 0; i < 40; ++i)
            chart.zoomAt(centreX(chart), centreY(chart), 120)
        fuzzyCompare(chart.maximumX - chart.minimumX, 2, 1e-9)
    }

    function test_zoom_x_axis_keeps_y() {
        const chart = makeChart()
        chart.wheelZoomYAxisEnabled = true
        verify(chart.zoomXAxisAt(centreX(chart), 120))
        compare([chart.minimumY, chart.maximumY], [0, 100])
        fuzzyCompare(chart.maximumX - chart.minimumX, 800, 1e-6)
        verify(chart.wheelZoomCommitTimer.running)
        // Without Y zoom the wheel leaves Y alone as well.
        chart.wheelZoomYAxisEnabled = false
        verify(chart.zoomAt(centreX(chart), centreY(chart), 120))
        compare([chart.minimumY, chart.maximumY], [0, 100])
    }

    function test_selection_data() {
        return [
            { tag: "9 × 200 zooms Y only", w: 9, h: 200, result: true, x: false, y: true },
            { tag: "200 × 9 zooms X only", w: 200, h: 9, result: true, x: true, y: false },
            { tag: "9 × 9 does nothing", w: 9, h: 9, result: false, x: false, y: false },
            { tag: "200 × 100 zooms both", w: 200, h: 100, result: true, x: true, y: true },
            { tag: "dragged backwards", w: -200, h: -40, result: true, x: true, y: true },
        ]
    }

    function test_selection(row) {
        const chart = makeChart()
        const committed = spyOn(chart, "navigationCommitted")
        const x0 = chart.plotLeft + 250, y0 = chart.plotTop + 50
        const x1 = x0 + row.w, y1 = y0 + row.h
        const expectX = [chart.pixelToFrequency(Math.min(x0, x1)), chart.pixelToFrequency(Math.max(x0, x1))]
        const expectY = [chart.pixelToY(Math.max(y0, y1)), chart.pixelToY(Math.min(y0, y1))]
        compare(chart.zoomToSelection(x0, y0, x1, y1), row.result)
        if (row.x) {
            fuzzyCompare(chart.minimumX, expectX[0], 1e-6)
            fuzzyCompare(chart.maximumX, expectX[1], 1e-6)
        } else {
            compare([chart.minimumX, chart.maximumX], [0, 1000])
        }
        if (row.y) {
            fuzzyCompare(chart.minimumY, expectY[0], 1e-6)
            fuzzyCompare(chart.maximumY, expectY[1], 1e-6)
        } else {
            compare([chart.minimumY, chart.maximumY], [0, 100])
        }
        // A rectangle zoom commits at once.
        compare(committed.count, row.result ? 1 : 0)
        compare(chart.viewportModified, row.result)
        compare(chart.analysisController.rangeRequests.length, row.result ? 1 : 0)
        verify(!chart.navigationPreviewActive)
    }

    function test_selection_refused_data() {
        return [
            { tag: "navigation off", disabled: true, args: [100, 100, 300, 300] },
            { tag: "NaN corner", args: [100, NaN, 300, 300] },
        ]
    }

    function test_selection_refused(row) {
        const chart = makeChart()
        chart.navigationEnabled = !row.disabled
        verify(!chart.zoomToSelection(row.args[0], row.args[1], row.args[2], row.args[3]))
        compare([chart.minimumX, chart.maximumX, chart.minimumY, chart.maximumY], [0, 1000, 0, 100])
    }

    function test_x_axis_selection_data() {
        return [
            { tag: "5 px refused", from: 100, to: 105, result: false },
            { tag: "6 px zooms", from: 100, to: 106, result: true, window: [200, 212] },
            { tag: "clipped to the plot", from: -100, to: 50, result: true, window: [0, 100] },
            { tag: "clipped on the right", from: 450, to: 900, result: true, window: [900, 1000] },
            { tag: "outside the plot", from: -100, to: -20, result: false },
        ]
    }

    function test_x_axis_selection(row) {
        const chart = makeChart()
        const committed = spyOn(chart, "navigationCommitted")
        compare(chart.zoomXAxisToSelection(chart.plotLeft + row.from, chart.plotLeft + row.to), row.result)
        compare(committed.count, row.result ? 1 : 0)
        if (row.window) {
            fuzzyCompare(chart.minimumX, row.window[0], 1e-6)
            fuzzyCompare(chart.maximumX, row.window[1], 1e-6)
        }
        compare([chart.minimumY, chart.maximumY], [0, 100])
    }

    function test_pan_data() {
        return [
            { tag: "unzoomed does not pan", window: null, dx: 50, dy: 0, expected: [0, 1000] },
            { tag: "50 px right", window: [100, 200], dx: 50, dy: 0, expected: [90, 190] },
            { tag: "far left stops at the end", window: [100, 200], dx: -100000, dy: 0, expected: [900, 1000] },
            { tag: "far right stops at the start", window: [100, 200], dx: 100000, dy: 0, expected: [0, 100] },
        ]
    }

    function test_pan(row) {
        const chart = makeChart()
        if (row.window)
            chart.zoomXAxisToSelection(chart.plotLeft + row.window[0] / 2, chart.plotLeft + row.window[1] / 2)
        const updated = spyOn(chart, "navigationUpdated")
        const committed = spyOn(chart, "navigationCommitted")
        chart.panByPixels(row.dx, row.dy)
        fuzzyCompare(chart.minimumX, row.expected[0], 1e-6)
        fuzzyCompare(chart.maximumX, row.expected[1], 1e-6)
        compare(updated.count, row.window ? 1 : 0)
        // The caller commits when the drag ends.
        compare(committed.count, 0)
        compare(chart.navigationPreviewActive, row.window !== null)
    }

    function test_pan_y() {
        const chart = makeChart()
        chart.zoomToSelection(chart.plotLeft, chart.plotTop + 100, chart.plotLeft + 250, chart.plotTop + 200)
        const span = chart.maximumY - chart.minimumY
        const low = chart.minimumY
        // Dragging down shows larger values.
        chart.panByPixels(0, 10)
        fuzzyCompare(chart.minimumY, low + span * 10 / chart.plotHeight, 1e-6)
        chart.panByPixels(0, 100000)
        fuzzyCompare(chart.maximumY, 100, 1e-6)
        fuzzyCompare(chart.maximumY - chart.minimumY, span, 1e-6)
        verify(chart.viewportModified)
    }

    function test_vertical_zoom_out_data() {
        return [
            { tag: "default", factor: 1, expected: [-1, 1] },
            { tag: "factor 1000", factor: 1000, expected: [-1000, 1000] },
        ]
    }

    function test_vertical_zoom_out(row) {
        const chart = makeChart([0, 1000, -1, 1])
        chart.verticalZoomOutFactor = row.factor
        compare(chart.extraYRange, 999 * (row.factor - 1) / 999)
        for (let i = 0; i < 80; ++i)
            chart.zoomAt(centreX(chart), centreY(chart), -960)
        fuzzyCompare(chart.minimumY, row.expected[0], 1e-6)
        fuzzyCompare(chart.maximumY, row.expected[1], 1e-6)
        compare([chart.minimumX, chart.maximumX], [0, 1000])
    }

    function test_follow_cursor_point_data() {
        return [
            { tag: "right of the window", x: 250, y: 50, expected: [175, 275], result: true },
            { tag: "left of the window", x: 50, y: 50, expected: [25, 125], result: true },
            { tag: "beyond the loaded data", x: 150, y: 50, direction: 1, beyond: true, expected: [125, 225],
              result: true },
            { tag: "beyond, backwards at the start", x: 150, y: 50, direction: -1, beyond: true, window: [0, 100],
              expected: [0, 100], result: false },
            { tag: "inside", x: 150, y: 50, expected: [100, 200], result: false },
            { tag: "past the end", x: 995, y: 50, expected: [900, 1000], result: true },
            { tag: "unzoomed", x: 250, y: 50, window: [0, 1000], expected: [0, 1000], result: false },
        ]
    }

    function test_follow_cursor_point(row) {
        const chart = makeChart()
        const window = row.window || [100, 200]
        chart.minimumX = window[0]
        chart.maximumX = window[1]
        chart.updateViewportState()
        const committed = spyOn(chart, "navigationCommitted")
        compare(chart.followCursorPoint(row.x, row.y, row.direction || 1, row.beyond === true), row.result)
        fuzzyCompare(chart.minimumX, row.expected[0], 1e-6)
        fuzzyCompare(chart.maximumX, row.expected[1], 1e-6)
        compare(committed.count, row.result ? 1 : 0)
        compare(chart.analysisController.rangeRequests.length, row.result ? 1 : 0)
    }

    function test_follow_cursor_point_in_y() {
        const chart = makeChart()
        chart.minimumX = 100
        chart.maximumX = 200
        chart.minimumY = 40
        chart.maximumY = 60
        chart.updateViewportState()
        verify(chart.followCursorPoint(150, 70, 1, false))
        compare([chart.minimumX, chart.maximumX], [100, 200])
        fuzzyCompare(chart.minimumY, 55, 1e-9)
        fuzzyCompare(chart.maximumY, 75, 1e-9)
        verify(chart.followCursorPoint(150, 10, 1, false))
        fuzzyCompare(chart.minimumY, 5, 1e-9)
    }

    function test_reset_zoom() {
        const chart = makeChart()
        const committed = spyOn(chart, "navigationCommitted")
        // Unzoomed, the reset still commits and asks for the full range.
        chart.resetZoom()
        compare(committed.count, 1)
        compare(chart.analysisController.rangeRequests[0].slice(0, 2), [0, 1000])
        chart.verticalZoomOutFactor = 10
        chart.zoomAt(centreX(chart), centreY(chart), -480)
        chart.zoomToSelection(chart.plotLeft + 10, chart.plotTop + 10, chart.plotLeft + 200, chart.plotTop + 200)
        verify(chart.viewportModified)
        chart.resetZoom()
        // The full Y bounds, not the navigation range; the pending wheel
        // commit is dropped.
        compare([chart.minimumX, chart.maximumX, chart.minimumY, chart.maximumY], [0, 1000, 0, 100])
        verify(!chart.viewportModified)
        verify(!chart.wheelZoomCommitTimer.running)
        compare(committed.count, 3)
        chart.zoomXAxisToSelection(chart.plotLeft + 10, chart.plotLeft + 200)
        chart.minimumY = 10
        chart.resetXZoom()
        compare([chart.minimumX, chart.maximumX, chart.minimumY], [0, 1000, 10])
        verify(chart.viewportModified)
    }

    function test_range_reload_switches() {
        const chart = makeChart()
        chart.analysisController.rangeAnswer = false
        chart.resetZoom()
        verify(!chart.lastNavigationRangeRequestIssued)
        chart.analysisController.rangeAnswer = true
        chart.spectrumRangeReloadEnabled = false
        chart.resetZoom()
        compare(chart.analysisController.rangeRequests.length, 1)
        verify(!chart.lastNavigationRangeRequestIssued)
    }

    // A layout transition previews nothing.
    function test_no_preview_during_layout_transition() {
        const chart = makeChart()
        chart.layoutTransitionActive = true
        const updated = spyOn(chart, "navigationUpdated")
        verify(chart.zoomAt(centreX(chart), centreY(chart), 120))
        compare(updated.count, 0)
        verify(!chart.navigationPreviewActive)
    }

    function test_expand_time_window() {
        const chart = makeChart([0, 10, 0, 1])
        const asked = []
        chart.expandTimeWindow = span => {
            asked.push(span)
            return 20
        }
        chart.wheelZoomYAxisEnabled = false
        verify(chart.zoomAt(centreX(chart), centreY(chart), -120))
        compare(asked, [12.5])
        compare(chart.fullMaximumX, 20)
        fuzzyCompare(chart.minimumX, 0, 1e-9)
        fuzzyCompare(chart.maximumX, 12.5, 1e-9)
        // A zoom-in never asks.
        verify(chart.zoomAt(centreX(chart), centreY(chart), 120))
        compare(asked.length, 1)
    }
}
