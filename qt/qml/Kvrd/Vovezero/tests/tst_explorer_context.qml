import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support"
import "support/record_rows.js" as Rows

// The explorer's workspace context over the scripted bridge and the fake
// session's context store: when it is stored, what a restore takes from a
// stored record (also a malformed one) and the notices of a stale node or
// record; and the explorer's activity: suspend and resume with its windows,
// and the shutdown. Timers are read as properties and left to fire.
TestCase {
    id: testCase
    name: "ExplorerContext"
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
        id: windowComponent
        Window { width: 200; height: 120 }
    }
    SignalSpy {
        id: noticeSpy
        signalName: "operationNotice"
    }

    readonly property string objectUuid: "{6B1F7C40-1A2B-4C3D-8E9F-0A1B2C3D4E50}"
    readonly property string p1Uuid: "{3f2a9d10-55aa-4b6e-9c01-7d8e9fa0b1c2}"
    readonly property string p2Uuid: "{a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d}"

    property var session: null
    property var explorer: null
    property var objectNode: null
    property var points: []

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
        testTools.removeSetting("PanelLayout/stateJson")
        testTools.removeSetting("PanelLayout/pointTableOpened")
        kvrd.reset()
        kvrd.answers.replies.activateNode = true
        kvrd.answers.replies.requestRecords = () => Rows.reply(Rows.series("r", "A", 3,
                                                                           new Date(2024, 4, 1, 12, 0, 0)), ["A"])
        session = createTemporaryObject(sessionComponent, testCase, { loaded: true, filePath: "/data/pump.kvrd" })
        // A shown scheme prepares its 3D model; the preparations wait, as no
        // prepared scene exists here.
        session.answers.held.prepareModel = true
        objectNode = createTemporaryObject(nodeComponent, testCase, { name: "Насос", uuid: objectUuid })
        points = [
            createTemporaryObject(nodeComponent, testCase, { name: "Точка 1", uuid: p1Uuid, parent: objectNode }),
            createTemporaryObject(nodeComponent, testCase, { name: "Точка 2", uuid: p2Uuid, parent: objectNode })
        ]
        objectNode.children = points
    }

    function cleanup() {
        explorer = null
        session = null
    }

    function openExplorer() {
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/tremo/Tremoscope.qml")
        compare(component.status, Component.Ready, component.errorString())
        explorer = createTemporaryObject(component, testCase, { session: session })
        verify(explorer)
        const c = explorer.dockingController
        tryVerify(() => c.stateLoaded && !c.transitioning, 5000)
        tryVerify(() => !explorer.nodeRecordsTimerObject.running, 5000)
        noticeSpy.clear()
        noticeSpy.target = explorer
        return explorer
    }

    function find(name) {
        const found = findChild(explorer, name)
        verify(found, name)
        return found
    }

    function recordsRequests() {
        return kvrd.answers.callsOf("requestRecords")
    }

    function choosePoint(index) {
        const loads = recordsRequests().length
        verify(find("routeController").activateNode(points[index], true, "tree"))
        tryVerify(() => recordsRequests().length === loads + 1, 5000)
        tryVerify(() => !find("recordsController").loading, 5000)
        verify(explorer.pointSelected)
    }

    // Until the selected record's previews are answered and no visibility
    // check is due: the restore's node change cancels a preview still under
    // way, and the explorer reports that as a signal error.
    function settlePreviews() {
        tryVerify(() => !explorer.previewVisibilityTimerObject.running
                  && explorer.activeSignalPreviewRequestId === null
                  && explorer.activeSpectrumPreviewRequestId === null, 5000)
    }

    function noticeKeys() {
        const keys = []
        for (let i = 0; i < noticeSpy.count; ++i)
            keys.push(noticeSpy.signalArguments[i][0])
        return keys
    }

    // A context as the explorer stores it for the first point, changed by
    // `extra`.
    function context(extra) {
        const made = { version: 1, nodeUuid: p1Uuid.replace(/[{}]/g, ""), nodeKey: "", recordKey: "", dateFrom: "",
                       dateTo: "", tag: "", tags: [], limit: 250, mnemonicKey: "", mnemonicUuid: "",
                       mnemonicActive: false, metric: "", scriptTitle: "", expanded: [] }
        for (const name in extra)
            made[name] = extra[name]
        return made
    }

    // Restores `stored` in an explorer whose route already lists the points
    // (the second point is shown), and waits for the records stage.
    function restore(stored) {
        openExplorer()
        choosePoint(1)
        settlePreviews()
        session.storedContext = stored
        const loads = recordsRequests().length
        explorer.beginContextRestore()
        const timer = explorer.contextRestoreTimerObject
        compare(timer.interval, 80)
        verify(explorer.restoringWorkspaceContext === timer.running)
        tryVerify(() => !explorer.restoringWorkspaceContext, 5000)
        verify(!explorer.restoringDiagnosticContext)
        return loads
    }

    // Saving ----------------------------------------------------------------

    function test_first_save_comes_with_a_node() {
        openExplorer()
        verify(!explorer.restoringWorkspaceContext, "no stored context")
        const timer = explorer.contextSaveTimerObject
        compare(timer.interval, 1500)
        verify(timer.running && timer.repeat)
        compare(explorer.contextProject, "/data/pump.kvrd")
        verify(!explorer.rememberContext(), "no node selected")
        compare(session.contextSaves.length, 0)
        choosePoint(0)
        tryVerify(() => session.contextSaves.length === 1, 5000)
        const saved = session.contextSaves[0]
        compare(saved.version, 1)
        compare(saved.nodeUuid, p1Uuid.replace(/[{}]/g, ""))
        compare(saved.limit, find("recordsController").initialLoadLimit)
        verify(Array.isArray(saved.tags) && Array.isArray(saved.expanded))
        verify(!explorer.rememberContext(), "the same context")
        timer.triggered()
        compare(session.contextSaves.length, 1, "stored once")
        choosePoint(1)
        verify(explorer.rememberContext())
        compare(session.contextSaves[1].nodeUuid, p2Uuid.replace(/[{}]/g, ""))
    }

    function test_no_save_data() {
        return [
            { tag: "records loading", set: () => { find("recordsController").loading = true } },
            { tag: "details loading", set: () => { find("recordsController").detailsLoading = true } },
            { tag: "restoring", set: () => { explorer.restoringWorkspaceContext = true } },
            { tag: "record stage pending", set: () => { explorer.pendingRecordContext = {} } },
            { tag: "another project", set: () => { session.filePath = "/data/other.kvrd" } },
            { tag: "no project", set: () => { session.loaded = false } }
        ]
    }

    function test_no_save(row) {
        openExplorer()
        choosePoint(0)
        explorer.lastSavedContext = ""
        session.contextSaves = []
        row.set()
        verify(!explorer.rememberContext())
        compare(session.contextSaves.length, 0)
    }

    // A store that fails leaves the last text, so the next tick stores.
    function test_failed_store_retries() {
        openExplorer()
        session.contextStoreFails = true
        choosePoint(0)
        verify(!explorer.rememberContext())
        compare(explorer.lastSavedContext, "")
        session.contextStoreFails = false
        explorer.contextSaveTimerObject.triggered()
        compare(session.contextSaves.length, 1)
        compare(explorer.lastSavedContext, JSON.stringify(session.contextSaves[0]))
    }

    function test_saved_before_the_project_changes() {
        openExplorer()
        choosePoint(0)
        session.contextSaves = []
        explorer.lastSavedContext = ""
        explorer.pendingRecordContext = null
        session.projectAboutToChange()
        compare(session.contextSaves.length, 1)
        compare(explorer.pendingRecordContext, null)
        verify(!explorer.contextRestoreTimerObject.running)
        // The same path again begins no restore; another one does.
        session.storedContext = context({})
        session.projectChanged()
        verify(!explorer.restoringWorkspaceContext)
        session.filePath = "/data/other.kvrd"
        session.projectChanged()
        compare(explorer.contextProject, "/data/other.kvrd")
        verify(explorer.restoringWorkspaceContext)
        tryVerify(() => !explorer.restoringWorkspaceContext, 5000)
    }

    // A change of the open project that the session announces (same path,
    // the bridge's node unchanged): the route rows are built again around the
    // selected point, so a renamed node shows its new name, and the selection
    // and a collapsed row stay.
    function test_edit_of_the_open_project_renames_route_rows() {
        openExplorer()
        choosePoint(1)
        const model = find("routeTreeModel")
        compare(model.allRows.map(row => row.name), ["Насос", "Точка 1", "Точка 2"])
        verify(model.toggleExpanded(0))
        compare(model.count, 1)
        objectNode.name = "Насос <b>2</b>"
        session.projectChanged()
        verify(!explorer.restoringWorkspaceContext)
        compare(model.allRows.map(row => row.name), ["Насос <b>2</b>", "Точка 1", "Точка 2"])
        compare(model.count, 1)
        compare(model.get(0).name, "Насос <b>2</b>")
        compare(find("selectionController").selectedNode, points[1])
    }

    // Restoring -------------------------------------------------------------

    function test_restore_limit_data() {
        return [
            { tag: "absent", limit: undefined, count: 250 },
            { tag: "zero", limit: 0, count: 250 },
            { tag: "small", limit: 10, count: 250 },
            { tag: "inside", limit: 900, count: 900 },
            { tag: "large", limit: 100000, count: 50000 },
            { tag: "text", limit: "900", count: 250 }
        ]
    }

    function test_restore_limit(row) {
        const stored = context({ limit: row.limit })
        if (row.limit === undefined)
            delete stored.limit
        const loads = restore(stored)
        tryVerify(() => recordsRequests().length === loads + 1, 5000)
        const request = recordsRequests()[loads]
        verify(request.args[0] === points[0], "the stored node")
        compare(request.args[2], row.count)
        verify(find("selectionController").selectedNode === points[0])
    }

    // The node is found by UUID when its key changed; the filters follow
    // the stored ones without malformed entries.
    function test_restore_node_and_filters() {
        const tags = [{ tag: "A", fromText: "1", toText: "2" }, { fromText: "x" }, { tag: 5 }, "B"]
        for (let i = 0; i < 60; ++i)
            tags.push({ tag: "T" + i, fromText: "", toText: "" })
        restore(context({ nodeKey: "moved/elsewhere", nodeUuid: p1Uuid.toUpperCase(), dateFrom: "2024-05-01",
                          dateTo: "2024-05-31", tag: "A", tags: tags }))
        verify(find("selectionController").selectedNode === points[0])
        const records = find("recordsController")
        compare(records.dateFrom, "2024-05-01")
        compare(records.dateTo, "2024-05-31")
        compare(records.resultTag, "A")
        const kept = records.selectedTagFilters
        compare(kept.length, 50)
        compare(kept[0].tag, "A")
        compare(kept[1].tag, "T0")
        compare(kept[49].tag, "T48")
        compare(noticeSpy.count, 0)
    }

    // Exactly the rows the list names (same key and UUID) are expanded.
    function test_restore_expansion() {
        openExplorer()
        choosePoint(1)
        const model = find("routeTreeModel")
        const objectRow = model.allRows.find(row => row.sourceNode === objectNode)
        verify(objectRow, "the object's row")
        const uuid = objectUuid.replace(/[{}]/g, "").toLowerCase()
        const others = model.allRows.filter(row => row !== objectRow)
        verify(others.length > 0)
        for (const row of others)
            row.expanded = true
        const expanded = [{ key: String(others[0].key), uuid: "another" }, { key: String(objectRow.key), uuid: uuid }]
        session.storedContext = context({ expanded: expanded })
        explorer.beginContextRestore()
        tryVerify(() => !explorer.restoringWorkspaceContext, 5000)
        verify(objectRow.expanded, "named with its UUID")
        verify(others.every(row => row.expanded === false), "a key with another UUID and unnamed rows close")
    }

    // A record of wrong types counts as absent for those members; the
    // restore always finishes.
    function test_malformed_context_data() {
        return [
            { tag: "not an object", stored: [1, 2], restoring: false },
            { tag: "text", stored: "context", restoring: false },
            { tag: "number uuid", stored: { nodeUuid: 12 }, restoring: false },
            { tag: "wrong members", stored: { nodeUuid: "3f2a9d10-55aa-4b6e-9c01-7d8e9fa0b1c2", tags: { tag: "A" },
                                               dateFrom: 5, expanded: "all", limit: null, mnemonicKey: [] },
              restoring: true }
        ]
    }

    function test_malformed_context(row) {
        openExplorer()
        choosePoint(1)
        session.storedContext = row.stored
        explorer.beginContextRestore()
        compare(explorer.restoringWorkspaceContext, row.restoring)
        tryVerify(() => !explorer.restoringWorkspaceContext && !explorer.restoringDiagnosticContext, 5000)
        if (row.restoring) {
            verify(find("selectionController").selectedNode === points[0])
            compare(find("recordsController").selectedTagFilters, [])
            compare(find("recordsController").dateFrom, "")
        } else {
            verify(find("selectionController").selectedNode === points[1])
        }
    }

    function test_stale_node() {
        restore(context({ nodeUuid: "00000000-0000-0000-0000-000000000000" }))
        compare(noticeKeys(), ["context-unavailable"])
        compare(noticeSpy.signalArguments[0][1], "Рабочий контекст изменился")
        verify(find("selectionController").selectedNode === points[1], "the selection stays")
    }

    function test_stale_record() {
        const loads = restore(context({ recordKey: "gone", metric: "rms" }))
        tryVerify(() => recordsRequests().length === loads + 1, 5000)
        tryVerify(() => explorer.pendingRecordContext === null, 5000)
        compare(noticeKeys(), ["record-context-unavailable"])
        compare(noticeSpy.signalArguments[0][2], "Прежняя запись недоступна с сохранёнными фильтрами.")
    }

    function test_stored_record_is_selected() {
        openExplorer()
        choosePoint(0)
        const records = find("recordsController")
        verify(records.select(1))
        const key = find("selectionController").selectedRecordKey
        verify(key !== "")
        verify(explorer.rememberContext())
        const stored = session.contextSaves[session.contextSaves.length - 1]
        compare(stored.recordKey, key)
        choosePoint(1)
        session.storedContext = stored
        explorer.beginContextRestore()
        tryVerify(() => find("selectionController").selectedRecordKey === key, 5000)
        compare(records.selectedIndex, 1)
        compare(noticeKeys().indexOf("record-context-unavailable"), -1, noticeKeys().join())
    }

    // Sought every 100 ms; a title never listed is given up after 100 tries.
    function test_script_plot_given_up() {
        openExplorer()
        const timer = explorer.restoreChartTimerObject
        compare(timer.interval, 100)
        explorer.pendingRecordContext = context({ scriptTitle: "Никогда" })
        explorer.restorePendingRecordContext()
        verify(timer.running)
        for (let i = 0; i < 99; ++i)
            explorer.reselectScriptPlot()
        compare(timer.attempts, 99)
        compare(timer.title, "Никогда")
        explorer.reselectScriptPlot()
        compare(timer.attempts, 100)
        compare(timer.title, "")
    }

    // The first stage is run at once here, so that later activations do not
    // move the scheme before it is read.
    function test_mnemonic_key_of_another_node() {
        openExplorer()
        choosePoint(1)
        const navigation = find("mnemonicNavigation")
        const key = navigation.keyForNode(points[1])
        verify(key !== "")
        navigation.currentKey = ""
        explorer.object3DActive = false
        session.storedContext = context({ mnemonicKey: key, mnemonicUuid: p1Uuid, mnemonicActive: true })
        explorer.beginContextRestore()
        explorer.contextRestoreTimerObject.stop()
        explorer.restoreContextNode()
        verify(!explorer.restoringWorkspaceContext)
        verify(find("selectionController").selectedNode === points[0], "the node is restored")
        compare(navigation.currentKey, "", "the scheme is left alone")
        verify(!explorer.object3DActive)
    }

    // Scheme ----------------------------------------------------------------

    function mnemonicOpen() {
        return explorer.workspacePanelOpen("mnemonic")
    }

    // An object opens its scheme after an activation only with a model; from
    // the route tree the panel is not raised.
    function test_object_scheme_opening_data() {
        return [
            { tag: "blank model name", model: "  ", source: "search", active: false, open: false },
            { tag: "model, from elsewhere", model: "pump.glb", source: "search", active: true, open: true },
            { tag: "model, from the tree", model: "pump.glb", source: "tree", active: true, open: false }
        ]
    }

    function test_object_scheme_opening(row) {
        objectNode.scheme3DActive = true
        objectNode.model3DName = row.model
        openExplorer()
        verify(!mnemonicOpen())
        verify(find("routeController").activateNode(objectNode, true, row.source))
        compare(explorer.object3DActive, row.active)
        if (row.open) {
            tryVerify(() => mnemonicOpen(), 5000)
        } else {
            wait(100)
            verify(!mnemonicOpen())
        }
    }

    // A shown scheme follows a point from the tree; a point chosen on the
    // scheme leaves it on its node.
    function test_scheme_follows_the_selection() {
        openExplorer()
        choosePoint(0)
        explorer.showObject3DWorkspace(objectNode)
        tryVerify(() => mnemonicOpen(), 5000)
        const navigation = find("mnemonicNavigation")
        const objectKey = navigation.keyForNode(objectNode)
        compare(navigation.currentKey, objectKey)
        // A point shows on its object's scheme.
        navigation.currentKey = ""
        verify(find("routeController").activateNode(points[1], true, "tree"))
        tryCompare(navigation, "currentKey", objectKey, 5000)
        navigation.currentKey = ""
        explorer.activateMnemonicNode(points[0])
        wait(100)
        compare(navigation.currentKey, "", "the scheme stays")
        verify(find("selectionController").selectedNode === points[0])
        explorer.hideObject3DWorkspace()
        verify(!explorer.object3DActive && !explorer.object3DInitialized)
        tryVerify(() => !mnemonicOpen(), 5000)
        explorer.hideObject3DWorkspace()
        verify(!explorer.object3DActive && !mnemonicOpen(), "hiding when hidden changes nothing")
    }

    // Activity --------------------------------------------------------------

    function test_suspend_and_resume_windows() {
        openExplorer()
        const shown = createTemporaryObject(windowComponent, testCase)
        const hidden = createTemporaryObject(windowComponent, testCase)
        const minimised = createTemporaryObject(windowComponent, testCase)
        shown.show()
        minimised.showMinimized()
        tryCompare(minimised, "visibility", Window.Minimized)
        for (const w of [shown, hidden, minimised])
            explorer.rememberAuxiliaryWindow(w)
        explorer.rememberAuxiliaryWindow(shown)
        compare(explorer.auxiliaryWindows.length, 4, "remembered twice, listed twice")
        explorer.workspaceActive = false
        verify(!shown.visible && !hidden.visible && !minimised.visible)
        compare(explorer.suspendedAuxiliaryWindows.length, 2, "the visible ones, once each")
        explorer.workspaceActive = true
        verify(shown.visible)
        verify(!hidden.visible)
        tryCompare(minimised, "visibility", Window.Minimized)
        compare(explorer.suspendedAuxiliaryWindows, [])
        shown.destroy()
        wait(0)
        explorer.rememberAuxiliaryWindow(hidden)
        verify(explorer.auxiliaryWindows.every(w => !!w), "destroyed ones dropped")
        compare(explorer.auxiliaryWindows.length, 3)
    }

    function test_resume_makes_the_selection_current() {
        openExplorer()
        const activations = () => kvrd.answers.callsOf("activateNode").length
        explorer.workspaceActive = false
        let before = activations()
        explorer.workspaceActive = true
        compare(activations(), before, "no selected node: the adapter is left alone")
        choosePoint(0)
        explorer.workspaceActive = false
        before = activations()
        explorer.workspaceActive = true
        compare(activations(), before + 1)
        verify(!explorer.restoringDiagnosticContext)
        compare(explorer.lastKvrdRefreshKey, explorer.kvrdRefreshKey())
    }

    function test_suspension_before_ready() {
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/tremo/Tremoscope.qml")
        explorer = createTemporaryObject(component, testCase, { session: session, workspaceActive: false })
        verify(explorer)
        verify(!explorer.contextSaveTimerObject.running)
        verify(!explorer.previewVisibilityTimerObject.running)
        explorer.workspaceActive = true
        verify(explorer.contextSaveTimerObject.running)
    }

    function test_shutdown_makes_the_explorer_inert() {
        openExplorer()
        choosePoint(0)
        explorer.lastSavedContext = ""
        session.contextSaves = []
        explorer.preparePanelShutdown()
        verify(explorer.dockingController.shutdownSaved)
        verify(String(testTools.setting("PanelLayout/stateJson")).length > 0, "the layout saved")
        compare(session.contextSaves.length, 1, "the context saved on the way")
        testTools.removeSetting("PanelLayout/stateJson")
        explorer.preparePanelShutdown()
        verify(!testTools.setting("PanelLayout/stateJson"), "the layout saved once")
        compare(session.contextSaves.length, 1)
        explorer.lastSavedContext = ""
        verify(!explorer.rememberContext())
        const w = createTemporaryObject(windowComponent, testCase)
        w.show()
        explorer.rememberAuxiliaryWindow(w)
        explorer.workspaceActive = false
        verify(w.visible, "no suspension after the shutdown")
        compare(explorer.suspendedAuxiliaryWindows, [])
    }
}
