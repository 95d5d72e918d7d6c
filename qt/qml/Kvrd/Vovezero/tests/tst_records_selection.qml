import QtQuick
import QtTest
import Kvrd.Vovezero
import "support"
import "support/record_rows.js" as Rows

// The selection side of the records controller: the current record and the
// Shift range, the deferred details read with its stale replies, the record
// cache, previous/next and the contents of a records drag.
TestCase {
    name: "RecordsSelection"

    Component {
        id: adapterComponent
        KvrdAdapter {}
    }
    Component {
        id: resultAdapterComponent
        FakeResultAdapter {}
    }
    Component {
        id: modelComponent
        RecordsModel {}
    }
    Component {
        id: selectionComponent
        SelectionController {}
    }
    Component {
        id: controllerComponent
        RecordsController {}
    }
    Component {
        id: nodeComponent
        FakeTreeNode {}
    }
    Component {
        id: fakeControllerComponent
        FakeRecordsController {}
    }
    Component {
        id: plainComponent
        QtObject {}
    }

    SignalSpy {
        id: loadedSpy
        signalName: "loaded"
    }
    SignalSpy {
        id: failedSpy
        signalName: "loadFailed"
    }
    SignalSpy {
        id: recordSpy
        signalName: "recordSelected"
    }

    property var adapter: null
    property var results: null
    property var records: null
    property var selection: null
    property var controller: null
    property var point: null

    function init() {
        failOnWarning(/.*/)
        kvrd.reset()
        adapter = createTemporaryObject(adapterComponent, this)
        results = createTemporaryObject(resultAdapterComponent, this)
        records = createTemporaryObject(modelComponent, this)
        selection = createTemporaryObject(selectionComponent, this)
        controller = createTemporaryObject(controllerComponent, this, {
            kvrdAdapter: adapter, resultAdapter: results, model: records, selectionController: selection
        })
        const objectNode = createTemporaryObject(nodeComponent, this, { name: "Насос", uuid: "{o1}" })
        point = createTemporaryObject(nodeComponent, this, { name: "Точка 1", uuid: "{p1}", parent: objectNode })
        objectNode.children = [point]
        loadedSpy.clear()
        loadedSpy.target = controller
        failedSpy.clear()
        failedSpy.target = controller
        recordSpy.clear()
        recordSpy.target = selection
    }

    // Loads `count` rows of tag "A", newest first (record UUIDs r0, r1, ...),
    // each with `extra` fields, and waits for the list.
    function loadRows(count, extra) {
        const rows = Rows.series("r", "A", count, new Date(2024, 4, 1, 12, 0, 0), extra)
        kvrd.answers.replies.requestRecords = Rows.reply(rows, ["A"])
        verify(controller.load(point, "", "", "A", 5000, false))
        tryCompare(loadedSpy, "count", loadedSpy.count + 1, 5000)
        compare(records.count, count)
        return rows
    }

    // The full row of a deferred one, as the details read returns it.
    function fullRow(raw) {
        const row = Rows.assign(Rows.assign({}, raw), { detailsDeferred: false, resultJSON: { full: raw.recordUUID } })
        return row
    }

    function answerDetailsWithFullRows() {
        kvrd.answers.replies.requestRecordDetails = reference => Rows.details(fullRow(reference))
        kvrd.answers.replies.loadRecordDetails = reference => Rows.details(fullRow(reference))
        kvrd.answers.replies.loadComparisonDetails = reference => Rows.details(fullRow(reference))
    }

    function test_shift_range_without_anchor() {
        loadRows(6)
        controller.selectedIndex = -1
        compare(controller.selectionAnchor, -1)
        selection.clearRecord()
        recordSpy.clear()

        verify(controller.selectWithModifiers(2, Qt.ShiftModifier))
        compare(controller.selectedIndices, [2])
        compare(controller.selectedIndex, -1)
        verify(controller.selectWithModifiers(4, Qt.ShiftModifier | Qt.ControlModifier))
        compare(controller.selectedIndices, [2, 3, 4])
        compare(controller.selectionAnchor, 2)
        compare(controller.selectionCursor, 4)
        verify(controller.selectWithModifiers(0, Qt.ShiftModifier))
        compare(controller.selectedIndices, [0, 1, 2])
        compare(recordSpy.count, 0)
        verify(!controller.selectWithModifiers(6, Qt.ShiftModifier))
        verify(!controller.selectWithModifiers(-1, Qt.ShiftModifier))
    }

    function test_shift_range_from_the_current_record() {
        loadRows(6)
        verify(controller.select(3))
        const current = selection.selectedRecord
        recordSpy.clear()
        verify(controller.selectWithModifiers(1, Qt.ShiftModifier))
        compare(controller.selectedIndices, [1, 2, 3])
        compare(controller.selectedIndex, 3)
        compare(selection.selectedRecord, current)
        compare(recordSpy.count, 0)

        // Control acts as a plain click.
        verify(controller.selectWithModifiers(5, Qt.ControlModifier))
        compare(controller.selectedIndex, 5)
        compare(controller.selectedIndices, [5])
        compare(selection.selectedRecordIndex, 5)

        // Every reload clears the range before the row is selected again.
        verify(controller.selectWithModifiers(2, Qt.ShiftModifier))
        compare(controller.selectedIndices, [2, 3, 4, 5])
        verify(controller.reload())
        tryCompare(loadedSpy, "count", 2, 5000)
        compare(controller.selectedIndices, [5])
        compare(controller.selectionAnchor, 5)
    }

    function test_deferred_row_selects_through_the_details_read() {
        answerDetailsWithFullRows()
        kvrd.answers.held.requestRecordDetails = true
        const rows = loadRows(3, { detailsDeferred: true })
        // The first row is selected by the load and waits for its details.
        compare(controller.detailsLoading, true)
        compare(controller.statusMessage, "Загрузка выбранной записи…")
        compare(selection.hasRecord, false)
        compare(kvrd.answers.requestsOf("requestRecordDetails").length, 1)

        kvrd.answers.answerAll("requestRecordDetails")
        tryCompare(controller, "detailsLoading", false)
        compare(selection.selectedRecordIndex, 0)
        compare(selection.selectedRecord.rawResult.resultJSON, { full: "r0" })
        compare(adapter.currentLastResult.resultJSON, { full: "r0" })
        compare(controller.statusMessage, "Загружено записей: 3")
        compare(controller.normalizedCacheOrder.length, 1)

        // Selected again, the cached record needs no read.
        verify(controller.select(1))
        kvrd.answers.answerAll("requestRecordDetails")
        tryCompare(controller, "detailsLoading", false)
        verify(controller.select(0))
        compare(controller.detailsLoading, false)
        compare(kvrd.answers.requestsOf("requestRecordDetails").length, 2)
        compare(selection.selectedRecord.rawResult.recordUUID, rows[0].recordUUID)
    }

    function test_details_failures_data() {
        return [
            { tag: "error reply", reply: () => ({ ok: false, errorCode: "gone", errorMessage: "Результат больше не найден." }),
              text: "Не удалось загрузить запись: Результат больше не найден." },
            { tag: "other row", reply: reference => Rows.details(Rows.assign(fullRow(reference), { resultID: 999 })),
              text: "Запись больше недоступна. Обновите список записей." },
            { tag: "other tag", reply: reference => Rows.details(Rows.assign(fullRow(reference), { tag: "B" })),
              text: "Запись больше недоступна. Обновите список записей." },
            { tag: "two rows", reply: reference => ({ ok: true, data: { results: [fullRow(reference), fullRow(reference)] } }),
              text: "Запись больше недоступна. Обновите список записей." },
            { tag: "no rows", reply: () => ({ ok: true, data: { results: [] } }),
              text: "Запись больше недоступна. Обновите список записей." }
        ]
    }

    function test_details_failures(data) {
        kvrd.answers.replies.requestRecordDetails = data.reply
        loadRows(2, { detailsDeferred: true })
        tryCompare(controller, "detailsLoading", false)
        compare(controller.errorMessage, data.text)
        compare(controller.statusMessage, data.text)
        compare(failedSpy.count, 1)
        compare(failedSpy.signalArguments[0][0], data.text)
        // The row stays selected without a current record.
        compare(controller.selectedIndex, 0)
        compare(selection.hasRecord, false)
        compare(controller.normalizedCacheOrder, [])
    }

    function test_stale_details_replies_are_ignored() {
        answerDetailsWithFullRows()
        kvrd.answers.held.requestRecordDetails = true
        loadRows(3, { detailsDeferred: true })
        const first = kvrd.answers.lastRequest("requestRecordDetails").requestId

        // Another row was selected meanwhile.
        verify(controller.select(2))
        const second = kvrd.answers.lastRequest("requestRecordDetails").requestId
        kvrd.answers.answer(first)
        wait(20)
        compare(selection.hasRecord, false)
        compare(controller.detailsLoading, true)
        kvrd.answers.answer(second)
        tryCompare(selection, "selectedRecordIndex", 2)

        // A reload started after the request: the revision moved on.
        verify(controller.select(1))
        const third = kvrd.answers.lastRequest("requestRecordDetails").requestId
        kvrd.answers.held.requestRecords = true
        verify(controller.reload())
        kvrd.answers.answer(third)
        wait(20)
        compare(recordSpy.signalArguments.filter(args => args[1] === 1).length, 0)

        // The same reply twice counts once.
        kvrd.answers.held.requestRecords = false
        kvrd.answers.answer(kvrd.answers.lastRequest("requestRecords").requestId)
        tryVerify(() => controller.pendingDetailSelection !== null)
        const fourth = kvrd.answers.lastRequest("requestRecordDetails").requestId
        recordSpy.clear()
        kvrd.answers.answer(fourth)
        kvrd.answers.answer(fourth)
        tryCompare(recordSpy, "count", 1)
        wait(20)
        compare(recordSpy.count, 1)
    }

    function test_details_read_that_cannot_start() {
        answerDetailsWithFullRows()
        loadRows(2)
        // A bridge that hands out no request id.
        const bridge = Qt.createQmlObject("import QtQml; QtObject { function requestRecordDetails(r) { return '' } }",
                                          this)
        const deferred = Rows.result("d", 50, "A", "2024-05-01T12:00:00", { detailsDeferred: true })
        controller.rawResults = controller.rawResults.concat([deferred])
        records.append({ key: "d", pointName: "Точка 1", sourceResultIndex: controller.rawResults.length - 1 })
        adapter.bridge = bridge
        failedSpy.clear()
        verify(!controller.select(2))
        compare(controller.pendingDetailSelection, null)
        compare(controller.errorMessage, "Запись больше недоступна. Обновите список записей.")
        compare(failedSpy.count, 1)
        bridge.destroy()
    }

    function test_record_at_reads_synchronously_and_caches() {
        answerDetailsWithFullRows()
        kvrd.answers.held.requestRecordDetails = true
        loadRows(3, { detailsDeferred: true })
        const record = controller.recordAt(2)
        compare(record.rawResult.resultJSON, { full: "r2" })
        compare(kvrd.answers.callsOf("loadRecordDetails").length, 1)
        compare(controller.recordAt(2), record)
        compare(kvrd.answers.callsOf("loadRecordDetails").length, 1)
        compare(controller.recordAt(3), null)
        compare(controller.recordAt(-1), null)

        kvrd.answers.replies.loadRecordDetails = () => ({ ok: false, errorMessage: "нет базы" })
        compare(controller.recordAt(1), null)
        compare(controller.errorMessage, "Не удалось загрузить запись: нет базы")
    }

    function test_cache_keeps_eight_records_least_recently_used_first() {
        loadRows(10)
        for (let i = 0; i < 8; ++i)
            verify(controller.recordAt(i) !== null)
        compare(controller.normalizedCacheOrder.length, 8)
        // Using the oldest entry makes the second one the least recently used.
        const firstKey = records.get(0).key
        verify(controller.cachedRecord(firstKey) !== undefined)
        verify(controller.recordAt(8) !== null)
        compare(controller.normalizedCacheOrder.length, 8)
        verify(controller.cachedRecord(records.get(1).key) === undefined)
        verify(controller.cachedRecord(firstKey) !== undefined)
        // Eight records of 4096 bytes are far below the budget.
        compare(controller.normalizedCacheBytes, 8 * 4096)
    }

    function test_cache_costs_and_budget() {
        const heavy = { rawResult: { resultLength: 1000, debugLength: 24 } }
        controller.normalizedCacheBudget = 20000
        controller.cacheRecord("a", heavy)
        compare(controller.normalizedCacheCosts["a"], 8192)
        controller.cacheRecord("a", { rawResult: {} })
        compare(controller.normalizedCacheBytes, 8192)
        controller.cacheRecord("b", heavy)
        controller.cacheRecord("c", heavy)
        // The budget evicts the least recently used entry.
        compare(controller.normalizedCacheOrder, ["b", "c"])
        compare(controller.normalizedCacheBytes, 16384)
        // A record above the budget is never cached.
        controller.cacheRecord("huge", { rawResult: { resultLength: 3000 } })
        compare(controller.normalizedCacheOrder, ["b", "c"])
        compare(controller.cachedRecord("huge"), undefined)
        controller.cacheRecord("small", { rawResult: null })
        compare(controller.normalizedCacheCosts["small"], 4096)
        controller.clearNormalizedCache()
        compare(controller.normalizedCacheOrder, [])
        compare(controller.normalizedCacheBytes, 0)
        compare(controller.cachedRecord("b"), undefined)
    }

    function test_previous_and_next_wrap() {
        verify(!controller.next())
        verify(!controller.previous())
        loadRows(3)
        compare(controller.selectedIndex, 0)
        verify(controller.previous())
        compare(controller.selectedIndex, 2)
        verify(controller.next())
        compare(controller.selectedIndex, 0)
        verify(controller.next())
        compare(controller.selectedIndex, 1)
        controller.selectedIndex = -1
        verify(controller.previous())
        compare(controller.selectedIndex, 2)
        controller.selectedIndex = -1
        verify(controller.next())
        compare(controller.selectedIndex, 0)
    }

    function test_drag_contents() {
        answerDetailsWithFullRows()
        loadRows(5, { detailsDeferred: true })
        tryCompare(controller, "detailsLoading", false)
        verify(controller.select(1))
        tryCompare(controller, "detailsLoading", false)
        verify(controller.selectWithModifiers(3, Qt.ShiftModifier))

        const outside = controller.dragRecords(4)
        compare(outside.length, 1)
        compare(outside[0].rawResult.resultJSON, { full: "r4" })
        compare(outside[0].pointName, "Точка 1")

        const inside = controller.dragRecords(2)
        compare(inside.map(item => item.rawResult.recordUUID), ["r1", "r2", "r3"])
        verify(inside.every(item => item.rawResult.detailsDeferred === false))
        compare(kvrd.answers.callsOf("loadComparisonDetails").length, 4)

        // One unreadable row cancels the whole drag.
        kvrd.answers.replies.loadComparisonDetails = reference => reference.recordUUID === "r2"
            ? { ok: false, errorMessage: "файл занят" } : Rows.details(fullRow(reference))
        compare(controller.dragRecords(3), [])
        compare(controller.errorMessage, "Не удалось загрузить спектр для сравнения: файл занят")
        compare(controller.statusMessage, controller.errorMessage)
        kvrd.answers.replies.loadComparisonDetails = reference => Rows.details(Rows.assign(fullRow(reference),
                                                                                          { pointUUID: "{x}" }))
        compare(controller.dragRecords(4), [])
        compare(controller.errorMessage, "Спектр для сравнения больше недоступен.")
        compare(controller.dragRecords(7), [])
    }

    // The toolbar tests' stand-in keeps to this controller's members and kinds.
    function test_fake_records_controller_keeps_to_the_controller() {
        const fake = createTemporaryObject(fakeControllerComponent, this)
        const base = Object.keys(createTemporaryObject(plainComponent, this))
        const members = Object.keys(fake).filter(name => base.indexOf(name) < 0 && fake.fakeOnly.indexOf(name) < 0
                                                 && name !== "fakeOnly" && !name.endsWith("Changed")
                                                 && fake.fakeOnly.indexOf(name.replace(/Changed$/, "")) < 0)
        verify(members.indexOf("load") >= 0, JSON.stringify(members))
        for (const name of members) {
            verify(name in controller, name)
            compare(typeof controller[name], typeof fake[name], name)
        }
    }

    function test_raw_result_for_summary() {
        const rows = loadRows(2)
        compare(controller.rawResultAt(1).recordUUID, rows[1].recordUUID)
        compare(controller.rawResultAt(2), null)
        const own = { id: "own" }
        compare(controller.rawResultForSummary({ sourceResultIndex: 1.7 }).recordUUID, rows[1].recordUUID)
        compare(controller.rawResultForSummary({ sourceResultIndex: 5, rawResult: own }), own)
        compare(controller.rawResultForSummary({ sourceResultIndex: "0", rawResult: own }), own)
        compare(controller.rawResultForSummary({ sourceResultIndex: NaN }), null)
        compare(controller.rawResultForSummary(null), null)
    }
}
