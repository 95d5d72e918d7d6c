import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// The route rows of any node tree: forests, the two-argument call, cycles,
// shared nodes, the depth limit, the child(i)/rowCount form, failing getters
// and resolvers, keys of nodes without ids, and the real project tree.
TestCase {
    id: testCase
    name: "RouteAdapter"

    RouteAdapter {
        id: adapter
    }

    RealProjectSession {
        id: realSession
    }

    function init() {
        failOnWarning(/.?/)
    }

    // A plain node; children are linked to their parent.
    function node(id, name, children) {
        const made = { uuid: id, name: name, children: children || [] }
        for (const child of made.children)
            child.parent = made
        return made
    }

    function summary(rows) {
        return rows.map(row => [row.name, row.depth, row.hasChildren].join(":"))
    }

    function test_empty_without_a_current_node() {
        const result = adapter.build(null, [node("a", "A")], () => ({ state: "a" }))
        compare(result.mode, "empty")
        compare(result.rows, [])
        compare(result.rootNode, null)
        compare(result.hierarchyComplete, false)
        compare(result.canEnumerateChildren, false)
    }

    function test_forest_of_two_roots() {
        const a1 = node("a1", "A1")
        const a2 = node("a2", "A2")
        const a = node("a", "A", [a1, a2])
        const b = node("b", "B")
        const result = adapter.build(a2, [a, b], n => ({ state: n.name, color: "#ff0000", priority: 2,
                                                          hasExceedance: true, known: 1 }))
        compare(result.mode, "forest")
        compare(summary(result.rows), ["A:0:true", "A1:1:false", "A2:1:false", "B:0:false"])
        compare(result.rows.map(row => row.key), ["route/0:a", "route/0:a/0:a1", "route/0:a/1:a2", "route/1:b"])
        compare(result.rows[1].parentKey, result.rows[0].key)
        compare(result.rows[0].parentKey, "")
        compare(result.rootNode, a)
        compare(result.rootNodes, [a, b])
        verify(result.hierarchyComplete)
        verify(result.canEnumerateChildren)
        const row = result.rows[3]
        compare(Object.keys(row), ["key", "nodeId", "parentKey", "name", "nodeType", "depth", "expanded",
                                   "hasChildren", "state", "stateColor", "statePriority", "hasExceedance",
                                   "exceedanceKnown", "sourceNode"])
        compare(row.state, "B")
        compare(row.stateColor, "#ff0000")
        compare(row.statePriority, 2)
        compare(row.hasExceedance, true)
        compare(row.exceedanceKnown, true)
        compare(row.sourceNode, b)
        verify(result.rows.every(r => r.expanded === true))
    }

    function test_two_argument_form() {
        const child = node("c", "C")
        const root = node("r", "R", [child])
        const resolver = n => ({ state: "s-" + n.name })
        const result = adapter.build(child, resolver)
        compare(result.mode, "tree")
        compare(result.rootNode, root)
        verify(result.rootNodes === undefined)
        compare(result.rows.map(row => row.state), ["s-R", "s-C"])
        compare(result.rows.map(row => row.key), ["route/0:r", "route/0:r/0:c"])
    }

    function test_cycles_and_shared_nodes() {
        // A child that is its own ancestor gets no row; the rest is listed.
        const leaf = node("leaf", "Leaf")
        const middle = node("m", "M", [leaf])
        const top = node("t", "T", [middle])
        middle.children.push(top)
        const result = adapter.build(top, [top])
        compare(summary(result.rows), ["T:0:true", "M:1:true", "Leaf:2:false"])
        compare(result.hierarchyComplete, false)

        // A node under two parents gets two rows with different keys.
        const shared = { uuid: "s", name: "S", children: [] }
        const left = node("l", "L", [shared])
        const right = node("r", "R", [shared])
        const twice = adapter.build(left, [left, right])
        compare(summary(twice.rows), ["L:0:true", "S:1:false", "R:0:true", "S:1:false"])
        verify(twice.rows[1].key !== twice.rows[3].key)
        compare(twice.rows[1].nodeId, twice.rows[3].nodeId)
        verify(twice.hierarchyComplete)

        // A looping parent chain ends the branch walk.
        const a = { uuid: "a", name: "A" }
        const b = { uuid: "b", name: "B", parent: a }
        a.parent = b
        compare(adapter.parentBranch(b), [a, b])
    }

    function test_depth_limit() {
        let deepest = node("n299", "N299")
        for (let i = 298; i >= 0; --i)
            deepest = node("n" + i, "N" + i, [deepest])
        const result = adapter.build(deepest, [deepest])
        compare(result.rows.length, 256)
        compare(result.rows[255].depth, 255)
        compare(result.rows[255].name, "N255")
        compare(result.hierarchyComplete, false)
        let bottom = deepest
        while (bottom.children.length > 0)
            bottom = bottom.children[0]
        // The branch walk takes at most 256 nodes, so the root is the 256th ancestor.
        const branch = adapter.parentBranch(bottom)
        compare(branch.length, 256)
        compare(branch[255], bottom)
        compare(adapter.build(bottom, [deepest]).rootNode, branch[0])
    }

    function test_child_enumeration_forms() {
        // child(i) with rowCount, answers that are not set are left out.
        const kids = [node("k0", "K0"), null, node("k2", "K2")]
        const model = { uuid: "m", name: "Model", rowCount: function () { return kids.length },
                        child: function (i) { return kids[i] } }
        const viaRows = adapter.build(model, [model])
        compare(summary(viaRows.rows), ["Model:0:true", "K0:1:false", "K2:1:false"])
        verify(viaRows.hierarchyComplete)
        // A getter that throws falls through to the next form.
        const getters = { uuid: "g", name: "G", getChildren: function () { throw new Error("no") },
                          children: function () { return [node("c", "C")] } }
        compare(summary(adapter.build(getters, [getters]).rows), ["G:0:true", "C:1:false"])
        // childNodes and an array-like list.
        const listed = { uuid: "x", name: "X", childNodes: { length: 1, 0: node("y", "Y") } }
        compare(summary(adapter.build(listed, [listed]).rows), ["X:0:true", "Y:1:false"])
        // A failing rowCount and a negative count are unsupported.
        for (const count of [function () { throw new Error("no") }, -1, "abc"]) {
            const info = adapter.childInfo({ child: function () { return {} }, rowCount: count })
            compare(info.supported, false)
        }
        compare(adapter.childInfo({ child: function () { return {} }, rowCount: 0 }), { supported: true, children: [] })
        compare(adapter.childInfo(null), { supported: false, children: [] })
    }

    function test_failing_getters_and_resolver() {
        const hostile = {}
        for (const name of ["uuid", "id", "name", "label", "type", "parent", "children", "childNodes"])
            Object.defineProperty(hostile, name, { get: function () { throw new Error(name) } })
        compare(adapter.explicitNodeId(hostile), "")
        compare(adapter.nodeName(hostile), "")
        compare(adapter.parentNode(hostile), null)
        compare(adapter.childInfo(hostile).supported, false)

        const good = node("g", "Good")
        const bad = node("b", "Bad")
        const root = node("r", "Root", [good, bad])
        const result = adapter.build(root, [root], n => {
            if (n === bad)
                throw new Error("resolver failed")
            return n === root ? undefined : { state: "ok", known: true }
        })
        compare(result.rows.length, 3)
        compare(result.rows[1].state, "ok")
        compare(result.rows[1].exceedanceKnown, true)
        for (const row of [result.rows[0], result.rows[2]]) {
            compare(row.state, "")
            compare(row.stateColor, "")
            verify(isNaN(row.statePriority))
            compare(row.hasExceedance, false)
            compare(row.exceedanceKnown, false)
        }
        verify(result.hierarchyComplete)
    }

    // Ids whose text cannot be made count as no id: the node keeps its row,
    // keyed by its fallback index and name, and the build goes on.
    function test_ids_without_text_data() {
        const throwing = { toString: function () { throw new Error("toString") } }
        return [
            { tag: "toString throws", id: throwing },
            { tag: "toString answers an id that throws", id: { toString: () => throwing } },
            { tag: "toString not callable", id: { toString: 1, valueOf: () => ({}) } },
            { tag: "no prototype", id: Object.create(null) }
        ]
    }

    function test_ids_without_text(data) {
        const odd = { uuid: data.id, name: "Odd", children: [] }
        compare(adapter.explicitNodeId(odd), "")
        compare(adapter.nodeKey(odd, 3), "route-node-3-Odd")
        const root = node("r", "Root", [odd, node("n", "Next")])
        const result = adapter.build(root, [root])
        compare(result.rows.map(row => row.key), ["route/0:r", "route/0:r/0:route-node-1-Odd", "route/0:r/1:n"])
        compare(result.rows[1].nodeId, "")
        compare(result.rows[1].name, "Odd")
        verify(result.hierarchyComplete)
    }

    function test_branch_mode_and_keys_without_ids() {
        // The current node's children cannot be found: the rows are its branch.
        const top = { name: "Station" }
        const pump = { name: "Pump", parent: top }
        const point = { name: "P0", parent: function () { return pump } }
        const result = adapter.build(point)
        compare(result.mode, "branch")
        compare(result.canEnumerateChildren, false)
        compare(result.hierarchyComplete, false)
        compare(summary(result.rows), ["Station:0:true", "Pump:1:true", "P0:2:false"])
        compare(result.rows.map(row => row.key),
                ["route/0:route-node-0-Station", "route/0:route-node-0-Station/1:route-node-1-Pump",
                 "route/0:route-node-0-Station/1:route-node-1-Pump/2:route-node-2-P0"])

        // Keys in a tree: the fallback index is the number of rows built so far.
        const v = { uuid: "V", name: "V" }
        const u = { uuid: "U", children: [{ name: "First" }, v] }
        const pumpRow = { children: [{ name: "A" }, { name: "B" }, { name: "Pump" }] }
        const tree = adapter.build(u, [u, pumpRow])
        compare(tree.rows[0].key, "route/0:U")
        compare(tree.rows[0].name, "U")
        compare(tree.rows[2].key, "route/0:U/1:V")
        compare(tree.rows[6].key, "route/1:route-node-3-/2:route-node-6-Pump")
        compare(adapter.nodeKey({ name: "Pump" }, 3), "route-node-3-Pump")
        // A node whose children cannot be listed has a row and makes the tree incomplete.
        const partial = adapter.build(u, [{ uuid: "q", children: [{ uuid: "w" }] }])
        compare(partial.rows.length, 2)
        compare(partial.rows[1].hasChildren, false)
        compare(partial.hierarchyComplete, false)
    }

    // Nodes of every member kind: the rows carry what the guarded readers
    // answer for each node (id, name, type, children) whichever way the node
    // was read, and the state resolver's record field by field.
    function test_rows_match_guarded_readers_data() {
        const throwing = { uuid: "t" }
        Object.defineProperty(throwing, "name", { get: () => { throw new Error("name") } })
        const throwingChildren = { uuid: "tc", name: "TC" }
        Object.defineProperty(throwingChildren, "children", { get: () => { throw new Error("children") } })
        throwingChildren.nodes = [{ uuid: "tc1", name: "TC1" }]
        const f1 = node("f1", "F1")
        const g1 = node("g1", "G1")
        return [
            { tag: "plain", root: node("r", "R", [node("a", "A"), node("b", "")]) },
            { tag: "empty id and name", root: { uuid: "", name: "", children: [{ id: "x" }, {}] } },
            { tag: "other members", root: { id: "o", label: "L", kind: "group", childNodes: [
                { nodeId: "n", title: "T", category: "point" }, { key: "k", displayName: "D", nodeType: "t" }] } },
            { tag: "non-text members", root: { uuid: 7, name: 8, type: 9, children: [
                { uuid: { toString: () => "ts" }, name: { toString: () => "N" } }, { id: false, name: true }] } },
            { tag: "hostile ids", root: node("__proto__", "P", [node("constructor", "C"), node("toString", "")]) },
            { tag: "throwing members", root: { uuid: "th", name: "TH", children: [throwing, throwingChildren] } },
            { tag: "array-like children", root: { uuid: "al", children: { length: 2, 0: node("a0", "A0"), 1: null } } },
            { tag: "function children", root: { uuid: "f", children: () => [f1] } },
            { tag: "getter and rowCount", root: { uuid: "g", getChildren: () => [g1] } }
        ]
    }

    function test_rows_match_guarded_readers(data) {
        const states = [{ state: "s", color: "#010203", priority: 2, hasExceedance: true, known: 1 }, "text", null]
        let n = 0
        const resolver = () => states[n++ % states.length]
        const result = adapter.build(data.root, [data.root], resolver)
        verify(result.rows.length > 0)
        n = 0
        for (const row of result.rows) {
            const source = row.sourceNode
            compare(row.nodeId, adapter.explicitNodeId(source), row.key)
            compare(row.name, adapter.nodeName(source), row.key)
            compare(row.nodeType, adapter.nodeType(source), row.key)
            compare(row.hasChildren, adapter.childInfo(source).children.length > 0, row.key)
            const state = adapter.resolveState(source, resolver)
            compare([row.state, row.stateColor, row.statePriority, row.hasExceedance, row.exceedanceKnown],
                    [adapter.safeProperty(state, "state"), adapter.safeProperty(state, "color"),
                     adapter.safeProperty(state, "priority"), adapter.safeProperty(state, "hasExceedance"),
                     Boolean(adapter.safeProperty(state, "known"))], row.key)
            compare(row.expanded, true)
        }
        // Keys are the parent's key, the sibling index and the node's key.
        for (const row of result.rows) {
            const parent = result.rows.find(other => other.key === row.parentKey)
            const siblings = parent ? adapter.childInfo(parent.sourceNode).children : [data.root]
            compare(row.key, adapter.pathKey(row.sourceNode, row.parentKey, siblings.indexOf(row.sourceNode),
                                             result.rows.indexOf(row)))
        }
    }

    function test_helpers() {
        compare(adapter.explicitNodeId({ uuid: { toString: () => "{u}" } }), "{u}")
        compare(adapter.explicitNodeId({ id: 0 }), "0")
        compare(adapter.explicitNodeId({ key: "k", nodeId: "n" }), "n")
        compare(adapter.nodeType({ kind: "point", category: "x" }), "point")
        compare(adapter.nodeType({}), "")
        compare(adapter.occurrenceKey({ uuid: "u" }, "", -1, 4), "route-root/4:u")
        compare(adapter.occurrenceKey({ uuid: "u" }, "route/0:a", 2, 4), "route/0:a/2:u")
        compare(adapter.pathKey({ uuid: "u" }, "", NaN, 5), "route/5:u")
        compare(adapter.toArray("abc"), [])
        compare(adapter.toArray(null), [])
        compare(adapter.text(0, "f"), "0")
        compare(adapter.text("", "f"), "f")
        compare(adapter.text(null), "")
        compare(adapter.firstDefined({ a: null, b: 0 }, ["a", "b"]), 0)
        compare(adapter.maximumDepth, 256)
    }

    function test_real_project_tree() {
        const made = realSession.openResultsFixture()
        verify(made.success, made.error)
        verify(realSession.selectNode(made.points.P0))
        const bridge = realSession.bridge
        const result = adapter.build(bridge.node, bridge.routeRootNodes())
        verify(result.hierarchyComplete)
        const names = result.rows.map(row => row.name)
        const station = names.indexOf("Station")
        verify(station >= 0, names.join(","))
        compare(names.slice(station, station + 4), ["Station", "Pump", "P0", "P1"])
        const pointRow = result.rows[station + 2]
        compare(pointRow.nodeId, made.points.P0)
        compare(pointRow.depth, 2)
        compare(pointRow.parentKey, result.rows[station + 1].key)
        compare(result.rows[station + 1].nodeId, made.objectUuid)
        compare(result.rootNode.name, "Station")
    }
}
