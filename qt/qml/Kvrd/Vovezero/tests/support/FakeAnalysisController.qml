import QtQml

// Test double of the analysis controller's record-drag members, which the
// record row and the spectrum charts use. The drag state follows the
// controller's rules (prepare, begin, cancel, finish); every call is logged
// in `answers.calls`, and finishComparisonDragAt answers
// `answers.replies.finishComparisonDragAt`, else false (dropped outside a
// chart). The controller class is not built yet, so the drift test holds no
// row for this fake.
QtObject {
    id: controller

    objectName: "analysisController"

    // The members that only tests use.
    readonly property var fakeOnly: ["answers", "reset"]

    property var scalarValues: []
    property var pendingComparisonResult: null
    property var pendingComparisonResults: []
    property string pendingComparisonPointName: ""
    property bool comparisonDragActive: false
    // The members the comparison displays read: the current record, the
    // comparison order, the marker spectrum and the cascade marker states.
    property var selectedRecord: null
    property string currentRecordKey: ""
    property var comparisonOrder: []
    property string activeMarkerSpectrumKey: ""
    property var cascadeMarkersByRecord: ({})

    signal comparisonSessionRestored

    readonly property FakeAnswers answers: FakeAnswers {
        defaults: ({ finishComparisonDragAt: false })
    }

    function reset() {
        answers.reset()
        scalarValues = []
        pendingComparisonResult = null
        pendingComparisonResults = []
        pendingComparisonPointName = ""
        comparisonDragActive = false
        selectedRecord = null
        currentRecordKey = ""
        comparisonOrder = []
        activeMarkerSpectrumKey = ""
        cascadeMarkersByRecord = {}
    }

    function activeMarkerRecordKey() {
        return activeMarkerSpectrumKey.length > 0 ? activeMarkerSpectrumKey : currentRecordKey
    }

    function recordDisplayLabel(record) {
        return record && record.label !== undefined && record.label !== null ? String(record.label) : ""
    }

    function comparisonOrderRank(key) {
        const order = Array.isArray(comparisonOrder) ? comparisonOrder : []
        const index = order.indexOf(key === undefined || key === null ? "" : String(key))
        return index >= 0 ? index : order.length
    }

    // Logged; a state whose JSON equals the stored one is ignored.
    function setCascadeMarkerState(key, state) {
        answers.log("setCascadeMarkerState", [key, state])
        const k = key === undefined || key === null ? "" : String(key)
        if (k === "" || JSON.stringify(state) === JSON.stringify(cascadeMarkersByRecord[k]))
            return
        const next = Object.assign({}, cascadeMarkersByRecord)
        next[k] = state
        cascadeMarkersByRecord = next
    }

    function prepareComparisonDrag(rawResult, fallbackPointName) {
        answers.log("prepareComparisonDrag", [rawResult, fallbackPointName])
        pendingComparisonResults = []
        pendingComparisonResult = rawResult === undefined ? null : rawResult
        pendingComparisonPointName = fallbackPointName === undefined || fallbackPointName === null
                                     ? "" : String(fallbackPointName)
    }

    function beginComparisonDrag() {
        answers.log("beginComparisonDrag", [])
        comparisonDragActive = pendingComparisonResult !== null
                               || (!!pendingComparisonResults && pendingComparisonResults.length > 0)
    }

    function cancelComparisonDrag() {
        answers.log("cancelComparisonDrag", [])
        pendingComparisonResults = []
        comparisonDragActive = false
        pendingComparisonResult = null
        pendingComparisonPointName = ""
    }

    function finishComparisonDragAt(globalX, globalY) {
        comparisonDragActive = false
        return answers.now("finishComparisonDragAt", [globalX, globalY])
    }
}
