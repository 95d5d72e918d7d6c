import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// The spectrum chart over the real analysis controller and result adapter
// with the results fixture: the primary record's script spectrum and a second
// record added for comparison from its real comparison details are both
// drawn, the cursor reads both, and switching records away and back
// restores the comparison session.
TestCase {
    id: testCase

    name: "SpectrumChartComparisonsReal"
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

    function test_primary_and_comparison() {
        const made = realSession.openResultsFixture()
        verify(made.success, made.error)
        verify(realSession.selectNode(made.points.P0))
        const records = replyOf(recordsSpy, realSession.bridge.requestRecords(realSession.bridge.node, "T1", 10))
        verify(records.ok)
        const rows = records.data.results
        compare(rows.length, 2)

        const first = adapter.normalize(rows[0], "P0", true, false)
        controller.setRecord(first)
        verify(first.spectrumPoints.length > 1)
        controller.useEmbeddedSpectrum(first.spectrumPoints)
        const details = realSession.bridge.loadComparisonDetails(rows[1])
        verify(details.ok, JSON.stringify(details))
        const raw = details.data.results !== undefined ? details.data.results[0] : details.data
        verify(controller.addComparisonResult(raw, "P0"))

        compare(chart.comparisonSpectra.length, 1)
        compare(chart.drawableSpectrumSeriesCount, 2)
        verify(chart.comparisonModeAvailable)
        tryCompare(chart.comparisonLineModel, "count", 1, 5000)
        const comparedKey = chart.comparisonSpectra[0].key

        // The record's own series spans 0..4 Hz, the compared plot 0..40 Hz.
        chart.updateCursor(chart.frequencyToPixel(2), chart.plotTop + 10)
        verify(chart.cursorVisible)
        compare(chart.cursorX, 2)
        compare(chart.cursorSeriesReadings.map(reading => reading.key), [controller.currentRecordKey, comparedKey])
        compare(chart.cursorSeriesReadings.map(reading => reading.x), [2, 0])
        // Past the record's own data only the comparison reads.
        chart.updateCursor(chart.frequencyToPixel(20), chart.plotTop + 10)
        compare(chart.cursorSeriesReadings.map(reading => [reading.key, reading.x]), [[comparedKey, 20]])

        // Another record and back: the comparison session comes back.
        const primaryKey = controller.currentRecordKey
        controller.setRecord(adapter.normalize(rows[1], "P0", true, false))
        compare(chart.comparisonSpectra.length, 0)
        controller.setRecord(first)
        compare(controller.currentRecordKey, primaryKey)
        compare(chart.comparisonSpectra.length, 1)
        compare(chart.comparisonSpectra[0].key, comparedKey)
    }
}
