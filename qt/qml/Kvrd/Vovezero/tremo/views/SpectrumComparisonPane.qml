import QtQuick
import Kvrd.Charts 1.0 // qmllint disable import
// Qt 6.4 calls these imports unused, but this folder needs them at run time.
import "../style"
import "../charts"
import "../controllers"
import "../models"

// One set of spectra in a chart with an analysis state of its own: a
// comparison session of the graphs panel (comparisonMode) or the display of
// one stored script plot. Records that carry their points are shown at once
// in one batch; the others are loaded through spectrum previews one at a
// time, each next step on the next event-loop turn.
Item {
    id: pane

    required property var workspace
    required property var initialState
    property bool comparisonMode: true
    property var descriptors: []
    property var queue: []
    property var requestId: null
    property var loadingRecord: null
    property bool initialized: false
    property bool appendingEmbeddedRecords: false
    property bool suspended: false
    property string loadError: ""

    readonly property var markerAnalysis: localAnalysis
    readonly property string helpText: chart.helpText
    readonly property alias chart: chart
    readonly property alias localAnalysis: localAnalysis
    readonly property alias bands: bands
    readonly property alias harmonics: harmonics
    readonly property alias retryButton: retryButton
    readonly property alias statusLine: statusLine
    readonly property var resultAdapter: workspace ? workspace.resultAdapter : null
    readonly property var kvrdAdapter: workspace ? workspace.kvrdAdapter : null
    readonly property bool workspaceActive: isWorkspaceActive()
    readonly property bool loading: requestId !== null
    // The chart's least height with the status line under it.
    readonly property real leastHeight: chart.leastHeight + (statusLine.visible ? statusLine.height : 0)

    signal changed()
    signal viewSettingsChanged()
    signal emptyRequested()

    BandMarkersModel {
        id: bands
    }

    HarmonicMarkersModel {
        id: harmonics
    }

    AnalysisController {
        id: localAnalysis
        comparisonRemovalEnabled: pane.comparisonMode
        resultAdapter: pane.resultAdapter
        bandModel: bands
        harmonicModel: harmonics
        maximumComparisonSpectra: 128
    }

    // Follow-up loading steps, on the next event-loop turn.
    Timer {
        id: stepTimer
        interval: 0
        repeat: false
        onTriggered: pane.nextRecord()
    }

    Connections {
        target: pane.kvrdAdapter
        ignoreUnknownSignals: true

        function onSpectrumPreviewLoaded(requestId, sourceResult, points, metadata) {
            pane.previewLoaded(requestId, points)
        }
        function onPreviewFailed(previewType, requestId, message) {
            pane.previewFailed(previewType, requestId, message)
        }
    }

    Connections {
        target: localAnalysis

        function onComparisonSpectraChanged() {
            if (pane.initialized)
                pane.removeMissingDescriptors()
        }
        function onComparisonOrderChanged() {
            pane.notifyChanged()
        }
        function onPrimarySpectrumVisibleChanged() {
            pane.notifyChanged()
        }
        function onPrimarySpectrumColorChanged() {
            pane.notifyChanged()
        }
        function onMarkerSelected(markerType, index) {
            if (index >= 0 && pane.workspace)
                pane.workspace.markerPane = pane
        }
    }

    SpectrumChart {
        id: chart
        objectName: "comparisonChart"
        anchors.fill: parent
        anchors.bottomMargin: statusLine.visible ? statusLine.height : 0
        points: localAnalysis.spectrumPoints
        analysisController: localAnalysis
        bandModel: bands
        harmonicModel: harmonics
        comparisonDropController: pane.workspace ? pane.workspace.analysis : null
        spectrumRangeReloadEnabled: false
        primarySpectrumRemovalEnabled: pane.comparisonMode
        layoutTransitionActive: pane.appendingEmbeddedRecords || !pane.workspaceActive
                                || (!!pane.workspace && pane.workspace.transitioning === true)
        title: ""
        // In the panel's deck the panel's title bar carries the help.
        helpButtonVisible: !pane.workspace || pane.parent !== pane.workspace.chartHost
        xAxisTitle: pane.axisTitle("plotXAxis", "Частота, Гц", "x")
        yAxisTitle: pane.axisTitle("plotYAxis", "Амплитуда", "y")

        onPrimarySpectrumRemovalRequested: pane.removePrimary()
        onComparisonSpectrumDetachRequested: index => pane.openSeriesWindow(index)
        onSpectrumSeriesWindowRequested: index => pane.openSeriesWindow(index)
        onComparisonModeChanged: pane.notifyViewSettingsChanged()
    }

    AppButton {
        id: retryButton
        objectName: "comparisonRetryButton"
        anchors.right: parent.right
        anchors.bottom: chart.bottom
        anchors.margins: Theme.scaled(8)
        z: 3000
        text: "Повторить"
        visible: pane.loadError.length > 0 && pane.requestId === null
        onClicked: pane.retryFailed()
    }

    Text {
        id: statusLine
        objectName: "comparisonStatusLine"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: pane.loadError.length > 0 && pane.requestId === null && pane.queue.length === 0
        text: pane.loadError
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.secondaryTextColor
        font.family: Theme.fontFamily
        font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeCaption
    }

    Component.onCompleted: start()
    Component.onDestruction: shutdown()

    // ---- helpers ----

    function isObject(value) {
        return value !== null && value !== undefined && typeof value === "object"
    }

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function listOf(value) {
        if (Array.isArray(value) || SeriesTools.isPacked(value)) // qmllint disable unqualified
            return value
        if (!isObject(value) || typeof value.length !== "number")
            return []
        const copy = []
        for (let i = 0; i < value.length; ++i)
            copy.push(value[i])
        return copy
    }

    function firstText(values, fallback) {
        for (let i = 0; i < values.length; ++i) {
            const text = textOf(values[i])
            if (text.length > 0)
                return text
        }
        return fallback
    }

    function keyOf(record) {
        return textOf(localAnalysis.recordKey(record))
    }

    function pointsOf(record) {
        return isObject(record) ? listOf(record.spectrumPoints) : []
    }

    // Read at the call: the panel suspends and resumes its panes from its own
    // change handler, before bindings on its activity have followed.
    function isWorkspaceActive() {
        return !workspace || workspace.workspaceActive !== false
    }

    function notifyChanged() {
        if (initialized)
            changed()
    }

    function scheduleNext() {
        stepTimer.restart()
    }

    // A title from the primary record's member, else the fallback; a title
    // that reads as the bare axis letter stands for none.
    function axisTitle(name, fallback, letter) {
        const record = localAnalysis.selectedRecord
        const title = isObject(record) && record[name] !== undefined ? textOf(record[name]).trim() : fallback
        return title.toLowerCase() === letter ? "" : title
    }

    function descriptorByKey(key) {
        for (let i = 0; i < descriptors.length; ++i) {
            if (keyOf(descriptors[i]) === key)
                return descriptors[i]
        }
        return null
    }

    // ---- start ----

    function start() {
        chart.comparisonDropHandler = records => pane.acceptRecords(records)
        const state = isObject(initialState) ? initialState : ({})
        addRecords(listOf(state.records), true)
        if (textOf(state.primaryColor).length > 0)
            localAnalysis.primarySpectrumColor = textOf(state.primaryColor)
        localAnalysis.primarySpectrumVisible = state.primaryVisible !== false
        restoreViewSettings(state)
        localAnalysis.comparisonOrder = listOf(state.order).map(textOf)
        if (!comparisonMode)
            localAnalysis.selectInitialScriptMarkerSpectrum()
        initialized = true
    }

    // ---- adding and loading ----

    function addRecords(records, restoreColors) {
        const given = listOf(records)
        const resolved = workspace && typeof workspace.resolvePlotRecords === "function"
                         ? listOf(workspace.resolvePlotRecords(given, localAnalysis.selectedRecord)) : given
        // Keys come from results: a prototype-free set.
        const known = Object.create(null)
        for (let i = 0; i < descriptors.length; ++i)
            known[keyOf(descriptors[i])] = true
        const added = []
        for (let j = 0; j < resolved.length; ++j) {
            const source = resolved[j]
            if (!isObject(source))
                continue
            let record = source
            if (source.spectrumPoints === undefined) {
                try {
                    record = resultAdapter ? resultAdapter.normalize(source.rawResult, source.pointName, true, false)
                                           : null
                } catch (error) {
                    record = null
                }
            }
            if (!isObject(record))
                continue
            record = copyOf(record)
            if (comparisonMode && restoreColors !== true)
                delete record.comparisonColor
            const key = keyOf(record)
            if (known[key] === true)
                continue
            known[key] = true
            added.push(record)
        }
        if (added.length === 0)
            return
        descriptors = descriptors.concat(added)
        queue = queue.concat(added)
        nextRecord()
        notifyChanged()
    }

    // A shallow copy, so that storing points never changes the caller's object.
    function copyOf(record) {
        const copy = {}
        const names = Object.keys(record)
        for (let i = 0; i < names.length; ++i) {
            if (names[i] !== "__proto__")
                copy[names[i]] = record[names[i]]
        }
        return copy
    }

    function nextRecord() {
        if (requestId !== null || queue.length === 0 || suspended || !isWorkspaceActive())
            return
        const first = queue[0]
        if (pointsOf(first).length > 1) {
            appendEmbeddedRecords()
            scheduleNext()
            return
        }
        queue = queue.slice(1)
        if (!isObject(first.rawResult)) {
            loadError = "Исходная запись недоступна: " + firstText([first.pointName, first.key], "")
            notifyChanged()
            scheduleNext()
            return
        }
        loadingRecord = first
        let id = null
        try {
            id = kvrdAdapter ? kvrdAdapter.requestSpectrumPreview(first.rawResult, localAnalysis.spectrumPointBudget,
                                                                  first.spectrumMaximumFrequency,
                                                                  first.spectrumMinimumFrequency)
                             : null
        } catch (error) {
            id = null
        }
        if (id === null || id === undefined) {
            loadError = kvrdAdapter ? textOf(kvrdAdapter.errorMessage) : ""
            loadingRecord = null
            notifyChanged()
            scheduleNext()
            return
        }
        requestId = id
    }

    function appendEmbeddedRecords() {
        appendingEmbeddedRecords = true
        try {
            let walked = 0
            const collected = []
            while (walked < queue.length && pointsOf(queue[walked]).length >= 2) {
                const record = queue[walked]
                ++walked
                const filtered = localAnalysis.filterSpectrumPointsForRecord(pointsOf(record), record)
                if (filtered.length < 2) {
                    // Kept with no points: a failed record, retried later.
                    record.spectrumPoints = []
                    loadError = "В записи отсутствует спектр: " + textOf(record.pointName)
                    continue
                }
                record.spectrumPoints = filtered
                if (localAnalysis.selectedRecord === null) {
                    localAnalysis.setRecord(record)
                    localAnalysis.useEmbeddedSpectrum(filtered)
                } else {
                    collected.push(record)
                }
            }
            if (collected.length > 0)
                localAnalysis.appendEmbeddedComparisonRecords(collected)
            queue = queue.slice(walked)
        } finally {
            appendingEmbeddedRecords = false
        }
        notifyChanged()
    }

    function previewLoaded(id, points) {
        if (requestId === null || String(id) !== String(requestId))
            return
        const record = loadingRecord
        requestId = null
        loadingRecord = null
        if (isObject(record)) {
            record.spectrumPoints = listOf(points)
            append(record, listOf(points))
        }
        scheduleNext()
    }

    function previewFailed(previewType, id, message) {
        if (previewType !== "spectrum" || requestId === null || String(id) !== String(requestId))
            return
        requestId = null
        loadingRecord = null
        loadError = textOf(message)
        notifyChanged()
        scheduleNext()
    }

    function append(record, points) {
        const filtered = localAnalysis.filterSpectrumPointsForRecord(listOf(points), record)
        if (filtered.length < 2) {
            record.spectrumPoints = []
            loadError = "В записи отсутствует спектр: " + textOf(record.pointName)
            notifyChanged()
            return
        }
        record.spectrumPoints = filtered
        if (localAnalysis.selectedRecord === null) {
            localAnalysis.setRecord(record)
            localAnalysis.useEmbeddedSpectrum(filtered)
        } else if (localAnalysis.appendComparisonRecord(record, filtered) === true) {
            const index = localAnalysis.comparisonIndexByKey(keyOf(record))
            if (index >= 0) {
                const colour = textOf(record.comparisonColor)
                if (colour.length > 0)
                    localAnalysis.setComparisonSpectrumColor(index, colour)
                if (record.comparisonVisible === false)
                    localAnalysis.setComparisonSpectrumVisible(index, false)
            }
        }
        notifyChanged()
    }

    // Drops the records the user removed from the chart; keeps the primary,
    // the shown, the loading, the queued and the waiting or failed ones.
    function removeMissingDescriptors() {
        const keep = Object.create(null)
        keep[keyOf(localAnalysis.selectedRecord)] = true
        const spectra = listOf(localAnalysis.comparisonSpectra)
        for (let i = 0; i < spectra.length; ++i)
            keep[textOf(spectra[i].key)] = true
        const kept = descriptors.filter(record => keep[keyOf(record)] === true || record === loadingRecord
                                        || queue.indexOf(record) >= 0 || pointsOf(record).length < 2)
        if (kept.length !== descriptors.length)
            descriptors = kept
        notifyChanged()
    }

    // ---- drops ----

    function acceptRecords(records) {
        const list = listOf(records)
        if (!comparisonMode || list.length > 1)
            return !!workspace && workspace.createComparison(localAnalysis.selectedRecord, localAnalysis.spectrumPoints,
                                                             list) === true
        addRecords(list, false)
        return true
    }

    // ---- snapshot and view settings ----

    function copyRecord(record, points) {
        const copy = {}
        const names = Object.keys(record)
        for (let i = 0; i < names.length; ++i) {
            const name = names[i]
            const value = record[name]
            if (name === "rawResult" || name === "signalPoints" || name === "spectrumPoints" || name === "__proto__")
                continue
            // JSON has no NaN or infinity.
            if (typeof value === "number" && !isFinite(value))
                continue
            copy[name] = value
        }
        copy.spectrumPoints = listOf(points).slice()
        return copy
    }

    function withReference(copy, record) {
        const reference = Number(chart.referenceForRecord(record))
        if (isFinite(reference) && reference > 0)
            copy.amplitudeReference = reference
        return copy
    }

    // {pointUUID, recordOptions} of the record's stored result, enough to load
    // its preview again; null without one.
    function reducedRawResult(record) {
        const raw = record.rawResult
        if (!isObject(raw))
            return null
        let pointUuid = raw.pointUUID
        let options = raw.recordOptions
        if ((pointUuid === undefined || options === undefined) && resultAdapter
                && typeof resultAdapter.resultMap === "function") {
            const map = resultAdapter.resultMap(raw)
            if (isObject(map)) {
                if (pointUuid === undefined)
                    pointUuid = map.pointUUID
                if (options === undefined)
                    options = map.recordOptions
            }
        }
        return {
            pointUUID: pointUuid === undefined ? null : pointUuid,
            recordOptions: options === undefined ? null : options
        }
    }

    function snapshot() {
        const records = []
        const seen = Object.create(null)
        const primary = localAnalysis.selectedRecord
        if (isObject(primary)) {
            records.push(withReference(copyRecord(primary, localAnalysis.spectrumPoints), primary))
            seen[keyOf(primary)] = true
        }
        const byKey = Object.create(null)
        for (let i = 0; i < descriptors.length; ++i)
            byKey[keyOf(descriptors[i])] = descriptors[i]
        const spectra = listOf(localAnalysis.comparisonSpectra)
        for (let j = 0; j < spectra.length; ++j) {
            const key = textOf(spectra[j].key)
            const record = byKey[key]
            if (!isObject(record) || seen[key] === true)
                continue
            const copy = withReference(copyRecord(record, spectra[j].points), record)
            copy.comparisonColor = textOf(spectra[j].color)
            copy.comparisonVisible = spectra[j].visible !== false
            records.push(copy)
            seen[key] = true
        }
        for (let k = 0; k < descriptors.length; ++k) {
            const key = keyOf(descriptors[k])
            if (seen[key] === true)
                continue
            const copy = copyRecord(descriptors[k], [])
            copy.rawResult = reducedRawResult(descriptors[k])
            records.push(copy)
            seen[key] = true
        }
        return {
            records: records,
            primaryColor: String(localAnalysis.primarySpectrumColor),
            primaryVisible: localAnalysis.primarySpectrumVisible === true,
            mode: String(chart.comparisonMode),
            cascade: chart.cascadeMode === true,
            order: listOf(localAnalysis.comparisonOrder).map(textOf)
        }
    }

    function viewSettings() {
        const visibility = {}
        const spectra = listOf(localAnalysis.comparisonSpectra)
        for (let i = 0; i < descriptors.length; ++i) {
            const record = descriptors[i]
            if (record.plotSeriesIndex === undefined || record.plotSeriesIndex === null)
                continue
            const key = keyOf(record)
            const index = localAnalysis.comparisonIndexByKey(key)
            visibility[textOf(record.plotSeriesIndex)] = key === textOf(localAnalysis.currentRecordKey)
                ? localAnalysis.primarySpectrumVisible === true
                : index >= 0 ? spectra[index].visible !== false : record.comparisonVisible !== false
        }
        return { mode: String(chart.comparisonMode), seriesVisibility: visibility }
    }

    // Applies the display mode only, reporting no change.
    function restoreViewSettings(state) {
        const view = workspace && typeof workspace.normalizedPlotView === "function"
                     ? workspace.normalizedPlotView(state) : { mode: "overlay" }
        const wasInitialized = initialized
        initialized = false
        chart.comparisonMode = textOf(view.mode)
        initialized = wasInitialized
    }

    function notifyViewSettingsChanged() {
        if (!initialized)
            return
        viewSettingsChanged()
        changed()
    }

    // ---- suspension ----

    function shutdown() {
        suspended = true
        stepTimer.stop()
        if (requestId !== null) {
            const id = requestId
            if (kvrdAdapter && typeof kvrdAdapter.cancelPreview === "function")
                kvrdAdapter.cancelPreview("spectrum", id)
            if (isObject(loadingRecord))
                queue = [loadingRecord].concat(queue)
        }
        requestId = null
        loadingRecord = null
    }

    function resume() {
        suspended = false
        nextRecord()
    }

    // ---- removal, windows and retry ----

    // The first comparison spectrum becomes the primary, with its colour,
    // visibility and the display mode kept; the last spectrum ends the session.
    function removePrimary() {
        if (!comparisonMode)
            return
        const state = snapshot()
        const rest = state.records.slice(1)
        if (rest.length === 0) {
            emptyRequested()
            return
        }
        shutdown()
        initialized = false
        localAnalysis.setRecord(null)
        localAnalysis.comparisonSessions = Object.create(null)
        descriptors = []
        queue = []
        suspended = false
        addRecords(rest, true)
        const first = rest[0]
        if (textOf(first.comparisonColor).length > 0)
            localAnalysis.primarySpectrumColor = textOf(first.comparisonColor)
        localAnalysis.primarySpectrumVisible = first.comparisonVisible !== false
        restoreViewSettings(state)
        initialized = true
        changed()
    }

    function openSeriesWindow(index) {
        let record = null
        let points = []
        let colour = ""
        if (index < 0) {
            record = localAnalysis.selectedRecord
            points = listOf(localAnalysis.spectrumPoints)
            colour = textOf(localAnalysis.primarySpectrumColor)
        } else {
            const spectra = listOf(localAnalysis.comparisonSpectra)
            if (index >= spectra.length)
                return false
            record = descriptorByKey(textOf(spectra[index].key))
            points = listOf(spectra[index].points)
            colour = firstText([spectra[index].color], textOf(localAnalysis.primarySpectrumColor))
        }
        if (!isObject(record) || points.length < 2 || !workspace)
            return false
        const copy = copyRecord(record, points)
        const title = firstText([copy.plotTitle, copy.pointName, copy.recordFileName], "График")
        return workspace.openSpectrumSeriesWindow(copy, title, colour) === true
    }

    function retryFailed() {
        loadError = ""
        const primaryKey = keyOf(localAnalysis.selectedRecord)
        const again = descriptors.filter(record => {
            const key = keyOf(record)
            return key !== primaryKey && localAnalysis.comparisonIndexByKey(key) < 0 && record !== loadingRecord
                   && queue.indexOf(record) < 0
        })
        queue = queue.concat(again)
        nextRecord()
    }
}
