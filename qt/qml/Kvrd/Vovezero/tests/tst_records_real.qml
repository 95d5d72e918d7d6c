import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// The records controller over the real session, bridge and adapters: the
// results fixture with 300 further result rows over its two tags and 20
// recordings without results at P0. Counts, the merge of recordings with
// their results, the order and a deferred details read are checked against
// the rows written to the database; recordings that get a result under one
// tag leave the list although the other tag's read still returns them.
TestCase {
    name: "RecordsReal"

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
        id: controller
        kvrdAdapter: adapter
        resultAdapter: results
        model: records
        selectionController: selection
        session: realSession
    }
    SignalSpy {
        id: loadedSpy
        target: controller
        signalName: "loaded"
    }

    function init() {
        failOnWarning(/.?/)
    }

    function uuid(n) {
        const digits = String(n)
        return "{00000000-0000-4000-8000-" + "000000000000".slice(digits.length) + digits + "}"
    }

    function isoText(date) {
        const pad = n => (n < 10 ? "0" : "") + n
        return date.getFullYear() + "-" + pad(date.getMonth() + 1) + "-" + pad(date.getDate()) + "T"
            + pad(date.getHours()) + ":" + pad(date.getMinutes()) + ":" + pad(date.getSeconds())
    }

    function test_fixture_with_added_rows() {
        const made = realSession.openResultsFixture()
        verify(made.success, made.error)
        const pointUuid = made.points.P0
        verify(realSession.selectNode(pointUuid))

        // 300 results newer than the fixture's, alternating between the tags.
        const newest = new Date(Date.now() + 86400000)
        newest.setMilliseconds(0)
        const added = []
        for (let i = 0; i < 300; ++i) {
            added.push({ objectUUID: made.objectUuid, pointUUID: pointUuid, recordUUID: uuid(i + 1),
                         tag: i % 2 === 0 ? "T1" : "T2", resultJSON: JSON.stringify({ rms: i }),
                         recordDate: isoText(new Date(newest.getTime() - i * 60000)) })
        }
        compare(realSession.insertPointResults(added), 300)

        const files = []
        for (let i = 0; i < 20; ++i) {
            const path = realSession.fixtureFolder + "/plain-" + i + ".wav"
            verify(TestFiles.writeSineRecording(path, 1, 1000, 0.1, [30 + i]))
            files.push(TestFiles.url(path))
        }
        const imported = realSession.importRecordFiles(pointUuid, files, true, {})
        verify(imported.success, imported.error)
        compare(imported.count, 20)

        controller.selectedTagFilters = [{ tag: "T1", fromText: "", toText: "" },
                                         { tag: "T2", fromText: "", toText: "" }]
        // Opening the fixture cleared the controller through projectAboutToChange.
        compare(controller.statusMessage, "Фильтры и результаты сброшены")
        loadedSpy.clear()
        verify(controller.loadSelectedTags(realSession.bridge.node, controller.loadLimit))
        tryCompare(loadedSpy, "count", 1, 60000)
        compare(controller.errorMessage, "")

        // The fixture's two recordings with results under both tags, the added
        // rows, and only the recordings without a result as plain rows.
        const fixtureRecords = made.records.P0
        compare(fixtureRecords.length, 2)
        const expectedResults = 300 + fixtureRecords.length * 2
        compare(records.count, expectedResults + 20)
        compare(records.totalSourceCount, records.count)
        compare(controller.loadedResultTags.slice().sort(), ["T1", "T2"])

        const resultUuids = Object.create(null)
        let lastResultTime = Infinity
        let lastPlainTime = Infinity
        for (let i = 0; i < records.count; ++i) {
            const row = records.get(i)
            if (i < expectedResults) {
                verify(row.diagnosticResultAvailable, "row " + i)
                verify(row.recordTimeValid, "row " + i)
                verify(row.recordTimestamp <= lastResultTime, "order at row " + i)
                lastResultTime = row.recordTimestamp
                resultUuids[row.recordUuid] = true
            } else {
                verify(!row.diagnosticResultAvailable, "row " + i)
                verify(resultUuids[row.recordUuid] !== true, "plain row " + i + " beside its result")
                verify(row.recordTimestamp <= lastPlainTime, "order at row " + i)
                lastPlainTime = row.recordTimestamp
            }
        }
        for (const record of fixtureRecords)
            verify(resultUuids[record] === true, record)

        // The newest added row comes first and is read in full on selection.
        compare(records.get(0).recordUuid, uuid(1))
        compare(records.get(0).tag, "T1")
        verify(controller.rawResultAt(0).detailsDeferred === true)
        tryCompare(controller, "detailsLoading", false, 30000)
        verify(selection.hasRecord, controller.statusMessage)
        compare(selection.selectedRecordIndex, 0)
        const full = selection.selectedRecord.rawResult
        compare(full.recordUUID, uuid(1))
        compare(full.detailsDeferred === true, false)
        const stored = typeof full.resultJSON === "string" ? JSON.parse(full.resultJSON) : full.resultJSON
        compare(stored.rms, 0)
        compare(controller.statusMessage, "Загружено записей: " + records.count)

        // Dragging the second row reads its details synchronously.
        const dragged = controller.dragRecords(1)
        compare(dragged.length, 1)
        compare(dragged[0].rawResult.recordUUID, uuid(2))
        const second = dragged[0].rawResult
        compare((typeof second.resultJSON === "string" ? JSON.parse(second.resultJSON) : second.resultJSON).rms, 1)

        // Five of the plain recordings get a result under T2 only: the read of
        // T1 still returns them as recordings, and the merge drops those.
        const later = []
        for (let i = expectedResults; i < expectedResults + 5; ++i) {
            const raw = controller.rawResultAt(i)
            later.push({ objectUUID: raw.objectUUID, pointUUID: raw.pointUUID, recordUUID: raw.recordUUID,
                         tag: "T2", resultJSON: "{}", recordDate: raw.recordDate })
        }
        compare(realSession.insertPointResults(later), 5)
        verify(controller.reload())
        tryCompare(loadedSpy, "count", 2, 60000)
        compare(records.count, expectedResults + 20)
        const laterUuids = later.map(row => row.recordUUID)
        let plain = 0
        for (let i = 0; i < records.count; ++i) {
            const raw = controller.rawResultAt(i)
            if (records.get(i).diagnosticResultAvailable !== true) {
                ++plain
                verify(laterUuids.indexOf(raw.recordUUID) < 0, "plain row " + i + " beside its T2 result")
            }
        }
        compare(plain, 15)
        for (const uuid of laterUuids)
            compare(controller.rawResults.filter(raw => raw.recordUUID === uuid).map(raw => raw.tag), ["T2"])
    }

    // A recording imported after the fixture's, and so the newest: under a
    // tag it follows the rows with a result (those come first) and leads the
    // plain recordings; without a tag, where every row is a recording, it
    // leads the list. Its time is that of the import.
    function test_imported_recording_takes_its_place_by_time() {
        const made = realSession.openResultsFixture()
        verify(made.success, made.error)
        const pointUuid = made.points.P0
        verify(realSession.selectNode(pointUuid))
        // Whole seconds apart from the fixture's recordings.
        wait(1100)
        const path = realSession.fixtureFolder + "/imported-newest.wav"
        verify(TestFiles.writeSineRecording(path, 1, 1000, 0.1, [40]))
        const started = Date.now()
        const imported = realSession.importRecordFiles(pointUuid, [TestFiles.url(path)], true, {})
        verify(imported.success, imported.error)

        const load = tags => {
            controller.selectedTagFilters = tags.map(tag => ({ tag: tag, fromText: "", toText: "" }))
            controller.resultTag = tags.length > 0 ? tags[0] : ""
            loadedSpy.clear()
            verify(controller.loadSelectedTags(realSession.bridge.node, controller.loadLimit))
            tryCompare(loadedSpy, "count", 1, 60000)
            compare(controller.errorMessage, "")
            const rows = []
            for (let i = 0; i < records.count; ++i)
                rows.push(records.get(i))
            return rows
        }
        const position = rows => rows.findIndex(row => row.recordFileName === "imported-newest.wav")

        let rows = load(["T1"])
        const results = rows.filter(row => row.diagnosticResultAvailable).length
        compare(results, made.records.P0.length)
        compare(position(rows), results, rows.map(row => row.recordFileName + " " + row.recordTime).join("; "))
        const own = rows[position(rows)]
        verify(own.recordTimeValid)
        verify(Math.abs(own.recordTimestamp - started) < 5000, own.recordTime)
        verify(rows.slice(0, results).every(row => row.recordTimestamp < own.recordTimestamp))

        rows = load([])
        compare(position(rows), 0, rows.map(row => row.recordFileName + " " + row.recordTime).join("; "))
    }
}
