import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The main window over the program's own session with a project made by the
// editor: the explorer loads in the default layout, and its shutdown writes
// the layout document to the settings at once; an edit through the editor
// keeps the route's selection, expansion and mnemonic level, an edit that
// deletes the selected node falls back to the bridge's node, another
// project starts the route afresh, and a project closed while its explorer is
// still being built lets the finished explorer go; the mnemonic child list
// builds delegates after its rows' nodes are freed without reading them.
TestCase {
    id: testCase
    name: "ExplorerSession"
    when: windowShown

    RealProjectSession {
        id: realSession
    }

    property var main: null

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
        testTools.removeSetting("PanelLayout/stateJson")
        testTools.removeSetting("PanelLayout/pointTableOpened")
    }

    function cleanup() {
        if (main)
            main.destroy()
        wait(0)
        main = null
        if (realSession.loaded)
            realSession.closeProject()
    }

    function test_explorer_over_the_real_session() {
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        main = createTemporaryObject(component, null, {
                                         session: realSession,
                                         visibility: Window.Windowed,
                                         width: 1600,
                                         height: 1000
                                     })
        verify(main)
        // The size it asked for, not the one the first show fits it to: the
        // default layout has room for all its panels there.
        wait(50)
        main.width = 1600
        main.height = 1000
        const made = realSession.editor.createProject(TestFiles.url(realSession.fixtureFolder), "plant", true)
        verify(made.success, JSON.stringify(made))
        tryCompare(realSession, "loaded", true)
        tryVerify(() => main.explorer !== null, 60000, "the explorer loads")
        const explorer = main.explorer
        compare(explorer.objectName, "tremoscope")
        const c = explorer.dockingController
        compare(main.workspaceDockController, c)
        tryVerify(() => c.stateLoaded && !c.transitioning, 10000)
        const layout = explorer.workspaceDockLayoutObject
        compare(layout.collectPanels(explorer.workspaceDockTree).slice().sort(),
                ["markers", "records", "route", "signal", "spectrum", "trends"])
        tryVerify(() => explorer.panes.route.parent === layout.slotForPanel("route"))

        explorer.preparePanelShutdown()
        verify(c.shutdownSaved)
        const doc = JSON.parse(String(testTools.setting("PanelLayout/stateJson")))
        compare(doc.version, 9)
        compare(JSON.stringify(doc.tree), JSON.stringify(explorer.defaultWorkspaceDockTree))
        compare(doc.hidden.messages, true)
        compare(doc.hidden.route, undefined)
        compare(Object.keys(doc.workspaces).length, 11)
    }

    // A project closed while its explorer is still being built, after a few
    // turns of the background build: the build is finished over the open
    // project before the explorer goes (letting it go mid-build crashes Qt
    // 6.4), and the next project loads its own explorer.
    function test_project_closed_while_the_explorer_is_built() {
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        main = createTemporaryObject(component, null, {
                                         session: realSession,
                                         visibility: Window.Windowed,
                                         width: 1600,
                                         height: 1000
                                     })
        verify(main)
        const loader = find(main, "explorerLoader")
        const loaded = createTemporaryObject(signalSpyComponent, testCase, { target: loader, signalName: "loaded" })
        for (const turns of [0, 1, 3, 8]) {
            loaded.clear()
            const folder = TestFiles.folder + "/built-" + turns
            verify(TestFiles.write(folder + "/keep", ""))
            const made = realSession.editor.createProject(TestFiles.url(folder), "Plant", true)
            verify(made.success, JSON.stringify(made))
            compare(loader.status, Loader.Loading, "turns " + turns)
            for (let i = 0; i < turns && loader.status === Loader.Loading; ++i)
                wait(0)
            const building = loader.status === Loader.Loading
            realSession.closeProject()
            verify(!realSession.loaded, "turns " + turns)
            if (building)
                compare(loaded.count, 1, "turns " + turns + ": the build was finished")
            compare(main.explorer, null, "turns " + turns)
            verify(!loader.active)
            wait(0)
        }
        verify(realSession.openFixtureProject())
        tryVerify(() => main.explorer !== null, 60000, "the next project's explorer")
        tryVerify(() => rowOf(find(main.explorer, "routeTreeModel"), "P0") !== null, 10000)
    }

    Component {
        id: signalSpyComponent
        SignalSpy {}
    }

    // A navigation whose child rows stay as they were handed in.
    Component {
        id: heldNavigationComponent
        QtObject {
            property var childRows: []
            property var pointKeys: []
            readonly property var routeModel: null
            readonly property var currentNode: null
            readonly property string schemeMessage: ""
            readonly property string selectedKey: ""
            readonly property int stateRevision: 0
            function rowByKey(key) { return null }
            function nodeOf(row) { return row ? row.sourceNode : null }
            function isPoint(row) { return pointKeys.indexOf(String(row.key)) >= 0 }
            function openKey(key) {}
        }
    }

    Component {
        id: nodeListComponent
        MnemonicNodeList {
            width: 300
            height: 0
        }
    }

    // The mnemonic child list is handed the route's rows of Pump while their
    // nodes live; the project is closed before the list has built its
    // delegates in the background (the list is too short to show them). The
    // delegates built after that show the rows and read no freed node.
    function test_child_list_built_after_its_nodes_are_freed() {
        const made = realSession.openResultsFixture()
        verify(made.success, JSON.stringify(made))
        const explorer = openMain()
        const model = find(explorer, "routeTreeModel")
        tryVerify(() => rowOf(model, "P1") !== null, 10000, "the route lists P1")
        const pumpKey = String(rowOf(model, "Pump").key)
        const rows = model.allRows.filter(row => String(row.parentKey) === pumpKey)
        compare(rows.map(row => row.name), ["P0", "P1"])
        verify(rows.every(row => row.sourceNode !== null))
        const navigation = createTemporaryObject(heldNavigationComponent, testCase,
                                                 { pointKeys: rows.map(row => String(row.key)) })
        const list = createTemporaryObject(nodeListComponent, testCase, { navigation: navigation })
        navigation.childRows = rows
        realSession.closeProject()
        verify(!realSession.loaded)
        const view = find(list, "mnemonicChildNodes")
        compare(view.count, 2)
        tryVerify(() => view.itemAtIndex(1) !== null, 5000)
        compare(find(view.itemAtIndex(0), "entryName").text, "P0")
        compare(find(view.itemAtIndex(1), "entryName").text, "P1")
        compare(find(view.itemAtIndex(1), "entryMark").text, "Точка")
    }

    function find(item, name) {
        const found = findChild(item, name)
        verify(found, name)
        return found
    }

    function rowOf(model, name) {
        return model.allRows.find(row => row.name === name) || null
    }

    function expandedKeys(model) {
        return model.allRows.filter(row => row.expanded === true).map(row => String(row.key)).sort()
    }

    function visibleIndexOf(model, name) {
        for (let i = 0; i < model.count; ++i) {
            if (model.get(i).name === name)
                return i
        }
        return -1
    }

    // The editor's key of the node of that name.
    function editorKey(name) {
        const node = realSession.editor.snapshot().nodes.find(entry => entry.name === name)
        verify(node, name)
        return String(node.key)
    }

    // The name a user reads on the route panel's row at this list index,
    // once the list has scrolled it into view; "" while no delegate shows
    // it. The list reuses delegates, so a pooled one may still hold an old
    // row's text: only the list's own item at the index counts.
    function shownRouteName(explorer, index) {
        const list = find(find(explorer, "routePane"), "routeList")
        list.positionViewAtIndex(index, ListView.Contain)
        const item = list.itemAtIndex(index)
        return item ? find(item, "nameLabel").text : ""
    }

    // The main window over the session, once its explorer is laid out.
    function openMain() {
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        main = createTemporaryObject(component, null, {
                                         session: realSession,
                                         visibility: Window.Windowed,
                                         width: 1600,
                                         height: 1000
                                     })
        verify(main)
        tryVerify(() => main.explorer !== null, 60000, "the explorer loads")
        const explorer = main.explorer
        const c = explorer.dockingController
        tryVerify(() => c.stateLoaded && !c.transitioning, 10000)
        return explorer
    }

    // The results fixture with the group "Store" (the object "Crate" in it)
    // as a second root, and P1 chosen in the route with a record selected.
    function openEditedFixture() {
        const made = realSession.openResultsFixture()
        verify(made.success, JSON.stringify(made))
        const editor = realSession.editor
        const store = editor.apply("group", "", { name: "Store" })
        verify(store.success, store.error)
        verify(editor.apply("object", "", { name: "Crate" }, store.key).success)
        const explorer = openMain()
        const model = find(explorer, "routeTreeModel")
        const records = find(explorer, "recordsController")
        records.selectedTagFilters = [{ tag: "T1", fromText: "", toText: "" }, { tag: "T2", fromText: "", toText: "" }]
        tryVerify(() => rowOf(model, "P1") !== null && rowOf(model, "Crate") !== null, 10000, "the route lists P1")
        const p1 = rowOf(model, "P1").sourceNode
        verify(find(explorer, "routeController").activateNode(p1, true, "tree"))
        tryVerify(() => explorer.sharedKvrdAdapter.node === p1 && explorer.pointSelected, 5000)
        const recordsModel = find(explorer, "recordsModel")
        tryVerify(() => !records.loading && recordsModel.count > 0, 20000, "records of P1")
        verify(records.select(0))
        tryVerify(() => find(explorer, "selectionController").selectedRecordKey !== "", 10000)
        return { explorer: explorer, made: made, p1: p1 }
    }

    // An edit keeps the selection (the same node, still the bridge's), its
    // records and record, the expansion, the mnemonic level with its
    // history, and shows renamed and new nodes; another project then starts
    // the route, the selection and the level afresh.
    function test_edit_keeps_the_route_state() {
        const fixture = openEditedFixture()
        const explorer = fixture.explorer
        const editor = realSession.editor
        const model = find(explorer, "routeTreeModel")
        const route = find(explorer, "routeController")
        const selection = find(explorer, "selectionController")
        const navigation = find(explorer, "mnemonicNavigation")
        const records = find(explorer, "recordsController")
        const recordsModel = find(explorer, "recordsModel")
        const adapter = explorer.sharedKvrdAdapter
        const p1 = fixture.p1
        const storeIndex = visibleIndexOf(model, "Store")
        verify(storeIndex >= 0)
        verify(route.toggleExpanded(storeIndex))
        compare(visibleIndexOf(model, "Crate"), -1)
        verify(navigation.visitKey(String(rowOf(model, "Store").key)))
        const pumpKey = String(rowOf(model, "Pump").key)
        verify(navigation.visitKey(pumpKey))
        const history = navigation.history.slice()
        const expanded = expandedKeys(model)
        const recordKey = selection.selectedRecordKey
        const recordCount = recordsModel.count
        verify(recordKey !== "")
        const stationKey = editorKey("Station")
        wait(0)

        const edits = [
            { tag: "rename", apply: () => editor.apply("group", stationKey, { name: "Station <i>A</i>" }),
              shown: "Station <i>A</i>" },
            { tag: "new node", apply: () => editor.apply("object", "", { name: "Fan" }, stationKey), shown: "Fan" },
            { tag: "point comment", apply: () => editor.apply("point", fixture.made.points.P1,
                                                               { label: "P1", comment: "checked" }),
              shown: "P1" }
        ]
        for (const edit of edits) {
            const done = edit.apply()
            verify(done.success, edit.tag + ": " + done.error)
            verify(rowOf(model, edit.shown) !== null, edit.tag + ": shown")
            verify(selection.selectedNode === p1, edit.tag + ": the selection stays")
            verify(adapter.node === p1, edit.tag + ": the bridge is pointed back")
            compare(navigation.currentKey, pumpKey, edit.tag + ": the level stays")
            compare(navigation.history, history, edit.tag + ": the level's history stays")
            for (const key of expanded)
                verify(model.rowByKey(key) !== null && model.rowByKey(key).expanded === true,
                       edit.tag + ": " + key + " stays expanded")
            verify(!model.rowByKey(rowOf(model, "Store").key).expanded, edit.tag + ": Store stays collapsed")
            compare(visibleIndexOf(model, "Crate"), -1, edit.tag)
            verify(visibleIndexOf(model, "P1") >= 0, edit.tag + ": the expanded rows are shown")
            wait(0)
            verify(!records.loading, edit.tag + ": the records are not loaded again")
            compare(recordsModel.count, recordCount, edit.tag + ": the records stay")
            compare(selection.selectedRecordKey, recordKey, edit.tag + ": the record stays")
            verify(records.currentNode === p1, edit.tag)
        }
        compare(model.get(visibleIndexOf(model, "Station <i>A</i>")).name, "Station <i>A</i>")
        const renamedIndex = visibleIndexOf(model, "Station <i>A</i>")
        tryVerify(() => shownRouteName(explorer, renamedIndex) === "Station <i>A</i>", 5000,
                  "the renamed row's text")
        compare(navigation.breadcrumbRows.map(crumb => crumb.name), ["Station <i>A</i>", "Pump"])
        tryCompare(find(explorer, "routePane"), "selectedNodeKey", String(rowOf(model, "P1").key))

        // Another project: the route, the selection and the level start afresh.
        verify(realSession.openFixtureProject())
        tryVerify(() => main.explorer !== null, 60000, "the explorer over the other project")
        const next = main.explorer
        const nextModel = find(next, "routeTreeModel")
        tryVerify(() => rowOf(nextModel, "P0") !== null, 10000, "the other project's route")
        verify(rowOf(nextModel, "Store") === null)
        verify(rowOf(nextModel, "Fan") === null)
        verify(find(next, "selectionController").selectedNode !== p1)
        verify(nextModel.allRows.every(row => row.expanded === true))
        const level = find(next, "mnemonicNavigation").currentKey
        verify(level === "" || nextModel.rowByKey(level) !== null, level)
    }

    // An edit that deletes the selected point: the route, the selection, the
    // bridge and the records follow the bridge's node as after a refresh,
    // with no warning; the rest of the expansion stays.
    function test_edit_deleting_the_selected_node_falls_back() {
        const fixture = openEditedFixture()
        const explorer = fixture.explorer
        const model = find(explorer, "routeTreeModel")
        const route = find(explorer, "routeController")
        const selection = find(explorer, "selectionController")
        const adapter = explorer.sharedKvrdAdapter
        const records = find(explorer, "recordsController")
        verify(route.toggleExpanded(visibleIndexOf(model, "Store")))
        const removed = realSession.editor.remove("point", fixture.made.points.P1)
        verify(removed.success, removed.error)
        verify(rowOf(model, "P1") === null)
        verify(rowOf(model, "P0") !== null)
        const first = model.allRows[0].sourceNode
        verify(adapter.node === first)
        verify(selection.selectedNode === first)
        verify(!model.rowByKey(rowOf(model, "Store").key).expanded)
        tryVerify(() => records.currentNode === first && !records.loading, 10000, "the first root's records")
        wait(50)
        verify(rowOf(model, "P0") !== null)
    }

    // Delegates of rebuilt rows are still being built (the explorer builds
    // them in the background) when the next edit deletes the parent of
    // expanded rows and the selected node with them: nothing reads a deleted
    // node, and the route falls back to the bridge's node.
    function test_edit_deleting_a_parent_while_rows_are_built() {
        const editor = realSession.editor
        const made = realSession.openResultsFixture()
        verify(made.success, JSON.stringify(made))
        const hall = editor.apply("group", "", { name: "Hall" }, editorKey("Station"))
        verify(hall.success, hall.error)
        for (let i = 0; i < 40; ++i)
            verify(editor.apply("object", "", { name: "Unit " + i }, hall.key).success)
        const explorer = openMain()
        const model = find(explorer, "routeTreeModel")
        const route = find(explorer, "routeController")
        const selection = find(explorer, "selectionController")
        const adapter = explorer.sharedKvrdAdapter
        tryVerify(() => rowOf(model, "Unit 39") !== null, 10000, "the route lists the units")
        const unit = rowOf(model, "Unit 39").sourceNode
        verify(route.activateNode(unit, true, "tree"))
        tryVerify(() => adapter.node === unit && selection.selectedNode === unit)
        const hallKey = editorKey("Hall")
        const stationKey = editorKey("Station")
        for (const turns of [0, 1, 3]) {
            const renamed = editor.apply("group", hallKey, { name: "Hall " + turns })
            verify(renamed.success, renamed.error)
            verify(selection.selectedNode === unit, "turns " + turns + ": the selection stays")
            for (let i = 0; i < turns; ++i)
                wait(0)
        }
        const removed = editor.remove("node", stationKey)
        verify(removed.success, removed.error)
        verify(rowOf(model, "Station") === null)
        verify(rowOf(model, "Unit 0") === null)
        verify(model.allRows.every(row => row.sourceNode !== null && row.sourceNode !== undefined))
        const first = model.allRows.length > 0 ? model.allRows[0].sourceNode : null
        verify(adapter.node === first)
        verify(selection.selectedNode === first)
        // A few frames of background building over the rows left.
        wait(100)
        compare(find(find(explorer, "routePane"), "routeList").count, model.count)
        verify(rowOf(model, "P0") === null)
    }
}
