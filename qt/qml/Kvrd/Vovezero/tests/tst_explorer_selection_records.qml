import QtQuick
import QtTest
import Kvrd.Vovezero
import "support"

// The explorer's records and previews over the scripted bridge: record
// selection with its master values, embedded spectrum and signal preview, the
// matching of late, foreign and failed preview answers, the session's record
// and cache notices, the load failure, the rule change and the one current
// tag. Timers are read as properties and left to fire; loads are counted.
ExplorerSelectionFixture {
    id: testCase
    name: "ExplorerSelectionRecords"

    function signalRequests() {
        return kvrd.answers.callsOf("requestSignalPreview")
    }

    function selectRecord(made) {
        find("selectionController").selectRecord(made, 0)
        return made
    }

    // Records and previews ------------------------------------------------------

    function test_record_reaches_the_analysis() {
        choosePoint(0)
        const analysis = find("analysisController")
        const made = selectRecord(record("r1"))
        verify(analysis.selectedRecord === made)
        verify(explorer.sharedKvrdAdapter.currentLastResult === made.rawResult)
        verify(explorer.normalizedMasterValues.length > 0, "master values of the record")
        compare(signalRequests().length, 1)
        const options = signalRequests()[0].args[1]
        compare(options.maxPoints, analysis.signalPointBudget)
        compare(options.mode, "auto")
        compare(options.startSample, 0)
        verify(explorer.activeSignalPreviewRequestId !== null)
        verify(explorer.previewVisibilityTimerObject.running)
        tryVerify(() => explorer.activeSignalPreviewRequestId === null, 5000, "the answer is taken")
        // A cleared selection clears the analysis and the current result.
        find("selectionController").clearRecord()
        compare(analysis.selectedRecord, null)
        compare(explorer.sharedKvrdAdapter.currentLastResult, null)
    }

    function test_classifier_record() {
        choosePoint(0)
        explorer.normalizedMasterValues = [{ key: "rms" }]
        const classifier = { result_id: 12, plots: [] }
        const made = record("c1")
        made.rawResult.classifierResult = classifier
        selectRecord(made)
        compare(signalRequests().length, 0)
        compare(explorer.normalizedMasterValues, [])
        verify(explorer.pendingClassifierResult === classifier)
        verify(explorer.classifierResultOpenTimerObject.running)
        compare(explorer.retrySignalPreview(), false)
        tryCompare(explorer, "pendingClassifierResult", null, 5000)
        compare(signalRequests().length, 0)
    }

    function test_embedded_spectrum_data() {
        return [
            { tag: "none", points: [], embedded: false },
            { tag: "one point counts as none", points: [{ x: 10, y: 1 }], embedded: false },
            { tag: "two points", points: [{ x: 10, y: 1 }, { x: 20, y: 2 }], embedded: true }
        ]
    }

    function test_embedded_spectrum(row) {
        choosePoint(0)
        const analysis = find("analysisController")
        selectRecord(record("s1", { spectrumPoints: row.points }))
        const source = analysis.spectrumMetadata ? analysis.spectrumMetadata.source : ""
        compare(source === "result-plots", row.embedded)
    }

    function test_hidden_signal_panel_waits() {
        choosePoint(0)
        explorer.closeWorkspacePanel("signal")
        settle()
        tryVerify(() => !explorer.signalPreviewVisible, 5000, "the closed panel leaves the screen")
        selectRecord(record("h1"))
        compare(signalRequests().length, 0)
        tryVerify(() => !explorer.previewVisibilityTimerObject.running, 5000)
        compare(signalRequests().length, 0, "nothing while hidden")
        // A range request of the charts while hidden only ends the loading.
        const analysis = find("analysisController")
        analysis.signalLoading = true
        analysis.signalRangeRequested(0, 100, 64)
        compare(analysis.signalLoading, false)
        compare(signalRequests().length, 0)
        // Read the moment the panel comes on screen: a polling step of the
        // wait can outlast the 40 ms delay and find the request made.
        let shown = null
        const onShown = () => {
            if (explorer.signalPreviewVisible && shown === null)
                shown = { delayed: explorer.previewVisibilityTimerObject.running, requests: signalRequests().length }
        }
        explorer.signalPreviewVisibleChanged.connect(onShown)
        explorer.openWorkspacePanel("signal")
        tryVerify(() => explorer.signalPreviewVisible, 5000)
        explorer.signalPreviewVisibleChanged.disconnect(onShown)
        verify(shown !== null, "seen coming on screen")
        verify(shown.delayed, "the delay runs")
        compare(shown.requests, 0, "after the delay")
        tryVerify(() => signalRequests().length === 1, 5000)
    }

    function test_visibility_sync_waits_for_the_transition() {
        choosePoint(0)
        kvrd.answers.held.requestSignalPreview = true
        selectRecord(record("t1"))
        compare(signalRequests().length, 1)
        const analysis = find("analysisController")
        analysis.signalRangeRequestCancellationRequested()
        compare(explorer.activeSignalPreviewRequestId, null)
        compare(analysis.signalLoading, false)
        explorer.closeWorkspacePanel("route")
        const c = explorer.dockingController
        verify(c.transitioning)
        explorer.previewVisibilityTimerObject.stop()
        explorer.syncVisiblePreviews()
        verify(explorer.previewVisibilityTimerObject.running, "postponed by a step")
        compare(signalRequests().length, 1)
        tryVerify(() => signalRequests().length === 2, 5000)
        verify(!c.transitioning)
    }

    function test_record_collection_change_data() {
        return [
            { tag: "another point, braces and capitals", uuid: "{A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D}",
              reloads: false },
            { tag: "the point without braces", uuid: "3f2a9d10-55aa-4b6e-9c01-7d8e9fa0b1c2", reloads: true },
            { tag: "the point in capitals", uuid: "{3F2A9D10-55AA-4B6E-9C01-7D8E9FA0B1C2}", reloads: true }
        ]
    }

    function test_record_collection_change(row) {
        choosePoint(0)
        session.recordCollectionChanged(row.uuid)
        compare(explorer.nodeRecordsTimerObject.running, row.reloads)
        if (row.reloads)
            tryVerify(() => recordsRequests().length === 2, 5000)
        wait(100)
        compare(recordsRequests().length, row.reloads ? 2 : 1)
    }

    function test_memory_caches_cleared() {
        const records = find("recordsController")
        const cache = Object.create(null)
        cache["k"] = { kept: true }
        records.normalizedRecordCache = cache
        session.memoryCachesCleared()
        compare(Object.keys(records.normalizedRecordCache).length, 0)
    }

    function test_preview_error_notices_data() {
        return [
            { tag: "signal", key: "signal-error", title: "Не удалось загрузить сигнал", error: "signalError" },
            { tag: "spectrum", key: "spectrum-error", title: "Не удалось загрузить спектр", error: "spectrumError" }
        ]
    }

    function test_preview_error_notices(row) {
        const analysis = find("analysisController")
        analysis.failPreview(row.tag, "WAV <b>повреждён</b>")
        compare(noticeSpy.count, 1)
        compare(Array.from(noticeSpy.signalArguments[0]), [row.key, row.title, "WAV <b>повреждён</b>", "error"])
        analysis.failPreview(row.tag, "WAV <b>повреждён</b>")
        compare(noticeSpy.count, 1, "no change, no notice")
        analysis[row.error] = ""
        compare(noticeSpy.count, 1, "empty tells nothing")
        analysis.failPreview(row.tag, "ещё раз")
        compare(noticeSpy.count, 2)
    }

    function test_failed_load() {
        const failures = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: \"loadFailed\" }", testCase)
        failures.target = find("recordsController")
        kvrd.answers.replies.requestRecords = { ok: false, errorCode: "storage_unavailable",
                                                errorMessage: "Хранилище проекта недоступно" }
        explorer.pendingRecordContext = { recordKey: "saved" }
        find("routeController").activateNode(points[0], true, "tree")
        tryCompare(failures, "count", 1, 5000)
        compare(explorer.pendingRecordContext, null)
        const archive = []
        for (let i = 0; i < noticeSpy.count; ++i) {
            if (noticeSpy.signalArguments[i][0] === "archive-open")
                archive.push(Array.from(noticeSpy.signalArguments[i]))
        }
        compare(archive.length, 1)
        compare(archive[0], ["archive-open", "Архив записей", failures.signalArguments[0][0], "error"])
        verify(archive[0][2].indexOf("Хранилище проекта недоступно") >= 0, archive[0][2])
    }

    function test_rule_change_data() {
        return [
            { tag: "no tag selected", resultTag: "", rescans: false },
            { tag: "a tag selected", resultTag: "A", rescans: true }
        ]
    }

    function test_rule_change(row) {
        answerRecords()
        const records = find("recordsController")
        if (row.resultTag !== "")
            records.setPreferredResultTag(row.resultTag)
        choosePoint(0)
        const routes = find("routeController")
        const tags = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: \"allPointExceedancesTagChanged\" }",
                                              testCase)
        tags.target = routes
        find("trafficLightSettingsWindow").ruleChanged("other")
        compare(tags.count > 0, row.rescans, "the route's states are scanned again")
        tryVerify(() => recordsRequests().length === 2, 5000)
        compare(recordsRequests()[1].args[2], records.loadLimit, "a reload")
        compare(routes.allPointExceedancesTag, row.resultTag)
    }

    // The records panel's tag is the tag of the route colouring and of the
    // analysis.
    function test_one_current_tag() {
        find("recordsController").resultTag = "T2"
        compare(find("routeController").selectedResultTag, "T2")
        compare(find("analysisController").selectedResultTag, "T2")
        compare(find("mnemonicNavigation").projectKey, "/data/pump.kvrd")
        session.filePath = ""
        compare(find("mnemonicNavigation").projectKey, "")
    }

    // Preview races -------------------------------------------------------------

    // Answers for an earlier record, under another id, twice or after the
    // selection moved on never reach the analysis.
    function test_signal_answers_are_matched() {
        choosePoint(0)
        kvrd.answers.held.requestSignalPreview = true
        const adapter = explorer.sharedKvrdAdapter
        const analysis = find("analysisController")
        const first = selectRecord(record("m1"))
        const firstId = explorer.activeSignalPreviewRequestId
        const second = selectRecord(record("m2"))
        const secondId = explorer.activeSignalPreviewRequestId
        verify(secondId !== null && String(secondId) !== String(firstId))
        compare(kvrd.answers.callsOf("cancelPreview").map(call => call.args[0]), [String(firstId)])
        const points = [{ index: 0, time: 0, value: 1 }, { index: 1, time: 0.001, value: 2 }]
        // The bridge's late answer for the earlier record.
        kvrd.answers.answer(firstId, { ok: true, data: { points: points } })
        wait(50)
        compare(analysis.signalPoints.length, 0)
        compare(explorer.activeSignalPreviewRequestId, secondId)
        // The same id, but made from the earlier record.
        adapter.signalPreviewLoaded(secondId, first.rawResult, points, {})
        compare(analysis.signalPoints.length, 0)
        compare(explorer.activeSignalPreviewRequestId, secondId)
        // Another request of the shared adapter (a record window's).
        const foreign = adapter.requestSignalPreview(second.rawResult, 100, 0, NaN, "auto")
        kvrd.answers.answer(foreign, { ok: true, data: { points: points } })
        wait(50)
        compare(analysis.signalPoints.length, 0)
        compare(explorer.activeSignalPreviewRequestId, secondId)
        // The id as another text form of the same value is the same request.
        adapter.signalPreviewLoaded(String(secondId), second.rawResult, points, {})
        compare(analysis.signalPoints.length, 2)
        compare(explorer.activeSignalPreviewRequestId, null)
        // A duplicate after it was taken.
        adapter.signalPreviewLoaded(secondId, second.rawResult, [points[0], points[1], points[0]], {})
        compare(analysis.signalPoints.length, 2)
        // Made from a copy of the record's result: matched by the record key.
        explorer.cancelActivePreviewRequests()
        analysis.signalPoints = []
        verify(explorer.retrySignalPreview())
        const copy = JSON.parse(JSON.stringify(second.rawResult))
        second.key = explorer.sharedResultAdapter.resultKey(copy, second.pointName)
        adapter.signalPreviewLoaded(explorer.activeSignalPreviewRequestId, copy, points, {})
        compare(analysis.signalPoints.length, 2)
    }

    // The charts' range requests replace the signal preview in flight; a
    // cancellation ends it.
    function test_signal_range_requests() {
        choosePoint(0)
        kvrd.answers.held.requestSignalPreview = true
        const analysis = find("analysisController")
        selectRecord(record("g1"))
        const first = explorer.activeSignalPreviewRequestId
        verify(first !== null)
        compare(signalRequests()[0].args[1].sampleCount, undefined, "the whole record first")
        analysis.signalRangeRequested(1000, 4000, 1024)
        const second = explorer.activeSignalPreviewRequestId
        verify(second !== null && String(second) !== String(first))
        compare(kvrd.answers.callsOf("cancelPreview").map(call => call.args[0]), [String(first)])
        const options = signalRequests()[1].args[1]
        compare([options.startSample, options.sampleCount, options.maxPoints, options.mode], [1000, 4000, 1024, "auto"])
        analysis.signalLoading = true
        analysis.signalRangeRequestCancellationRequested()
        compare(explorer.activeSignalPreviewRequestId, null)
        compare(kvrd.answers.callsOf("cancelPreview").map(call => call.args[0]), [String(first), String(second)])
        compare(analysis.signalLoading, false)
    }

    function test_spectrum_answers() {
        choosePoint(0)
        kvrd.answers.held.requestSpectrumPreview = true
        const adapter = explorer.sharedKvrdAdapter
        const analysis = find("analysisController")
        const made = selectRecord(record("k1"))
        const marker = createTemporaryQmlObject("import QtQml; QtObject { property var ids: []; "
                                                + "function isMarkerPreviewRequest(id) { return ids.indexOf(String(id)) >= 0 } "
                                                + "function openMarkers() {} }", testCase)
        explorer.markersWindowObject = marker
        analysis.comparisonSpectrumRequested(made.rawResult, "Точка 1", 500)
        const comparisonId = explorer.comparisonSpectrumRequestId
        verify(comparisonId !== null)
        compare(kvrd.answers.lastRequest("requestSpectrumPreview").args[1].maxPoints, analysis.spectrumPointBudget)
        compare(kvrd.answers.lastRequest("requestSpectrumPreview").args[1].maximumFrequency, 500)
        // A marker preview under the same id is the markers window's.
        marker.ids = [String(comparisonId)]
        adapter.spectrumPreviewLoaded(comparisonId, made.rawResult, [{ x: 1, y: 1 }, { x: 2, y: 2 }], {})
        compare(explorer.comparisonSpectrumRequestId, comparisonId)
        adapter.previewFailed("spectrum", comparisonId, "marker")
        compare(explorer.comparisonSpectrumRequestId, comparisonId)
        marker.ids = []
        // A failure without an id fails the pending comparison.
        adapter.previewFailed("spectrum", null, "нет файла")
        compare(explorer.comparisonSpectrumRequestId, null)
        // The record's own spectrum is never previewed: such answers go.
        adapter.spectrumPreviewLoaded("x", made.rawResult, [{ x: 1, y: 1 }, { x: 2, y: 2 }], {})
        compare(explorer.activeSpectrumPreviewRequestId, null)
        // While inactive no comparison is asked for.
        explorer.workspaceActive = false
        const asked = kvrd.answers.requestsOf("requestSpectrumPreview").length
        analysis.comparisonSpectrumRequested(made.rawResult, "Точка 1", 500)
        compare(kvrd.answers.requestsOf("requestSpectrumPreview").length, asked)
        explorer.workspaceActive = true
        explorer.markersWindowObject = find("markersWindow")
    }

    function test_signal_failures_data() {
        return [
            { tag: "the active request", id: "active", taken: true },
            { tag: "another request", id: "other", taken: false },
            { tag: "a request never sent", id: null, taken: true }
        ]
    }

    function test_signal_failures(row) {
        choosePoint(0)
        kvrd.answers.held.requestSignalPreview = true
        const analysis = find("analysisController")
        selectRecord(record("f1"))
        const active = explorer.activeSignalPreviewRequestId
        const id = row.id === "active" ? active : row.id === "other" ? "b7a0c0de-0000-4000-8000-000000000000" : null
        explorer.sharedKvrdAdapter.previewFailed("signal", id, "record_not_found")
        compare(analysis.signalError, row.taken ? "record_not_found" : "")
        compare(explorer.activeSignalPreviewRequestId, row.taken && row.id !== null ? null : active)
        // Without a record every failure is ignored.
        find("selectionController").clearRecord()
        analysis.signalError = ""
        explorer.sharedKvrdAdapter.previewFailed("signal", null, "late")
        compare(analysis.signalError, "")
    }

    // A request the adapter refuses leaves no id in flight and one failure,
    // and the error holds the automatic retry back.
    function test_refused_signal_request() {
        choosePoint(0)
        const adapter = explorer.sharedKvrdAdapter
        const analysis = find("analysisController")
        adapter.bridge = null
        selectRecord(record("e1"))
        compare(explorer.activeSignalPreviewRequestId, null)
        verify(analysis.signalError !== "")
        compare(noticeSpy.count, 1)
        compare(noticeSpy.signalArguments[0][0], "signal-error")
        explorer.syncVisiblePreviews()
        compare(explorer.activeSignalPreviewRequestId, null)
        compare(noticeSpy.count, 1)
    }
}
