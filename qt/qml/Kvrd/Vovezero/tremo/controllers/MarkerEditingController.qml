import QtQml
import Kvrd.Charts 1.0 // qmllint disable import
import "../utils/IdUtils.js" as IdUtils

// Every change of markers: adding, moving and removing the band and harmonic
// markers of the spectrum being edited, their orders and modulations, the
// selection and clearing; and the application of markers to many records at
// once, on the marker-state map. Each change of the edited spectrum ends with
// the persistence controller copying the models into the marker state, then
// markersUpdated(). A refused change leaves models, selection and store as
// they were. No state of its own.
QtObject {
    id: editor

    // The owning analysis controller.
    required property var analysis
    // The marker calculation service.
    required property var calculation
    // The marker persistence controller: recordKey, copyMarkerArray,
    // saveCurrentMarkers, markerWorkingStates and publishMarkerStates.
    required property var persistence

    readonly property string maximumTakenText: "Маркер по максимуму уже установлен"
    readonly property string noPeakText: "Рядом с выбранным X выраженный пик не найден"

    function isObject(value) {
        return value !== null && typeof value === "object"
    }

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    // A number from a field: NaN for a missing, null or empty value.
    function numberOf(value) {
        if (value === undefined || value === null || value === "")
            return NaN
        return Number(value)
    }

    function hasOwn(map, key) {
        return isObject(map) && Object.prototype.hasOwnProperty.call(map, key) // qmllint disable type
    }

    function call(target, name, args, fallback) {
        if (!isObject(target) || typeof target[name] !== "function")
            return fallback
        return target[name].apply(target, args)
    }

    function listOf(value) {
        if (Array.isArray(value) || SeriesTools.isPacked(value)) // qmllint disable unqualified
            return value
        if (!isObject(value))
            return []
        var result = []
        if (typeof value.get === "function") {
            for (var i = 0; i < Number(value.count); ++i)
                result.push(value.get(i))
            return result
        }
        var length = Number(value.length)
        for (var k = 0; isFinite(length) && k < length; ++k)
            result.push(value[k])
        return result
    }

    function bandModel() {
        return isObject(analysis) && isObject(analysis.bandModel) ? analysis.bandModel : null
    }

    function harmonicModel() {
        return isObject(analysis) && isObject(analysis.harmonicModel) ? analysis.harmonicModel : null
    }

    function validRow(model, index) {
        var i = Number(index)
        return model !== null && i >= 0 && i < model.count && i === Math.floor(i)
    }

    function finiteRange(range) {
        return isObject(range) && isFinite(Number(range.minimum)) && isFinite(Number(range.maximum))
               && Number(range.maximum) >= Number(range.minimum)
    }

    function clamp(value, minimum, maximum) {
        return Math.min(maximum, Math.max(minimum, value))
    }

    function setStatus(text) {
        if (isObject(analysis))
            analysis.statusMessage = text
    }

    function setSelection(bandIndex, harmonicIndex) {
        if (!isObject(analysis))
            return
        analysis.selectedBandIndex = bandIndex
        analysis.selectedHarmonicIndex = harmonicIndex
    }

    // ---- passed on ----

    function visibleSpectrumRange() {
        return call(analysis, "visibleSpectrumRange", [], { minimum: NaN, maximum: NaN })
    }
    function visibleSpectrumSeries() {
        return listOf(call(analysis, "visibleSpectrumSeries", [], []))
    }
    // The range of the spectrum whose markers are edited; the visible range
    // for an analysis controller without a separate edited spectrum.
    function editedSpectrumRange() {
        if (isObject(analysis) && typeof analysis.activeMarkerSpectrumRange === "function")
            return analysis.activeMarkerSpectrumRange()
        return visibleSpectrumRange()
    }
    function activeMarkerRecordKey() {
        if (isObject(analysis) && typeof analysis.activeMarkerRecordKey === "function")
            return textOf(analysis.activeMarkerRecordKey())
        return isObject(analysis) ? textOf(analysis.currentRecordKey) : ""
    }
    function markerSelected(type, index) {
        call(analysis, "markerSelected", [type, index], undefined)
    }
    function markersUpdated() {
        call(analysis, "markersUpdated", [], undefined)
    }
    function filterSpectrumPointsForRecord(points, record) {
        return listOf(call(analysis, "filterSpectrumPointsForRecord", [points, record], []))
    }
    function spectrumRangeForPoints(points) {
        return call(analysis, "spectrumRangeForPoints", [points], { minimum: NaN, maximum: NaN })
    }
    function nearestSpectrumPeak(targetFrequency, tolerance, requireSignificantPeak) {
        return Number(call(calculation, "nearestSpectrumPeak", [targetFrequency, tolerance, requireSignificantPeak],
                           NaN))
    }
    function peakSearchTolerance(targetFrequency) {
        return Number(call(calculation, "peakSearchTolerance", [targetFrequency], NaN))
    }
    function spectrumMaximumAmplitudeFrequency() {
        return Number(call(calculation, "spectrumMaximumAmplitudeFrequency", [], NaN))
    }
    function calculateBandRms(left, right) {
        return Number(call(calculation, "calculateBandRms", [left, right], NaN))
    }
    function rmsForPoints(points, left, right) {
        return Number(call(calculation, "rmsForPoints", [points, left, right], NaN))
    }
    function markerFrequencyExists(markers, frequency) {
        return call(calculation, "markerFrequencyExists", [markers, frequency], false) === true
    }
    function bandRangeExists(markers, left, right) {
        return call(calculation, "bandRangeExists", [markers, left, right], false) === true
    }
    function maximumSpectrumPoint(points) {
        return call(calculation, "maximumSpectrumPoint", [points], null)
    }
    function recordKey(record) {
        return textOf(call(persistence, "recordKey", [record], ""))
    }
    function copyMarkerArray(source) {
        return listOf(call(persistence, "copyMarkerArray", [source], listOf(source).slice()))
    }
    function markerWorkingStates() {
        return call(persistence, "markerWorkingStates", [], null)
    }
    function publishMarkerStates(states, currentRecordUpdated) {
        call(persistence, "publishMarkerStates", [states, currentRecordUpdated], undefined)
    }
    function saveCurrentMarkers() {
        call(persistence, "saveCurrentMarkers", [], undefined)
    }

    // The end of every change of the edited spectrum; a selecting change
    // announces the selection between the save and the update.
    function commit(selectedType, selectedIndex) {
        saveCurrentMarkers()
        if (selectedType !== undefined)
            markerSelected(selectedType, selectedIndex)
        markersUpdated()
    }

    // ---- colours ----

    function colorCycle() {
        return isObject(analysis) ? listOf(analysis.markerColorCycle) : []
    }

    // The first cycle colour no marker of either model uses, else the cycle
    // entry after as many steps as there are markers.
    function nextMarkerColor() {
        var cycle = colorCycle()
        if (cycle.length === 0)
            return ""
        var used = Object.create(null)
        var models = [bandModel(), harmonicModel()]
        var total = 0
        for (var m = 0; m < models.length; ++m) {
            var model = models[m]
            if (model === null)
                continue
            total += model.count
            for (var i = 0; i < model.count; ++i)
                used[textOf(model.get(i).colorValue).toUpperCase()] = true
        }
        for (var c = 0; c < cycle.length; ++c) {
            if (used[String(cycle[c]).toUpperCase()] !== true)
                return String(cycle[c])
        }
        return String(cycle[total % cycle.length])
    }

    // ---- bands ----

    function minimumBandWidth(range) {
        return Math.max(1e-6, 0.001 * (Number(range.maximum) - Number(range.minimum)))
    }

    function addBand() {
        var range = editedSpectrumRange()
        if (bandModel() === null || !finiteRange(range))
            return -1
        var minimum = Number(range.minimum)
        var span = Math.max(1e-6, Number(range.maximum) - minimum)
        return addBandRange(minimum + 0.35 * span, minimum + 0.65 * span)
    }

    function addBandRange(requestedLeft, requestedRight) {
        var model = bandModel()
        var range = editedSpectrumRange()
        if (model === null || !finiteRange(range))
            return -1
        var minimum = Number(range.minimum)
        var maximum = Number(range.maximum)
        var left = clamp(numberOf(requestedLeft), minimum, maximum)
        var right = clamp(numberOf(requestedRight), minimum, maximum)
        if (!isFinite(left) || !isFinite(right))
            return -1
        if (left > right) {
            var swapped = left
            left = right
            right = swapped
        }
        if (right - left < minimumBandWidth(range))
            return -1
        var value = calculateBandRms(left, right)
        var index = model.add(left, right, nextMarkerColor(), value)
        setSelection(index, -1)
        commit("band", index)
        return index
    }

    // Moves a band; one narrower than the minimum width is widened.
    function updateBand(index, left, right) {
        var model = bandModel()
        var range = editedSpectrumRange()
        if (model === null || !finiteRange(range))
            return false
        var minimum = Number(range.minimum)
        var maximum = Number(range.maximum)
        var low = clamp(numberOf(left), minimum, maximum)
        var high = clamp(numberOf(right), minimum, maximum)
        if (!isFinite(low) || !isFinite(high))
            return false
        if (low > high) {
            var swapped = low
            low = high
            high = swapped
        }
        var width = minimumBandWidth(range)
        if (high - low < width)
            high = Math.min(maximum, low + width)
        var updated = model.updateRange(index, low, high, calculateBandRms(low, high))
        if (updated) {
            setSelection(Number(index), -1)
            commit()
        }
        return updated
    }

    // ---- harmonic markers ----

    function hasHarmonicAtMaximum() {
        var model = harmonicModel()
        if (model === null || model.count === 0)
            return false
        var maximum = spectrumMaximumAmplitudeFrequency()
        if (!isFinite(maximum))
            return false
        var tolerance = Math.max(1e-6, 1e-6 * Math.abs(maximum))
        for (var i = 0; i < model.count; ++i) {
            var frequency = numberOf(model.get(i).frequency)
            if (isFinite(frequency) && Math.abs(frequency - maximum) <= tolerance)
                return true
        }
        return false
    }

    // A new marker always snaps; `snapToMaximum` is accepted for callers and
    // not used.
    function addHarmonic(requestedFrequency, snapToMaximum) {
        var model = harmonicModel()
        if (model === null || visibleSpectrumSeries().length === 0)
            return -1
        var requested = numberOf(requestedFrequency)
        if (!isFinite(requested) && hasHarmonicAtMaximum()) {
            setStatus(maximumTakenText)
            return -1
        }
        var target = isFinite(requested) ? nearestSpectrumPeak(requested, peakSearchTolerance(requested), false)
                                         : spectrumMaximumAmplitudeFrequency()
        if (!isFinite(target)) {
            setStatus(noPeakText)
            return -1
        }
        var index = model.add(target, nextMarkerColor(), true)
        setSelection(-1, index)
        commit("harmonic", index)
        return index
    }

    // A drag calls this with both flags false on every step and once with
    // them left out or true on release, so the store is written once.
    function updateHarmonicFrequency(index, frequency, snapToPeak, persistChanges) {
        var model = harmonicModel()
        var range = visibleSpectrumRange()
        var f = numberOf(frequency)
        if (model === null || !isFinite(f) || !finiteRange(range))
            return false
        f = clamp(f, Number(range.minimum), Number(range.maximum))
        if (validRow(model, index) && model.get(index).snapToMaximum === true && snapToPeak !== false) {
            f = nearestSpectrumPeak(f, peakSearchTolerance(f), false)
            if (!isFinite(f)) {
                setStatus(noPeakText)
                return false
            }
        }
        var updated = model.updateFrequency(index, f)
        if (updated) {
            setSelection(-1, Number(index))
            if (persistChanges !== false)
                commit()
        }
        return updated
    }

    function addNextHarmonic(index) {
        var model = harmonicModel()
        if (!validRow(model, index))
            return false
        var count = model.ordersAt(index).length
        if (count >= 100 || !model.setHarmonicCount(index, count + 1))
            return false
        selectMarker("harmonic", Number(index))
        commit()
        return true
    }

    function removeHarmonicOrder(index, order) {
        var model = harmonicModel()
        if (model === null || !model.removeOrder(index, order))
            return false
        selectMarker("harmonic", Number(index))
        commit()
        return true
    }

    function setHarmonicCount(index, count) {
        var model = harmonicModel()
        if (model === null || !model.setHarmonicCount(index, count))
            return false
        commit()
        return true
    }

    function addHarmonicModulation(index, harmonicOrder) {
        var model = harmonicModel()
        if (model === null)
            return -1
        var added = model.addModulation(index, harmonicOrder)
        if (added >= 0) {
            setSelection(-1, Number(index))
            commit()
        }
        return added
    }

    function updateHarmonicModulation(index, modulationIndex, propertyName, value) {
        var model = harmonicModel()
        if (model === null || !model.updateModulation(index, modulationIndex, propertyName, value))
            return false
        setSelection(-1, Number(index))
        commit()
        return true
    }

    function removeHarmonicModulation(index, modulationIndex) {
        var model = harmonicModel()
        if (model === null || !model.removeModulation(index, modulationIndex))
            return false
        commit()
        return true
    }

    // ---- selection and removal ----

    function selectMarker(type, index) {
        var kind = textOf(type)
        var i = Number(index)
        setSelection(kind === "band" ? i : -1, kind === "harmonic" ? i : -1)
        markerSelected(kind, i)
    }

    function removeBand(index) {
        var model = bandModel()
        if (model === null || !model.removeAt(index))
            return
        analysis.selectedBandIndex = -1
        commit()
    }

    function removeHarmonic(index) {
        var model = harmonicModel()
        if (model === null || !model.removeAt(index))
            return
        analysis.selectedHarmonicIndex = -1
        commit()
    }

    function clearMarkers(markerType) {
        var kind = textOf(markerType)
        if (kind === "")
            kind = isObject(analysis) ? textOf(analysis.markerCreationMode) : ""
        var model = kind === "band" ? bandModel() : harmonicModel()
        if (model === null || model.count === 0)
            return
        model.clear()
        if (kind === "band")
            analysis.selectedBandIndex = -1
        else
            analysis.selectedHarmonicIndex = -1
        commit()
    }

    // ---- bulk application on the marker-state map ----

    // The working map's entry of a key: own entries only, since keys come
    // from project data ("__proto__").
    function stateOf(states, key) {
        return hasOwn(states, key) && isObject(states[key]) ? states[key] : null
    }

    // Puts a new entry under a key as an own data property, whatever the key:
    // on an ordinary object, assigning "__proto__" would set the prototype.
    function putState(states, key, state) {
        if (key === "__proto__")
            Object.defineProperty(states, key, { value: state, writable: true, enumerable: true, configurable: true })
        else
            states[key] = state
    }

    // A new entry from an old one: its tools copied, the given lists.
    function replacedState(old, bands, harmonics) {
        var tools = old !== null && isObject(old.tools) ? Object.assign({}, old.tools) : {}
        return { tools: tools, bands: bands, harmonics: harmonics }
    }

    function markerListsOf(old) {
        return {
            bands: old !== null ? copyMarkerArray(listOf(old.bands)) : [],
            harmonics: old !== null ? copyMarkerArray(listOf(old.harmonics)) : []
        }
    }

    function cycleColor(lists) {
        var cycle = colorCycle()
        return cycle.length > 0 ? String(cycle[(lists.bands.length + lists.harmonics.length) % cycle.length]) : ""
    }

    function harmonicEntry(lists, frequency, orders) {
        var number = lists.harmonics.length + 1
        return {
            markerUuid: IdUtils.createUuid("harmonic"), // qmllint disable type
            itemId: number,
            markerName: "H" + number,
            markerNameCustomized: false,
            frequency: frequency,
            harmonicCount: orders,
            lineWidth: 1,
            colorValue: cycleColor(lists),
            snapToMaximum: false,
            labelVisible: true,
            markerVisible: true,
            modulations: []
        }
    }

    function bandEntry(lists, left, right, rmsValue) {
        var number = lists.bands.length + 1
        return {
            markerUuid: IdUtils.createUuid("band"), // qmllint disable type
            itemId: number,
            markerName: "B" + number,
            markerNameCustomized: false,
            leftFrequency: left,
            rightFrequency: right,
            rmsValue: rmsValue,
            colorValue: cycleColor(lists),
            labelVisible: true,
            markerVisible: true
        }
    }

    // A record's frequency range: its stated band when that is finite and
    // increasing, else the range of its points.
    function recordRange(record) {
        var minimum = numberOf(record.spectrumMinimumFrequency)
        var maximum = numberOf(record.spectrumMaximumFrequency)
        if (isFinite(minimum) && isFinite(maximum) && maximum > minimum)
            return { minimum: minimum, maximum: maximum }
        var range = spectrumRangeForPoints(record.spectrumPoints)
        return isObject(range) ? { minimum: Number(range.minimum), maximum: Number(range.maximum) }
                               : { minimum: NaN, maximum: NaN }
    }

    function workingMap() {
        var states = markerWorkingStates()
        return isObject(states) ? states : Object.create(null)
    }

    function applyMarkerToRecords(records, markerType, firstFrequency, secondFrequency, harmonicCount) {
        var summary = { applied: 0, duplicates: 0, outsideRange: 0, invalidRecords: 0 }
        var kind = textOf(markerType)
        if (kind === "")
            kind = "harmonic"
        var requestedOrders = Number(harmonicCount)
        var orders = Math.max(1, Math.floor(requestedOrders ? requestedOrders : 1))
        var first = numberOf(firstFrequency)
        var second = numberOf(secondFrequency)
        if ((kind !== "harmonic" && kind !== "band") || !isFinite(first) || (kind === "band" && !isFinite(second)))
            return summary
        var left = kind === "band" ? Math.min(first, second) : first
        var right = kind === "band" ? Math.max(first, second) : first
        var list = listOf(records)
        var states = workingMap()
        var activeKey = activeMarkerRecordKey()
        var currentUpdated = false
        for (var r = 0; r < list.length; ++r) {
            var record = list[r]
            var key = isObject(record) ? recordKey(record) : ""
            if (key === "") {
                ++summary.invalidRecords
                continue
            }
            var range = recordRange(record)
            if (!isFinite(range.minimum) || !isFinite(range.maximum) || left < range.minimum
                    || right > range.maximum) {
                ++summary.outsideRange
                continue
            }
            var old = stateOf(states, key)
            var existing = old !== null ? (kind === "band" ? listOf(old.bands) : listOf(old.harmonics)) : []
            if (kind === "band" ? bandRangeExists(existing, left, right) : markerFrequencyExists(existing, first)) {
                ++summary.duplicates
                continue
            }
            var lists = markerListsOf(old)
            if (kind === "band")
                lists.bands.push(bandEntry(lists, left, right, rmsForPoints(record.spectrumPoints, left, right)))
            else
                lists.harmonics.push(harmonicEntry(lists, first, orders))
            putState(states, key, replacedState(old, lists.bands, lists.harmonics))
            ++summary.applied
            if (key === activeKey)
                currentUpdated = true
        }
        if (summary.applied > 0)
            publishMarkerStates(states, currentUpdated)
        return summary
    }

    function applySingleHarmonicMarkersToExceedances(record, exceedancePoints) {
        var summary = { applied: 0, duplicates: 0, invalidPoints: 0 }
        var key = isObject(record) ? recordKey(record) : ""
        if (key === "")
            return summary
        var states = workingMap()
        var old = stateOf(states, key)
        var lists = markerListsOf(old)
        var points = listOf(exceedancePoints)
        for (var i = 0; i < points.length; ++i) {
            var x = isObject(points[i]) ? numberOf(points[i].x) : NaN
            if (!isFinite(x)) {
                ++summary.invalidPoints
                continue
            }
            if (markerFrequencyExists(lists.harmonics, x)) {
                ++summary.duplicates
                continue
            }
            lists.harmonics.push(harmonicEntry(lists, x, 1))
            ++summary.applied
        }
        if (summary.applied > 0) {
            putState(states, key, replacedState(old, lists.bands, lists.harmonics))
            publishMarkerStates(states, key === activeMarkerRecordKey())
        }
        return summary
    }

    function recordPoints(record) {
        return isObject(record) ? filterSpectrumPointsForRecord(record.spectrumPoints, record) : []
    }

    function withMissingSpectrum(summary, missing) {
        summary.missingSpectrum = missing
        return summary
    }

    function applySingleHarmonicMarkerToRecordMaximum(record) {
        var maximum = maximumSpectrumPoint(recordPoints(record))
        if (!isObject(maximum))
            return { applied: 0, duplicates: 0, invalidPoints: 0, missingSpectrum: true }
        return withMissingSpectrum(applySingleHarmonicMarkersToExceedances(record, [maximum]), false)
    }

    function applySingleHarmonicMarkerToRecordExceedance(record) {
        return applySingleHarmonicMarkerToRecordMaximum(record)
    }

    function applySingleHarmonicMarkerToRecordRange(record, rangeFrom, rangeTo) {
        var refused = { applied: 0, duplicates: 0, invalidPoints: 1, missingSpectrum: false }
        var from = numberOf(rangeFrom)
        var to = numberOf(rangeTo)
        if (!isFinite(from) || !isFinite(to) || from < 0 || !(to > from))
            return refused
        var points = recordPoints(record)
        if (points.length === 0)
            return { applied: 0, duplicates: 0, invalidPoints: 0, missingSpectrum: true }
        var best = null
        for (var i = 0; i < points.length; ++i) {
            var point = points[i]
            if (!isObject(point))
                continue
            var x = Number(point.x)
            var y = Number(point.y)
            if (isFinite(x) && isFinite(y) && x >= from && x <= to && (best === null || y > best.y))
                best = { x: x, y: y }
        }
        if (best === null)
            return refused
        return withMissingSpectrum(applySingleHarmonicMarkersToExceedances(record, [best]), false)
    }

    function applySingleBandMarkerToRecordRange(record, rangeFrom, rangeTo) {
        var from = numberOf(rangeFrom)
        var to = numberOf(rangeTo)
        if (!isFinite(from) || !isFinite(to) || !(to > from))
            return { applied: 0, duplicates: 0, invalidPoints: 1, missingSpectrum: false }
        var result = applyMarkerToRecords([record], "band", from, to, 1)
        return {
            applied: result.applied,
            duplicates: result.duplicates,
            invalidPoints: result.outsideRange + result.invalidRecords,
            missingSpectrum: false
        }
    }

    // Removes a record's bands and harmonic markers and keeps its tools.
    function clearMarkersForRecord(record) {
        var summary = { cleared: 0, invalidRecords: 0 }
        var key = isObject(record) ? recordKey(record) : ""
        if (key === "") {
            summary.invalidRecords = 1
            return summary
        }
        var states = workingMap()
        var old = stateOf(states, key)
        if (old === null)
            return summary
        summary.cleared = listOf(old.bands).length + listOf(old.harmonics).length
        putState(states, key, replacedState(old, [], []))
        publishMarkerStates(states, key === activeMarkerRecordKey())
        return summary
    }
}
