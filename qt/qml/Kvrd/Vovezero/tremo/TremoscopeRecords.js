// The selection chain: node activation, record selection, the node's
// records and the previews of the selected record.
//
// Imported by Tremoscope.qml without .pragma library or .import, so it runs
// in the explorer's scope: its ids, properties and functions are reached by
// name, and each explorer has its own copy.

function isMissing(value) {
    return value === null || value === undefined
}

// Whether an answer's request id is the stored one, compared as text.
function sameRequest(storedId, answerId) {
    return !isMissing(storedId) && !isMissing(answerId) && String(answerId) === String(storedId)
}

// The bridge node's context key, "|" and the current result's key.
function kvrdRefreshKey() {
    const node = kvrdAdapter.node
    const result = kvrdAdapter.currentLastResult
    const resultKey = result ? String(resultAdapter.resultKey(result, kvrdAdapter.nodeName(node))) : "no-result"
    return String(kvrdAdapter.nodeContextKey(node)) + "|" + resultKey
}

function refreshMasterValues(result) {
    const values = masterValuesAdapter.normalize(resultAdapter.extractMasterValues(result ? result : null))
    normalizedMasterValues = Array.isArray(values) ? values : []
}

function activationOpensMnemonic() {
    return routeController.lastActivationSource !== "tree"
}

// The second point-workspace opening after a refresh, one turn later with
// the node and source of that moment; one named function so that the
// deferred calls of one turn fold into one.
function reopenPointWorkspace() {
    openPointWorkspace(kvrdAdapter.node, activationOpensMnemonic())
}

function handleKvrdRefreshed() {
    if (!workspaceActive || restoringDiagnosticContext)
        return
    if (heldEditSelection !== null) {
        if (!isMissing(kvrdAdapter.node))
            resumeAfterEdit()
        return
    }
    if (bridgeDetachedForEdit()) {
        holdRouteForEdit()
        return
    }
    const key = kvrdRefreshKey()
    if (key === lastKvrdRefreshKey)
        return
    lastKvrdRefreshKey = key
    const node = kvrdAdapter.node
    routeController.refresh(node)
    actOnBridgeNode(node)
}

// The steps of a refresh after the route rows: the point workspace, the
// master values and the node's records.
function actOnBridgeNode(node) {
    openPointWorkspace(node, activationOpensMnemonic())
    normalizedMasterValues = []
    scheduleNodeRecords(node)
    Qt.callLater(explorer.reopenPointWorkspace) // qmllint disable type
}

function handleNodeActivated(node) {
    if (restoringWorkspaceContext)
        return
    if (!mnemonicSelectionOnly) {
        mnemonicNavigation.preservedSelectionKey = ""
        openPointWorkspace(node, activationOpensMnemonic())
    }
    scheduleNodeRecords(node)
    const source = routeController.lastActivationSource
    if (!pointSelected || !automaticWorkspaceOpeningEnabled || (source !== "tree" && source !== "mnemonic"))
        return
    if (!pointSignalView) {
        workspaceController.openWorkspacePanel("signal")
        return
    }
    const wanted = livePlotSelection && livePlotSelection.requestedDevice
                   ? String(livePlotSelection.requestedDevice) : ""
    const recorder = session ? session.recorder : null
    const connected = recorder && recorder.connectionDeviceUuid ? String(recorder.connectionDeviceUuid) : ""
    if (wanted !== "" && wanted !== connected)
        pointConnectionTimer.restart()
}

function handleRecordSelected(record) {
    cancelActivePreviewRequests()
    analysisController.setRecord(record ? record : null)
    const raw = record && record.rawResult ? record.rawResult : null
    kvrdAdapter.setCurrentResult(raw)
    if (raw && raw.classifierResult) {
        refreshMasterValues(null)
        pendingClassifierResult = raw.classifierResult
        classifierResultOpenTimer.restart()
        return
    }
    refreshMasterValues(raw)
    if (!raw)
        return
    const points = record.spectrumPoints ? record.spectrumPoints : []
    if (points.length > 1)
        analysisController.useEmbeddedSpectrum(points)
    retrySignalPreview()
    previewVisibilityTimer.restart()
}

function handleSignalPreviewLoaded(requestId, sourceResult, points, metadata) {
    if (!sameRequest(activeSignalPreviewRequestId, requestId) || !previewBelongsToSelectedRecord(sourceResult))
        return
    activeSignalPreviewRequestId = null
    analysisController.applySignalPreview(points, metadata)
}

// The bulk marker window consumes its own previews.
function isMarkerPreview(requestId) {
    const w = markersWindowObject
    return !!w && typeof w.isMarkerPreviewRequest === "function" && w.isMarkerPreviewRequest(requestId) === true
}

function handleSpectrumPreviewLoaded(requestId, sourceResult, points, metadata) {
    if (isMarkerPreview(requestId))
        return
    if (sameRequest(comparisonSpectrumRequestId, requestId)) {
        comparisonSpectrumRequestId = null
        analysisController.applyComparisonSpectrumPreview(points, metadata)
        return
    }
    if (!sameRequest(activeSpectrumPreviewRequestId, requestId) || !previewBelongsToSelectedRecord(sourceResult))
        return
    activeSpectrumPreviewRequestId = null
    analysisController.applySpectrumPreview(points, metadata)
}

function handlePreviewFailed(previewType, requestId, message) {
    const spectrum = previewType === "spectrum"
    if (spectrum && isMarkerPreview(requestId))
        return
    if (spectrum && !isMissing(comparisonSpectrumRequestId)
            && (isMissing(requestId) || sameRequest(comparisonSpectrumRequestId, requestId))) {
        comparisonSpectrumRequestId = null
        analysisController.failComparisonSpectrumPreview(message)
        return
    }
    if (!analysisController.selectedRecord)
        return
    if (!isMissing(requestId)) {
        if (previewType === "signal") {
            if (!sameRequest(activeSignalPreviewRequestId, requestId))
                return
            activeSignalPreviewRequestId = null
        } else if (spectrum) {
            if (!sameRequest(activeSpectrumPreviewRequestId, requestId))
                return
            activeSpectrumPreviewRequestId = null
        }
    }
    analysisController.failPreview(previewType, message)
}

function cancelSignalRangeRequest() {
    kvrdAdapter.cancelPreview("signal", activeSignalPreviewRequestId)
    activeSignalPreviewRequestId = null
    analysisController.signalLoading = false
    analysisController.updatePreviewStatus()
}

function requestSignalRange(startSample, sampleCount, pointLimit) {
    if (!signalPreviewVisible) {
        analysisController.signalLoading = false
        analysisController.updatePreviewStatus()
        return
    }
    const record = analysisController.selectedRecord
    const raw = record && record.rawResult ? record.rawResult : null
    if (!raw)
        return
    kvrdAdapter.cancelPreview("signal", activeSignalPreviewRequestId)
    activeSignalPreviewRequestId = null
    const id = kvrdAdapter.requestSignalPreview(raw, pointLimit, startSample, sampleCount, "auto")
    activeSignalPreviewRequestId = isMissing(id) ? null : id
}

function requestComparisonSpectrum(rawResult, maximumFrequency) {
    if (!workspaceActive)
        return
    kvrdAdapter.cancelPreview("spectrum", comparisonSpectrumRequestId)
    comparisonSpectrumRequestId = null
    const id = kvrdAdapter.requestSpectrumPreview(rawResult, analysisController.spectrumPointBudget,
                                                  maximumFrequency)
    comparisonSpectrumRequestId = isMissing(id) ? null : id
    if (comparisonSpectrumRequestId === null)
        analysisController.failComparisonSpectrumPreview(kvrdAdapter.errorMessage)
}

function handleRecordsLoaded() {
    routeController.prepareAllPointExceedances(resultAdapter, recordsController.resultTag)
    trendController.rebuild()
    if (pendingRecordContext)
        restorePendingRecordContext()
}

// A saved rule changed: the records reload, and the route's states follow
// the current tag (the tag of the signal is not used).
function handleRuleChanged() {
    recordsController.reload()
    const tag = isMissing(recordsController.resultTag) ? "" : String(recordsController.resultTag)
    if (tag !== "")
        routeController.recalculateAllPointExceedances(resultAdapter, tag)
}

function handleRecordCollectionChanged(pointUuid) {
    let node = selectionController.selectedNode
    if (!node)
        node = recordsController.currentNode
    if (!node)
        node = kvrdAdapter.currentNode()
    if (!node || !recordsController.isPointNode(node))
        return
    if (normalizedUuid(kvrdAdapter.nodeUuid(node)) === normalizedUuid(pointUuid))
        scheduleNodeRecords(node)
}

function scheduleNodeRecords(node) {
    if (!workspaceActive) {
        pendingRecordsNode = node ? node : null
        return
    }
    recordsController.cancelPendingLoad()
    pendingRecordsNode = node ? node : null
    cancelActivePreviewRequests()
    nodeRecordsTimer.restart()
}

function loadPendingNodeRecords() {
    if (!workspaceActive)
        return
    const node = pendingRecordsNode
    pendingRecordsNode = null
    if (!node)
        return
    const tags = recordsController.selectedResultTags
    const count = !!tags && tags.length > 0 ? recordsController.loadLimit : recordsController.initialLoadLimit
    recordsController.loadSelectedTags(node, count)
}

function cancelActivePreviewRequests() {
    kvrdAdapter.cancelPreview("signal", activeSignalPreviewRequestId)
    kvrdAdapter.cancelPreview("spectrum", activeSpectrumPreviewRequestId)
    kvrdAdapter.cancelPreview("spectrum", comparisonSpectrumRequestId)
    activeSignalPreviewRequestId = null
    activeSpectrumPreviewRequestId = null
    comparisonSpectrumRequestId = null
}

function syncVisiblePreviews() {
    if (!workspaceActive)
        return
    if (workspaceController.transitioning) {
        previewVisibilityTimer.restart()
        return
    }
    if (!isMissing(activeSpectrumPreviewRequestId))
        kvrdAdapter.cancelPreview("spectrum", activeSpectrumPreviewRequestId)
    activeSpectrumPreviewRequestId = null
    analysisController.spectrumLoading = false
    if (signalPreviewVisible && !analysisController.hasSignal && analysisController.signalError === "")
        retrySignalPreview()
    analysisController.updatePreviewStatus()
}

// Requests the selected record's signal preview when none is in flight
// and the signal panel is on screen; true when a request was made.
function retrySignalPreview() {
    if (!workspaceActive || !signalPreviewVisible)
        return false
    const record = analysisController.selectedRecord
    const raw = record && record.rawResult ? record.rawResult : null
    if (!raw || raw.classifierResult || !isMissing(activeSignalPreviewRequestId))
        return false
    analysisController.beginSignalLoading()
    const id = kvrdAdapter.requestSignalPreview(raw, analysisController.signalPointBudget, 0, NaN, "auto")
    activeSignalPreviewRequestId = isMissing(id) ? null : id
    if (activeSignalPreviewRequestId === null) {
        analysisController.failPreview("signal", kvrdAdapter.errorMessage)
        return false
    }
    return true
}

function previewBelongsToSelectedRecord(sourceResult) {
    const record = analysisController.selectedRecord
    if (!record || !sourceResult)
        return false
    if (sourceResult === record.rawResult)
        return true
    return String(record.key) === String(resultAdapter.resultKey(sourceResult, record.pointName))
}
