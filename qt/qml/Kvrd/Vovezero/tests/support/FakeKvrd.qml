import QtQml

// Test double of the result bridge ("kvrd" in the root context), with the
// bridge's members. `node` is the active node, which a test sets to a
// FakeTreeNode or a FakeResultNode (null: no open project); setting it emits
// item_changed as the bridge does.
//
// The reads answer through `answers` (FakeAnswers): a request* call returns a
// request id at once and emits its kind's *Ready(requestId, response) on a later
// turn with the bridge's envelope ({ok, data} or {ok: false, errorCode,
// errorMessage}); a cancel* call turns the replies of its kind that are still
// due or held into the bridge's "cancelled" reply. Synchronous reads answer
// the test's reply or an empty one of the bridge's shape; deleteDiagnosticTag
// answers `deleteTagReply`.
QtObject {
    id: bridge

    objectName: "kvrd"

    // The members that only tests use, left out of the drift test.
    readonly property var fakeOnly: ["answers", "reset", "emptyReads", "cancelledReply", "deliver",
                                     "deleteTagReply", "deletedReply"]

    property QtObject node: null
    property QtObject storage: null
    // The answer of deleteDiagnosticTag: a reply, or a function of the tag
    // that answers one. A test sets a refusal, a reply without errorMessage or
    // null; the default is the bridge's success envelope.
    property var deleteTagReply: deletedReply

    signal metricSampleReady(string requestId, var response)
    signal recordsReady(string requestId, var response)
    signal recordDetailsReady(string requestId, var response)
    signal plotDetailsReady(string requestId, var response)
    signal pointStatesReady(string requestId, var response)
    signal pointResultsReady(string requestId, var response)
    signal item_changed()
    signal projectChanged()
    signal nodeActivationRequested(QtObject targetNode)
    signal signalPreviewReady(string requestId, var response, var points)
    signal spectrumPreviewReady(string requestId, var response, var points)

    onNodeChanged: item_changed()

    // The reply of a read that found nothing, as the result reader makes it.
    function emptyReads(tag) {
        return { ok: true, data: { results: [], tags: [], tag: tag === undefined ? "" : String(tag),
                                   masterValueSample: {} } }
    }

    function deletedReply(tag) {
        return { ok: true, data: { tag: String(tag).trim(), pointResults: 0, objectResults: 0 } }
    }

    function cancelledReply() {
        return { ok: false, errorCode: "cancelled", errorMessage: "Загрузка отменена." }
    }

    function deliver(kind, requestId, reply) {
        switch (kind) {
        case "requestRecords": recordsReady(requestId, reply); break
        case "requestPointStates": pointStatesReady(requestId, reply); break
        case "requestPointResults": pointResultsReady(requestId, reply); break
        case "requestMetricSample": metricSampleReady(requestId, reply); break
        case "requestRecordDetails": recordDetailsReady(requestId, reply); break
        case "requestPlotDetails": plotDetailsReady(requestId, reply); break
        case "requestSignalPreview": signalPreviewReady(requestId, reply, undefined); break
        case "requestSpectrumPreview": spectrumPreviewReady(requestId, reply, undefined); break
        }
    }

    readonly property FakeAnswers answers: FakeAnswers {
        deliver: bridge.deliver
        defaults: ({
            requestRecords: (node, tag) => bridge.emptyReads(tag),
            requestPointStates: options => bridge.emptyReads(options && options.tag),
            requestPointResults: () => ({ ok: true, data: { results: [], count: 0 } }),
            requestMetricSample: (node, tag) => bridge.emptyReads(tag),
            requestRecordDetails: () => bridge.emptyReads(""),
            requestPlotDetails: (reference, index) => ({ ok: true, data: { plot: {}, plotIndex: index } }),
            requestSignalPreview: () => ({ ok: true, data: {} }),
            requestSpectrumPreview: () => ({ ok: true, data: {} }),
            activateNode: false,
            routeRootNodes: [],
            selectLastResults: () => bridge.emptyReads(""),
            selectResultTags: [],
            loadRecordDetails: () => bridge.emptyReads(""),
            loadComparisonDetails: () => bridge.emptyReads(""),
            loadPlotDetails: (reference, index) => ({ ok: true, data: { plot: {}, plotIndex: index } }),
            selectLastObjectResults: [],
            selectLastPointResults: [],
            selectPointStateResults: () => bridge.emptyReads(""),
            cancelPreview: false
        })
    }

    function reset() {
        node = null
        storage = null
        deleteTagReply = deletedReply
        answers.reset()
    }

    function activateNode(targetNode) {
        const done = answers.now("activateNode", [targetNode])
        if (done)
            node = targetNode
        return done
    }
    function routeRootNodes() { return answers.now("routeRootNodes", []) }
    function selectLastResults(options) { return answers.now("selectLastResults", [options]) }
    function selectResultTags(targetNode) { return answers.now("selectResultTags", [targetNode]) }
    function requestRecords(targetNode, tag, count) {
        return answers.request("requestRecords", [targetNode, tag, count])
    }
    function requestRecordDetails(reference) { return answers.request("requestRecordDetails", [reference]) }
    function requestPlotDetails(reference, plotIndex) {
        return answers.request("requestPlotDetails", [reference, plotIndex])
    }
    function loadRecordDetails(reference) { return answers.now("loadRecordDetails", [reference]) }
    function loadComparisonDetails(reference) { return answers.now("loadComparisonDetails", [reference]) }
    function loadPlotDetails(reference, plotIndex) {
        return answers.now("loadPlotDetails", [reference, plotIndex])
    }
    function cancelRecordDetailsRequest() {
        answers.log("cancelRecordDetailsRequest", [])
        answers.replaceDue("requestRecordDetails", cancelledReply())
    }
    function cancelPlotDetailsRequest() {
        answers.log("cancelPlotDetailsRequest", [])
        answers.replaceDue("requestPlotDetails", cancelledReply())
    }
    function requestMetricSample(targetNode, tag) {
        return answers.request("requestMetricSample", [targetNode, tag])
    }
    function cancelMetricSampleRequest() {
        answers.log("cancelMetricSampleRequest", [])
        answers.replaceDue("requestMetricSample", cancelledReply())
    }
    function requestPointStates(options) { return answers.request("requestPointStates", [options]) }
    // Also cancels the record-details read, as the bridge does.
    function cancelRecordsRequest() {
        answers.log("cancelRecordsRequest", [])
        answers.replaceDue("requestRecords", cancelledReply())
        answers.replaceDue("requestRecordDetails", cancelledReply())
    }
    function requestPointResults(options) { return answers.request("requestPointResults", [options]) }
    function cancelPointResultsRequest(requestId) {
        answers.log("cancelPointResultsRequest", [requestId])
        answers.replaceDueRequest(String(requestId), cancelledReply())
    }
    function cancelPointStatesRequest() {
        answers.log("cancelPointStatesRequest", [])
        answers.replaceDue("requestPointStates", cancelledReply())
    }
    function selectLastObjectResults(options) { return answers.now("selectLastObjectResults", [options]) }
    function selectLastPointResults(options) { return answers.now("selectLastPointResults", [options]) }
    function selectPointStateResults(options) { return answers.now("selectPointStateResults", [options]) }
    function deleteDiagnosticTag(tag) {
        answers.log("deleteDiagnosticTag", [tag])
        return answers.copy(typeof deleteTagReply === "function" ? deleteTagReply(tag) : deleteTagReply)
    }
    function requestSignalPreview(result, options) {
        return answers.request("requestSignalPreview", [result, options])
    }
    function requestSpectrumPreview(result, options) {
        return answers.request("requestSpectrumPreview", [result, options])
    }
    function cancelPreview(requestId) { return answers.now("cancelPreview", [requestId]) }
}
