import QtQml

// Test double of the bridge adapter KvrdAdapter for the bulk marker run,
// with the adapter's member names. A node is a point when its `isPoint` is
// true. Point reads and spectrum previews answer through `answers`
// (FakeAnswers): requestPointResults(node, tag, count) and
// requestSpectrumPreview(result, pointLimit, maximumFrequency) return an id
// at once and answer on a later turn, or, for a kind the test holds
// (`answers.held.requestPointResults = true`), when the test calls
// answers.answer(id, reply) or answers.fail(id, code, text), in any order or
// never. A point read answers {ok, data: {results, count}} with the rows of
// `recordsByNode` under the node's `name`; a preview answers {ok, data:
// {points}} with `previewPoints` (a list, or a function of the raw result),
// delivered as spectrumPreviewLoaded, or previewFailed for a reply with ok
// false. cancelPointResultsRequest(id) turns that point read, still due or
// held, into the bridge's "cancelled" reply, as the adapter does; cancelPreview
// forgets the preview, whose answer then never comes. A name in `refused`
// makes its request return the adapter's refusal ("" for a point read, null
// for a preview); a name in `throwing` makes the member throw. Every call is
// logged in `answers.calls`.
QtObject {
    id: adapter

    // The members that only tests use.
    readonly property var fakeOnly: ["answers", "recordsByNode", "previewPoints", "refused", "throwing",
                                     "reset", "deliver", "cancelledReply"]

    property var recordsByNode: ({})
    property var previewPoints: [{ x: 0, y: 0 }, { x: 10, y: 2 }, { x: 20, y: 1 }]
    property var refused: ({})
    property var throwing: ({})
    readonly property bool supportsAsyncPointResults: true

    signal pointResultsReady(string requestId, var response)
    signal spectrumPreviewLoaded(var requestId, var sourceResult, var points, var metadata)
    signal previewFailed(string previewType, var requestId, string message)

    readonly property FakeAnswers answers: FakeAnswers {
        deliver: adapter.deliver
        defaults: ({
            requestPointResults: node => {
                const name = node && node.name !== undefined ? String(node.name) : ""
                const rows = Object.prototype.hasOwnProperty.call(adapter.recordsByNode, name)
                             ? adapter.recordsByNode[name] : []
                return { ok: true, data: { results: rows, count: rows.length } }
            },
            requestSpectrumPreview: result => ({
                ok: true, data: { points: typeof adapter.previewPoints === "function"
                                          ? adapter.previewPoints(result) : adapter.previewPoints }
            }),
            selectPointResults: []
        })
    }

    function reset() {
        recordsByNode = {}
        previewPoints = [{ x: 0, y: 0 }, { x: 10, y: 2 }, { x: 20, y: 1 }]
        refused = {}
        throwing = {}
        answers.reset()
    }

    function cancelledReply() {
        return { ok: false, errorCode: "cancelled", errorMessage: "Загрузка отменена." }
    }

    function deliver(kind, requestId, reply) {
        if (kind === "requestPointResults") {
            pointResultsReady(requestId, reply)
            return
        }
        const entry = answers.find(requestId)
        const source = entry ? entry.args[0] : null
        if (reply && reply.ok === false)
            previewFailed("spectrum", requestId, String(reply.errorMessage))
        else
            spectrumPreviewLoaded(requestId, source, reply && reply.data ? reply.data.points : [],
                                  reply ? reply.data : null)
    }

    function check(name) {
        if (throwing[name] === true)
            throw new Error(name + " failed")
    }

    function nodeIsPoint(node) {
        return !!node && node.isPoint === true
    }

    function requestPointResults(node, tag, count) {
        if (refused.requestPointResults === true) {
            answers.log("requestPointResults", [node, tag, count])
            return ""
        }
        check("requestPointResults")
        return answers.request("requestPointResults", [node, tag, count])
    }

    function cancelPointResultsRequest(requestId) {
        answers.log("cancelPointResultsRequest", [requestId])
        check("cancelPointResultsRequest")
        answers.replaceDueRequest(String(requestId), cancelledReply())
    }

    // The synchronous read; a bulk run must never call it.
    function selectPointResults(node, tag, count) {
        return answers.now("selectPointResults", [node, tag, count])
    }

    function requestSpectrumPreview(result, pointLimit, maximumFrequency) {
        if (refused.requestSpectrumPreview === true) {
            answers.log("requestSpectrumPreview", [result, pointLimit, maximumFrequency])
            return null
        }
        check("requestSpectrumPreview")
        return answers.request("requestSpectrumPreview", [result, pointLimit, maximumFrequency])
    }

    function cancelPreview(previewType, requestId) {
        answers.log("cancelPreview", [previewType, requestId])
        check("cancelPreview")
        answers.pending = answers.pending.filter(entry => entry.requestId !== String(requestId))
        answers.due = answers.due.filter(item => item.requestId !== String(requestId))
        return true
    }
}
