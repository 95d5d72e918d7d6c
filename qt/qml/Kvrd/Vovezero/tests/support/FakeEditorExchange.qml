import QtQml

// Test double of the project editor's device exchange, with the editor's
// members: the exchange state, which a test sets as an exchange starts,
// reports and ends (each change emits exchangeProgressChanged), and the
// exchange calls. startDeviceScan and startDeviceImport answer
// `replies.exchangeAccepted` (true) and, on a later turn, deviceScanFinished
// or deviceImportFinished with the reply of their kind (held like any other
// kind of `answers`, FakeAnswers). nodeAppearances answers
// `replies.nodeAppearances`, an empty map by default.
//
// The editing members answer `answers.replies[name]` at once and log the call
// (`calls`, `callsOf(name)`): snapshot() an empty map (no project), defaults()
// an empty map, each editing call {success: true, error: ""}, deviceTargets()
// and mobileRoute() an empty list; a reply may be a function of the arguments.
QtObject {
    id: editor

    objectName: "projectEditor"

    // The members that only tests use, left out of the drift test.
    readonly property var fakeOnly: ["answers", "reset", "deliver", "replies", "calls", "callsOf"]

    property QtObject catalogModel: null
    property bool exchangeBusy: false
    property int exchangeTotal: 0
    property int exchangeProcessed: 0
    property string exchangeStatus: ""
    property real exchangeProgress: 0
    // Why the project may not be edited now; empty when it may.
    property string editLock: ""

    // exchangeProgressChanged is also the change signal of `exchangeProgress`.
    signal deviceScanFinished(var result)
    signal deviceImportFinished(var result)

    onExchangeBusyChanged: exchangeProgressChanged()
    onExchangeStatusChanged: exchangeProgressChanged()
    onExchangeTotalChanged: exchangeProgressChanged()
    onExchangeProcessedChanged: exchangeProgressChanged()

    // The scripted replies and the log of `answers`, under the editor's name.
    property alias replies: editorAnswers.replies
    readonly property alias calls: editorAnswers.calls

    function callsOf(name) {
        return answers.callsOf(name)
    }

    readonly property FakeAnswers answers: FakeAnswers {
        id: editorAnswers
        deliver: editor.deliver
        errorStyle: "success"
        defaults: ({
            nodeAppearances: ({}),
            snapshot: ({}),
            defaults: ({}),
            deviceTargets: [],
            mobileRoute: [],
            apply: { success: true, error: "" },
            remove: { success: true, error: "" },
            clone: { success: true, error: "" },
            pasteNode: { success: true, error: "" },
            attachPoint: { success: true, error: "" },
            attachPoints: { success: true, error: "" },
            assignDevice: { success: true, error: "" },
            moveNode: { success: true, error: "" },
            exportBranch: { success: true, error: "" },
            importBranch: { success: true, error: "" },
            attachSchemeFile: { success: true, error: "" },
            detachSchemeFile: { success: true, error: "" },
            exportMobileRoute: { success: true, error: "" },
            scanDeviceRecords: { success: true, error: "", files: [], duplicates: 0 },
            importDeviceRecords: { success: true, error: "", count: 0, failed: 0, duplicates: 0, deleted: 0,
                                   cancelled: false, warnings: [] },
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

    // ---- editing

    function snapshot() { return answers.now("snapshot", []) }
    function defaults(kind) { return answers.now("defaults", [kind]) }
    function deviceTargets() { return answers.now("deviceTargets", []) }
    function mobileRoute(deviceUuid) { return answers.now("mobileRoute", [deviceUuid]) }
    function exportMobileRoute(deviceUuid, pointUuids, destination, routeName, destinationIsDevice) {
        return answers.now("exportMobileRoute", [deviceUuid, pointUuids, destination, routeName, !!destinationIsDevice])
    }
    function scanDeviceRecords(deviceRoot) { return answers.now("scanDeviceRecords", [deviceRoot]) }
    function importDeviceRecords(deviceRoot, deleteImported) {
        return answers.now("importDeviceRecords", [deviceRoot, !!deleteImported])
    }
    function apply(kind, key, values, parentKey) {
        return answers.now("apply", [kind, key, values, parentKey === undefined ? "" : parentKey])
    }
    function remove(kind, key) { return answers.now("remove", [kind, key]) }
    function clone(kind, key) { return answers.now("clone", [kind, key]) }
    function pasteNode(sourceKey, parentKey) { return answers.now("pasteNode", [sourceKey, parentKey]) }
    function attachPoint(parentKey, pointUuid) { return answers.now("attachPoint", [parentKey, pointUuid]) }
    function attachPoints(parentKey, pointUuids) { return answers.now("attachPoints", [parentKey, pointUuids]) }
    function assignDevice(pointUuids, deviceUuid) { return answers.now("assignDevice", [pointUuids, deviceUuid]) }
    function moveNode(key, parentKey, row) {
        return answers.now("moveNode", [key, parentKey, row === undefined ? -1 : row])
    }
    function exportBranch(key, file) { return answers.now("exportBranch", [key, file]) }
    function importBranch(parentKey, file) { return answers.now("importBranch", [parentKey, file]) }
    function attachSchemeFile(nodeKey, source, replaceExisting) {
        return answers.now("attachSchemeFile", [nodeKey, source, !!replaceExisting])
    }
    function detachSchemeFile(nodeKey) { return answers.now("detachSchemeFile", [nodeKey]) }
}
