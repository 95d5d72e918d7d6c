import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support"

// The explorer's workspace context over the scripted bridge and the fake
// session's context store: when it is stored; the object's scheme as a
// selection opens and follows it; and the explorer's activity: suspend and
// resume with its windows, and the shutdown. Timers are read as properties and
// left to fire.
ExplorerContextFixture {
    id: testCase
    name: "ExplorerContext"

    Component {
        id: windowComponent
        Window { width: 200; height: 120 }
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
        // The timer stores the point with its chosen record. A tick in the
        // moment between the choice and the request of the point's records
        // (nothing is loading yet) stores the point with no record first, and
        // the next tick the record.
        const lastSave = () => session.contextSaves[session.contextSaves.length - 1]
        tryVerify(() => session.contextSaves.length > 0 && lastSave().recordKey !== "", 5000)
        const stored = session.contextSaves.length
        verify(stored <= 2, "stored " + stored + " times")
        const saved = lastSave()
        compare(saved.version, 1)
        compare(saved.nodeUuid, p1Uuid.replace(/[{}]/g, ""))
        compare(saved.limit, find("recordsController").initialLoadLimit)
        verify(Array.isArray(saved.tags) && Array.isArray(saved.expanded))
        verify(!explorer.rememberContext(), "the same context")
        timer.triggered()
        compare(session.contextSaves.length, stored, "stored once")
        choosePoint(1)
        // The timer may have stored the new context, with or without its
        // record, while the point loaded.
        explorer.rememberContext()
        verify(session.contextSaves.length > stored, "the new context is stored")
        compare(lastSave().nodeUuid, p2Uuid.replace(/[{}]/g, ""))
        verify(!explorer.rememberContext(), "the new context stored once")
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
