import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"
import "support/record_rows.js" as Rows

// The explorer's selection chain over the scripted bridge: records of a chosen
// node after the 40 ms debounce, the refresh key, node activations, record
// selection with its master values, embedded spectrum and signal preview, the
// matching of late, foreign and failed preview answers, the session's record
// and cache notices, the load failure and the rule change; and the result
// panes' bindings, cover and keys. Timers are read as properties and left to
// fire; loads are counted.
TestCase {
    id: testCase
    name: "ExplorerSelection"
    when: windowShown
    visible: true
    width: 1600
    height: 1000

    Component {
        id: sessionComponent
        FakeProjectSession {}
    }
    Component {
        id: nodeComponent
        FakeTreeNode {}
    }
    Component {
        id: probeComponent
        LoopbackProbe {}
    }
    SignalSpy {
        id: noticeSpy
        signalName: "operationNotice"
    }

    readonly property string objectUuid: "{6b1f7c40-1a2b-4c3d-8e9f-0a1b2c3d4e50}"
    readonly property string p1Uuid: "{3f2a9d10-55aa-4b6e-9c01-7d8e9fa0b1c2}"
    readonly property string p2Uuid: "{a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d}"

    property var session: null
    property var explorer: null
    property var objectNode: null
    property var points: []
    // Keys that travelled past the explorer.
    property var passedKeys: []

    Keys.onPressed: event => { testCase.passedKeys = testCase.passedKeys.concat([event.key]) }

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
        testTools.removeSetting("PanelLayout/stateJson")
        testTools.removeSetting("PanelLayout/pointTableOpened")
        kvrd.reset()
        kvrd.answers.replies.activateNode = true
        passedKeys = []
        session = createTemporaryObject(sessionComponent, testCase, { loaded: true, filePath: "/data/pump.kvrd" })
        objectNode = createTemporaryObject(nodeComponent, testCase, { name: "Насос", uuid: objectUuid })
        points = [
            createTemporaryObject(nodeComponent, testCase, { name: "Точка 1", uuid: p1Uuid, parent: objectNode }),
            createTemporaryObject(nodeComponent, testCase, { name: "Точка 2", uuid: p2Uuid, parent: objectNode }),
            createTemporaryObject(nodeComponent, testCase, { name: "Точка 3", uuid: "{p3}", parent: objectNode })
        ]
        objectNode.children = points
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/tremo/Tremoscope.qml")
        compare(component.status, Component.Ready, component.errorString())
        explorer = createTemporaryObject(component, testCase, { session: session })
        verify(explorer)
        settle()
        // The first refresh of the bridge (no node yet) has run its course.
        tryVerify(() => !explorer.nodeRecordsTimerObject.running, 5000)
        noticeSpy.clear()
        noticeSpy.target = explorer
    }

    function cleanup() {
        explorer = null
        session = null
    }

    function settle() {
        const c = explorer.dockingController
        const layout = explorer.workspaceDockLayoutObject
        const placed = () => layout.collectPanels(layout.layoutTree).every(name => layout.registeredSlot(name) !== null)
        tryVerify(() => c.stateLoaded && !c.transitioning && !layout.rebuilding && placed(), 5000)
        wait(0)
    }

    function find(name) {
        const found = findChild(explorer, name)
        verify(found, name)
        return found
    }

    function recordsRequests() {
        return kvrd.answers.callsOf("requestRecords")
    }

    function signalRequests() {
        return kvrd.answers.callsOf("requestSignalPreview")
    }

    // Three records of tag "A" for any node.
    function answerRecords() {
        kvrd.answers.replies.requestRecords = () => Rows.reply(Rows.series("r", "A", 3, new Date(2024, 4, 1, 12, 0, 0)),
                                                              ["A"])
    }

    // Activates a point from the route tree and waits for its records.
    function choosePoint(index) {
        const loads = recordsRequests().length
        verify(find("routeController").activateNode(points[index], true, "tree"))
        tryCompare(find("recordsController"), "loading", false, 5000)
        tryVerify(() => recordsRequests().length === loads + 1, 5000)
        tryVerify(() => !find("recordsController").loading, 5000)
        verify(explorer.pointSelected)
    }

    // A record as the records controller hands it on.
    function record(name, extra) {
        const row = { recordUUID: name, resultID: 7, tag: "A", pointUUID: p1Uuid, objectUUID: objectUuid,
                      resultJSON: { rms: { value: 1.5, unit: "мм/с" } } }
        const made = { key: "key-" + name, pointName: "Точка 1", rawResult: row, spectrumPoints: [] }
        for (const field in extra)
            made[field] = extra[field]
        return made
    }

    function selectRecord(made) {
        find("selectionController").selectRecord(made, 0)
        return made
    }

    // Chain ---------------------------------------------------------------------

    function test_point_loads_once_after_the_debounce() {
        const timer = explorer.nodeRecordsTimerObject
        compare(timer.interval, 40)
        const routes = find("routeController")
        verify(routes.activateNode(points[0], true, "tree"))
        verify(routes.activateNode(points[1], true, "tree"))
        verify(routes.activateNode(points[2], true, "tree"))
        verify(timer.running, "the load waits for the debounce")
        compare(recordsRequests().length, 0)
        tryVerify(() => recordsRequests().length === 1, 5000)
        verify(recordsRequests()[0].args[0] === points[2], "the last choice")
        wait(100)
        compare(recordsRequests().length, 1, "once")
        // Without selected tags the first load asks for the initial count.
        compare(recordsRequests()[0].args[2], find("recordsController").initialLoadLimit)
    }

    function test_inactive_explorer_remembers_the_node() {
        explorer.workspaceActive = false
        verify(find("routeController").activateNode(points[1], false, "tree"))
        verify(explorer.pendingRecordsNode === points[1])
        verify(!explorer.nodeRecordsTimerObject.running)
        wait(100)
        compare(recordsRequests().length, 0)
        explorer.workspaceActive = true
        verify(explorer.nodeRecordsTimerObject.running)
        tryVerify(() => recordsRequests().length === 1, 5000)
        verify(recordsRequests()[0].args[0] === points[1])
        compare(explorer.pendingRecordsNode, null)
    }

    // The same refresh key acts once; a key stored with another current
    // result (as a context restore stores it) does not hold the next one
    // back; an inactive explorer changes nothing.
    function test_refresh_key() {
        choosePoint(0)
        const adapter = explorer.sharedKvrdAdapter
        compare(explorer.kvrdRefreshKey(), objectUuid + "/" + p1Uuid + "|no-result")
        compare(explorer.lastKvrdRefreshKey, explorer.kvrdRefreshKey())
        adapter.refresh()
        verify(!explorer.nodeRecordsTimerObject.running, "the same key")
        wait(100)
        compare(recordsRequests().length, 1)

        const raw = record("r9").rawResult
        adapter.setCurrentResult(raw)
        const withResult = explorer.kvrdRefreshKey()
        compare(withResult, objectUuid + "/" + p1Uuid + "|"
                + explorer.sharedResultAdapter.resultKey(raw, "Точка 1"))
        explorer.lastKvrdRefreshKey = withResult
        explorer.workspaceActive = false
        adapter.refresh()
        compare(explorer.lastKvrdRefreshKey, withResult, "inactive: nothing changes")
        explorer.workspaceActive = true
        compare(explorer.lastKvrdRefreshKey, objectUuid + "/" + p1Uuid + "|no-result",
                "the resume makes the selection (no record) current")
        explorer.lastKvrdRefreshKey = withResult
        explorer.normalizedMasterValues = [{ key: "rms" }]
        adapter.refresh()
        compare(explorer.lastKvrdRefreshKey, objectUuid + "/" + p1Uuid + "|no-result")
        compare(explorer.normalizedMasterValues, [])
        tryVerify(() => recordsRequests().length === 2, 5000)
    }

    function test_activation_during_context_restore() {
        explorer.restoringWorkspaceContext = true
        verify(find("routeController").activateNode(points[0], false, "tree"))
        verify(!explorer.nodeRecordsTimerObject.running)
        compare(explorer.pendingRecordsNode, null)
        explorer.restoringWorkspaceContext = false
    }

    function test_activation_opens_the_signal_panel_data() {
        return [
            { tag: "from the route tree", source: "tree", opens: true },
            { tag: "from the scheme", source: "mnemonic", opens: true },
            { tag: "from elsewhere", source: "external", opens: false },
            { tag: "automatic opening off", source: "tree", automatic: false, opens: false },
            { tag: "live view shown", source: "tree", liveView: true, opens: false },
            { tag: "live view shown, another device wanted", source: "tree", liveView: true, device: "dev-2",
              opens: false, connects: true },
            { tag: "live view shown, the connected device wanted", source: "tree", liveView: true,
              device: "dev-1", opens: false }
        ]
    }

    function test_activation_opens_the_signal_panel(row) {
        explorer.closeWorkspacePanel("signal")
        settle()
        verify(!explorer.workspacePanelOpen("signal"))
        explorer.automaticWorkspaceOpeningEnabled = row.automatic !== false
        explorer.pointSignalView = row.liveView === true
        session.recorder.connectionDeviceUuid = "dev-1"
        if (row.device !== undefined) {
            // Both points on the wanted device; the second one is chosen
            // first, so that choosing the first does not change the wish.
            const look = { nodeType: 2, deviceUuid: row.device, deviceMobile: false,
                           previewChannels: [{ index: 0, port: 0, name: "X", unit: "" }] }
            find("routePane").nodeAppearances = { [explorer.normalizedUuid(p1Uuid)]: look,
                                                  [explorer.normalizedUuid(p2Uuid)]: look }
            verify(find("routeController").activateNode(points[1], true, row.source))
            compare(explorer.livePlotSelection.requestedDevice, row.device)
            tryVerify(() => !find("pointConnectionTimer").running, 5000)
        }
        verify(find("routeController").activateNode(points[0], true, row.source))
        verify(explorer.pointSelected)
        compare(find("pointConnectionTimer").running, row.connects === true, "the wanted device connects")
        if (row.opens) {
            tryVerify(() => explorer.workspacePanelOpen("signal"), 5000)
        } else {
            wait(100)
            verify(!explorer.workspacePanelOpen("signal"))
        }
    }

    function test_scheme_activation_keeps_the_scheme() {
        const navigation = find("mnemonicNavigation")
        navigation.preservedSelectionKey = "kept"
        explorer.activateMnemonicNode(points[0])
        compare(find("routeController").lastActivationSource, "mnemonic")
        compare(explorer.mnemonicSelectionOnly, false, "restored after the activation")
        verify(find("selectionController").selectedNode === points[0])
        verify(explorer.nodeRecordsTimerObject.running)
        // A tree activation clears the kept key.
        navigation.preservedSelectionKey = "kept"
        find("routeController").activateNode(points[1], false, "tree")
        compare(navigation.preservedSelectionKey, "")
    }

    // The scheme's requests: a navigation opens the scheme and activates the
    // node, a selection or a point only activates it.
    function test_scheme_requests_data() {
        return [
            { tag: "navigation", signal: "navigationRequested", opensScheme: true },
            { tag: "selection", signal: "selectionRequested", opensScheme: false },
            { tag: "point", signal: "pointRequested", opensScheme: false }
        ]
    }

    function test_scheme_requests(row) {
        const navigation = find("mnemonicNavigation")
        navigation[row.signal](points[1])
        verify(find("selectionController").selectedNode === points[1])
        compare(find("routeController").lastActivationSource, "mnemonic")
        if (row.opensScheme)
            tryVerify(() => explorer.workspacePanelOpen("mnemonic"), 5000)
        else
            verify(!explorer.workspacePanelOpen("mnemonic"))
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

    // Panes ---------------------------------------------------------------------

    function test_cover_below_the_header_data() {
        return [
            { tag: "records", pane: "recordsPane", cover: "recordsCover" },
            { tag: "signal", pane: "embeddedSignalChart", cover: "signalCover" },
            { tag: "markers", pane: "markersPane", cover: "markersCover" },
            { tag: "graphs", pane: "spectrumWorkspace", cover: "spectrumCover" },
            { tag: "trends", pane: "trendsPane", cover: "trendsCover" }
        ]
    }

    function test_cover_below_the_header(row) {
        const pane = find(row.pane)
        const cover = find(row.cover)
        verify(!explorer.pointSelected)
        verify(cover.visible)
        verify(pane.headerBottom > 0)
        compare(cover.mapToItem(pane, 0, 0).y, Math.ceil(pane.headerBottom))
        compare(find("coverEmptyState").title, "Точка объекта не выбрана")
        choosePoint(0)
        verify(!cover.visible)
    }

    function test_covers_kept_off_data() {
        return [
            { tag: "trends with a live series", pane: "trendsCover", member: "liveTrends",
              set: target => { target.series = [{ device: "d", port: 0, metrics: ["rms"] }] } },
            { tag: "graphs with a classifier result", pane: "spectrumCover", member: "spectrumWorkspace",
              set: target => {
                  explorer.openClassifierResultInMainWindow(savedCheck())
                  tryCompare(explorer, "pendingClassifierResult", null, 5000)
                  verify(target.externalPlotSource, "the check is shown")
              } }
        ]
    }

    function test_covers_kept_off(row) {
        const cover = find(row.pane)
        verify(cover.visible)
        row.set(find(row.member))
        verify(!explorer.pointSelected)
        verify(!cover.visible)
    }

    // A saved classifier check with one plot of three values.
    function savedCheck() {
        return { result_id: 12, node_uuid: "n-1", node_name: "Насос", tag: "CL", sample_count: 3,
                 metrics: { deviation: [0.5, 1.5, 2.5] },
                 plots: [{ name: "Отклонение", series: [{ name: "dev", result_field: "metrics.deviation" }] }] }
    }

    function test_up_and_down_in_the_signal_pane() {
        const pane = find("signalPane")
        pane.forceActiveFocus()
        keyClick(Qt.Key_Down)
        compare(passedKeys, [Qt.Key_Down], "no records: the key travels on")
        answerRecords()
        choosePoint(0)
        const records = find("recordsController")
        verify(records.select(0))
        pane.forceActiveFocus()
        keyClick(Qt.Key_Down)
        compare(records.selectedIndex, 1)
        keyClick(Qt.Key_Up)
        keyClick(Qt.Key_Up)
        compare(records.selectedIndex, 2, "before the first comes the last")
        keyClick(Qt.Key_Down)
        compare(records.selectedIndex, 0, "after the last the first")
        compare(passedKeys, [Qt.Key_Down], "accepted steps stay")
    }

    function test_markers_follow_the_front_graph() {
        const markers = find("markersPane")
        const graphs = find("spectrumWorkspace")
        const analysis = find("analysisController")
        verify(markers.analysisController === analysis)
        verify(markers.bandModel === find("bandMarkersModel"))
        verify(markers.signalBandModel === analysis.signalBandControllerObject.bandModel)
        verify(markers.showPlotHarmonics)
        const line = scale => [{ x: 10, y: scale }, { x: 20, y: 2 * scale }, { x: 30, y: scale }]
        const primary = { key: "front-a", pointName: "Точка 1", spectrumPoints: line(1) }
        verify(graphs.createComparison(primary, primary.spectrumPoints,
                                       [{ key: "front-b", pointName: "Точка 2", spectrumPoints: line(2) }]))
        const comparison = graphs.markerPane
        verify(comparison && comparison.comparisonMode, "a comparison tab in front")
        verify(comparison.markerAnalysis !== analysis)
        verify(!markers.showPlotHarmonics)
        verify(markers.analysisController === comparison.markerAnalysis)
        verify(markers.bandModel === comparison.markerAnalysis.bandModel)
        verify(markers.signalAnalysisController === analysis)
        comparison.comparisonMode = false
        verify(markers.showPlotHarmonics, "not in comparison mode")
        comparison.comparisonMode = true
        graphs.select("")
        verify(graphs.markerPane === null)
        verify(markers.showPlotHarmonics)
        verify(markers.analysisController === analysis)
    }

    function test_object_settings_from_a_detached_route() {
        explorer.setPanelLocked("route", false)
        tryVerify(() => explorer.panelDetached("route"), 5000)
        settle()
        const w = find("trafficLightSettingsWindow")
        verify(!w.visible)
        find("routePane").objectSettingsRequested()
        tryVerify(() => w.visible, 5000)
        w.hide()
    }

    function test_tool_windows_hide_while_inactive() {
        const w = find("trafficLightSettingsWindow")
        w.openSettings()
        tryVerify(() => w.visible, 5000)
        explorer.workspaceActive = false
        verify(!w.visible)
        explorer.workspaceActive = true
        tryVerify(() => w.visible, 5000)
        w.hide()
    }

    // Markup in a point's name and in a result tag is shown as text and
    // fetches nothing.
    function test_markup_in_a_point_name() {
        const probe = createTemporaryObject(probeComponent, testCase)
        verify(probe.listening)
        const markup = "<img src=\"http://127.0.0.1:" + probe.port + "/x\">"
        points[0].name = markup
        // The records show their tag.
        kvrd.answers.replies.requestRecords = () => Rows.reply(Rows.series("r", markup, 3,
                                                                           new Date(2024, 4, 1, 12, 0, 0)), [markup])
        choosePoint(0)
        verify(find("recordsController").select(0))
        testTools.waitForFrame(explorer)
        const shown = []
        const visit = item => {
            if (item.text !== undefined && String(item.text).indexOf("<img") >= 0 && item.textFormat !== undefined)
                shown.push(item)
            const children = item.children
            for (let i = 0; !!children && i < children.length; ++i)
                visit(children[i])
        }
        visit(explorer)
        const inside = pane => shown.some(item => {
            for (let up = item; up; up = up.parent) {
                if (up === pane)
                    return true
            }
            return false
        })
        verify(inside(find("routePane")), "the route shows the name")
        verify(inside(find("recordsPane")), "the records show the name")
        for (const item of shown)
            compare(item.textFormat, Text.PlainText, String(item) + " " + item.objectName)
        wait(100)
        compare(probe.connections, 0)
    }
}
