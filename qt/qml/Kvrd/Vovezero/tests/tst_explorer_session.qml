import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The main window over the program's own session with a project made by the
// editor: the explorer loads in the default layout, and its shutdown writes
// the layout document to the settings at once; an edit through the editor
// keeps the route's selection, expansion and mnemonic level, while another
// project starts the route afresh.
TestCase {
    id: testCase
    name: "ExplorerSession"
    when: windowShown

    RealProjectSession {
        id: realSession
    }

    property var main: null

    function init() {
        failOnWarning(/^(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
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

    function test_edit_keeps_the_route_state() {
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        main = createTemporaryObject(component, null, {
                                         session: realSession,
                                         visibility: Window.Windowed,
                                         width: 1600,
                                         height: 1000
                                     })
        verify(main)
        const folder = TestFiles.folder + "/explorer-edited"
        verify(TestFiles.write(folder + "/keep", ""))
        const editor = realSession.editor
        const made = editor.createProject(TestFiles.url(folder), "Plant", true)
        verify(made.success, JSON.stringify(made))
        const station = editor.apply("group", "", { name: "Station" })
        verify(station.success, station.error)
        const hall = editor.apply("group", "", { name: "Hall" }, station.key)
        verify(hall.success, hall.error)
        const pump = editor.apply("object", "", { name: "Pump" }, hall.key)
        verify(pump.success, pump.error)
        verify(editor.apply("point", "", { label: "P1" }, pump.key).success)
        verify(editor.apply("group", "", { name: "Store" }).success)
        tryVerify(() => main.explorer !== null, 60000, "the explorer loads")
        const explorer = main.explorer
        const c = explorer.dockingController
        tryVerify(() => c.stateLoaded && !c.transitioning, 10000)

        const model = find(explorer, "routeTreeModel")
        const route = find(explorer, "routeController")
        const selection = find(explorer, "selectionController")
        const navigation = find(explorer, "mnemonicNavigation")
        const adapter = explorer.sharedKvrdAdapter
        tryVerify(() => rowOf(model, "Pump") !== null, 10000, "the route lists Pump")
        const hallNode = rowOf(model, "Hall").sourceNode
        verify(route.activateNode(hallNode, true, "tree"))
        tryVerify(() => adapter.node === hallNode && selection.selectedNode === hallNode)
        const pumpIndex = visibleIndexOf(model, "Pump")
        verify(pumpIndex >= 0)
        if (!model.get(pumpIndex).expanded)
            verify(route.toggleExpanded(pumpIndex))
        const hallKey = String(rowOf(model, "Hall").key)
        verify(navigation.visitKey(hallKey))
        const expanded = expandedKeys(model)
        verify(expanded.indexOf(String(rowOf(model, "Pump").key)) >= 0, JSON.stringify(expanded))
        wait(0)

        const edits = [
            { tag: "rename", apply: () => editor.apply("group", station.key, { name: "Station <i>A</i>" }),
              shown: "Station <i>A</i>" },
            { tag: "new node", apply: () => editor.apply("object", "", { name: "Fan" }, hall.key), shown: "Fan" }
        ]
        for (const edit of edits) {
            const done = edit.apply()
            verify(done.success, edit.tag + ": " + done.error)
            wait(0)
            tryVerify(() => rowOf(model, edit.shown) !== null, 5000, edit.tag + " shown")
            verify(selection.selectedNode === hallNode, edit.tag + ": the selection stays")
            verify(adapter.node === hallNode, edit.tag + ": the bridge is pointed back")
            compare(navigation.currentKey, hallKey, edit.tag + ": the level stays")
            for (const key of expanded)
                verify(model.rowByKey(key) !== null && model.rowByKey(key).expanded === true,
                       edit.tag + ": " + key + " stays expanded")
            verify(visibleIndexOf(model, "P1") >= 0, edit.tag + ": the expanded rows are shown")
        }
        compare(navigation.breadcrumbRows.map(crumb => crumb.name), ["Station <i>A</i>", "Hall"])

        // Another project: the route, the selection and the level start afresh.
        verify(realSession.openFixtureProject())
        tryVerify(() => main.explorer !== null, 60000, "the explorer over the other project")
        const next = main.explorer
        const nextModel = find(next, "routeTreeModel")
        tryVerify(() => rowOf(nextModel, "P0") !== null, 10000, "the other project's route")
        verify(rowOf(nextModel, "Hall") === null)
        verify(find(next, "selectionController").selectedNode !== hallNode)
        // The level is none or one of the new rows.
        const level = find(next, "mnemonicNavigation").currentKey
        verify(level === "" || nextModel.rowByKey(level) !== null, level)
    }
}
