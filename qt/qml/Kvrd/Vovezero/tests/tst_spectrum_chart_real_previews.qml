import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// A spectrum chart and a signal chart bound to the real analysis state, fed
// with the real bridge's previews of a record of the results fixture as a
// host hands them on: the charts go from loading to shown, take the
// preview's range as their bounds and report their first drawn frame. A
// cursor step past the loaded points goes the whole road: the analysis
// state's range request, the adapter's preview of that range and the step
// resumed on its points.
TestCase {
    id: testCase

    name: "SpectrumChartRealPreviews"
    when: windowShown
    visible: true
    width: 800
    height: 700

    RealProjectSession {
        id: realSession
    }

    FakeResultAdapter {
        id: adapter
    }

    AnalysisController {
        id: controller
        resultAdapter: adapter
    }

    SpectrumChart {
        id: spectrumChart
        width: 600
        height: 300
        analysisController: controller
        points: controller.spectrumPoints
    }

    SpectrumChart {
        id: signalChart
        y: 320
        width: 600
        height: 300
        previewKind: "signal"
        comparisonSpectraEnabled: false
        cachedNavigationEnabled: false
        xAxisTitle: "Время, с"
        analysisController: controller
        points: controller.signalPoints
    }

    Component {
        id: analysisComponent
        AnalysisController {
            resultAdapter: adapter
        }
    }

    Component {
        id: chartComponent
        SpectrumChart {
            width: 600
            height: 300
            points: analysisController ? analysisController.spectrumPoints : []
        }
    }

    Component {
        id: previewAdapterComponent
        KvrdAdapter {}
    }

    property real now: 1000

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
    SignalSpy {
        id: spectrumSpy
        target: realSession.bridge
        signalName: "spectrumPreviewReady"
    }

    function init() {
        failOnWarning(/.?/)
    }

    function replyOf(spy, id) {
        tryVerify(() => {
            for (let i = 0; i < spy.count; ++i) {
                if (spy.signalArguments[i][0] === id)
                    return true
            }
            return false
        }, 30000)
        for (let i = 0; i < spy.count; ++i) {
            if (spy.signalArguments[i][0] === id)
                return spy.signalArguments[i][1]
        }
        return null
    }

    function test_charts_over_real_previews() {
        compare(spectrumChart.previewPanelState, "empty")
        compare(spectrumChart.emptyDataMessage, "Запись не выбрана")
        const made = realSession.openResultsFixture()
        verify(made.success, made.error)
        verify(realSession.selectNode(made.points.P0))
        const records = replyOf(recordsSpy, realSession.bridge.requestRecords(realSession.bridge.node, "T1", 10))
        verify(records.ok)
        const row = records.data.results[0]
        controller.setRecord(adapter.normalize(row, "P0", true, false))
        controller.beginPreviewLoading()
        compare(spectrumChart.previewPanelState, "loading")
        compare(signalChart.previewPanelState, "loading")
        compare(signalChart.loadingMessage, "Загрузка временного сигнала…")

        const spectrumId = realSession.bridge.requestSpectrumPreview(row, {
            channel: 0, maxPoints: controller.spectrumPointBudget })
        const spectrum = replyOf(spectrumSpy, spectrumId)
        verify(spectrum.ok, JSON.stringify(spectrum))
        const frequencies = spectrum.data.frequencies
        controller.applySpectrumPreview(frequencies.map((f, i) => ({ x: f, y: spectrum.data.amplitudes[i] })),
                                        spectrum.data)
        compare(spectrumChart.points.length, frequencies.length)
        tryCompare(spectrumChart, "renderReady", true)
        compare(spectrumChart.previewPanelState, "hidden")
        compare(spectrumChart.minimumX, Math.min(...frequencies))
        compare(spectrumChart.maximumX, Math.max(...frequencies))
        compare(spectrumChart.fullMaximumX, spectrumChart.maximumX)
        verify(spectrumChart.maximumY > spectrumChart.minimumY)
        verify(spectrumChart.pointsSorted)
        compare(spectrumChart.dataResolutionX, spectrum.data.frequencyResolution > 0
                ? spectrum.data.frequencyResolution : (frequencies[frequencies.length - 1] - frequencies[0])
                                                      / (frequencies.length - 1))
        // The signal is still loading.
        compare(signalChart.previewPanelState, "loading")

        const signalId = realSession.bridge.requestSignalPreview(row, {
            channel: 0, maxPoints: controller.signalPointBudget })
        const signal = replyOf(signalSpy, signalId)
        verify(signal.ok, JSON.stringify(signal))
        controller.applySignalPreview(signal.data.points.map(point => ({ x: point.time, y: point.value })),
                                      signal.data)
        tryCompare(signalChart, "renderReady", true)
        compare(signalChart.previewPanelState, "hidden")
        const times = signal.data.points.map(point => point.time)
        compare(signalChart.minimumX, Math.min(...times))
        compare(signalChart.maximumX, Math.max(...times))
        compare(signalChart.renderer.signalLine.points.length, times.length)
        compare(controller.statusMessage, "Спектр и временной сигнал загружены")
    }

    // A host of the analysis state, as the record spectrum window is: each
    // range request becomes the adapter's preview of that range, and the
    // answer goes back to the analysis state.
    function previewHost(analysis, row) {
        const host = { adapter: createTemporaryObject(previewAdapterComponent, testCase,
                                                      { bridge: realSession.bridge }),
                       requests: [], pending: null }
        host.load = (minimum, maximum, limit) => {
            host.requests.push([minimum, maximum])
            host.pending = host.adapter.requestSpectrumPreview(row, limit, maximum, minimum)
            verify(host.pending !== null, host.adapter.errorMessage)
        }
        analysis.spectrumRangeRequested.connect(host.load)
        host.adapter.spectrumPreviewLoaded.connect((id, source, points, metadata) => {
            if (id !== host.pending)
                return
            host.pending = null
            analysis.applySpectrumPreview(points, metadata)
        })
        return host
    }

    function test_step_beyond_loaded_points() {
        const made = realSession.openResultsFixture()
        verify(made.success, made.error)
        verify(realSession.selectNode(made.points.P0))
        const records = replyOf(recordsSpy, realSession.bridge.requestRecords(realSession.bridge.node, "T1", 10))
        verify(records.ok)
        const row = records.data.results[0]
        const analysis = createTemporaryObject(analysisComponent, testCase)
        // The record's range reaches past the points loaded first.
        analysis.setRecord(Object.assign(adapter.normalize(row, "P0", true, false),
                                         { spectrumMinimumFrequency: 0, spectrumMaximumFrequency: 500 }))
        const chart = createTemporaryObject(chartComponent, testCase, { analysisController: analysis })
        chart.spectrumCursorController.clock = () => testCase.now
        const host = previewHost(analysis, row)
        host.load(0, 100, analysis.spectrumPointBudget)
        tryVerify(() => host.pending === null && chart.chartPoints.length > 10, 30000)
        const loaded = chart.chartPoints
        const last = loaded[loaded.length - 1].x
        verify(last > 90 && last <= 100, last)
        compare(chart.fullMaximumX, 500)

        // Zoomed to the end of the loaded points, the cursor on the last one.
        chart.minimumX = 50
        chart.maximumX = 100
        chart.viewportModified = true
        chart.updateCursor(chart.frequencyToPixel(last), chart.plotTop + chart.plotHeight / 2)
        compare(chart.cursorX, last)
        const controller = chart.spectrumCursorController
        host.requests = []
        chart.stepCursor(1)
        verify(controller.pendingStepActive)
        compare(host.requests.length, 1)
        verify(host.requests[0][1] > last, JSON.stringify(host.requests))
        // A second press within the block asks for nothing.
        now += 1999
        chart.stepCursor(1)
        compare(host.requests.length, 1)

        tryVerify(() => host.pending === null, 30000)
        verify(chart.chartPoints !== loaded)
        const next = chart.chartPoints.find(point => point.x > last)
        verify(next !== undefined)
        compare(chart.cursorVisible, true)
        compare(chart.cursorX, next.x)
        verify(chart.cursorText.indexOf(chart.formatFrequency(next.x)) >= 0, chart.cursorText)
        verify(chart.cursorX >= chart.minimumX && chart.cursorX <= chart.maximumX)
        verify(!controller.pendingStepActive)
        realSession.closeProject()
    }
}
