import QtQml

// Test double of the project editor's device exchange, with the editor's
// members: the exchange state, which a test sets as an exchange starts,
// reports and ends (each change emits exchangeProgressChanged), and the
// exchange calls. startDeviceScan and startDeviceImport answer
// `replies.exchangeAccepted` (true) and, on a later turn, deviceScanFinished
// or deviceImportFinished with the reply of their kind (held like any other
// kind of `answers`, FakeAnswers). nodeAppearances answers
// `replies.nodeAppearances`, an empty map by default.
QtObject {
    id: editor

    objectName: "projectEditor"

    // The members that only tests use, left out of the drift test.
    readonly property var fakeOnly: ["answers", "reset", "deliver"]

    property QtObject catalogModel: null
    property bool exchangeBusy: false
    property int exchangeTotal: 0
    property int exchangeProcessed: 0
    property string exchangeStatus: ""
    property real exchangeProgress: 0

    // exchangeProgressChanged is also the change signal of `exchangeProgress`.
    signal deviceScanFinished(var result)
    signal deviceImportFinished(var result)

    onExchangeBusyChanged: exchangeProgressChanged()
    onExchangeStatusChanged: exchangeProgressChanged()
    onExchangeTotalChanged: exchangeProgressChanged()
    onExchangeProcessedChanged: exchangeProgressChanged()

    readonly property FakeAnswers answers: FakeAnswers {
        deliver: editor.deliver
        errorStyle: "success"
        defaults: ({
            nodeAppearances: ({}),
            exchangeAccepted: true,
            startDeviceScan: { success: true, error: "", files: [], duplicates: 0 },
            startDeviceImport: { success: true, error: "", count: 0, failed: 0, duplicates: 0, deleted: 0,
                                 cancelled: false, warnings: [] }
        })
    }

    function deliver(kind, requestId, reply) {
        if (kind === "startDeviceScan")
            deviceScanFinished(reply)
        else if (kind === "startDeviceImport")
            deviceImportFinished(reply)
    }

    function reset() {
        exchangeBusy = false
        exchangeTotal = 0
        exchangeProcessed = 0
        exchangeStatus = ""
        exchangeProgress = 0
        answers.reset()
    }

    // The appearances of the open project's nodes, by the lower-case UUID
    // without braces; a test scripts `answers.replies.nodeAppearances`.
    function nodeAppearances() {
        return answers.now("nodeAppearances", [])
    }

    function startDeviceScan(deviceRoot) {
        const accepted = answers.replyOf("exchangeAccepted", [deviceRoot])
        if (accepted)
            answers.request("startDeviceScan", [deviceRoot])
        return accepted
    }

    function startDeviceImport(deviceRoot, deleteImported) {
        const accepted = answers.replyOf("exchangeAccepted", [deviceRoot, !!deleteImported])
        if (accepted)
            answers.request("startDeviceImport", [deviceRoot, !!deleteImported])
        return accepted
    }

    function cancelDeviceExchange() {
        answers.log("cancelDeviceExchange", [])
        if (exchangeBusy)
            exchangeStatus = "Отмена получения данных…"
    }
}
