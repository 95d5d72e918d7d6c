import QtQml

// Test double of the diagnostic runner, with the runner's members. The state
// (running, status, progress, counts) is set by the test as the runner would;
// each change emits stateChanged. start, startBatch and the selection calls
// answer through `answers` (FakeAnswers): start answers `replies.start`
// (true); startBatch answers `replies.startBatchAccepted` (true) and, on a
// later turn, batchFinished(tag, savedCount, skippedCount) from the kind
// "startBatch"'s reply {savedCount, skippedCount} (held like any other kind).
QtObject {
    id: runner

    objectName: "diagnosticRunner"

    // The members that only tests use, left out of the drift test.
    readonly property var fakeOnly: ["answers", "reset", "deliver", "startBatchResult", "startBatchArguments",
                                      "storesSelections", "storedSelections", "selectionKey"]

    property bool running: false
    property string status: ""
    property real progress: 0
    property string errorMessage: ""
    property string activeScript: ""
    property var scripts: []
    property var results: ({})
    property var plots: []
    property int completedCount: 0
    property int totalCount: 0
    property int savedCount: 0
    property int skippedCount: 0
    property int saveFailedCount: 0
    // "Точка «name»: reason" texts, as the runner lists them after a batch.
    property var recordIssues: []
    // A bool here answers startBatch in place of `replies.startBatchAccepted`.
    property var startBatchResult: undefined
    // Every startBatch call's arguments exactly as given (the log trims the
    // tag and fills in the optional fifth one).
    property var startBatchArguments: []
    property bool storesSelections: false
    // Prototype-free: record uuid → selection.
    property var storedSelections: Object.create(null)

    signal stateChanged()
    // scriptsChanged and resultsChanged are the change signals of `scripts`
    // and `results`.
    signal batchFinished(string tag, int savedCount, int skippedCount)
    signal signalSelectionsChanged()

    onRunningChanged: stateChanged()
    onStatusChanged: stateChanged()
    onProgressChanged: stateChanged()
    onErrorMessageChanged: stateChanged()
    onCompletedCountChanged: stateChanged()
    onTotalCountChanged: stateChanged()
    onPlotsChanged: resultsChanged()

    readonly property FakeAnswers answers: FakeAnswers {
        deliver: runner.deliver
        errorStyle: "success"
        defaults: ({
            start: true,
            startBatchAccepted: true,
            startBatch: { savedCount: 0, skippedCount: 0 },
            signalSelection: { error: "" },
            setSignalSelection: { success: true }
        })
    }

    function deliver(kind, requestId, reply) {
        if (kind === "startBatch")
            batchFinished(answers.find(requestId).args[0], reply.savedCount, reply.skippedCount)
    }

    function reset() {
        running = false
        status = ""
        progress = 0
        errorMessage = ""
        activeScript = ""
        scripts = []
        results = {}
        plots = []
        completedCount = 0
        totalCount = 0
        savedCount = 0
        skippedCount = 0
        saveFailedCount = 0
        recordIssues = []
        startBatchResult = undefined
        startBatchArguments = []
        storesSelections = false
        storedSelections = Object.create(null)
        answers.reset()
    }

    function refreshScripts() {
        answers.log("refreshScripts", [])
    }

    function start(scriptName, recordResult) {
        return answers.now("start", [scriptName, recordResult])
    }

    function startBatch(tag, pointScripts, pointUuids, onlyNew, quietIfEmpty) {
        startBatchArguments = startBatchArguments.concat([Array.prototype.slice.call(arguments)])
        const args = [String(tag).trim(), pointScripts, pointUuids, !!onlyNew, !!quietIfEmpty]
        const accepted = typeof startBatchResult === "boolean" ? startBatchResult
                                                               : answers.replyOf("startBatchAccepted", args)
        if (accepted)
            answers.request("startBatch", args)
        else
            answers.log("startBatch", args)
        return accepted
    }

    function stop() {
        answers.log("stop", [])
    }

    function selectionKey(recordResult) {
        return recordResult && recordResult.uuid !== undefined ? String(recordResult.uuid) : ""
    }

    function signalSelection(recordResult) {
        const reply = answers.now("signalSelection", [recordResult])
        const key = selectionKey(recordResult)
        const has = Object.prototype.hasOwnProperty
        if (storesSelections && !has.call(answers.replies, "signalSelection") && has.call(storedSelections, key)) {
            const stored = answers.copy(storedSelections[key])
            stored.error = ""
            return stored
        }
        return reply
    }

    function setSignalSelection(recordResult, selection) {
        const reply = answers.now("setSignalSelection", [recordResult, selection])
        if (storesSelections && reply && reply.success === true) {
            const next = Object.create(null)
            for (const key in storedSelections)
                next[key] = storedSelections[key]
            next[selectionKey(recordResult)] = answers.copy(selection)
            storedSelections = next
            signalSelectionsChanged()
        }
        return reply
    }
}
