import QtQuick
import QtQml.Models
import QtTest
import Kvrd.Vovezero
import "support"

// The route tree model over rows of the real route builder: the minimal diff
// of the visible list (model signals), expansion memory, the exceedance
// filter, node states and their aggregation, node reveal, and project data
// that names its nodes "__proto__" or "constructor".
TestCase {
    id: testCase

    name: "RouteTreeModel"

    Component {
        id: modelComponent

        RouteTreeModel {}
    }

    Component {
        id: listComponent

        RouteRowList {}
    }

    // Reads every role of each list row as a view's delegate does.
    Component {
        id: readerComponent

        Instantiator {
            delegate: QtObject {
                required property var model
                readonly property var node: model.sourceNode
                readonly property string key: model.key
                readonly property string name: model.name
                readonly property int depth: model.depth
                readonly property bool expanded: model.expanded
                readonly property string state: model.state
                readonly property real priority: model.statePriority
                readonly property bool exceeds: model.hasExceedance
            }
        }
    }

    Component {
        id: nodeComponent

        FakeTreeNode {}
    }

    RouteAdapter {
        id: builder
    }

    SignalSpy {
        id: removedSpy
        signalName: "rowsRemoved"
    }

    SignalSpy {
        id: insertedSpy
        signalName: "rowsInserted"
    }

    SignalSpy {
        id: changedSpy
        signalName: "dataChanged"
    }

    property var model: null

    function init() {
        failOnWarning(/.?/)
        model = createTemporaryObject(modelComponent, testCase)
        verify(model)
        for (const spy of [removedSpy, insertedSpy, changedSpy]) {
            spy.target = model
            spy.clear()
        }
    }

    function clearSpies() {
        for (const spy of [removedSpy, insertedSpy, changedSpy])
            spy.clear()
    }

    // A node tree from {name, uuid, children: [...]}; answers the root.
    function makeTree(spec, parent) {
        const node = createTemporaryObject(nodeComponent, testCase, {
            name: spec.name, uuid: spec.uuid !== undefined ? spec.uuid : "{" + spec.name + "}",
            parent: parent === undefined ? null : parent
        })
        const children = []
        for (const child of spec.children || [])
            children.push(makeTree(child, node))
        node.children = children
        return node
    }

    function load(root) {
        const built = builder.build(root, [root])
        model.replace(built.rows, built.hierarchyComplete, built.canEnumerateChildren, built.mode)
        return built
    }

    function visibleNames() {
        const names = []
        for (let i = 0; i < model.count; ++i)
            names.push(model.get(i).name)
        return names
    }

    function rowNamed(name) {
        return model.allRows.find(row => row.name === name) || null
    }

    function indexNamed(name) {
        return visibleNames().indexOf(name)
    }

    function points(prefix, count) {
        const list = []
        for (let i = 0; i < count; ++i)
            list.push({ name: prefix + i })
        return list
    }

    // R → [A, G → [50 points], B]
    function wideTree() {
        return makeTree({ name: "R", children: [{ name: "A" }, { name: "G", children: points("p", 50) },
                                                 { name: "B" }] })
    }

    // R → [G1 → [P1, P2], G2 → [P3]]
    function smallTree() {
        return makeTree({ name: "R", children: [{ name: "G1", children: [{ name: "P1" }, { name: "P2" }] },
                                                 { name: "G2", children: [{ name: "P3" }] }] })
    }

    function test_replace_indexes() {
        const root = smallTree()
        load(root)
        compare(model.mode, "tree")
        verify(model.hierarchyComplete)
        verify(model.canEnumerateChildren)
        compare(model.count, 6)
        compare(visibleNames(), ["R", "G1", "P1", "P2", "G2", "P3"])
        const g1 = rowNamed("G1")
        compare(model.rowByKey(g1.key), g1)
        compare(model.rowByKey(""), null)
        compare(model.rowByKey("missing"), null)
        compare(model.rowsByNodeId["{P1}"], [rowNamed("P1")])
        compare(model.childrenByKey[""].map(row => row.name), ["R"])
        compare(model.childrenByKey[g1.key].map(row => row.name), ["P1", "P2"])
        compare(model.get(2).sourceNode, root.children[0].children[0])
        verify(Object.getPrototypeOf(model.rowsByKey) === null)
    }

    // Collapsing a row with 50 shown descendants is one removal of 50; the
    // rows around it keep their elements; expanding inserts them again.
    function test_collapse_is_one_block() {
        load(wideTree())
        compare(model.count, 54)
        clearSpies()
        verify(model.toggleExpanded(indexNamed("G")))
        compare(removedSpy.count, 1)
        compare(removedSpy.signalArguments[0][1], 3)
        compare(removedSpy.signalArguments[0][2], 52)
        compare(insertedSpy.count, 0)
        // Only the toggled row's expanded role changed.
        compare(changedSpy.count, 1)
        compare(changedSpy.signalArguments[0][0].row, 2)
        compare(visibleNames(), ["R", "A", "G", "B"])
        verify(!model.get(2).expanded)
        clearSpies()
        verify(model.toggleExpanded(2))
        compare(removedSpy.count, 0)
        let inserted = 0
        for (const args of insertedSpy.signalArguments)
            inserted += args[2] - args[1] + 1
        compare(inserted, 50)
        compare(model.count, 54)
        compare(model.get(53).name, "B")
    }

    function test_toggle_outside_list_data() {
        return [{ tag: "negative", index: -1 }, { tag: "past end", index: 6 }, { tag: "fraction", index: 0.5 },
                { tag: "text", index: "x" }]
    }

    function test_toggle_outside_list(row) {
        load(smallTree())
        clearSpies()
        verify(!model.toggleExpanded(row.index))
        compare(removedSpy.count + insertedSpy.count + changedSpy.count, 0)
    }

    // A reorder keeps both rows: the noted key that is not ahead is inserted.
    function test_reorder_keeps_rows() {
        const rows = [{ key: "a", name: "A" }, { key: "b", name: "B" }, { key: "c", name: "C" }]
        model.replaceVisibleRows([rows[0], rows[1]])
        model.replaceVisibleRows([rows[1], rows[0]])
        compare(visibleNames(), ["B", "A"])
        model.replaceVisibleRows([rows[2], rows[1], rows[0]])
        compare(visibleNames(), ["C", "B", "A"])
        model.replaceVisibleRows([rows[0], rows[2]])
        compare(visibleNames(), ["A", "C"])
        model.replaceVisibleRows([])
        compare(model.count, 0)
    }

    // Unchanged rows are not written; a changed one is written once.
    function test_unchanged_rows_keep_elements() {
        load(smallTree())
        clearSpies()
        model.rebuild()
        compare(removedSpy.count + insertedSpy.count + changedSpy.count, 0)
        rowNamed("P2").name = "P2 renamed"
        model.rebuild()
        compare(changedSpy.count, 1)
        compare(model.get(3).name, "P2 renamed")
    }

    function test_expansion_kept_across_replace() {
        const root = smallTree()
        load(root)
        model.toggleExpanded(indexNamed("G1"))
        compare(visibleNames(), ["R", "G1", "G2", "P3"])
        // New row objects with the same keys, plus a new branch.
        const extra = makeTree({ name: "G3", children: [{ name: "P4" }] }, root)
        root.children = root.children.concat([extra])
        load(root)
        verify(!rowNamed("G1").expanded)
        verify(rowNamed("G3").expanded)
        compare(visibleNames(), ["R", "G1", "G2", "P3", "G3", "P4"])
    }

    function test_filter() {
        load(smallTree())
        model.toggleExpanded(indexNamed("G1"))
        model.updateNodeState("{P1}", "Предупреждение", "#ff0000", 2, true)
        model.aggregateParentExceedances()
        model.showAllExceedances()
        verify(model.exceedancesOnly)
        // The collapsed group is shown open down to the exceeding point.
        compare(visibleNames(), ["R", "G1", "P1"])
        verify(!rowNamed("G1").expanded)
        model.showAllNodes()
        verify(!model.exceedancesOnly)
        compare(visibleNames(), ["R", "G1", "G2", "P3"])
        // The filter survives a replace and the rebuild honours it.
        model.showAllExceedances()
        model.replace(model.allRows.slice(), true, true, "tree")
        verify(model.exceedancesOnly)
        compare(visibleNames(), ["R", "G1", "P1"])
        // Nothing exceeds: the filtered list is empty.
        model.resetNodeStates()
        model.rebuild()
        compare(model.count, 0)
        model.reset()
        verify(!model.exceedancesOnly)
        compare(model.mode, "empty")
        compare(model.allRows.length, 0)
    }

    // The filter on and off again: the hidden rows go in blocks, come back in
    // one insertion per run between the rows that stayed, and the list is the
    // one a fresh model shows for the same rows.
    function test_filter_round_trip() {
        const root = wideTree()
        load(root)
        model.updateNodeState("{p10}", "Предупреждение", "#ff0000", 2, true)
        model.updateNodeState("{p30}", "Предупреждение", "#ff0000", 2, true)
        model.aggregateParentExceedances()
        model.syncVisibleStates()
        clearSpies()
        model.showAllExceedances()
        compare(visibleNames(), ["R", "G", "p10", "p30"])
        compare(insertedSpy.count, 0)
        clearSpies()
        model.showAllNodes()
        compare(removedSpy.count, 0)
        compare(insertedSpy.signalArguments.map(args => [args[1], args[2]]),
                [[1, 1], [3, 12], [14, 32], [34, 53]])
        const fresh = createTemporaryObject(modelComponent, testCase)
        const built = builder.build(root, [root])
        fresh.replace(built.rows, true, true, "tree")
        fresh.updateNodeState("{p10}", "Предупреждение", "#ff0000", 2, true)
        fresh.updateNodeState("{p30}", "Предупреждение", "#ff0000", 2, true)
        fresh.aggregateParentExceedances()
        fresh.syncVisibleStates()
        compare(model.count, fresh.count)
        const fields = ["key", "nodeId", "parentKey", "name", "depth", "expanded", "hasChildren", "state",
                        "stateColor", "statePriority", "hasExceedance", "exceedanceKnown", "sourceNode"]
        for (let i = 0; i < model.count; ++i) {
            for (const field of fields)
                compare(String(model.get(i)[field]), String(fresh.get(i)[field]), i + " " + field)
            verify(model.get(i) === model.visibleElements[i])
        }
    }

    // A delegate reads each row's roles, a node that is a script object
    // included, and follows state writes.
    function test_delegates_read_rows() {
        const leaf = { uuid: "leaf", name: "Leaf", children: [] }
        const top = { uuid: "top", name: "Top", children: [leaf] }
        leaf.parent = top
        const built = builder.build(top, [top])
        model.replace(built.rows, true, true, "tree")
        const reader = createTemporaryObject(readerComponent, testCase, { model: model })
        compare(reader.count, 2)
        verify(reader.objectAt(1).node === leaf)
        compare(reader.objectAt(1).key, "route/0:top/0:leaf")
        compare(reader.objectAt(1).name, "Leaf")
        compare(reader.objectAt(1).depth, 1)
        verify(reader.objectAt(0).expanded)
        verify(isNaN(reader.objectAt(1).priority))
        model.updateNodeState("leaf", "Авария", "#ff0000", 3, true)
        compare(reader.objectAt(1).state, "Авария")
        compare(reader.objectAt(1).priority, 3)
        verify(reader.objectAt(1).exceeds)
        model.toggleExpanded(0)
        compare(reader.count, 1)
        verify(!reader.objectAt(0).expanded)
    }

    // A toggle gives the list a full rebuild gives: one model toggles, the
    // other flips the row and rebuilds, over builder rows (the branch alone
    // is touched) and hand-made rows whose branch is not one run.
    function test_toggle_matches_rebuild_data() {
        return [{ tag: "collapse group", toggles: ["G"] },
                { tag: "collapse and expand", toggles: ["G", "G"] },
                { tag: "nested", toggles: ["G2", "G1", "G2", "R"] },
                { tag: "leaf", toggles: ["P1"] },
                { tag: "deferred states", deferred: true, toggles: ["G1", "G1"] },
                { tag: "under the filter", filter: true, toggles: ["G1", "R"] },
                { tag: "deferred states under the filter", filter: true, deferred: true, toggles: ["G1"] },
                { tag: "branch not one run", scattered: true, toggles: ["G1", "G1"] }]
    }

    function test_toggle_matches_rebuild(data) {
        const root = makeTree({ name: "R", children: [
            { name: "G1", children: [{ name: "P1" }, { name: "P2" }] },
            { name: "G", children: points("q", 5) },
            { name: "G2", children: [{ name: "P3" }, { name: "G3", children: [{ name: "P4" }] }] }] })
        const models = [model, createTemporaryObject(modelComponent, testCase)]
        for (const each of models) {
            let rows = builder.build(root, [root]).rows
            if (data.scattered) {
                // P2 after G2's branch: G1's branch is not one run.
                const p2 = rows.find(row => row.name === "P2")
                rows = rows.filter(row => row !== p2).concat([p2])
            }
            each.replace(rows, true, true, "tree")
            each.updateNodeState("{P1}", "Предупреждение", "#ff0000", 2, true)
            each.aggregateParentExceedances()
            if (data.filter)
                each.showAllExceedances()
            if (data.deferred) {
                each.updateNodeState("{P3}", "Авария", "#ff0000", 3, true, true)
                each.aggregateParentExceedances()
            }
        }
        const [toggled, rebuilt] = models
        const names = list => {
            const out = []
            for (let i = 0; i < list.count; ++i) {
                const e = list.get(i)
                out.push([e.key, e.name, e.expanded, e.state, e.statePriority, e.hasExceedance].join("|"))
            }
            return out
        }
        for (const name of data.toggles) {
            const index = names(toggled).findIndex(line => line.split("|")[1] === name)
            verify(index >= 0, name)
            verify(toggled.toggleExpanded(index))
            const row = rebuilt.allRows.find(each => each.name === name)
            row.expanded = !row.expanded
            rebuilt.replaceVisibleRows(rebuilt.shownRows(rebuilt.exceedancesOnly ? rebuilt.requiredSet()
                                                                                  : Object.create(null)))
            compare(names(toggled), names(rebuilt), name)
            compare(toggled.visibleElements.length, toggled.count)
            for (let i = 0; i < toggled.count; ++i)
                verify(toggled.get(i) === toggled.visibleElements[i])
        }
    }

    // Calls outside the list change nothing and signal nothing.
    function test_list_ignores_bad_calls_data() {
        return [{ tag: "insert before start", call: list => list.insert(-1, { key: "x" }) },
                { tag: "insert past end", call: list => list.insert(3, { key: "x" }) },
                { tag: "insert no object", call: list => list.insert(0, 5) },
                { tag: "insert empty array", call: list => list.append([]) },
                { tag: "remove past end", call: list => list.remove(1, 2) },
                { tag: "remove before start", call: list => list.remove(-1, 1) },
                { tag: "remove none", call: list => list.remove(0, 0) },
                { tag: "set past end", call: list => list.set(2, { key: "x" }) },
                { tag: "set no object", call: list => list.set(0, "x") },
                { tag: "property past end", call: list => list.setProperty(2, "name", "x") }]
    }

    function test_list_ignores_bad_calls(row) {
        const list = createTemporaryObject(listComponent, testCase)
        list.append([{ key: "a", name: "A" }, { key: "b", name: "B" }])
        for (const spy of [removedSpy, insertedSpy, changedSpy]) {
            spy.target = list
            spy.clear()
        }
        row.call(list)
        compare(removedSpy.count + insertedSpy.count + changedSpy.count, 0)
        compare(list.count, 2)
        compare([list.get(0).name, list.get(1).name], ["A", "B"])
        compare(list.get(2), undefined)
        compare(list.get(-1), undefined)
    }

    function test_rebuild_with_required_set() {
        load(smallTree())
        model.exceedancesOnly = true
        const required = Object.create(null)
        required[rowNamed("R").key] = true
        required[rowNamed("G2").key] = true
        model.rebuild(required)
        compare(visibleNames(), ["R", "G2"])
    }

    // [state, colour, priority, known] of each child, and the parent's result.
    function test_aggregation_data() {
        const none = ["", "", NaN, false]
        return [
            { tag: "no known child", children: [none, none], known: false, exceeds: false, state: "", color: "",
              priority: NaN },
            { tag: "levels 1 and 2", children: [["Повышенный уровень", "#111111", 1, true],
                                                 ["Предупреждение", "#222222", 2, true]],
              known: true, exceeds: true, state: "Предупреждение", color: "#222222", priority: 2 },
            { tag: "normal only", children: [["Норма", "#00aa00", 0, true], none], known: true, exceeds: false,
              state: "Норма", color: "#00aa00", priority: 0 },
            { tag: "earlier of equal stays", children: [["first", "#111111", 2, true], ["second", "#222222", 2, true]],
              known: true, exceeds: true, state: "first", color: "#111111", priority: 2 },
            { tag: "unknown alarm ignored", children: [["Аварийный уровень", "#333333", 3, false],
                                                        ["Норма", "#00aa00", 0, true]],
              known: true, exceeds: false, state: "Норма", color: "#00aa00", priority: 0 },
            { tag: "known without colour", children: [["Норма", "", 0, true]], known: true, exceeds: false,
              state: "Норма", color: "neutral", priority: 0 }
        ]
    }

    function test_aggregation(row) {
        const children = []
        for (let i = 0; i < row.children.length; ++i)
            children.push({ name: "C" + i })
        const root = makeTree({ name: "G", children: children })
        load(root)
        // An old state on the group is always replaced.
        model.updateNodeState("{G}", "old", "#999999", 3, true, true, true)
        for (let i = 0; i < row.children.length; ++i) {
            const c = row.children[i]
            model.updateNodeState("{C" + i + "}", c[0], c[1], c[2], c[2] > 0, true, c[3])
        }
        model.aggregateParentExceedances()
        const group = rowNamed("G")
        compare(group.exceedanceKnown, row.known)
        compare(group.hasExceedance, row.exceeds)
        compare(group.state, row.state)
        compare(group.stateColor, row.color === "neutral" ? String(Theme.neutralStatusColor) : row.color)
        if (isNaN(row.priority))
            verify(isNaN(group.statePriority))
        else
            compare(group.statePriority, row.priority)
        // The list follows only through the sync.
        model.syncVisibleStates()
        compare(model.get(0).state, row.state)
        compare(model.get(0).hasExceedance, row.exceeds)
    }

    // Children are done before their parents: an alarm three levels down
    // reaches the root in one pass.
    function test_aggregation_reaches_root() {
        load(makeTree({ name: "R", children: [{ name: "G", children: [{ name: "O", children: [{ name: "P" }] }] }] }))
        model.updateNodeState("{P}", "Аварийный уровень", "#dc2626", 3, true, true, true)
        model.aggregateParentExceedances()
        for (const name of ["O", "G", "R"]) {
            compare(rowNamed(name).statePriority, 3, name)
            verify(rowNamed(name).hasExceedance, name)
        }
    }

    function test_update_node_state() {
        const root = makeTree({ name: "R", children: [{ name: "A", uuid: "{same}" }, { name: "B", uuid: "{same}" }] })
        load(root)
        const a = root.children[0]
        clearSpies()
        verify(model.updateNodeState("{same}", "Норма", "#00aa00", 0, false, true, undefined, a))
        compare(rowNamed("A").state, "Норма")
        verify(rowNamed("A").exceedanceKnown, "an absent exceedanceKnown counts as known")
        compare(rowNamed("B").state, "")
        // Deferred: the list is not touched.
        compare(changedSpy.count, 0)
        compare(model.get(1).state, "")
        // The same state again changes nothing.
        verify(!model.updateNodeState("{same}", "Норма", "#00aa00", 0, false, false, true, a))
        compare(changedSpy.count, 0)
        // Without a source node every row of the id; not deferred: rebuilt.
        verify(model.updateNodeState("{same}", "Предупреждение", "#ffaa00", 2, true))
        compare(rowNamed("B").state, "Предупреждение")
        compare(model.get(1).state, "Предупреждение")
        compare(model.get(2).stateColor, "#ffaa00")
        verify(!model.updateNodeState("{unknown}", "x", "", 1, true))
        verify(!model.updateNodeState("{same}", "x", "", 1, true, true, true, root))
    }

    function test_reset_node_states() {
        load(smallTree())
        model.updateNodeState("{P1}", "Предупреждение", "#ff0000", 2, true, false, true)
        model.resetNodeStates()
        const p1 = rowNamed("P1")
        compare(p1.state, "")
        compare(p1.stateColor, String(Theme.neutralStatusColor))
        verify(isNaN(p1.statePriority))
        verify(!p1.hasExceedance && !p1.exceedanceKnown)
        compare(model.get(indexNamed("P1")).stateColor, String(Theme.neutralStatusColor))
        verify(isNaN(model.get(indexNamed("P1")).statePriority))
    }

    function test_sync_writes_only_changes() {
        load(smallTree())
        clearSpies()
        model.syncVisibleStates()
        compare(changedSpy.count, 0, "NaN against NaN is no change")
        model.updateNodeState("{P3}", "Норма", "#00aa00", 0, false, true, true)
        model.syncVisibleStates()
        compare(changedSpy.count, 4, "state, colour, priority and known of one row")
        for (const args of changedSpy.signalArguments)
            compare(args[0].row, indexNamed("P3"))
    }

    function test_reveal_node() {
        const shared = makeTree({ name: "S", children: [{ name: "X" }] })
        const root = makeTree({ name: "R", children: [{ name: "G1" }, { name: "G2" }] })
        root.children[0].children = [shared]
        root.children[1].children = [shared]
        load(root)
        compare(model.rowsByNodeId["{S}"].length, 2)
        model.toggleExpanded(indexNamed("G2"))
        model.toggleExpanded(indexNamed("G1"))
        model.toggleExpanded(indexNamed("R"))
        compare(visibleNames(), ["R"])
        const first = model.rowsByNodeId["{S}"][0]
        first.expanded = false
        // The first occurrence in tree order, its path and itself opened.
        compare(model.revealNode(shared, "", true), first.key)
        compare(visibleNames(), ["R", "G1", "S", "X", "G2"])
        // By identifier, without expanding the target.
        model.toggleExpanded(indexNamed("R"))
        first.expanded = false
        compare(model.revealNode(null, "{S}", false), first.key)
        compare(visibleNames(), ["R", "G1", "S", "G2"])
        clearSpies()
        compare(model.revealNode(createTemporaryObject(nodeComponent, testCase), "{nothing}", true), "")
        compare(model.revealNode(null, "", true), "")
        compare(removedSpy.count + insertedSpy.count + changedSpy.count, 0)
    }

    function test_reveal_node_keeps_filter() {
        load(smallTree())
        model.updateNodeState("{P1}", "Предупреждение", "#ff0000", 2, true, true, true)
        model.showAllExceedances()
        compare(model.revealNode(null, "{P3}", true), rowNamed("P3").key)
        compare(visibleNames(), ["R", "G1", "P1"])
    }

    // Identifiers from project files reach no prototype member.
    function test_hostile_identifiers() {
        const root = makeTree({ name: "R", uuid: "constructor", children: [{ name: "P", uuid: "__proto__" },
                                                                           { name: "Q", uuid: "toString" }] })
        load(root)
        compare(model.count, 3)
        compare(model.rowsByNodeId["__proto__"].length, 1)
        compare(model.rowsByNodeId["constructor"].length, 1)
        compare(model.rowByKey("__proto__"), null)
        compare(model.rowByKey("constructor"), null)
        verify(!model.updateNodeState("hasOwnProperty", "x", "", 1, true))
        verify(model.updateNodeState("__proto__", "Аварийный уровень", "#dc2626", 3, true, true, true))
        model.aggregateParentExceedances()
        compare(rowNamed("R").statePriority, 3)
        compare(model.revealNode(null, "__proto__", true), rowNamed("P").key)
        compare(model.revealNode(null, "valueOf", true), "")
        model.showAllExceedances()
        compare(visibleNames(), ["R", "P"])
    }

    // Rows whose parent keys form a loop (hand-made; the builder cuts real
    // cycles) end every ancestor walk.
    function test_parent_key_loop_ends() {
        const rows = [
            { key: "a", nodeId: "a", parentKey: "b", name: "A", expanded: false, hasChildren: true,
              hasExceedance: true, exceedanceKnown: true, statePriority: 2 },
            { key: "b", nodeId: "b", parentKey: "a", name: "B", expanded: false, hasChildren: true,
              hasExceedance: false, exceedanceKnown: false, statePriority: NaN },
            { key: "c", nodeId: "c", parentKey: "", name: "C", expanded: true, hasChildren: false,
              hasExceedance: false, exceedanceKnown: false, statePriority: NaN }
        ]
        model.replace(rows, false, false, "branch")
        compare(visibleNames(), ["C"])
        compare(model.revealNode(null, "a", true), "a")
        model.showAllExceedances()
        compare(model.count, 0)
        model.aggregateParentExceedances()
    }

    // A chain deeper than the builder's limit of 256 levels: cut there,
    // incomplete, and every row reachable.
    function test_builder_depth_limit() {
        let spec = { name: "n299" }
        for (let i = 298; i >= 0; --i)
            spec = { name: "n" + i, children: [spec] }
        const built = load(makeTree(spec))
        verify(!built.hierarchyComplete)
        compare(model.allRows.length, 256)
        compare(model.allRows[255].depth, 255)
        model.toggleExpanded(0)
        compare(model.count, 1)
        compare(model.revealNode(null, "{n255}", true), model.allRows[255].key)
        compare(model.count, 256)
    }

    function test_builder_cycle_and_depth() {
        const root = makeTree({ name: "R", children: [{ name: "A" }] })
        // A child that is its own ancestor is cut by the builder.
        root.children[0].children = [root]
        const built = load(root)
        verify(!built.hierarchyComplete)
        compare(visibleNames(), ["R", "A"])
        verify(!model.hierarchyComplete)
    }
}
