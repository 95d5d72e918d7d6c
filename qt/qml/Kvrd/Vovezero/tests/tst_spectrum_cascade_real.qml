import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// The cascade display hosted by the real spectrum chart over the real
// analysis controller, result adapter and session with the results fixture:
// a record's spectrum and a compared record's make two planes in rank order,
// and a zoom window kept by the chart comes back in a new cascade after
// leaving and re-entering the mode.
TestCase {
    id: testCase

    name: "SpectrumCascadeReal"
    when: windowShown
    visible: true
    width: 800
    height: 600

    RealProjectSession {
        id: realSession
    }

    ResultAdapter {
        id: adapter
        masterValuesAdapter: masterValues
    }

    MasterValuesAdapter {
        id: masterValues
    }

    AnalysisController {
        id: controller
        resultAdapter: adapter
        markerStore: realSession
    }

    SpectrumChart {
        id: chart
        width: 598
        height: 400
        analysisController: controller
        points: controller.spectrumPoints
    }

    SignalSpy {
        id: recordsSpy
        target: realSession.bridge
        signalName: "recordsReady"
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

    function test_two_records_and_the_kept_window() {
        const made = realSession.openResultsFixture()
        verify(made.success, made.error)
        verify(realSession.selectNode(made.points.P0))
        const records = replyOf(recordsSpy, realSession.bridge.requestRecords(realSession.bridge.node, "T1", 10))
        verify(records.ok)
        const rows = records.data.results
        compare(rows.length, 2)
        const first = adapter.normalize(rows[0], "P0", true, false)
        controller.setRecord(first)
        controller.useEmbeddedSpectrum(first.spectrumPoints)
        const details = realSession.bridge.loadComparisonDetails(rows[1])
        verify(details.ok, JSON.stringify(details))
        const raw = details.data.results !== undefined ? details.data.results[0] : details.data
        verify(controller.addComparisonResult(raw, "P0"))
        const comparedKey = chart.comparisonSpectra[0].key

        chart.comparisonMode = "isometry"
        verify(chart.cascadeVisible)
        let cascade = chart.cascadeLoader.item
        verify(cascade && cascade.objectName === "spectrumCascade")
        tryVerify(() => cascade.series.length === 2 && cascade.drawingSeries.length === 2, 5000)
        const keys = cascade.series.map(entry => entry.key)
        compare(keys.slice().sort(), ["comparison:" + comparedKey, "primary:" + controller.currentRecordKey].sort())
        const ranks = keys.map(key => controller.comparisonOrderRank(key.slice(key.indexOf(":") + 1)))
        verify(ranks[0] <= ranks[1], JSON.stringify(ranks))
        compare(cascade.selectedKey, "primary:" + controller.currentRecordKey)

        // A wheel notch over the middle of the front plane zooms; the chart keeps the window.
        const base = cascade.canvas.position(cascade.viewMinimumFrequency, cascade.viewMinimumAmplitude, 0)
        cascade.zoomAt(base.x + cascade.canvas.graphWidth / 2, 0, 120, 0)
        const kept = chart.cascadeViewport
        verify(kept !== null)
        fuzzyCompare(kept.x1 - kept.x0, 0.8 * (cascade.maximumFrequency - cascade.minimumFrequency), 1e-6)

        chart.comparisonMode = "overlay"
        compare(chart.cascadeLoader.item, null)
        chart.comparisonMode = "isometry"
        cascade = chart.cascadeLoader.item
        verify(cascade)
        tryVerify(() => cascade.dataRebuildCount > 0, 5000)
        compare(cascade.viewMinimumFrequency, kept.x0)
        compare(cascade.viewMaximumFrequency, kept.x1)
        compare(cascade.viewMinimumAmplitude, kept.y0)
        compare(cascade.viewMaximumAmplitude, kept.y1)
    }
}
