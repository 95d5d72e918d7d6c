import QtQuick
import QtTest
import Kvrd.Vovezero
import "support"

// The mnemonic navigation controller over the real route model: levels and
// points, the history and its limit, vanished rows, roots and siblings, a
// node that occurs twice, the scheme messages, replaced rows and projects,
// the state revision and the order of assignments.
//
// Fixture route (keys):
//   r1 "Цех"                        r2 "Склад"             rp (a point at the top)
//     r1/g "Линия"                    r2/o1 (pump again)
//       r1/g/o1 "Насос"  → points r1/g/o1/p1, r1/g/o1/p2
//       r1/g/o2 "Вентилятор" → point r1/g/o2/p3
TestCase {
    id: testCase

    name: "MnemonicNavigation"

    Component {
        id: nodeComponent

        QtObject {
            property string name: ""
            property bool point: false
            property bool scheme3DActive: false
            property string model3DName: ""
        }
    }

    Component {
        id: modelComponent

        RouteTreeModel {}
    }

    Component {
        id: controllerComponent

        MnemonicNavigationController {}
    }

    Component {
        id: spyComponent

        SignalSpy {}
    }

    // The two members of the explorer's adapter that the controller reads.
    QtObject {
        id: adapter

        function nodeProperty(node, name) {
            return node ? node[name] : undefined
        }

        function nodeIsPoint(node) {
            return !!node && node.point === true
        }
    }

    // A route model that only emits the change signals.
    QtObject {
        id: signalModel

        property var rowsByKey: ({})
        property var childrenByKey: ({})
        property var allRows: []
        signal dataChanged()
        signal modelReset()
    }

    property var nodes: ({})
    property var model: null
    property var controller: null

    function init() {
        failOnWarning(/.?/)
        nodes = {
            r1: makeNode("Цех"), r2: makeNode("Склад"), rp: makeNode("Точка цеха", true),
            g: makeNode("Линия"), o1: makeNode("Насос"), o2: makeNode("Вентилятор"),
            p1: makeNode("Подшипник", true), p2: makeNode("Вал", true), p3: makeNode("Опора", true)
        }
        model = createTemporaryObject(modelComponent, testCase)
        model.replace(fixtureRows(), true, true, "tree")
        controller = createTemporaryObject(controllerComponent, testCase, { routeModel: model, kvrdAdapter: adapter })
    }

    function makeNode(name, point) {
        return createTemporaryObject(nodeComponent, testCase, { name: name, point: !!point })
    }

    function row(key, parentKey, node, name) {
        return { key: key, parentKey: parentKey, nodeId: key, name: name === undefined ? node.name : name,
                 sourceNode: node, depth: parentKey === "" ? 0 : parentKey.split("/").length, expanded: true,
                 hasChildren: true }
    }

    function fixtureRows(without) {
        const n = nodes
        const rows = [
            row("r1", "", n.r1), row("r1/g", "r1", n.g), row("r1/g/o1", "r1/g", n.o1),
            row("r1/g/o1/p1", "r1/g/o1", n.p1), row("r1/g/o1/p2", "r1/g/o1", n.p2),
            row("r1/g/o2", "r1/g", n.o2), row("r1/g/o2/p3", "r1/g/o2", n.p3),
            row("r2", "", n.r2), row("r2/o1", "r2", n.o1), row("rp", "", n.rp)
        ]
        return rows.filter(r => (without || []).indexOf(r.key) < 0)
    }

    function spy(signalName) {
        return createTemporaryObject(spyComponent, testCase, { target: controller, signalName: signalName })
    }

    function keysOf(rows) {
        return rows.map(r => String(r.key))
    }

    // ---- visiting

    function test_visit_data() {
        return [
            { tag: "a level", key: "r1/g", result: true, current: "r1/g", history: ["r1/g"] },
            { tag: "a point moves to its parent", key: "r1/g/o1/p2", result: true, current: "r1/g/o1",
              history: ["r1/g/o1"] },
            { tag: "a point without a parent row", key: "rp", result: false, current: "", history: [] },
            { tag: "an unknown key", key: "nowhere", result: false, current: "", history: [] },
            { tag: "an inherited member's name", key: "constructor", result: false, current: "", history: [] },
            { tag: "the empty key", key: "", result: false, current: "", history: [] }
        ]
    }

    function test_visit(data) {
        compare(controller.visitKey(data.key), data.result)
        compare(controller.currentKey, data.current)
        compare(controller.history, data.history)
        compare(controller.historyIndex, data.history.length - 1)
    }

    function test_revisit_changes_nothing_but_open_still_navigates() {
        verify(controller.visitKey("r1"))
        verify(controller.visitKey("r1/g"))
        const history = controller.history
        verify(controller.visitKey("r1/g"))
        verify(controller.visitNode(nodes.g))
        compare(controller.history, history)
        compare(controller.historyIndex, 1)
        const navigations = spy("navigationRequested")
        controller.openKey("r1/g")
        compare(navigations.count, 1)
        compare(navigations.signalArguments[0][0], nodes.g)
        compare(controller.history, history)
    }

    function test_open_and_select() {
        const navigations = spy("navigationRequested")
        const points = spy("pointRequested")
        const selections = spy("selectionRequested")
        controller.openKey("r1/g/o1")
        compare(controller.currentKey, "r1/g/o1")
        compare(navigations.count, 1)
        controller.openKey("r1/g/o1/p1")
        compare(points.count, 1)
        compare(points.signalArguments[0][0], nodes.p1)
        compare(controller.currentKey, "r1/g/o1")
        compare(navigations.count, 1)
        controller.selectKey("r2")
        compare(selections.count, 1)
        compare(selections.signalArguments[0][0], nodes.r2)
        controller.selectKey("r1/g/o2/p3")
        compare(points.count, 2)
        controller.selectKey("nowhere")
        compare(selections.count + points.count, 3)
        compare(controller.currentKey, "r1/g/o1")
        controller.goUp()
        compare(controller.currentKey, "r1/g")
        compare(navigations.count, 2)
    }

    // ---- history

    function test_history_keeps_the_last_128() {
        for (let i = 0; i < 129; ++i)
            verify(controller.visitKey(i % 2 === 0 ? "r1" : "r2"))
        compare(controller.history.length, 128)
        compare(controller.historyIndex, 127)
        // The first visit (r1) is gone: the list starts with the second.
        compare(controller.history[0], "r2")
        compare(controller.history[127], "r1")
        verify(controller.canGoBack)
        verify(!controller.canGoForward)
    }

    function test_back_then_visit_drops_the_forward_part() {
        controller.visitKey("r1")
        controller.visitKey("r1/g")
        controller.visitKey("r1/g/o1")
        const navigations = spy("navigationRequested")
        controller.moveHistory(-1)
        compare(controller.currentKey, "r1/g")
        compare(controller.historyIndex, 1)
        compare(navigations.count, 1)
        compare(navigations.signalArguments[0][0], nodes.g)
        verify(controller.canGoForward)
        controller.moveHistory(1)
        compare(controller.currentKey, "r1/g/o1")
        controller.moveHistory(-1)
        controller.visitKey("r1/g/o2")
        compare(controller.history, ["r1", "r1/g", "r1/g/o2"])
        compare(controller.historyIndex, 2)
        verify(!controller.canGoForward)
    }

    function test_vanished_entries_are_skipped() {
        controller.visitKey("r1")
        controller.visitKey("r1/g")
        controller.visitKey("r2")
        controller.moveHistory(-1)
        controller.moveHistory(-1)
        compare(controller.currentKey, "r1")
        // r1/g goes; the level (r1) survives, so does the history.
        model.replace(fixtureRows(["r1/g"]), true, true, "tree")
        compare(controller.currentKey, "r1")
        compare(controller.history, ["r1", "r1/g", "r2"])
        compare(controller.historyTarget(1), 2)
        controller.moveHistory(1)
        compare(controller.currentKey, "r2")
        compare(controller.historyTarget(-1), 0)
        // Now r1 goes too: nothing usable is left behind.
        model.replace(fixtureRows(["r1/g", "r1"]), true, true, "tree")
        compare(controller.currentKey, "r2")
        verify(!controller.canGoBack)
        compare(controller.historyTarget(-1), -1)
        const navigations = spy("navigationRequested")
        controller.moveHistory(-1)
        compare(controller.currentKey, "r2")
        compare(controller.historyIndex, 2)
        compare(navigations.count, 0)
    }

    // ---- rows around the level

    function test_roots_without_a_level() {
        compare(controller.currentRow, null)
        compare(controller.parentRow, null)
        compare(keysOf(controller.childRows), ["r1", "r2", "rp"])
        compare(controller.breadcrumbRows, [])
        compare(controller.menuRows, [
            { section: true, key: "", name: "Корни маршрута" },
            { section: false, key: "r1", name: "Цех" },
            { section: false, key: "r2", name: "Склад" },
            { section: false, key: "rp", name: "Точка цеха · точка" }
        ])
        const navigations = spy("navigationRequested")
        controller.goUp()
        compare(navigations.count, 0)
        compare(controller.currentKey, "")
    }

    function test_menu_rows_data() {
        return [
            { tag: "a root: the other roots are siblings", key: "r2", menu: [
                  { section: true, key: "", name: "Дочерние узлы" },
                  { section: false, key: "r2/o1", name: "Насос" },
                  { section: true, key: "", name: "На этом уровне" },
                  { section: false, key: "r1", name: "Цех" },
                  { section: false, key: "rp", name: "Точка цеха · точка" }] },
            { tag: "an object with points", key: "r1/g/o2", menu: [
                  { section: true, key: "", name: "Дочерние узлы" },
                  { section: false, key: "r1/g/o2/p3", name: "Опора · точка" },
                  { section: true, key: "", name: "На этом уровне" },
                  { section: false, key: "r1/g/o1", name: "Насос" }] },
            { tag: "no children, no siblings", key: "r2/o1", menu: [
                  { section: true, key: "", name: "Дочерние узлы" },
                  { section: true, key: "", name: "Дочерних узлов нет" }] }
        ]
    }

    function test_menu_rows(data) {
        verify(controller.visitKey(data.key))
        compare(controller.menuRows, data.menu)
    }

    function test_breadcrumbs() {
        controller.visitKey("r1/g/o1/p1")
        compare(controller.breadcrumbRows, [{ key: "r1", name: "Цех" }, { key: "r1/g", name: "Линия" },
                                            { key: "r1/g/o1", name: "Насос" }])
        compare(controller.parentRow.key, "r1/g")
    }

    function test_breadcrumbs_stop_on_a_cycle() {
        const a = makeNode(""), b = makeNode("Б")
        model.replace([row("a", "b", a, ""), row("b", "a", b)], true, true, "tree")
        verify(controller.visitKey("a"))
        compare(controller.breadcrumbRows, [{ key: "b", name: "Б" }, { key: "a", name: "Узел" }])
        // Neither row is a root: each parent key names a row.
        controller.clear()
        compare(controller.childRows, [])
    }

    function test_node_twice_in_the_route() {
        compare(controller.keyForNode(nodes.o1), "r1/g/o1")
        verify(controller.visitKey("r2/o1"))
        compare(controller.keyForNode(nodes.o1), "r2/o1")
        compare(controller.keyForNode(nodes.o2), "r1/g/o2")
        compare(controller.keyForNode(null), "")
        compare(controller.keyForNode(makeNode("elsewhere")), "")
        controller.selectedNode = nodes.o1
        compare(controller.selectedKey, "r2/o1")
        verify(controller.visitNode(nodes.o2))
        compare(controller.currentKey, "r1/g/o2")
        compare(controller.selectedKey, "r1/g/o1")
    }

    function test_scheme_data() {
        return [
            { tag: "active and named", active: true, file: " pump.glb ", scheme: true,
              message: "Мнемосхема для этого узла отключена" },
            { tag: "named, switched off", active: false, file: "pump.glb", scheme: false,
              message: "Мнемосхема для этого узла отключена" },
            { tag: "active, blank name", active: true, file: "   ", scheme: false,
              message: "Для этого узла мнемосхема не задана" },
            { tag: "nothing", active: false, file: "", scheme: false,
              message: "Для этого узла мнемосхема не задана" }
        ]
    }

    function test_scheme(data) {
        nodes.o1.scheme3DActive = data.active
        nodes.o1.model3DName = data.file
        verify(controller.visitKey("r1/g/o1"))
        compare(controller.hasScheme, data.scheme)
        compare(controller.schemeMessage, data.message)
        controller.kvrdAdapter = null
        verify(!controller.hasScheme)
        compare(controller.schemeMessage, "Для этого узла мнемосхема не задана")
    }

    // ---- changes of the route and the project

    function test_replaced_rows_data() {
        return [
            { tag: "the level vanishes", without: ["r1/g/o1"], current: "", history: [] },
            { tag: "the level survives", without: ["r1/g/o2"], current: "r1/g/o1", history: ["r1", "r1/g/o1"] }
        ]
    }

    function test_replaced_rows(data) {
        controller.visitKey("r1")
        controller.visitKey("r1/g/o1")
        controller.preservedSelectionKey = "r1/g/o1"
        model.replace(fixtureRows(data.without), true, true, "tree")
        compare(controller.currentKey, data.current)
        compare(controller.history, data.history)
        compare(controller.historyIndex, data.history.length - 1)
        compare(controller.preservedSelectionKey, data.current === "" ? "" : "r1/g/o1")
    }

    function test_project_change_clears() {
        controller.visitKey("r1/g")
        controller.preservedSelectionKey = "r1/g"
        controller.projectKey = "/projects/other.kvrd"
        compare(controller.currentKey, "")
        compare(controller.history, [])
        compare(controller.historyIndex, -1)
        compare(controller.preservedSelectionKey, "")
    }

    function test_state_revision() {
        const revision = controller.stateRevision
        // A state written into a shown element is a dataChanged of the model.
        model.updateNodeState("r1", "Норма", String(Theme.dataNormalColor), 0, false, false, true)
        verify(controller.stateRevision > revision)
        controller.routeModel = signalModel
        const before = controller.stateRevision
        signalModel.dataChanged()
        signalModel.modelReset()
        compare(controller.stateRevision, before + 2)
    }

    function test_history_is_assigned_before_the_level() {
        const seen = []
        const listener = () => seen.push({ key: controller.currentKey, history: controller.history.slice(),
                                           index: controller.historyIndex })
        controller.currentKeyChanged.connect(listener)
        controller.visitKey("r1")
        controller.visitKey("r1/g/o1/p1")
        controller.currentKeyChanged.disconnect(listener)
        compare(seen, [{ key: "r1", history: ["r1"], index: 0 },
                       { key: "r1/g/o1", history: ["r1", "r1/g/o1"], index: 1 }])
    }
}
