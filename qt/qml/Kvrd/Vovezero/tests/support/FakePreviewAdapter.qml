import QtQml

// Stand-in of the explorer's bridge adapter for the spectrum previews of the
// graphs panel: requestSpectrumPreview() answers a new id ("spectrum-1", …)
// and logs the request in `requests` ({id, rawResult, pointLimit,
// maximumFrequency, minimumFrequency}); the test answers a request by id with
// answer() or fail(). With `refusing` set it starts nothing, answers null and
// explains it in `errorMessage`, as the real adapter does. cancelPreview()
// logs the id in `cancelled`. The members keep KvrdAdapter's names.
QtObject {
    property var requests: []
    property var cancelled: []
    property bool refusing: false
    property string refusalText: "Метод requestSpectrumPreview недоступен"
    property string errorMessage: ""
    property int issued: 0

    signal spectrumPreviewLoaded(var requestId, var sourceResult, var points, var metadata)
    signal previewFailed(string previewType, var requestId, string message)

    function requestSpectrumPreview(result, pointLimit, maximumFrequency, minimumFrequency) {
        if (refusing) {
            errorMessage = refusalText
            return null
        }
        errorMessage = ""
        ++issued
        const id = "spectrum-" + issued
        requests = requests.concat([{ id: id, rawResult: result, pointLimit: pointLimit,
                                      maximumFrequency: maximumFrequency, minimumFrequency: minimumFrequency }])
        return id
    }

    function cancelPreview(previewType, requestId) {
        cancelled = cancelled.concat([String(requestId)])
        return true
    }

    function requestOf(id) {
        for (let i = 0; i < requests.length; ++i) {
            if (requests[i].id === id)
                return requests[i]
        }
        return null
    }

    function answer(id, points) {
        const request = requestOf(id)
        spectrumPreviewLoaded(id, request ? request.rawResult : null, points, { returnedPoints: points.length })
    }

    function fail(id, message) {
        previewFailed("spectrum", id, message)
    }

    function reset() {
        requests = []
        cancelled = []
        refusing = false
        errorMessage = ""
        issued = 0
    }
}
