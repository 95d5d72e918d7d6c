import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// The trend controller over the real session, bridge, adapters and records
// controller: the results fixture's point P0, whose diagnostic script stores
// one scalar master value per result under two tags.
TestCase {
    name: "TrendControllerReal"

    RealProjectSession {
        id: realSession
    }
    KvrdAdapter {
        id: adapter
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
        kvrdAdapter: adapter
        resultAdapter: results
        model: records
        selectionController: selection
        session: realSession
    }
    TrendController {
        id: trend
        recordsModel: records
        recordsController: recordsController
        resultAdapter: results
    }
    SignalSpy {
        id: loadedSpy
        target: recordsController
        signalName: "loaded"
    }

    function init() {
        failOnWarning(/.?/)
    }

    function test_fixture_point_trends() {
        const made = realSession.openResultsFixture()
        verify(made.success, made.error)
        verify(realSession.selectNode(made.points.P0))
        recordsController.selectedTagFilters = [{ tag: "T1", fromText: "", toText: "" },
                                                { tag: "T2", fromText: "", toText: "" }]
        loadedSpy.clear()
        verify(recordsController.loadSelectedTags(realSession.bridge.node, recordsController.loadLimit))
        tryCompare(loadedSpy, "count", 1, 60000)
        compare(recordsController.errorMessage, "")
        verify(trend.pointNodeSelected)
        trend.rebuild()

        // The rows the trend draws from: results of the controller's tag.
        const tag = trend.selectedTag
        const rows = []
        for (let i = 0; i < records.count; ++i) {
            const row = records.get(i)
            if (row.diagnosticResultAvailable && (tag === "" || String(row.tag) === tag))
                rows.push(i)
        }
        verify(rows.length >= 2, "rows " + rows.length)

        // One metric per stored scalar value, each with one point per result.
        const rms = trend.metricIndexByKey("rms")
        verify(rms >= 0, JSON.stringify(trend.metrics.map(metric => metric.key)))
        for (const metric of trend.metrics)
            compare(metric.pointCount, rows.length, metric.key)
        compare(trend.statusMessage, "Точек: " + rows.length)
        compare(trend.points.map(point => point.recordIndex).sort(), rows.slice().sort())
        for (let i = 1; i < trend.points.length; ++i)
            verify(trend.points[i - 1].x <= trend.points[i].x)

        // Activating a point selects its record in both controllers.
        const point = trend.points[0]
        verify(trend.activatePoint(point))
        tryCompare(recordsController, "selectedIndex", point.recordIndex)
        tryVerify(() => selection.selectedRecord !== null && selection.selectedRecord.key === point.recordKey, 10000)
        compare(trend.selectedRecordKey, point.recordKey)
    }
}
