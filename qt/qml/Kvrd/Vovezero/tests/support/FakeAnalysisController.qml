import QtQml
import "../../tremo/utils/HarmonicOrders.js" as HarmonicOrders

// Test double of the analysis controller's record-drag members, which the
// record row and the spectrum charts use, and of its marker members, which
// the marker controls and menus use. The drag state follows the
// controller's rules (prepare, begin, cancel, finish); every call is logged
// in `answers.calls`, and finishComparisonDragAt answers
// `answers.replies.finishComparisonDragAt`, else false (dropped outside a
// chart). The controller class is not built yet, so the drift test holds no
// row for this fake.
QtObject {
    id: controller

    objectName: "analysisController"

    // The members that only tests use.
    readonly property var fakeOnly: ["answers", "reset", "hasMarkerRow", "markerRows", "markerOrders",
                                       "bandRoles", "harmonicRoles",
                                       "plotSources", "storedHarmonics", "spectrumLabel", "spectrumTools",
                                       "withTools", "oneMarkerAdded", "scriptedReply", "nearestReading",
                                       "readingCalls"]

    property var scalarValues: []
    property var pendingComparisonResult: null
    property var pendingComparisonResults: []
    property string pendingComparisonPointName: ""
    property bool comparisonDragActive: false
    // The members the comparison displays read: the current record, the
    // comparison order, the marker spectrum and the cascade marker states.
    property var selectedRecord: null
    property string currentRecordKey: ""
    property var comparisonOrder: []
    property string activeMarkerSpectrumKey: ""
    property var cascadeMarkersByRecord: ({})

    signal comparisonSessionRestored

    // Marker members: the live marker models (ListModels set by the test),
    // the selection and the store link. The editing functions follow the
    // controller's rules on the models and log every call.
    property var bandModel: null
    property var harmonicModel: null
    property var markerStore: null
    property string markerCreationMode: "harmonic"
    property int selectedBandIndex: -1
    property int selectedHarmonicIndex: -1
    property bool hasSpectrum: false
    property bool hasCalculatedHarmonics: false
    property bool primarySpectrumVisible: true
    property bool switchingMarkerSpectrum: false
    property string statusMessage: "Запись не выбрана"
    property var comparisonSpectra: []
    property var spectrumPoints: []
    readonly property bool saveMarkersEnabled: markerStore ? markerStore.saveMarkersEnabled === true : false
    readonly property string markerStorageError: markerStore && markerStore.markerStorageError
                                                 ? String(markerStore.markerStorageError) : ""
    property var signalBandControllerObject: null
    // The answer of plotHarmonicSources(), read in bindings; the harmonic
    // markers of spectra other than the active one, by key.
    property var plotSources: []
    property var storedHarmonics: ({})

    // Legend members: the primary spectrum's point state, the comparison
    // order and the removal switch. recordDisplayLabel answers the record's
    // `label`, spectrumToolOptions `answers.replies.spectrumToolOptions`
    // (an object or a function of the key).
    property bool comparisonRemovalEnabled: true
    property string primarySpectrumColor: "#2563EB"
    property bool pointHasExceedance: false
    property string spectrumExceedanceColor: "#DC2626"
    property real pointStatePriority: NaN
    property real pointRmsValue: NaN
    property real spectrumExceedanceThreshold: NaN
    // Details members: the tool states by key ({basePoints, peakPoints,
    // baseVisible, peaksVisible, canRestore}), which spectrumToolOptions
    // answers when no reply is scripted and the tool switches change, and the
    // marker store's project.
    property var spectrumTools: ({})
    property string markerStoreProjectPath: ""

    signal markersUpdated
    signal markerSelected(string markerType, int index)
    // The calls of the reading members, which bindings call: kept in a
    // plain object whose change notifies nothing, so that counting a call
    // does not re-run the binding that made it. reset() empties it.
    readonly property var readingCalls: ({ batches: [], singles: [] })

    // Bulk marker members: the workspace's results tag, the marker batch and
    // the record marker functions. Batch calls and marker functions are
    // logged in `answers.calls`; beginMarkerBatch and commitMarkerBatch
    // answer `answers.replies` (default true; begin is refused while a batch
    // is open), the marker functions `answers.replies[name]` (a value or a
    // function of the arguments; by default one marker added, clearing two
    // removed). recordKey follows the controller's rule without a marker side.
    property string selectedResultTag: ""
    property bool markerBatchActive: false
    readonly property var oneMarkerAdded: ({ applied: 1, duplicates: 0, invalidPoints: 0, missingSpectrum: false })

    readonly property FakeAnswers answers: FakeAnswers {
        defaults: ({ finishComparisonDragAt: false, harmonicPeakFrequency: NaN, addHarmonicModulation: -1,
                     hasHarmonicAtMaximum: false, addHarmonic: -1, restoreCalculatedHarmonics: false,
                     bandSeriesMetrics: [], beginMarkerBatch: true, commitMarkerBatch: true,
                     applySingleHarmonicMarkerToRecordMaximum: controller.oneMarkerAdded,
                     applySingleHarmonicMarkerToRecordRange: controller.oneMarkerAdded,
                     applySingleBandMarkerToRecordRange: controller.oneMarkerAdded,
                     clearMarkersForRecord: { cleared: 2, invalidRecords: 0 },
                     updateHarmonicModulation: true, removeHarmonicModulation: true })
    }

    function reset() {
        answers.reset()
        readingCalls.batches = []
        readingCalls.singles = []
        scalarValues = []
        pendingComparisonResult = null
        pendingComparisonResults = []
        pendingComparisonPointName = ""
        comparisonDragActive = false
        bandModel = null
        harmonicModel = null
        markerStore = null
        currentRecordKey = ""
        activeMarkerSpectrumKey = ""
        markerCreationMode = "harmonic"
        selectedBandIndex = -1
        selectedHarmonicIndex = -1
        hasSpectrum = false
        hasCalculatedHarmonics = false
        primarySpectrumVisible = true
        switchingMarkerSpectrum = false
        statusMessage = "Запись не выбрана"
        comparisonSpectra = []
        spectrumPoints = []
        plotSources = []
        storedHarmonics = {}
        selectedRecord = null
        comparisonOrder = []
        cascadeMarkersByRecord = {}
        comparisonRemovalEnabled = true
        primarySpectrumColor = "#2563EB"
        pointHasExceedance = false
        spectrumExceedanceColor = "#DC2626"
        pointStatePriority = NaN
        pointRmsValue = NaN
        spectrumExceedanceThreshold = NaN
        spectrumTools = {}
        markerStoreProjectPath = ""
        selectedResultTag = ""
        markerBatchActive = false
    }

    function recordKey(record) {
        if (!record || typeof record !== "object")
            return ""
        const own = record.markerStorageKey === undefined || record.markerStorageKey === null
                    ? "" : String(record.markerStorageKey)
        if (own.length > 0)
            return own
        const key = record.key === undefined || record.key === null ? "" : String(record.key)
        return key.length > 0 ? "key\u001f" + key : ""
    }

    function beginMarkerBatch() {
        if (answers.now("beginMarkerBatch", []) !== true || markerBatchActive)
            return false
        markerBatchActive = true
        return true
    }

    function commitMarkerBatch() {
        const answer = answers.now("commitMarkerBatch", [])
        const open = markerBatchActive
        markerBatchActive = false
        return answer === true && open
    }

    function rollbackMarkerBatch() {
        answers.log("rollbackMarkerBatch", [])
        const open = markerBatchActive
        markerBatchActive = false
        return open
    }

    function applySingleHarmonicMarkerToRecordMaximum(record) {
        return answers.now("applySingleHarmonicMarkerToRecordMaximum", [record])
    }

    function applySingleHarmonicMarkerToRecordRange(record, rangeFrom, rangeTo) {
        return answers.now("applySingleHarmonicMarkerToRecordRange", [record, rangeFrom, rangeTo])
    }

    function applySingleBandMarkerToRecordRange(record, rangeFrom, rangeTo) {
        return answers.now("applySingleBandMarkerToRecordRange", [record, rangeFrom, rangeTo])
    }

    function clearMarkersForRecord(record) {
        return answers.now("clearMarkersForRecord", [record])
    }

    function activeMarkerRecordKey() {
        return activeMarkerSpectrumKey.length > 0 ? activeMarkerSpectrumKey : currentRecordKey
    }

    function recordDisplayLabel(record) {
        return record && record.label !== undefined && record.label !== null ? String(record.label) : ""
    }

    function comparisonOrderRank(key) {
        const order = Array.isArray(comparisonOrder) ? comparisonOrder : []
        const index = order.indexOf(key === undefined || key === null ? "" : String(key))
        return index >= 0 ? index : order.length
    }

    // Logged; a state whose JSON equals the stored one is ignored.
    function setCascadeMarkerState(key, state) {
        answers.log("setCascadeMarkerState", [key, state])
        const k = key === undefined || key === null ? "" : String(key)
        if (k === "" || JSON.stringify(state) === JSON.stringify(cascadeMarkersByRecord[k]))
            return
        const next = Object.assign({}, cascadeMarkersByRecord)
        next[k] = state
        cascadeMarkersByRecord = next
    }

    function prepareComparisonDrag(rawResult, fallbackPointName) {
        answers.log("prepareComparisonDrag", [rawResult, fallbackPointName])
        pendingComparisonResults = []
        pendingComparisonResult = rawResult === undefined ? null : rawResult
        pendingComparisonPointName = fallbackPointName === undefined || fallbackPointName === null
                                     ? "" : String(fallbackPointName)
    }

    function beginComparisonDrag() {
        answers.log("beginComparisonDrag", [])
        comparisonDragActive = pendingComparisonResult !== null
                               || (!!pendingComparisonResults && pendingComparisonResults.length > 0)
    }

    function cancelComparisonDrag() {
        answers.log("cancelComparisonDrag", [])
        pendingComparisonResults = []
        comparisonDragActive = false
        pendingComparisonResult = null
        pendingComparisonPointName = ""
    }

    function finishComparisonDragAt(globalX, globalY) {
        comparisonDragActive = false
        return answers.now("finishComparisonDragAt", [globalX, globalY])
    }

    // ---- markers

    function hasMarkerRow(model, index) {
        return model !== null && model !== undefined && index >= 0 && index < model.count
    }

    // Plain copies of a model's rows with the roles the store keeps; a
    // value that is an object (a colour, a nested model) is left out, so a
    // colour written as an object shows as missing.
    readonly property var bandRoles: ["markerUuid", "itemId", "markerName", "markerNameCustomized",
        "leftFrequency", "rightFrequency", "rmsValue", "valueType", "colorValue", "labelVisible", "markerVisible"]
    readonly property var harmonicRoles: ["markerUuid", "itemId", "markerName", "markerNameCustomized",
        "frequency", "harmonicCount", "lineWidth", "colorValue", "snapToMaximum", "labelVisible", "markerVisible"]

    function markerRows(model, roles) {
        const rows = []
        if (!model)
            return rows
        for (let i = 0; i < model.count; ++i) {
            const row = model.get(i)
            const copy = {}
            for (const name of roles) {
                const value = row[name]
                if (value !== undefined && value !== null && typeof value !== "object")
                    copy[name] = value
            }
            if (roles === harmonicRoles)
                copy.harmonicOrders = markerOrders(row)
            rows.push(copy)
        }
        return rows
    }

    function markerOrders(row) {
        return HarmonicOrders.orders(row.harmonicOrders, row.harmonicCount)
    }

    function selectMarker(type, index) {
        answers.log("selectMarker", [type, index])
        selectedBandIndex = type === "band" ? index : -1
        selectedHarmonicIndex = type === "harmonic" ? index : -1
        markerSelected(type, index)
    }

    // Publishes {tools, bands, harmonics} of the active key to the store.
    function saveCurrentMarkers() {
        answers.log("saveCurrentMarkers", [])
        const key = activeMarkerRecordKey()
        if (!bandModel || !harmonicModel || key.length === 0)
            return
        if (markerStore && typeof markerStore.setMarkerState === "function")
            markerStore.setMarkerState("spectrum", key, { tools: {}, bands: markerRows(bandModel, bandRoles),
                                                          harmonics: markerRows(harmonicModel, harmonicRoles) })
    }

    // Read in bindings, so it answers without logging (a log entry would
    // change what the binding read).
    function harmonicPeakFrequency(baseFrequency, order) {
        return answers.replyOf("harmonicPeakFrequency", [baseFrequency, order])
    }

    function updateHarmonicFrequency(index, frequency, snapToPeak, persistChanges) {
        answers.log("updateHarmonicFrequency", [index, frequency, snapToPeak, persistChanges])
        if (!hasMarkerRow(harmonicModel, index) || !isFinite(frequency))
            return false
        harmonicModel.setProperty(index, "frequency", frequency)
        selectedHarmonicIndex = index
        selectedBandIndex = -1
        if (persistChanges !== false) {
            saveCurrentMarkers()
            markersUpdated()
        }
        return true
    }

    function addNextHarmonic(index) {
        answers.log("addNextHarmonic", [index])
        if (!hasMarkerRow(harmonicModel, index))
            return false
        const orders = markerOrders(harmonicModel.get(index))
        if (orders.length >= HarmonicOrders.maximumOrder)
            return false
        orders.push(HarmonicOrders.nextOrder(orders))
        orders.sort((a, b) => a - b)
        harmonicModel.setProperty(index, "harmonicOrders", HarmonicOrders.entries(orders))
        harmonicModel.setProperty(index, "harmonicCount", orders.length)
        selectMarker("harmonic", index)
        saveCurrentMarkers()
        markersUpdated()
        return true
    }

    function removeHarmonicOrder(index, order) {
        answers.log("removeHarmonicOrder", [index, order])
        if (!hasMarkerRow(harmonicModel, index))
            return false
        const orders = markerOrders(harmonicModel.get(index))
        const at = orders.indexOf(order)
        if (at < 0)
            return false
        orders.splice(at, 1)
        harmonicModel.setProperty(index, "harmonicOrders", HarmonicOrders.entries(orders))
        harmonicModel.setProperty(index, "harmonicCount", orders.length)
        selectMarker("harmonic", index)
        saveCurrentMarkers()
        markersUpdated()
        return true
    }

    function addHarmonicModulation(index, harmonicOrder) {
        return answers.now("addHarmonicModulation", [index, harmonicOrder])
    }

    function removeHarmonic(index) {
        answers.log("removeHarmonic", [index])
        if (!hasMarkerRow(harmonicModel, index))
            return
        harmonicModel.remove(index)
        selectedHarmonicIndex = -1
        saveCurrentMarkers()
        markersUpdated()
    }

    function removeBand(index) {
        answers.log("removeBand", [index])
        if (!hasMarkerRow(bandModel, index))
            return
        bandModel.remove(index)
        selectedBandIndex = -1
        saveCurrentMarkers()
        markersUpdated()
    }

    // ---- harmonic table members

    function plotHarmonicSources() {
        return plotSources
    }

    function spectrumLabel(key) {
        for (const entry of comparisonSpectra) {
            if (entry && entry.key === key && entry.label)
                return entry.label
        }
        for (const source of plotSources) {
            if (source.key === key)
                return source.label
        }
        return "Спектр"
    }

    // The comparison entry of the active marker spectrum when that is not
    // the current record's.
    function activeMarkerComparison() {
        const key = activeMarkerSpectrumKey
        if (key.length === 0 || key === currentRecordKey)
            return null
        for (const entry of comparisonSpectra) {
            if (entry && entry.key === key)
                return entry
        }
        return null
    }

    function activateMarkerSpectrum(key) {
        answers.log("activateMarkerSpectrum", [key])
        const wanted = key === undefined || key === null || String(key).length === 0 ? currentRecordKey : String(key)
        if (wanted.length === 0)
            return false
        const known = wanted === currentRecordKey || comparisonSpectra.some(entry => entry && entry.key === wanted)
        if (!known)
            return false
        if (wanted === activeMarkerRecordKey())
            return true
        switchingMarkerSpectrum = true
        try {
            saveCurrentMarkers()
            activeMarkerSpectrumKey = wanted
        } finally {
            switchingMarkerSpectrum = false
        }
        statusMessage = "Активный спектр для маркеров: " + spectrumLabel(wanted)
        return true
    }

    function spectrumHarmonicsForKey(key) {
        if (String(key) === activeMarkerRecordKey() && harmonicModel) {
            const rows = []
            for (let i = 0; i < harmonicModel.count; ++i)
                rows.push(harmonicModel.get(i))
            return rows
        }
        const stored = storedHarmonics[String(key)]
        return Array.isArray(stored) ? stored : []
    }

    function setSpectrumHarmonicVisible(key, index, visible) {
        answers.log("setSpectrumHarmonicVisible", [key, index, visible])
        if (index < 0)
            return false
        if (String(key) === activeMarkerRecordKey()) {
            if (!hasMarkerRow(harmonicModel, index) || (harmonicModel.get(index).markerVisible !== false) === visible)
                return false
            harmonicModel.setProperty(index, "markerVisible", visible)
            saveCurrentMarkers()
        } else {
            const stored = storedHarmonics[String(key)]
            if (!Array.isArray(stored) || index >= stored.length || (stored[index].markerVisible !== false) === visible)
                return false
            const copy = Object.assign({}, storedHarmonics)
            copy[String(key)] = stored.map((marker, i) => i === index ? Object.assign({}, marker, { markerVisible: visible })
                                                                       : marker)
            storedHarmonics = copy
        }
        markersUpdated()
        return true
    }

    function setSpectrumToolGroupVisible(key, visible, includeBaseAndPeaks) {
        answers.log("setSpectrumToolGroupVisible", [key, visible, includeBaseAndPeaks])
        let changed = false
        if (String(key) === activeMarkerRecordKey() && harmonicModel) {
            for (let i = 0; i < harmonicModel.count; ++i) {
                if ((harmonicModel.get(i).markerVisible !== false) !== visible) {
                    harmonicModel.setProperty(i, "markerVisible", visible)
                    changed = true
                }
            }
        } else {
            const stored = storedHarmonics[String(key)]
            if (Array.isArray(stored)) {
                const copy = Object.assign({}, storedHarmonics)
                copy[String(key)] = stored.map(marker => Object.assign({}, marker, { markerVisible: visible }))
                storedHarmonics = copy
                changed = true
            }
        }
        if (includeBaseAndPeaks === true && withTools(key, { baseVisible: visible, peaksVisible: visible }))
            changed = true
        if (changed)
            markersUpdated()
        return changed
    }

    // Replaces the tool state of a key by a copy with the fields; false
    // without a state or when nothing changes.
    function withTools(key, fields) {
        const k = String(key)
        const current = Object.prototype.hasOwnProperty.call(spectrumTools, k) ? spectrumTools[k] : null
        if (current === null || Object.keys(fields).every(name => current[name] === fields[name]))
            return false
        const copy = Object.assign({}, spectrumTools)
        copy[k] = Object.assign({}, current, fields)
        spectrumTools = copy
        return true
    }

    function setSpectrumToolVisible(key, tool, visible) {
        answers.log("setSpectrumToolVisible", [key, tool, visible])
        if (tool !== "base" && tool !== "peaks")
            return false
        return withTools(key, tool === "base" ? { baseVisible: visible === true } : { peaksVisible: visible === true })
    }

    // Makes the spectrum the active one, then restores its harmonics.
    function restoreSpectrumCalculatedHarmonics(key) {
        answers.log("restoreSpectrumCalculatedHarmonics", [key])
        if (activateMarkerSpectrum(key))
            restoreCalculatedHarmonics()
    }

    function hasHarmonicAtMaximum() {
        return answers.now("hasHarmonicAtMaximum", [])
    }

    // Logged with the arguments given: the panel's button passes none.
    function addHarmonic(requestedFrequency, snapToMaximum) {
        return answers.now("addHarmonic", Array.prototype.slice.call(arguments))
    }

    function restoreCalculatedHarmonics() {
        return answers.now("restoreCalculatedHarmonics", [])
    }

    // ---- band cards

    // Read in bindings, so it answers without logging; a test scripts it as
    // a function of (left, right, valueType).
    function bandSeriesMetrics(left, right, valueType) {
        // Not copied: a copy through JSON would turn NaN into null.
        const scripted = Object.prototype.hasOwnProperty.call(answers.replies, "bandSeriesMetrics")
                         ? answers.replies.bandSeriesMetrics : []
        return typeof scripted === "function" ? scripted(left, right, valueType) : scripted
    }

    function updateBand(index, left, right) {
        answers.log("updateBand", [index, left, right])
        if (!hasMarkerRow(bandModel, index))
            return
        bandModel.setProperty(index, "leftFrequency", Math.min(left, right))
        bandModel.setProperty(index, "rightFrequency", Math.max(left, right))
        selectedBandIndex = index
        selectedHarmonicIndex = -1
        saveCurrentMarkers()
        markersUpdated()
    }

    // ---- markers panel

    function clearMarkers(markerType) {
        answers.log("clearMarkers", [markerType])
        const kind = markerType ? markerType : markerCreationMode
        const model = kind === "band" ? bandModel : harmonicModel
        if (!model || model.count === 0)
            return
        model.clear()
        if (kind === "band")
            selectedBandIndex = -1
        else
            selectedHarmonicIndex = -1
        saveCurrentMarkers()
        markersUpdated()
    }

    // ---- spectrum legend

    // Read in bindings, so it answers without logging.
    function spectrumToolOptions(key) {
        if (!Object.prototype.hasOwnProperty.call(answers.replies, "spectrumToolOptions")
                && Object.prototype.hasOwnProperty.call(spectrumTools, String(key)))
            return spectrumTools[String(key)]
        const scripted = Object.prototype.hasOwnProperty.call(answers.replies, "spectrumToolOptions")
                         ? answers.replies.spectrumToolOptions : { canRestore: false }
        return typeof scripted === "function" ? scripted(key) : scripted
    }

    function comparisonIndexByKey(key) {
        return comparisonSpectra.findIndex(entry => entry && String(entry.key) === String(key))
    }

    // The entries are replaced by copies, as the controller does, so that
    // bindings over `comparisonSpectra` re-evaluate.
    function withEntry(index, fields) {
        if (index < 0 || index >= comparisonSpectra.length)
            return false
        comparisonSpectra = comparisonSpectra.map((entry, i) => i === index ? Object.assign({}, entry, fields) : entry)
        return true
    }

    function setPrimarySpectrumVisible(visible) {
        answers.log("setPrimarySpectrumVisible", [visible])
        primarySpectrumVisible = visible === true
    }

    function setComparisonSpectrumVisible(index, visible) {
        answers.log("setComparisonSpectrumVisible", [index, visible])
        withEntry(index, { visible: visible === true })
    }

    function setAllSpectraVisible(visible) {
        answers.log("setAllSpectraVisible", [visible])
        primarySpectrumVisible = visible === true
        comparisonSpectra = comparisonSpectra.map(entry => Object.assign({}, entry, { visible: visible === true }))
    }

    function setComparisonSpectrumColor(index, value) {
        answers.log("setComparisonSpectrumColor", [index, value])
        withEntry(index, { color: String(value) })
    }

    function removeComparisonSpectrum(index) {
        answers.log("removeComparisonSpectrum", [index])
        if (index < 0 || index >= comparisonSpectra.length)
            return
        const key = String(comparisonSpectra[index].key)
        comparisonSpectra = comparisonSpectra.filter((entry, i) => i !== index)
        comparisonOrder = comparisonOrder.filter(item => String(item) !== key)
    }

    function clearComparisonSpectra(updateStatus) {
        answers.log("clearComparisonSpectra", [updateStatus])
        comparisonSpectra = []
        comparisonOrder = []
    }

    // ---- readings of the visible spectra

    // The scripted reply of a member read in bindings: a value or a function
    // of the arguments, not copied (a copy through JSON would turn NaN into
    // null); undefined when the test scripts none.
    function scriptedReply(name, args) {
        if (!Object.prototype.hasOwnProperty.call(answers.replies, name))
            return undefined
        const scripted = answers.replies[name]
        return typeof scripted === "function" ? scripted.apply(null, args) : scripted
    }

    // The controller's rule: the primary spectrum while shown and with
    // points, then every comparison spectrum that is not hidden, not
    // detached, not the current record and has points.
    function visibleSpectrumSeries() {
        const series = []
        if (primarySpectrumVisible && spectrumPoints.length > 0)
            series.push({ key: currentRecordKey, label: recordDisplayLabel(selectedRecord), points: spectrumPoints,
                          color: primarySpectrumColor, primary: true })
        for (const entry of comparisonSpectra) {
            if (!entry || entry.visible === false || entry.detached === true)
                continue
            const points = Array.isArray(entry.points) ? entry.points : []
            if (String(entry.key) === currentRecordKey || points.length === 0)
                continue
            series.push({ key: entry.key, label: entry.label, points: points, color: entry.color, primary: false })
        }
        return series
    }

    function visibleSpectrumRange() {
        let minimum = NaN
        let maximum = NaN
        for (const series of visibleSpectrumSeries()) {
            for (const point of series.points) {
                if (!(point.x >= minimum))
                    minimum = point.x
                if (!(point.x <= maximum))
                    maximum = point.x
            }
        }
        return { minimum: minimum, maximum: maximum }
    }

    // The point nearest to the frequency inside the spectrum's own range.
    function nearestReading(points, frequency) {
        if (!isFinite(frequency) || points.length === 0 || frequency < points[0].x
                || frequency > points[points.length - 1].x)
            return { x: NaN, y: NaN }
        let best = points[0]
        for (const point of points) {
            if (Math.abs(point.x - frequency) < Math.abs(best.x - frequency))
                best = point
        }
        return { x: best.x, y: best.y }
    }

    function spectrumSeriesMetricsForFrequencies(frequencies) {
        readingCalls.batches.push(frequencies)
        const scripted = scriptedReply("spectrumSeriesMetricsForFrequencies", [frequencies])
        if (scripted !== undefined)
            return scripted
        const series = visibleSpectrumSeries()
        const list = []
        for (const frequency of frequencies) {
            list.push(series.map((item, i) => {
                const reading = nearestReading(item.points, Number(frequency))
                return { key: item.key !== undefined ? String(item.key) : i,
                         label: item.label ? item.label : "График " + (i + 1),
                         color: item.color ? item.color : primarySpectrumColor ? primarySpectrumColor : "#3b82f6",
                         x: reading.x, y: reading.y, primary: item.primary }
            }))
        }
        return list
    }

    function spectrumSeriesMetrics(frequency) {
        readingCalls.singles.push(frequency)
        const scripted = scriptedReply("spectrumSeriesMetrics", [frequency])
        if (scripted !== undefined)
            return scripted
        const list = spectrumSeriesMetricsForFrequencies([frequency])
        return list.length > 0 ? list[0] : []
    }

    function spectrumCursorMetrics(frequency) {
        const scripted = scriptedReply("spectrumCursorMetrics", [frequency])
        return scripted !== undefined ? scripted : { frequency: frequency, amplitude: NaN, rms: NaN,
                                                     windowLeft: NaN, windowRight: NaN, seriesLabel: "" }
    }

    // ---- modulation editing: logged, answered by the scripted reply

    function updateHarmonicModulation(index, modulationIndex, propertyName, value) {
        return answers.now("updateHarmonicModulation", [index, modulationIndex, propertyName, value])
    }

    function removeHarmonicModulation(index, modulationIndex) {
        return answers.now("removeHarmonicModulation", [index, modulationIndex])
    }
}
