import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The route scan over the results fixture's real bridge by its two roads: the
// states of many points evaluated on the bridge's pool (requestRouteStates)
// and each point's rows evaluated in script (requestPointStates), over the
// same stored rows and rules, must leave the same states in every row, the
// same counts and the same status line; and the first point's state must be
// the script evaluator's over the stored texts as JSON.parse reads them, a
// "__proto__" key read as data by both roads. Then a second scan, a stop and a
// closed project while a scan is under way; and, over a scripted adapter, the
// replies' states applied in slices of the injected clock, a failed reply
// after the states before it, and the next request sent as a reply comes
// (not while paused).
TestCase {
    id: testCase

    name: "RouteScanStates"

    RealProjectSession {
        id: realSession
    }

    // The bridge's own replies, for the tests that follow one that nothing
    // reads any longer (its target is set there).
    SignalSpy {
        id: bridgeReplies
        signalName: "pointStatesReady"
    }

    // The real adapter without the route-states read: every question goes to
    // it, the point reads too, so the scan takes its per-point road.
    Component {
        id: perPointComponent

        QtObject {
            id: perPoint

            property var inner: null
            readonly property bool supportsAsyncPointStates: true
            readonly property bool supportsAsyncRouteStates: false
            readonly property var routeRoots: inner.routeRoots
            readonly property string errorMessage: inner.errorMessage

            signal pointStatesReady(string requestId, var response)

            readonly property Connections forward: Connections {
                target: perPoint.inner

                function onPointStatesReady(requestId, response) {
                    perPoint.pointStatesReady(requestId, response)
                }
            }

            function nodeIsPoint(node) { return inner.nodeIsPoint(node) }
            function nodeUuid(node) { return inner.nodeUuid(node) }
            function currentNode() { return inner.currentNode() }
            function masterValues(node) { return inner.masterValues(node) }
            function activateNode(node) { return inner.activateNode(node) }
            function requestPointStates(node, tag, count) { return inner.requestPointStates(node, tag, count) }
            function cancelPointStatesRequest() { inner.cancelPointStatesRequest() }
            function selectPointStateResults(node, tag, count) { return inner.selectPointStateResults(node, tag, count) }
        }
    }

    Component {
        id: setComponent

        QtObject {
            id: scanSet

            property bool perPointRoad: false
            property var rules: ({})
            // The point-state replies that reached this set's adapter.
            property int replyCount: 0
            readonly property Connections replyCounter: Connections {
                target: scanSet.adapter

                function onPointStatesReady() {
                    ++scanSet.replyCount
                }
            }
            property bool fallback: false
            readonly property KvrdAdapter adapter: KvrdAdapter {
                bridge: realSession.bridge
            }
            property var perPointAdapter: null
            readonly property MasterValuesAdapter masterValues: MasterValuesAdapter {
                kvrdFallbackEnabled: scanSet.fallback
                localRules: scanSet.rules
            }
            readonly property RouteAdapter builder: RouteAdapter {}
            readonly property SelectionController selection: SelectionController {}
            readonly property RouteTreeModel model: RouteTreeModel {}
            readonly property RouteController controller: RouteController {
                kvrdAdapter: scanSet.perPointRoad ? scanSet.perPointAdapter : scanSet.adapter
                routeAdapter: scanSet.builder
                masterValuesAdapter: scanSet.masterValues
                selectionController: scanSet.selection
                model: scanSet.model
            }
        }
    }

    readonly property var resultAdapter: ({ name: "results" })
    property var made: null
    property int tagSerial: 0

    function init() {
        failOnWarning(/.?/)
        if (made === null) {
            made = realSession.openResultsFixture()
            verify(made.success, made.error)
        }
        bridgeReplies.target = null
        bridgeReplies.clear()
    }

    // A scan set of one road over the fixture's tree, its rows built.
    function makeSet(perPointRoad, rules, fallback) {
        const scanSet = createTemporaryObject(setComponent, testCase, { rules: rules, fallback: fallback === true })
        scanSet.perPointAdapter = createTemporaryObject(perPointComponent, testCase, { inner: scanSet.adapter })
        scanSet.perPointRoad = perPointRoad
        verify(realSession.selectNode(made.points.P0))
        scanSet.adapter.refresh()
        verify(scanSet.controller.refresh(scanSet.adapter.currentNode()))
        return scanSet
    }

    function scan(scanSet, tag) {
        verify(scanSet.controller.recalculateAllPointExceedances(resultAdapter, tag))
        tryVerify(() => !scanSet.controller.exceedanceScanRunning, 30000)
    }

    // The rows' states, NaN as text, for compare().
    function statesOf(scanSet) {
        return scanSet.model.allRows.map(r => ({
            key: String(r.key), state: r.state, color: r.stateColor, priority: String(r.statePriority),
            exceedance: r.hasExceedance, known: r.exceedanceKnown
        }))
    }

    function rowOf(scanSet, name) {
        return scanSet.model.allRows.find(r => r.name === name)
    }

    // The stored rows of a fresh tag on P0 (and P1), newest first.
    function store(texts, otherTexts) {
        const tag = "E" + (++tagSerial)
        const rows = []
        const add = (point, list) => {
            for (let i = 0; i < list.length; ++i)
                rows.push({ objectUUID: made.objectUuid, pointUUID: point, recordUUID: "{r" + i + "}", tag: tag,
                            resultJSON: list[i],
                            recordDate: new Date(Date.UTC(2024, 0, 1, 0, 0, list.length - i)).toISOString() })
        }
        add(made.points.P0, texts)
        add(made.points.P1, otherTexts || [])
        compare(realSession.insertPointResults(rows), rows.length)
        return tag
    }

    // The scan's state of one point over the stored texts, in script: each
    // text read as the bridge reads it (a record, else an empty record) and
    // evaluated by the adapter, the worst known state kept up to the first
    // alarm.
    function referenceState(masterValues, texts, tag) {
        let worst = masterValues.stateForPriority(NaN)
        for (const text of texts) {
            let values = {}
            try {
                values = JSON.parse(text)
            } catch (error) {
                values = {}
            }
            if (values === null || typeof values !== "object" || Array.isArray(values))
                values = {}
            const state = masterValues.resultState({ resultJSON: values, pointOptions: {}, pointUUID: "" }, tag)
            if (state.known === true && (worst.known !== true || state.priority > worst.priority))
                worst = state
            if (worst.known === true && worst.priority >= 3)
                break
        }
        return worst
    }

    function metric(extra) {
        return Object.assign({ metricKey: "rms", address: ["rms"], ab: 1, bc: 2, cd: 3 }, extra || {})
    }

    // P0's rows as stored texts, the rule of their tag, and P0's priority
    // (null: unknown) that both roads must reach.
    function test_roads_agree_data() {
        return [
            { tag: "no rows", texts: [], rule: { metrics: [metric()] }, priority: null },
            { tag: "empty record and empty text", texts: ["{}", ""], rule: { metrics: [metric()] }, priority: null },
            { tag: "malformed texts", texts: ["{", "not json", "[1, 2]", "\"text\"", "null", "{\"rms\": 2.5"],
              rule: { metrics: [metric()] }, priority: null },
            { tag: "malformed beside a value", texts: ["{\"rms\":", "{\"rms\": 1.5}"], rule: { metrics: [metric()] },
              priority: 1 },
            { tag: "duplicate keys", texts: ["{\"rms\": 9, \"rms\": 0.5}", "{\"rms\": 0.2, \"rms\": 2.5}"],
              rule: { metrics: [metric()] }, priority: 2 },
            { tag: "__proto__ holding the value", texts: ["{\"__proto__\": {\"rms\": 9}}"],
              rule: { metrics: [metric()] }, priority: null },
            { tag: "__proto__ as the metric key", texts: ["{\"__proto__\": 9}", "{\"__proto__\": {\"value\": 2.5}}"],
              rule: { metrics: [metric({ metricKey: "__proto__", address: [] })] }, priority: 3,
              p1: NaN },
            { tag: "__proto__ on the address", texts: ["{\"a\": {\"__proto__\": {\"rms\": 2.5}}}"],
              rule: { metrics: [metric({ address: ["rms", "__proto__", "a"] })] }, priority: 2,
              p1: NaN },
            { tag: "constructor and toString", texts: ["{\"constructor\": 9, \"toString\": 9}"],
              rule: { metrics: [metric({ metricKey: "constructor", address: [] }),
                                metric({ metricKey: "toString", address: [] })] }, priority: 3, p1: NaN },
            { tag: "texts and records of values", texts: ["{\"rms\": \"2.5\"}", "{\"rms\": \" \"}",
                                                          "{\"rms\": {\"value\": 1.5}}"],
              rule: { metrics: [metric()] }, priority: 2 },
            { tag: "first alarm stops", texts: ["{\"rms\": 0.5}", "{\"rms\": 9}", "{\"rms\": 2.5}"],
              rule: { metrics: [metric({ colors: { d: "#123456" } })] }, priority: 3 },
            { tag: "classifier verdict", texts: ["{\"__classifier\": {\"success\": true, \"value\": 1}}",
                                                 "{\"__classifier\": {\"success\": false}, \"rms\": 0.5}"],
              rule: { metrics: [metric()] }, priority: 3 },
            { tag: "disabled rule", texts: ["{\"rms\": 9}"], rule: { disabled: true, metrics: [metric()] },
              priority: null, notConfigured: true, p1: NaN },
            { tag: "two boundaries", texts: ["{\"rms\": 2}"], rule: { metrics: [metric({ ab: null })] }, priority: 2 },
            { tag: "fallback without definitions", texts: ["{\"rms\": 9}"], rule: null, fallback: true,
              priority: null, p1: NaN }
        ]
    }

    function test_roads_agree(data) {
        const tag = store(data.texts, ["{\"rms\": 0.5}"])
        const rules = {}
        if (data.rule !== null)
            rules[tag] = data.rule
        const byRoute = makeSet(false, rules, data.fallback)
        // A still clock: the walk's time slice never ends, so one request
        // takes up to scanPointsPerRequest points however slow a turn runs.
        byRoute.controller.clock = () => 0
        scan(byRoute, tag)
        const points = byRoute.model.allRows.filter(r => byRoute.adapter.nodeIsPoint(r.sourceNode)).length
        verify(points >= 2)
        if (data.notConfigured !== true)
            compare(byRoute.replyCount, Math.ceil(points / byRoute.controller.scanPointsPerRequest))
        const p0 = rowOf(byRoute, "P0")
        compare(String(p0.statePriority), String(data.priority === null ? NaN : data.priority))
        compare(String(rowOf(byRoute, "P1").statePriority), String(data.p1 === undefined ? 0 : data.p1))
        if (data.notConfigured !== true) {
            const reference = referenceState(byRoute.masterValues, data.texts, tag)
            compare(JSON.stringify({ state: p0.state, color: p0.stateColor, priority: String(p0.statePriority),
                                     exceedance: p0.hasExceedance, known: p0.exceedanceKnown }),
                    JSON.stringify({ state: reference.state, color: reference.color,
                                     priority: String(reference.priority), exceedance: reference.hasExceedance,
                                     known: reference.known }))
        }
        const byPoint = makeSet(true, rules, data.fallback)
        scan(byPoint, tag)
        if (data.notConfigured !== true)
            compare(byPoint.replyCount, points, "one request a point")
        sameStates(byRoute, byPoint)
        compare(byRoute.controller.exceedancePointCount, byPoint.controller.exceedancePointCount)
        compare(byRoute.controller.exceedanceCount, byPoint.controller.exceedanceCount)
        compare(byRoute.controller.statusMessage, byPoint.controller.statusMessage)
        compare(byRoute.controller.allPointExceedancesReady, byPoint.controller.allPointExceedancesReady)
    }

    function sameStates(first, second) {
        const a = statesOf(first)
        const b = statesOf(second)
        compare(a.length, b.length)
        for (let i = 0; i < a.length; ++i)
            compare(JSON.stringify(a[i]), JSON.stringify(b[i]), first.model.allRows[i].name)
    }

    // The fixture's own rows (with the points' stored options) under their
    // tag, with the rule and with the point definitions' fallback.
    function test_roads_agree_on_fixture_rows_data() {
        return [
            { tag: "local rule", rule: { metrics: [metric({ ab: 0.1, bc: 0.2, cd: 0.5 })] }, fallback: false },
            { tag: "point definitions", rule: null, fallback: true }
        ]
    }

    function test_roads_agree_on_fixture_rows(data) {
        const rules = data.rule === null ? {} : { T1: data.rule }
        const byRoute = makeSet(false, rules, data.fallback)
        const byPoint = makeSet(true, rules, data.fallback)
        scan(byRoute, "T1")
        scan(byPoint, "T1")
        compare(statesOf(byRoute), statesOf(byPoint))
        compare(byRoute.controller.statusMessage, byPoint.controller.statusMessage)
        compare(byRoute.controller.exceedancePointCount, 2)
    }

    // A second scan or a stop while the first one's request is under way:
    // the first's answer is dropped, whichever comes first.
    function test_superseded_scan_data() {
        return [
            { tag: "second scan", then: "rescan" },
            { tag: "stop", then: "stop" },
            { tag: "closed project", then: "close" }
        ]
    }

    function test_superseded_scan(data) {
        const alarm = store(["{\"rms\": 9}"], ["{\"rms\": 9}"])
        const normal = store(["{\"rms\": 0.5}"], ["{\"rms\": 0.5}"])
        const rules = {}
        rules[alarm] = { metrics: [metric()] }
        rules[normal] = { metrics: [metric()] }
        const scanSet = makeSet(false, rules)
        const controller = scanSet.controller
        bridgeReplies.target = realSession.bridge
        verify(controller.recalculateAllPointExceedances(resultAdapter, alarm))
        controller.processNextExceedancePoint()
        const first = controller.activeStateRequestId
        verify(first !== "")
        if (data.then === "rescan") {
            verify(controller.recalculateAllPointExceedances(resultAdapter, normal))
            tryVerify(() => !controller.exceedanceScanRunning, 30000)
            verify(controller.allPointExceedancesReady)
            compare(rowOf(scanSet, "P0").statePriority, 0)
            compare(rowOf(scanSet, "Station").statePriority, 0)
            compare(controller.exceedanceCount, 0)
        } else if (data.then === "stop") {
            verify(!controller.prepareAllPointExceedances(resultAdapter, ""))
            verify(!controller.exceedanceScanRunning)
        } else {
            realSession.closeProject()
            made = null
            tryVerify(() => !controller.exceedanceScanRunning, 30000)
            compare(controller.statusMessage, "Не удалось проверить превышения: Загрузка отменена.")
        }
        // The first request's answer, whenever it comes: nothing of it shows.
        tryVerify(() => bridgeReplies.signalArguments.some(a => a[0] === first), 30000)
        wait(50)
        const p0 = scanSet.model.allRows.find(r => r.name === "P0")
        if (data.then === "rescan")
            compare(p0.statePriority, 0)
        else
            verify(isNaN(p0.statePriority))
        verify(!controller.exceedanceScanRunning)
        compare(controller.routeStateQueue.length, 0)
    }

    // ---- over a scripted adapter

    Component {
        id: nodeComponent

        FakeTreeNode {}
    }

    // Node questions go to a real adapter over the root context's fake;
    // route-states requests are held until answered by the test.
    Component {
        id: scriptedComponent

        QtObject {
            property var realAdapter: null
            readonly property bool supportsAsyncPointStates: true
            readonly property bool supportsAsyncRouteStates: true
            property var routeRoots: []
            property string errorMessage: ""
            property var requests: []
            property int cancels: 0

            signal pointStatesReady(string requestId, var response)

            function nodeIsPoint(node) { return realAdapter.nodeIsPoint(node) }
            function nodeUuid(node) { return realAdapter.nodeUuid(node) }
            function currentNode() { return null }
            function masterValues() { return [] }
            function activateNode() { return false }
            function requestPointStates() { return "" }
            function cancelPointStatesRequest() { ++cancels }
            function requestRouteStates(nodes, tag, count, localRules, settings) {
                const id = "route-" + requests.length
                requests.push({ id: id, nodes: nodes, tag: tag, count: count, localRules: localRules,
                                settings: settings })
                return id
            }
        }
    }

    Component {
        id: scriptedSetComponent

        QtObject {
            id: scripted

            readonly property KvrdAdapter realAdapter: KvrdAdapter {}
            readonly property MasterValuesAdapter masterValues: MasterValuesAdapter {
                kvrdFallbackEnabled: false
                localRules: ({ T: { metrics: [testCase.metric()] } })
            }
            readonly property RouteAdapter builder: RouteAdapter {}
            readonly property SelectionController selection: SelectionController {}
            readonly property RouteTreeModel model: RouteTreeModel {}
            property var adapter: null
            readonly property RouteController controller: RouteController {
                kvrdAdapter: scripted.adapter
                routeAdapter: scripted.builder
                masterValuesAdapter: scripted.masterValues
                selectionController: scripted.selection
                model: scripted.model
            }
        }
    }

    property real clockTime: 1000
    property real clockStep: 0

    // R → [G → [P1, P2], P3] over a scripted adapter, its scan started and
    // its first request sent.
    function scriptedScan() {
        kvrd.reset()
        clockTime = 1000
        clockStep = 0
        const scripted = createTemporaryObject(scriptedSetComponent, testCase)
        scripted.adapter = createTemporaryObject(scriptedComponent, testCase, { realAdapter: scripted.realAdapter })
        const root = createTemporaryObject(nodeComponent, testCase, { name: "R", uuid: "{R}" })
        const g = createTemporaryObject(nodeComponent, testCase, { name: "G", uuid: "{G}", parent: root })
        const points = ["P1", "P2"].map(name => createTemporaryObject(nodeComponent, testCase,
                                                                    { name: name, uuid: "{" + name + "}", parent: g }))
        g.children = points
        const p3 = createTemporaryObject(nodeComponent, testCase, { name: "P3", uuid: "{P3}", parent: root })
        root.children = [g, p3]
        kvrd.node = root
        scripted.realAdapter.refresh()
        scripted.adapter.routeRoots = [root]
        const controller = scripted.controller
        verify(controller.refresh(root))
        controller.clock = function () {
            testCase.clockTime += testCase.clockStep
            return testCase.clockTime
        }
        verify(controller.recalculateAllPointExceedances(resultAdapter, "T"))
        controller.exceedanceScanTimer.stop()
        controller.processNextExceedancePoint()
        compare(scripted.adapter.requests.length, 1)
        return scripted
    }

    function routeState(priority, count) {
        return { state: "s" + priority, color: "#00000" + priority, priority: priority, hasExceedance: priority >= 1,
                 known: true, count: count }
    }

    function scriptedRow(scripted, name) {
        return scripted.model.allRows.find(r => r.name === name)
    }

    // The request carries the points in the order of the rows, the tag, the
    // limit and the rules as a snapshot; the states are applied about 4 ms
    // of the clock a turn (at least one), a turn ending with a sync of the
    // parents (the first point's), and the parents synced at the end.
    function test_states_applied_in_slices_data() {
        return [
            { tag: "the first syncs, then the rest in one turn", clockStep: 0, turns: 2 },
            { tag: "one a turn", clockStep: 7, turns: 3 }
        ]
    }

    function test_states_applied_in_slices(data) {
        const scripted = scriptedScan()
        const controller = scripted.controller
        const request = scripted.adapter.requests[0]
        compare(request.nodes.map(n => n.name), ["P1", "P2", "P3"])
        compare(request.tag, "T")
        compare(request.count, 5000)
        verify(request.localRules === scripted.masterValues.localRules)
        verify(request.settings === scripted.masterValues.stateSettings)
        controller.handlePointStates("other", { ok: true, data: { states: [] } })
        compare(controller.routeStateQueue.length, 0)
        controller.handlePointStates(request.id, { ok: true, data: { states: [routeState(2, 4), routeState(0, 1),
                                                                                { known: false, count: 0 }] } })
        // The reply's points were the last: no further request.
        compare(scripted.adapter.requests.length, 1)
        controller.replyStepTimer.stop()
        clockStep = data.clockStep
        let turns = 0
        while (controller.routeStateQueue.length > 0 && turns < 10) {
            controller.processNextExceedancePoint()
            controller.replyStepTimer.stop()
            ++turns
        }
        compare(turns, data.turns)
        compare(scriptedRow(scripted, "P1").statePriority, 2)
        compare(scriptedRow(scripted, "P1").state, "s2")
        compare(scriptedRow(scripted, "P1").stateColor, "#000002")
        compare(scriptedRow(scripted, "P2").statePriority, 0)
        verify(isNaN(scriptedRow(scripted, "P3").statePriority))
        verify(!scriptedRow(scripted, "P3").exceedanceKnown)
        verify(controller.exceedanceScanRunning)
        controller.processNextExceedancePoint()
        verify(!controller.exceedanceScanRunning)
        verify(controller.allPointExceedancesReady)
        compare(scriptedRow(scripted, "G").statePriority, 2)
        compare(controller.statusMessage, "Проверено точек: 2 · с превышениями: 1")
    }

    // A failed reply: the states it carries are applied, then the scan stops
    // with its text; a late answer of it is dropped.
    function test_failed_reply_after_its_states() {
        const scripted = scriptedScan()
        const controller = scripted.controller
        const request = scripted.adapter.requests[0]
        controller.handlePointStates(request.id, { ok: false, errorMessage: "Сбой чтения",
                                                   data: { states: [routeState(3, 1)] } })
        compare(scripted.adapter.requests.length, 1)
        for (let i = 0; i < 5 && controller.exceedanceScanRunning; ++i)
            controller.processNextExceedancePoint()
        verify(!controller.exceedanceScanRunning)
        verify(!controller.allPointExceedancesReady)
        compare(controller.statusMessage, "Не удалось проверить превышения: Сбой чтения")
        compare(scriptedRow(scripted, "P1").statePriority, 3)
        verify(isNaN(scriptedRow(scripted, "P2").statePriority))
        controller.handlePointStates(request.id, { ok: true, data: { states: [routeState(0, 1)] } })
        compare(controller.routeStateQueue.length, 0)
        compare(scriptedRow(scripted, "P1").statePriority, 3)
    }

    // The next points are asked for as a reply comes, before its states are
    // applied; not while the scan is paused, where the reply waits.
    function test_next_request_as_a_reply_comes_data() {
        return [
            { tag: "running", suspended: false, requests: 2 },
            { tag: "paused", suspended: true, requests: 1 }
        ]
    }

    function test_next_request_as_a_reply_comes(data) {
        const scripted = scriptedScan()
        const controller = scripted.controller
        // Three points in three requests.
        const request = scripted.adapter.requests[0]
        request.nodes.length = 1
        controller.pendingRouteNodes = request.nodes
        controller.exceedanceScanCursor = 4
        controller.suspended = data.suspended
        controller.handlePointStates(request.id, { ok: true, data: { states: [routeState(1, 1)] } })
        compare(scripted.adapter.requests.length, data.requests)
        compare(controller.routeStateQueue.length, 1)
        controller.processNextExceedancePoint()
        compare(controller.routeStateQueue.length, data.suspended ? 1 : 0)
        controller.suspended = false
        controller.exceedanceScanTimer.stop()
        controller.processNextExceedancePoint()
        compare(controller.routeStateQueue.length, 0)
        compare(scriptedRow(scripted, "P1").statePriority, 1)
        controller.processNextExceedancePoint()
        compare(scripted.adapter.requests.length, 2)
        compare(scripted.adapter.requests[1].nodes.map(n => n.name), ["P3"])
    }
}
