// The record and auxiliary windows, the standalone windows and the
// deferred calls of the explorer.
//
// Imported by Tremoscope.qml without .pragma library or .import, so it runs
// in the explorer's scope: its ids, properties and functions are reached by
// name, and each explorer has its own copy.

function later(f) {
    const token = lifeToken
    Qt.callLater(() => { // qmllint disable type
        if (token.alive)
            f()
    })
}

// The cascade place of the next record window around the workspace's
// centre in global coordinates.
function nextRecordChartWindowPosition(windowWidth, windowHeight) {
    const centre = mapToGlobal(width / 2, height / 2)
    const step = 28 * (recordChartWindowSequence % 8)
    recordChartWindowSequence += 1
    return {
        x: Math.max(20, Math.round(centre.x - windowWidth / 2 + step)),
        y: Math.max(20, Math.round(centre.y - windowHeight / 2 + step))
    }
}

// A destroyed object held in a list reads as an object whose properties
// are undefined.
function objectAlive(item) {
    return !!item && typeof item.objectName === "string"
}

// Windows that follow the explorer's activity; the entries of destroyed
// windows are dropped here.
function rememberAuxiliaryWindow(window) {
    if (!window)
        return
    if (window.workspaceActive !== undefined)
        window.workspaceActive = Qt.binding(() => explorer.workspaceActive)
    const kept = auxiliaryWindows.filter(entry => explorer.objectAlive(entry))
    kept.push(window)
    auxiliaryWindows = kept
}

// The record with the stored plots that its result only names (the
// bridge lists a result's plots without their series, and the graph panel
// reads each one when it shows it): its spectrum plots read through the
// bridge, in their order, in place of the names. Null when the result
// names none or none can be read.
function recordWithStoredSpectra(record) {
    const raw = record ? record.rawResult : null
    if (!raw || !sharedKvrdAdapter)
        return null
    const plots = []
    for (const descriptor of resultAdapter.plotDescriptors(raw)) {
        if (descriptor.lazy !== true || !resultAdapter.isSpectrumPlot(descriptor))
            continue
        const reply = sharedKvrdAdapter.loadPlotDetails(raw, Number(descriptor.plotIndex))
        if (reply && reply.ok === true && reply.data && reply.data.plot)
            plots.push(reply.data.plot)
    }
    if (plots.length === 0)
        return null
    const debug = raw.debugJSON && typeof raw.debugJSON === "object" ? raw.debugJSON : {}
    const copy = Object.assign({}, record)
    copy.rawResult = { debugJSON: { plots: plots, specs: debug.specs } }
    return copy
}

// The spectrum that the diagnostic script stored with the record.
function openRecordSpectrum(record) {
    if (!record)
        return
    let spectrum = resultAdapter.primaryScriptSpectrumRecord(record)
    if (!spectrum) {
        const stored = recordWithStoredSpectra(record)
        spectrum = stored ? resultAdapter.primaryScriptSpectrumRecord(stored) : null
    }
    if (!spectrum) {
        operationNotice("quick-spectrum-missing", "Спектр отсутствует",
                        "В выбранной записи нет спектра, сохранённого диагностическим скриптом", "error")
        return
    }
    showRecordWindow(recordSpectrumWindowComponent.createObject(explorer, {
                                                                    recordData: spectrum,
                                                                    kvrdAdapter: sharedKvrdAdapter,
                                                                    resultAdapter: sharedResultAdapter
                                                                }))
}

function openRecordSignal(record) {
    if (!record)
        return
    showRecordWindow(recordSignalWindowComponent.createObject(explorer, {
                                                                  recordData: record,
                                                                  kvrdAdapter: sharedKvrdAdapter,
                                                                  resultAdapter: sharedResultAdapter
                                                              }))
}

function openRecordJson(record) {
    if (!record)
        return
    showRecordWindow(jsonViewerWindowComponent.createObject(explorer, { recordData: record }))
}

// A free-standing window placed by the cascade, opened by its own
// function (open(window)) and kept as an auxiliary window.
function showCascadedWindow(window, open) {
    if (!window)
        return
    const place = nextRecordChartWindowPosition(window.width, window.height)
    window.x = place.x
    window.y = place.y
    open(window)
    rememberAuxiliaryWindow(window)
}

function showRecordWindow(window) {
    showCascadedWindow(window, shown => shown.openRecord())
}

// The period toolbar leaves the header for its own window.
function detachPeriod() {
    periodDetached = true
    periodResultsWindow.openPanel()
}

// Closing the window brings the toolbar back through its dock request.
function togglePeriodWindow() {
    if (periodDetached)
        periodResultsWindow.close()
    else
        detachPeriod()
}

// A further trend window with a metric of its own, cascaded like the
// record windows; nothing while the trends have no point selected.
function openAdditionalTrendWindow(metricKey) {
    if (!trendController || trendController.pointNodeSelected !== true)
        return
    const window = additionalTrendWindowComponent.createObject(explorer, {
        trendController: trendController,
        localSelectedMetricKey: isMissing(metricKey) ? "" : String(metricKey),
        comparisonOwner: explorer
    })
    showCascadedWindow(window, shown => shown.openTrendsAtCurrentPosition())
}

// The record a detached comparison spectrum opens with; the frequency
// limits are those of the finite frequencies (NaN without any).
function comparisonRecord(series) {
    if (!series || typeof series !== "object")
        series = {}
    const text = name => isMissing(series[name]) ? "" : String(series[name])
    const points = Array.isArray(series.points) ? series.points : []
    let minimum = Infinity
    let maximum = -Infinity
    for (const point of points) {
        const x = point ? Number(point.x) : NaN
        if (!isFinite(x))
            continue
        minimum = Math.min(minimum, x)
        maximum = Math.max(maximum, x)
    }
    return {
        key: text("key"),
        pointName: text("pointName") || text("label") || "Спектр",
        recordTime: text("recordTime"),
        recordFileName: text("fileName"),
        tag: text("tag"),
        spectrumPoints: points,
        spectrumMinimumFrequency: isFinite(minimum) ? minimum : NaN,
        spectrumMaximumFrequency: isFinite(maximum) ? maximum : NaN,
        rmsValue: Number(series.rmsValue),
        spectrumExceedanceThreshold: Number(series.exceedanceThreshold),
        hasExceedance: Boolean(series.hasExceedance),
        stateColor: text("exceedanceColor"),
        statePriority: Number(series.statePriority),
        measurementType: text("measurementType"),
        scalarValues: Array.isArray(series.scalarValues) ? series.scalarValues : []
    }
}

// with a record UUID, that record is selected when its load lists it.
function openArchive(recordUuid) {
    kvrdAdapter.refresh()
    archiveRecordUuid = isMissing(recordUuid) ? "" : String(recordUuid)
    archiveOpenPending = true
    archiveOpenTimer.restart()
}

function openPendingArchive() {
    if (!workspaceActive || workspaceController.shutdownSaved)
        return
    if (!workspaceController.stateLoaded || workspaceController.transitioning) {
        archiveOpenTimer.restart()
        return
    }
    const node = kvrdAdapter.currentNode()
    archiveOpenPending = false
    workspaceController.openWorkspacePanel("records")
    const uuid = archiveRecordUuid
    archiveRecordUuid = ""
    if (node && uuid !== "") {
        nodeRecordsTimer.stop()
        pendingRecordsNode = null
        cancelActivePreviewRequests()
        recordsController.setPreferredResultTag("")
        workspaceController.openWorkspacePanel("signal")
        archiveSelectionUuid = normalizedUuid(uuid)
        archiveSelectionNode = node
        if (recordsController.load(node, "", "", "", recordsController.initialLoadLimit, false, false) !== true) {
            archiveSelectionUuid = ""
            archiveSelectionNode = null
        }
        return
    }
    if (node)
        scheduleNodeRecords(node)
}

// The first load after the archive's own: when it is the archive node's
// and lists the record, that record is selected; otherwise the list keeps
// the selection its load made.
function selectArchiveRecord() {
    const uuid = archiveSelectionUuid
    const node = archiveSelectionNode
    archiveSelectionUuid = ""
    archiveSelectionNode = null
    if (uuid === "" || !node || recordsController.currentNode !== node)
        return
    for (let index = 0; index < recordsModel.count; ++index) {
        if (normalizedUuid(recordsModel.get(index).recordUuid) === uuid) {
            if (recordsController.selectedIndex !== index)
                recordsController.select(index)
            return
        }
    }
}
