import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The route controller over the real adapters and the scripted bridge fake:
// refreshes that build, confirm or only select, activation, and the
// exceedance scan with its slices, suspension, failures and late, repeated or
// stale replies; then the same scan over the results fixture's real bridge.
// The scan's clock is injected; no assertion reads elapsed time.
TestCase {
    id: testCase

    name: "RouteController"

    Component {
        id: nodeComponent

        FakeTreeNode {}
    }

    Component {
        id: setComponent

        QtObject {
            readonly property KvrdAdapter adapter: KvrdAdapter {
                id: kvrdAdapter
            }
            readonly property MasterValuesAdapter masterValues: MasterValuesAdapter {
                id: masterValuesAdapter
                kvrdFallbackEnabled: false
                localRules: ({ T: { metrics: [testCase.rule()] }, U: { metrics: [testCase.rule()] },
                               Off: { disabled: true } })
            }
            readonly property RouteAdapter builder: RouteAdapter {
                id: routeAdapter
            }
            readonly property SelectionController selection: SelectionController {
                id: selectionController
            }
            readonly property RouteTreeModel model: RouteTreeModel {
                id: treeModel
            }
            readonly property RouteController controller: RouteController {
                kvrdAdapter: kvrdAdapter
                routeAdapter: routeAdapter
                masterValuesAdapter: masterValuesAdapter
                selectionController: selectionController
                model: treeModel
            }
        }
    }

    // A bridge adapter that reads point states synchronously (or refuses the
    // asynchronous read), answering through `read(node)`; node questions go
    // to the real adapter.
    Component {
        id: stubComponent

        QtObject {
            property var realAdapter: null
            property bool supportsAsyncPointStates: false
            property string errorMessage: ""
            property var routeRoots: []
            property var read: null
            property int cancels: 0

            function nodeIsPoint(node) { return realAdapter.nodeIsPoint(node) }
            function nodeUuid(node) { return realAdapter.nodeUuid(node) }
            function currentNode() { return null }
            function masterValues() { return [] }
            function activateNode() { return false }
            function requestPointStates() { return "" }
            function cancelPointStatesRequest() { ++cancels }
            function selectPointStateResults(node) { return read(node) }
        }
    }

    SignalSpy {
        id: refreshedSpy
        signalName: "refreshed"
    }

    SignalSpy {
        id: activatedSpy
        signalName: "nodeActivated"
    }

    SignalSpy {
        id: recordSpy
        signalName: "recordSelected"
    }

    property var set: null
    property var controller: null
    property var model: null
    // The injected clock, in ms.
    property real clockTime: 1000
    property real clockStep: 0
    // Point UUID → list of rms values its stored results carry.
    property var stored: ({})
    readonly property var resultAdapter: ({ name: "results" })

    function rule() {
        return { metricKey: "rms", address: ["rms"], ab: 1, bc: 2, cd: 3 }
    }

    function init() {
        failOnWarning(/.?/)
        kvrd.reset()
        clockTime = 1000
        clockStep = 0
        stored = {}
        kvrd.answers.replies.requestPointStates = options => ({
            ok: true, data: { results: (testCase.stored[options.pointUUID] || []).map(v => testCase.result(v)) }
        })
        set = createTemporaryObject(setComponent, testCase)
        controller = set.controller
        model = set.model
        controller.clock = function () {
            testCase.clockTime += testCase.clockStep
            return testCase.clockTime
        }
        refreshedSpy.target = controller
        refreshedSpy.clear()
        activatedSpy.target = controller
        activatedSpy.clear()
    }

    function result(rms) {
        return { tag: "T", resultJSON: { rms: rms } }
    }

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

    // R → [G → [P1, P2], H → [P3]]; the bridge's current node is P1.
    function loadTree() {
        const root = makeTree({ name: "R", children: [{ name: "G", children: [{ name: "P1" }, { name: "P2" }] },
                                                       { name: "H", children: [{ name: "P3" }] }] })
        const tree = { root: root, g: root.children[0], p1: root.children[0].children[0],
                       p2: root.children[0].children[1], h: root.children[1], p3: root.children[1].children[0] }
        kvrd.node = tree.p1
        set.adapter.refresh()
        verify(controller.refresh(tree.p1))
        return tree
    }

    function row(name) {
        return model.allRows.find(r => r.name === name) || null
    }

    function visibleNames() {
        const names = []
        for (let i = 0; i < model.count; ++i)
            names.push(model.get(i).name)
        return names
    }

    // Lets the timer and the bridge's replies run the scan until it stops.
    function runScan() {
        tryVerify(() => !controller.exceedanceScanRunning, 30000)
    }

    // Runs the steps of a scan with synchronous reads directly.
    function stepScan() {
        for (let i = 0; i < 100000 && controller.exceedanceScanRunning; ++i)
            controller.processNextExceedancePoint()
        verify(!controller.exceedanceScanRunning)
    }

    function stub(properties) {
        const adapter = createTemporaryObject(stubComponent, testCase, properties)
        adapter.realAdapter = set.adapter
        return adapter
    }

    function spyArgs(spy, index) {
        return Array.prototype.slice.call(spy.signalArguments[index])
    }

    function stateRequests() {
        return kvrd.answers.requestsOf("requestPointStates")
    }

    function test_refresh_without_model_or_node() {
        controller.model = null
        verify(!controller.refresh(null))
        compare(controller.statusMessage, "Модель маршрута не подключена")
        controller.model = model
        verify(!controller.refresh(null))
        compare(controller.statusMessage, "Узел маршрута не выбран")
        compare(refreshedSpy.count, 1)
        compare(spyArgs(refreshedSpy, 0), [0, false])
        compare(model.mode, "empty")
    }

    function test_refresh_builds_and_selects() {
        const tree = loadTree()
        compare(visibleNames(), ["R", "G", "P1", "P2", "H", "P3"])
        compare(controller.currentRoot, tree.root)
        compare(set.selection.selectedRoute, tree.root)
        compare(set.selection.selectedNode, tree.p1)
        compare(controller.statusMessage, "Иерархия маршрута загружена")
        compare(refreshedSpy.count, 1)
        compare(spyArgs(refreshedSpy, 0), [6, true])
        verify(controller.hierarchyComplete && controller.canEnumerateChildren)
    }

    // A node already in the tree is only selected: the rows, the expansion,
    // the scan and the states stay, and nothing is announced.
    function test_refresh_of_node_in_tree_only_selects() {
        const tree = loadTree()
        const rows = model.allRows
        model.toggleExpanded(1)
        verify(controller.prepareAllPointExceedances(resultAdapter, "T"))
        model.updateNodeState("{P3}", "Норма", "#00aa00", 0, false, false, true)
        verify(controller.refresh(tree.p3))
        compare(set.selection.selectedNode, tree.p3)
        compare(refreshedSpy.count, 1)
        verify(model.allRows === rows)
        verify(!row("G").expanded)
        compare(row("P3").state, "Норма")
        verify(controller.exceedanceScanRunning)
    }

    // A node outside the listed roots: the rows built again are identical and
    // are confirmed, not replaced.
    function test_identical_rows_confirmed() {
        const tree = loadTree()
        const rows = model.allRows
        model.updateNodeState("{P2}", "Норма", "#00aa00", 0, false, false, true)
        const stray = makeTree({ name: "Stray" })
        set.adapter.routeRoots = [tree.root]
        verify(controller.refresh(stray))
        verify(model.allRows === rows)
        compare(row("P2").state, "Норма")
        compare(set.selection.selectedNode, stray)
        compare(refreshedSpy.count, 2)
        compare(spyArgs(refreshedSpy, 1), [6, true])
    }

    // A project change brings new nodes: rebuilt with the expansion of
    // unchanged keys, the scan cancelled and its late reply dropped.
    function test_project_change_rebuilds() {
        const tree = loadTree()
        model.toggleExpanded(1)
        kvrd.answers.held.requestPointStates = true
        stored["{P1}"] = [5]
        verify(controller.prepareAllPointExceedances(resultAdapter, "T"))
        controller.processNextExceedancePoint()
        const late = controller.activeStateRequestId
        verify(late !== "")
        const cancels = kvrd.answers.callsOf("cancelPointStatesRequest").length
        const fresh = makeTree({ name: "R", children: [{ name: "G", children: [{ name: "P1" }, { name: "P2" }] },
                                                        { name: "H", children: [{ name: "P3" }] },
                                                        { name: "K" }] })
        kvrd.node = fresh.children[2]
        set.adapter.refresh()
        verify(controller.refresh(fresh.children[2]))
        compare(kvrd.answers.callsOf("cancelPointStatesRequest").length, cancels + 1)
        verify(!controller.exceedanceScanRunning)
        compare(controller.activeStateRequestId, "")
        compare(controller.allPointExceedancesTag, "")
        verify(!row("G").expanded)
        verify(row("K").expanded)
        compare(visibleNames(), ["R", "G", "H", "P3", "K"])
        compare(controller.currentRoot, fresh)
        // Routes compare by entity key: the new root with the old UUID is the
        // same route to the selection.
        compare(set.selection.selectedRoute, tree.root)
        // The old request's answer, late and then again: ignored.
        kvrd.pointStatesReady(late, { ok: true, data: { results: [result(5)] } })
        kvrd.answers.answerAll("requestPointStates")
        wait(0)
        compare(controller.pendingPointCalculation, null)
        verify(isNaN(row("P1").statePriority))
        compare(controller.statusMessage, "Иерархия маршрута загружена")
    }

    // A point of another root than the one built first is selected with a
    // record (a refresh of a node in the tree only selects it); the project
    // changes elsewhere and the rows are rebuilt: the route follows the
    // node's root, and the node keeps its record, which the records list
    // still shows as chosen.
    function test_rebuild_keeps_the_selected_record() {
        const a = makeTree({ name: "A", children: [{ name: "PA" }] })
        const b = makeTree({ name: "B", children: [{ name: "PB" }] })
        const point = b.children[0]
        kvrd.node = a.children[0]
        set.adapter.refresh()
        set.adapter.routeRoots = [a, b]
        verify(controller.refresh(a.children[0]))
        compare(model.mode, "forest")
        compare(set.selection.selectedRoute, a)
        verify(controller.refresh(point))
        compare(set.selection.selectedNode, point)
        const record = { key: "PB-record", recordUuid: "{R1}" }
        verify(set.selection.selectRecord(record, 2))
        recordSpy.target = set.selection
        recordSpy.clear()
        for (const rebuilt of [() => controller.rebuild(point), () => controller.refresh(point)]) {
            verify(rebuilt())
            compare(set.selection.selectedRoute, b)
            compare(set.selection.selectedNode, point)
            compare(set.selection.selectedRecord, record)
            compare(set.selection.selectedRecordIndex, 2)
            compare(recordSpy.count, 0)
        }
        // A rebuild for another node still clears the record.
        verify(controller.rebuild(a.children[0]))
        compare(set.selection.selectedRoute, a)
        compare(set.selection.selectedRecord, null)
        compare(recordSpy.count, 1)
    }

    // An edit of the open project keeps the node objects: a refresh for a node
    // in the tree only selects, a rebuild takes a renamed row with the old
    // states, the expansion and the running scan, and confirms unchanged rows.
    function test_rebuild_after_rename() {
        const tree = loadTree()
        model.toggleExpanded(1)
        kvrd.answers.held.requestPointStates = true
        verify(controller.prepareAllPointExceedances(resultAdapter, "T"))
        model.updateNodeState("{P3}", "Норма", "#00aa00", 0, false, false, true)
        model.syncVisibleStates()
        const gKey = row("G").key
        tree.g.name = "G <b>2</b>"
        verify(controller.refresh(tree.p1))
        compare(model.rowByKey(gKey).name, "G")
        refreshedSpy.clear()

        verify(controller.rebuild(tree.p1))
        compare(model.rowByKey(gKey).name, "G <b>2</b>")
        compare(visibleNames(), ["R", "G <b>2</b>", "H", "P3"])
        verify(!model.rowByKey(gKey).expanded)
        compare(row("P3").state, "Норма")
        compare(model.get(3).stateColor, "#00aa00")
        verify(controller.exceedanceScanRunning)
        compare(controller.allPointExceedancesTag, "T")
        compare(controller.statusMessage, "Проверка превышений…")
        compare(set.selection.selectedNode, tree.p1)
        compare(refreshedSpy.count, 1)

        const rows = model.allRows
        verify(controller.rebuild(tree.p1))
        verify(model.allRows === rows)
        compare(refreshedSpy.count, 2)
    }

    // A node added by the edit: the rows are rebuilt as after a project
    // change, keeping the expansion of unchanged keys and the selection.
    function test_rebuild_after_added_node() {
        const tree = loadTree()
        model.toggleExpanded(1)
        verify(controller.prepareAllPointExceedances(resultAdapter, "T"))
        tree.root.children = tree.root.children.concat([makeTree({ name: "K" }, tree.root)])
        verify(controller.rebuild(tree.p1))
        compare(visibleNames(), ["R", "G", "H", "P3", "K"])
        verify(!controller.exceedanceScanRunning)
        compare(controller.allPointExceedancesTag, "")
        compare(set.selection.selectedNode, tree.p1)
    }

    // The bridge lets go of the project for an edit: the rows, the list and
    // the scan drop every node. Built again, the rows that were there keep
    // their expansion and states, new rows come expanded, the exceedance
    // filter stays, and a finished scan stays only for the same rows.
    function test_release_and_rebuild_held() {
        const tree = loadTree()
        model.toggleExpanded(1)
        stored["{P3}"] = [5]
        verify(controller.prepareAllPointExceedances(resultAdapter, "T"))
        runScan()
        verify(controller.allPointExceedancesReady)
        controller.showAllExceedances()
        compare(visibleNames(), ["R", "H", "P3"])
        const alarm = row("P3").stateColor
        refreshedSpy.clear()

        verify(controller.release())
        compare(model.count, 0)
        compare(model.allRows.length, 0)
        compare(controller.exceedanceScanRows.length, 0)
        compare(controller.pendingStateNode, null)
        compare(controller.currentRoot, null)
        compare(refreshedSpy.count, 0)

        tree.h.name = "H <b>2</b>"
        verify(controller.rebuildHeld(tree.p1))
        compare(controller.heldRoute, null)
        verify(model.exceedancesOnly)
        compare(visibleNames(), ["R", "H <b>2</b>", "P3"])
        compare(row("P3").stateColor, alarm)
        verify(row("H <b>2</b>").hasExceedance)
        verify(!row("G").expanded)
        verify(controller.allPointExceedancesReady)
        compare(controller.allPointExceedancesTag, "T")
        compare(controller.currentRoot, tree.root)
        compare(refreshedSpy.count, 1)

        verify(controller.release())
        tree.root.children = tree.root.children.concat([makeTree({ name: "K", children: [{ name: "P4" }] }, tree.root)])
        verify(controller.rebuildHeld(tree.p1))
        verify(!row("G").expanded)
        verify(row("K").expanded)
        compare(row("P3").stateColor, alarm)
        verify(!controller.allPointExceedancesReady)
        compare(controller.allPointExceedancesTag, "")
        // The next preparation scans the new rows.
        verify(controller.prepareAllPointExceedances(resultAdapter, "T"))
        verify(controller.exceedanceScanRunning)

        // Without held rows it is a refresh.
        verify(controller.rebuildHeld(tree.p1))
        compare(model.allRows.length, 8)
    }

    function test_activation() {
        const tree = loadTree()
        kvrd.answers.replies.activateNode = true
        verify(controller.activate(3, "tree"))
        compare(kvrd.node, tree.p2)
        compare(set.selection.selectedNode, tree.p2)
        compare(controller.lastActivationSource, "tree")
        compare(activatedSpy.count, 1)
        compare(activatedSpy.signalArguments[0][0], tree.p2)
        verify(!controller.activate(6, "tree"))
        verify(!controller.activate(-1, "tree"))
        // Without synchronising the host: the bridge's node stays.
        verify(controller.activateNode(tree.h, false, "mnemonic"))
        compare(kvrd.node, tree.p2)
        compare(set.selection.selectedNode, tree.h)
        compare(controller.lastActivationSource, "mnemonic")
        verify(controller.activateNode(tree.g, true, ""))
        compare(controller.lastActivationSource, "external")
        verify(!controller.activateNode(null, true, "tree"))
        compare(activatedSpy.count, 3)
    }

    function test_full_scan_marks_points_and_parents() {
        loadTree()
        stored["{P1}"] = [0.5, 2.5]
        stored["{P2}"] = [0.2]
        verify(controller.prepareAllPointExceedances(resultAdapter, "T"))
        compare(controller.statusMessage, "Проверка превышений…")
        runScan()
        verify(controller.allPointExceedancesReady)
        compare(controller.exceedancePointCount, 2)
        compare(controller.exceedanceCount, 1)
        compare(controller.statusMessage, "Проверено точек: 2 · с превышениями: 1")
        compare(row("P1").statePriority, 2)
        verify(row("P1").exceedanceKnown)
        compare(row("P2").statePriority, 0)
        // P3 has no results: not known, not counted.
        verify(!row("P3").exceedanceKnown)
        compare(row("G").statePriority, 2)
        compare(row("R").statePriority, 2)
        verify(!row("H").exceedanceKnown)
        // The list follows.
        compare(model.get(0).statePriority, 2)
        compare(model.get(2).stateColor, set.masterValues.warningColor)
        // Reads only points, each once, with the tag and the limit.
        compare(stateRequests().map(r => r.args[0].pointUUID), ["{P1}", "{P2}", "{P3}"])
        compare(stateRequests()[0].args[0].tag, "T")
        compare(stateRequests()[0].args[0].count, 5000)
    }

    // One scan per tag: the same tag again keeps it, a new tag clears the
    // states first, an empty tag clears and refuses.
    function test_one_scan_per_tag() {
        loadTree()
        kvrd.answers.held.requestPointStates = true
        verify(controller.prepareAllPointExceedances(resultAdapter, "T"))
        controller.processNextExceedancePoint()
        const cursor = controller.exceedanceScanCursor
        verify(controller.prepareAllPointExceedances(resultAdapter, " T "))
        compare(controller.exceedanceScanCursor, cursor)
        compare(stateRequests().length, 1)
        model.updateNodeState("{P2}", "Норма", "#00aa00", 0, false, false, true)
        verify(controller.prepareAllPointExceedances(resultAdapter, "U"))
        compare(row("P2").state, "")
        compare(row("P2").stateColor, String(Theme.neutralStatusColor))
        compare(controller.allPointExceedancesTag, "U")
        compare(controller.exceedanceScanCursor, 0)
        verify(controller.exceedanceScanRunning)
        model.updateNodeState("{P2}", "Норма", "#00aa00", 0, false, false, true)
        verify(!controller.prepareAllPointExceedances(resultAdapter, ""))
        verify(!controller.exceedanceScanRunning)
        compare(controller.allPointExceedancesTag, "")
        compare(row("P2").state, "")
        verify(!controller.refreshAllPointExceedances(resultAdapter, "  "))
        compare(controller.statusMessage, "Тег для расчёта превышений не выбран")
        verify(!controller.refreshAllPointExceedances(null, "T"))
    }

    function test_finished_scan_not_repeated() {
        loadTree()
        verify(controller.prepareAllPointExceedances(resultAdapter, "T"))
        runScan()
        const count = stateRequests().length
        verify(controller.prepareAllPointExceedances(resultAdapter, "T"))
        verify(!controller.exceedanceScanRunning)
        // A recalculation always starts afresh.
        verify(controller.recalculateAllPointExceedances(resultAdapter, "T"))
        verify(controller.exceedanceScanRunning)
        runScan()
        compare(stateRequests().length, 2 * count)
    }

    // The 10th of 200 results is an alarm: 10 are evaluated. 500 results
    // without one take at least 8 steps of at most 64.
    function test_point_slices_data() {
        return [
            { tag: "alarm at 10 of 200", count: 200, alarmAt: 9, evaluated: 10, steps: 1, priority: 3 },
            { tag: "500 without alarm", count: 500, alarmAt: -1, evaluated: 500, steps: 8, priority: 1 },
            { tag: "64 exactly", count: 64, alarmAt: -1, evaluated: 64, steps: 1, priority: 1 },
            { tag: "6 ms slices", count: 3, alarmAt: -1, evaluated: 3, steps: 3, priority: 1, clockStep: 7 },
            { tag: "no results", count: 0, alarmAt: -1, evaluated: 0, steps: 1, priority: NaN }
        ]
    }

    function test_point_slices(data) {
        const tree = loadTree()
        controller.allPointExceedancesTag = "T"
        clockStep = data.clockStep || 0
        const touched = Object.create(null)
        const results = []
        for (let i = 0; i < data.count; ++i) {
            const index = i
            const value = i === data.alarmAt ? 9 : 1.5
            const r = { tag: "T" }
            Object.defineProperty(r, "resultJSON", { get: function () {
                touched[index] = true
                return { rms: value }
            } })
            results.push(r)
        }
        controller.acceptPointResults(tree.p2, results)
        let steps = 0
        while (controller.pendingPointCalculation !== null && steps < 1000) {
            controller.processPointCalculation()
            ++steps
        }
        compare(steps, data.steps)
        compare(Object.keys(touched).length, data.evaluated)
        if (isNaN(data.priority)) {
            verify(isNaN(row("P2").statePriority))
            verify(!row("P2").exceedanceKnown)
            compare(controller.exceedancePointCount, 0)
        } else {
            compare(row("P2").statePriority, data.priority)
            compare(controller.exceedancePointCount, 1)
            compare(controller.statusMessage, "Проверено точек: 1")
        }
    }

    // The parents are synced at most every 100 ms of the clock.
    function test_parent_sync_interval() {
        const tree = loadTree()
        controller.allPointExceedancesTag = "T"
        controller.acceptPointResults(tree.p1, [result(2.5)])
        controller.processPointCalculation()
        compare(row("G").statePriority, 2, "the first finished point syncs")
        clockTime += 50
        controller.acceptPointResults(tree.p3, [result(9)])
        controller.processPointCalculation()
        compare(row("P3").statePriority, 3)
        verify(isNaN(row("H").statePriority))
        clockTime += 50
        controller.acceptPointResults(tree.p2, [result(0.5)])
        controller.processPointCalculation()
        compare(row("H").statePriority, 3)
        compare(model.get(4).statePriority, 3)
    }

    // Paused mid-scan: nothing is read or evaluated; a reply that arrives is
    // accepted and waits; the scan goes on where it stopped.
    function test_suspension_resumes() {
        loadTree()
        stored["{P1}"] = [0.5]
        stored["{P2}"] = [2.5]
        stored["{P3}"] = [9]
        kvrd.answers.held.requestPointStates = true
        verify(controller.prepareAllPointExceedances(resultAdapter, "T"))
        controller.processNextExceedancePoint()
        kvrd.answers.answerAll("requestPointStates")
        tryVerify(() => stateRequests().length === 2)
        controller.suspended = true
        verify(!set.controller.exceedanceScanTimer.running)
        kvrd.answers.answerAll("requestPointStates")
        tryVerify(() => controller.pendingPointCalculation !== null)
        const cursor = controller.exceedanceScanCursor
        wait(60)
        controller.processNextExceedancePoint()
        compare(controller.exceedanceScanCursor, cursor)
        verify(controller.pendingPointCalculation !== null)
        compare(stateRequests().length, 2)
        controller.suspended = false
        kvrd.answers.held.requestPointStates = false
        runScan()
        verify(controller.allPointExceedancesReady)
        compare(stateRequests().map(r => r.args[0].pointUUID), ["{P1}", "{P2}", "{P3}"])
        compare(controller.exceedancePointCount, 3)
        compare(controller.exceedanceCount, 2)
    }

    function test_failed_reply_data() {
        return [
            { tag: "ok false", reply: { ok: false, errorCode: "E", errorMessage: "Сбой чтения" },
              status: "Не удалось проверить превышения: Сбой чтения" },
            { tag: "no reply", reply: null, status: "Не удалось проверить превышения: нет ответа" },
            { tag: "ok missing", reply: { data: {} }, status: "Не удалось проверить превышения: " }
        ]
    }

    // A failed reply stops the scan with its text; the next records load for
    // the tag starts again from the first row.
    function test_failed_reply(data) {
        loadTree()
        stored["{P1}"] = [2.5]
        kvrd.answers.held.requestPointStates = true
        verify(controller.prepareAllPointExceedances(resultAdapter, "T"))
        controller.processNextExceedancePoint()
        kvrd.answers.answerAll("requestPointStates")
        tryVerify(() => stateRequests().length === 2)
        kvrd.answers.answer(stateRequests()[1].requestId, data.reply)
        tryCompare(controller, "exceedanceScanRunning", false)
        compare(controller.statusMessage, data.status)
        verify(!controller.allPointExceedancesReady)
        compare(row("P1").statePriority, 2, "the states so far stay")
        // The same reply again, and a stale one of the first request: dropped.
        kvrd.pointStatesReady(stateRequests()[0].requestId, { ok: true, data: { results: [result(9)] } })
        compare(controller.pendingPointCalculation, null)
        kvrd.answers.held.requestPointStates = false
        verify(controller.prepareAllPointExceedances(resultAdapter, "T"))
        verify(controller.exceedanceScanRunning)
        compare(controller.exceedanceScanCursor, 0)
        runScan()
        verify(controller.allPointExceedancesReady)
        compare(stateRequests()[2].args[0].pointUUID, "{P1}")
    }

    // Replies out of order and twice: only the one in flight counts, once.
    function test_replies_out_of_order() {
        loadTree()
        kvrd.answers.held.requestPointStates = true
        verify(controller.prepareAllPointExceedances(resultAdapter, "T"))
        controller.processNextExceedancePoint()
        const first = controller.activeStateRequestId
        kvrd.pointStatesReady("not-a-request", { ok: true, data: { results: [result(9)] } })
        compare(controller.activeStateRequestId, first)
        kvrd.pointStatesReady(first, { ok: true, data: { results: [result(2.5)] } })
        kvrd.pointStatesReady(first, { ok: true, data: { results: [result(9)] } })
        compare(controller.pendingPointCalculation.results.length, 1)
        compare(controller.pendingPointCalculation.results[0].resultJSON.rms, 2.5)
    }

    function test_request_cannot_start() {
        loadTree()
        controller.kvrdAdapter = stub({ supportsAsyncPointStates: true })
        verify(controller.refreshAllPointExceedances(resultAdapter, "T"))
        controller.processNextExceedancePoint()
        verify(!controller.exceedanceScanRunning)
        compare(controller.statusMessage, "Не удалось начать проверку превышений")
        compare(controller.pendingStateNode, null)
        compare(controller.kvrdAdapter.cancels, 1)
    }

    function test_synchronous_reads() {
        const tree = loadTree()
        let failing = false
        controller.kvrdAdapter = stub({
            errorMessage: "Нет базы",
            read: node => failing ? null : (node === tree.p3 ? [result(9)] : [result(0.5)])
        })
        verify(controller.refreshAllPointExceedances(resultAdapter, "T"))
        stepScan()
        verify(controller.allPointExceedancesReady)
        compare(row("P3").statePriority, 3)
        compare(row("H").statePriority, 3)
        compare(controller.kvrdAdapter.cancels, 0, "no cancel without asynchronous reads")
        failing = true
        verify(controller.recalculateAllPointExceedances(resultAdapter, "T"))
        stepScan()
        verify(!controller.allPointExceedancesReady)
        compare(controller.statusMessage, "Не удалось проверить превышения: Нет базы")
    }

    // "Все превышения" before the end switches the filter on when the scan
    // ends; with nothing exceeding the list becomes empty.
    function test_show_exceedances_when_ready_data() {
        return [
            { tag: "exceeding", values: [2.5], names: ["R", "G", "P1"],
              status: "Проверено точек: 1 · с превышениями: 1" },
            { tag: "nothing exceeds", values: [0.5], names: [], status: "Проверено точек: 1 · с превышениями: 0" }
        ]
    }

    function test_show_exceedances_when_ready(data) {
        loadTree()
        stored["{P1}"] = data.values
        verify(controller.prepareAllPointExceedances(resultAdapter, "T"))
        controller.showAllExceedances()
        verify(controller.showExceedancesWhenReady)
        verify(!model.exceedancesOnly)
        runScan()
        verify(model.exceedancesOnly)
        verify(!controller.showExceedancesWhenReady)
        compare(visibleNames(), data.names)
        compare(controller.statusMessage, data.status)
        controller.showAllExceedances()
        compare(controller.statusMessage, data.names.length > 0 ? "Показаны точки и узлы с превышениями"
                                                                : "Превышения в доступной части маршрута не найдены")
        controller.showAllNodes()
        compare(controller.statusMessage, "Показана вся иерархия маршрута")
        compare(model.count, 6)
    }

    function test_traffic_light_not_configured() {
        loadTree()
        model.updateNodeState("{P1}", "Норма", "#00aa00", 0, false, false, true)
        verify(controller.prepareAllPointExceedances(resultAdapter, "Off"))
        compare(controller.statusMessage, "Светофор не настроен для выбранного тега")
        verify(controller.allPointExceedancesReady)
        verify(!controller.exceedanceScanRunning)
        compare(row("P1").state, "")
        compare(stateRequests().length, 0)
        // A tag that no rule governs, without the bridge's own evaluation.
        verify(controller.recalculateAllPointExceedances(resultAdapter, "Other"))
        compare(controller.statusMessage, "Светофор не настроен для выбранного тега")
    }

    function test_resolve_node_state() {
        const tree = loadTree()
        compare(controller.resolveNodeState(tree.p1).state, "Нет данных")
        set.masterValues.kvrdFallbackEnabled = true
        const summary = controller.resolveNodeState(tree.p1)
        compare(summary.state, "")
        verify(isNaN(summary.priority))
        controller.masterValuesAdapter = null
        const empty = controller.resolveNodeState(tree.p1)
        compare(empty.state, "")
        compare(empty.color, "")
        verify(isNaN(empty.priority))
        verify(!empty.hasExceedance)
    }

    function test_apply_result_states() {
        loadTree()
        controller.allPointExceedancesTag = "T"
        controller.applyResultStates([{ pointUUID: "{P1}", tag: "T", resultJSON: { rms: 0.5 } },
                                      { pointUUID: "{P1}", tag: "T", resultJSON: { rms: 2.5 } },
                                      { pointUUID: "{P3}", tag: "T", resultJSON: {} },
                                      { tag: "T", resultJSON: { rms: 9 } }], resultAdapter)
        compare(row("P1").statePriority, 2)
        compare(row("G").statePriority, 2)
        verify(!row("P3").exceedanceKnown)
        compare(row("P3").stateColor, String(Theme.neutralStatusColor))
        verify(isNaN(row("P2").statePriority))
    }

    // Node identifiers that name prototype members and a tree of 5000
    // points: built, scanned and aggregated.
    function test_hostile_tree() {
        const points = []
        for (let i = 0; i < 5000; ++i)
            points.push({ name: "p" + i, uuid: i === 0 ? "__proto__" : i === 1 ? "constructor" : "{p" + i + "}" })
        const root = makeTree({ name: "R", children: [{ name: "O", children: points }] })
        kvrd.node = root
        set.adapter.refresh()
        verify(controller.refresh(root))
        compare(model.count, 5002)
        controller.kvrdAdapter = stub({ read: node => node.uuid === "constructor" ? [result(9)] : [] })
        verify(controller.refreshAllPointExceedances(resultAdapter, "T"))
        stepScan()
        compare(controller.exceedancePointCount, 1)
        compare(row("p1").statePriority, 3)
        verify(isNaN(row("p0").statePriority))
        compare(row("R").statePriority, 3)
        controller.showAllExceedances()
        compare(visibleNames(), ["R", "O", "p1"])
    }

    // ---- over the results fixture's real bridge

    RealProjectSession {
        id: realSession
    }

    Component {
        id: realSetComponent

        QtObject {
            readonly property KvrdAdapter adapter: KvrdAdapter {
                id: realAdapter
                bridge: realSession.bridge
            }
            readonly property MasterValuesAdapter masterValues: MasterValuesAdapter {
                id: realMasterValues
                kvrdFallbackEnabled: false
                localRules: ({ T1: { metrics: [{ metricKey: "rms", address: ["rms"], ab: 0.1, bc: 0.2, cd: 0.5 }] } })
            }
            readonly property RouteAdapter builder: RouteAdapter {
                id: realBuilder
            }
            readonly property SelectionController selection: SelectionController {
                id: realSelection
            }
            readonly property RouteTreeModel model: RouteTreeModel {
                id: realModel
            }
            readonly property RouteController controller: RouteController {
                kvrdAdapter: realAdapter
                routeAdapter: realBuilder
                masterValuesAdapter: realMasterValues
                selectionController: realSelection
                model: realModel
            }
        }
    }

    // The fixture's rms values (at least 1) exceed the rule of T1: both
    // points and their object and group end at the alarm level.
    function test_real_fixture_scan() {
        const made = realSession.openResultsFixture()
        verify(made.success, made.error)
        verify(realSession.selectNode(made.points.P0))
        const real = createTemporaryObject(realSetComponent, testCase)
        real.adapter.refresh()
        verify(real.controller.refresh(real.adapter.currentNode()))
        const names = real.model.allRows.map(r => r.name)
        const station = names.indexOf("Station")
        verify(station >= 0, names.join(","))
        compare(names.slice(station, station + 4), ["Station", "Pump", "P0", "P1"])
        verify(real.adapter.supportsAsyncPointStates)
        verify(real.controller.recalculateAllPointExceedances(resultAdapter, "T1"))
        tryVerify(() => !real.controller.exceedanceScanRunning, 30000)
        verify(real.controller.allPointExceedancesReady, real.controller.statusMessage)
        compare(real.controller.exceedancePointCount, 2)
        compare(real.controller.exceedanceCount, 2)
        for (let i = station; i < station + 4; ++i) {
            compare(real.model.allRows[i].statePriority, 3, real.model.allRows[i].name)
            verify(real.model.allRows[i].exceedanceKnown)
        }
        compare(real.controller.statusMessage, "Проверено точек: 2 · с превышениями: 2")
    }
}
