import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// The result adapter over the rows of the real session's bridge on the results
// fixture: result rows and raw recording snapshots of a records read, the
// compact details with their lazy plot descriptors, and a loaded stored plot.
TestCase {
    name: "ResultAdapterReal"

    RealProjectSession {
        id: realSession
    }

    MasterValuesAdapter {
        id: masterValues
    }

    ResultAdapter {
        id: adapter
        masterValuesAdapter: masterValues
    }

    SignalSpy {
        id: recordsSpy
        target: realSession.bridge
        signalName: "recordsReady"
    }

    SignalSpy {
        id: warnings
        target: adapter
        signalName: "parsingWarning"
    }

    function init() {
        failOnWarning(/.?/)
    }

    // The reply of one request, waiting for it.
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

    function recordsOf(tag) {
        const id = realSession.bridge.requestRecords(realSession.bridge.node, tag, 10)
        verify(id !== "")
        const reply = replyOf(recordsSpy, id)
        verify(reply.ok, JSON.stringify(reply))
        return reply.data.results
    }

    function keysByRecord(rows) {
        const keys = {}
        for (const row of rows)
            keys[row.recordUUID] = adapter.normalizeSummary(row, "P0").key
        return keys
    }

    function test_real_rows() {
        const made = realSession.openResultsFixture()
        verify(made.success, made.error)
        verify(realSession.selectNode(made.points.P0))

        const rows = recordsOf("T1")
        compare(rows.length, 2)
        for (const row of rows) {
            const summary = adapter.normalizeSummary(row, "P0")
            const record = adapter.normalize(row, "P0", true, false)
            compare(adapter.errorMessage, "")
            compare(summary.key, record.key)
            compare([summary.pointName, summary.tag, summary.recordUuid, summary.recordTime],
                    ["P0", "T1", row.recordUUID, row.recordDate])
            verify(/^P0-[12]\.wav$/.test(summary.recordFileName), summary.recordFileName)
            compare([summary.recordDuration, summary.channelCount, summary.channelNames], [2, 2, "ch0, ch1"])
            compare([summary.recordAvailable, summary.diagnosticResultAvailable], [true, true])
            compare([summary.stateKnown, summary.hasExceedance], [false, false])
            compare(record.rmsValue, row.resultJSON.rms)
            compare(record.spectrumPoints.map(p => p.y), [0.1, 0.4, 1.5, 0.4, 0.1])
            compare([record.hasSpectrum, record.hasSignal], [true, false])
            compare(record.spectrumExceedanceThreshold, 10)
            verify(made.records.P0.indexOf(record.recordUuid) >= 0)
        }

        // A tag without results: the point's recordings as raw snapshots.
        const raws = recordsOf("none")
        compare(raws.length, 2)
        for (const raw of raws) {
            verify(raw.rawRecord)
            const summary = adapter.normalizeSummary(raw, "P0")
            const record = adapter.normalize(raw, "P0", true, false)
            compare(adapter.errorMessage, "")
            compare([summary.diagnosticResultAvailable, summary.recordAvailable, summary.tag],
                    [false, true, "-"])
            verify(summary.key.startsWith("P0\u001f"))
            compare(record.scalarValues, [])
            verify(isNaN(record.rmsValue))
            compare(record.hasSpectrum, false)
        }

        // Keys survive a second read, which delivers new row objects.
        const again = recordsOf("T1")
        verify(again[0] !== rows[0])
        compare(keysByRecord(again), keysByRecord(rows))
        compare(warnings.count, 0)
    }

    function test_real_details_and_plot() {
        const made = realSession.openResultsFixture()
        verify(made.success, made.error)
        verify(realSession.selectNode(made.points.P1))
        const row = recordsOf("T2")[0]
        const key = adapter.normalizeSummary(row, "P1").key

        const details = realSession.bridge.loadRecordDetails(row)
        verify(details.ok, JSON.stringify(details))
        const detail = details.data.results[0]
        compare(adapter.plotDescriptors(detail), [{ lazy: true, plotIndex: 0, title: "Spectrum", xAxisTitle: "Hz",
                                                    yAxisTitle: "", seriesCount: 1 }])
        compare(adapter.normalizeSummary(detail, "P1").key, key)
        const detailed = adapter.normalize(detail, "P1", true, false)
        compare(detailed.key, key)
        compare(detailed.plotTitle, undefined, "a lazy plot has no points to show")
        compare(detailed.spectrumPoints.length, 5)

        const reply = realSession.bridge.loadPlotDetails(row, 0)
        verify(reply.ok, JSON.stringify(reply))
        const plot = reply.data.plot
        // The loaded plot in place of its lazy descriptor.
        const loaded = {}
        for (const name of Object.keys(detail)) {
            if (name !== "plotDescriptors")
                loaded[name] = detail[name]
        }
        loaded.debugJSON = { plots: [plot], specs: plot._vovezeroSpecs }
        compare(adapter.normalizeSummary(loaded, "P1").key, key)
        const record = adapter.normalize(loaded, "P1", true, false)
        compare(record.key, key)
        compare(record.plotTitle, "Spectrum")
        compare([record.plotXAxis, record.plotSeriesIndex, record.plotAxisIndex], ["Hz", 0, 0])
        compare(record.spectrumPoints, [{ x: 0, y: 0.1 }, { x: 10, y: 0.4 }, { x: 20, y: 1.5 }, { x: 30, y: 0.4 },
                                        { x: 40, y: 0.1 }])
        compare(record.markerStorageKey, "plot\u001f" + key + ":plot:Spectrum:series:0")
        compare(record.legacyMarkerStorageKey, "record\u001f" + row.recordUUID)
        const prepared = adapter.extractAllPlots(loaded)
        compare(prepared.length, 1)
        compare(prepared[0].series[0].name, "ch0")
        compare(adapter.errorMessage, "")
        compare(warnings.count, 0)
    }
}
