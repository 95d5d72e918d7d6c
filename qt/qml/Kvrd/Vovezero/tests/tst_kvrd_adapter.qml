import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The explorer's bridge adapter against the scripted bridge fake (answers late,
// out of order, twice, after a cancel or never) and against the real session's
// bridge over the results fixture.
TestCase {
    id: testCase
    name: "KvrdAdapter"

    Component {
        id: adapterComponent
        KvrdAdapter {}
    }

    Component {
        id: nodeComponent
        FakeTreeNode {}
    }

    Component {
        id: resultNodeComponent
        FakeResultNode {}
    }

    SignalSpy {
        id: failures
        signalName: "operationFailed"
    }

    SignalSpy {
        id: previewFailures
        signalName: "previewFailed"
    }

    SignalSpy {
        id: signalLoads
        signalName: "signalPreviewLoaded"
    }

    SignalSpy {
        id: spectrumLoads
        signalName: "spectrumPreviewLoaded"
    }

    RealProjectSession {
        id: realSession
    }

    function init() {
        failOnWarning(/.?/)
        kvrd.reset()
        for (const spy of [failures, previewFailures, signalLoads, spectrumLoads]) {
            spy.target = null
            spy.clear()
        }
    }

    function makeNode(properties) {
        return createTemporaryObject(nodeComponent, testCase, properties || {})
    }

    function makeAdapter(properties) {
        const adapter = createTemporaryObject(adapterComponent, testCase, properties || {})
        for (const spy of [failures, previewFailures, signalLoads, spectrumLoads]) {
            spy.target = adapter
            spy.clear()
        }
        return adapter
    }

    // A station with one object and two points, the first current.
    function makeTree() {
        const station = makeNode({ name: "Station", uuid: "{aaaaaaaa-0000-4000-8000-000000000001}" })
        const pump = makeNode({ name: "Pump", uuid: "{aaaaaaaa-0000-4000-8000-000000000002}", parent: station })
        const p0 = makeNode({ name: "P0", uuid: "{aaaaaaaa-0000-4000-8000-000000000003}", parent: pump })
        const p1 = makeNode({ name: "P1", uuid: "{aaaaaaaa-0000-4000-8000-000000000004}", parent: pump })
        station.children = [pump]
        pump.children = [p0, p1]
        return { station: station, pump: pump, p0: p0, p1: p1 }
    }

    function lastFailure() {
        return failures.count > 0 ? argsOf(failures, failures.count - 1) : null
    }

    function argsOf(spy, index) {
        return Array.from(spy.signalArguments[index])
    }

    function test_without_a_bridge() {
        const adapter = makeAdapter({ bridge: null })
        compare(adapter.available, false)
        compare(adapter.supportsMetricSamples, false)
        compare(adapter.supportsAsyncRecords, false)
        compare(adapter.supportsAsyncPointStates, false)
        compare(adapter.supportsAsyncPointResults, false)
        compare(adapter.refresh(), false)
        compare(adapter.errorMessage, "API KVRd недоступен")
        compare(lastFailure(), ["refresh", "API KVRd недоступен"])
        const node = makeNode({ uuid: "{1}" })
        compare(adapter.selectPointResults(node, "T1", 1), [])
        compare(lastFailure(), ["selectPointResults", "API KVRd недоступен"])
        compare(adapter.selectObjectResults(node, "T1", 1), [])
        compare(lastFailure(), ["selectObjectResults", "Метод selectLastObjectResults недоступен"])
        compare(adapter.selectResultsByTag("T1", 1, node), [])
        compare(lastFailure(), ["selectResultsByTag", "API KVRd недоступен"])
        compare(adapter.selectResultTags(node), [])
        compare(lastFailure(), ["selectResultTags", "Метод selectResultTags недоступен"])
        compare(adapter.selectPointResultsByUuid("{1}", "{2}", "T1", 1), [])
        compare(lastFailure(), ["selectPointResultsByUuid", "Метод selectLastPointResults недоступен"])
        // Without a bridge the state read falls back to the point read.
        compare(adapter.selectPointStateResults(node, "T1", 1), [])
        compare(lastFailure(), ["selectPointResults", "API KVRd недоступен"])
        compare(adapter.requestMetricSample(node, "rms"), "")
        compare(adapter.requestPlotDetails({}, 0), "")
        compare(adapter.requestPointResults(node, "T1", 1), "")
        compare(adapter.loadComparisonDetails({}), null)
        compare(adapter.loadPlotDetails({}, 0), null)
        compare(adapter.routeRootNodes(), [])
        compare(adapter.activateNode(node), false)
        compare(adapter.currentNode(), null)
        compare(adapter.requestSignalPreview({}), null)
        compare(argsOf(previewFailures, 0), ["signal", null, "Метод requestSignalPreview недоступен"])
        compare(adapter.requestSpectrumPreview({}), null)
        compare(argsOf(previewFailures, 1), ["spectrum", null, "Метод requestSpectrumPreview недоступен"])
        // The cancels are quiet without a bridge.
        adapter.cancelRecordsRequest()
        adapter.cancelPointStatesRequest()
        adapter.cancelPointResultsRequest()
        adapter.cancelMetricSampleRequest()
        adapter.cancelRecordDetailsRequest()
        adapter.cancelPlotDetailsRequest()
    }

    function test_normalized_count_data() {
        return [
            { tag: "undefined", value: undefined, expected: 5000 },
            { tag: "text", value: "abc", expected: 5000 },
            { tag: "zero", value: 0, expected: 5000 },
            { tag: "negative", value: -3, expected: 5000 },
            { tag: "fraction", value: 7.9, expected: 7 },
            { tag: "numeric text", value: "12", expected: 12 },
            { tag: "infinite", value: Infinity, expected: 5000 }
        ]
    }

    function test_normalized_count(data) {
        const adapter = makeAdapter()
        compare(adapter.normalizedCount(data.value), data.expected)
    }

    function test_normalized_tag() {
        const adapter = makeAdapter()
        compare(adapter.normalizedTag(null), "")
        compare(adapter.normalizedTag(undefined), "")
        compare(adapter.normalizedTag(0), "0")
        compare(adapter.normalizedTag("T1"), "T1")
    }

    function test_unwrap_results_data() {
        const r = { resultID: 1 }
        return [
            { tag: "data.results", response: { data: { results: [r] } }, expected: [r], error: "" },
            { tag: "results", response: { results: [r] }, expected: [r], error: "" },
            { tag: "data array", response: { data: [r] }, expected: [r], error: "" },
            { tag: "array", response: [r], expected: [r], error: "" },
            { tag: "missing", response: null, expected: [], error: "" },
            { tag: "code only", response: { ok: false, errorCode: "storage_unavailable" }, expected: [],
              error: "storage_unavailable" },
            { tag: "message first", response: { ok: false, errorCode: "x", errorMessage: "Хранилище" },
              expected: [], error: "Хранилище" },
            { tag: "bare error", response: { ok: false }, expected: [], error: "Ошибка получения результатов" },
            { tag: "text", response: "abc", expected: [], error: "" }
        ]
    }

    function test_unwrap_results(data) {
        const adapter = makeAdapter()
        adapter.errorMessage = ""
        compare(adapter.unwrapResults(data.response), data.expected)
        compare(adapter.errorMessage, data.error)
        if (data.error !== "")
            compare(lastFailure(), ["selectLastResults", data.error])
    }

    function test_unwrap_tags() {
        const adapter = makeAdapter()
        compare(adapter.unwrapTags(["a", { tag: "b" }, { name: "c" }, { value: "d" }, null]), ["a", "b", "c", "d"])
        compare(adapter.unwrapTags({ data: { tags: ["x"] } }), ["x"])
        compare(adapter.unwrapTags({ resultTags: ["y", "y"] }), ["y", "y"])
        compare(adapter.unwrapTags({ data: { results: [{ tag: 3 }] } }), ["3"])
        compare(adapter.unwrapTags(undefined), [])
        compare(adapter.unwrapTags({ ok: false, errorCode: "storage_unavailable" }), [])
        compare(lastFailure(), ["selectResultTags", "storage_unavailable"])
        compare(adapter.unwrapTags({ ok: false }), [])
        compare(adapter.errorMessage, "Ошибка получения тегов")
    }

    function test_same_node() {
        const adapter = makeAdapter()
        const tree = makeTree()
        const twin = makeNode({ uuid: tree.p0.uuid, parent: makeNode({ uuid: tree.pump.uuid }) })
        verify(adapter.sameNode(tree.p0, twin))
        verify(!adapter.sameNode(tree.p0, tree.p1))
        verify(!adapter.sameNode(tree.p0, null))
        verify(!adapter.sameNode(null, null))
        // The same uuid under another parent is another occurrence.
        verify(!adapter.sameNode(tree.p0, makeNode({ uuid: tree.p0.uuid, parent: tree.station })))
        const plainA = { name: "a" }
        const plainB = { name: "a" }
        verify(adapter.sameNode(plainA, plainA))
        verify(!adapter.sameNode(plainA, plainB))
        compare(adapter.nodeContextKey(tree.p0), tree.pump.uuid + "/" + tree.p0.uuid)
        compare(adapter.nodeContextKey(tree.station), tree.station.uuid)
    }

    function test_node_probes() {
        const adapter = makeAdapter()
        const tree = makeTree()
        compare(adapter.nodeUuid(tree.p0), "{aaaaaaaa-0000-4000-8000-000000000003}")
        compare(adapter.nodeUuid({ uuid: { toString: () => "{braced}" } }), "{braced}")
        compare(adapter.nodeUuid({}), "")
        compare(adapter.nodeUuid({ uuid: { toString: function () { throw new Error("toString") } } }), "")
        compare(adapter.nodeUuid({ uuid: Object.create(null) }), "")
        compare(adapter.nodeUuid(null), "")
        compare(adapter.parentNodeUuid(tree.p0), tree.pump.uuid)
        compare(adapter.parentNodeUuid({ uuid: "u", parent: function () { return { uuid: "p" } } }), "p")
        compare(adapter.parentNodeUuid({ uuid: "u", parent: function () { throw new Error("boom") } }), "")
        compare(adapter.parentNodeUuid(tree.station), "")
        compare(adapter.nodeName({ label: "", name: "N", title: "T" }), "N")
        compare(adapter.nodeName({ uuid: "u" }), "u")
        compare(adapter.nodeName(null), "")
        compare(adapter.nodeProperty({ get value() { throw new Error("x") } }, "value"), undefined)
        compare(adapter.nodeProperty({ size: function () { return this.n }, n: 4 }, "size"), 4)
        verify(adapter.nodeHasChildren(tree.pump))
        verify(!adapter.nodeHasChildren(tree.p0))
        verify(!adapter.nodeHasChildren({ children: function () { throw new Error("x") } }))
        verify(adapter.looksLikeResult({ resultID: 0 }))
        verify(!adapter.looksLikeResult({ name: "x" }))
        compare(adapter.toArray({ length: 2, 0: "a", 1: "b" }), ["a", "b"])
        compare(adapter.toArray("ab"), [])
        compare(adapter.toArray(null), [])
    }

    function test_node_is_point_data() {
        return [
            { tag: "no node", node: null, expected: false },
            { tag: "isPoint false wins", node: { isPoint: false, type: "point" }, expected: false },
            { tag: "isMeasurementPoint", node: { isMeasurementPoint: 1 }, expected: true },
            { tag: "type point", node: { type: "MeasurementPoint" }, expected: true },
            { tag: "type russian", node: { kind: "Точка" }, expected: true },
            { tag: "type object", node: { type: "Object", children: [] }, expected: false },
            { tag: "unknown type then category", node: { type: "x", category: "объект" }, expected: false },
            { tag: "lastResult list", node: { lastResult: [] }, expected: true },
            { tag: "script name", node: { scriptName: " a.js ", objectType: "pump" }, expected: true },
            { tag: "blank script", node: { scriptName: "  ", objectType: "pump" }, expected: false },
            { tag: "object markers", node: { masterScriptName: null, children: [] }, expected: false },
            { tag: "leaf", node: { children: [] }, expected: true },
            { tag: "with children", node: { children: [{}] }, expected: false },
            { tag: "no children", node: { name: "x" }, expected: false }
        ]
    }

    function test_node_is_point(data) {
        const adapter = makeAdapter()
        compare(adapter.nodeIsPoint(data.node), data.expected)
    }

    function test_master_values_and_result_map() {
        const adapter = makeAdapter()
        compare(adapter.resultMasterValues(null), [])
        compare(adapter.resultMasterValues({ masterValues: [1], resultJSON: { masterValues: [2] } }), [1])
        compare(adapter.resultMasterValues({ resultJSON: "{\"masterValues\":[2]}" }), [2])
        compare(adapter.resultMasterValues({ resultJSON: { rms: 3 } }), { rms: 3 })
        compare(adapter.resultMap({ resultJSON: "7" }), {})
        compare(adapter.resultMap({ resultJSON: null }), {})
        compare(failures.count, 0)
        compare(adapter.resultMap({ resultJSON: "{bad" }), {})
        compare(lastFailure()[0], "resultJSON")
        verify(adapter.errorMessage.startsWith("Не удалось разобрать resultJSON: "), adapter.errorMessage)
        // Pathologically deep text fails to parse and is caught.
        compare(adapter.resultMap({ resultJSON: "[".repeat(200000) + "]".repeat(200000) }), {})
        compare(lastFailure()[0], "resultJSON")

        const tree = makeTree()
        kvrd.node = tree.p0
        compare(adapter.node, tree.p0)
        const result = { resultID: 5, resultJSON: { masterValues: [{ name: "rms" }] } }
        adapter.setCurrentResult(result)
        compare(adapter.currentMasterValues, [{ name: "rms" }])
        compare(adapter.lastResult(), result)
        compare(adapter.lastResult(tree.p0), result)
        compare(adapter.lastResult(tree.p1), null)
        compare(adapter.masterValues(), [{ name: "rms" }])
        compare(adapter.masterValues(tree.p1), [])
        compare(adapter.masterValues({ recordUUID: "r", masterValues: [9] }), [9])
        adapter.setCurrentResult(0)
        compare(adapter.currentLastResult, null)
    }

    function test_route_root_nodes() {
        const adapter = makeAdapter()
        const tree = makeTree()
        kvrd.node = tree.p0
        // The bridge's roots win.
        adapter.bridge = { node: tree.p0, routeRootNodes: () => [tree.station, tree.pump] }
        compare(adapter.routeRootNodes(), [tree.station, tree.pump])
        adapter.bridge = kvrd
        // An empty answer falls back to the walk up from the current node.
        kvrd.answers.replies = { routeRootNodes: [] }
        compare(adapter.routeRootNodes(), [tree.station])
        // A failing bridge is reported and the walk still runs.
        kvrd.answers.replies = { routeRootNodes: () => { throw new Error("roots failed") } }
        compare(adapter.routeRootNodes(), [tree.station])
        compare(lastFailure(), ["routeRootNodes", "roots failed"])
        // A looping parent chain stops at the first repeated uuid.
        const a = makeNode({ uuid: "{a}" })
        const b = makeNode({ uuid: "{b}", parent: a })
        a.parent = b
        kvrd.answers.replies = {}
        kvrd.node = b
        const roots = adapter.routeRootNodes()
        compare(roots.length, 1)
        verify(roots[0] === a || roots[0] === b)
        // Nodes without uuids stop at the 256-step limit.
        const chain = {}
        chain.parent = chain
        kvrd.node = null
        adapter.bridge = { node: chain }
        compare(adapter.routeRootNodes(), [chain])
    }

    function test_refresh_follows_node_changes() {
        const adapter = makeAdapter()
        const refreshed = createTemporaryObject(spyComponent, testCase, { target: adapter, signalName: "refreshed" })
        compare(adapter.node, null)
        compare(adapter.errorMessage, "Текущий узел KVRd не выбран")
        const tree = makeTree()
        kvrd.node = tree.p0
        compare(refreshed.count, 1)
        compare(adapter.node, tree.p0)
        compare(adapter.routeRoots, [tree.station])
        compare(adapter.errorMessage, "")
        adapter.suspended = true
        kvrd.node = tree.p1
        compare(refreshed.count, 1)
        compare(adapter.node, tree.p0)
        adapter.suspended = false
        // A change that came while suspended is not replayed.
        compare(adapter.node, tree.p0)
        verify(adapter.refresh())
        compare(adapter.node, tree.p1)
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function test_activate_node() {
        const adapter = makeAdapter()
        const tree = makeTree()
        kvrd.answers.replies = { activateNode: true }
        verify(adapter.activateNode(tree.p1))
        compare(kvrd.node, tree.p1)
        kvrd.answers.replies = { activateNode: () => { throw new Error("nope") } }
        verify(!adapter.activateNode(tree.p0))
        compare(lastFailure(), ["activateNode", "nope"])
        verify(!adapter.activateNode(null))
        // The other member names, and an undefined answer counted as done.
        adapter.bridge = { setCurrentNode: function (node) {} }
        verify(adapter.activateNode(tree.p0))
        adapter.bridge = { selectNode: function (node) { return 0 } }
        verify(!adapter.activateNode(tree.p0))
        adapter.bridge = {}
        verify(!adapter.activateNode(tree.p0))
    }

    function test_failure_table_data() {
        return [
            { tag: "point read without point methods", run: "pointNoMethods", operation: "selectPointResults",
              message: "Методы загрузки результатов точки недоступны" },
            { tag: "uuid read without the method", run: "byUuidNoMethod", operation: "selectPointResultsByUuid",
              message: "Метод selectLastPointResults недоступен" },
            { tag: "uuid read with an empty uuid", run: "byUuidEmpty", operation: "selectPointResultsByUuid",
              message: "Не определены UUID точки или объекта" },
            { tag: "uuid read that throws", run: "byUuidThrows", operation: "selectPointResultsByUuid",
              message: "point read failed" },
            { tag: "state read error reply", run: "stateError", operation: "selectPointStateResults",
              message: "x" },
            { tag: "state read error without text", run: "stateErrorBare", operation: "selectPointStateResults",
              message: "Неизвестная ошибка" },
            { tag: "object read without the method", run: "objectNoMethod", operation: "selectObjectResults",
              message: "Метод selectLastObjectResults недоступен" },
            { tag: "object read that throws", run: "objectThrows", operation: "selectObjectResults",
              message: "object read failed" },
            { tag: "tag read that throws", run: "byTagThrows", operation: "selectResultsByTag",
              message: "last failed" },
            { tag: "tags without the method", run: "tagsNoMethod", operation: "selectResultTags",
              message: "Метод selectResultTags недоступен" },
            { tag: "tags error reply", run: "tagsError", operation: "selectResultTags", message: "bad tags" },
            { tag: "tags that throw", run: "tagsThrow", operation: "selectResultTags", message: "tags failed" }
        ]
    }

    function test_failure_table(data) {
        const adapter = makeAdapter()
        const tree = makeTree()
        kvrd.node = tree.p0
        const thrower = text => () => { throw new Error(text) }
        switch (data.run) {
        case "pointNoMethods":
            adapter.bridge = { node: tree.p0 }
            compare(adapter.selectPointResults(tree.p1, "T1", 1), [])
            break
        case "byUuidNoMethod":
            adapter.bridge = { node: tree.p0 }
            compare(adapter.selectPointResultsByUuid("{p}", "{o}", "T1", 1), [])
            break
        case "byUuidEmpty":
            compare(adapter.selectPointResultsByUuid("{p}", null, "T1", 1), [])
            break
        case "byUuidThrows":
            kvrd.answers.replies = { selectLastPointResults: thrower("point read failed") }
            compare(adapter.selectPointResultsByUuid("{p}", "{o}", "T1", 1), [])
            break
        case "stateError":
            kvrd.answers.replies = { selectPointStateResults: { ok: false, errorMessage: "x" } }
            compare(adapter.selectPointStateResults(tree.p0, "T1", 1), null)
            break
        case "stateErrorBare":
            kvrd.answers.replies = { selectPointStateResults: { ok: false } }
            compare(adapter.selectPointStateResults(tree.p0, "T1", 1), null)
            break
        case "objectNoMethod":
            adapter.bridge = { node: tree.p0 }
            compare(adapter.selectObjectResults(tree.pump, "T1", 1), [])
            break
        case "objectThrows":
            kvrd.answers.replies = { selectLastObjectResults: thrower("object read failed") }
            compare(adapter.selectObjectResults(tree.pump, "T1", 1), [])
            break
        case "byTagThrows":
            kvrd.answers.replies = { selectLastResults: thrower("last failed") }
            compare(adapter.selectResultsByTag("T1", 1), [])
            break
        case "tagsNoMethod":
            adapter.bridge = { node: tree.p0 }
            compare(adapter.selectResultTags(), [])
            break
        case "tagsError":
            kvrd.answers.replies = { selectResultTags: { ok: false, errorMessage: "bad tags" } }
            compare(adapter.selectResultTags(), [])
            break
        case "tagsThrow":
            kvrd.answers.replies = { selectResultTags: thrower("tags failed") }
            compare(adapter.selectResultTags(), [])
            break
        }
        compare(lastFailure(), [data.operation, data.message])
        compare(adapter.errorMessage, data.message)
    }

    function test_select_reads() {
        const adapter = makeAdapter()
        const tree = makeTree()
        kvrd.node = tree.p0
        const row = { resultID: 3, tag: "T1" }
        // The current node reads through selectLastResults.
        kvrd.answers.replies = { selectLastResults: { ok: true, data: { results: [row] } } }
        compare(adapter.selectPointResults(null, "T1", "4"), [row])
        compare(kvrd.answers.callsOf("selectLastResults")[0].args, [{ count: 4, tag: "T1" }])
        // Another point reads by its uuids.
        kvrd.answers.replies = { selectLastPointResults: [row] }
        compare(adapter.selectPointResults(tree.p1, null, 0), [row])
        compare(kvrd.answers.callsOf("selectLastPointResults")[0].args,
                [{ pointUUID: tree.p1.uuid, objectUUID: tree.pump.uuid, count: 5000, tag: "" }])
        // A node's own selectLastResults is tried before the uuid read.
        const own = createTemporaryObject(resultNodeComponent, testCase, { uuid: "{own}", parent: tree.pump,
                                                                          lastResults: [{ resultID: 8 }] })
        compare(adapter.selectPointResults(own, "T2", 2), [{ resultID: 8 }])
        compare(own.selectCalls, [{ count: 2, tag: "T2" }])
        // An object reads its results; selectResultsByTag picks the object read for a node with children.
        kvrd.answers.replies = { selectLastObjectResults: [row, row] }
        compare(adapter.selectObjectResults(tree.pump, "T1", 9).length, 2)
        compare(kvrd.answers.callsOf("selectLastObjectResults")[0].args,
                [{ objectUUID: tree.pump.uuid, count: 9, tag: "T1" }])
        compare(adapter.selectResultsByTag("T1", 9, tree.pump).length, 2)
        // The current node's read answers even when empty.
        kvrd.answers.replies = { selectLastResults: { ok: true, data: { results: [] } } }
        compare(adapter.selectResultsByTag("T1", 9), [])
        compare(kvrd.answers.callsOf("selectLastObjectResults").length, 2)
        kvrd.answers.replies = { selectPointStateResults: { ok: true, data: { results: [row] } } }
        compare(adapter.selectPointStateResults(tree.p1, "T1", 1), [row])
        compare(kvrd.answers.callsOf("selectPointStateResults")[0].args,
                [{ pointUUID: tree.p1.uuid, objectUUID: tree.pump.uuid, tag: "T1", count: 1 }])
        kvrd.answers.replies = { selectResultTags: ["T1", { tag: "T2" }] }
        compare(adapter.selectResultTags(tree.pump), ["T1", "T2"])
        compare(kvrd.answers.callsOf("selectResultTags")[0].args, [tree.pump])
    }

    function test_answers_reemitted_unfiltered() {
        const adapter = makeAdapter()
        const tree = makeTree()
        kvrd.node = tree.p0
        const spies = {}
        for (const name of ["recordsReady", "pointStatesReady", "pointResultsReady", "metricSampleReady",
                            "recordDetailsReady", "plotDetailsReady"])
            spies[name] = createTemporaryObject(spyComponent, testCase, { target: adapter, signalName: name })
        kvrd.answers.held = { requestRecords: true, requestPointResults: true }
        const first = adapter.requestRecords(tree.p0, "T1", 3)
        const second = adapter.requestRecords(tree.p0, "T1", 3)
        compare(kvrd.answers.callsOf("requestRecords")[0].args, [tree.p0, "T1", 3])
        // Out of order and twice: every answer is passed on with the bridge's id.
        kvrd.answers.answer(second)
        kvrd.answers.answer(first)
        kvrd.answers.answer(second, { ok: true, data: { results: [1] } })
        tryCompare(spies.recordsReady, "count", 3)
        compare(spies.recordsReady.signalArguments.map(args => Array.from(args)).map(args => args[0]), [second, first, second])
        compare(spies.recordsReady.signalArguments[2][1].data.results, [1])
        // A cancelled read still answers "cancelled", and it is passed on.
        const third = adapter.requestRecords(tree.p0, "T1", 3)
        adapter.cancelRecordsRequest()
        tryCompare(spies.recordsReady, "count", 4)
        compare(argsOf(spies.recordsReady, 3), [third, kvrd.cancelledReply()])

        const states = adapter.requestPointStates(tree.p1, 7, "2.5")
        compare(kvrd.answers.callsOf("requestPointStates")[0].args,
                [{ pointUUID: tree.p1.uuid, objectUUID: tree.pump.uuid, tag: "7", count: 2 }])
        tryCompare(spies.pointStatesReady, "count", 1)
        compare(spies.pointStatesReady.signalArguments[0][0], states)

        verify(adapter.supportsAsyncPointResults)
        const points = adapter.requestPointResults(tree.p1, "T2", undefined)
        compare(kvrd.answers.callsOf("requestPointResults")[0].args,
                [{ pointUUID: tree.p1.uuid, objectUUID: tree.pump.uuid, tag: "T2", count: 5000 }])
        kvrd.answers.answer(points, { ok: true, data: { results: [{ resultID: 2 }], count: 1 } })
        tryCompare(spies.pointResultsReady, "count", 1)
        compare(argsOf(spies.pointResultsReady, 0),
                [points, { ok: true, data: { results: [{ resultID: 2 }], count: 1 } }])
        // A point read is cancelled by its id alone; another reader's read goes on.
        const cancelled = adapter.requestPointResults(tree.p1, "T2", 1)
        const kept = adapter.requestPointResults(tree.p0, "T2", 1)
        adapter.cancelPointResultsRequest(cancelled)
        compare(kvrd.answers.callsOf("cancelPointResultsRequest")[0].args, [cancelled])
        tryCompare(spies.pointResultsReady, "count", 2)
        compare(argsOf(spies.pointResultsReady, 1), [cancelled, kvrd.cancelledReply()])
        kvrd.answers.answer(kept, { ok: true, data: { results: [{ resultID: 3 }], count: 1 } })
        tryCompare(spies.pointResultsReady, "count", 3)
        compare(argsOf(spies.pointResultsReady, 2), [kept, { ok: true, data: { results: [{ resultID: 3 }], count: 1 } }])

        const metric = adapter.requestMetricSample(tree.p0, "rms")
        compare(kvrd.answers.callsOf("requestMetricSample")[0].args, [tree.p0, "rms"])
        tryCompare(spies.metricSampleReady, "count", 1)
        compare(spies.metricSampleReady.signalArguments[0][0], metric)
        const details = adapter.requestRecordDetails({ recordUUID: "r" })
        const plot = adapter.requestPlotDetails({ recordUUID: "r" }, 2)
        tryCompare(spies.plotDetailsReady, "count", 1)
        tryCompare(spies.recordDetailsReady, "count", 1)
        compare(spies.recordDetailsReady.signalArguments[0][0], details)
        compare(spies.plotDetailsReady.signalArguments[0][0], plot)
        compare(adapter.loadPlotDetails({ recordUUID: "r" }, 2).data.plotIndex, 2)
        compare(adapter.loadRecordDetails({ recordUUID: "r" }).ok, true)
        compare(adapter.loadComparisonDetails({ recordUUID: "r" }).ok, true)
    }

    // --- Previews ------------------------------------------------------------

    function test_preview_limits_data() {
        return [
            { tag: "signal text", value: "abc", fallback: 4096, minimum: 512, expected: 4096 },
            { tag: "signal small", value: 100, fallback: 4096, minimum: 512, expected: 512 },
            { tag: "signal large", value: 100000, fallback: 4096, minimum: 512, expected: 8192 },
            { tag: "signal fraction", value: 1000.7, fallback: 4096, minimum: 512, expected: 1000 },
            { tag: "signal missing", value: undefined, fallback: 4096, minimum: 512, expected: 4096 },
            { tag: "spectrum small", value: 100, fallback: 4096, minimum: 256, expected: 256 }
        ]
    }

    function test_preview_limits(data) {
        const adapter = makeAdapter()
        compare(adapter.normalizedPreviewLimit(data.value, data.fallback, data.minimum, 8192), data.expected)
    }

    function test_signal_preview_options_data() {
        return [
            { tag: "defaults", args: [], expected: { channel: 0, maxPoints: 4096, mode: "auto" } },
            { tag: "negative channel", args: [undefined, undefined, undefined, "", -2],
              expected: { channel: 0, maxPoints: 4096, mode: "auto" } },
            { tag: "text channel", args: [600, undefined, undefined, "raw", "3.9"],
              expected: { channel: 3, maxPoints: 600, mode: "raw" } },
            { tag: "negative start, zero count", args: [undefined, -1, 0, "minmax"],
              expected: { channel: 0, maxPoints: 4096, mode: "minmax" } },
            { tag: "fractional start and count", args: [undefined, 10.7, 10.2],
              expected: { channel: 0, maxPoints: 4096, mode: "auto", startSample: 10, sampleCount: 11 } },
            { tag: "zero start", args: [undefined, 0, null],
              expected: { channel: 0, maxPoints: 4096, mode: "auto", startSample: 0 } }
        ]
    }

    function test_signal_preview_options(data) {
        const adapter = makeAdapter()
        const result = { recordUUID: "r" }
        const args = data.args.slice()
        while (args.length < 5)
            args.push(undefined)
        const id = adapter.requestSignalPreview(result, args[0], args[1], args[2], args[3], args[4])
        compare(adapter.currentSignalRequestId, id)
        compare(adapter.currentSignalSourceResult, result)
        verify(adapter.hasPreviewRequest("signal", id))
        compare(kvrd.answers.callsOf("requestSignalPreview")[0].args, [result, data.expected])
    }

    function test_spectrum_preview_options_data() {
        return [
            { tag: "defaults", args: [], expected: { channel: 0, maxPoints: 4096 } },
            { tag: "zero maximum left out, zero minimum sent", args: [100, 0, 0],
              expected: { channel: 0, maxPoints: 256, minimumFrequency: 0 } },
            { tag: "range", args: [9000, 500.5, 10],
              expected: { channel: 0, maxPoints: 8192, maximumFrequency: 500.5, minimumFrequency: 10 } },
            { tag: "negative minimum", args: [undefined, "abc", -1], expected: { channel: 0, maxPoints: 4096 } }
        ]
    }

    function test_spectrum_preview_options(data) {
        const adapter = makeAdapter()
        const args = data.args.slice()
        while (args.length < 3)
            args.push(undefined)
        const id = adapter.requestSpectrumPreview({ recordUUID: "r" }, args[0], args[1], args[2])
        compare(adapter.currentSpectrumRequestId, id)
        compare(kvrd.answers.callsOf("requestSpectrumPreview")[0].args, [{ recordUUID: "r" }, data.expected])
    }

    function test_current_ids_in_either_order_data() {
        return [{ tag: "A answers first", firstAnswered: "A" }, { tag: "B answers first", firstAnswered: "B" }]
    }

    function test_current_ids_in_either_order(data) {
        const adapter = makeAdapter()
        kvrd.answers.held = { requestSignalPreview: true }
        const sourceA = { recordUUID: "a" }
        const sourceB = { recordUUID: "b" }
        const a = adapter.requestSignalPreview(sourceA)
        const b = adapter.requestSignalPreview(sourceB)
        compare(adapter.currentSignalRequestId, b)
        const order = data.firstAnswered === "A" ? [a, b] : [b, a]
        kvrd.answers.answer(order[0], { ok: true, data: { points: [{ time: 0, value: 1 }] } })
        signalLoads.wait()
        compare(signalLoads.signalArguments[0][0], order[0])
        compare(signalLoads.signalArguments[0][1], order[0] === a ? sourceA : sourceB)
        compare(adapter.currentSignalRequestId, order[0] === a ? b : null)
        kvrd.answers.answer(order[1], { ok: true, data: { points: [] } })
        tryCompare(signalLoads, "count", 2)
        compare(signalLoads.signalArguments[1][0], order[1])
        compare(signalLoads.signalArguments[1][2], [])
        compare(adapter.currentSignalRequestId, null)
        // A second answer of the same id is dropped.
        kvrd.answers.answer(a, { ok: true, data: { points: [{ x: 1, y: 1 }] } })
        wait(0)
        wait(0)
        compare(signalLoads.count, 2)
        compare(previewFailures.count, 0)
    }

    function test_expiry_once_and_late_answer_dropped() {
        const adapter = makeAdapter({ previewTimeoutMs: 50 })
        kvrd.answers.held = { requestSignalPreview: true, requestSpectrumPreview: true }
        const signal = adapter.requestSignalPreview({ recordUUID: "a" })
        const spectrum = adapter.requestSpectrumPreview({ recordUUID: "a" })
        tryCompare(previewFailures, "count", 2, 5000)
        const messages = previewFailures.signalArguments.map(args => Array.from(args)).map(args => args.join("|")).sort()
        compare(messages, ["signal|" + signal + "|Истекло время ожидания временного сигнала",
                           "spectrum|" + spectrum + "|Истекло время ожидания спектра"].sort())
        compare(kvrd.answers.callsOf("cancelPreview").map(call => call.args[0]).sort(), [signal, spectrum].sort())
        compare(adapter.currentSignalRequestId, null)
        compare(adapter.currentSpectrumRequestId, null)
        // The late answers are dropped, and nothing expires twice.
        kvrd.answers.answer(signal, { ok: true, data: { points: [{ x: 0, y: 1 }] } })
        kvrd.answers.answer(spectrum, { ok: false, errorCode: "record_not_found" })
        wait(600)
        compare(signalLoads.count, 0)
        compare(spectrumLoads.count, 0)
        compare(previewFailures.count, 2)
    }

    function test_cancel_previews() {
        const adapter = makeAdapter()
        kvrd.answers.held = { requestSignalPreview: true, requestSpectrumPreview: true }
        compare(adapter.cancelPreview("signal", "unknown", "x", true), false)
        compare(adapter.cancelPreview("signal", null, "x", true), false)
        compare(previewFailures.count, 0)
        const spectrum = adapter.requestSpectrumPreview({})
        const s1 = adapter.requestSignalPreview({})
        const s2 = adapter.requestSignalPreview({})
        // A failing cancel of the bridge still unregisters the request.
        kvrd.answers.replies = { cancelPreview: () => { throw new Error("cancel failed") } }
        verify(adapter.discardPreviewRequest("signal", s1))
        verify(!adapter.hasPreviewRequest("signal", s1))
        compare(previewFailures.count, 0)
        kvrd.answers.replies = {}
        const s3 = adapter.requestSignalPreview({})
        adapter.cancelAllPreviews("", true)
        compare(previewFailures.signalArguments.map(args => Array.from(args)).map(args => args[0]), ["signal", "signal", "spectrum"])
        compare(previewFailures.signalArguments.map(args => Array.from(args)).map(args => args[1]), [s2, s3, spectrum])
        for (const args of previewFailures.signalArguments.map(item => Array.from(item)))
            compare(args[2], "Запрос предпросмотра отменён")
        compare(Object.keys(adapter.signalPreviewDeadlines), [])
        compare(adapter.currentSignalRequestId, null)
        // The cancelled answers never reach the receivers.
        kvrd.answers.answerAll("requestSignalPreview")
        kvrd.answers.answerAll("requestSpectrumPreview")
        wait(0)
        wait(0)
        compare(signalLoads.count, 0)
        compare(spectrumLoads.count, 0)
        // refresh cancels with its own text.
        const s4 = adapter.requestSignalPreview({})
        adapter.refresh()
        compare(argsOf(previewFailures, 3), ["signal", s4, "Источник данных обновлён"])
    }

    function test_failed_and_refused_requests() {
        const adapter = makeAdapter()
        kvrd.answers.replies = { requestSignalPreview: undefined }
        const fake = { requestSignalPreview: function () { return null },
                       requestSpectrumPreview: function () { throw new Error("spectrum refused") } }
        adapter.bridge = fake
        compare(adapter.requestSignalPreview({ recordUUID: "r" }), null)
        compare(adapter.currentSignalSourceResult, null)
        compare(previewFailures.count, 0)
        compare(adapter.requestSpectrumPreview({ recordUUID: "r" }), null)
        compare(argsOf(previewFailures, 0), ["spectrum", null, "spectrum refused"])
        compare(lastFailure(), ["requestSpectrumPreview", "spectrum refused"])
        compare(adapter.currentSpectrumRequestId, null)
    }

    function test_preview_error_texts_data() {
        return [
            { tag: "record_not_found", response: { ok: false, errorCode: "record_not_found", errorMessage: "x" },
              text: "Файл измерения недоступен. Проверьте путь и подключение диска, затем повторите загрузку." },
            { tag: "record_path_empty", response: { ok: false, errorCode: "record_path_empty" },
              text: "Для измерения не указан файл данных." },
            { tag: "spectrum_empty", response: { ok: false, errorCode: "spectrum_empty" },
              text: "В файле нет пригодных данных измерения. Выберите другую запись." },
            { tag: "wav_read_incomplete", response: { ok: false, errorCode: "wav_read_incomplete" },
              text: "Не удалось прочитать измерение. Файл может быть повреждён или недоступен для чтения." },
            { tag: "unsupported_record_format", response: { ok: false, errorCode: "unsupported_record_format" },
              text: "Формат файла не поддерживается. Для графика требуется WAV." },
            { tag: "frequency_range_empty", response: { ok: false, errorCode: "frequency_range_empty" },
              text: "В выбранном диапазоне нет данных. Выберите другой диапазон." },
            { tag: "bridge's English text", response: { ok: false, errorCode: "invalid_channel",
                                                        errorMessage: "Requested WAV channel does not exist" },
              text: "Requested WAV channel does not exist" },
            { tag: "code only", response: { ok: false, errorCode: "raw_range_too_large" }, text: "raw_range_too_large" },
            { tag: "bare error", response: { ok: false }, text: "Не удалось загрузить временной сигнал" },
            { tag: "missing", response: null, text: "Не удалось загрузить временной сигнал" },
            { tag: "not an object", response: 5, text: "Не удалось загрузить временной сигнал" },
            { tag: "prototype name", response: { ok: false, errorCode: "__proto__" }, text: "__proto__" }
        ]
    }

    function test_preview_error_texts(data) {
        const adapter = makeAdapter()
        kvrd.answers.held = { requestSignalPreview: true }
        const id = adapter.requestSignalPreview({})
        kvrd.answers.answer(id, data.response)
        previewFailures.wait()
        compare(argsOf(previewFailures, 0), ["signal", id, data.text])
        compare(lastFailure(), ["signalPreview", data.text])
        compare(signalLoads.count, 0)
    }

    function test_signal_points_data() {
        return [
            { tag: "points", preview: { points: [{ time: 0, value: 1 }, { x: "a", y: 2 }] }, expected: [[0, 1]] },
            { tag: "x before time", preview: { points: [{ x: 2, time: 9, y: 3, value: 9 }] }, expected: [[2, 3]] },
            { tag: "samples at a rate", preview: { samples: [1, 2, 3], sampleRate: 1000, firstSample: 10 },
              expected: [[0.010, 1], [0.011, 2], [0.012, 3]] },
            { tag: "samples with times", preview: { samples: [{ value: 4 }, 5], timestamps: [1, 2] },
              expected: [[1, 4], [2, 5]] },
            { tag: "indices and interval", preview: { samples: [1, 2], indices: [4, 8], dt: 0.5 },
              expected: [[2, 1], [4, 2]] },
            { tag: "step", preview: { samples: [1, 2], sampleInterval: 1, sampleStep: 3, startSample: -4 },
              expected: [[0, 1], [3, 2]] },
            { tag: "duration", preview: { samples: [1, 2, 3], duration: 2 }, expected: [[0, 1], [1, 2], [2, 3]] },
            { tag: "not finite values", preview: { samples: [NaN, Infinity, "x", "2", null], sampleRate: 1 },
              expected: [[3, 2]] },
            { tag: "nothing", preview: { samples: [1] }, expected: [] },
            { tag: "not an object", preview: "abc", expected: [] }
        ]
    }

    function test_signal_points(data) {
        const adapter = makeAdapter()
        const points = adapter.signalPreviewPoints(data.preview)
        compare(points.length, data.expected.length)
        for (let i = 0; i < points.length; ++i) {
            fuzzyCompare(points[i].x, data.expected[i][0], 1e-12)
            compare(points[i].y, data.expected[i][1])
        }
    }

    function test_spectrum_points_data() {
        return [
            { tag: "points", preview: { points: [{ frequency: 1, amplitude: 2 }, 3, { x: 4, value: 5 }] },
              expected: [[1, 2], [4, 5]] },
            { tag: "bins", preview: { points: [], bins: [{ x: 1, y: 7 }] }, expected: [[1, 7]] },
            { tag: "parallel lists", preview: { frequencies: [0, 1, 2], amplitudes: [5, NaN] }, expected: [[0, 5]] },
            { tag: "step", preview: { amplitudes: [1, 2], frequencyStep: 0.5, firstFrequency: 10 },
              expected: [[10, 1], [10.5, 2]] },
            { tag: "values by bin width", preview: { values: [1, "x", 3], binWidth: 2 }, expected: [[0, 1], [4, 3]] },
            { tag: "no step", preview: { amplitudes: [1, 2] }, expected: [] }
        ]
    }

    function test_spectrum_points(data) {
        const adapter = makeAdapter()
        const points = adapter.spectrumPreviewPoints(data.preview)
        compare(points.map(point => [point.x, point.y]), data.expected)
    }

    function test_large_answer_and_timing_line() {
        const adapter = makeAdapter()
        const samples = new Array(1000000)
        for (let i = 0; i < samples.length; ++i)
            samples[i] = i % 1000 === 0 ? NaN : i
        const points = adapter.signalPreviewPoints({ samples: samples, sampleRate: 1000 })
        compare(points.length, 999000)
        compare(points[0].x, 0.001)
        compare(points[0].y, 1)
        compare(points[points.length - 1].y, 999999)

        kvrd.answers.held = { requestSpectrumPreview: true }
        const id = adapter.requestSpectrumPreview({})
        kvrd.answers.answer(id, { ok: true, data: { frequencies: [1], amplitudes: [2],
                                                    performance: { emittedAt: Date.now() } } })
        spectrumLoads.wait()
        compare(spectrumLoads.signalArguments[0][2], [{ x: 1, y: 2 }])
        compare(spectrumLoads.signalArguments[0][3].frequencies, [1])
    }

    // --- The real session's bridge ------------------------------------------

    SignalSpy {
        id: realPointResults
        signalName: "pointResultsReady"
    }

    // A group or an object without children is a leaf of the tree, as a
    // point node is; the tree's own nodes still tell it from a point.
    function test_real_leaf_nodes_are_not_points() {
        const made = realSession.openResultsFixture()
        verify(made.success, made.error)
        const editor = realSession.editor
        const group = editor.apply("group", "", Object.assign(editor.defaults("group"), { name: "Empty" }), "")
        verify(group.success, group.error)
        const object = editor.apply("object", "", Object.assign(editor.defaults("object"), { name: "Bare" }),
                                    group.key)
        verify(object.success, object.error)
        const adapter = makeAdapter({ bridge: realSession.bridge })
        const roots = realSession.bridge.routeRootNodes()
        const empty = roots.find(root => adapter.nodeName(root) === "Empty")
        verify(empty, "the new group is a root")
        compare(empty.children.length, 1)
        const bare = empty.children[0]
        compare(adapter.nodeName(bare), "Bare")
        compare(bare.children.length, 0)
        verify(!adapter.nodeIsPoint(bare), "an object without points")
        verify(editor.remove("node", object.key).success)
        compare(empty.children.length, 0)
        verify(!adapter.nodeIsPoint(empty), "a group without children")
        verify(realSession.selectNode(made.points.P1))
        verify(adapter.nodeIsPoint(adapter.node))
    }

    function test_real_bridge() {
        const made = realSession.openResultsFixture()
        verify(made.success, made.error)
        const adapter = makeAdapter({ bridge: realSession.bridge })
        verify(realSession.selectNode(made.points.P1))
        verify(adapter.node !== null)
        compare(adapter.nodeName(adapter.node), "P1")
        compare(adapter.nodeUuid(adapter.node), made.points.P1)
        compare(adapter.parentNodeUuid(adapter.node), made.objectUuid)
        verify(adapter.nodeIsPoint(adapter.node))
        verify(adapter.routeRoots.map(root => adapter.nodeName(root)).indexOf("Station") >= 0)
        verify(adapter.supportsAsyncPointResults)

        const rows = adapter.selectPointResults(null, "T1", 10)
        compare(rows.length, 2)
        for (const row of rows)
            compare(row.pointUUID, made.points.P1)
        const pump = adapter.node.parent
        verify(!adapter.nodeIsPoint(pump))
        // The fixture stores point results only; the object read answers a plain list.
        compare(adapter.selectObjectResults(pump, "T2", 10), [])
        compare(adapter.errorMessage, "")
        compare(adapter.selectResultTags(pump).slice().sort(), ["T1", "T2"])

        realPointResults.target = adapter
        realPointResults.clear()
        const id = adapter.requestPointResults(adapter.node, "T1", 10)
        verify(id !== "")
        realPointResults.wait(30000)
        compare(realPointResults.signalArguments[0][0], id)
        const reply = realPointResults.signalArguments[0][1]
        compare(reply.ok, true)
        compare(reply.data.count, 2)
        // The point's rows come as a list that makes each row when it is read.
        const results = reply.data.results
        verify(!Array.isArray(results))
        compare(results.length, 2)
        const listed = [results.at(0), results.at(1)]
        compare(results.at(2), undefined)
        compare(listed.map(row => row.recordUUID).sort(), rows.map(row => row.recordUUID).sort())
        compare(listed.map(row => row.resultID).sort(), rows.map(row => row.resultID).sort())

        const record = rows[0]
        adapter.requestSignalPreview(record, 512)
        signalLoads.wait(30000)
        verify(signalLoads.signalArguments[0][2].length > 0)
        compare(signalLoads.signalArguments[0][1], record)
        adapter.requestSpectrumPreview(record, 256)
        spectrumLoads.wait(30000)
        verify(spectrumLoads.signalArguments[0][2].length > 0)

        // A record whose file is not there: the bridge's locator finds no path.
        const missing = JSON.parse(JSON.stringify(record))
        missing.recordOptions.recordFileName = "missing.wav"
        const failedId = adapter.requestSignalPreview(missing, 512)
        previewFailures.wait(30000)
        compare(argsOf(previewFailures, 0), ["signal", failedId, "Для измерения не указан файл данных."])
    }
}
