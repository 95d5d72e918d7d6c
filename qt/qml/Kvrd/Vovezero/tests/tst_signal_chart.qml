import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The signal chart: its fixed settings, the time axis from the signal
// metadata, the throttled reload of the visible time range through the
// analysis state, and the same against the real analysis state and bridge
// over a fixture recording.
TestCase {
    id: testCase

    name: "SignalChart"
    when: windowShown
    visible: true
    width: 800
    height: 600

    Component {
        id: chartComponent
        SignalChart {
            width: 598
            height: 400
        }
    }

    // The analysis state with its range calls counted and answered as set.
    Component {
        id: controllerComponent
        AnalysisController {
            property var rangeCalls: []
            property bool requestAnswer: true
            property bool restoreAnswer: false

            function requestSignalRange(minimumTime, maximumTime, pointLimit) {
                rangeCalls.push(["request", minimumTime, maximumTime, pointLimit])
                return requestAnswer
            }
            function restoreCachedSignalRange(minimumTime, maximumTime, pointLimit) {
                rangeCalls.push(["restore", minimumTime, maximumTime, pointLimit])
                return restoreAnswer
            }
            function requests() {
                return rangeCalls.filter(call => call[0] === "request")
            }
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function series(count, step) {
        const points = []
        for (let i = 0; i < count; ++i)
            points.push({ x: i * step, y: Math.sin(i / 10) })
        return points
    }

    // A chart over 10 s of samples at 1 kHz.
    function makeChart() {
        const controller = createTemporaryObject(controllerComponent, testCase)
        controller.selectedRecord = { recordKey: "r1" }
        controller.signalMetadata = { duration: 10, sampleRate: 1000, totalSamples: 10000 }
        const chart = createTemporaryObject(chartComponent, testCase, { analysisController: controller })
        chart.points = series(1001, 0.01)
        compare(chart.fullMaximumX, 10)
        return chart
    }

    function centre(chart) {
        return [chart.plotLeft + chart.plotWidth / 2, chart.plotTop + chart.plotHeight / 2]
    }

    function test_fixed_settings() {
        const chart = createTemporaryObject(chartComponent, testCase)
        const style = Theme.forDensity(chart.densityMode)
        compare(chart.previewKind, "signal")
        compare(chart.title, "Временной сигнал")
        compare(chart.xAxisTitle, "Время")
        compare(chart.yAxisTitle, "Амплитуда")
        compare([chart.cursorXLabel, chart.cursorYLabel, chart.cursorXUnit], ["Время", "Значение", "с"])
        verify(chart.cursorEnabled && chart.showCursorRms && chart.markersEnabled)
        verify(!chart.wheelZoomYAxisEnabled && !chart.cachedNavigationEnabled && !chart.spectrumRangeReloadEnabled)
        verify(!chart.spectrumLegendEnabled && !chart.comparisonSpectraEnabled && !chart.harmonicMarkersEnabled)
        verify(!chart.showExceedanceIndicators && chart.retainPlotWhileLoading && chart.preserveViewportOnPointsChanged)
        compare(chart.renderPointBudget(), 2048)
        compare(chart.color, style.panelColor)
        compare(chart.border.width, style.borderWidth)
        compare(chart.border.color, style.borderColor)
        compare(chart.loadingMessage, "Загрузка временного сигнала…")
        // Without an analysis state there are no band markers.
        compare(chart.signalMarkerController, null)
        compare(chart.markerController, null)
        compare(chart.bandModel, null)
        compare(chart.previewMetadata, null)
        verify(isNaN(chart.previewDuration))
    }

    function test_time_axis_data() {
        return [
            { tag: "duration", metadata: { duration: 4, sampleRate: 1000, totalSamples: 100 }, duration: 4,
              resolution: 0.001 },
            { tag: "samples over rate", metadata: { duration: 0, sampleRate: 8000, totalSamples: 48000 }, duration: 6,
              resolution: 1 / 8000 },
            { tag: "nothing usable", metadata: { duration: "x", sampleRate: 0, totalSamples: 10 }, duration: NaN,
              resolution: NaN },
            { tag: "no metadata", metadata: null, duration: NaN, resolution: NaN },
        ]
    }

    function test_time_axis(row) {
        const controller = createTemporaryObject(controllerComponent, testCase)
        controller.signalMetadata = row.metadata
        const chart = createTemporaryObject(chartComponent, testCase, { analysisController: controller })
        if (isNaN(row.duration)) {
            verify(isNaN(chart.previewDuration))
            verify(isNaN(chart.configuredDataMinimumX) && isNaN(chart.configuredDataMaximumX))
        } else {
            compare(chart.previewDuration, row.duration)
            compare([chart.configuredDataMinimumX, chart.configuredDataMaximumX], [0, row.duration])
            // The axis spans the record, whatever part of it is loaded.
            chart.points = series(11, 0.1)
            compare([chart.fullMinimumX, chart.fullMaximumX], [0, row.duration])
        }
        if (isNaN(row.resolution))
            verify(isNaN(chart.dataResolutionX))
        else
            fuzzyCompare(chart.dataResolutionX, row.resolution, 1e-12)
    }

    // A wheel burst starts the throttle once: one request when it fires.
    function test_burst_gives_one_request() {
        const chart = makeChart()
        const controller = chart.analysisController
        const c = centre(chart)
        for (let i = 0; i < 4; ++i)
            verify(chart.zoomAt(c[0], c[1], 120))
        verify(chart.rangeRefreshPending)
        verify(chart.rangeRefreshTimer.running)
        compare(chart.rangeRefreshTimer.interval, 60)
        compare(controller.rangeCalls.length, 0)
        chart.rangeRefreshTimer.triggered()
        compare(controller.requests().length, 1)
        const request = controller.requests()[0]
        fuzzyCompare(request[1], chart.minimumX, 1e-9)
        compare(request[3], 2048)
        verify(!chart.rangeRefreshPending)
        verify(chart.lastNavigationRangeRequestIssued)
        // The commit requests the settled window at once.
        chart.rangeRefreshTimer.stop()
        chart.wheelZoomCommitTimer.triggered()
        compare(controller.requests().length, 2)
        verify(!chart.rangeRefreshTimer.running)
    }

    function test_commit_during_a_load_data() {
        return [
            { tag: "cached range", restore: true, owed: false },
            { tag: "owed", restore: false, owed: true },
        ]
    }

    function test_commit_during_a_load(row) {
        const chart = makeChart()
        const controller = chart.analysisController
        controller.restoreAnswer = row.restore
        controller.signalLoading = true
        chart.zoomToSelection(chart.plotLeft + 10, chart.plotTop + 10, chart.plotLeft + 200, chart.plotTop + 12)
        compare(controller.rangeCalls.map(call => call[0]), ["restore"])
        compare(chart.rangeRefreshPending, row.owed)
        controller.signalLoading = false
        compare(chart.rangeRefreshTimer.running, row.owed)
        if (row.owed) {
            chart.rangeRefreshTimer.triggered()
            compare(controller.requests().length, 1)
            verify(!chart.rangeRefreshPending)
        }
    }

    function test_blocked_charts_request_nothing_data() {
        return [
            { tag: "hidden", hide: true },
            { tag: "layout transition", transition: true },
        ]
    }

    function test_blocked_charts_request_nothing(row) {
        const chart = makeChart()
        const controller = chart.analysisController
        chart.zoomXAxisToSelection(chart.plotLeft + 10, chart.plotLeft + 200)
        const before = controller.rangeCalls.length
        if (row.hide)
            chart.visible = false
        if (row.transition)
            chart.layoutTransitionActive = true
        chart.resetZoom()
        chart.refreshVisibleRange()
        compare(controller.rangeCalls.length, before)
        verify(chart.rangeRefreshPending, "still owed")
    }

    function test_record_change_drops_the_owed_reload() {
        const chart = makeChart()
        const controller = chart.analysisController
        controller.signalLoading = true
        chart.zoomToSelection(chart.plotLeft + 10, chart.plotTop + 10, chart.plotLeft + 200, chart.plotTop + 12)
        verify(chart.rangeRefreshPending)
        controller.selectedRecord = { recordKey: "r2" }
        verify(!chart.rangeRefreshPending)
        controller.signalLoading = false
        verify(!chart.rangeRefreshTimer.running)
        compare(controller.requests().length, 0)
    }

    function test_without_an_analysis_state() {
        const chart = createTemporaryObject(chartComponent, testCase)
        chart.points = series(101, 0.1)
        const c = centre(chart)
        verify(chart.zoomAt(c[0], c[1], 120))
        chart.wheelZoomCommitTimer.triggered()
        chart.refreshVisibleRange()
        verify(!chart.lastNavigationRangeRequestIssued)
        verify(chart.viewportModified)
    }

    // ---- the real analysis state and bridge ----

    RealProjectSession {
        id: realSession
    }

    FakeResultAdapter {
        id: adapter
    }

    SignalSpy {
        id: recordsSpy
        target: realSession.bridge
        signalName: "recordsReady"
    }

    SignalSpy {
        id: signalSpy
        target: realSession.bridge
        signalName: "signalPreviewReady"
    }

    Component {
        id: realControllerComponent
        AnalysisController {
            resultAdapter: adapter
        }
    }

    Component {
        id: realChartComponent
        SignalChart {
            width: 598
            height: 400
        }
    }

    function replyOf(spy, id) {
        tryVerify(() => Array.from({ length: spy.count }, (_, i) => spy.signalArguments[i][0]).indexOf(id) >= 0,
                  30000)
        for (let i = 0; i < spy.count; ++i) {
            if (spy.signalArguments[i][0] === id)
                return spy.signalArguments[i][1]
        }
        return null
    }

    function pointsOf(reply) {
        return reply.data.points.map(point => ({ x: point.time, y: point.value }))
    }

    function test_real_zoom_requests_the_sample_range() {
        const made = realSession.openResultsFixture()
        verify(made.success, made.error)
        verify(realSession.selectNode(made.points.P0))
        const records = replyOf(recordsSpy, realSession.bridge.requestRecords(realSession.bridge.node, "T1", 10))
        verify(records.ok)
        const row = records.data.results[0]
        const controller = createTemporaryObject(realControllerComponent, testCase)
        const chart = createTemporaryObject(realChartComponent, testCase, { analysisController: controller })
        // A budget below the recording's length, so that the overview is
        // decimated and a zoom needs finer samples.
        chart.fixedRenderedPointBudget = 512
        chart.points = Qt.binding(() => controller.signalPoints)
        // The host turns range requests into bridge previews.
        const asked = []
        controller.signalRangeRequested.connect((startSample, sampleCount, pointLimit) => {
            asked.push(realSession.bridge.requestSignalPreview(row, {
                channel: 0, startSample: startSample, sampleCount: sampleCount, maxPoints: pointLimit }))
        })
        controller.setRecord(adapter.normalize(row, "P0", true, false))
        controller.beginPreviewLoading()
        const overview = replyOf(signalSpy, realSession.bridge.requestSignalPreview(row, {
            channel: 0, maxPoints: 512 }))
        verify(overview.ok, JSON.stringify(overview))
        controller.applySignalPreview(pointsOf(overview), overview.data)
        tryCompare(chart, "renderReady", true)
        const total = Number(overview.data.totalSamples), rate = Number(overview.data.sampleRate)
        verify(total > 512 && overview.data.points.length <= 512, "a decimated overview: " + total)
        const overviewPoints = chart.points

        // Zoom into the middle tenth: one request for that sample range.
        chart.zoomXAxisToSelection(chart.plotLeft + chart.plotWidth * 0.45, chart.plotLeft + chart.plotWidth * 0.55)
        compare(asked.length, 1)
        verify(chart.lastNavigationRangeRequestIssued)
        const zoomed = replyOf(signalSpy, asked[0])
        verify(zoomed.ok, JSON.stringify(zoomed))
        compare(zoomed.data.startSample, Math.floor(chart.minimumX * rate))
        compare(zoomed.data.sampleCount, Math.ceil(chart.maximumX * rate) - Math.floor(chart.minimumX * rate))
        controller.applySignalPreview(pointsOf(zoomed), zoomed.data)
        verify(chart.points !== overviewPoints)
        compare(chart.renderer.signalLine.points.length, zoomed.data.points.length)
        verify(chart.points[0].x >= chart.minimumX - 2 / rate)
        // Zooming back out shows the cached overview without a request.
        chart.resetZoom()
        compare(asked.length, 1)
        verify(!chart.lastNavigationRangeRequestIssued)
        verify(chart.points === overviewPoints)
    }
}
