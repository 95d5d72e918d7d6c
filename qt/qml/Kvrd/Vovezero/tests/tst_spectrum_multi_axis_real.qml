import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// The multi-axis display hosted by the real spectrum chart over the real
// analysis controller, result adapter and session with the results fixture:
// a record's spectrum and two compared records' make three lanes in the
// controller's comparison order, and a right click on a lane header asks the
// chart's host for that series' window.
TestCase {
    id: testCase

    name: "SpectrumMultiAxisReal"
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
        id: windowSpy
        target: chart
        signalName: "spectrumSeriesWindowRequested"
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

    function compared(made, point) {
        verify(realSession.selectNode(made.points[point]))
        const records = replyOf(recordsSpy, realSession.bridge.requestRecords(realSession.bridge.node, "T1", 10))
        verify(records.ok)
        return records.data.results
    }

    function addCompared(row, point) {
        const details = realSession.bridge.loadComparisonDetails(row)
        verify(details.ok, JSON.stringify(details))
        const raw = details.data.results !== undefined ? details.data.results[0] : details.data
        verify(controller.addComparisonResult(raw, point))
    }

    function laneHeader(display, index) {
        const list = display.laneList
        list.forceLayout()
        for (let i = 0; i < list.contentItem.children.length; ++i) {
            const row = list.contentItem.children[i]
            if (row.objectName === "multiAxisLane" && row.index === index && row.visible)
                return row.header
        }
        return null
    }

    function test_three_lanes_and_a_series_window() {
        const made = realSession.openResultsFixture()
        verify(made.success, made.error)
        const rows = compared(made, "P0")
        compare(rows.length, 2)
        const first = adapter.normalize(rows[0], "P0", true, false)
        controller.setRecord(first)
        controller.useEmbeddedSpectrum(first.spectrumPoints)
        addCompared(rows[1], "P0")
        addCompared(compared(made, "P1")[0], "P1")
        compare(chart.comparisonSpectra.length, 2)
        const keys = chart.comparisonSpectra.map(entry => String(entry.key))
        // The second compared record first.
        controller.comparisonOrder = [keys[1], keys[0]]

        chart.comparisonMode = "multiAxis"
        verify(chart.multiAxisVisible)
        const display = chart.multiAxisLoader.item
        verify(display && display.objectName === "spectrumMultiAxis")
        tryVerify(() => display.lanes.length === 3, 5000)
        compare(display.lanes.map(lane => lane.key),
                ["primary:" + controller.currentRecordKey, "comparison:" + keys[1], "comparison:" + keys[0]])
        compare(display.lanes.map(lane => lane.sourceIndex), [-1, 1, 0])
        verify(display.lanes.every(lane => lane.fullMaximumY > lane.fullMinimumY && lane.renderIndices.length > 1))
        compare(display.lanes[0].label, controller.recordDisplayLabel(controller.selectedRecord))

        const header = laneHeader(display, 1)
        verify(header)
        mouseClick(header, 5, 5, Qt.RightButton)
        compare(windowSpy.count, 1)
        compare(windowSpy.signalArguments[0][0], 1)

        // Leaving the mode destroys the display.
        chart.comparisonMode = "overlay"
        compare(chart.multiAxisLoader.item, null)
    }
}
