import QtQml
import "../style" // qmllint disable unused-imports
import "../utils/ChartUnits.js" as ChartUnits
import "../utils/ProfilerStage.js" as ProfilerStage

// The operations on the comparison spectra of an analysis controller: adding
// them (by record, raw result, embedded records or a loaded preview), their
// colours, visibility, detaching into a window of their own and removal, and
// the drag of records onto the registered drop targets. It holds no state of
// its own; it works on the comparison state of `analysis`. The list and each
// spectrum are replaced, never changed in place, so that bindings of the
// charts see every change. Every refusal is reported in the status line and
// leaves the list as it was.
QtObject {
    id: root

    required property var analysis

    readonly property string limitText: "Можно одновременно сравнить не более "
                                        + analysis.maximumComparisonSpectra + " дополнительных спектров"

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function isObject(value) {
        return value !== null && typeof value === "object"
    }

    function numberOf(value) {
        if (value === undefined || value === null || value === "")
            return NaN
        return Number(value)
    }

    function listOf(value) {
        return analysis.safeArray(value)
    }

    function labelPart(value) {
        var text = textOf(value).trim()
        return text.length > 0 && text !== "-" ? text : ""
    }

    // ---- labels and lookup ----

    function recordDisplayLabel(record) {
        if (!isObject(record))
            return "Основной спектр"
        var parts = [labelPart(record.pointName), labelPart(record.recordTime)].filter(part => part.length > 0)
        if (parts.length > 0)
            return parts.join(" \u00b7 ")
        var fileName = labelPart(record.recordFileName)
        return fileName.length > 0 ? fileName : "Спектр"
    }

    function comparisonIndexByKey(key) {
        var wanted = textOf(key)
        var spectra = listOf(analysis.comparisonSpectra)
        for (var i = 0; i < spectra.length; ++i) {
            if (isObject(spectra[i]) && textOf(spectra[i].key) === wanted)
                return i
        }
        return -1
    }

    // ---- colour ----

    // The first palette colour that is neither the primary colour nor in use;
    // once all are taken, a colour chosen by the key's hash, so a key keeps it.
    function comparisonColor(stableKey, existingSeries) {
        var series = existingSeries === undefined || existingSeries === null ? analysis.comparisonSpectra
                                                                              : existingSeries
        var used = Object.create(null)
        var list = listOf(series)
        for (var i = 0; i < list.length; ++i) {
            var colour = isObject(list[i]) ? textOf(list[i].color) : ""
            if (colour.length > 0)
                used[colour.toUpperCase()] = true
        }
        var primary = textOf(analysis.primarySpectrumColor).toUpperCase()
        var palette = listOf(analysis.comparisonColorPalette)
        var available = []
        for (var j = 0; j < palette.length; ++j) {
            var candidate = String(palette[j])
            if (candidate.toUpperCase() === primary)
                continue
            available.push(candidate)
            if (used[candidate.toUpperCase()] !== true)
                return candidate
        }
        var pool = available.length > 0 ? available : palette.map(entry => String(entry))
        if (pool.length === 0)
            return textOf(analysis.defaultComparisonSpectrumColor)
        var key = textOf(stableKey)
        var hash = ChartUnits.stableHash(key.length > 0 ? key : "comparison") // qmllint disable type
        return pool[hash % pool.length]
    }

    // ---- spectra ----

    function copyComparisonSpectrum(source, changes) {
        var copy = {}
        var from = isObject(source) ? source : ({})
        var keys = Object.keys(from)
        for (var i = 0; i < keys.length; ++i)
            copy[keys[i]] = from[keys[i]]
        var extra = isObject(changes) ? changes : ({})
        var changed = Object.keys(extra)
        for (var j = 0; j < changed.length; ++j)
            copy[changed[j]] = extra[changed[j]]
        return copy
    }

    function createComparisonSpectrum(record, points, color) {
        var source = isObject(record) ? record : ({})
        var key = analysis.recordKey(record)
        var referenceKey = textOf(source.spectrumReferenceKey)
        return {
            key: key,
            calculatedHarmonics: listOf(source.calculatedHarmonics),
            spectrumBasePoints: listOf(source.spectrumBasePoints),
            spectrumExceedancePoints: listOf(source.spectrumExceedancePoints),
            spectrumBaseVisible: source.spectrumBaseVisible === true,
            spectrumExceedancesVisible: source.spectrumExceedancesVisible === true,
            spectrumBaseColor: textOf(source.spectrumBaseColor),
            spectrumExceedanceColor: textOf(source.spectrumExceedanceColor),
            markerStorageKey: textOf(source.markerStorageKey),
            legacyMarkerStorageKey: textOf(source.legacyMarkerStorageKey),
            label: recordDisplayLabel(record),
            fileName: textOf(source.recordFileName),
            pointName: textOf(source.pointName),
            recordTime: textOf(source.recordTime),
            color: textOf(color),
            tag: textOf(source.tag),
            measurementType: textOf(source.measurementType),
            plotYAxis: textOf(source.plotYAxis),
            amplitudeScale: textOf(source.amplitudeScale),
            amplitudeReference: numberOf(source.amplitudeReference),
            spectrumReferenceKey: referenceKey.length > 0 ? referenceKey : key,
            plotAxisIndex: source.plotAxisIndex,
            reference: numberOf(source.reference),
            spectrumMinimumFrequency: numberOf(source.spectrumMinimumFrequency),
            spectrumMaximumFrequency: numberOf(source.spectrumMaximumFrequency),
            scalarValues: listOf(source.scalarValues),
            visible: true,
            detached: false,
            points: points,
            rmsValue: numberOf(source.rmsValue),
            exceedanceThreshold: numberOf(source.spectrumExceedanceThreshold),
            hasExceedance: !!source.hasExceedance,
            exceedanceColor: analysis.firstText([source.stateColor, source.spectrumExceedanceColor],
                                                String(Theme.dataAlarmColor)),
            statePriority: numberOf(source.statePriority)
        }
    }

    // The refusal text for adding a spectrum of key, or "".
    function refusalFor(key, keepSelectedRecord) {
        if (key.length > 0 && key === analysis.currentRecordKey && keepSelectedRecord !== true)
            return "Эта запись уже показана как основной спектр"
        if (comparisonIndexByKey(key) >= 0)
            return "Эта запись уже добавлена на график"
        if (listOf(analysis.comparisonSpectra).length >= analysis.maximumComparisonSpectra)
            return limitText
        return ""
    }

    function appendComparisonRecord(record, points, keepSelectedRecord) {
        var key = analysis.recordKey(record)
        var refusal = refusalFor(key, keepSelectedRecord)
        var list = listOf(points)
        if (refusal.length === 0 && list.length < 2)
            refusal = "В записи отсутствует массив спектра"
        if (refusal.length > 0) {
            analysis.statusMessage = refusal
            return false
        }
        analysis.comparisonSpectra = listOf(analysis.comparisonSpectra).concat(
            [createComparisonSpectrum(record, list, comparisonColor(key))])
        analysis.statusMessage = "Добавлен спектр: " + recordDisplayLabel(record)
        analysis.comparisonSpectrumAdded()
        return true
    }

    function appendEmbeddedComparisonRecords(records) {
        var next = listOf(analysis.comparisonSpectra).slice()
        var seen = Object.create(null)
        seen[analysis.currentRecordKey] = true
        for (var i = 0; i < next.length; ++i)
            seen[textOf(isObject(next[i]) ? next[i].key : "")] = true
        var added = 0
        var list = listOf(records)
        for (var j = 0; j < list.length; ++j) {
            var record = list[j]
            if (!isObject(record))
                continue
            var key = analysis.recordKey(record)
            var points = listOf(record.spectrumPoints)
            if (seen[key] === true || points.length < 2)
                continue
            if (next.length >= analysis.maximumComparisonSpectra) {
                analysis.statusMessage = limitText
                break
            }
            var colour = textOf(record.comparisonColor)
            var spectrum = createComparisonSpectrum(record, points, colour.length > 0 ? colour
                                                                                       : comparisonColor(key, next))
            spectrum.visible = record.comparisonVisible !== false
            next.push(spectrum)
            seen[key] = true
            ++added
        }
        if (added > 0) {
            analysis.comparisonSpectra = next
            analysis.comparisonSpectrumAdded()
        }
        return added
    }

    function addComparisonResult(rawResult, fallbackPointName) {
        var adapter = analysis.resultAdapter
        if (!isObject(adapter) || rawResult === undefined || rawResult === null) {
            analysis.statusMessage = "Не удалось получить данные перетаскиваемой записи"
            return false
        }
        var record = null
        try {
            record = adapter.normalize(rawResult, fallbackPointName, true, false)
        } catch (error) {
            record = null
        }
        if (!isObject(record)) {
            analysis.statusMessage = "Не удалось разобрать перетаскиваемую запись"
            return false
        }
        var refusal = refusalFor(analysis.recordKey(record), false)
        if (refusal.length > 0) {
            analysis.statusMessage = refusal
            return false
        }
        var points = analysis.filterSpectrumPointsForRecord(record.spectrumPoints, record)
        if (points.length >= 2)
            return appendComparisonRecord(record, points)
        analysis.pendingComparisonRecord = record
        analysis.statusMessage = "Загрузка спектра для сравнения: " + recordDisplayLabel(record)
        var pointName = textOf(fallbackPointName)
        analysis.comparisonSpectrumRequested(rawResult, pointName.length > 0 ? pointName : textOf(record.pointName),
                                             numberOf(record.spectrumMaximumFrequency))
        return true
    }

    function applyComparisonSpectrumPreview(points, metadata) {
        var record = analysis.pendingComparisonRecord
        analysis.pendingComparisonRecord = null
        if (!isObject(record))
            return false
        var filtered = analysis.filterSpectrumPointsForRecord(points, record)
        if (filtered.length < 2) {
            analysis.statusMessage = "KVRd вернул пустой спектр для выбранной записи"
            return false
        }
        return appendComparisonRecord(record, filtered, true)
    }

    function failComparisonSpectrumPreview(message) {
        analysis.pendingComparisonRecord = null
        var text = textOf(message)
        analysis.statusMessage = text.length > 0 ? text : "Не удалось загрузить спектр для сравнения"
    }

    // ---- the drag ----

    function prepareComparisonDrag(rawResult, fallbackPointName) {
        analysis.pendingComparisonResults = []
        analysis.pendingComparisonResult = rawResult === undefined ? null : rawResult
        analysis.pendingComparisonPointName = textOf(fallbackPointName)
    }

    function beginComparisonDrag() {
        analysis.comparisonDragActive = analysis.pendingComparisonResult !== null
            || listOf(analysis.pendingComparisonResults).length > 0
    }

    function clearPendingDrag() {
        analysis.pendingComparisonResults = []
        analysis.pendingComparisonResult = null
        analysis.pendingComparisonPointName = ""
    }

    function cancelComparisonDrag() {
        clearPendingDrag()
        analysis.comparisonDragActive = false
    }

    function registerSpectrumDropTarget(target) {
        if (target === undefined || target === null)
            return
        var targets = listOf(analysis.spectrumDropTargets)
        if (targets.indexOf(target) >= 0)
            return
        analysis.spectrumDropTargets = targets.concat([target])
    }

    function unregisterSpectrumDropTarget(target) {
        var targets = listOf(analysis.spectrumDropTargets)
        if (targets.indexOf(target) < 0)
            return
        analysis.spectrumDropTargets = targets.filter(entry => entry !== target)
    }

    // Asks the targets from the last registered to the first; one that fails
    // is skipped and the next is asked.
    function finishComparisonDragAt(globalX, globalY) {
        analysis.comparisonDragActive = false
        var targets = listOf(analysis.spectrumDropTargets).slice()
        for (var i = targets.length - 1; i >= 0; --i) {
            var target = targets[i]
            try {
                if (target.acceptsGlobalComparisonDrop(globalX, globalY) === true
                        && target.acceptPendingComparisonDrop() === true)
                    return true
            } catch (error) {
                continue
            }
        }
        clearPendingDrag()
        analysis.statusMessage = "Запись отпущена вне области спектра"
        return false
    }

    function addPendingComparisonResult() {
        var rawResult = analysis.pendingComparisonResult
        var pointName = analysis.pendingComparisonPointName
        analysis.pendingComparisonResult = null
        analysis.pendingComparisonPointName = ""
        return addComparisonResult(rawResult, pointName)
    }

    // ---- visibility and colour ----

    function profiler() {
        return typeof kvrdProfiler !== "undefined" ? kvrdProfiler : null // qmllint disable unqualified
    }

    function setComparisonSpectrumVisible(index, visible) {
        ProfilerStage.measure(profiler(), "visibility.spectrum.single", // qmllint disable type
                              () => setComparisonSpectrumVisibleMeasured(index, visible), true)
    }

    function setAllSpectraVisible(visible) {
        ProfilerStage.measure(profiler(), "visibility.spectrum.all", // qmllint disable type
                              () => setAllSpectraVisibleMeasured(visible), true)
    }

    function validIndex(index, list) {
        return typeof index === "number" && index >= 0 && index < list.length && Math.floor(index) === index
    }

    function setComparisonSpectrumVisibleMeasured(index, visible) {
        var spectra = listOf(analysis.comparisonSpectra)
        if (!validIndex(index, spectra))
            return
        var shown = !!visible
        var spectrum = spectra[index]
        if (!isObject(spectrum) || spectrum.detached === true || (spectrum.visible !== false) === shown)
            return
        var next = spectra.slice()
        next[index] = copyComparisonSpectrum(spectrum, { visible: shown })
        analysis.comparisonSpectra = next
        if (shown)
            analysis.enableSpectrumTools(textOf(spectrum.key))
    }

    function setAllSpectraVisibleMeasured(visible) {
        var shown = !!visible
        var spectra = listOf(analysis.comparisonSpectra)
        var next = spectra.slice()
        var changed = false
        var current = analysis.currentRecordKey
        for (var i = 0; i < next.length; ++i) {
            var spectrum = next[i]
            if (!isObject(spectrum) || spectrum.detached === true || textOf(spectrum.key) === current
                    || (spectrum.visible !== false) === shown)
                continue
            next[i] = copyComparisonSpectrum(spectrum, { visible: shown })
            changed = true
        }
        if (analysis.primarySpectrumVisible !== shown)
            analysis.primarySpectrumVisible = shown
        if (changed)
            analysis.comparisonSpectra = next
        if (!shown)
            return
        analysis.enableSpectrumTools(current)
        for (var j = 0; j < next.length; ++j) {
            if (isObject(next[j]) && next[j].detached !== true && textOf(next[j].key) !== current)
                analysis.enableSpectrumTools(textOf(next[j].key))
        }
    }

    function setComparisonSpectrumColor(index, value) {
        var spectra = listOf(analysis.comparisonSpectra)
        if (!validIndex(index, spectra))
            return
        var colour = textOf(value)
        var next = spectra.slice()
        next[index] = copyComparisonSpectrum(spectra[index], {
            color: colour.length > 0 ? colour : textOf(analysis.defaultComparisonSpectrumColor)
        })
        analysis.comparisonSpectra = next
    }

    // ---- detaching and removal ----

    function restoredVisibility(spectrum) {
        return spectrum.visibleBeforeDetach === undefined ? true : !!spectrum.visibleBeforeDetach
    }

    function detachComparisonSpectrum(index) {
        var spectra = listOf(analysis.comparisonSpectra)
        if (!validIndex(index, spectra))
            return null
        var spectrum = spectra[index]
        if (!isObject(spectrum) || spectrum.detached === true)
            return null
        if (textOf(spectrum.key) === analysis.activeMarkerRecordKey())
            analysis.activateMarkerSpectrum(analysis.currentRecordKey)
        var next = spectra.slice()
        next[index] = copyComparisonSpectrum(spectrum, {
            detached: true,
            visibleBeforeDetach: !!spectrum.visible,
            visible: false
        })
        analysis.comparisonSpectra = next
        var label = textOf(spectrum.label)
        analysis.statusMessage = "Спектр открыт в отдельном окне: " + (label.length > 0 ? label : "Спектр")
        return copyComparisonSpectrum(spectrum, {})
    }

    function restoreDetachedComparisonSpectrum(key) {
        var wanted = textOf(key)
        var sessions = analysis.comparisonSessions
        var sessionChanged = false
        var sessionKeys = isObject(sessions) ? Object.keys(sessions) : []
        for (var s = 0; s < sessionKeys.length; ++s) {
            var session = sessions[sessionKeys[s]]
            if (!isObject(session))
                continue
            var changed = false
            var restored = listOf(session.spectra).map(spectrum => {
                if (!isObject(spectrum) || textOf(spectrum.key) !== wanted || spectrum.detached !== true)
                    return spectrum
                changed = true
                return copyComparisonSpectrum(spectrum, { detached: false, visible: restoredVisibility(spectrum) })
            })
            if (changed) {
                session.spectra = restored
                sessionChanged = true
            }
        }
        var index = comparisonIndexByKey(wanted)
        if (index < 0)
            return sessionChanged
        var spectra = listOf(analysis.comparisonSpectra)
        var current = spectra[index]
        if (current.detached !== true)
            return false
        var next = spectra.slice()
        next[index] = copyComparisonSpectrum(current, { detached: false, visible: restoredVisibility(current) })
        analysis.comparisonSpectra = next
        var label = textOf(current.label)
        analysis.statusMessage = "Спектр возвращён в сравнение: " + (label.length > 0 ? label : "Спектр")
        return true
    }

    function removeComparisonSpectrum(index) {
        var spectra = listOf(analysis.comparisonSpectra)
        if (!analysis.comparisonRemovalEnabled || !validIndex(index, spectra))
            return
        if (isObject(spectra[index]) && textOf(spectra[index].key) === analysis.activeMarkerRecordKey())
            analysis.activateMarkerSpectrum(analysis.currentRecordKey)
        analysis.comparisonSpectra = spectra.filter((spectrum, position) => position !== index)
        analysis.statusMessage = "Дополнительный спектр удалён"
    }

    function clearComparisonSpectra(updateStatus) {
        if (!analysis.comparisonRemovalEnabled)
            return
        var key = analysis.currentRecordKey
        if (analysis.hasOwn(analysis.comparisonSessions, key))
            delete analysis.comparisonSessions[key]
        if (analysis.activeMarkerRecordKey() !== key)
            analysis.activateMarkerSpectrum(key)
        analysis.comparisonSpectra = []
        analysis.comparisonOrder = []
        analysis.primarySpectrumVisible = true
        analysis.pendingComparisonRecord = null
        if (updateStatus === true)
            analysis.statusMessage = "Дополнительные спектры очищены"
    }
}
