import QtQml
// ScriptLists.
import Kvrd.Vovezero

// Drives the route tree: builds or confirms the model's rows for the bridge's
// current node, activates nodes and keeps the selection's route and node
// current, and scans every point's stored results for the selected result tag
// against the traffic-light rules, letting the model aggregate the worst state
// up to objects and groups.
//
// The scan runs in 16 ms timer steps: one point per step, non-points skipped
// within it, at most 64 results or about 6 ms of evaluation per step, a point
// stopping at its first known alarm. Reads go to the bridge asynchronously
// where it can (one in flight, replies matched by request id, stale ones
// dropped). A bridge that evaluates states itself (supportsAsyncRouteStates)
// is asked for up to 128 points a request, with a snapshot of the rules, and
// answers one compact state per point; the next request goes out as a reply
// comes, and the replies' states are applied in order, about 4 ms a turn.
// State writes defer the model's rebuild and the parents are synced at most
// every 100 ms and at the end. `now` is the clock of the slices and of the
// sync, injectable for tests. GUI thread only; nothing throws.
QtObject {
    id: controller

    property var kvrdAdapter: null
    property var routeAdapter: null
    property var masterValuesAdapter: null
    property var selectionController: null
    property var model: null
    property string selectedResultTag: ""
    property bool performanceTimingEnabled: typeof kvrdPerformanceTiming !== "undefined" // qmllint disable unqualified
                                            && kvrdPerformanceTiming === true // qmllint disable unqualified

    property var currentRoot: null
    property string statusMessage: ""
    property bool allPointExceedancesReady: false
    property string allPointExceedancesTag: ""
    property int pointExceedanceScanLimit: 5000
    property var pendingExceedanceResultAdapter: null
    property var exceedanceScanRows: []
    property int exceedanceScanCursor: 0
    property int exceedancePointCount: 0
    property int exceedanceCount: 0
    property bool exceedanceScanRunning: false
    property bool suspended: false
    property bool showExceedancesWhenReady: false
    property string activeStateRequestId: ""
    property var pendingStateNode: null
    property var pendingPointCalculation: null
    // The points of the route-states request in flight, and the replies not
    // applied yet in the order of requests: {nodes, states, index, count,
    // failure}, failure the status line that stops the scan after the count
    // states, or null.
    property var pendingRouteNodes: null
    property var routeStateQueue: []
    property real lastStateSync: 0
    readonly property bool hierarchyComplete: model ? Boolean(model.hierarchyComplete) : false
    readonly property bool canEnumerateChildren: model ? Boolean(model.canEnumerateChildren) : false
    property string lastActivationSource: "external"
    // The rows by identity while the bridge has let go of the project for an
    // edit (release() to rebuildHeld()): keys, node ids, expansion and states,
    // the exceedance filter and the scan's tag; no node objects.
    property var heldRoute: null
    // The state a held row keeps across the edit.
    readonly property var heldStateFields: ["state", "stateColor", "statePriority", "hasExceedance", "exceedanceKnown"]

    // The scan's budgets and its clock (milliseconds since the epoch).
    readonly property int scanResultsPerStep: 64
    readonly property int scanPointsPerRequest: 128
    readonly property real scanSliceMs: 6
    // Shorter for applying states, so that a pause of the script engine's
    // collector within a turn still leaves it under a frame.
    readonly property real scanApplySliceMs: 4
    readonly property real stateSyncIntervalMs: 100
    // A function answering the time in milliseconds; null: Date.now().
    property var clock: null

    signal refreshed(int rowCount, bool hierarchyComplete)
    signal nodeActivated(var node)

    readonly property Connections kvrdConnections: Connections {
        target: controller.kvrdAdapter
        ignoreUnknownSignals: true

        function onPointStatesReady(requestId, response) {
            controller.handlePointStates(requestId, response)
        }
    }

    readonly property Timer exceedanceScanTimer: Timer {
        interval: 16
        repeat: true
        running: controller.exceedanceScanRunning && !controller.suspended
        onTriggered: controller.processNextExceedancePoint()
    }

    // The step that follows an asynchronous reply, on the next turn.
    readonly property Timer replyStepTimer: Timer {
        interval: 0
        onTriggered: controller.processNextExceedancePoint()
    }

    function now() {
        return typeof clock === "function" ? Number(clock()) : Date.now() // qmllint disable type
    }

    function isSet(value) {
        return value !== undefined && value !== null
    }

    function logTiming(parts) {
        if (performanceTimingEnabled)
            console.info.apply(console, parts)
    }

    function trimmedTag(tag) {
        return isSet(tag) ? String(tag).trim() : ""
    }

    function supportsAsync() {
        return isSet(kvrdAdapter) && kvrdAdapter.supportsAsyncPointStates === true
    }

    function supportsRouteStates() {
        return supportsAsync() && kvrdAdapter.supportsAsyncRouteStates === true && isSet(masterValuesAdapter)
    }

    function nodeIsPoint(node) {
        return isSet(kvrdAdapter) && kvrdAdapter.nodeIsPoint(node) === true
    }

    function noDataState() {
        if (isSet(masterValuesAdapter))
            return masterValuesAdapter.stateForPriority(NaN)
        return { state: "", color: "", priority: NaN, hasExceedance: false, known: false }
    }

    // ---- rows and activation

    function refresh(currentNode) {
        return buildRows(currentNode, true)
    }

    // The rows built again for an edit of the open project: its nodes keep
    // their objects, so the node's row alone does not tell that the rows are
    // current. Renamed rows are taken with the old rows' states, the
    // expansion and the running scan; other changes rebuild as a refresh does.
    function rebuild(currentNode) {
        return buildRows(currentNode, false)
    }

    function buildRows(currentNode, selectOnlyWhenHeld) {
        if (!isSet(model) || !isSet(routeAdapter)) {
            statusMessage = "Модель маршрута не подключена"
            return false
        }
        let node = isSet(currentNode) ? currentNode : null
        if (node === null && isSet(kvrdAdapter))
            node = kvrdAdapter.currentNode() || null
        if (node === null) {
            cancelStateRequest()
            exceedanceScanRunning = false
            currentRoot = null
            model.reset()
            statusMessage = "Узел маршрута не выбран"
            refreshed(0, false)
            return false
        }
        if (selectOnlyWhenHeld && rowsHold(node)) {
            select(null, node, false)
            return true
        }
        const started = Date.now()
        const roots = isSet(kvrdAdapter) && isSet(kvrdAdapter.routeRoots) ? kvrdAdapter.routeRoots : []
        const built = routeAdapter.build(node, roots, resolveNodeState) || {}
        const rows = built.rows || []
        logTiming(["[route] build rows=", rows.length, "ms=", Date.now() - started])
        const match = rowsMatch(rows)
        if (match === "same") {
            currentRoot = isSet(built.rootNode) ? built.rootNode : null
            select(currentRoot, node, true)
            refreshed(model.count, Boolean(built.hierarchyComplete))
            return true
        }
        // Renamed rows show the same nodes: the states, the scan and its
        // status line stay.
        const renamed = match === "renamed"
        if (renamed) {
            keepStates(rows)
        } else {
            stopScan()
            allPointExceedancesTag = ""
        }
        currentRoot = isSet(built.rootNode) ? built.rootNode : null
        model.replace(rows, built.hierarchyComplete, built.canEnumerateChildren, built.mode)
        logTiming(["[route] populated ms=", Date.now() - started])
        if (!renamed)
            statusMessage = builtStatus(built)
        select(currentRoot, node, true)
        refreshed(model.count, Boolean(built.hierarchyComplete))
        return true
    }

    // The bridge lets go of the project for an edit, which may delete or
    // replace any node: the rows, the list and the scan drop every node they
    // hold, and what the rows showed is kept by key and node id for
    // rebuildHeld(). The selection is left to the caller.
    function release() {
        if (!isSet(model))
            return false
        const rows = model.allRows || []
        const kept = []
        for (let i = 0; i < rows.length; ++i) {
            const row = rows[i]
            const entry = { key: String(row.key), nodeId: String(row.nodeId), expanded: row.expanded === true }
            for (const field of heldStateFields)
                entry[field] = row[field]
            kept.push(entry)
        }
        heldRoute = { rows: kept, exceedancesOnly: model.exceedancesOnly === true,
                      scanTag: allPointExceedancesTag, scanReady: allPointExceedancesReady }
        stopScan()
        pendingExceedanceResultAdapter = null
        currentRoot = null
        model.reset()
        return true
    }

    // The held row of a built row: the same key and node id, else the only
    // held row of its node id when the node has one row before and after.
    function heldRowOf(row, byKey, byNodeId, builtCounts) {
        const key = String(row.key)
        const nodeId = String(row.nodeId)
        const same = byKey[key]
        if (same !== undefined && same.nodeId === nodeId)
            return same
        const held = byNodeId[nodeId]
        return nodeId !== "" && held !== undefined && held.length === 1 && builtCounts[nodeId] === 1 ? held[0] : null
    }

    // The rows built again once the bridge has the project back: every row
    // that was there before keeps its expansion and state, new rows come
    // expanded, and the exceedance filter stays. The scan's result stays when
    // the same rows come back; otherwise `allPointExceedancesTag` is emptied,
    // so that the next prepareAllPointExceedances() scans again. Without held
    // rows this is refresh(). Selects nothing: the caller finds its node.
    function rebuildHeld(currentNode) {
        const held = heldRoute
        heldRoute = null
        if (!isSet(held))
            return refresh(currentNode)
        if (!isSet(model) || !isSet(routeAdapter)) {
            statusMessage = "Модель маршрута не подключена"
            return false
        }
        const node = isSet(currentNode) ? currentNode : (isSet(kvrdAdapter) ? kvrdAdapter.currentNode() || null : null)
        if (node === null)
            return refresh(null)
        const roots = isSet(kvrdAdapter) && isSet(kvrdAdapter.routeRoots) ? kvrdAdapter.routeRoots : []
        const built = routeAdapter.build(node, roots, resolveNodeState) || {}
        const rows = built.rows || []
        const byKey = Object.create(null)
        const byNodeId = Object.create(null)
        for (const entry of held.rows) {
            byKey[entry.key] = entry
            if (!(entry.nodeId in byNodeId))
                byNodeId[entry.nodeId] = []
            byNodeId[entry.nodeId].push(entry)
        }
        const builtCounts = Object.create(null)
        for (const row of rows) {
            const nodeId = String(row.nodeId)
            builtCounts[nodeId] = (nodeId in builtCounts ? builtCounts[nodeId] : 0) + 1
        }
        let sameRows = rows.length === held.rows.length
        for (let i = 0; i < rows.length; ++i) {
            const row = rows[i]
            const entry = heldRowOf(row, byKey, byNodeId, builtCounts)
            if (entry === null || entry !== held.rows[i])
                sameRows = false
            if (entry === null)
                continue
            row.expanded = entry.expanded
            for (const field of heldStateFields)
                row[field] = entry[field]
        }
        currentRoot = isSet(built.rootNode) ? built.rootNode : null
        model.exceedancesOnly = held.exceedancesOnly
        model.replace(rows, built.hierarchyComplete, built.canEnumerateChildren, built.mode)
        const keepScan = sameRows && held.scanReady === true && held.scanTag !== ""
        allPointExceedancesTag = keepScan ? held.scanTag : ""
        allPointExceedancesReady = keepScan
        if (!keepScan)
            statusMessage = builtStatus(built)
        refreshed(model.count, Boolean(built.hierarchyComplete))
        return true
    }

    // The status line after rows were built.
    function builtStatus(built): string {
        if (!built.hierarchyComplete)
            return "KVRd пока не предоставляет QML доступ к дочерним узлам; показана текущая ветка маршрута"
        return built.mode === "forest" ? "Все корневые группы маршрута загружены" : "Иерархия маршрута загружена"
    }

    // The node already has a row: the refresh only selects it.
    function rowsHold(node) {
        const rows = model.allRows || []
        for (let i = 0; i < rows.length; ++i) {
            if (rows[i].sourceNode === node)
                return true
        }
        return false
    }

    // How built rows compare with the model's: "same" (keys, nodes and
    // names), "renamed" (keys and nodes, some name differs) or "different".
    function rowsMatch(rows) {
        const current = model.allRows || []
        if (rows.length === 0 || rows.length !== current.length)
            return "different"
        let renamed = false
        for (let i = 0; i < rows.length; ++i) {
            if (String(rows[i].key) !== String(current[i].key) || rows[i].sourceNode !== current[i].sourceNode)
                return "different"
            if (String(rows[i].name) !== String(current[i].name))
                renamed = true
        }
        return renamed ? "renamed" : "same"
    }

    // The states evaluated so far, carried into built rows of the same nodes.
    function keepStates(rows) {
        const current = model.allRows
        for (let i = 0; i < rows.length; ++i) {
            rows[i].state = current[i].state
            rows[i].stateColor = current[i].stateColor
            rows[i].statePriority = current[i].statePriority
            rows[i].hasExceedance = current[i].hasExceedance
            rows[i].exceedanceKnown = current[i].exceedanceKnown
        }
    }

    function select(route, node, withRoute) {
        if (!isSet(selectionController))
            return
        // The node already selected keeps its record: choosing another route
        // would clear the node and the record that the records list still
        // shows as chosen. The route is then only the node's own root.
        if (withRoute && isSet(node) && node === selectionController.selectedNode)
            selectionController.selectedRoute = isSet(route) ? route : null
        else if (withRoute)
            selectionController.selectRoute(route)
        selectionController.selectNode(node)
    }

    // The scan forgets its request, stops and drops its snapshot; the next
    // start begins at the first row.
    function stopScan() {
        cancelStateRequest()
        exceedanceScanRunning = false
        exceedanceScanRows = []
        exceedanceScanCursor = 0
        allPointExceedancesReady = false
    }

    function resolveNodeState(node) {
        if (!isSet(kvrdAdapter) || !isSet(masterValuesAdapter))
            return { state: "", color: "", priority: NaN, hasExceedance: false }
        if (masterValuesAdapter.kvrdFallbackEnabled === false
                || masterValuesAdapter.evaluationEnabled(selectedResultTag) === false)
            return masterValuesAdapter.stateForPriority(NaN)
        return masterValuesAdapter.stateSummary(masterValuesAdapter.normalize(kvrdAdapter.masterValues(node)))
    }

    function activate(visibleIndex, source) {
        if (!isSet(model))
            return false
        const index = Number(visibleIndex)
        if (!(index >= 0 && index < model.count) || Math.floor(index) !== index)
            return false
        return activateNode(model.get(index).sourceNode, true, source)
    }

    function activateNode(node, synchronizeHost, source) {
        if (!isSet(node))
            return false
        lastActivationSource = isSet(source) && String(source) !== "" ? String(source) : "external"
        if (isSet(kvrdAdapter) && synchronizeHost !== false)
            kvrdAdapter.activateNode(node)
        if (isSet(selectionController))
            selectionController.selectNode(node)
        nodeActivated(node)
        return true
    }

    function toggleExpanded(visibleIndex) {
        return isSet(model) ? model.toggleExpanded(visibleIndex) : false
    }

    function showAllExceedances() {
        if (!isSet(model))
            return
        if (!allPointExceedancesReady && isSet(pendingExceedanceResultAdapter) && allPointExceedancesTag !== "") {
            showExceedancesWhenReady = true
            refreshAllPointExceedances(pendingExceedanceResultAdapter, allPointExceedancesTag)
            return
        }
        model.showAllExceedances()
        statusMessage = model.count > 0 ? "Показаны точки и узлы с превышениями"
                                        : "Превышения в доступной части маршрута не найдены"
    }

    function showAllNodes() {
        if (!isSet(model))
            return
        model.showAllNodes()
        statusMessage = model.hierarchyComplete ? "Показана вся иерархия маршрута" : "Показана доступная ветка маршрута"
    }

    // ---- the scan's start

    // A shallow copy made at once (ScriptLists): a copy of thousands of rows
    // grown element by element is made again at every doubling, and each
    // time the engine walks its free memory.
    function copyOfRows(rows) {
        const copy = rows.length >= 64 ? ScriptLists.newList(rows.length) : new Array(rows.length)
        for (let i = 0; i < rows.length; ++i)
            copy[i] = rows[i]
        return copy
    }

    function refreshAllPointExceedances(resultAdapter, resultTag) {
        if (!isSet(model) || !isSet(kvrdAdapter) || !isSet(resultAdapter))
            return false
        const tag = trimmedTag(resultTag)
        if (tag === "") {
            statusMessage = "Тег для расчёта превышений не выбран"
            return false
        }
        if (isSet(masterValuesAdapter) && masterValuesAdapter.evaluationEnabled(tag) === false) {
            stopScan()
            exceedancePointCount = 0
            exceedanceCount = 0
            showExceedancesWhenReady = false
            allPointExceedancesTag = tag
            allPointExceedancesReady = true
            model.resetNodeStates()
            statusMessage = "Светофор не настроен для выбранного тега"
            return true
        }
        if (allPointExceedancesTag === tag && (allPointExceedancesReady || exceedanceScanRunning))
            return true
        pendingExceedanceResultAdapter = resultAdapter
        exceedanceScanRows = copyOfRows(model.allRows || [])
        cancelStateRequest()
        exceedanceScanCursor = 0
        exceedancePointCount = 0
        exceedanceCount = 0
        allPointExceedancesTag = tag
        allPointExceedancesReady = false
        exceedanceScanRunning = true
        statusMessage = "Проверка превышений…"
        return true
    }

    function prepareAllPointExceedances(resultAdapter, resultTag) {
        pendingExceedanceResultAdapter = isSet(resultAdapter) ? resultAdapter : null
        const tag = trimmedTag(resultTag)
        if (tag === "") {
            stopScan()
            allPointExceedancesTag = ""
            if (isSet(model))
                model.resetNodeStates()
            return false
        }
        if (tag !== allPointExceedancesTag) {
            stopScan()
            allPointExceedancesTag = tag
            if (isSet(model))
                model.resetNodeStates()
        }
        if (!allPointExceedancesReady && !exceedanceScanRunning)
            return refreshAllPointExceedances(resultAdapter, tag)
        return true
    }

    function recalculateAllPointExceedances(resultAdapter, resultTag) {
        stopScan()
        allPointExceedancesTag = ""
        if (isSet(model))
            model.resetNodeStates()
        return refreshAllPointExceedances(resultAdapter, resultTag)
    }

    function cancelStateRequest() {
        pendingPointCalculation = null
        activeStateRequestId = ""
        pendingStateNode = null
        pendingRouteNodes = null
        routeStateQueue = []
        replyStepTimer.stop()
        if (supportsAsync())
            kvrdAdapter.cancelPointStatesRequest()
    }

    // ---- the scan's steps

    function processNextExceedancePoint() {
        if (suspended || !exceedanceScanRunning)
            return
        if (routeStateQueue.length > 0) {
            applyRouteStates()
            return
        }
        if (activeStateRequestId !== "")
            return
        if (isSet(pendingPointCalculation)) {
            processPointCalculation()
            return
        }
        if (supportsRouteStates()) {
            if (!readPoints())
                finishScan()
            return
        }
        while (exceedanceScanCursor < exceedanceScanRows.length) {
            const row = exceedanceScanRows[exceedanceScanCursor]
            exceedanceScanCursor = exceedanceScanCursor + 1
            const node = isSet(row) ? row.sourceNode : null
            if (!isSet(node) || !nodeIsPoint(node))
                continue
            readPoint(node)
            return
        }
        finishScan()
    }

    function readPoint(node) {
        if (supportsAsync()) {
            pendingStateNode = node
            const id = kvrdAdapter.requestPointStates(node, allPointExceedancesTag, pointExceedanceScanLimit)
            activeStateRequestId = isSet(id) ? String(id) : ""
            if (activeStateRequestId === "") {
                pendingStateNode = null
                exceedanceScanRunning = false
                statusMessage = "Не удалось начать проверку превышений"
            }
            return
        }
        const results = kvrdAdapter.selectPointStateResults(node, allPointExceedancesTag, pointExceedanceScanLimit)
        if (!isSet(results)) {
            exceedanceScanRunning = false
            allPointExceedancesReady = false
            statusMessage = "Не удалось проверить превышения: " + (kvrdAdapter.errorMessage || "")
            return
        }
        acceptPointResults(node, results)
    }

    // The next points from the cursor, up to scanPointsPerRequest or about
    // scanSliceMs of walking, asked of the bridge in one request; false when
    // no point is left.
    function readPoints() {
        const started = now()
        const nodes = []
        while (exceedanceScanCursor < exceedanceScanRows.length && nodes.length < scanPointsPerRequest
               && (nodes.length === 0 || now() - started < scanSliceMs)) {
            const row = exceedanceScanRows[exceedanceScanCursor]
            exceedanceScanCursor = exceedanceScanCursor + 1
            const node = isSet(row) ? row.sourceNode : null
            if (isSet(node) && nodeIsPoint(node))
                nodes.push(node)
        }
        if (nodes.length === 0)
            return false
        pendingRouteNodes = nodes
        const id = kvrdAdapter.requestRouteStates(nodes, allPointExceedancesTag, pointExceedanceScanLimit,
                                                  masterValuesAdapter.localRules, masterValuesAdapter.stateSettings)
        activeStateRequestId = isSet(id) ? String(id) : ""
        if (activeStateRequestId !== "")
            return true
        pendingRouteNodes = null
        const failure = "Не удалось начать проверку превышений"
        // The states already answered are applied first.
        if (routeStateQueue.length > 0) {
            routeStateQueue.push({ nodes: [], states: [], index: 0, count: 0, failure: failure })
        } else {
            exceedanceScanRunning = false
            statusMessage = failure
        }
        return true
    }

    function finishScan() {
        exceedanceScanRunning = false
        exceedanceScanRows = []
        model.aggregateParentExceedances()
        model.syncVisibleStates()
        allPointExceedancesReady = true
        statusMessage = exceedancePointCount > 0
                ? "Проверено точек: " + exceedancePointCount + " · с превышениями: " + exceedanceCount
                : "Для выбранного тега записи точек не найдены"
        if (showExceedancesWhenReady) {
            showExceedancesWhenReady = false
            model.showAllExceedances()
        }
    }

    function failureReason(response) {
        return isSet(response) ? (isSet(response.errorMessage) ? String(response.errorMessage) : "") : "нет ответа"
    }

    function handlePointStates(requestId, response) {
        if (activeStateRequestId === "" || String(requestId) !== activeStateRequestId)
            return
        if (isSet(pendingRouteNodes)) {
            acceptRouteStates(response)
            return
        }
        const node = pendingStateNode
        activeStateRequestId = ""
        pendingStateNode = null
        if (!isSet(response) || response.ok !== true) {
            exceedanceScanRunning = false
            statusMessage = "Не удалось проверить превышения: " + failureReason(response)
            return
        }
        const data = isSet(response.data) ? response.data : {}
        acceptPointResults(node, isSet(data.results) ? data.results : [])
        replyStepTimer.restart()
    }

    // A route-states reply joins the queue; the states before a failure are
    // applied first, then the scan stops with its text. Without a failure the
    // next points are asked for at once, unless the scan is paused.
    function acceptRouteStates(response) {
        const nodes = pendingRouteNodes
        activeStateRequestId = ""
        pendingRouteNodes = null
        const ok = isSet(response) && response.ok === true
        const data = isSet(response) && isSet(response.data) ? response.data : {}
        const states = isSet(data.states) ? data.states : []
        const failure = ok ? null : "Не удалось проверить превышения: " + failureReason(response)
        routeStateQueue.push({ nodes: nodes, states: states, index: 0, failure: failure,
                               count: ok ? nodes.length : Math.min(nodes.length, states.length) })
        if (ok && !suspended)
            readPoints()
        replyStepTimer.restart()
    }

    // The queued states in order, about scanApplySliceMs a turn and no
    // further after a sync of the parents.
    function applyRouteStates() {
        const started = now()
        let applied = 0
        while (routeStateQueue.length > 0) {
            const entry = routeStateQueue[0]
            if (entry.index >= entry.count) {
                routeStateQueue.shift()
                if (entry.failure !== null) {
                    routeStateQueue = []
                    exceedanceScanRunning = false
                    statusMessage = entry.failure
                    return
                }
                continue
            }
            if (applied > 0 && now() - started >= scanApplySliceMs)
                break
            const record = entry.index < entry.states.length ? entry.states[entry.index] : null
            const node = entry.nodes[entry.index]
            entry.index = entry.index + 1
            ++applied
            // The record's fields as they are, without a state object a point.
            const synced = isSet(record)
                    ? applyPointState(node, isSet(record.state) ? String(record.state) : "",
                                      isSet(record.color) ? String(record.color) : "",
                                      record.known === true ? Number(record.priority) : NaN,
                                      record.hasExceedance === true, record.known === true, Number(record.count))
                    : applyNoData(node)
            if (synced)
                break
        }
        while (routeStateQueue.length > 0 && routeStateQueue[0].failure === null
               && routeStateQueue[0].index >= routeStateQueue[0].count)
            routeStateQueue.shift()
        replyStepTimer.restart()
    }

    function acceptPointResults(node, results) {
        if (!isSet(node) || !isSet(model) || !isSet(kvrdAdapter) || !isSet(masterValuesAdapter))
            return
        pendingPointCalculation = { node: node, results: isSet(results) ? results : [], index: 0,
                                    state: masterValuesAdapter.stateForPriority(NaN) }
    }

    function isAlarm(state) {
        return state.known === true && Number(state.priority) >= 3
    }

    function processPointCalculation() {
        const c = pendingPointCalculation
        if (!isSet(c))
            return
        const started = now()
        const total = c.results.length
        let evaluated = 0
        while (c.index < total && evaluated < scanResultsPerStep && (evaluated === 0 || now() - started < scanSliceMs)) {
            const state = masterValuesAdapter.resultState(c.results[c.index], allPointExceedancesTag)
            c.index = c.index + 1
            ++evaluated
            if (isSet(state) && state.known === true
                    && (c.state.known !== true || Number(state.priority) > Number(c.state.priority)))
                c.state = state
            if (isAlarm(c.state))
                c.index = total
        }
        if (c.index < total)
            return
        pendingPointCalculation = null
        const state = c.state
        applyPointState(c.node, state.state, state.color, state.priority, state.hasExceedance, state.known === true,
                        total)
    }

    function applyNoData(node) {
        const state = noDataState()
        return applyPointState(node, state.state, state.color, state.priority, state.hasExceedance,
                               state.known === true, 0)
    }

    // One point's state into its row, counted when the point has results;
    // true when the parents were synced with it.
    function applyPointState(node, stateText, color, priority, hasExceedance, known, total) {
        model.updateNodeState(kvrdAdapter.nodeUuid(node), stateText, color, priority, hasExceedance, true, known,
                              node)
        const time = now()
        const synced = time - lastStateSync >= stateSyncIntervalMs
        if (synced) {
            model.aggregateParentExceedances()
            model.syncVisibleStates()
            lastStateSync = time
        }
        if (total > 0) {
            exceedancePointCount = exceedancePointCount + 1
            if (hasExceedance === true)
                exceedanceCount = exceedanceCount + 1
            statusMessage = "Проверено точек: " + exceedancePointCount
        }
        return synced
    }

    // Evaluates a ready list of results for every point at once.
    function applyResultStates(results, resultAdapter) {
        if (!isSet(model) || !isSet(masterValuesAdapter) || !isSet(resultAdapter) || !isSet(results))
            return
        const tag = allPointExceedancesTag !== "" ? allPointExceedancesTag : selectedResultTag
        const groups = Object.create(null)
        const list = Array.isArray(results) ? results : []
        for (let i = 0; i < list.length; ++i) {
            const result = list[i]
            if (!isSet(result) || !isSet(result.pointUUID))
                continue
            const id = String(result.pointUUID)
            if (!(id in groups))
                groups[id] = { count: 0, known: 0, state: null }
            const group = groups[id]
            ++group.count
            const state = masterValuesAdapter.resultState(result, tag)
            if (!isSet(state) || state.known !== true)
                continue
            ++group.known
            if (group.state === null || isNaN(Number(group.state.priority))
                    || Number(state.priority) > Number(group.state.priority))
                group.state = state
        }
        const rows = model.allRows || []
        for (let i = 0; i < rows.length; ++i) {
            const nodeId = String(rows[i].nodeId)
            if (!(nodeId in groups))
                continue
            const group = groups[nodeId]
            if (group.state !== null)
                model.updateNodeState(nodeId, group.state.state, group.state.color, group.state.priority,
                                      group.state.hasExceedance, true, group.known > 0)
            else
                model.updateNodeState(nodeId, "", String(model.neutralColor), NaN, false, true, group.known > 0)
        }
        model.aggregateParentExceedances()
        model.syncVisibleStates()
    }
}
