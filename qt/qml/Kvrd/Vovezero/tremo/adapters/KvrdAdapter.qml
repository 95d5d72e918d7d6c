import QtQml
import Kvrd.Charts 1.0 // qmllint disable import
// BridgeReplies.
import Kvrd.Vovezero

// The explorer's one road to the result bridge "kvrd". Every call tests that
// the bridge and its member exist (the panels stay empty without a bridge),
// the bridge's answers are re-emitted under its own names and ids, synchronous
// replies become plain lists, tree nodes are read by probing property names,
// and every failure ends in `errorMessage` and `operationFailed`.
//
// The program's bridge answers through `replies` (BridgeReplies), which makes
// its replies into script values as JSON.parse makes the stored texts (a
// "__proto__" key is data) and hands long lists of rows over in slices; a
// bridge made in script is read as it answers.
//
// Previews: each signal or spectrum request is registered under its id with a
// wall-clock deadline; an answer is taken only while its id is registered, so
// answers that come after a cancel, after the deadline, twice or for unknown
// ids are dropped without a signal.
QtObject {
    id: adapter

    // The bridge; the root context's "kvrd" when it defines one.
    property var bridge: typeof kvrd === "undefined" ? null : kvrd // qmllint disable unqualified

    readonly property bool available: bridge !== null && bridge !== undefined
    property var node: null
    property bool suspended: false
    property var routeRoots: []
    property var currentLastResult: null
    property var currentMasterValues: []
    property string errorMessage: ""

    readonly property bool supportsMetricSamples: hasBridgeFunction("requestMetricSample")
    readonly property bool supportsAsyncRecords: hasBridgeFunction("requestRecords")
    readonly property bool supportsAsyncPointStates: hasBridgeFunction("requestPointStates")
    readonly property bool supportsAsyncRouteStates: hasBridgeFunction("requestRouteStates")
    readonly property bool supportsAsyncPointResults: hasBridgeFunction("requestPointResults")

    property var currentSignalRequestId: null
    property var currentSpectrumRequestId: null
    property var currentSignalSourceResult: null
    property var currentSpectrumSourceResult: null
    property var signalPreviewSources: Object.create(null)
    property var spectrumPreviewSources: Object.create(null)
    property var signalPreviewDeadlines: Object.create(null)
    property var spectrumPreviewDeadlines: Object.create(null)
    property int previewTimeoutMs: 15000

    signal refreshed()
    signal recordsReady(string requestId, var response)
    signal recordDetailsReady(string requestId, var response)
    signal plotDetailsReady(string requestId, var response)
    signal metricSampleReady(string requestId, var response)
    signal pointStatesReady(string requestId, var response)
    signal pointResultsReady(string requestId, var response)
    signal operationFailed(string operation, string message)
    signal signalPreviewLoaded(var requestId, var sourceResult, var points, var metadata)
    signal spectrumPreviewLoaded(var requestId, var sourceResult, var points, var metadata)
    signal previewFailed(string previewType, var requestId, string message)

    readonly property BridgeReplies replies: BridgeReplies {
        bridge: adapter.available ? adapter.bridge : null
    }

    readonly property Connections replyConnections: Connections {
        target: adapter.replies.relaying ? adapter.replies : adapter.available ? adapter.bridge : null
        ignoreUnknownSignals: true

        function onRecordsReady(requestId, response) { adapter.recordsReady(requestId, response) }
        function onRecordDetailsReady(requestId, response) { adapter.recordDetailsReady(requestId, response) }
        function onPlotDetailsReady(requestId, response) { adapter.plotDetailsReady(requestId, response) }
        function onMetricSampleReady(requestId, response) { adapter.metricSampleReady(requestId, response) }
        function onPointStatesReady(requestId, response) { adapter.pointStatesReady(requestId, response) }
        function onPointResultsReady(requestId, response) { adapter.pointResultsReady(requestId, response) }
    }

    readonly property Connections kvrdConnections: Connections {
        target: adapter.available ? adapter.bridge : null
        ignoreUnknownSignals: true

        function onItem_changed() {
            if (!adapter.suspended)
                adapter.refresh()
        }
        function onSignalPreviewReady(requestId, response, points) {
            adapter.handleSignalPreview(requestId, response, points)
        }
        function onSpectrumPreviewReady(requestId, response, points) {
            adapter.handleSpectrumPreview(requestId, response, points)
        }
    }

    readonly property Timer previewExpiryTimer: Timer {
        interval: 500
        repeat: true
        running: true
        onTriggered: adapter.expirePreviewRequests()
    }

    Component.onCompleted: refresh()

    // --- Bridge access -----------------------------------------------------

    function hasBridgeFunction(name) {
        if (!available)
            return false
        try {
            return typeof bridge[name] === "function"
        } catch (error) {
            return false
        }
    }

    // Callers test supportsAsyncRecords first.
    // With summaryOptions (the JSON text of ResultAdapter.summaryOptions and
    // the point name), the reply's data.summaries holds the rows' summaries
    // built on the pool.
    function requestRecords(targetNode, tag, count, summaryOptions) {
        if (typeof summaryOptions === "string" && summaryOptions !== "")
            return bridge.requestRecords(targetNode, tag, count, summaryOptions)
        return bridge.requestRecords(targetNode, tag, count)
    }
    function cancelRecordsRequest() {
        if (!supportsAsyncRecords)
            return
        bridge.cancelRecordsRequest()
        replies.cancelKind("recordsReady")
        replies.cancelKind("recordDetailsReady")
    }
    function pointReadOptions(targetNode, tag, count) {
        return { pointUUID: nodeUuid(targetNode), objectUUID: parentNodeUuid(targetNode),
                 tag: normalizedTag(tag), count: normalizedCount(count) }
    }
    // Callers test supportsAsyncPointStates first.
    function requestPointStates(targetNode, tag, count) {
        return bridge.requestPointStates(pointReadOptions(targetNode, tag, count))
    }
    function cancelPointStatesRequest() {
        if (!supportsAsyncPointStates)
            return
        bridge.cancelPointStatesRequest()
        replies.cancelKind("pointStatesReady")
    }
    // The states of many points, each read as requestPointStates reads it and
    // evaluated on the bridge's pool under the rules given (a snapshot of the
    // traffic-light rules and settings); answered on pointStatesReady.
    // Callers test supportsAsyncRouteStates first.
    function requestRouteStates(targetNodes, tag, count, localRules, settings) {
        const points = []
        for (let i = 0; i < targetNodes.length; ++i)
            points.push({ pointUUID: nodeUuid(targetNodes[i]), objectUUID: parentNodeUuid(targetNodes[i]) })
        return bridge.requestRouteStates({ points: points, tag: normalizedTag(tag), count: normalizedCount(count),
                                           localRules: isMissing(localRules) ? {} : localRules,
                                           settings: isMissing(settings) ? {} : settings })
    }
    // The point's last results read on the bridge's pool; empty text without it.
    function requestPointResults(targetNode, tag, count) {
        return supportsAsyncPointResults ? bridge.requestPointResults(pointReadOptions(targetNode, tag, count)) : ""
    }
    // Cancels the point read of that id alone: other readers' reads go on.
    function cancelPointResultsRequest(requestId) {
        const id = requestId === undefined || requestId === null ? "" : String(requestId)
        if (!hasBridgeFunction("cancelPointResultsRequest"))
            return
        bridge.cancelPointResultsRequest(id)
        replies.cancelRequest(id)
    }
    function requestMetricSample(targetNode, tag) {
        return supportsMetricSamples ? bridge.requestMetricSample(targetNode, tag) : ""
    }
    function cancelMetricSampleRequest() {
        if (!supportsMetricSamples)
            return
        bridge.cancelMetricSampleRequest()
        replies.cancelKind("metricSampleReady")
    }
    // Not guarded: their callers act only on rows that the bridge delivered.
    function requestRecordDetails(reference) { return bridge.requestRecordDetails(reference) }
    function loadRecordDetails(reference) { return bridgeRead("loadRecordDetails", reference) }
    function loadComparisonDetails(reference) {
        return hasBridgeFunction("loadComparisonDetails") ? bridgeRead("loadComparisonDetails", reference) : null
    }
    function cancelRecordDetailsRequest() {
        if (!hasBridgeFunction("cancelRecordDetailsRequest"))
            return
        bridge.cancelRecordDetailsRequest()
        replies.cancelKind("recordDetailsReady")
    }
    function requestPlotDetails(reference, plotIndex) {
        return hasBridgeFunction("requestPlotDetails") ? bridge.requestPlotDetails(reference, plotIndex) : ""
    }
    function loadPlotDetails(reference, plotIndex) {
        return hasBridgeFunction("loadPlotDetails") ? bridgeRead("loadPlotDetails", reference, plotIndex) : null
    }
    function cancelPlotDetailsRequest() {
        if (!hasBridgeFunction("cancelPlotDetailsRequest"))
            return
        bridge.cancelPlotDetailsRequest()
        replies.cancelKind("plotDetailsReady")
    }
    // A synchronous read of the bridge's, made into script by `replies`
    // while it relays the bridge.
    function bridgeRead(name, first, second) {
        const source = replies.relaying ? replies : bridge
        return arguments.length > 2 ? source[name](first, second) : source[name](first)
    }

    // --- Current node and results ------------------------------------------

    function refresh() {
        cancelAllPreviews("Источник данных обновлён", true)
        errorMessage = ""
        currentLastResult = null
        currentMasterValues = []
        currentSignalRequestId = null
        currentSpectrumRequestId = null
        currentSignalSourceResult = null
        currentSpectrumSourceResult = null
        node = currentNode()
        routeRoots = routeRootNodes()
        if (!available) {
            setError("refresh", "API KVRd недоступен")
            refreshed()
            return false
        }
        if (!node) {
            setError("refresh", "Текущий узел KVRd не выбран")
            refreshed()
            return false
        }
        refreshed()
        return true
    }

    function currentNode() {
        if (!available)
            return null
        try {
            const current = bridge.node
            return current ? current : null
        } catch (error) {
            return null
        }
    }

    function routeRootNodes() {
        if (!available)
            return []
        if (hasBridgeFunction("routeRootNodes")) {
            try {
                const roots = toArray(bridge.routeRootNodes())
                if (roots.length > 0)
                    return roots
            } catch (error) {
                setError("routeRootNodes", error)
            }
        }
        let current = currentNode()
        if (!current)
            return []
        const seen = Object.create(null)
        for (let step = 0; step < 256; ++step) {
            const uuid = nodeUuid(current)
            if (uuid !== "" && seen[uuid] === true)
                break
            if (uuid !== "")
                seen[uuid] = true
            const parent = nodeParent(current)
            if (!parent)
                break
            current = parent
        }
        return [current]
    }

    function activateNode(targetNode) {
        if (!available || !targetNode)
            return false
        const names = ["activateNode", "selectNode", "setCurrentNode"]
        for (let i = 0; i < names.length; ++i) {
            if (!hasBridgeFunction(names[i]))
                continue
            try {
                const answer = bridge[names[i]](targetNode)
                return answer === undefined ? true : Boolean(answer)
            } catch (error) {
                setError("activateNode", error)
                return false
            }
        }
        return false
    }

    function setCurrentResult(result) {
        currentLastResult = result ? result : null
        currentMasterValues = resultMasterValues(currentLastResult)
    }

    function lastResult(requestedNode) {
        if (currentLastResult && (isMissing(requestedNode) || sameNode(requestedNode, node)))
            return currentLastResult
        return null
    }

    function masterValues(source) {
        if (looksLikeResult(source))
            return resultMasterValues(source)
        if (isMissing(source) || sameNode(source, node))
            return currentMasterValues
        return []
    }

    function resultMasterValues(result) {
        if (!result)
            return []
        const own = safeRead(result, "masterValues")
        if (!isMissing(own))
            return own
        const map = resultMap(result)
        if (!isMissing(map.masterValues))
            return map.masterValues
        return map
    }

    function resultMap(result) {
        if (!result)
            return ({})
        let value = safeRead(result, "resultJSON")
        if (isMissing(value))
            return ({})
        if (typeof value === "string") {
            try {
                value = JSON.parse(value)
            } catch (error) {
                setError("resultJSON", "Не удалось разобрать resultJSON: " + errorText(error))
                return ({})
            }
        }
        return value !== null && typeof value === "object" ? value : ({})
    }

    function selectPointResults(targetNode, tag, count) {
        if (!available) {
            setError("selectPointResults", "API KVRd недоступен")
            return []
        }
        const target = targetNode ? targetNode : currentNode()
        if (!target)
            return []
        const options = { count: normalizedCount(count), tag: normalizedTag(tag) }
        try {
            if (sameNode(target, currentNode()) && hasBridgeFunction("selectLastResults")) {
                const fromBridge = unwrapResults(bridgeRead("selectLastResults", options))
                if (fromBridge.length > 0)
                    return fromBridge
            }
            if (typeof target.selectLastResults === "function") {
                const fromNode = unwrapResults(target.selectLastResults(options))
                if (fromNode.length > 0)
                    return fromNode
            }
        } catch (error) {
            // These two attempts are optional; the point read below decides.
        }
        if (!hasBridgeFunction("selectLastPointResults")) {
            setError("selectPointResults", "Методы загрузки результатов точки недоступны")
            return []
        }
        const uuid = nodeUuid(target)
        if (uuid === "")
            return []
        return selectPointResultsByUuid(uuid, parentNodeUuid(target), tag, count)
    }

    function selectPointResultsByUuid(pointUuid, objectUuid, tag, count) {
        if (!hasBridgeFunction("selectLastPointResults")) {
            setError("selectPointResultsByUuid", "Метод selectLastPointResults недоступен")
            return []
        }
        const point = isMissing(pointUuid) ? "" : String(pointUuid)
        const object = isMissing(objectUuid) ? "" : String(objectUuid)
        if (point === "" || object === "") {
            setError("selectPointResultsByUuid", "Не определены UUID точки или объекта")
            return []
        }
        try {
            return unwrapResults(bridgeRead("selectLastPointResults", { pointUUID: point, objectUUID: object,
                                                                 count: normalizedCount(count),
                                                                 tag: normalizedTag(tag) }))
        } catch (error) {
            setError("selectPointResultsByUuid", error)
            return []
        }
    }

    function selectPointStateResults(pointNode, tag, count) {
        if (!hasBridgeFunction("selectPointStateResults"))
            return selectPointResults(pointNode, tag, count)
        const response = bridgeRead("selectPointStateResults", pointReadOptions(pointNode, tag, count))
        if (response && response.ok === false) {
            setError("selectPointStateResults", response.errorMessage)
            return null
        }
        return unwrapResults(response)
    }

    function selectObjectResults(targetNode, tag, count) {
        if (!hasBridgeFunction("selectLastObjectResults")) {
            setError("selectObjectResults", "Метод selectLastObjectResults недоступен")
            return []
        }
        const target = targetNode ? targetNode : currentNode()
        const uuid = nodeUuid(target)
        if (uuid === "")
            return []
        try {
            return unwrapResults(bridgeRead("selectLastObjectResults", { objectUUID: uuid, count: normalizedCount(count),
                                                                  tag: normalizedTag(tag) }))
        } catch (error) {
            setError("selectObjectResults", error)
            return []
        }
    }

    function selectResultsByTag(tag, count, targetNode) {
        if (!available) {
            setError("selectResultsByTag", "API KVRd недоступен")
            return []
        }
        const target = targetNode ? targetNode : currentNode()
        errorMessage = ""
        const options = { count: normalizedCount(count), tag: normalizedTag(tag) }
        try {
            if (sameNode(target, currentNode()) && hasBridgeFunction("selectLastResults"))
                return unwrapResults(bridgeRead("selectLastResults", options))
            if (nodeHasChildren(target))
                return selectObjectResults(target, options.tag, options.count)
            return selectPointResults(target, options.tag, options.count)
        } catch (error) {
            setError("selectResultsByTag", error)
            return []
        }
    }

    function selectResultTags(targetNode) {
        if (!hasBridgeFunction("selectResultTags")) {
            setError("selectResultTags", "Метод selectResultTags недоступен")
            return []
        }
        errorMessage = ""
        try {
            return unwrapTags(bridge.selectResultTags(targetNode ? targetNode : currentNode()))
        } catch (error) {
            setError("selectResultTags", error)
            return []
        }
    }

    function unwrapResults(response) {
        if (isMissing(response))
            return []
        if (isArrayLike(response))
            return toArray(response)
        if (response.ok === false) {
            setError("selectLastResults", firstText([response.errorMessage, response.errorCode],
                                                    "Ошибка получения результатов"))
            return []
        }
        const data = response.data
        if (!isMissing(data) && !isMissing(data.results))
            return toArray(data.results)
        if (!isMissing(response.results))
            return toArray(response.results)
        if (isArrayLike(data))
            return toArray(data)
        return []
    }

    function unwrapTags(response) {
        if (isMissing(response))
            return []
        if (response.ok === false) {
            setError("selectResultTags", firstText([response.errorMessage, response.errorCode],
                                                   "Ошибка получения тегов"))
            return []
        }
        let value = response
        if (!isArrayLike(value)) {
            if (!isMissing(value.data))
                value = value.data
            if (!isMissing(value)) {
                if (value.tags !== undefined)
                    value = value.tags
                else if (value.resultTags !== undefined)
                    value = value.resultTags
                else if (value.results !== undefined)
                    value = value.results
            }
        }
        const tags = []
        const list = toArray(value)
        for (let i = 0; i < list.length; ++i) {
            let element = list[i]
            if (element !== null && typeof element === "object") {
                if (element.tag !== undefined)
                    element = element.tag
                else if (element.name !== undefined)
                    element = element.name
                else
                    element = element.value
            }
            if (!isMissing(element))
                tags.push(String(element))
        }
        return tags
    }

    function normalizedCount(count) {
        const value = Math.floor(Number(count))
        return isFinite(value) && value > 0 ? value : 5000
    }

    function normalizedTag(tag) {
        return isMissing(tag) ? "" : String(tag)
    }

    // --- Node probes -------------------------------------------------------

    function isMissing(value) {
        return value === undefined || value === null
    }

    function safeRead(object, name) {
        if (isMissing(object))
            return undefined
        try {
            return object[name]
        } catch (error) {
            return undefined
        }
    }

    function nodeUuid(target) {
        const uuid = safeRead(target, "uuid")
        if (isMissing(uuid))
            return ""
        // A uuid whose text cannot be made (a throwing or missing toString)
        // counts as none; the text form would call the same toString again.
        try {
            return String(typeof uuid.toString === "function" ? uuid.toString() : uuid)
        } catch (error) {
            return ""
        }
    }

    // The node's parent, a function-valued `parent` called on the node; null
    // when missing or failing.
    function nodeParent(target) {
        const parent = safeRead(target, "parent")
        if (typeof parent === "function") {
            try {
                const answer = parent.call(target)
                return isMissing(answer) ? null : answer
            } catch (error) {
                return null
            }
        }
        return isMissing(parent) ? null : parent
    }

    function parentNodeUuid(target) {
        if (!target)
            return ""
        return nodeUuid(nodeParent(target))
    }

    function nodeName(target) {
        if (!target)
            return ""
        const names = ["label", "name", "title"]
        for (let i = 0; i < names.length; ++i) {
            const value = safeRead(target, names[i])
            if (!isMissing(value) && String(value) !== "")
                return String(value)
        }
        return nodeUuid(target)
    }

    function nodeProperty(target, name) {
        if (!target)
            return undefined
        try {
            const value = target[name]
            return typeof value === "function" ? value.call(target) : value
        } catch (error) {
            return undefined
        }
    }

    function nodeIsPoint(target) {
        if (!target)
            return false
        for (const name of ["isPoint", "isMeasurementPoint"]) {
            const flag = nodeProperty(target, name)
            if (!isMissing(flag))
                return Boolean(flag)
        }
        for (const name of ["type", "nodeType", "kind", "category"]) {
            const kind = nodeProperty(target, name)
            if (isMissing(kind))
                continue
            const text = String(kind).toLowerCase()
            if (text.indexOf("point") >= 0 || text.indexOf("точк") >= 0)
                return true
            if (text.indexOf("object") >= 0 || text.indexOf("объект") >= 0)
                return false
        }
        try {
            const self = String(target).toLowerCase()
            if (self.indexOf("point") >= 0 || self.indexOf("точк") >= 0)
                return true
        } catch (error) {
            // A node without a text form decides by its members.
        }
        if (isArrayLike(nodeProperty(target, "lastResult")))
            return true
        for (const name of ["scriptName", "scriptFileName", "measurementScriptName"]) {
            const script = nodeProperty(target, name)
            if (!isMissing(script) && String(script).trim() !== "")
                return true
        }
        for (const name of ["objectType", "masterScriptName", "masterScriptFileName"]) {
            if (nodeProperty(target, name) !== undefined)
                return false
        }
        const children = nodeProperty(target, "children")
        return !isMissing(children) && safeRead(children, "length") !== undefined && children.length === 0
    }

    function nodeHasChildren(target) {
        if (!target)
            return false
        const children = nodeProperty(target, "children")
        return isArrayLike(children) && children.length > 0
    }

    function sameNode(left, right) {
        if (!left || !right)
            return false
        if (left === right)
            return true
        const key = nodeContextKey(left)
        return key !== "" && key === nodeContextKey(right)
    }

    function nodeContextKey(target) {
        if (!target)
            return ""
        const uuid = nodeUuid(target)
        if (uuid === "")
            return ""
        const parentUuid = nodeUuid(nodeProperty(target, "parent"))
        return parentUuid !== "" ? parentUuid + "/" + uuid : uuid
    }

    function looksLikeResult(value) {
        if (!value)
            return false
        return safeRead(value, "resultJSON") !== undefined || safeRead(value, "recordUUID") !== undefined
                || safeRead(value, "resultID") !== undefined
    }

    function isArray(value) {
        return Array.isArray(value)
    }

    function isArrayLike(value) {
        if (Array.isArray(value))
            return true
        return !isMissing(value) && typeof value !== "string" && safeRead(value, "length") !== undefined
    }

    function toArray(value) {
        if (Array.isArray(value))
            return value.slice()
        if (!isArrayLike(value))
            return []
        const copy = []
        const length = Number(value.length)
        for (let i = 0; i < length; ++i)
            copy.push(value[i])
        return copy
    }

    function errorText(error) {
        if (error !== null && typeof error === "object" && typeof error.message === "string")
            return error.message
        return String(error)
    }

    function firstText(values, fallback) {
        for (let i = 0; i < values.length; ++i) {
            if (!isMissing(values[i]) && String(values[i]) !== "")
                return String(values[i])
        }
        return fallback
    }

    function setError(operation, error) {
        errorMessage = isMissing(error) ? "Неизвестная ошибка" : errorText(error)
        operationFailed(operation, errorMessage)
    }

    // --- Previews ----------------------------------------------------------

    function normalizedPreviewLimit(value, fallback, minimum, maximum) {
        let limit = Number(value)
        if (!isFinite(limit))
            limit = fallback
        return Math.min(maximum, Math.max(minimum, Math.floor(limit)))
    }

    // The argument as a finite number, or NaN (undefined, null and blank text included).
    function finiteArgument(value) {
        if (isMissing(value) || (typeof value === "string" && value.trim() === "") || typeof value === "boolean")
            return NaN
        const number = Number(value)
        return isFinite(number) ? number : NaN
    }

    function signalPreviewOptions(pointLimit, startSample, sampleCount, mode, channelIndex) {
        const channel = finiteArgument(channelIndex)
        const options = { channel: isNaN(channel) ? 0 : Math.max(0, Math.floor(channel)),
                          maxPoints: normalizedPreviewLimit(pointLimit, 4096, 512, 8192),
                          mode: isMissing(mode) || String(mode) === "" ? "auto" : String(mode) }
        const start = finiteArgument(startSample)
        if (start >= 0)
            options.startSample = Math.floor(start)
        const length = finiteArgument(sampleCount)
        if (length > 0)
            options.sampleCount = Math.ceil(length)
        return options
    }

    function spectrumPreviewOptions(pointLimit, maximumFrequency, minimumFrequency) {
        const options = { channel: 0, maxPoints: normalizedPreviewLimit(pointLimit, 4096, 256, 8192) }
        const maximum = finiteArgument(maximumFrequency)
        if (maximum > 0)
            options.maximumFrequency = maximum
        const minimum = finiteArgument(minimumFrequency)
        if (minimum >= 0)
            options.minimumFrequency = minimum
        return options
    }

    function requestSignalPreview(result, pointLimit, startSample, sampleCount, mode, channelIndex) {
        if (!hasBridgeFunction("requestSignalPreview")) {
            setError("requestSignalPreview", "Метод requestSignalPreview недоступен")
            previewFailed("signal", null, errorMessage)
            return null
        }
        try {
            errorMessage = ""
            currentSignalSourceResult = result
            const options = signalPreviewOptions(pointLimit, startSample, sampleCount, mode, channelIndex)
            currentSignalRequestId = bridge.requestSignalPreview(result, options)
            if (!isMissing(currentSignalRequestId)) {
                registerPreviewRequest("signal", currentSignalRequestId, result)
            } else {
                currentSignalRequestId = null
                currentSignalSourceResult = null
            }
            return currentSignalRequestId
        } catch (error) {
            currentSignalRequestId = null
            currentSignalSourceResult = null
            setError("requestSignalPreview", error)
            previewFailed("signal", null, errorMessage)
            return null
        }
    }

    function requestSpectrumPreview(result, pointLimit, maximumFrequency, minimumFrequency) {
        if (!hasBridgeFunction("requestSpectrumPreview")) {
            setError("requestSpectrumPreview", "Метод requestSpectrumPreview недоступен")
            previewFailed("spectrum", null, errorMessage)
            return null
        }
        const options = spectrumPreviewOptions(pointLimit, maximumFrequency, minimumFrequency)
        try {
            errorMessage = ""
            currentSpectrumSourceResult = result
            currentSpectrumRequestId = bridge.requestSpectrumPreview(result, options)
            if (!isMissing(currentSpectrumRequestId)) {
                registerPreviewRequest("spectrum", currentSpectrumRequestId, result)
            } else {
                currentSpectrumRequestId = null
                currentSpectrumSourceResult = null
            }
            return currentSpectrumRequestId
        } catch (error) {
            currentSpectrumRequestId = null
            currentSpectrumSourceResult = null
            setError("requestSpectrumPreview", error)
            previewFailed("spectrum", null, errorMessage)
            return null
        }
    }

    function registerPreviewRequest(previewType, requestId, sourceResult) {
        const key = String(requestId)
        const deadline = Date.now() + Math.max(1, previewTimeoutMs)
        if (previewType === "signal") {
            signalPreviewSources[key] = sourceResult
            signalPreviewDeadlines[key] = deadline
        } else {
            spectrumPreviewSources[key] = sourceResult
            spectrumPreviewDeadlines[key] = deadline
        }
    }

    function hasPreviewRequest(previewType, requestId) {
        if (isMissing(requestId))
            return false
        const deadlines = previewType === "signal" ? signalPreviewDeadlines : spectrumPreviewDeadlines
        return Object.prototype.hasOwnProperty.call(deadlines, String(requestId))
    }

    function takePreviewSource(previewType, requestId) {
        if (!hasPreviewRequest(previewType, requestId))
            return undefined
        const key = String(requestId)
        const signalKind = previewType === "signal"
        const sources = signalKind ? signalPreviewSources : spectrumPreviewSources
        const source = sources[key]
        delete sources[key]
        delete (signalKind ? signalPreviewDeadlines : spectrumPreviewDeadlines)[key]
        if (signalKind && sameRequest(requestId, currentSignalRequestId)) {
            currentSignalRequestId = null
            currentSignalSourceResult = null
        } else if (!signalKind && sameRequest(requestId, currentSpectrumRequestId)) {
            currentSpectrumRequestId = null
            currentSpectrumSourceResult = null
        }
        return source
    }

    function cancelPreview(previewType, requestId, message, notifyFailure) {
        if (isMissing(requestId))
            return false
        const kind = String(previewType) === "signal" ? "signal" : "spectrum"
        if (!hasPreviewRequest(kind, requestId))
            return false
        if (hasBridgeFunction("cancelPreview")) {
            try {
                bridge.cancelPreview(String(requestId))
            } catch (error) {
                // The request is unregistered all the same.
            }
        }
        takePreviewSource(kind, requestId)
        if (notifyFailure === true)
            previewFailed(kind, requestId, isMissing(message) || String(message) === ""
                                               ? "Запрос предпросмотра отменён" : String(message))
        return true
    }

    function discardPreviewRequest(previewType, requestId) {
        return cancelPreview(previewType, requestId, "", false)
    }

    function cancelAllPreviews(message, notifyFailure) {
        const signalKeys = Object.keys(signalPreviewSources)
        const spectrumKeys = Object.keys(spectrumPreviewSources)
        const cancelled = []
        for (const key of signalKeys) {
            if (cancelPreview("signal", key, "", false))
                cancelled.push({ type: "signal", requestId: key })
        }
        for (const key of spectrumKeys) {
            if (cancelPreview("spectrum", key, "", false))
                cancelled.push({ type: "spectrum", requestId: key })
        }
        signalPreviewSources = Object.create(null)
        spectrumPreviewSources = Object.create(null)
        signalPreviewDeadlines = Object.create(null)
        spectrumPreviewDeadlines = Object.create(null)
        currentSignalRequestId = null
        currentSpectrumRequestId = null
        currentSignalSourceResult = null
        currentSpectrumSourceResult = null
        if (notifyFailure === true) {
            const text = isMissing(message) || String(message) === "" ? "Запрос предпросмотра отменён"
                                                                       : String(message)
            for (const entry of cancelled)
                previewFailed(entry.type, entry.requestId, text)
        }
    }

    function expirePreviewRequests() {
        const now = Date.now()
        const signalDeadlines = signalPreviewDeadlines
        const spectrumDeadlines = spectrumPreviewDeadlines
        const signalKeys = Object.keys(signalDeadlines)
        const spectrumKeys = Object.keys(spectrumDeadlines)
        for (const key of signalKeys) {
            if (Number(signalDeadlines[key]) <= now)
                cancelPreview("signal", key, "Истекло время ожидания временного сигнала", true)
        }
        for (const key of spectrumKeys) {
            if (Number(spectrumDeadlines[key]) <= now)
                cancelPreview("spectrum", key, "Истекло время ожидания спектра", true)
        }
    }

    function handleSignalPreview(requestId, response, points) {
        handlePreview("signal", requestId, response, points)
    }

    function handleSpectrumPreview(requestId, response, points) {
        handlePreview("spectrum", requestId, response, points)
    }

    // `packed`: the reply's points as the bridge packed them, passed on as
    // they are; without them the reply is converted here.
    function handlePreview(kind, requestId, response, packed) {
        if (!hasPreviewRequest(kind, requestId))
            return
        const signalKind = kind === "signal"
        const source = takePreviewSource(kind, requestId)
        // A reply that is not an object carries nothing to show: it fails like a missing one.
        if (response === null || typeof response !== "object" || response.ok === false) {
            const message = previewErrorMessage(response, signalKind ? "Не удалось загрузить временной сигнал"
                                                                     : "Не удалось построить спектр")
            setError(signalKind ? "signalPreview" : "spectrumPreview", message)
            previewFailed(kind, requestId, message)
            return
        }
        const preview = isMissing(response.data) ? response : response.data
        errorMessage = ""
        const started = Date.now()
        const given = SeriesTools.isPacked(packed) && packed.length > 0 // qmllint disable unqualified
        if (signalKind)
            signalPreviewLoaded(requestId, source, given ? packed : signalPreviewPoints(preview), preview)
        else
            spectrumPreviewLoaded(requestId, source, given ? packed : spectrumPreviewPoints(preview), preview)
        const performance = safeRead(preview, "performance")
        if (!isMissing(performance)) {
            const finished = Date.now()
            console.info(["[preview]", String(requestId), kind + " delivery_ms=" + (started - Number(performance.emittedAt)),
                          "qml_apply_ms=" + (finished - started)].join(" "))
        }
    }

    // A number from a field or element; NaN for missing, blank or non-numeric values.
    function numberOf(value) {
        if (isMissing(value) || (typeof value === "string" && value.trim() === ""))
            return NaN
        return typeof value === "number" ? value : Number(value)
    }

    function firstNumber(object, names) {
        for (let i = 0; i < names.length; ++i) {
            const value = safeRead(object, names[i])
            if (value !== undefined)
                return numberOf(value)
        }
        return NaN
    }

    function firstList(object, names) {
        for (let i = 0; i < names.length; ++i) {
            const value = safeRead(object, names[i])
            if (value !== undefined)
                return toArray(value)
        }
        return []
    }

    function signalPreviewPoints(preview) {
        const result = []
        if (isMissing(preview))
            return result
        const points = toArray(safeRead(preview, "points"))
        for (let i = 0; i < points.length; ++i) {
            const point = points[i]
            if (point === null || typeof point !== "object")
                continue
            const x = numberOf(point.x !== undefined ? point.x : point.time)
            const y = numberOf(point.y !== undefined ? point.y : point.value)
            if (isFinite(x) && isFinite(y))
                result.push({ x: x, y: y })
        }
        if (result.length > 0)
            return result

        const samples = toArray(safeRead(preview, "samples"))
        const times = firstList(preview, ["times", "timestamps"])
        const indices = firstList(preview, ["sampleIndices", "indices"])
        const rate = firstNumber(preview, ["sampleRate"])
        let interval = firstNumber(preview, ["sampleInterval", "dt"])
        let step = firstNumber(preview, ["sampleStep", "step"])
        let first = firstNumber(preview, ["firstSample", "startSample"])
        if (!(interval > 0 && isFinite(interval)) && rate > 0 && isFinite(rate))
            interval = 1 / rate
        if (!(step > 0 && isFinite(step)))
            step = 1
        if (!isFinite(first) || first < 0)
            first = 0
        const timed = interval > 0 && isFinite(interval)
        for (let i = 0; i < samples.length; ++i) {
            const sample = samples[i]
            const isObject = sample !== null && typeof sample === "object"
            const value = numberOf(isObject && sample.value !== undefined ? sample.value : sample)
            let time = isObject && sample.time !== undefined ? numberOf(sample.time)
                                                             : (i < times.length ? numberOf(times[i]) : NaN)
            if (!isFinite(time) && timed) {
                let index = isObject && sample.index !== undefined ? numberOf(sample.index)
                                                                   : (i < indices.length ? numberOf(indices[i]) : NaN)
                if (!isFinite(index))
                    index = first + i * step
                time = index * interval
            }
            if (isFinite(time) && isFinite(value))
                result.push({ x: time, y: value })
        }
        if (result.length > 0)
            return result

        const duration = firstNumber(preview, ["duration"])
        if (isFinite(duration) && duration >= 0) {
            const span = Math.max(1, samples.length - 1)
            for (let i = 0; i < samples.length; ++i) {
                const value = numberOf(samples[i])
                if (isFinite(value))
                    result.push({ x: duration * i / span, y: value })
            }
        }
        return result
    }

    function spectrumPreviewPoints(preview) {
        const result = []
        if (isMissing(preview))
            return result
        let elements = toArray(safeRead(preview, "points"))
        if (elements.length === 0)
            elements = toArray(safeRead(preview, "bins"))
        for (let i = 0; i < elements.length; ++i) {
            const element = elements[i]
            if (element === null || typeof element !== "object")
                continue
            const x = numberOf(element.frequency !== undefined ? element.frequency : element.x)
            const y = numberOf(element.amplitude !== undefined ? element.amplitude
                                                               : (element.value !== undefined ? element.value : element.y))
            if (isFinite(x) && isFinite(y))
                result.push({ x: x, y: y })
        }
        if (result.length > 0)
            return result

        const frequencies = toArray(safeRead(preview, "frequencies"))
        const amplitudes = toArray(safeRead(preview, "amplitudes"))
        const paired = Math.min(frequencies.length, amplitudes.length)
        for (let i = 0; i < paired; ++i) {
            const x = numberOf(frequencies[i])
            const y = numberOf(amplitudes[i])
            if (isFinite(x) && isFinite(y))
                result.push({ x: x, y: y })
        }
        if (result.length > 0)
            return result

        let values = amplitudes
        if (values.length === 0)
            values = toArray(safeRead(preview, "values"))
        if (values.length === 0)
            values = toArray(safeRead(preview, "samples"))
        const step = firstNumber(preview, ["frequencyStep", "binWidth", "df"])
        let start = firstNumber(preview, ["firstFrequency", "minimumFrequency"])
        if (!isFinite(start))
            start = 0
        if (isFinite(step) && step > 0) {
            for (let i = 0; i < values.length; ++i) {
                const value = numberOf(values[i])
                if (isFinite(value))
                    result.push({ x: start + i * step, y: value })
            }
        }
        return result
    }

    readonly property var previewErrorTexts: ({
        record_path_empty: "Для измерения не указан файл данных.",
        record_not_found: "Файл измерения недоступен. Проверьте путь и подключение диска, затем повторите загрузку.",
        wav_samples_empty: "В файле нет пригодных данных измерения. Выберите другую запись.",
        spectrum_empty: "В файле нет пригодных данных измерения. Выберите другую запись.",
        wav_read_failed: "Не удалось прочитать измерение. Файл может быть повреждён или недоступен для чтения.",
        wav_read_incomplete: "Не удалось прочитать измерение. Файл может быть повреждён или недоступен для чтения.",
        unsupported_record_format: "Формат файла не поддерживается. Для графика требуется WAV.",
        signal_range_empty: "В выбранном диапазоне нет данных. Выберите другой диапазон.",
        frequency_range_empty: "В выбранном диапазоне нет данных. Выберите другой диапазон."
    })

    function previewErrorMessage(response, fallback) {
        const code = isMissing(response) ? "" : (isMissing(safeRead(response, "errorCode")) ? "" : String(response.errorCode))
        if (code !== "" && Object.prototype.hasOwnProperty.call(previewErrorTexts, code))
            return previewErrorTexts[code]
        return responseError(response, fallback)
    }

    function responseError(response, fallback) {
        if (isMissing(response))
            return String(fallback)
        return firstText([safeRead(response, "errorMessage"), safeRead(response, "errorCode")], String(fallback))
    }

    function sameRequest(left, right) {
        if (isMissing(left) || isMissing(right))
            return false
        return String(left) === String(right)
    }
}
