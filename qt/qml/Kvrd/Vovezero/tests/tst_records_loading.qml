import QtQuick
import QtTest
import Kvrd.Vovezero
import "support"
import "support/record_rows.js" as Rows

// Loading the records of a route node: the tag reads with their own periods,
// the merge of results and plain recordings, the summary batches, the statuses
// and errors, and the replies that arrive late, twice or for an older load.
// Runs with TZ=Europe/Berlin; the record times are local.
TestCase {
    name: "RecordsLoading"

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

    SignalSpy {
        id: loadedSpy
        signalName: "loaded"
    }
    SignalSpy {
        id: failedSpy
        signalName: "loadFailed"
    }

    property var adapter: null
    property var results: null
    property var records: null
    property var selection: null
    property var controller: null
    property var objectNode: null
    property var point: null
    property var otherPoint: null

    function init() {
        failOnWarning(/.*/)
        kvrd.reset()
        adapter = createTemporaryObject(adapterComponent, this)
        results = createTemporaryObject(resultAdapterComponent, this)
        records = createTemporaryObject(modelComponent, this)
        selection = createTemporaryObject(selectionComponent, this)
        controller = createTemporaryObject(controllerComponent, this, {
            kvrdAdapter: adapter, resultAdapter: results, model: records, selectionController: selection,
            session: projectSession, performanceTimingEnabled: false
        })
        objectNode = createTemporaryObject(nodeComponent, this, { name: "Насос", uuid: "{o1}" })
        point = createTemporaryObject(nodeComponent, this, { name: "Точка 1", uuid: "{p1}", parent: objectNode })
        otherPoint = createTemporaryObject(nodeComponent, this, { name: "Точка 2", uuid: "{p2}", parent: objectNode })
        objectNode.children = [point, otherPoint]
        loadedSpy.clear()
        loadedSpy.target = controller
        failedSpy.clear()
        failedSpy.target = controller
    }

    // Replies per tag: the newest `count` rows of `byTag[tag]`, as the read does.
    function answerByTag(byTag) {
        kvrd.answers.replies.requestRecords = (node, tag, count) => {
            const rows = byTag[tag] === undefined ? [] : byTag[tag]
            return Rows.reply(rows.slice(0, count), Object.keys(byTag))
        }
    }

    function waitLoaded(count) {
        tryCompare(loadedSpy, "count", count === undefined ? 1 : count, 60000)
    }

    function modelKeys() {
        const keys = []
        for (let i = 0; i < records.count; ++i)
            keys.push(records.get(i).key)
        return keys
    }

    function modelRecords() {
        const uuids = []
        for (let i = 0; i < records.count; ++i)
            uuids.push(records.get(i).recordUuid + "/" + records.get(i).tag)
        return uuids
    }

    function recordsRequests() {
        return kvrd.answers.requestsOf("requestRecords").map(entry => entry.args[1])
    }

    function test_model_replace_and_lookup() {
        records.replace([{ key: "a", n: 1 }, { key: "7", n: 2 }, { key: "a", n: 3 }], 10)
        compare(records.count, 3)
        compare(records.totalSourceCount, 10)
        compare(records.indexByKey("a"), 0)
        compare(records.indexByKey(7), 1)
        compare(records.indexByKey("b"), -1)
        compare(records.indexByKey(null), -1)
        compare(records.indexByKey(undefined), -1)
        records.replace([{ key: "x" }])
        compare(records.totalSourceCount, 1)
        records.replace(null)
        compare(records.count, 0)
        compare(records.totalSourceCount, 0)
        records.replace([{ key: "x" }], 4)
        records.reset()
        compare(records.count, 0)
        compare(records.totalSourceCount, 0)
    }

    function test_missing_components_data() {
        return [{ tag: "adapter", name: "kvrdAdapter" }, { tag: "result adapter", name: "resultAdapter" },
                { tag: "model", name: "model" }]
    }

    function test_missing_components(data) {
        controller[data.name] = null
        verify(!controller.load(point, "", "", "A", 10, false))
        compare(controller.errorMessage, "Компоненты загрузки записей не подключены")
        compare(controller.statusMessage, controller.errorMessage)
        compare(failedSpy.count, 1)
        compare(failedSpy.signalArguments[0][0], "Компоненты загрузки записей не подключены")
        compare(kvrd.answers.requestsOf("requestRecords").length, 0)
    }

    function test_no_node_empties_the_list() {
        records.replace([{ key: "old" }])
        controller.rawResults = [Rows.result("r1", 1, "A", "2024-05-01T10:00:00")]
        verify(!controller.load(null, "", "", "A", 10, false))
        compare(controller.errorMessage, "Выберите узел или точку маршрута")
        compare(records.count, 0)
        compare(controller.rawResults, [])
        compare(controller.loading, false)
        compare(failedSpy.count, 1)
    }

    function test_bad_periods_data() {
        return [
            { tag: "unreadable start", from: "1 мая", to: "", error: "Неверная начальная дата" },
            { tag: "start in the future", from: "01.01.2999", to: "", error: "Неверная начальная дата" },
            { tag: "impossible end", from: "", to: "31.04.2024", error: "Неверная конечная дата" },
            { tag: "start after end", from: "02.05.2024", to: "2024-05-01", error: "Начальная дата позже конечной" }
        ]
    }

    function test_bad_periods(data) {
        verify(!controller.load(point, data.from, data.to, "A", 10, false))
        compare(controller.errorMessage, data.error)
        compare(failedSpy.count, 1)
        compare(kvrd.answers.requestsOf("requestRecords").length, 0)
        compare(controller.loading, false)

        // A group's period is not checked: its read ends with the point prompt.
        failedSpy.clear()
        verify(controller.load(objectNode, data.from, data.to, "A", 10, false))
        compare(controller.errorMessage, "")
        waitLoaded()
        compare(Array.from(loadedSpy.signalArguments[0]), [0, 0])
        compare(controller.statusMessage, "Точка маршрута не выбрана")
        compare(controller.loading, false)
        compare(failedSpy.count, 0)
    }

    function test_two_tags_each_filtered_by_its_own_periods() {
        answerByTag({
            A: [Rows.result("a3", 3, "A", "2024-05-03T10:00:00"), Rows.result("a2", 2, "A", "2024-05-02T00:00:00"),
                Rows.result("a1", 1, "A", "2024-05-01T23:59:59")],
            B: [Rows.result("b3", 13, "B", "2024-05-03T10:00:00"), Rows.result("b1", 11, "B", "2024-05-01T10:00:00")]
        })
        controller.selectedTagFilters = [{ tag: "A", fromText: "01.05.2024", toText: "01.05.2024" },
                                         { tag: "B", fromText: "02.05.2024", toText: "" },
                                         { tag: "A", fromText: "03.05.2024", toText: "03.05.2024" }]
        verify(controller.loadSelectedTags(point, 5000))
        waitLoaded()
        compare(recordsRequests(), ["A", "B"])
        compare(modelRecords(), ["a3/A", "b3/B", "a1/A"])
        compare(controller.statusMessage, "Загружено записей: 3 · выбранных тегов: 2")
        compare(controller.loadedResultTags, ["A", "B"])
        compare(controller.availableTags, ["A", "B"])
        compare(controller.selectedIndex, 0)
        compare(selection.selectedRecordIndex, 0)
        compare(records.totalSourceCount, 3)

        // A further tag in append mode reads only that tag, with the current
        // period texts, and keeps the other rows where they are.
        answerByTag({
            C: [Rows.result("c2", 22, "C", "2024-05-04T10:00:00"), Rows.result("c1", 21, "C", "2024-04-01T10:00:00")]
        })
        controller.dateFrom = "01.05.2024"
        verify(controller.load(null, undefined, undefined, "C", 5000, true))
        waitLoaded(2)
        compare(recordsRequests(), ["A", "B", "C"])
        compare(controller.rawResults.map(raw => raw.recordUUID), ["a3", "a1", "b3", "c2"])
        compare(modelRecords(), ["c2/C", "a3/A", "b3/B", "a1/A"])
        compare(controller.statusMessage, "Загружено записей: 4 · выбранных тегов: 3 · добавлено: 1")
        compare(controller.selectedResultTags, ["A", "B", "C"])
    }

    // With timing on, the merge and the end of the build each log their
    // stage and the milliseconds since the load started, separated by blanks
    // as the route's lines are.
    function test_timing_lines() {
        verify(testTools.expectMessage("info", "^\\[records\\] query ms= \\d+$"))
        verify(testTools.expectMessage("info", "^\\[records\\] complete ms= \\d+$"))
        controller.performanceTimingEnabled = true
        answerByTag({ A: [Rows.result("r1", 1, "A", "2024-05-01T10:00:00")] })
        verify(controller.load(point, "", "", "A", 5000, false))
        waitLoaded()
    }

    function test_same_tag_again_adds_nothing_and_keeps_positions() {
        const rows = [Rows.result("r3", 3, "A", "2024-05-03T10:00:00"), Rows.result("r2", 2, "A", "2024-05-02T10:00:00"),
                      Rows.result("r1", 1, "A", "2024-05-01T10:00:00")]
        answerByTag({ A: rows })
        verify(controller.load(point, "", "", "A", 5000, false))
        waitLoaded()
        const keys = modelKeys()
        const firstRaw = controller.rawResults

        const reread = rows.map(row => row.recordUUID === "r2" ? Rows.assign(Rows.assign({}, row), { hasExceedance: true })
                                                             : row)
        answerByTag({ A: reread })
        verify(controller.load(null, "", "", "A", 5000, true))
        waitLoaded(2)
        compare(modelKeys(), keys)
        compare(controller.statusMessage, "Загружено записей: 3 · выбранных тегов: 1 · добавлено: 0")
        // The re-read row replaced the earlier copy in its place.
        compare(controller.rawResults.map(raw => raw.recordUUID), ["r3", "r2", "r1"])
        verify(controller.rawResults[1] !== firstRaw[1])
        compare(controller.rawResults[1].hasExceedance, true)
        compare(records.get(1).hasExceedance, true)
        compare(records.get(0).hasExceedance, false)
    }

    function test_plain_recording_gives_way_to_its_result() {
        answerByTag({
            A: [Rows.recording("r1", "2024-05-01T10:00:00"), Rows.result("r1", 5, "A", "2024-05-01T10:00:00"),
                Rows.recording("r2", "2024-05-02T10:00:00")]
        })
        verify(controller.load(point, "", "", "A", 5000, false))
        waitLoaded()
        compare(modelRecords(), ["r1/A", "r2/"])

        // In append mode a result of an earlier plain recording drops it too.
        answerByTag({ B: [Rows.result("r2", 9, "B", "2024-05-02T10:00:00")] })
        verify(controller.load(null, "", "", "B", 5000, true))
        waitLoaded(2)
        compare(modelRecords(), ["r2/B", "r1/A"])
        compare(controller.rawResults.length, 2)
        verify(controller.statusMessage.endsWith(" · добавлено: 1"))
    }

    function test_failed_tag_read_data() {
        return [
            { tag: "error reply", reply: { ok: false, errorCode: "storage", errorMessage: "база занята" },
              text: "Тег «A»: база занята" },
            { tag: "no reply", reply: null, text: "Тег «A»: нет ответа" },
            { tag: "reply without ok", reply: { data: { results: [] } }, text: "Тег «A»: нет ответа" }
        ]
    }

    function test_failed_tag_read(data) {
        kvrd.answers.held.requestRecords = true
        controller.selectedTagFilters = [{ tag: "A", fromText: "", toText: "" }, { tag: "B", fromText: "", toText: "" }]
        verify(controller.loadSelectedTags(point, 5000))
        compare(controller.statusMessage, "Загрузка результатов: тег «A» (1/2)…")
        kvrd.answers.answer(kvrd.answers.lastRequest("requestRecords").requestId, data.reply)
        tryCompare(controller, "statusMessage", "Загрузка результатов: тег «B» (2/2)…")
        kvrd.answers.answer(kvrd.answers.lastRequest("requestRecords").requestId,
                            Rows.reply([Rows.result("b1", 1, "B", "2024-05-01T10:00:00")]))
        waitLoaded()
        compare(modelRecords(), ["b1/B"])
        compare(controller.errorMessage, "Не удалось загрузить часть результатов: " + data.text)
        compare(controller.statusMessage, "Загружено записей: 1 · выбранных тегов: 2 · " + controller.errorMessage)
        compare(failedSpy.count, 1)
        compare(failedSpy.signalArguments[0][0], controller.errorMessage)
    }

    function test_point_without_tags_reports_its_own_read() {
        kvrd.answers.replies.requestRecords = Rows.reply([], [])
        verify(controller.load(point, "", "", "", 5000, false, true))
        compare(controller.statusMessage, "Загрузка записей точки…")
        waitLoaded()
        compare(controller.statusMessage, "У точки нет записей")
        kvrd.answers.replies.requestRecords = { ok: false, errorCode: "x", errorMessage: "сбой" }
        verify(controller.load(point, "", "", "", 5000, false, true))
        waitLoaded(2)
        compare(controller.errorMessage, "Не удалось загрузить записи точки: Записи точки: сбой")
        compare(controller.statusMessage, "У точки нет записей · " + controller.errorMessage)
    }

    // The limit applies to the newest rows of the tag before the period filter.
    function test_limit_hides_an_older_period() {
        const newest = new Date(2024, 6, 1, 12, 0, 0)
        const rows = Rows.series("n", "A", 5000, newest).concat(
            Rows.series("may", "A", 10, new Date(2024, 4, 15, 12, 0, 0)))
        answerByTag({ A: rows })
        verify(controller.load(point, "01.05.2024", "31.05.2024", "A", undefined, false))
        waitLoaded()
        compare(kvrd.answers.lastRequest("requestRecords").args[2], 5000)
        compare(records.count, 0)
        compare(controller.statusMessage, "За выбранные периоды записей нет")
        compare(selection.hasRecord, false)
    }

    function test_status_of_a_limited_first_load() {
        answerByTag({ A: Rows.series("r", "A", 300, new Date(2024, 4, 1, 12, 0, 0)) })
        controller.resultTag = "A"
        verify(controller.loadSelectedTags(point, controller.initialLoadLimit))
        waitLoaded()
        compare(kvrd.answers.lastRequest("requestRecords").args[2], 250)
        compare(controller.statusMessage, "Загружено записей: 250 · последние 250 · тег диагностики не выбран")
    }

    function test_reload_reselects_the_row_by_key() {
        const rows = Rows.series("r", "A", 5, new Date(2024, 4, 1, 12, 0, 0))
        answerByTag({ A: rows })
        verify(controller.load(point, "", "", "A", 5000, false))
        waitLoaded()
        verify(controller.select(3))
        const key = records.get(3).key
        compare(selection.selectedRecordIndex, 3)

        answerByTag({ A: [Rows.result("new", 99, "A", "2024-05-02T12:00:00")].concat(rows) })
        verify(controller.reload())
        waitLoaded(2)
        compare(controller.selectedIndex, 4)
        compare(records.get(4).key, key)
        compare(selection.selectedRecordIndex, 4)
        compare(controller.selectedIndices, [4])
    }

    function test_open_saved_result_data() {
        return [
            { tag: "found", resultID: "3", recordUUID: "r2", row: 2 },
            { tag: "not found", resultID: 3, recordUUID: "r9", row: -1 }
        ]
    }

    function test_open_saved_result(data) {
        answerByTag({ T: Rows.series("r", "T", 4, new Date(2024, 4, 1, 12, 0, 0)) })
        verify(!controller.openSavedResult(null))
        verify(!controller.openSavedResult({ tag: "T" }))
        verify(controller.openSavedResult({ pointNode: point, tag: "T", resultID: data.resultID,
                                            recordUUID: data.recordUUID }))
        compare(controller.preferredResultTag, "T")
        compare(controller.pendingResultReference, null)
        waitLoaded()
        compare(Array.from(loadedSpy.signalArguments[0]), [4, 4])
        if (data.row < 0) {
            compare(controller.statusMessage, "Расчёт сохранён, но не найден среди загруженных записей. "
                                              + "Список не переключён на другой расчёт.")
            compare(selection.hasRecord, false)
            compare(controller.selectedIndex, -1)
        } else {
            compare(controller.selectedIndex, data.row)
            compare(selection.selectedRecord.rawResult.recordUUID, data.recordUUID)
        }
    }

    function test_remove_loaded_tag_data() {
        return [
            { tag: "selected row stays", select: "b1", selectedAfter: "b1" },
            { tag: "selected row removed", select: "a2", selectedAfter: "b2" }
        ]
    }

    function test_remove_loaded_tag(data) {
        answerByTag({
            A: [Rows.result("a2", 2, "A", "2024-05-04T10:00:00"), Rows.result("a1", 1, "A", "2024-05-01T10:00:00")],
            B: [Rows.result("b2", 12, "B", "2024-05-03T10:00:00"), Rows.result("b1", 11, "B", "2024-05-02T10:00:00")]
        })
        controller.selectedTagFilters = [{ tag: "B", fromText: "", toText: "" }, { tag: "A", fromText: "", toText: "" }]
        controller.resultTag = "A"
        verify(controller.loadSelectedTags(point, 5000))
        waitLoaded()
        compare(modelRecords(), ["a2/A", "b2/B", "b1/B", "a1/A"])
        verify(controller.select(modelRecords().indexOf(data.select + "/" + data.select[0].toUpperCase())))

        verify(!controller.removeLoadedTag(" "))
        verify(controller.removeLoadedTag("A"))
        waitLoaded(2)
        compare(modelRecords(), ["b2/B", "b1/B"])
        compare(controller.selectedTagFilters, [{ tag: "B", fromText: "", toText: "" }])
        compare(controller.loadedResultTags, ["B"])
        verify(controller.availableTags.indexOf("A") < 0)
        compare(controller.resultTag, "B")
        compare(controller.preferredResultTag, "B")
        compare(selection.selectedRecord.rawResult.recordUUID, data.selectedAfter)
        compare(controller.statusMessage, "Загружено записей: 2 · выбранных тегов: 1 · добавлено: 0")
    }

    function loadTwoRows() {
        answerByTag({ A: [Rows.result("r2", 2, "A", "2024-05-02T10:00:00"),
                          Rows.result("r1", 1, "A", "2024-05-01T10:00:00")] })
        verify(controller.load(point, "01.05.2024", "", "A", 5000, false))
        waitLoaded()
        compare(records.count, 2)
        verify(selection.hasRecord)
    }

    function test_clear() {
        loadTwoRows()
        controller.masterValueSample = { a: 1 }
        controller.clear()
        compare(records.count, 0)
        compare(controller.rawResults, [])
        compare(controller.loadedResultTags, [])
        compare(controller.selectedTagFilters, [])
        compare(controller.masterValueSample, null)
        compare([controller.dateFrom, controller.dateTo, controller.resultTag, controller.preferredResultTag],
                ["", "", "", ""])
        compare(controller.selectedIndex, -1)
        compare(controller.normalizedCacheOrder, [])
        compare(controller.statusMessage, "Фильтры и результаты сброшены")
        compare(selection.hasRecord, false)
        compare(Array.from(loadedSpy.signalArguments[1]), [0, 0])
        compare(controller.availableTags, ["A"])
        compare(controller.currentNode, point)
    }

    function test_project_about_to_change() {
        loadTwoRows()
        const revision = controller.datasetRevision
        controller.pendingResultReference = { pointNode: point }
        projectSession.projectAboutToChange()
        compare(controller.currentNode, null)
        compare(controller.pendingResultReference, null)
        compare(controller.availableTags, [])
        compare(records.count, 0)
        compare(controller.statusMessage, "Фильтры и результаты сброшены")
        verify(controller.datasetRevision > revision)
    }

    function test_stale_records_replies_are_ignored() {
        kvrd.answers.held.requestRecords = true
        const first = () => kvrd.answers.requestsOf("requestRecords")[0].requestId
        const late = Rows.reply([Rows.result("late", 1, "A", "2024-05-01T10:00:00")])

        // A cancelled load.
        verify(controller.load(point, "", "", "A", 5000, false))
        controller.cancelPendingLoad()
        kvrd.answers.answer(first(), late)
        wait(20)
        compare(loadedSpy.count, 0)
        compare(controller.rawResults, [])

        // An older node, answered after the newer one started.
        verify(controller.load(point, "", "", "A", 5000, false))
        verify(controller.load(otherPoint, "", "", "A", 5000, false))
        const requests = kvrd.answers.requestsOf("requestRecords")
        kvrd.answers.answer(requests[1].requestId, late)
        wait(20)
        compare(loadedSpy.count, 0)
        const fresh = Rows.reply([Rows.result("p2", 2, "A", "2024-05-01T10:00:00", { pointUUID: "{p2}" })])
        kvrd.answers.answer(requests[2].requestId, fresh)
        waitLoaded()
        compare(modelRecords(), ["p2/A"])

        // The same reply twice.
        kvrd.answers.answer(requests[2].requestId, Rows.reply([Rows.result("x", 3, "A", "2024-05-01T10:00:00")]))
        wait(20)
        compare(loadedSpy.count, 1)
        compare(modelRecords(), ["p2/A"])
    }

    function test_suspension_parks_the_next_read() {
        kvrd.answers.held.requestRecords = true
        controller.selectedTagFilters = [{ tag: "A", fromText: "", toText: "" }, { tag: "B", fromText: "", toText: "" }]
        verify(controller.loadSelectedTags(point, 5000))
        controller.suspended = true
        kvrd.answers.answer(kvrd.answers.lastRequest("requestRecords").requestId,
                            Rows.reply([Rows.result("a1", 1, "A", "2024-05-01T10:00:00")]))
        tryVerify(() => controller.pausedLoadContext !== null)
        const parked = controller.pausedLoadContext
        compare(recordsRequests(), ["A"])
        compare(parked.queryIndex, 1)

        controller.suspended = false
        compare(controller.pausedLoadContext, null)
        compare(recordsRequests(), ["A", "B"])
        kvrd.answers.answer(kvrd.answers.lastRequest("requestRecords").requestId,
                            Rows.reply([Rows.result("b1", 2, "B", "2024-05-02T10:00:00")]))
        waitLoaded()
        compare(modelRecords(), ["b1/B", "a1/A"])
    }

    function test_suspension_stops_the_build_and_resumes_it() {
        answerByTag({ A: Rows.series("r", "A", 200, new Date(2024, 4, 1, 12, 0, 0)) })
        // Suspend as soon as the build is prepared, before its first batch.
        const suspendOnBuild = () => {
            if (controller.pendingSummaryBuild !== null)
                controller.suspended = true
        }
        controller.pendingSummaryBuildChanged.connect(suspendOnBuild)
        verify(controller.load(point, "", "", "A", 5000, false))
        tryVerify(() => controller.suspended)
        controller.pendingSummaryBuildChanged.disconnect(suspendOnBuild)
        verify(!controller.summaryBuildTimer.running)
        wait(20)
        verify(!controller.summaryBuildTimer.running)
        compare(controller.pendingSummaryBuild.index, 0)
        compare(records.count, 0)
        verify(controller.loading)

        controller.suspended = false
        verify(controller.summaryBuildTimer.running)
        waitLoaded()
        compare(records.count, 200)
        compare(controller.loading, false)
    }

    function test_summary_batches_data() {
        return [
            { tag: "row limit", jumpEvery: 0 },
            { tag: "time budget", jumpEvery: 10 }
        ]
    }

    // Every timer firing builds one batch: at most 32 rows, cut short once the
    // injected clock has moved 6 ms, and at least one row.
    function test_summary_batches(data) {
        let reads = 0
        controller.batchClock = () => {
            ++reads
            return data.jumpEvery > 0 ? Math.floor(reads / data.jumpEvery) * 7 : 0
        }
        const sizes = []
        let before = 0
        const summaries = () => results.calls.filter(call => call.name === "normalizeSummary").length
        const countBatch = () => {
            const now = summaries()
            sizes.push(now - before)
            before = now
        }
        controller.summaryBuildTimer.triggered.connect(countBatch)
        answerByTag({ A: Rows.series("r", "A", 5000, new Date(2024, 4, 1, 12, 0, 0)) })
        verify(controller.load(point, "", "", "A", 5000, false))
        waitLoaded()
        controller.summaryBuildTimer.triggered.disconnect(countBatch)

        compare(sizes.reduce((sum, size) => sum + size, 0), 5000)
        verify(sizes.every(size => size >= 1 && size <= 32), JSON.stringify(sizes))
        if (data.jumpEvery === 0) {
            compare(sizes.length, Math.ceil(5000 / 32))
        } else {
            const cut = sizes.slice(0, -1).filter(size => size < 32).length
            verify(cut > 0, JSON.stringify(sizes))
        }
        compare(records.count, 5000)
        const seen = new Array(5000).fill(false)
        for (let i = 0; i < records.count; ++i) {
            const index = records.get(i).sourceResultIndex
            verify(!seen[index], "row " + index + " twice")
            seen[index] = true
        }
        // Newest first: the series is already newest first.
        compare(records.get(0).recordUuid, "r0")
        compare(records.get(4999).recordUuid, "r4999")
    }

    function test_order_results_first_newest_first() {
        answerByTag({
            A: [Rows.recording("p1", "2024-05-09T10:00:00"), Rows.result("old", 1, "A", "2024-05-01T10:00:00"),
                Rows.result("bad", 2, "A", "вчера"), Rows.result("new", 3, "A", "2024-05-05T10:00:00"),
                Rows.recording("p2", "2024-05-10T10:00:00"), Rows.result("none", 4, "A", undefined),
                // Below 10^11 ms: compared as the instant, never read as seconds.
                Rows.result("1972", 5, "A", "1972-01-01T10:00:00")]
        })
        verify(controller.load(point, "", "", "A", 5000, false))
        waitLoaded()
        compare(modelRecords(), ["new/A", "old/A", "1972/A", "bad/A", "none/A", "p2/", "p1/"])
        compare(records.get(0).recordTimeValid, true)
        compare(records.get(0).recordTimestamp, Date.UTC(2024, 4, 5, 8))
        compare(records.get(3).recordTimeValid, false)
        compare(records.get(3).recordTimestamp, 0)
    }

    function test_hostile_rows_and_tags() {
        const rows = [Rows.result("k", 1, "__proto__", "2024-05-01T10:00:00", { key: "__proto__" }),
                      { tag: "__proto__", recordDate: "2024-05-02T10:00:00", recordFileName: "a.wav" },
                      { tag: "__proto__", recordDate: "2024-05-03T10:00:00", recordFileName: "b.wav" },
                      { tag: "__proto__", recordDate: "2024-05-03T10:00:00", recordFileName: "b.wav" },
                      // Rows the result adapter refuses or throws on are left out of the list.
                      { tag: "__proto__", recordDate: "2024-05-04T10:00:00", recordFileName: "c.wav", refuse: true },
                      { tag: "__proto__", recordDate: "2024-05-05T10:00:00", recordFileName: "d.wav", fail: true }]
        kvrd.answers.replies.requestRecords = (node, tag) => Rows.reply(tag === "__proto__" ? rows : [], ["__proto__"])
        verify(controller.load(point, "", "", "  __proto__ ", 5000, false))
        waitLoaded()
        compare(controller.resultTag, "__proto__")
        compare(controller.selectedResultTags, ["__proto__"])
        compare(controller.availableTags, ["__proto__"])
        // Rows without UUIDs are told apart by their result key; a repeated one merges.
        compare(records.count, 3)
        compare(records.totalSourceCount, 5)
        compare(controller.loading, false)
        compare(controller.statusMessage, "Загружено записей: 3 из 5 · выбранных тегов: 1")
        const protoRow = records.indexByKey("__proto__")
        verify(protoRow >= 0)
        const record = controller.recordAt(protoRow)
        verify(record !== null)
        compare(controller.cachedRecord("__proto__"), record)
        compare(Object.getPrototypeOf(controller.normalizedRecordCache), null)

        // `results` as an object gives no rows.
        kvrd.answers.replies.requestRecords = { ok: true, data: { results: { a: 1 }, tags: " B " } }
        verify(controller.load(otherPoint, "", "", "B", 5000, false))
        waitLoaded(2)
        compare(records.count, 0)
        compare(controller.statusMessage, "Для точки нет результатов выбранных тегов")
    }

    function test_synchronous_fallback() {
        // A bridge without requestRecords: the adapter reads synchronously.
        const bridge = Qt.createQmlObject("import QtQml; QtObject { property var node: null; "
            + "function selectResultTags(n) { return ['A', 'Z'] } "
            + "function selectLastResults(o) { return { ok: true, data: { results: o.tag === 'A' ? rows : [] } } } "
            + "property var rows: [] }", this)
        bridge.rows = [Rows.result("s1", 1, "A", "2024-05-01T10:00:00")]
        adapter.bridge = bridge
        bridge.node = point
        verify(!adapter.supportsAsyncRecords)
        verify(controller.load(point, "", "", "A", 5000, false))
        compare(loadedSpy.count, 0)
        waitLoaded()
        compare(modelRecords(), ["s1/A"])
        compare(controller.availableTags, ["A", "Z"])

        verify(controller.load(objectNode, "", "", "A", 5000, false))
        compare(controller.statusMessage, "Точка маршрута не выбрана")
        compare(Array.from(loadedSpy.signalArguments[1]), [0, 0])
        bridge.destroy()
    }
}
