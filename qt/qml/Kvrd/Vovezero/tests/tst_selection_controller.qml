import QtQuick
import QtTest
import Kvrd.Vovezero

// The workspace's one selection: the chain of levels with the order of its
// notifications, identity against entity-key comparison, the record key rules
// the saved context relies on, and a handler that selects again.
TestCase {
    id: testCase

    name: "SelectionController"

    Component {
        id: controllerComponent

        SelectionController {}
    }

    property var selection: null
    property var events: []

    // Notes every property change and signal of the controller in order.
    function record(controller) {
        const names = ["selectedRoute", "selectedNode", "selectedPoint", "selectedTrendPoint", "selectedRecord",
                       "selectedRecordIndex", "selectedRecordKey"]
        for (const name of names) {
            const property = name
            controller[property + "Changed"].connect(function () { testCase.events.push(property) })
        }
        controller.routeSelected.connect(function (route) { testCase.events.push(["routeSelected", route]) })
        controller.nodeSelected.connect(function (node) { testCase.events.push(["nodeSelected", node]) })
        controller.pointSelected.connect(function (point) { testCase.events.push(["pointSelected", point]) })
        controller.recordSelected.connect(function (rec, index) {
            testCase.events.push(["recordSelected", rec, index])
        })
        controller.trendPointSelected.connect(function (tp) { testCase.events.push(["trendPointSelected", tp]) })
        controller.selectionCleared.connect(function () { testCase.events.push(["selectionCleared"]) })
    }

    function eventNames() {
        return events.map(event => Array.isArray(event) ? event[0] : event)
    }

    function init() {
        failOnWarning(/.?/)
        selection = createTemporaryObject(controllerComponent, testCase)
        verify(selection)
        events = []
        record(selection)
    }

    // Route, node, point and record selected, then the log emptied.
    function selectChain() {
        const chain = {
            route: { uuid: "r1" },
            node: { uuid: "n1" },
            point: { uuid: "p1" },
            rec: { key: "rec1" }
        }
        verify(selection.selectRoute(chain.route))
        verify(selection.selectNode(chain.node))
        verify(selection.selectPoint(chain.point))
        verify(selection.selectRecord(chain.rec, 4))
        events = []
        return chain
    }

    function test_starts_empty() {
        compare(selection.selectedRoute, null)
        compare(selection.selectedRecordIndex, -1)
        compare(selection.selectedRecordKey, "")
        verify(!selection.hasRoute && !selection.hasNode && !selection.hasPoint && !selection.hasRecord)
    }

    function test_select_node_clears_below_then_announces() {
        const chain = selectChain()
        selection.selectTrendPoint({ x: 1 }, [])
        events = []
        const next = { uuid: "n2" }
        verify(selection.selectNode(next))
        compare(eventNames(), ["selectedNode", "selectedPoint", "selectedTrendPoint", "selectedRecord",
                               "selectedRecordIndex", "selectedRecordKey", "recordSelected", "nodeSelected"])
        compare(events[6][1], null)
        compare(events[6][2], -1)
        compare(events[7][1], next)
        compare(selection.selectedRoute, chain.route)
        verify(selection.hasNode && !selection.hasPoint && !selection.hasRecord)
    }

    function test_select_route_announces_last() {
        selectChain()
        const route = { uuid: "r2" }
        verify(selection.selectRoute(route))
        compare(eventNames(), ["selectedRoute", "selectedNode", "selectedPoint", "selectedRecord",
                               "selectedRecordIndex", "selectedRecordKey", "recordSelected", "routeSelected"])
        compare(events[7][1], route)
        verify(!selection.hasNode)
    }

    function test_select_point_clears_trend_point_and_record() {
        const chain = selectChain()
        selection.selectTrendPoint({ x: 2 }, [])
        events = []
        verify(selection.selectPoint({ uuid: "p2" }))
        compare(eventNames(), ["selectedPoint", "selectedTrendPoint", "selectedRecord", "selectedRecordIndex",
                               "selectedRecordKey", "recordSelected", "pointSelected"])
        compare(selection.selectedNode, chain.node)
    }

    // Routes and points compare by entity key, nodes by identity only.
    function test_comparison_data() {
        return [
            { tag: "route same object", level: "Route", first: "a", second: "a", changed: false },
            { tag: "route same uuid", level: "Route", first: "a", second: "aCopy", changed: false },
            { tag: "route other uuid", level: "Route", first: "a", second: "b", changed: true },
            { tag: "route without keys", level: "Route", first: "bare", second: "bareCopy", changed: true },
            { tag: "point same uuid", level: "Point", first: "a", second: "aCopy", changed: false },
            { tag: "point other uuid", level: "Point", first: "a", second: "b", changed: true },
            { tag: "node same object", level: "Node", first: "a", second: "a", changed: false },
            { tag: "node same uuid", level: "Node", first: "a", second: "aCopy", changed: true }
        ]
    }

    function test_comparison(row) {
        const objects = { a: { uuid: "u1" }, aCopy: { uuid: "u1" }, b: { uuid: "u2" }, bare: { name: "x" },
                          bareCopy: { name: "x" } }
        const select = "select" + row.level
        verify(selection[select](objects[row.first]))
        events = []
        compare(selection[select](objects[row.second]), row.changed)
        compare(events.length > 0, row.changed)
        if (!row.changed)
            compare(selection["selected" + row.level], objects[row.first])
    }

    function test_same_entity_data() {
        return [
            { tag: "both null", left: null, right: null, same: false },
            { tag: "one null", left: { uuid: "a" }, right: null, same: false },
            { tag: "equal key", left: { key: "k" }, right: { key: "k" }, same: true },
            { tag: "key and id", left: { key: "k" }, right: { id: "k" }, same: true },
            { tag: "empty keys", left: { key: "" }, right: { key: "" }, same: false },
            { tag: "number id", left: { id: 7 }, right: { id: "7" }, same: true },
            { tag: "different", left: { routeId: "a" }, right: { routeId: "b" }, same: false }
        ]
    }

    function test_same_entity(row) {
        compare(selection.sameEntity(row.left, row.right), row.same)
    }

    function test_same_entity_identity_without_key() {
        const bare = { name: "n" }
        verify(selection.sameEntity(bare, bare))
        compare(selection.entityKey(null), "")
        compare(selection.entityKey({ _id: 5 }), "5")
    }

    function test_record_key_data() {
        return [
            { tag: "null", rec: null, key: "" },
            { tag: "key", rec: { key: "K", id: "I" }, key: "K" },
            { tag: "id", rec: { id: 12 }, key: "12" },
            { tag: "result id", rec: { resultId: "R", pointId: "p" }, key: "R" },
            { tag: "empty key ends search", rec: { key: "", id: "I", pointId: "p", recordTime: "t", fileName: "f" },
              key: "p|t|f" },
            { tag: "empty key takes raw result", rec: { key: "", id: "I", rawResult: { uuid: "U" } }, key: "U" },
            { tag: "raw result uuid", rec: { pointName: "p", rawResult: { uuid: "U" } }, key: "U" },
            // The raw result's own composite key is never empty, so it wins.
            { tag: "raw result without key", rec: { pointId: "p", rawResult: { value: 1 } }, key: "||" },
            { tag: "raw result not an object", rec: { pointId: "p", rawResult: "text" }, key: "p||" },
            { tag: "composite", rec: { pointId: "P", recordTime: "2024", recordFileName: "a.wav" },
              key: "P|2024|a.wav" },
            { tag: "composite fallbacks", rec: { nodeName: "N", timestamp: 5, filename: "b.wav" }, key: "N|5|b.wav" },
            { tag: "composite order", rec: { pointName: "A", pointId: "B", time: "T", recordDate: "D" },
              key: "B|D|" },
            { tag: "nothing", rec: { value: 3 }, key: "||" }
        ]
    }

    function test_record_key(row) {
        compare(selection.recordKey(row.rec), row.key)
    }

    function test_record_key_self_raw_result() {
        const rec = { pointId: "p" }
        rec.rawResult = rec
        compare(selection.recordKey(rec), "p||")
    }

    function test_normalized_index_data() {
        return [
            { tag: "text 3.9", value: "3.9", index: 3 },
            { tag: "not a number", value: "abc", index: -1 },
            { tag: "-0.5", value: -0.5, index: -1 },
            { tag: "integer", value: 7, index: 7 },
            { tag: "null", value: null, index: -1 },
            { tag: "absent", value: undefined, index: -1 },
            { tag: "infinite", value: Infinity, index: -1 }
        ]
    }

    function test_normalized_index(row) {
        compare(selection.normalizedIndex(row.value), row.index)
    }

    function test_first_defined() {
        compare(selection.firstDefined(null, ["a"]), undefined)
        compare(selection.firstDefined({ a: null, b: 0 }, ["a", "b"]), 0)
        compare(selection.firstDefined({ a: "", b: "x" }, ["a", "b"]), "")
        compare(selection.firstDefined({ c: 1 }, ["a", "b"]), undefined)
        compare(selection.safePart(null), "")
        compare(selection.safePart(0), "0")
    }

    function test_select_record() {
        const rec = { key: "A" }
        verify(selection.selectRecord(rec, "2.5"))
        compare(selection.selectedRecordIndex, 2)
        compare(selection.selectedRecordKey, "A")
        verify(selection.hasRecord)
        compare(events[events.length - 1], ["recordSelected", rec, 2])
        events = []
        verify(!selection.selectRecord(rec, 2))
        compare(events.length, 0)
        // A new object with the same key and index is announced again.
        const copy = { key: "A" }
        verify(selection.selectRecord(copy, 2))
        compare(eventNames(), ["selectedRecord", "recordSelected"])
        verify(selection.selectRecord(copy, 3))
        // Selecting no record keeps the invariants.
        verify(selection.selectRecord(null, 5))
        compare(selection.selectedRecordIndex, -1)
        compare(selection.selectedRecordKey, "")
        compare(events[events.length - 1], ["recordSelected", null, -1])
    }

    function test_clear_record() {
        selection.clearRecord()
        compare(events.length, 0)
        selection.selectRecord({ id: 1 }, 0)
        events = []
        selection.clearRecord()
        compare(eventNames().filter(name => name === "recordSelected").length, 1)
        events = []
        selection.clearRecord()
        compare(events.length, 0)
        // A stray index alone counts as a selection to clear.
        selection.selectedRecordIndex = 3
        events = []
        selection.clearRecord()
        compare(eventNames(), ["selectedRecordIndex", "recordSelected"])
    }

    function test_clear_levels_emit_no_level_signal() {
        const chain = selectChain()
        selection.clearPoint()
        compare(eventNames().filter(name => name.endsWith("Selected") && name !== "recordSelected"), [])
        compare(selection.selectedNode, chain.node)
        selection.clearNode()
        compare(selection.selectedRoute, chain.route)
        selection.clearRoute()
        verify(!selection.hasRoute)
        compare(eventNames().filter(name => name.endsWith("Selected") && name !== "recordSelected"), [])
    }

    function test_clear_all() {
        selectChain()
        selection.clearAll()
        compare(eventNames(), ["selectedRoute", "selectedNode", "selectedPoint", "selectedRecord",
                               "selectedRecordIndex", "selectedRecordKey", "recordSelected", "selectionCleared"])
        verify(!selection.hasRoute && !selection.hasNode && !selection.hasPoint && !selection.hasRecord)
        events = []
        selection.clearAll()
        compare(eventNames(), ["selectionCleared"])
    }

    function test_select_record_by_key() {
        const list = [{ key: "a" }, { key: "b" }, { key: "b" }, { pointId: "p", recordTime: "t" }]
        verify(selection.selectRecordByKey(list, "b"))
        compare(selection.selectedRecord, list[1])
        compare(selection.selectedRecordIndex, 1)
        verify(selection.selectRecordByKey(list, "p|t|"))
        compare(selection.selectedRecordIndex, 3)
        events = []
        verify(!selection.selectRecordByKey(list, "missing"))
        verify(!selection.selectRecordByKey(list, null))
        verify(!selection.selectRecordByKey(null, "a"))
        verify(!selection.selectRecordByKey(list, "p|t|"))
        compare(events.length, 0)
        compare(selection.selectedRecord, list[3])
    }

    function test_select_trend_point() {
        const list = [{ key: "a" }, { key: "b" }]
        const direct = { key: "elsewhere" }
        verify(selection.selectTrendPoint({ x: 1, record: direct, resultKey: "b" }, list))
        compare(selection.selectedRecord, direct)
        compare(selection.selectedRecordIndex, -1)
        verify(selection.selectTrendPoint({ x: 2, resultKey: "b" }, list))
        compare(selection.selectedRecord, list[1])
        compare(selection.selectedRecordIndex, 1)
        // A falsy record field falls through to the key.
        verify(selection.selectTrendPoint({ x: 3, record: 0, recordKey: "a" }, list))
        compare(selection.selectedRecordIndex, 0)
        events = []
        verify(!selection.selectTrendPoint(null, list))
        compare(events, ["selectedTrendPoint", ["trendPointSelected", null]])
        compare(selection.selectedRecord, list[0])
        // Announced on every call, even without a change.
        events = []
        verify(!selection.selectTrendPoint(null, list))
        compare(events, [["trendPointSelected", null]])
        verify(!selection.selectTrendPoint({ x: 4, key: "missing" }, list))
        compare(selection.selectedRecord, list[0])
    }

    // A recordSelected handler that selects another record re-enters: the
    // later call sees what the earlier one stored, and the node is announced
    // with the re-selected record in place.
    function test_reentrant_selection() {
        selectChain()
        const replacement = { key: "replacement" }
        let handled = false
        let seenAtNode = null
        function onRecord(rec) {
            if (rec === null && !handled) {
                handled = true
                testCase.verify(testCase.selection.selectRecord(replacement, 0))
            }
        }
        function onNode() {
            seenAtNode = testCase.selection.selectedRecord
        }
        selection.recordSelected.connect(onRecord)
        selection.nodeSelected.connect(onNode)
        verify(selection.selectNode({ uuid: "n3" }))
        compare(seenAtNode, replacement)
        compare(selection.selectedRecordKey, "replacement")
        compare(eventNames().filter(name => name === "recordSelected" || name === "nodeSelected"),
                ["recordSelected", "recordSelected", "nodeSelected"])
        selection.recordSelected.disconnect(onRecord)
        selection.nodeSelected.disconnect(onNode)
    }

    function test_missing_arguments_store_null() {
        verify(selection.selectRoute({ uuid: "r" }))
        verify(selection.selectRoute(undefined))
        compare(selection.selectedRoute, null)
        verify(!selection.hasRoute)
        verify(selection.selectNode({}))
        verify(selection.selectNode())
        compare(selection.selectedNode, null)
        verify(!selection.selectNode(null))
    }
}
