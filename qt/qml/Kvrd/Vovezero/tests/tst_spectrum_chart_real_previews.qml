import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// A spectrum chart and a signal chart bound to the real analysis state, fed
// with the real bridge's previews of a record of the results fixture as a
// host hands them on: the charts go from loading to shown, take the
// preview's range as their bounds and report their first drawn frame.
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
}
