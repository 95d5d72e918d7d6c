import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// Records dragged from the records panel onto a spectrum chart beside it,
// over the real session, records controller and analysis controller with
// the results fixture: the primary spectrum is a record of point P1, the
// panel lists the two records of P0, and a Shift range of both is dragged
// by the mouse and released on the plot. Without a host handler the pressed
// record becomes a comparison spectrum; with a comparison pane's handler
// both records do; the hosted legend lists them, and a release outside the
// plot adds nothing.
TestCase {
    id: testCase

    name: "RecordsDragToChartReal"
    when: windowShown
    visible: true
    width: 1100
    height: 700

    RealProjectSession {
        id: realSession
    }
    KvrdAdapter {
        id: kvrdAdapter
        bridge: realSession.bridge
    }
    MasterValuesAdapter {
        id: masterValues
    }
    ResultAdapter {
        id: results
        masterValuesAdapter: masterValues
    }
    RecordsModel {
        id: records
    }
    SelectionController {
        id: selection
    }
    RecordsController {
        id: recordsController
        kvrdAdapter: kvrdAdapter
        resultAdapter: results
        model: records
        selectionController: selection
        session: realSession
    }
    AnalysisController {
        id: analysis
        resultAdapter: results
        markerStore: realSession
    }
    RecordsBrowserView {
        id: view
        width: 420
        height: 680
        session: realSession
        recordsController: recordsController
        recordsModel: records
        analysisController: analysis
    }
    SpectrumChart {
        id: chart
        x: 440
        y: 10
        width: 640
        height: 420
        previewKind: "spectrum"
        previewStateEnabled: false
        analysisController: analysis
        points: analysis.spectrumPoints
    }

    SignalSpy {
        id: loadedSpy
        target: recordsController
        signalName: "loaded"
    }
    SignalSpy {
        id: bridgeRecordsSpy
        target: realSession.bridge
        signalName: "recordsReady"
    }
    SignalSpy {
        id: requestedSpy
        target: analysis
        signalName: "comparisonSpectrumRequested"
    }

    function init() {
        // The offscreen platform cannot raise the drag preview window.
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support raise\(\)$)/)
    }

    function cleanup() {
        chart.comparisonDropHandler = null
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

    function rowAt(index) {
        const list = findChild(view, "recordsList")
        list.positionViewAtIndex(index, ListView.Contain)
        list.forceLayout()
        return list.itemAtIndex(index)
    }

    // The fixture, the primary record of P1 and the panel over P0's records.
    function prepare() {
        const made = realSession.openResultsFixture()
        verify(made.success, made.error)
        verify(realSession.selectNode(made.points.P1))
        const primaryRows = replyOf(bridgeRecordsSpy, realSession.bridge.requestRecords(realSession.bridge.node, "T1", 10))
        verify(primaryRows.ok)
        const primary = results.normalize(primaryRows.data.results[0], "P1", true, false)
        analysis.setRecord(primary)
        analysis.useEmbeddedSpectrum(primary.spectrumPoints)
        verify(chart.pointCount > 1)

        verify(realSession.selectNode(made.points.P0))
        loadedSpy.clear()
        verify(recordsController.load(realSession.bridge.node, "", "", "T1", 5000, false))
        tryCompare(loadedSpy, "count", 1, 60000)
        compare(records.count, 2)
        verify(recordsController.select(0))
        verify(recordsController.selectWithModifiers(1, Qt.ShiftModifier))
        compare(recordsController.selectedIndices, [0, 1])
    }

    // Presses the first row, moves past the drag threshold and then over
    // the chart's plot, and releases there.
    function dragFirstRowOntoPlot() {
        const row = rowAt(0)
        verify(row)
        const y = row.height / 2
        const step = Qt.styleHints.startDragDistance + 2
        mousePress(row, 60, y)
        mouseMove(row, 60 + step, y + step, -1, Qt.LeftButton)
        mouseMove(row, 60 + 2 * step, y + 2 * step, -1, Qt.LeftButton)
        verify(analysis.comparisonDragActive, "the drag began")
        compare(analysis.pendingComparisonResults.length, 2, "the range is carried")
        const target = chart.mapToItem(row, chart.plotLeft + chart.plotWidth / 2, chart.plotTop + chart.plotHeight / 2)
        for (let i = 1; i <= 4; ++i)
            mouseMove(row, 60 + (target.x - 60) * i / 4, y + (target.y - y) * i / 4, -1, Qt.LeftButton)
        mouseRelease(row, target.x, target.y)
    }

    function comparedKeys() {
        return analysis.comparisonSpectra.map(entry => String(entry.key))
    }

    function settleLegend() {
        const legend = chart.spectrumLegend
        const timers = ["seriesRefreshTimer", "seriesGeometryTimer", "seriesCardsTimer"].map(name => findChild(legend, name))
        wait(0)
        tryVerify(() => timers.every(t => !t.running), 5000, "legend laid out")
    }

    function test_drag_data() {
        return [
            { tag: "pressed record without a handler", pane: false, added: 1 },
            { tag: "the range through a comparison pane", pane: true, added: 2 }
        ]
    }

    function test_drag(data) {
        prepare()
        let handed = []
        if (data.pane) {
            // The comparison pane adds every handed record through the controller.
            chart.comparisonDropHandler = list => {
                handed = list
                return list.map(item => analysis.addComparisonResult(item.rawResult, item.pointName))
                           .every(added => added === true)
            }
        }
        requestedSpy.clear()
        dragFirstRowOntoPlot()
        verify(!analysis.comparisonDragActive)
        compare(handed.length, data.pane ? 2 : 0)
        // The listed records carry their stored spectra: no preview is asked for.
        compare(requestedSpy.count, 0)
        compare(analysis.comparisonSpectra.length, data.added, analysis.statusMessage)
        const keys = comparedKeys()
        verify(keys.indexOf(analysis.currentRecordKey) < 0)
        compare(new Set(keys).size, data.added)
        compare(analysis.pendingComparisonResult, null, "the pressed record is taken")
        if (data.pane)
            compare(analysis.pendingComparisonResults.length, 0, "the handed range is cleared")
        compare(chart.comparisonSpectra.length, data.added)
        compare(chart.drawableSpectrumSeriesCount, 1 + data.added)

        // The chart's legend lists the primary and the dropped records.
        const legend = chart.spectrumLegend
        verify(legend.visible)
        compare(legend.seriesCount, 1 + data.added)
        settleLegend()
        const listed = legend.pendingSeriesItems.map(item => item.key)
        for (const key of keys)
            verify(listed.indexOf(key) >= 0, key)

        // A release over the records panel itself adds nothing more.
        const row = rowAt(1)
        const y = row.height / 2
        const step = Qt.styleHints.startDragDistance + 2
        mousePress(row, 60, y)
        mouseMove(row, 60 + step, y + step, -1, Qt.LeftButton)
        mouseMove(row, 60 + 2 * step, y + 2 * step, -1, Qt.LeftButton)
        mouseRelease(row, 60 + 2 * step, y + 2 * step)
        compare(analysis.comparisonSpectra.length, data.added)
        compare(analysis.statusMessage, "Запись отпущена вне области спектра")
    }
}
