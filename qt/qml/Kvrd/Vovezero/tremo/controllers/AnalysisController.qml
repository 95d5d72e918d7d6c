import QtQml
import Kvrd.Charts 1.0 // qmllint disable import
import "../style" // qmllint disable unused-imports
import "../utils/ChartUnits.js" as ChartUnits
import "../utils/SpectrumPointCache.js" as PointCache
import "../utils/StateMaps.js" as StateMaps

// The per-record analysis state behind a spectrum chart and a signal chart:
// the current record with its spectrum and time signal, the loading and error
// state of their previews condensed into one status line, the range requests
// after zoom and pan with a cache of recent signal previews, the comparison
// spectra (through comparisonSpectrumController) and the facade through which
// charts and panels reach the comparison and marker functions.
//
// The controller never fetches: it emits the *Requested signals, and its host
// hands the answers back through applySpectrumPreview, applySignalPreview,
// useEmbeddedSpectrum and failPreview. The host drops answers of superseded
// requests and of other records; whatever it hands on is applied. GUI thread
// only; nothing is thrown to callers.
QtObject {
    id: controller

    // Record and previews.
    property var selectedRecord: null
    property string currentRecordKey: ""
    property var resultAdapter: null
    property string selectedResultTag: ""
    property var spectrumPoints: []
    property var spectrumMetadata: null
    property var signalPoints: []
    property var signalMetadata: null
    property int signalPointBudget: 2048
    property int spectrumPointBudget: 4096
    property var scalarValues: []
    property var spectrumBasePoints: []
    property var spectrumExceedancePoints: []
    property bool spectrumBaseVisible: false
    property bool spectrumExceedancesVisible: false
    property string spectrumBaseColor: String(Theme.dataAlarmColor)
    property string spectrumExceedanceColor: String(Theme.dataAlarmColor)
    property real spectrumExceedanceThreshold: NaN
    property real pointRmsValue: NaN
    property bool pointHasExceedance: false
    property real pointStatePriority: NaN
    property bool signalLoading: false
    property bool spectrumLoading: false
    property string signalError: ""
    property string spectrumError: ""
    property string statusMessage: "Запись не выбрана"

    // Recent signal previews, oldest first, as {startSample, sampleCount,
    // points, metadata}; the whole-signal overview is kept on eviction.
    property var signalRangeCache: []
    property int maximumSignalRangeCacheEntries: 8

    readonly property bool hasSpectrum: spectrumPoints !== null && spectrumPoints.length > 1
    readonly property bool hasSignal: signalPoints !== null && signalPoints.length > 1
    readonly property bool hasRecord: selectedRecord !== null
    readonly property real spectrumMinimumFrequency: selectedRecord === null ? NaN
        : numberOf(selectedRecord.spectrumMinimumFrequency)
    readonly property real spectrumMaximumFrequency: selectedRecord === null ? NaN
        : numberOf(selectedRecord.spectrumMaximumFrequency)
    readonly property string amplitudeUnit: resolveMeasurementUnit(scalarValues, selectedRecord)
    readonly property var visibleSpectrumRangeCache: calculateVisibleSpectrumRange()

    // Comparison state, worked on by comparisonSpectrumController.
    property var comparisonSpectra: []
    property var comparisonOrder: []
    // Saved comparison sessions by primary record key; record keys come from
    // project data, so the map has no prototype and is read by own keys.
    property var comparisonSessions: Object.create(null)
    property var comparisonViewState: null
    property bool comparisonRemovalEnabled: true
    property string primarySpectrumColor: String(Theme.defaultMarkerColor)
    property string defaultComparisonSpectrumColor: String(Theme.defaultMarkerColor)
    property var comparisonColorPalette: Theme.comparisonColors
    property bool primarySpectrumVisible: true
    property int maximumComparisonSpectra: 8
    property var pendingComparisonResult: null
    property var pendingComparisonResults: []
    property string pendingComparisonPointName: ""
    property var pendingComparisonRecord: null
    property bool comparisonDragActive: false
    property var spectrumDropTargets: []

    // Marker store and marker spectrum state. The maps are keyed by record
    // keys from project data and marker files, so they have no prototype and
    // are read by own keys (StateMaps); they are never changed in place.
    property var markerStore: typeof projectSession !== "undefined" ? projectSession : null // qmllint disable unqualified
    property bool markerStoreReady: false
    property bool syncingMarkerStore: false
    property string markerStoreProjectPath: ""
    property var publishedMarkerStates: ({})
    property var analysisByRecord: StateMaps.create() // qmllint disable type
    property var cascadeMarkersByRecord: StateMaps.create() // qmllint disable type
    readonly property bool saveMarkersEnabled: isObject(markerStore) && markerStore.saveMarkersEnabled === true
    readonly property string markerStorageError: isObject(markerStore) ? textOf(markerStore.markerStorageError) : ""
    property string activeMarkerSpectrumKey: ""
    property bool switchingMarkerSpectrum: false
    readonly property bool hasCalculatedHarmonics: calculatedHarmonicsOf(activeMarkerRecord()).length > 0

    // Marker editing and persistence state.
    property var bandModel: null
    property var harmonicModel: null
    property string markerCreationMode: "harmonic"
    property int selectedBandIndex: -1
    property int selectedHarmonicIndex: -1
    property var markerColorCycle: Theme.markerCycle
    property bool markerBatchActive: false
    property var markerBatchStates: StateMaps.create() // qmllint disable type
    property var markerBatchOriginalStates: StateMaps.create() // qmllint disable type
    property bool markerBatchDirty: false
    property bool markerBatchCurrentRecordUpdated: false
    property var lastMarkerApplicationSnapshot: StateMaps.create() // qmllint disable type
    property bool canUndoLastMarkerApplication: false

    // Extents, nearest points and peaks of point lists; emptied whenever
    // spectrumPoints changes.
    readonly property var spectrumPointCache: PointCache.createCache(160) // qmllint disable type

    // The comparison operations; a test may put a recording stand-in here.
    readonly property ComparisonSpectrumController comparisonSpectrumController: ComparisonSpectrumController {
        analysis: controller
    }
    property var comparisonControllerObject: comparisonSpectrumController
    // The marker operations; a test may put a recording stand-in here, or
    // null, when marker calls answer nothing.
    readonly property SpectrumMarkerController spectrumMarkerController: SpectrumMarkerController {
        analysis: controller
    }
    property var markerControllerObject: spectrumMarkerController

    // The band markers of time signals.
    readonly property SignalBandController signalBandController: SignalBandController {
        controller: controller
    }
    property var signalBandControllerObject: signalBandController

    // What other analysis controllers of the project publish; the store
    // calls back synchronously from setMarkerState, which syncingMarkerStore
    // keeps from being applied here.
    readonly property Connections markerStoreConnections: Connections {
        target: controller.markerStore
        ignoreUnknownSignals: true
        function onProjectChanged() {
            controller.loadProjectMarkers()
        }
        function onMarkerStateChanged(group, key, state) {
            controller.receiveProjectMarkerState(group, key, state)
        }
    }

    signal analysisUpdated(var record)
    signal spectrumRangeRequested(real minimumFrequency, real maximumFrequency, int pointLimit)
    signal signalRangeRequested(real startSample, real sampleCount, int pointLimit)
    signal signalRangeRequestCancellationRequested
    signal markersUpdated
    signal markerSelected(string markerType, int index)
    signal comparisonSpectrumRequested(var rawResult, string pointName, real maximumFrequency)
    signal comparisonSpectrumAdded
    signal comparisonSessionSaving
    signal comparisonSessionRestored

    onSpectrumPointsChanged: spectrumPointCache.clear()
    onCurrentRecordKeyChanged: signalBandController.switchRecord(currentRecordKey)
    onAnalysisByRecordChanged: publishProjectMarkers("spectrum", analysisByRecord)
    onCascadeMarkersByRecordChanged: publishProjectMarkers("cascade", cascadeMarkersByRecord)
    Component.onCompleted: initializeMarkerStore()

    // ---- helpers ----

    // A number from a field: NaN for a missing, null or empty value.
    function numberOf(value) {
        if (value === undefined || value === null || value === "")
            return NaN
        return Number(value)
    }

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function isObject(value) {
        return value !== null && typeof value === "object"
    }

    function hasOwn(map, key) {
        return isObject(map) && Object.prototype.hasOwnProperty.call(map, key) // qmllint disable type
    }

    // ---- record selection ----

    function setRecord(record) {
        if (markerStoreReady)
            saveCurrentMarkers()
        else
            initializeMarkerStore()
        saveComparisonSession()
        pendingComparisonRecord = null
        comparisonSpectrumController.cancelComparisonDrag()
        selectedRecord = record === undefined || record === null ? null : record
        currentRecordKey = recordKey(selectedRecord)
        restoreComparisonSession()
        if (selectedRecord === null) {
            clearRecordState()
            restoreCurrentMarkers()
            analysisUpdated(null)
            return
        }
        var source = isObject(selectedRecord) ? selectedRecord : ({})
        spectrumPoints = filterSpectrumPoints(source.spectrumPoints)
        spectrumBasePoints = filterSpectrumPoints(source.spectrumBasePoints)
        spectrumExceedancePoints = filterSpectrumPoints(source.spectrumExceedancePoints)
        spectrumBaseVisible = source.spectrumBaseVisible === true
        spectrumExceedancesVisible = source.spectrumExceedancesVisible === true
        pointHasExceedance = source.hasExceedance === true
        spectrumBaseColor = firstText([source.spectrumBaseColor], String(Theme.dataAlarmColor))
        spectrumExceedanceColor = firstText([source.stateColor, source.spectrumExceedanceColor],
                                            String(Theme.dataAlarmColor))
        spectrumExceedanceThreshold = numberOf(source.spectrumExceedanceThreshold)
        pointRmsValue = numberOf(source.rmsValue)
        pointStatePriority = numberOf(source.statePriority)
        signalPoints = safeArray(source.signalPoints)
        signalRangeCache = []
        scalarValues = safeArray(source.scalarValues)
        spectrumMetadata = null
        signalMetadata = null
        signalLoading = false
        spectrumLoading = false
        signalError = ""
        spectrumError = ""
        updatePreviewStatus()
        restoreCurrentMarkers()
        analysisUpdated(selectedRecord)
    }

    // The first value that is a non-empty text (colours as given), else fallback.
    function firstText(values, fallback) {
        for (var i = 0; i < values.length; ++i) {
            var text = textOf(values[i])
            if (text.length > 0)
                return text
        }
        return fallback
    }

    function clearRecordState() {
        spectrumPoints = []
        spectrumBasePoints = []
        spectrumExceedancePoints = []
        signalPoints = []
        signalRangeCache = []
        scalarValues = []
        spectrumBaseVisible = false
        spectrumExceedancesVisible = false
        pointHasExceedance = false
        signalLoading = false
        spectrumLoading = false
        spectrumBaseColor = String(Theme.dataAlarmColor)
        spectrumExceedanceColor = String(Theme.dataAlarmColor)
        spectrumExceedanceThreshold = NaN
        pointRmsValue = NaN
        pointStatePriority = NaN
        spectrumMetadata = null
        signalMetadata = null
        signalError = ""
        spectrumError = ""
        statusMessage = "Запись не выбрана"
    }

    // ---- loading marks and previews ----

    function beginSignalLoading() {
        if (!hasRecord)
            return
        signalLoading = true
        signalError = ""
        updatePreviewStatus()
    }

    function beginSpectrumLoading() {
        if (!hasRecord)
            return
        spectrumLoading = true
        spectrumError = ""
        updatePreviewStatus()
    }

    function beginSignalPreviewLoading() {
        if (!hasRecord)
            return
        signalLoading = true
        spectrumLoading = false
        signalError = ""
        spectrumError = ""
        statusMessage = "Загрузка временного сигнала…"
    }

    function beginPreviewLoading() {
        if (!hasRecord)
            return
        signalLoading = true
        spectrumLoading = true
        signalError = ""
        spectrumError = ""
        statusMessage = "Загрузка временного сигнала и спектра…"
    }

    function updatePreviewStatus() {
        statusMessage = previewStatusText()
    }

    function previewStatusText() {
        if (!hasRecord)
            return "Запись не выбрана"
        if (signalLoading && spectrumLoading)
            return "Загрузка временного сигнала и спектра…"
        if (signalLoading)
            return "Загрузка временного сигнала…"
        if (spectrumLoading)
            return "Загрузка спектра…"
        if (hasSpectrum && hasSignal)
            return "Спектр и временной сигнал загружены"
        if (hasSpectrum)
            return signalError.length > 0 ? "Спектр загружен; сигнал: " + signalError : "Спектр загружен"
        if (hasSignal)
            return spectrumError.length > 0 ? "Сигнал загружен; спектр: " + spectrumError : "Временной сигнал загружен"
        if (signalError.length > 0 || spectrumError.length > 0) {
            var parts = []
            if (signalError.length > 0)
                parts.push("Сигнал: " + signalError)
            if (spectrumError.length > 0)
                parts.push("Спектр: " + spectrumError)
            return parts.join("; ")
        }
        return "Вкладка графика не выбрана"
    }

    function applySpectrumPreview(points, metadata) {
        var filtered = filterSpectrumPoints(points)
        if (filtered.length < 2 && spectrumPoints.length >= 2) {
            spectrumLoading = false
            spectrumError = ""
            updatePreviewStatus()
            return
        }
        spectrumMetadata = metadata === undefined ? null : metadata
        spectrumPoints = filtered
        spectrumLoading = false
        spectrumError = ""
        updatePreviewStatus()
        analysisUpdated(selectedRecord)
    }

    function useEmbeddedSpectrum(points) {
        var filtered = filterSpectrumPoints(points)
        var count = filtered.length
        spectrumMetadata = {
            source: "result-plots",
            exact: true,
            returnedPoints: count,
            minimumFrequency: count > 0 && isObject(filtered[0]) ? numberOf(filtered[0].x) : NaN,
            maximumFrequency: count > 0 && isObject(filtered[count - 1]) ? numberOf(filtered[count - 1].x) : NaN
        }
        spectrumPoints = filtered
        spectrumLoading = false
        spectrumError = ""
        updatePreviewStatus()
        analysisUpdated(selectedRecord)
    }

    function applySignalPreview(points, metadata) {
        var list = safeArray(points)
        if (list.length < 2 && signalPoints.length >= 2) {
            signalLoading = false
            signalError = ""
            updatePreviewStatus()
            return
        }
        signalMetadata = metadata === undefined ? null : metadata
        signalPoints = list
        cacheSignalRange(list, signalMetadata)
        signalLoading = false
        signalError = ""
        updatePreviewStatus()
        analysisUpdated(selectedRecord)
    }

    function failPreview(previewType, message) {
        if (previewType === "signal") {
            signalLoading = false
            signalError = textOf(message)
        } else if (previewType === "spectrum") {
            spectrumLoading = false
            spectrumError = textOf(message)
        }
        updatePreviewStatus()
    }

    // ---- lists and filters ----

    // A list for any value: [] for a missing or non-object value or one without
    // a length, the value itself when it is an array or a packed series, else
    // a copy of its elements (list-like objects from the bridge).
    function safeArray(value) {
        if (value === undefined || value === null)
            return []
        if (Array.isArray(value))
            return value
        if (SeriesTools.isPacked(value)) // qmllint disable unqualified
            return value.length > 0 ? value : []
        if (typeof value !== "object")
            return []
        var length = Number(value.length)
        if (!isFinite(length) || length <= 0)
            return []
        var result = []
        for (var i = 0; i < Math.floor(length); ++i)
            result.push(value[i])
        return result
    }

    function filterByBand(list, minimum, maximum) {
        if (!isFinite(minimum) || !isFinite(maximum) || !(maximum > minimum))
            return list
        if (SeriesTools.isPacked(list)) // qmllint disable unqualified
            return SeriesTools.withinBand(list, minimum, maximum) // qmllint disable unqualified
        var result = []
        for (var i = 0; i < list.length; ++i) {
            var point = list[i]
            if (!isObject(point))
                continue
            var x = Number(point.x)
            if (isFinite(x) && x >= minimum && x <= maximum)
                result.push(point)
        }
        return result
    }

    function filterSpectrumPoints(points) {
        return filterByBand(safeArray(points), spectrumMinimumFrequency, spectrumMaximumFrequency)
    }

    function filterSpectrumPointsForRecord(points, record) {
        var source = isObject(record) ? record : ({})
        return filterByBand(safeArray(points), numberOf(source.spectrumMinimumFrequency),
                            numberOf(source.spectrumMaximumFrequency))
    }

    // ---- visible spectra ----

    function visibleSpectrumSeries() {
        var series = []
        if (primarySpectrumVisible && spectrumPoints.length > 0)
            series.push({
                key: currentRecordKey,
                label: recordDisplayLabel(selectedRecord),
                points: spectrumPoints,
                color: primarySpectrumColor,
                primary: true
            })
        var spectra = safeArray(comparisonSpectra)
        for (var i = 0; i < spectra.length; ++i) {
            var spectrum = spectra[i]
            if (!isObject(spectrum) || spectrum.visible === false || spectrum.detached === true)
                continue
            var key = textOf(spectrum.key)
            var points = safeArray(spectrum.points)
            if (key === currentRecordKey || points.length === 0)
                continue
            series.push({ key: key, label: spectrum.label, points: points, color: spectrum.color, primary: false })
        }
        return series
    }

    function calculateVisibleSpectrumRange() {
        var minimum = NaN
        var maximum = NaN
        var series = visibleSpectrumSeries()
        for (var i = 0; i < series.length; ++i) {
            var range = spectrumRangeForPoints(series[i].points)
            if (!isFinite(range.minimum) || !isFinite(range.maximum))
                continue
            if (!(range.minimum >= minimum))
                minimum = range.minimum
            if (!(range.maximum <= maximum))
                maximum = range.maximum
        }
        return { minimum: minimum, maximum: maximum }
    }

    function visibleSpectrumRange() {
        return visibleSpectrumRangeCache
    }

    function spectrumRangeForPoints(points) {
        var metadata = spectrumPointCache.metadata(safeArray(points))
        return { minimum: metadata.minimum, maximum: metadata.maximum }
    }

    function nearestIndexInPoints(points, frequency) {
        return spectrumPointCache.nearest(safeArray(points), frequency)
    }

    function nearestPeakInPoints(points, target, window, requireSignificantPeak) {
        var list = safeArray(points)
        if (list.length < 2)
            return null
        var peaks = spectrumPointCache.peaks(list)
        var t = Number(target)
        var w = Number(window)
        if (SeriesTools.isPacked(list)) // qmllint disable unqualified
            return SeriesTools.nearestPeak(peaks, t, w, requireSignificantPeak === true) // qmllint disable unqualified
        var best = null
        for (var i = 0; i < peaks.length; ++i) {
            var peak = peaks[i]
            var distance = Math.abs(peak.frequency - t)
            if (!(distance <= w) || (requireSignificantPeak === true && !peak.significant))
                continue
            var better = best === null
                || (Math.abs(distance - best.distance) < 1e-6 ? peak.amplitude > best.amplitude
                                                              : distance < best.distance)
            if (better)
                best = { frequency: peak.frequency, amplitude: peak.amplitude, distance: distance, index: peak.index }
        }
        return best
    }

    // ---- measurement unit ----

    function unitFromText(value) {
        return ChartUnits.unitFromText(value) // qmllint disable type
    }

    function resolveMeasurementUnit(values, record) {
        return ChartUnits.resolveMeasurementUnit(values, record) // qmllint disable type
    }

    // ---- range requests and the signal range cache ----

    function requestSpectrumRange(minimumFrequency, maximumFrequency, pointLimit) {
        if (!hasRecord)
            return false
        var m = isObject(spectrumMetadata) ? spectrumMetadata : ({})
        if (m.exact === true || m.source === "result-plots")
            return false
        var fullMin = spectrumMinimumFrequency
        var fullMax = spectrumMaximumFrequency
        if (!isFinite(fullMin))
            fullMin = numberOf(m.fullMinimumFrequency)
        if (!isFinite(fullMax) || !(fullMax > fullMin))
            fullMax = numberOf(m.fullMaximumFrequency)
        if (!isFinite(fullMin))
            fullMin = 0
        if (!isFinite(fullMax) || !(fullMax > fullMin))
            return false
        var lo = Math.max(fullMin, Number(minimumFrequency))
        var hi = Math.min(fullMax, Number(maximumFrequency))
        if (!isFinite(lo) || !isFinite(hi) || hi <= lo)
            return false
        var r = numberOf(m.frequencyResolution)
        var hasResolution = isFinite(r) && r > 0
        if (hasResolution && hi - lo < 2 * r) {
            var span = Math.min(fullMax - fullMin, 2 * r)
            var centre = (lo + hi) / 2
            lo = centre - span / 2
            hi = centre + span / 2
            if (lo < fullMin) {
                lo = fullMin
                hi = fullMin + span
            }
            if (hi > fullMax) {
                hi = fullMax
                lo = fullMax - span
            }
        }
        var width = hi - lo
        var margin = Math.max(0.5 * width, hasResolution ? 1.1 * r : 0)
        var requestLo = Math.max(fullMin, lo - margin)
        var requestHi = Math.min(fullMax, hi + margin)
        var tolerance = Math.max(1e-9, (fullMax - fullMin) * 1e-9)
        var shownMin = numberOf(m.minimumFrequency)
        var shownMax = numberOf(m.maximumFrequency)
        if (isFinite(shownMin) && isFinite(shownMax) && shownMin <= requestLo + tolerance
                && shownMax >= requestHi - tolerance)
            return false
        var budget = pointBudget(pointLimit, spectrumPointBudget, 256, 8192)
        var limit = Math.max(budget, Math.min(8192, Math.ceil(budget * (requestHi - requestLo) / width)))
        spectrumLoading = true
        spectrumError = ""
        updatePreviewStatus()
        spectrumRangeRequested(requestLo, requestHi, limit)
        return true
    }

    // A point limit clamped to [lowest, highest]; 0 or not a number stands for
    // the default budget.
    function pointBudget(pointLimit, defaultBudget, lowest, highest) {
        var limit = Number(pointLimit)
        if (!isFinite(limit) || limit === 0)
            limit = defaultBudget
        return Math.max(lowest, Math.min(highest, Math.round(limit)))
    }

    function isWholeSignal(entry) {
        var total = isObject(entry.metadata) ? numberOf(entry.metadata.totalSamples) : NaN
        return entry.startSample === 0 && total > 0 && entry.sampleCount >= total
    }

    function cacheSignalRange(points, metadata) {
        var list = safeArray(points)
        var start = isObject(metadata) ? numberOf(metadata.startSample) : NaN
        var count = isObject(metadata) ? numberOf(metadata.sampleCount) : NaN
        if (list.length < 2 || !isFinite(start) || !isFinite(count) || count <= 0)
            return
        var next = safeArray(signalRangeCache).filter(entry => !(entry.startSample === start
                                                                 && entry.sampleCount === count))
        next.push({ startSample: start, sampleCount: count, points: list, metadata: metadata })
        var bound = Math.max(2, maximumSignalRangeCacheEntries)
        while (next.length > bound)
            next.splice(isWholeSignal(next[0]) ? 1 : 0, 1)
        signalRangeCache = next
    }

    function signalSampleRange(minimumTime, maximumTime) {
        if (!hasRecord || !isObject(signalMetadata))
            return null
        var rate = numberOf(signalMetadata.sampleRate)
        var total = numberOf(signalMetadata.totalSamples)
        if (!isFinite(rate) || rate <= 0 || !isFinite(total) || total <= 0)
            return null
        var tMin = Math.max(0, Number(minimumTime))
        var tMax = Math.max(tMin, Number(maximumTime))
        if (!isFinite(tMin) || !isFinite(tMax) || tMax <= tMin)
            return null
        var start = Math.max(0, Math.min(total - 1, Math.floor(tMin * rate)))
        var end = Math.max(start + 1, Math.min(total, Math.ceil(tMax * rate)))
        var count = end - start
        var minimumCount = Math.min(total, 4)
        if (count < minimumCount) {
            var centre = (start + end) / 2
            start = Math.max(0, Math.min(total - minimumCount, Math.floor(centre - minimumCount / 2)))
            end = start + minimumCount
            count = minimumCount
        }
        return { start: start, end: end, count: count }
    }

    function cachedSignalRange(startSample, endSample, pointBudget, requireResolution) {
        var span = Math.max(1, endSample - startSample)
        var entries = safeArray(signalRangeCache)
        var bestIndex = -1
        for (var i = entries.length - 1; i >= 0; --i) {
            var entry = entries[i]
            if (!isFinite(entry.startSample) || !isFinite(entry.sampleCount))
                continue
            if (entry.startSample > startSample || entry.startSample + entry.sampleCount < endSample)
                continue
            if (requireResolution === true) {
                var effective = safeArray(entry.points).length * span / Math.max(1, entry.sampleCount)
                var raw = isObject(entry.metadata) && entry.metadata.mode === "raw"
                var exact = entry.startSample === startSample && entry.startSample + entry.sampleCount === endSample
                if (!raw && !exact && effective < pointBudget)
                    continue
            }
            // Newest first, so an equal count keeps the newer entry.
            if (bestIndex < 0 || entry.sampleCount < entries[bestIndex].sampleCount)
                bestIndex = i
        }
        return bestIndex < 0 ? null : entries[bestIndex]
    }

    function showCachedSignalRange(entry) {
        signalMetadata = entry.metadata
        signalPoints = entry.points
    }

    function restoreCachedSignalRange(minimumTime, maximumTime, pointLimit) {
        var range = signalSampleRange(minimumTime, maximumTime)
        if (range === null)
            return false
        var budget = pointBudget(pointLimit, signalPointBudget, 512, 4096)
        var entry = cachedSignalRange(range.start, range.end, budget, true)
        if (entry === null)
            return false
        if (entry.points !== signalPoints)
            showCachedSignalRange(entry)
        signalLoading = false
        signalRangeRequestCancellationRequested()
        updatePreviewStatus()
        return true
    }

    function requestSignalRange(minimumTime, maximumTime, pointLimit) {
        var range = signalSampleRange(minimumTime, maximumTime)
        if (range === null)
            return false
        var shownStart = numberOf(signalMetadata.startSample)
        var shownCount = numberOf(signalMetadata.sampleCount)
        var budget = pointBudget(pointLimit, signalPointBudget, 512, 4096)
        var exact = cachedSignalRange(range.start, range.end, budget, true)
        if (exact !== null && (exact.startSample !== shownStart || exact.sampleCount !== shownCount)) {
            showCachedSignalRange(exact)
            signalLoading = false
            updatePreviewStatus()
            signalRangeRequestCancellationRequested()
            return false
        }
        var fallback = cachedSignalRange(range.start, range.end, budget, false)
        if (fallback !== null && (fallback.startSample !== shownStart || fallback.sampleCount !== shownCount)) {
            showCachedSignalRange(fallback)
            shownStart = fallback.startSample
            shownCount = fallback.sampleCount
        }
        if (isFinite(shownStart) && isFinite(shownCount)) {
            var covers = shownStart <= range.start && range.end <= shownStart + shownCount
            var raw = isObject(signalMetadata) && signalMetadata.mode === "raw"
            if (covers && (raw || signalPoints.length * range.count / Math.max(1, shownCount) >= budget)) {
                signalRangeRequestCancellationRequested()
                return false
            }
            if (Math.floor(shownStart) === range.start && Math.ceil(shownCount) === range.count) {
                signalRangeRequestCancellationRequested()
                return false
            }
        }
        signalLoading = true
        signalError = ""
        updatePreviewStatus()
        signalRangeRequested(range.start, range.count, budget)
        return true
    }

    // ---- comparison sessions ----

    function saveComparisonSession() {
        comparisonSessionSaving()
        var key = currentRecordKey
        if (key.length === 0)
            return
        var spectra = safeArray(comparisonSpectra)
        if (spectra.length === 0) {
            if (hasOwn(comparisonSessions, key))
                delete comparisonSessions[key]
            return
        }
        comparisonSessions[key] = {
            spectra: spectra.slice(),
            activeKey: activeMarkerRecordKey(),
            primaryVisible: primarySpectrumVisible,
            primaryColor: primarySpectrumColor,
            order: safeArray(comparisonOrder).slice(),
            view: comparisonViewState
        }
    }

    function comparisonSession(key) {
        return hasOwn(comparisonSessions, key) && isObject(comparisonSessions[key]) ? comparisonSessions[key] : null
    }

    function restoreComparisonSession() {
        var session = comparisonSession(currentRecordKey)
        comparisonSpectra = session !== null ? safeArray(session.spectra).slice() : []
        comparisonOrder = session !== null ? safeArray(session.order).slice() : []
        primarySpectrumVisible = session !== null ? session.primaryVisible !== false : true
        primarySpectrumColor = session !== null && textOf(session.primaryColor).length > 0
            ? textOf(session.primaryColor) : String(Theme.defaultMarkerColor)
        var activeKey = session !== null ? textOf(session.activeKey) : ""
        activeMarkerSpectrumKey = activeKey.length > 0 && comparisonIndexByKey(activeKey) >= 0 ? activeKey
                                                                                                : currentRecordKey
        comparisonViewState = session !== null && session.view !== undefined ? session.view : null
        comparisonSessionRestored()
    }

    function comparisonOrderRank(key) {
        var order = safeArray(comparisonOrder)
        var index = order.indexOf(textOf(key))
        return index >= 0 ? index : order.length
    }

    function setPrimarySpectrumVisible(visible) {
        primarySpectrumVisible = !!visible
        if (primarySpectrumVisible)
            enableSpectrumTools(currentRecordKey)
    }

    // ---- the marker store ----

    function initializeMarkerStore() {
        if (!markerStoreReady)
            loadProjectMarkers()
    }

    function storeObject() {
        return isObject(markerStore) ? markerStore : null
    }

    function storeStates(store, group) {
        return store !== null ? StateMaps.copyJson(store.markerStates(group)) : StateMaps.create() // qmllint disable type
    }

    // A list of objects from a stored value; [] for anything else.
    function objectList(value) {
        return Array.isArray(value) ? value.filter(isObject) : []
    }

    // A spectrum state as the maps hold it: an object with {tools, bands,
    // harmonics} of the right types; defaults for what a file got wrong.
    function spectrumStateOf(value) {
        var state = isObject(value) && !Array.isArray(value) ? Object.assign({}, value) : {}
        state.tools = isObject(state.tools) && !Array.isArray(state.tools) ? state.tools : {}
        state.bands = objectList(state.bands)
        state.harmonics = objectList(state.harmonics)
        return state
    }

    function bandsOfSignalState(value) {
        return isObject(value) ? objectList(value.bands) : []
    }

    function spectrumMap(source) {
        var result = StateMaps.create() // qmllint disable type
        var keys = StateMaps.keys(source) // qmllint disable type
        for (var i = 0; i < keys.length; ++i)
            result[keys[i]] = spectrumStateOf(source[keys[i]])
        return result
    }

    function signalMap(source) {
        var result = StateMaps.create() // qmllint disable type
        var keys = StateMaps.keys(source) // qmllint disable type
        for (var i = 0; i < keys.length; ++i)
            result[keys[i]] = bandsOfSignalState(source[keys[i]])
        return result
    }

    function cascadeMap(source) {
        var result = StateMaps.create() // qmllint disable type
        var keys = StateMaps.keys(source) // qmllint disable type
        for (var i = 0; i < keys.length; ++i) {
            if (isObject(source[keys[i]]) && !Array.isArray(source[keys[i]]))
                result[keys[i]] = source[keys[i]]
        }
        return result
    }

    // Reads the three groups of the store's project. When another project is
    // open, an open batch is rolled back and the undo snapshot discarded:
    // both belong to the project whose map is replaced, and must never reach
    // the new project's store. The store announces edits of the same project
    // with projectChanged() too; those keep both.
    function loadProjectMarkers() {
        syncingMarkerStore = true
        try {
            var store = storeObject()
            var path = store !== null ? textOf(store.filePath) : ""
            if (path !== markerStoreProjectPath)
                dropMarkerBatchAndUndo()
            markerStoreReady = false
            markerStoreProjectPath = path
            analysisByRecord = spectrumMap(storeStates(store, "spectrum"))
            cascadeMarkersByRecord = cascadeMap(storeStates(store, "cascade"))
            var bands = signalMap(storeStates(store, "signal"))
            signalBandController.bandsByRecord = bands
            signalBandController.activeRecordKey = ""
            signalBandController.switchRecord(currentRecordKey)
            restoreCurrentMarkers(false)
            publishedMarkerStates = {
                spectrum: analysisByRecord,
                signal: signalBandController.bandsByRecord,
                cascade: cascadeMarkersByRecord
            }
            markerStoreReady = true
        } finally {
            syncingMarkerStore = false
        }
    }

    function dropMarkerBatchAndUndo() {
        markerBatchActive = false
        markerBatchStates = StateMaps.create() // qmllint disable type
        markerBatchOriginalStates = StateMaps.create() // qmllint disable type
        markerBatchDirty = false
        markerBatchCurrentRecordUpdated = false
        lastMarkerApplicationSnapshot = StateMaps.create() // qmllint disable type
        canUndoLastMarkerApplication = false
    }

    // The store is there, loaded, not busy with this controller and still on
    // the project that was loaded.
    function markerStoreLinked(store) {
        return store !== null && markerStoreReady && !syncingMarkerStore
               && markerStoreProjectPath === textOf(store.filePath)
    }

    // Writes the entries of a group's map that are not the objects last
    // loaded, published or received; a key gone from the spectrum map is
    // written as empty lists.
    function publishProjectMarkers(group, states) {
        var store = storeObject()
        if (!markerStoreLinked(store))
            return
        var name = textOf(group)
        syncingMarkerStore = true
        try {
            var previous = StateMaps.get(publishedMarkerStates, name) // qmllint disable type
            var keys = StateMaps.keys(states) // qmllint disable type
            for (var i = 0; i < keys.length; ++i) {
                var value = states[keys[i]]
                if (value !== StateMaps.get(previous, keys[i])) // qmllint disable type
                    store.setMarkerState(name, keys[i], name === "signal" ? { bands: value } : value)
            }
            if (name === "spectrum") {
                var old = StateMaps.keys(previous) // qmllint disable type
                for (var k = 0; k < old.length; ++k) {
                    if (!StateMaps.has(states, old[k])) // qmllint disable type
                        store.setMarkerState(name, old[k], { bands: [], harmonics: [] })
                }
            }
            var published = Object.assign({}, publishedMarkerStates)
            published[name] = states
            publishedMarkerStates = published
        } finally {
            syncingMarkerStore = false
        }
    }

    function receiveProjectMarkerState(group, key, state) {
        var store = storeObject()
        if (!markerStoreLinked(store))
            return
        var name = textOf(group)
        var k = textOf(key)
        syncingMarkerStore = true
        try {
            var copy = StateMaps.deepCopy(state) // qmllint disable type
            var next
            if (name === "spectrum") {
                next = StateMaps.withEntry(analysisByRecord, k, spectrumStateOf(copy)) // qmllint disable type
                analysisByRecord = next
                if (k === activeMarkerRecordKey())
                    restoreCurrentMarkers()
            } else if (name === "signal") {
                next = StateMaps.withEntry(signalBandController.bandsByRecord, k, bandsOfSignalState(copy)) // qmllint disable type
                signalBandController.bandsByRecord = next
                if (k === signalBandController.activeRecordKey) {
                    signalBandController.activeRecordKey = ""
                    signalBandController.switchRecord(k)
                }
            } else {
                name = "cascade"
                next = StateMaps.withEntry(cascadeMarkersByRecord, k, isObject(copy) ? copy : {}) // qmllint disable type
                cascadeMarkersByRecord = next
            }
            var published = Object.assign({}, publishedMarkerStates)
            published[name] = next
            publishedMarkerStates = published
        } finally {
            syncingMarkerStore = false
        }
    }

    // The cascade display's marker of a record; its colour is stored as text.
    function setCascadeMarkerState(key, state) {
        var k = textOf(key)
        if (k === "")
            return
        var value = isObject(state) ? Object.assign({}, state) : {}
        if (value.color !== undefined && value.color !== null)
            value.color = String(value.color)
        if (StateMaps.sameJson(value, StateMaps.get(cascadeMarkersByRecord, k))) // qmllint disable type
            return
        cascadeMarkersByRecord = StateMaps.withEntry(cascadeMarkersByRecord, k, value) // qmllint disable type
    }

    // ---- the marker spectrum ----

    function activeMarkerRecordKey() {
        return activeMarkerSpectrumKey.length > 0 ? activeMarkerSpectrumKey : currentRecordKey
    }

    function comparisonByKey(key) {
        var index = Number(comparisonIndexByKey(key))
        var spectra = safeArray(comparisonSpectra)
        return index >= 0 && index < spectra.length && isObject(spectra[index]) ? spectra[index] : null
    }

    function activeMarkerComparison() {
        var key = activeMarkerSpectrumKey
        if (key.length === 0 || key === currentRecordKey)
            return null
        return comparisonByKey(key)
    }

    function activeMarkerRecord() {
        var comparison = activeMarkerComparison()
        return comparison !== null ? comparison : selectedRecord
    }

    function activeMarkerSpectrumSeries() {
        var comparison = activeMarkerComparison()
        if (comparison !== null)
            return [{ key: textOf(comparison.key), label: comparison.label, points: safeArray(comparison.points),
                      primary: false }]
        if (selectedRecord === null || spectrumPoints.length === 0)
            return []
        return [{ key: currentRecordKey, label: recordDisplayLabel(selectedRecord), points: spectrumPoints,
                  primary: true }]
    }

    function activeMarkerSpectrumRange() {
        var series = activeMarkerSpectrumSeries()
        return series.length > 0 ? spectrumRangeForPoints(series[0].points) : { minimum: NaN, maximum: NaN }
    }

    function activateMarkerSpectrum(key) {
        var k = textOf(key)
        if (k.length === 0)
            k = currentRecordKey
        if (k.length === 0)
            return false
        if (k !== currentRecordKey && comparisonByKey(k) === null)
            return false
        if (k === activeMarkerRecordKey())
            return true
        switchingMarkerSpectrum = true
        try {
            saveCurrentMarkers()
            activeMarkerSpectrumKey = k
            restoreCurrentMarkers()
        } finally {
            switchingMarkerSpectrum = false
        }
        statusMessage = "Активный спектр для маркеров: " + recordDisplayLabel(activeMarkerRecord())
        return true
    }

    // ---- per-spectrum states and tools ----

    function calculatedHarmonicsOf(record) {
        return isObject(record) && Array.isArray(record.calculatedHarmonics) ? record.calculatedHarmonics : []
    }

    function spectrumRecordForKey(key) {
        var k = textOf(key)
        if (k === currentRecordKey)
            return selectedRecord
        return comparisonByKey(k)
    }

    function spectrumStateForKey(key, record) {
        var source = record === undefined ? spectrumRecordForKey(key) : record
        var state = StateMaps.objectAt(analysisByRecord, textOf(key)) // qmllint disable type
        if (state !== null)
            return state
        var legacy = isObject(source) ? textOf(source.legacyMarkerStorageKey) : ""
        return legacy.length > 0 ? StateMaps.objectAt(analysisByRecord, legacy) : null // qmllint disable type
    }

    function spectrumHarmonicsForKey(key) {
        var k = textOf(key)
        if (k === activeMarkerRecordKey() && isObject(harmonicModel))
            return safeArray(modelToArray(harmonicModel))
        var record = spectrumRecordForKey(k)
        if (!isObject(record))
            return []
        var state = spectrumStateForKey(k, record)
        if (state !== null)
            return Array.isArray(state.harmonics) ? state.harmonics : []
        return calculatedHarmonicsOf(record)
    }

    function spectrumToolOptions(key) {
        var record = spectrumRecordForKey(key)
        var source = isObject(record) ? record : ({})
        var state = spectrumStateForKey(key, record)
        var tools = state !== null && isObject(state.tools) ? state.tools : ({})
        var basePoints = safeArray(source.spectrumBasePoints)
        var peakPoints = safeArray(source.spectrumExceedancePoints)
        return {
            basePoints: basePoints,
            peakPoints: peakPoints,
            baseVisible: tools.base !== undefined ? tools.base === true : basePoints.length > 0,
            peaksVisible: tools.peaks !== undefined ? tools.peaks === true : peakPoints.length > 0,
            baseColor: firstText([source.spectrumBaseColor], String(Theme.dataAlarmColor)),
            peaksColor: firstText([source.spectrumExceedanceColor], String(Theme.dataAlarmColor)),
            canRestore: calculatedHarmonicsOf(source).length > 0
        }
    }

    function setSpectrumToolVisible(key, tool, visible) {
        var name = textOf(tool)
        if (name !== "base" && name !== "peaks")
            return false
        return setSpectrumVisibility(key, -2, visible, name) === true
    }

    function setSpectrumHarmonicVisible(key, index, visible) {
        if (!(Number(index) >= 0))
            return false
        return setSpectrumVisibility(key, index, visible, "") === true
    }

    function setSpectrumToolGroupVisible(key, visible, includeBaseAndPeaks) {
        return setSpectrumVisibility(key, -1, visible, includeBaseAndPeaks === true ? "all" : "") === true
    }

    function enableSpectrumTools(key) {
        var options = spectrumToolOptions(key)
        if (options.basePoints.length > 0 || options.peakPoints.length > 0 || spectrumHarmonicsForKey(key).length > 0)
            setSpectrumToolGroupVisible(key, true, true)
    }

    function restoreSpectrumCalculatedHarmonics(key) {
        if (activateMarkerSpectrum(key))
            restoreCalculatedHarmonics()
    }

    function visibleSpectrumTools() {
        var active = activeMarkerRecordKey()
        return visibleSpectrumSeries().map(series => ({
            key: series.key,
            record: spectrumRecordForKey(series.key),
            points: series.points,
            tools: spectrumToolOptions(series.key),
            harmonics: series.key === active ? [] : spectrumHarmonicsForKey(series.key),
            active: series.key === active
        }))
    }

    // ---- harmonic sources of the chart ----

    function harmonicSource(key, label, record, spectrumVisible) {
        var text = textOf(label)
        var source = { key: key, label: text.length > 0 ? text : "Спектр", spectrumVisible: spectrumVisible }
        if (key === activeMarkerRecordKey() && isObject(harmonicModel)) {
            source.markers = null
            source.count = harmonicModel.count
            return source
        }
        var state = spectrumStateForKey(key, record)
        source.markers = state !== null ? (Array.isArray(state.harmonics) ? state.harmonics : [])
                                        : calculatedHarmonicsOf(record)
        source.count = source.markers.length
        return source
    }

    function plotHarmonicSources() {
        var sources = []
        if (selectedRecord !== null && currentRecordKey.length > 0 && spectrumPoints.length > 1)
            sources.push(harmonicSource(currentRecordKey, recordDisplayLabel(selectedRecord), selectedRecord,
                                        primarySpectrumVisible))
        var spectra = safeArray(comparisonSpectra)
        for (var i = 0; i < spectra.length; ++i) {
            var spectrum = spectra[i]
            if (!isObject(spectrum) || spectrum.detached === true)
                continue
            var key = textOf(spectrum.key)
            if (key === currentRecordKey || safeArray(spectrum.points).length <= 1)
                continue
            sources.push(harmonicSource(key, spectrum.label, spectrum, spectrum.visible !== false))
        }
        return sources
    }

    function spectraWithHarmonicMarkers() {
        return plotHarmonicSources().filter(source => source.count > 0)
    }

    function selectInitialScriptMarkerSpectrum() {
        if (!isObject(harmonicModel) || harmonicModel.count > 0)
            return false
        var sources = spectraWithHarmonicMarkers()
        if (sources.length === 0)
            return false
        var chosen = sources.filter(source => source.spectrumVisible === true)
        return activateMarkerSpectrum((chosen.length > 0 ? chosen[0] : sources[0]).key)
    }

    // ---- the facade: comparison spectra ----

    function callOn(target, name, args) {
        if (!isObject(target) || typeof target[name] !== "function")
            return undefined
        return target[name].apply(target, args)
    }

    function toComparison(name, args) {
        return callOn(comparisonControllerObject, name, args)
    }

    function recordDisplayLabel(record) {
        return toComparison("recordDisplayLabel", [record])
    }
    function comparisonIndexByKey(key) {
        return toComparison("comparisonIndexByKey", [key])
    }
    function appendEmbeddedComparisonRecords(records) {
        return toComparison("appendEmbeddedComparisonRecords", [records])
    }
    function addComparisonResult(rawResult, fallbackPointName) {
        return toComparison("addComparisonResult", [rawResult, fallbackPointName])
    }
    function prepareComparisonDrag(rawResult, fallbackPointName) {
        return toComparison("prepareComparisonDrag", [rawResult, fallbackPointName])
    }
    function registerSpectrumDropTarget(target) {
        return toComparison("registerSpectrumDropTarget", [target])
    }
    function finishComparisonDragAt(globalX, globalY) {
        return toComparison("finishComparisonDragAt", [globalX, globalY])
    }
    function addPendingComparisonResult() {
        return toComparison("addPendingComparisonResult", [])
    }
    function detachComparisonSpectrum(index) {
        return toComparison("detachComparisonSpectrum", [index])
    }
    function restoreDetachedComparisonSpectrum(key) {
        return toComparison("restoreDetachedComparisonSpectrum", [key])
    }
    function clearComparisonSpectra(updateStatus) {
        toComparison("clearComparisonSpectra", [updateStatus])
    }
    function applyComparisonSpectrumPreview(points, metadata) {
        toComparison("applyComparisonSpectrumPreview", [points, metadata])
    }
    function failComparisonSpectrumPreview(message) {
        toComparison("failComparisonSpectrumPreview", [message])
    }
    function beginComparisonDrag() {
        toComparison("beginComparisonDrag", [])
    }
    function cancelComparisonDrag() {
        toComparison("cancelComparisonDrag", [])
    }
    function unregisterSpectrumDropTarget(target) {
        toComparison("unregisterSpectrumDropTarget", [target])
    }
    function setComparisonSpectrumVisible(index, visible) {
        toComparison("setComparisonSpectrumVisible", [index, visible])
    }
    function setAllSpectraVisible(visible) {
        toComparison("setAllSpectraVisible", [visible])
    }
    function setComparisonSpectrumColor(index, value) {
        toComparison("setComparisonSpectrumColor", [index, value])
    }
    function removeComparisonSpectrum(index) {
        toComparison("removeComparisonSpectrum", [index])
    }
    // The colour of a key, against the current comparison spectra.
    function comparisonColor(index) {
        return toComparison("comparisonColor", [index])
    }
    // Adds a record with its points; the check against the primary spectrum applies.
    function appendComparisonRecord(record, points) {
        return toComparison("appendComparisonRecord", [record, points])
    }

    // ---- the facade: markers ----

    function toMarkers(name, args) {
        return callOn(markerControllerObject, name, args)
    }

    // The marker storage key of a record. Without a marker side the record's
    // own storage key or its "key" field stands in.
    function recordKey(record) {
        if (isObject(markerControllerObject))
            return textOf(toMarkers("recordKey", [record]))
        if (!isObject(record))
            return ""
        var own = textOf(record.markerStorageKey)
        if (own.length > 0)
            return own
        var key = textOf(record.key)
        return key.length > 0 ? "key\u001f" + key : ""
    }

    function nextMarkerColor() {
        return toMarkers("nextMarkerColor", [])
    }
    function addBand() {
        return toMarkers("addBand", [])
    }
    function addBandRange(requestedLeft, requestedRight) {
        return toMarkers("addBandRange", [requestedLeft, requestedRight])
    }
    function addHarmonic(requestedFrequency, snapToMaximum) {
        return toMarkers("addHarmonic", [requestedFrequency, snapToMaximum])
    }
    function addNextHarmonic(index) {
        return toMarkers("addNextHarmonic", [index])
    }
    function removeHarmonicOrder(index, order) {
        return toMarkers("removeHarmonicOrder", [index, order])
    }
    function setHarmonicCount(index, count) {
        return toMarkers("setHarmonicCount", [index, count])
    }
    function hasHarmonicAtMaximum() {
        return toMarkers("hasHarmonicAtMaximum", [])
    }
    function addHarmonicModulation(index, harmonicOrder) {
        return toMarkers("addHarmonicModulation", [index, harmonicOrder])
    }
    function updateHarmonicModulation(index, modulationIndex, propertyName, value) {
        return toMarkers("updateHarmonicModulation", [index, modulationIndex, propertyName, value])
    }
    function removeHarmonicModulation(index, modulationIndex) {
        return toMarkers("removeHarmonicModulation", [index, modulationIndex])
    }
    function updateHarmonicFrequency(index, frequency, snapToPeak, persistChanges) {
        return toMarkers("updateHarmonicFrequency", [index, frequency, snapToPeak, persistChanges])
    }
    function spectrumMaximumAmplitudeFrequency() {
        return toMarkers("spectrumMaximumAmplitudeFrequency", [])
    }
    function dominantSpectrumPeak() {
        return toMarkers("dominantSpectrumPeak", [])
    }
    function nearestSpectrumPeak(targetFrequency, tolerance, requireSignificantPeak) {
        return toMarkers("nearestSpectrumPeak", [targetFrequency, tolerance, requireSignificantPeak])
    }
    function peakSearchTolerance(targetFrequency) {
        return toMarkers("peakSearchTolerance", [targetFrequency])
    }
    function harmonicPeakFrequency(baseFrequency, order) {
        return toMarkers("harmonicPeakFrequency", [baseFrequency, order])
    }
    function removeBand(index) {
        return toMarkers("removeBand", [index])
    }
    function removeHarmonic(index) {
        return toMarkers("removeHarmonic", [index])
    }
    function rmsForPoints(points, left, right) {
        return toMarkers("rmsForPoints", [points, left, right])
    }
    function calculateBandRms(left, right) {
        return toMarkers("calculateBandRms", [left, right])
    }
    function spectrumCursorMetrics(frequency) {
        return toMarkers("spectrumCursorMetrics", [frequency])
    }
    function spectrumSeriesMetrics(frequency) {
        return toMarkers("spectrumSeriesMetrics", [frequency])
    }
    function spectrumSeriesMetricsForFrequencies(frequencies) {
        return toMarkers("spectrumSeriesMetricsForFrequencies", [frequencies])
    }
    function bandSeriesMetrics(left, right, valueType) {
        return toMarkers("bandSeriesMetrics", [left, right, valueType])
    }
    function localCursorHalfWindowForPoints(points, index) {
        return toMarkers("localCursorHalfWindowForPoints", [points, index])
    }
    function localCursorHalfWindow(index) {
        return toMarkers("localCursorHalfWindow", [index])
    }
    function spectrumMinimumX() {
        return toMarkers("spectrumMinimumX", [])
    }
    function spectrumMaximumX() {
        return toMarkers("spectrumMaximumX", [])
    }
    function firstNonEmpty(object, keys) {
        return toMarkers("firstNonEmpty", [object, keys])
    }
    function modelToArray(model) {
        return toMarkers("modelToArray", [model])
    }
    function copyMarkerArray(source) {
        return toMarkers("copyMarkerArray", [source])
    }
    function markerFrequencyExists(markers, frequency) {
        return toMarkers("markerFrequencyExists", [markers, frequency])
    }
    function bandRangeExists(markers, left, right) {
        return toMarkers("bandRangeExists", [markers, left, right])
    }
    function applySingleHarmonicMarkersToExceedances(record, exceedancePoints) {
        return toMarkers("applySingleHarmonicMarkersToExceedances", [record, exceedancePoints])
    }
    function maximumSpectrumPoint(points) {
        return toMarkers("maximumSpectrumPoint", [points])
    }
    function applySingleHarmonicMarkerToRecordMaximum(record) {
        return toMarkers("applySingleHarmonicMarkerToRecordMaximum", [record])
    }
    function applySingleHarmonicMarkerToRecordRange(record, rangeFrom, rangeTo) {
        return toMarkers("applySingleHarmonicMarkerToRecordRange", [record, rangeFrom, rangeTo])
    }
    function applySingleHarmonicMarkerToRecordExceedance(record) {
        return toMarkers("applySingleHarmonicMarkerToRecordExceedance", [record])
    }
    function applySingleBandMarkerToRecordRange(record, rangeFrom, rangeTo) {
        return toMarkers("applySingleBandMarkerToRecordRange", [record, rangeFrom, rangeTo])
    }
    function clearMarkersForRecord(record) {
        return toMarkers("clearMarkersForRecord", [record])
    }
    function applyMarkerToRecords(records, markerType, firstFrequency, secondFrequency, harmonicCount) {
        return toMarkers("applyMarkerToRecords", [records, markerType, firstFrequency, secondFrequency, harmonicCount])
    }
    function cloneAnalysisStates(sourceStates) {
        return toMarkers("cloneAnalysisStates", [sourceStates])
    }
    function markerWorkingStates() {
        return toMarkers("markerWorkingStates", [])
    }
    function beginMarkerBatch() {
        return toMarkers("beginMarkerBatch", [])
    }
    function commitMarkerBatch() {
        return toMarkers("commitMarkerBatch", [])
    }
    function undoLastMarkerApplication() {
        return toMarkers("undoLastMarkerApplication", [])
    }
    function restoreCalculatedHarmonics() {
        return toMarkers("restoreCalculatedHarmonics", [])
    }
    function markerStateForRecordKey(recordKey) {
        return toMarkers("markerStateForRecordKey", [recordKey])
    }
    function replaceMarkerStateForRecordKey(recordKey, state) {
        return toMarkers("replaceMarkerStateForRecordKey", [recordKey, state])
    }
    function updateBand(index, left, right) {
        toMarkers("updateBand", [index, left, right])
    }
    function selectMarker(type, index) {
        toMarkers("selectMarker", [type, index])
    }
    function clearMarkers(markerType) {
        toMarkers("clearMarkers", [markerType])
    }
    function publishMarkerStates(states, currentRecordUpdated) {
        toMarkers("publishMarkerStates", [states, currentRecordUpdated])
    }
    function rollbackMarkerBatch() {
        toMarkers("rollbackMarkerBatch", [])
    }
    function saveCurrentMarkers() {
        toMarkers("saveCurrentMarkers", [])
    }
    function restoreCurrentMarkers(importCalculated) {
        toMarkers("restoreCurrentMarkers", [importCalculated])
    }
    function setSpectrumVisibility(key, index, visible, tool) {
        return toMarkers("setSpectrumVisibility", [key, index, visible, tool])
    }
    function setHarmonicVisibility(index, visible, includeBaseAndPeaks) {
        return toMarkers("setHarmonicVisibility", [index, visible, includeBaseAndPeaks])
    }
}
