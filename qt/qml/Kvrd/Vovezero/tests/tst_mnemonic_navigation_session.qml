import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The mnemonic navigation over the program's own session: the results
// fixture's tree (Station → Pump → P0, P1) through the real bridge, adapter,
// route controller and route model; the crumbs, menu rows and the node list
// follow the real tree, and the real recorder's metric names head the table.
TestCase {
    id: testCase

    name: "MnemonicNavigationSession"
    when: windowShown
    visible: true
    width: 600
    height: 500

    RealProjectSession {
        id: realSession
    }

    KvrdAdapter {
        id: kvrdAdapter
    }
    MasterValuesAdapter {
        id: masterValuesAdapter

        kvrdFallbackEnabled: false
    }
    RouteAdapter {
        id: routeAdapter
    }
    SelectionController {
        id: selectionController
    }
    RouteTreeModel {
        id: treeModel
    }
    RouteController {
        id: routeController

        kvrdAdapter: kvrdAdapter
        routeAdapter: routeAdapter
        masterValuesAdapter: masterValuesAdapter
        selectionController: selectionController
        model: treeModel
    }
    MnemonicNavigationController {
        id: mnemonicNavigation

        routeModel: treeModel
        kvrdAdapter: kvrdAdapter
        selectedNode: selectionController.selectedNode
        projectKey: realSession.filePath
    }

    // The explorer's reaction to an edit of the open project: the route rows
    // built again around the selected node.
    Connections {
        id: editFollower

        target: realSession
        enabled: false

        function onProjectChanged() {
            routeController.rebuild(selectionController.selectedNode)
        }
    }

    FakeLivePlotSelection {
        id: selection

        metricNames: realSession.recorder.mnemonicMetricNames
    }

    Component {
        id: listComponent

        MnemonicNodeList {
            width: 400
            height: 300
            navigation: mnemonicNavigation
        }
    }

    Component {
        id: tableComponent

        MnemonicMetricTable {
            width: 900
            height: 300
            measurements: selection
            recorder: realSession.recorder
            thresholds: ({})
            schemeName: "Station"
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        editFollower.enabled = false
    }

    function rowKeyOf(name) {
        const rows = treeModel.allRows
        for (let i = 0; i < rows.length; ++i) {
            if (rows[i].name === name)
                return String(rows[i].key)
        }
        return ""
    }

    function test_navigation_follows_the_real_tree() {
        const made = realSession.openFixtureProject()
        verify(made)
        kvrdAdapter.bridge = realSession.bridge
        kvrdAdapter.refresh()
        verify(routeController.refresh(kvrdAdapter.currentNode()))
        const pump = rowKeyOf("Pump")
        verify(pump !== "")
        verify(mnemonicNavigation.visitKey(pump))
        compare(mnemonicNavigation.breadcrumbRows.map(crumb => crumb.name), ["Station", "Pump"])
        compare(mnemonicNavigation.menuRows.filter(entry => !entry.section).map(entry => entry.name)
                    .filter(name => name.indexOf("P") === 0), ["P0 · точка", "P1 · точка"])
        // A point is never the level: visiting P0 stays on Pump.
        verify(mnemonicNavigation.visitKey(rowKeyOf("P0")))
        compare(mnemonicNavigation.currentKey, pump)
        verify(!mnemonicNavigation.hasScheme)
        compare(mnemonicNavigation.schemeMessage, "Для этого узла мнемосхема не задана")

        const list = createTemporaryObject(listComponent, testCase)
        const view = findChild(list, "mnemonicChildNodes")
        compare(view.count, 2)
        tryVerify(() => view.itemAtIndex(1) !== null)
        compare(findChild(view.itemAtIndex(0), "entryName").text, "P0")
        compare(findChild(view.itemAtIndex(1), "entryMark").text, "Точка")

        // Another project forgets the level.
        verify(realSession.openFixtureProject())
        compare(mnemonicNavigation.currentKey, "")
        compare(mnemonicNavigation.history, [])
    }

    // A project built by the editor with a nested group: the crumbs, the
    // menu and the level follow the real tree.
    function test_nested_group_of_a_built_project() {
        const folder = TestFiles.folder + "/mnemonic-built"
        verify(TestFiles.write(folder + "/keep", ""))
        realSession.closeProject()
        const editor = realSession.editor
        const made = editor.createProject(TestFiles.url(folder), "Plant", true)
        verify(made.success, made.error)
        const station = editor.apply("group", "", { name: "Station" })
        verify(station.success, station.error)
        const hall = editor.apply("group", "", { name: "Hall <b>2</b>" }, station.key)
        verify(hall.success, hall.error)
        const pump = editor.apply("object", "", { name: "Pump" }, hall.key)
        verify(pump.success, pump.error)
        const point = editor.apply("point", "", { label: "P1" }, pump.key)
        verify(point.success, point.error)
        kvrdAdapter.bridge = realSession.bridge
        kvrdAdapter.refresh()
        verify(routeController.refresh(kvrdAdapter.currentNode()))
        const pumpKey = rowKeyOf("Pump")
        verify(pumpKey !== "")
        verify(mnemonicNavigation.visitKey(pumpKey))
        compare(mnemonicNavigation.breadcrumbRows.map(crumb => crumb.name), ["Station", "Hall <b>2</b>", "Pump"])
        compare(mnemonicNavigation.menuRows.filter(entry => !entry.section).map(entry => entry.name), ["P1 · точка"])
        verify(mnemonicNavigation.visitKey(rowKeyOf("Hall <b>2</b>")))
        compare(mnemonicNavigation.breadcrumbRows.map(crumb => crumb.name), ["Station", "Hall <b>2</b>"])
        compare(mnemonicNavigation.menuRows.filter(entry => !entry.section).map(entry => entry.name), ["Pump"])
    }

    // A group renamed through the editor: once the rows are built again on
    // projectChanged, the route row and the crumb show the new name and the
    // level stays.
    function test_rename_reaches_the_crumb() {
        const folder = TestFiles.folder + "/mnemonic-renamed"
        verify(TestFiles.write(folder + "/keep", ""))
        realSession.closeProject()
        const editor = realSession.editor
        const made = editor.createProject(TestFiles.url(folder), "Plant", true)
        verify(made.success, made.error)
        const station = editor.apply("group", "", { name: "Station" })
        verify(station.success, station.error)
        const hall = editor.apply("group", "", { name: "Hall" }, station.key)
        verify(hall.success, hall.error)
        const pump = editor.apply("object", "", { name: "Pump" }, hall.key)
        verify(pump.success, pump.error)
        kvrdAdapter.bridge = realSession.bridge
        kvrdAdapter.refresh()
        verify(routeController.refresh(kvrdAdapter.currentNode()))
        const stationKey = rowKeyOf("Station")
        const hallKey = rowKeyOf("Hall")
        verify(mnemonicNavigation.visitKey(hallKey))
        compare(mnemonicNavigation.breadcrumbRows.map(crumb => crumb.name), ["Station", "Hall"])

        editFollower.enabled = true
        const renamed = editor.apply("group", station.key, { name: "Station <i>A</i>" })
        verify(renamed.success, renamed.error)
        compare(treeModel.rowByKey(stationKey).name, "Station <i>A</i>")
        let shown = ""
        for (let i = 0; i < treeModel.count; ++i) {
            if (treeModel.get(i).key === stationKey)
                shown = treeModel.get(i).name
        }
        compare(shown, "Station <i>A</i>")
        compare(mnemonicNavigation.currentKey, hallKey)
        compare(mnemonicNavigation.breadcrumbRows.map(crumb => crumb.name), ["Station <i>A</i>", "Hall"])
    }

    function test_table_columns_use_the_recorder_names() {
        const names = realSession.recorder.mnemonicMetricNames
        const keys = Object.keys(names)
        verify(keys.length >= 10)
        selection.schemeRows = [{ key: "p", label: "P0", channel: "X", unit: "мм/с", port: 0, device: "d",
                                  metrics: [keys[0], keys[1], "unknown"] }]
        const table = createTemporaryObject(tableComponent, testCase)
        const titles = table.columns.map(column => column.title)
        compare(titles.length, 2)
        const expected = [String(names[keys[0]]), String(names[keys[1]])].sort((a, b) => a.localeCompare(b))
        verify(titles[0].indexOf(expected[0]) === 0, titles[0])
        verify(titles[1].indexOf(expected[1]) === 0, titles[1])
    }
}
