import QtQml
import "../utils/HarmonicOrders.js" as HarmonicOrders
import "../utils/IdUtils.js" as IdUtils
import "../utils/ProfilerStage.js" as ProfilerStage
import "../utils/StateMaps.js" as StateMaps

// Moves markers between the list models of the edited spectrum and the
// analysis controller's marker-state map (record key to {tools, bands,
// harmonics}): the storage key of a record, saving and restoring the edited
// spectrum, states of other records, marker batches with a one-step undo, the
// visibility of harmonic markers and spectrum tools, and calculated markers.
//
// The map is never changed in place outside a batch: a change assigns a copy
// in which only the changed keys hold new state objects, so the analysis
// controller publishes exactly those. GUI thread only; refusals answer false.
QtObject {
    id: persistence

    // The owning analysis controller.
    required property var analysis

    // The models changed since they were last copied into the map.
    property bool liveMarkersDirty: true
    // The state object last written from the models for the edited spectrum.
    property var liveSnapshot: null
    readonly property var liveHarmonicModel: isObject(analysis) && isObject(analysis.harmonicModel)
                                             ? analysis.harmonicModel : null
    readonly property var liveBandModel: isObject(analysis) && isObject(analysis.bandModel) ? analysis.bandModel
                                                                                            : null

    // The store path of the project whose map the undo snapshot belongs to.
    property string undoProjectPath: ""

    readonly property string undoneText: "Последнее применение маркеров отменено"
    readonly property string calculatedRestoredText: "Расчётные маркеры восстановлены из результата"
    readonly property string skippedText: "Маркеры не применены к записям, изменённым во время применения: "

    readonly property var uuidFields: ["recordUuid", "recordUUID", "uuid", "_id"]
    readonly property var pointFields: ["pointUUID", "pointUuid", "pointId", "pointName", "nodeName"]
    readonly property var resultFields: ["resultID", "resultId", "id"]
    readonly property var timeFields: ["recordTime", "recordDate", "calcDate", "time", "timestamp", "date"]
    readonly property var fileFields: ["recordFileName", "fileName", "filename", "recordName"]
    readonly property var optionFileFields: ["recordFileName", "fileName", "filename", "recordPath", "filePath"]
    readonly property var toolNames: ["", "all", "base", "peaks"]

    onLiveHarmonicModelChanged: liveMarkersDirty = true
    onLiveBandModelChanged: liveMarkersDirty = true

    readonly property Connections harmonicModelWatch: Connections {
        target: persistence.liveHarmonicModel
        ignoreUnknownSignals: true
        function onCountChanged() { persistence.liveMarkersDirty = true }
        function onDataChanged() { persistence.liveMarkersDirty = true }
        function onRowsMoved() { persistence.liveMarkersDirty = true }
        function onModelReset() { persistence.liveMarkersDirty = true }
    }

    readonly property Connections bandModelWatch: Connections {
        target: persistence.liveBandModel
        ignoreUnknownSignals: true
        function onCountChanged() { persistence.liveMarkersDirty = true }
        function onDataChanged() { persistence.liveMarkersDirty = true }
        function onRowsMoved() { persistence.liveMarkersDirty = true }
        function onModelReset() { persistence.liveMarkersDirty = true }
    }

    // ---- helpers ----

    function isObject(value) {
        return value !== null && typeof value === "object"
    }

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function call(target, name, args, fallback) {
        if (!isObject(target) || typeof target[name] !== "function")
            return fallback
        return target[name].apply(target, args)
    }

    function profiler() {
        return typeof kvrdProfiler !== "undefined" ? kvrdProfiler : null // qmllint disable unqualified
    }

    // The items of an array or a list model; [] for anything else (an
    // array-like object from a file is not trusted with its length).
    function itemsOf(value) {
        if (Array.isArray(value))
            return value.slice()
        if (!isObject(value) || typeof value.get !== "function")
            return []
        var result = []
        var count = Number(value.count)
        for (var i = 0; isFinite(count) && i < count; ++i)
            result.push(value.get(i))
        return result
    }

    function states() {
        return isObject(analysis) && isObject(analysis.analysisByRecord) ? analysis.analysisByRecord
                                                                        : StateMaps.create() // qmllint disable type
    }

    function assignStates(map) {
        analysis.analysisByRecord = map
    }

    function markersUpdated() {
        call(analysis, "markersUpdated", [], undefined)
    }

    function setStatus(text) {
        if (isObject(analysis))
            analysis.statusMessage = text
    }

    function activeMarkerRecord() {
        var record = call(analysis, "activeMarkerRecord", [], null)
        if (record === null && isObject(analysis) && typeof analysis.activeMarkerRecord !== "function")
            record = analysis.selectedRecord
        return isObject(record) ? record : null
    }

    // ---- storage keys ----

    function activeMarkerRecordKey() {
        if (isObject(analysis) && typeof analysis.activeMarkerRecordKey === "function")
            return textOf(analysis.activeMarkerRecordKey())
        return isObject(analysis) ? textOf(analysis.currentRecordKey) : ""
    }

    function firstNonEmpty(object, keys) {
        if (!isObject(object) || !Array.isArray(keys))
            return ""
        for (var i = 0; i < keys.length; ++i) {
            var value = object[keys[i]]
            if (value !== undefined && value !== null && String(value) !== "")
                return String(value)
        }
        return ""
    }

    function recordKey(record) {
        if (!isObject(record))
            return ""
        var own = textOf(record.markerStorageKey)
        if (own !== "")
            return own
        var raw = isObject(record.rawResult) && record.rawResult !== record ? record.rawResult : null
        var uuid = firstNonEmpty(record, uuidFields)
        if (uuid === "")
            uuid = firstNonEmpty(raw, uuidFields)
        if (uuid !== "")
            return "record\u001f" + uuid
        var key = firstNonEmpty(record, ["key"])
        if (key !== "")
            return "key\u001f" + key
        var part = fields => {
            var value = firstNonEmpty(record, fields)
            return value !== "" ? value : firstNonEmpty(raw, fields)
        }
        var file = part(fileFields)
        if (file === "" && raw !== null)
            file = firstNonEmpty(raw.recordOptions, optionFileFields)
        return ["fallback", part(pointFields), part(resultFields), part(timeFields), file].join("\u001f")
    }

    // ---- copies ----

    // The fields of a marker or a nested entry; a list model row also shows
    // its object name and, as functions, its signals and hidden members,
    // which are no fields.
    function plainCopy(source) {
        var result = {}
        var names = Object.keys(source)
        for (var i = 0; i < names.length; ++i) {
            var value = source[names[i]]
            if (names[i] !== "objectName" && typeof value !== "function")
                result[names[i]] = value
        }
        if (result.colorValue !== undefined && result.colorValue !== null)
            result.colorValue = String(result.colorValue)
        return result
    }

    function copyMarker(source) {
        if (!isObject(source))
            return {}
        var result = plainCopy(source)
        if (result.modulations !== undefined)
            result.modulations = itemsOf(source.modulations).map(item => isObject(item) ? plainCopy(item) : item)
        if (result.harmonicOrders !== undefined)
            result.harmonicOrders = itemsOf(source.harmonicOrders).map(item => isObject(item) ? plainCopy(item)
                                                                                              : item)
        return result
    }

    function copyMarkerArray(source) {
        return itemsOf(source).map(copyMarker)
    }

    function modelToArray(model) {
        return isObject(model) ? copyMarkerArray(model) : []
    }

    function copyStateMap(sourceStates) {
        return StateMaps.copy(sourceStates) // qmllint disable type
    }

    function toolsOf(state) {
        return isObject(state) && isObject(state.tools) && !Array.isArray(state.tools)
               ? Object.assign({}, state.tools) : {}
    }

    function cloneAnalysisStates(sourceStates) {
        var result = StateMaps.create() // qmllint disable type
        var keys = StateMaps.keys(sourceStates) // qmllint disable type
        for (var i = 0; i < keys.length; ++i) {
            var state = sourceStates[keys[i]]
            if (!isObject(state)) {
                result[keys[i]] = state
                continue
            }
            var copy = Object.assign({}, state)
            copy.tools = toolsOf(state)
            copy.bands = copyMarkerArray(state.bands)
            copy.harmonics = copyMarkerArray(state.harmonics)
            result[keys[i]] = copy
        }
        return result
    }

    // ---- states of keys ----

    function markerStateForRecordKey(recordKey) {
        var state = StateMaps.objectAt(states(), textOf(recordKey)) // qmllint disable type
        return {
            tools: toolsOf(state),
            bands: state !== null ? copyMarkerArray(state.bands) : [],
            harmonics: state !== null ? copyMarkerArray(state.harmonics) : []
        }
    }

    function replaceMarkerStateForRecordKey(recordKey, state) {
        var key = textOf(recordKey)
        if (key === "")
            return false
        var map = states()
        var given = isObject(state) ? state : ({})
        var tools = isObject(given.tools) ? toolsOf(given) : toolsOf(StateMaps.objectAt(map, key)) // qmllint disable type
        assignStates(StateMaps.withEntry(map, key, { // qmllint disable type
            tools: tools,
            bands: copyMarkerArray(given.bands),
            harmonics: copyMarkerArray(given.harmonics)
        }))
        if (key === activeMarkerRecordKey())
            restoreCurrentMarkers()
        else
            markersUpdated()
        return true
    }

    // ---- the edited spectrum ----

    function saveCurrentMarkers() {
        ProfilerStage.measure(profiler(), "models.markers.save", () => saveMeasured()) // qmllint disable type
    }

    function saveMeasured() {
        var bands = liveBandModel
        var harmonics = liveHarmonicModel
        var key = activeMarkerRecordKey()
        if ((bands === null && harmonics === null) || key === "")
            return
        var map = states()
        var state = {
            tools: toolsOf(StateMaps.objectAt(map, key)), // qmllint disable type
            bands: modelToArray(bands),
            harmonics: modelToArray(harmonics)
        }
        assignStates(StateMaps.withEntry(map, key, state)) // qmllint disable type
        liveSnapshot = state
        liveMarkersDirty = false
    }

    function restoreCurrentMarkers(importCalculated) {
        ProfilerStage.measure(profiler(), "models.markers.restore", // qmllint disable type
                              () => restoreMeasured(importCalculated))
    }

    // A stored value as a model role: texts, numbers and flags as they are;
    // anything else is left out so that the model's defaults apply.
    function isRoleValue(value) {
        var type = typeof value
        return type === "string" || type === "boolean" || (type === "number" && !isNaN(value))
    }

    function rowOf(entry) {
        var row = {}
        var names = isObject(entry) ? Object.keys(entry) : []
        for (var i = 0; i < names.length; ++i) {
            if (isRoleValue(entry[names[i]]))
                row[names[i]] = entry[names[i]]
        }
        return row
    }

    function modulationRows(value) {
        return itemsOf(value).filter(isObject).map(rowOf)
    }

    function restoreMeasured(importCalculated) {
        var bands = liveBandModel
        var harmonics = liveHarmonicModel
        if (bands !== null)
            bands.clear()
        if (harmonics !== null)
            harmonics.clear()
        if (isObject(analysis)) {
            analysis.selectedBandIndex = -1
            analysis.selectedHarmonicIndex = -1
        }
        var key = activeMarkerRecordKey()
        var map = states()
        var state = StateMaps.objectAt(map, key) // qmllint disable type
        if (state === null && key !== "" && harmonics !== null && importCalculated !== false) {
            var record = activeMarkerRecord()
            var legacy = record !== null ? textOf(record.legacyMarkerStorageKey) : ""
            var legacyState = legacy !== "" ? StateMaps.objectAt(map, legacy) : null // qmllint disable type
            if (legacyState !== null) {
                state = {
                    tools: toolsOf(legacyState),
                    bands: copyMarkerArray(legacyState.bands),
                    harmonics: copyMarkerArray(legacyState.harmonics)
                }
            } else {
                var calculated = calculatedMarkers(record)
                if (calculated.length > 0)
                    state = { bands: [], harmonics: calculated }
            }
            if (state !== null)
                assignStates(StateMaps.withEntry(map, key, state)) // qmllint disable type
        }
        if (state === null) {
            markersUpdated()
            return
        }
        if (bands !== null) {
            var bandEntries = itemsOf(state.bands)
            for (var b = 0; b < bandEntries.length; ++b) {
                if (!isObject(bandEntries[b]))
                    continue
                var band = rowOf(bandEntries[b])
                var valueType = textOf(band.valueType)
                band.valueType = valueType === "peak" || valueType === "power density" ? valueType : "rms"
                if (textOf(band.markerName).trim() === "")
                    band.markerName = "B" + (band.itemId !== undefined ? band.itemId : bands.count + 1)
                bands.append(band)
            }
            bands.renumber()
        }
        if (harmonics !== null) {
            var harmonicEntries = itemsOf(state.harmonics)
            for (var h = 0; h < harmonicEntries.length; ++h) {
                var entry = harmonicEntries[h]
                if (!isObject(entry))
                    continue
                var row = rowOf(entry)
                // A list of any other type counts as missing: the count gives the orders.
                var storedOrders = Array.isArray(entry.harmonicOrders) ? entry.harmonicOrders : undefined
                var orders = HarmonicOrders.orders(storedOrders, row.harmonicCount) // qmllint disable type
                row.harmonicOrders = HarmonicOrders.entries(orders) // qmllint disable type
                row.harmonicCount = orders.length
                row.modulations = modulationRows(entry.modulations)
                if (textOf(row.markerName).trim() === "")
                    row.markerName = "H" + (row.itemId !== undefined ? row.itemId : harmonics.count + 1)
                harmonics.append(row)
            }
            harmonics.renumber()
        }
        markersUpdated()
    }

    // ---- bulk changes ----

    function batchActive() {
        return isObject(analysis) && analysis.markerBatchActive === true
    }

    function markerWorkingStates() {
        if (batchActive())
            return analysis.markerBatchStates
        return StateMaps.copy(states()) // qmllint disable type
    }

    function publishMarkerStates(states, currentRecordUpdated) {
        ProfilerStage.measure(profiler(), "models.markers.publish", // qmllint disable type
                              () => publishMeasured(states, currentRecordUpdated))
    }

    function publishMeasured(map, currentRecordUpdated) {
        if (batchActive()) {
            analysis.markerBatchDirty = true
            if (currentRecordUpdated === true)
                analysis.markerBatchCurrentRecordUpdated = true
            return
        }
        if (!isObject(map))
            return
        assignStates(Object.getPrototypeOf(map) === null ? map : StateMaps.copy(map)) // qmllint disable type
        if (currentRecordUpdated === true)
            restoreCurrentMarkers()
        else
            markersUpdated()
    }

    function closeBatch() {
        analysis.markerBatchActive = false
        analysis.markerBatchStates = StateMaps.create() // qmllint disable type
        analysis.markerBatchOriginalStates = StateMaps.create() // qmllint disable type
        analysis.markerBatchDirty = false
        analysis.markerBatchCurrentRecordUpdated = false
    }

    function storePath() {
        return isObject(analysis) ? textOf(analysis.markerStoreProjectPath) : ""
    }

    function beginMarkerBatch() {
        if (!isObject(analysis) || batchActive())
            return false
        saveCurrentMarkers()
        var original = states()
        analysis.markerBatchOriginalStates = original
        analysis.markerBatchStates = StateMaps.copy(original) // qmllint disable type
        analysis.markerBatchDirty = false
        analysis.markerBatchCurrentRecordUpdated = false
        analysis.markerBatchActive = true
        return true
    }

    // Nobody changed an entry since the batch began: it is the object the
    // batch started from, or a copy with the same content (a save of
    // unchanged models).
    function untouched(current, original) {
        if (current === original)
            return true
        if (current === undefined || original === undefined)
            return false
        return StateMaps.sameJson(current, original) // qmllint disable type
    }

    // Stores the entries the batch changed onto the current map. An entry
    // edited elsewhere while the batch was open keeps that edit; the batch's
    // change for it is skipped and counted in the status line.
    function commitMarkerBatch() {
        if (!batchActive())
            return false
        var batch = analysis.markerBatchStates
        var original = analysis.markerBatchOriginalStates
        var dirty = analysis.markerBatchDirty === true
        closeBatch()
        if (!dirty)
            return true
        var current = states()
        var next = StateMaps.copy(current) // qmllint disable type
        var undo = StateMaps.create() // qmllint disable type
        var applied = 0
        var skipped = 0
        var activeKey = activeMarkerRecordKey()
        var activeChanged = false
        var keys = StateMaps.keys(batch) // qmllint disable type
        for (var i = 0; i < keys.length; ++i) {
            var key = keys[i]
            var before = StateMaps.get(original, key) // qmllint disable type
            var after = batch[key]
            if (after === before)
                continue
            if (!untouched(StateMaps.get(current, key), before)) { // qmllint disable type
                ++skipped
                continue
            }
            next[key] = after
            undo[key] = { before: before === undefined ? null : before, after: after }
            ++applied
            if (key === activeKey)
                activeChanged = true
        }
        if (skipped > 0)
            setStatus(skippedText + skipped)
        if (applied === 0)
            return true
        analysis.lastMarkerApplicationSnapshot = undo
        analysis.canUndoLastMarkerApplication = true
        undoProjectPath = storePath()
        assignStates(next)
        if (activeChanged)
            restoreCurrentMarkers()
        else
            markersUpdated()
        return true
    }

    function rollbackMarkerBatch() {
        if (!batchActive())
            return false
        closeBatch()
        return true
    }

    function discardUndo() {
        analysis.lastMarkerApplicationSnapshot = StateMaps.create() // qmllint disable type
        analysis.canUndoLastMarkerApplication = false
        undoProjectPath = ""
    }

    // Reverts the entries of the last committed batch that are still the
    // objects the commit stored; entries edited since keep their edits. A key
    // that had no entry before the batch loses it, which the store receives
    // as empty lists. Refused once another project's map is loaded.
    function undoLastMarkerApplication() {
        if (!isObject(analysis) || batchActive() || analysis.canUndoLastMarkerApplication !== true)
            return false
        if (undoProjectPath !== storePath()) {
            discardUndo()
            return false
        }
        var snapshot = analysis.lastMarkerApplicationSnapshot
        var current = states()
        var next = StateMaps.copy(current) // qmllint disable type
        var keys = StateMaps.keys(snapshot) // qmllint disable type
        for (var i = 0; i < keys.length; ++i) {
            var change = snapshot[keys[i]]
            if (!isObject(change) || StateMaps.get(current, keys[i]) !== change.after) // qmllint disable type
                continue
            if (change.before === null)
                delete next[keys[i]]
            else
                next[keys[i]] = change.before
        }
        discardUndo()
        assignStates(next)
        restoreCurrentMarkers()
        setStatus(undoneText)
        return true
    }

    // ---- visibility ----

    function isInteger(value) {
        return typeof value === "number" && isFinite(value) && value === Math.floor(value)
    }

    function markerShown(marker) {
        return !isObject(marker) || marker.markerVisible !== false
    }

    function toolOptions(key) {
        var options = call(analysis, "spectrumToolOptions", [key], null)
        return isObject(options) ? options : ({})
    }

    // The stored lists of the edited spectrum when they are the models' last
    // copy, else copies of the models.
    function liveLists(stored) {
        var reuse = !liveMarkersDirty && stored !== null && stored === liveSnapshot
        return {
            harmonics: reuse ? itemsOf(stored.harmonics) : modelToArray(liveHarmonicModel),
            bands: reuse ? itemsOf(stored.bands) : modelToArray(liveBandModel)
        }
    }

    function withVisibility(marker, shown) {
        var copy = copyMarker(marker)
        copy.markerVisible = shown
        return copy
    }

    function setHarmonicVisibility(index, visible, includeBaseAndPeaks) {
        return ProfilerStage.measure(profiler(), "visibility.harmonics", // qmllint disable type
                                     () => harmonicVisibilityMeasured(index, visible, includeBaseAndPeaks), true)
    }

    function harmonicVisibilityMeasured(index, visible, includeBaseAndPeaks) {
        var key = activeMarkerRecordKey()
        var model = liveHarmonicModel
        if (key === "" || model === null || !isInteger(index) || index < -1 || index >= model.count)
            return false
        var shown = !!visible
        var rows = []
        for (var i = index === -1 ? 0 : index; i < (index === -1 ? model.count : index + 1); ++i) {
            if (markerShown(model.get(i)) !== shown)
                rows.push(i)
        }
        var options = toolOptions(key)
        var tools = includeBaseAndPeaks === true
                    && (!!options.baseVisible !== shown || !!options.peaksVisible !== shown)
        if (rows.length === 0 && !tools)
            return false
        var map = states()
        var stored = StateMaps.objectAt(map, key) // qmllint disable type
        var lists = liveLists(stored)
        for (var r = 0; r < rows.length; ++r) {
            lists.harmonics[rows[r]] = withVisibility(lists.harmonics[rows[r]], shown)
            model.setProperty(rows[r], "markerVisible", shown)
        }
        var toolState = toolsOf(stored)
        if (includeBaseAndPeaks === true) {
            toolState.base = shown
            toolState.peaks = shown
        }
        var state = { tools: toolState, bands: lists.bands, harmonics: lists.harmonics }
        assignStates(StateMaps.withEntry(map, key, state)) // qmllint disable type
        liveSnapshot = state
        liveMarkersDirty = false
        markersUpdated()
        return true
    }

    function setSpectrumVisibility(recordKey, index, visible, tool) {
        var stage = index === -2 ? "visibility.tools" : "visibility.harmonics"
        return ProfilerStage.measure(profiler(), stage, // qmllint disable type
                                     () => spectrumVisibilityMeasured(recordKey, index, visible, tool), true)
    }

    function spectrumVisibilityMeasured(recordKey, index, visible, tool) {
        var key = textOf(recordKey)
        var name = textOf(tool)
        if (key === "" || !isInteger(index) || index < -2 || toolNames.indexOf(name) < 0
                || (index === -2 && name !== "base" && name !== "peaks"))
            return false
        var record = call(analysis, "spectrumRecordForKey", [key], null)
        if (!isObject(record))
            return false
        var active = key === activeMarkerRecordKey()
        if (active && index >= -1)
            return setHarmonicVisibility(index, visible, name === "all")
        var state = call(analysis, "spectrumStateForKey", [key, record], null)
        if (!isObject(state))
            state = null
        var markers = state !== null ? itemsOf(state.harmonics) : itemsOf(record.calculatedHarmonics)
        if (index >= markers.length)
            return false
        var shown = !!visible
        var rows = []
        if (index >= -1) {
            for (var i = index === -1 ? 0 : index; i < (index === -1 ? markers.length : index + 1); ++i) {
                if (markerShown(markers[i]) !== shown)
                    rows.push(i)
            }
        }
        var options = toolOptions(key)
        var base = name === "base" || name === "all"
        var peaks = name === "peaks" || name === "all"
        var tools = (base && !!options.baseVisible !== shown) || (peaks && !!options.peaksVisible !== shown)
        if (rows.length === 0 && !tools)
            return false
        var map = states()
        var stateLists = () => ({
            harmonics: state !== null ? itemsOf(state.harmonics) : calculatedMarkers(record),
            bands: state !== null ? itemsOf(state.bands) : []
        })
        var lists
        if (active) {
            var stored = StateMaps.objectAt(map, key) // qmllint disable type
            var reuse = !liveMarkersDirty && stored !== null && stored === liveSnapshot
            if (reuse) {
                lists = { harmonics: itemsOf(stored.harmonics), bands: itemsOf(stored.bands) }
            } else {
                var fallback = liveHarmonicModel === null || liveBandModel === null ? stateLists() : null
                lists = {
                    harmonics: liveHarmonicModel !== null ? modelToArray(liveHarmonicModel) : fallback.harmonics,
                    bands: liveBandModel !== null ? modelToArray(liveBandModel) : fallback.bands
                }
            }
        } else {
            lists = stateLists()
        }
        for (var r = 0; r < rows.length; ++r)
            lists.harmonics[rows[r]] = withVisibility(lists.harmonics[rows[r]], shown)
        var toolState = toolsOf(state)
        if (base)
            toolState.base = shown
        if (peaks)
            toolState.peaks = shown
        var next = { tools: toolState, bands: lists.bands, harmonics: lists.harmonics }
        assignStates(StateMaps.withEntry(map, key, next)) // qmllint disable type
        if (active) {
            liveSnapshot = next
            liveMarkersDirty = false
        }
        markersUpdated()
        return true
    }

    // ---- calculated markers ----

    function calculatedMarkers(record) {
        if (!isObject(record))
            return []
        return itemsOf(record.calculatedHarmonics).filter(isObject).map((source, position) => {
            var marker = copyMarker(source)
            marker.markerUuid = IdUtils.createUuid("harmonic") // qmllint disable type
            marker.itemId = position + 1
            marker.modulations = itemsOf(marker.modulations).filter(isObject).map(modulation => {
                var copy = plainCopy(modulation)
                copy.modulationUuid = IdUtils.createUuid("modulation") // qmllint disable type
                return copy
            })
            return marker
        })
    }

    function restoreCalculatedHarmonics() {
        var model = liveHarmonicModel
        var record = activeMarkerRecord()
        if (model === null || record === null)
            return false
        var calculated = calculatedMarkers(record)
        if (calculated.length === 0)
            return false
        var key = activeMarkerRecordKey()
        var state = markerStateForRecordKey(key)
        state.harmonics = modelToArray(model).filter(marker => textOf(marker.calculatedSourceId) === "")
            .concat(calculated)
        state.bands = modelToArray(liveBandModel)
        replaceMarkerStateForRecordKey(key, state)
        setStatus(calculatedRestoredText)
        return true
    }
}
