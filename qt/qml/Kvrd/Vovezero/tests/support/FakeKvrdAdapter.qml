import QtQml

// Test double of the explorer's KvrdAdapter preview members. Every preview
// request is logged in `requests` as {kind, requestId, result, pointLimit,
// startSample, sampleCount, mode, channelIndex} (spectra: minimumFrequency and
// maximumFrequency in place of the sample range) and answers a new id
// ("signal-1", "spectrum-2", …); it is answered only when the test calls
// answer(requestId, points, metadata) or fail(requestId, message), in any
// order. With `refusal` set, a request fails at once as the adapter's do: it
// sets errorMessage, emits previewFailed(kind, null, text) and answers null.
// cancelPreview logs {kind, requestId} in `cancelled` and answers whether the
// id was outstanding. KvrdAdapter is a QML type, so the drift test holds no
// row for this fake.
QtObject {
    id: adapter

    // The members that only tests use.
    readonly property var fakeOnly: ["requests", "cancelled", "refusal", "nextNumber", "outstanding", "answer",
                                      "fail", "lastRequest", "requestsOf", "reset"]

    property string errorMessage: ""
    property var requests: []
    property var cancelled: []
    property string refusal: ""
    property int nextNumber: 1
    // Prototype-free: outstanding id → kind.
    property var outstanding: Object.create(null)

    signal signalPreviewLoaded(var requestId, var sourceResult, var points, var metadata)
    signal spectrumPreviewLoaded(var requestId, var sourceResult, var points, var metadata)
    signal previewFailed(string previewType, var requestId, string message)

    function reset() {
        errorMessage = ""
        requests = []
        cancelled = []
        refusal = ""
        outstanding = Object.create(null)
    }

    function register(entry) {
        if (refusal.length > 0) {
            errorMessage = refusal
            requests = requests.concat([Object.assign(entry, { requestId: null })])
            previewFailed(entry.kind, null, refusal)
            return null
        }
        errorMessage = ""
        const id = entry.kind + "-" + nextNumber++
        entry.requestId = id
        outstanding[id] = entry
        requests = requests.concat([entry])
        return id
    }

    function requestSignalPreview(result, pointLimit, startSample, sampleCount, mode, channelIndex) {
        return register({ kind: "signal", result: result, pointLimit: pointLimit, startSample: startSample,
                          sampleCount: sampleCount, mode: mode, channelIndex: channelIndex })
    }

    function requestSpectrumPreview(result, pointLimit, maximumFrequency, minimumFrequency) {
        return register({ kind: "spectrum", result: result, pointLimit: pointLimit,
                          maximumFrequency: maximumFrequency, minimumFrequency: minimumFrequency })
    }

    function cancelPreview(previewType, requestId, message, notifyFailure) {
        const key = String(requestId)
        const known = Object.prototype.hasOwnProperty.call(outstanding, key)
        cancelled = cancelled.concat([{ kind: String(previewType), requestId: requestId }])
        if (known)
            delete outstanding[key]
        return known
    }

    function requestsOf(kind) {
        return requests.filter(entry => entry.kind === kind)
    }

    function lastRequest(kind) {
        const list = requestsOf(kind)
        return list.length > 0 ? list[list.length - 1] : null
    }

    // The reply of a request: emitted whether or not the id is outstanding,
    // as a late reply of a cancelled request may arrive.
    function answer(requestId, points, metadata) {
        const key = String(requestId)
        const entry = Object.prototype.hasOwnProperty.call(outstanding, key) ? outstanding[key] : null
        const kind = entry ? entry.kind : key.split("-")[0]
        delete outstanding[key]
        if (kind === "spectrum")
            spectrumPreviewLoaded(requestId, entry ? entry.result : null, points, metadata)
        else
            signalPreviewLoaded(requestId, entry ? entry.result : null, points, metadata)
    }

    function fail(requestId, message) {
        const key = String(requestId)
        const entry = Object.prototype.hasOwnProperty.call(outstanding, key) ? outstanding[key] : null
        const kind = entry ? entry.kind : key.split("-")[0]
        delete outstanding[key]
        previewFailed(kind, requestId, message)
    }
}
