import QtQuick
// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports
import "../controllers"
import "../charts"

// One record's time signals outside the explorer's workspace, with an
// analysis state of its own: channel 0 is loaded here, one request at a
// time, and the view loads the further channels through the same adapter.
// While the explorer's workspace is inactive nothing is requested; the range
// last asked for is requested once it is active again. Closing cancels the
// outstanding request and destroys the window.
ResponsiveWindow {
    id: window

    property var recordData: null
    property var kvrdAdapter: null
    property var resultAdapter: null
    property var activeRequestId: null
    property bool workspaceActive: true
    property var pendingPreview: null
    property var lastPreview: null
    property bool locked: false
    // True while this window's own request call runs: a failure without an
    // id reported then is this window's.
    property bool requesting: false

    readonly property alias localAnalysis: localAnalysis
    readonly property alias signalsView: signalsView

    width: 1050
    height: 620
    minimumWidth: Theme.scaled(480)
    minimumHeight: Theme.scaled(300)
    visible: false
    transientParent: null
    color: Theme.backgroundColor
    flags: Qt.Window | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowSystemMenuHint
           | Qt.WindowMinimizeButtonHint | Qt.WindowMaximizeButtonHint | Qt.WindowCloseButtonHint
    title: recordData ? "Сигнал – " + (textOf(recordData.pointName) || "Точка") + " – " + textOf(recordData.recordTime)
                      : "Сигнал"

    // The explorer creates this window under one of its items, which would
    // make the explorer's window its transient parent.
    onTransientParentChanged: function () {
        if (window.transientParent !== null)
            window.transientParent = null
    }

    onWorkspaceActiveChanged: {
        if (!workspaceActive) {
            if (activeRequestId !== null) {
                pendingPreview = lastPreview
                cancelActiveRequest()
                localAnalysis.signalLoading = false
            }
        } else {
            resumeTimer.restart()
        }
    }

    onClosing: function (close) {
        cancelActiveRequest()
        destroyTimer.start()
    }

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function openRecord() {
        if (!recordData)
            return
        transientParent = null
        windowGeometry.prepare(true)
        presentKeepingState()
        loadTimer.restart()
    }

    function loadRecordData() {
        if (!workspaceActive || !recordData || !visible)
            return
        localAnalysis.setRecord(recordData)
        localAnalysis.beginSignalPreviewLoading()
        requestSignal(0, NaN, localAnalysis.signalPointBudget)
    }

    function cancelActiveRequest() {
        if (activeRequestId !== null && kvrdAdapter)
            kvrdAdapter.cancelPreview("signal", activeRequestId)
        activeRequestId = null
    }

    function requestSignal(startSample, sampleCount, pointLimit) {
        lastPreview = { start: startSample, count: sampleCount, limit: pointLimit }
        if (!workspaceActive) {
            pendingPreview = lastPreview
            return false
        }
        localAnalysis.signalLoading = true
        localAnalysis.signalError = ""
        const raw = recordData ? recordData.rawResult : null
        if (!kvrdAdapter || !raw) {
            localAnalysis.failPreview("signal", "Файл записи недоступен")
            return false
        }
        cancelActiveRequest()
        let id = null
        requesting = true
        try {
            id = kvrdAdapter.requestSignalPreview(raw, pointLimit, startSample, sampleCount, "auto")
        } finally {
            requesting = false
        }
        activeRequestId = id === undefined || id === null ? null : id
        if (activeRequestId === null) {
            localAnalysis.failPreview("signal", kvrdAdapter.errorMessage)
            return false
        }
        return true
    }

    function retry() {
        localAnalysis.beginSignalLoading()
        requestSignal(0, NaN, localAnalysis.signalPointBudget)
    }

    function sameId(id) {
        return activeRequestId !== null && id !== undefined && id !== null && String(id) === String(activeRequestId)
    }

    AnalysisController {
        id: localAnalysis
        resultAdapter: window.resultAdapter
        selectedResultTag: window.recordData && window.recordData.tag !== undefined && window.recordData.tag !== null
                           ? String(window.recordData.tag) : ""

        onSignalRangeRequested: function (startSample, sampleCount, pointLimit) {
            window.requestSignal(startSample, sampleCount, pointLimit)
        }
        onSignalRangeRequestCancellationRequested: {
            window.cancelActiveRequest()
            localAnalysis.signalLoading = false
            localAnalysis.updatePreviewStatus()
        }
    }

    Connections {
        target: window.kvrdAdapter
        ignoreUnknownSignals: true

        function onSignalPreviewLoaded(requestId, sourceResult, points, metadata) {
            if (!window.sameId(requestId))
                return
            window.activeRequestId = null
            localAnalysis.applySignalPreview(points, metadata)
        }
        function onPreviewFailed(previewType, requestId, message) {
            if (String(previewType) !== "signal")
                return
            const ownImmediate = window.requesting && (requestId === undefined || requestId === null)
            if (!ownImmediate && !window.sameId(requestId))
                return
            window.activeRequestId = null
            localAnalysis.failPreview("signal", message)
        }
    }

    Timer {
        id: loadTimer
        interval: 0
        onTriggered: window.loadRecordData()
    }

    // The workspace came back: the range it missed, or the first load of a
    // window opened while it was inactive.
    Timer {
        id: resumeTimer
        interval: 0
        onTriggered: {
            if (!window.workspaceActive)
                return
            const pending = window.pendingPreview
            window.pendingPreview = null
            if (pending !== null)
                window.requestSignal(pending.start, pending.count, pending.limit)
            else if (localAnalysis.selectedRecord === null)
                window.loadRecordData()
        }
    }

    Timer {
        id: destroyTimer
        interval: 0
        onTriggered: window.destroy()
    }

    WindowGeometryLock {
        targetWindow: window
        locked: window.locked
    }

    RecordSignalsView {
        id: signalsView
        objectName: "recordSignalsView"
        anchors.fill: parent
        anchors.margins: 10
        analysisController: window.visible ? localAnalysis : null
        points: window.visible ? localAnalysis.signalPoints : []
        kvrdAdapter: window.kvrdAdapter
        layoutTransitionActive: !window.workspaceActive
        locked: window.locked
        lockButtonVisible: false
        closeButtonVisible: false
        onLockToggled: function (locked) {
            window.locked = locked
        }
        onRetryRequested: window.retry()
    }
}
