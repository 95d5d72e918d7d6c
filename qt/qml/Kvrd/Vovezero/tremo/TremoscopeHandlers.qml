import QtQuick

// The explorer's (host's) deferred steps and its handlers of the shared
// objects' and the session's signals: the selection chain's timers, the
// context's save and restore timers, the live point's connection step and
// the handlers that hand each signal to the host's function of its concern.
// Handlers of one signal run in the order they are declared here (an Item,
// whose default children keep that order).
Item {
    id: explorerHandlers

    // The explorer whose functions the timers and handlers call.
    required property var host
    // The explorer's shared objects whose signals are handled here.
    required property var kvrdAdapter
    required property var routeController
    required property var selectionController
    required property var analysisController
    required property var recordsController
    required property var mnemonicNavigation

    readonly property alias nodeRecordsTimer: nodeRecordsTimer
    readonly property alias previewVisibilityTimer: previewVisibilityTimer
    readonly property alias classifierResultOpenTimer: classifierResultOpenTimer
    readonly property alias archiveOpenTimer: archiveOpenTimer
    readonly property alias contextSaveTimer: contextSaveTimer
    readonly property alias contextRestoreTimer: contextRestoreTimer
    readonly property alias restoreChartTimer: restoreChartTimer
    readonly property alias pointConnectionTimer: pointConnectionTimer

    // Selection chain timers -------------------------------------------------------

    Timer {
        id: nodeRecordsTimer
        interval: 40
        onTriggered: explorerHandlers.host.loadPendingNodeRecords()
    }

    Timer {
        id: previewVisibilityTimer
        interval: 40
        onTriggered: explorerHandlers.host.syncVisiblePreviews()
    }

    Timer {
        id: classifierResultOpenTimer
        interval: 48
        onTriggered: explorerHandlers.host.openPendingClassifierResult()
    }

    Timer {
        id: archiveOpenTimer
        interval: 50
        onTriggered: explorerHandlers.host.openPendingArchive()
    }

    // The archive's own load selects the named record once it has loaded.
    Connections {
        target: explorerHandlers.recordsController
        enabled: explorerHandlers.host.archiveSelectionUuid !== ""

        function onLoaded(visibleCount, sourceCount) { explorerHandlers.host.selectArchiveRecord() }
    }

    // The context is stored every 1.5 s while it may change.
    Timer {
        id: contextSaveTimer
        objectName: "contextSaveTimer"
        interval: 1500
        repeat: true
        running: explorerHandlers.host.workspaceReady && explorerHandlers.host.workspaceActive
        onTriggered: explorerHandlers.host.rememberContext()
    }

    Timer {
        id: contextRestoreTimer
        objectName: "contextRestoreTimer"
        interval: 80
        onTriggered: explorerHandlers.host.restoreContextNode()
    }

    // Re-selects the stored script plot once the graphs list it.
    Timer {
        id: restoreChartTimer
        objectName: "restoreChartTimer"

        property string title: ""
        property int attempts: 0

        interval: 100
        onTriggered: explorerHandlers.host.reselectScriptPlot()
    }

    // Restarted when the selected point wants a device other than the
    // connected one; the live point plots connect it.
    Timer {
        id: pointConnectionTimer
        objectName: "pointConnectionTimer"
        interval: 0
        onTriggered: explorerHandlers.host.connectRequestedPointDevice()
    }

    // Selection chain handlers -----------------------------------------------------

    Connections {
        target: explorerHandlers.kvrdAdapter
        function onRefreshed() { explorerHandlers.host.handleKvrdRefreshed() }
        function onSignalPreviewLoaded(requestId, sourceResult, points, metadata) {
            explorerHandlers.host.handleSignalPreviewLoaded(requestId, sourceResult, points, metadata)
        }
        function onSpectrumPreviewLoaded(requestId, sourceResult, points, metadata) {
            explorerHandlers.host.handleSpectrumPreviewLoaded(requestId, sourceResult, points, metadata)
        }
        function onPreviewFailed(previewType, requestId, message) {
            explorerHandlers.host.handlePreviewFailed(previewType, requestId, message)
        }
    }

    Connections {
        target: explorerHandlers.routeController
        function onNodeActivated(node) { explorerHandlers.host.handleNodeActivated(node) }
    }

    Connections {
        target: explorerHandlers.selectionController
        function onRecordSelected(record, index) { explorerHandlers.host.handleRecordSelected(record) }
    }

    Connections {
        target: explorerHandlers.analysisController
        function onSignalRangeRequestCancellationRequested() { explorerHandlers.host.cancelSignalRangeRequest() }
        function onSignalRangeRequested(startSample, sampleCount, pointLimit) {
            explorerHandlers.host.requestSignalRange(startSample, sampleCount, pointLimit)
        }
        function onSpectrumRangeRequested(minimumFrequency, maximumFrequency, pointLimit) {
            explorerHandlers.analysisController.spectrumLoading = false
            explorerHandlers.analysisController.updatePreviewStatus()
        }
        function onComparisonSpectrumRequested(rawResult, pointName, maximumFrequency) {
            explorerHandlers.host.requestComparisonSpectrum(rawResult, maximumFrequency)
        }
        function onSignalErrorChanged() {
            if (explorerHandlers.analysisController.signalError !== "")
                explorerHandlers.host.operationNotice("signal-error", "Не удалось загрузить сигнал",
                                                      explorerHandlers.analysisController.signalError, "error")
        }
        function onSpectrumErrorChanged() {
            if (explorerHandlers.analysisController.spectrumError !== "")
                explorerHandlers.host.operationNotice("spectrum-error", "Не удалось загрузить спектр",
                                                      explorerHandlers.analysisController.spectrumError, "error")
        }
    }

    Connections {
        target: explorerHandlers.recordsController
        function onLoaded(visibleCount, sourceCount) { explorerHandlers.host.handleRecordsLoaded() }
        function onLoadFailed(message) {
            explorerHandlers.host.pendingRecordContext = null
            explorerHandlers.host.operationNotice("archive-open", "Архив записей", message, "error")
        }
    }

    Connections {
        target: explorerHandlers.host.session
        ignoreUnknownSignals: true
        function onRecordCollectionChanged(pointUuid) { explorerHandlers.host.handleRecordCollectionChanged(pointUuid) }
        function onMemoryCachesCleared() { explorerHandlers.recordsController.clearNormalizedCache() }
        function onProjectAboutToChange() { explorerHandlers.host.handleProjectAboutToChange() }
        function onProjectChanged() { explorerHandlers.host.handleProjectChanged() }
    }

    Connections {
        target: explorerHandlers.mnemonicNavigation
        function onCurrentKeyChanged() { explorerHandlers.host.forwardNavigationKey() }
        function onNavigationRequested(node) {
            explorerHandlers.host.showObject3DWorkspace(node)
            explorerHandlers.host.activateMnemonicNode(node)
        }
        function onSelectionRequested(node) { explorerHandlers.host.activateMnemonicNode(node) }
        function onPointRequested(node) { explorerHandlers.host.activateMnemonicNode(node) }
    }
}
