import QtQuick
// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports
import "../controllers"
import "../models"
import "../charts"

// One record's spectrum outside the explorer's workspace, with an analysis
// state and marker models of its own. A spectrum stored with the record is
// shown as it is; otherwise one preview is requested at a time. While the
// explorer's workspace is inactive nothing is requested; the range last asked
// for is requested once it is active again. A comparison spectrum detached
// from a chart opens here too; on closing, its markers and the spectrum go
// back to that chart. Closing cancels the outstanding request and destroys
// the window.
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
    property var comparisonOwnerController: null
    property string comparisonSpectrumKey: ""
    property string spectrumColor: String(Theme.accentColor)
    property var initialMarkerState: null
    readonly property bool detachedComparisonMode: comparisonSpectrumKey.length > 0
    // True while this window's own request call runs: a failure without an
    // id reported then is this window's.
    property bool requesting: false

    readonly property alias localAnalysis: localAnalysis
    readonly property alias localBandMarkers: localBandMarkers
    readonly property alias localHarmonicMarkers: localHarmonicMarkers
    readonly property alias spectrumChart: spectrumChart

    width: 1180
    height: 700
    minimumWidth: Theme.scaled(480)
    minimumHeight: Theme.scaled(300)
    visible: false
    transientParent: null
    color: Theme.backgroundColor
    flags: Qt.Window | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowSystemMenuHint
           | Qt.WindowMinimizeButtonHint | Qt.WindowMaximizeButtonHint | Qt.WindowCloseButtonHint
    title: {
        if (detachedComparisonMode)
            return "Откреплённый спектр – " + (recordData ? textOf(recordData.pointName) || "Спектр" : "Спектр")
        return recordData ? "Спектр – " + (textOf(recordData.pointName) || "Точка") + " – "
                            + textOf(recordData.recordTime)
                          : "Спектр"
    }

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
                localAnalysis.spectrumLoading = false
            }
        } else {
            resumeTimer.restart()
        }
    }

    onSpectrumColorChanged: localAnalysis.primarySpectrumColor = spectrumColor
    onClosing: function (close) {
        returnDetachedSpectrum()
        cancelActiveRequest()
        destroyTimer.start()
    }

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function storedLimit(name) {
        const value = recordData ? Number(recordData[name]) : NaN
        return isFinite(value) ? value : NaN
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
        // A new record restores the controller's default colour.
        localAnalysis.primarySpectrumColor = spectrumColor
        if (detachedComparisonMode && initialMarkerState)
            localAnalysis.replaceMarkerStateForRecordKey(localAnalysis.currentRecordKey, initialMarkerState)
        const stored = recordData.spectrumPoints
        if (stored && stored.length > 1) {
            localAnalysis.useEmbeddedSpectrum(stored)
            return
        }
        localAnalysis.spectrumLoading = true
        localAnalysis.spectrumError = ""
        requestSpectrum(storedLimit("spectrumMinimumFrequency"), storedLimit("spectrumMaximumFrequency"),
                        localAnalysis.spectrumPointBudget)
    }

    function cancelActiveRequest() {
        if (activeRequestId !== null && kvrdAdapter)
            kvrdAdapter.cancelPreview("spectrum", activeRequestId)
        activeRequestId = null
    }

    function requestSpectrum(minimumFrequency, maximumFrequency, pointLimit) {
        lastPreview = { minimum: minimumFrequency, maximum: maximumFrequency, limit: pointLimit }
        if (!workspaceActive) {
            pendingPreview = lastPreview
            return false
        }
        localAnalysis.spectrumLoading = true
        localAnalysis.spectrumError = ""
        const raw = recordData ? recordData.rawResult : null
        if (!kvrdAdapter || !raw) {
            localAnalysis.failPreview("spectrum", "Файл записи недоступен")
            return false
        }
        cancelActiveRequest()
        let id = null
        requesting = true
        try {
            // The adapter takes the maximum before the minimum.
            id = kvrdAdapter.requestSpectrumPreview(raw, pointLimit, maximumFrequency, minimumFrequency)
        } finally {
            requesting = false
        }
        activeRequestId = id === undefined || id === null ? null : id
        if (activeRequestId === null) {
            localAnalysis.failPreview("spectrum", kvrdAdapter.errorMessage)
            return false
        }
        return true
    }

    function retry() {
        localAnalysis.beginSpectrumLoading()
        requestSpectrum(storedLimit("spectrumMinimumFrequency"), storedLimit("spectrumMaximumFrequency"),
                        localAnalysis.spectrumPointBudget)
    }

    // The markers edited here go back with the spectrum to the chart it was
    // detached from.
    function returnDetachedSpectrum() {
        const owner = comparisonOwnerController
        if (!detachedComparisonMode || !owner)
            return
        localAnalysis.saveCurrentMarkers()
        owner.replaceMarkerStateForRecordKey(comparisonSpectrumKey,
                                             localAnalysis.markerStateForRecordKey(localAnalysis.currentRecordKey))
        owner.restoreDetachedComparisonSpectrum(comparisonSpectrumKey)
    }

    function sameId(id) {
        return activeRequestId !== null && id !== undefined && id !== null && String(id) === String(activeRequestId)
    }

    BandMarkersModel {
        id: localBandMarkers
    }

    HarmonicMarkersModel {
        id: localHarmonicMarkers
    }

    AnalysisController {
        id: localAnalysis
        resultAdapter: window.resultAdapter
        selectedResultTag: window.recordData && window.recordData.tag !== undefined && window.recordData.tag !== null
                           ? String(window.recordData.tag) : ""
        primarySpectrumColor: window.spectrumColor
        bandModel: localBandMarkers
        harmonicModel: localHarmonicMarkers

        onSpectrumRangeRequested: function (minimumFrequency, maximumFrequency, pointLimit) {
            window.requestSpectrum(minimumFrequency, maximumFrequency, pointLimit)
        }
    }

    Connections {
        target: window.kvrdAdapter
        ignoreUnknownSignals: true

        function onSpectrumPreviewLoaded(requestId, sourceResult, points, metadata) {
            if (!window.sameId(requestId))
                return
            window.activeRequestId = null
            localAnalysis.applySpectrumPreview(points, metadata)
        }
        function onPreviewFailed(previewType, requestId, message) {
            if (String(previewType) !== "spectrum")
                return
            const ownImmediate = window.requesting && (requestId === undefined || requestId === null)
            if (!ownImmediate && !window.sameId(requestId))
                return
            window.activeRequestId = null
            localAnalysis.failPreview("spectrum", message)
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
                window.requestSpectrum(pending.minimum, pending.maximum, pending.limit)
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

    SpectrumChart {
        id: spectrumChart
        objectName: "recordSpectrumChart"
        anchors.fill: parent
        anchors.margins: 10
        points: window.visible ? localAnalysis.spectrumPoints : []
        analysisController: window.visible ? localAnalysis : null
        bandModel: localBandMarkers
        harmonicModel: localHarmonicMarkers
        markerController: localAnalysis
        locked: window.locked
        layoutTransitionActive: !window.workspaceActive
        lockButtonVisible: false
        comparisonSpectraEnabled: false
        spectrumLegendEnabled: !window.detachedComparisonMode
        markersEnabled: true
        cursorMetricsProvider: function (frequency) {
            return localAnalysis.spectrumCursorMetrics(frequency)
        }
        onLockToggled: function (locked) {
            window.locked = locked
        }
        onRetryRequested: window.retry()
    }
}
