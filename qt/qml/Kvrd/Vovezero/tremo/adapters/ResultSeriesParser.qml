import QtQml
// ResultSeriesTools, the C++ road of the point loops.
import Kvrd.Vovezero
// The style folder's Theme; the linter of Qt 6.4 calls this import unused, but
// this folder needs it at run time.
import "../style"

// Turns the free-form series that diagnostic scripts store (lists of numbers,
// pairs or point records, parallel x/y lists, a list with a sample step, any
// of these nested or as JSON text) into points {x, y}; finds the spectrum and
// the signal of a result row; reads the spectrum tools a script attaches (base
// line, peaks with their threshold, harmonic rows with sidebands) and turns the
// harmonic rows into calculated harmonic markers.
//
// Owned by one result adapter (`adapter`), whose utility functions it borrows.
// Without state; nothing given is changed and nothing throws: text that does
// not parse counts as absent, and every search ends at its depth and at the
// first 64 elements of a list.
QtObject {
    id: parser

    required property var adapter

    readonly property int listSearchLimit: 64
    // A non-list value that claims more elements than this is read only as far
    // as it has members, so that {"length": 4e9} cannot hang the GUI thread.
    readonly property int largeListLength: 1048576

    readonly property var toolKeys: ["spec_tools", "specTools", "spectrum_tools", "spectrumTools"]
    readonly property var thresholdContainerKeys: ["debugJSON", "plots", "plotData", "spectra", "spectrum", "series"]
    readonly property var thresholdSkippedKeys: toolKeys.concat(thresholdContainerKeys, ["data", "x", "y", "base"])
    readonly property var toolContainerKeys: ["debugJSON", "resultJSON", "plots", "plotData", "spectra", "spectrum",
                                              "series", "data"]
    readonly property var toolSkippedKeys: toolKeys.concat(toolContainerKeys)

    // ---- series

    function normalizeSeries(candidate, defaultStep, maximumPoints) {
        var limit = toNumber(maximumPoints)
        return seriesPoints(candidate, defaultStep, limit > 0 ? limit : Infinity)
    }

    function seriesPoints(candidate, defaultStep, limit) {
        if (candidate === undefined || candidate === null)
            return []
        var series = candidate.series
        if (Array.isArray(series) && series.length > 0)
            return seriesPoints(series[0], defaultStep, limit)
        if (Array.isArray(candidate.points))
            return seriesPoints(candidate.points, defaultStep, limit)
        if (Array.isArray(candidate.data) && !candidate.y) {
            var resolution = candidate.resolution
            return seriesPoints(candidate.data, resolution ? resolution : defaultStep, limit)
        }
        var y = candidate.y
        var finiteOnly = !!candidate.finiteOnly
        if (y && (Array.isArray(y) || (finiteOnly && typeof y.length === "number")))
            return parallelPoints(candidate, y, finiteOnly, defaultStep, limit)
        if (!Array.isArray(candidate) || candidate.length === 0)
            return []
        var made
        if (typeof candidate[0] === "number") {
            var step = toNumber(defaultStep) > 0 ? toNumber(defaultStep) : 1
            made = ResultSeriesTools.valuePoints(candidate, step, limit)
            return made !== undefined ? made : scriptValuePoints(candidate, step, limit)
        }
        made = ResultSeriesTools.elementPoints(candidate, limit)
        return made !== undefined ? made : scriptElementPoints(candidate, limit)
    }

    // The script roads of the point loops, kept beside the C++ ones
    // (ResultSeriesTools) that answer the same; they also take the lists the
    // C++ road declines.
    function scriptValuePoints(candidate, step, limit) {
        var points = []
        for (var i = 0; i < candidate.length && points.length < limit; ++i) {
            var value = candidate[i]
            if (typeof value !== "number")
                value = toNumber(value)
            if (value === value)
                points.push({ x: i * step, y: value })
        }
        return points
    }

    function scriptElementPoints(candidate, limit) {
        var points = []
        for (var i = 0; i < candidate.length && points.length < limit; ++i) {
            var element = candidate[i]
            var px = NaN
            var py = NaN
            if (Array.isArray(element) && element.length >= 2) {
                px = element[0]
                if (typeof px !== "number")
                    px = toNumber(px)
                py = element[1]
                if (typeof py !== "number")
                    py = toNumber(py)
            } else if (element !== null && typeof element === "object") {
                // The first present of x, freq, frequency, time, t and of y,
                // amp, amplitude, value, v, read in that order; written out,
                // as this loop runs once per point.
                var vx = element.x
                if (vx === undefined || vx === null) {
                    vx = element.freq
                    if (vx === undefined || vx === null) {
                        vx = element.frequency
                        if (vx === undefined || vx === null) {
                            vx = element.time
                            if (vx === undefined || vx === null)
                                vx = element.t
                        }
                    }
                }
                px = typeof vx === "number" ? vx : vx === undefined || vx === null ? NaN : toNumber(vx)
                var vy = element.y
                if (vy === undefined || vy === null) {
                    vy = element.amp
                    if (vy === undefined || vy === null) {
                        vy = element.amplitude
                        if (vy === undefined || vy === null) {
                            vy = element.value
                            if (vy === undefined || vy === null)
                                vy = element.v
                        }
                    }
                }
                py = typeof vy === "number" ? vy : vy === undefined || vy === null ? NaN : toNumber(vy)
            }
            if (px === px && py === py)
                points.push({ x: px, y: py })
        }
        return points
    }

    // Parallel x and y lists, or y with the sample step in x.
    function parallelPoints(candidate, y, finiteOnly, defaultStep, limit) {
        var x = candidate.x
        var yLength = listLength(y)
        if (Array.isArray(x) || (finiteOnly && x && typeof x.length === "number"))
            return ResultSeriesTools.pairedPoints(x, y, Math.min(listLength(x), yLength), finiteOnly, limit)
        var step = toNumber(x)
        if (!(step > 0))
            step = toNumber(candidate.resolution)
        if (!(step > 0))
            step = toNumber(defaultStep) > 0 ? toNumber(defaultStep) : 1
        return ResultSeriesTools.stepPoints(y, yLength, step, limit)
    }

    function scriptPairedPoints(x, y, length, finiteOnly, limit) {
        var points = []
        for (var i = 0; i < length && points.length < limit; ++i) {
            var px = x[i]
            if (typeof px !== "number")
                px = toNumber(px)
            var py = y[i]
            if (typeof py !== "number")
                py = toNumber(py)
            if (px !== px || py !== py)
                continue
            if (finiteOnly && (!isFinite(px) || !isFinite(py)))
                continue
            points.push({ x: px, y: py }) // qmllint disable type
        }
        return points
    }

    function scriptStepPoints(y, length, step, limit) {
        var points = []
        for (var i = 0; i < length && points.length < limit; ++i) {
            var value = y[i]
            if (typeof value !== "number")
                value = toNumber(value)
            if (value === value)
                points.push({ x: i * step, y: value }) // qmllint disable type
        }
        return points
    }

    function parseObject(value) {
        if (typeof value !== "string")
            return value
        try {
            return JSON.parse(value)
        } catch (error) {
            return null
        }
    }

    function normalizePlotCollection(candidate, defaultStep) {
        var value = parseObject(candidate)
        if (value === undefined || value === null)
            return []
        var points = normalizeSeries(value, defaultStep)
        if (points.length > 1)
            return points
        if (Array.isArray(value)) {
            for (var i = 0; i < value.length; ++i) {
                points = normalizeSeries(parseObject(value[i]), defaultStep)
                if (points.length > 1)
                    return points
            }
            return []
        }
        if (typeof value === "object") {
            var keys = ["plots", "plotData", "spectra", "spectrum", "series"]
            for (var k = 0; k < keys.length; ++k) {
                var member = value[keys[k]]
                if (member === undefined || member === null)
                    continue
                points = normalizePlotCollection(member, defaultStep)
                if (points.length > 1)
                    return points
            }
        }
        return []
    }

    function extractSpectrum(result) {
        if (!result)
            return []
        var map = resultMap(result) || {}
        var candidates = [result.plots, map.plots, result.spectrumData, result.spectrum, result.spectra,
                          result.plotData, result.series, map.spectrumData, map.spectrum, map.spectra, map.plotData,
                          map.series]
        for (var i = 0; i < candidates.length; ++i) {
            var points = normalizePlotCollection(candidates[i], 0)
            if (points.length > 1)
                return points
        }
        return searchNamedSeries(result, ["spectrum", "спектр", "ausp", "fft"], 3)
    }

    function extractSignal(result) {
        if (!result)
            return []
        var map = resultMap(result) || {}
        var keys = ["signalData", "signal", "waveform", "samples", "rawSignal", "recordData"]
        var sources = [result, map]
        for (var s = 0; s < sources.length; ++s) {
            for (var k = 0; k < keys.length; ++k) {
                var points = normalizeSeries(sources[s][keys[k]], 0)
                if (points.length > 1)
                    return points
            }
        }
        return searchNamedSeries(result, ["signal", "сигнал", "wave", "samples", "record"], 3)
    }

    // Members whose names contain one of the words, then records below.
    function searchNamedSeries(object, words, depth) {
        if (!object || typeof object !== "object" || !(depth >= 0))
            return []
        var names = ownNames(object)
        var wordList = Array.isArray(words) ? words : []
        var i
        var points
        for (i = 0; i < names.length; ++i) {
            var lower = names[i].toLowerCase()
            var named = wordList.some(function (word) {
                return lower.indexOf(String(word)) >= 0
            })
            if (!named)
                continue
            points = normalizeSeries(ownMember(object, names[i]), 0)
            if (points.length > 1)
                return points
        }
        if (depth <= 0)
            return []
        for (i = 0; i < names.length; ++i) {
            var value = ownMember(object, names[i])
            if (!value || typeof value !== "object")
                continue
            points = searchNamedSeries(value, wordList, depth - 1)
            if (points.length > 1)
                return points
        }
        return []
    }

    // ---- spectrum tools

    function spectrumThresholdCandidate(candidate) {
        var tools = parseObject(candidate)
        if (!tools || typeof tools !== "object")
            return NaN
        var peaks = parseObject(tools.peaks)
        if (!peaks || typeof peaks !== "object")
            return NaN
        var level = toNumber(peaks.level)
        return isFinite(level) ? level : NaN
    }

    function findSpectrumThreshold(value, depth) {
        if (value === undefined || value === null || !(depth >= 0))
            return NaN
        value = parseObject(value)
        if (!value || typeof value !== "object")
            return NaN
        var found
        var i
        if (Array.isArray(value)) {
            if (value.length === 0 || !isObject(value[0]))
                return NaN
            for (i = 0; i < Math.min(value.length, listSearchLimit); ++i) {
                found = findSpectrumThreshold(value[i], depth - 1)
                if (isFinite(found))
                    return found
            }
            return NaN
        }
        for (i = 0; i < toolKeys.length; ++i) {
            var tools = value[toolKeys[i]]
            if (tools === undefined || tools === null)
                continue
            found = spectrumThresholdCandidate(tools)
            if (isFinite(found))
                return found
        }
        found = spectrumThresholdCandidate(value)
        if (isFinite(found) || depth <= 0)
            return found
        for (i = 0; i < thresholdContainerKeys.length; ++i) {
            var container = value[thresholdContainerKeys[i]]
            if (container === undefined || container === null)
                continue
            found = findSpectrumThreshold(container, depth - 1)
            if (isFinite(found))
                return found
        }
        var names = ownNames(value)
        for (i = 0; i < names.length; ++i) {
            if (thresholdSkippedKeys.indexOf(names[i]) >= 0)
                continue
            var member = ownMember(value, names[i])
            if (!member || typeof member !== "object")
                continue
            found = findSpectrumThreshold(member, depth - 1)
            if (isFinite(found))
                return found
        }
        return NaN
    }

    function normalizeSpectrumTools(candidate) {
        var tools = parseObject(candidate)
        if (!tools || typeof tools !== "object")
            return null
        var base = parseObject(tools.base)
        var peaks = parseObject(tools.peaks)
        if (!base && !peaks)
            return null
        if (!base)
            base = {}
        if (!peaks)
            peaks = {}
        var df = toNumber(tools.df)
        if (!isFinite(df) || !(df > 0))
            df = 1
        var baseData = base.data
        var basePoints = normalizeSeries({ x: df, y: Array.isArray(baseData) ? baseData : [] }, df)

        var exceedancePoints = []
        var i
        var peakData = peaks.data
        if (Array.isArray(peakData)) {
            for (i = 0; i < peakData.length; ++i) {
                var peak = peakData[i]
                if (!peak || typeof peak !== "object")
                    continue
                var frequency = toNumber(firstPresent(peak, ["freq", "frequency", "x"]))
                var amplitude = toNumber(firstPresent(peak, ["ampl", "amplitude", "y"]))
                if (!isFinite(frequency) || !isFinite(amplitude))
                    continue
                exceedancePoints.push({
                    x: frequency,
                    y: amplitude,
                    base: safeNumber(peak.base, NaN),
                    level: safeNumber(peak.level, NaN),
                    index: safeNumber(peak.index, -1)
                })
            }
        }
        var indices = peaks.indices
        var data = tools.data
        if (exceedancePoints.length === 0 && Array.isArray(indices) && Array.isArray(data)) {
            for (i = 0; i < indices.length; ++i) {
                var index = Math.floor(toNumber(indices[i]))
                if (!(index >= 0) || index >= data.length)
                    continue
                var level = toNumber(data[index])
                if (!isFinite(level))
                    continue
                exceedancePoints.push({
                    x: index * df,
                    y: level,
                    base: index < basePoints.length ? basePoints[index].y : NaN,
                    level: NaN,
                    index: index
                })
            }
        }
        var alarm = String(Theme.dataAlarmColor)
        return {
            basePoints: basePoints,
            exceedancePoints: exceedancePoints,
            baseVisible: base.visible !== false,
            exceedancesVisible: peaks.visible !== false,
            baseColor: colorText(base.color, alarm),
            exceedanceColor: colorText(peaks.color, alarm),
            threshold: safeNumber(peaks.level, NaN)
        }
    }

    function findSpectrumTools(value, depth) {
        if (value === undefined || value === null || !(depth >= 0))
            return null
        value = parseObject(value)
        if (!value || typeof value !== "object")
            return null
        var found
        var i
        if (Array.isArray(value)) {
            if (value.length === 0 || !isObject(value[0]))
                return null
            for (i = 0; i < Math.min(value.length, listSearchLimit); ++i) {
                found = findSpectrumTools(value[i], depth - 1)
                if (found)
                    return found
            }
            return null
        }
        for (i = 0; i < toolKeys.length; ++i) {
            var tools = value[toolKeys[i]]
            if (tools === undefined || tools === null)
                continue
            found = normalizeSpectrumTools(tools)
            if (found)
                return found
        }
        found = normalizeSpectrumTools(value)
        if (found)
            return found
        if (depth <= 0)
            return null
        for (i = 0; i < toolContainerKeys.length; ++i) {
            var container = value[toolContainerKeys[i]]
            if (container === undefined || container === null)
                continue
            found = findSpectrumTools(container, depth - 1)
            if (found)
                return found
        }
        var names = ownNames(value)
        for (i = 0; i < names.length; ++i) {
            if (toolSkippedKeys.indexOf(names[i]) >= 0)
                continue
            var member = ownMember(value, names[i])
            if (!member || typeof member !== "object")
                continue
            found = findSpectrumTools(member, depth - 1)
            if (found)
                return found
        }
        return null
    }

    function emptySpectrumTools() {
        var alarm = String(Theme.dataAlarmColor)
        return {
            basePoints: [],
            exceedancePoints: [],
            baseVisible: false,
            exceedancesVisible: false,
            baseColor: alarm,
            exceedanceColor: alarm,
            threshold: NaN
        }
    }

    function extractSpectrumTools(result) {
        if (!result)
            return emptySpectrumTools()
        return findSpectrumTools(result, 5) || emptySpectrumTools()
    }

    // ---- harmonic rows

    // One marker per uniform row (whole orders of its first frequency, one
    // colour and weight), else one per harmonic; a symmetric sideband family
    // becomes a modulation of its marker, any other sideband a marker of its own.
    function calculatedHarmonics(candidate) {
        var markers = []
        var tools = parseObject(candidate)
        var harms = tools ? parseObject(tools.harms) : null
        var rows = harms && Array.isArray(harms.rows) ? harms.rows : []
        for (var r = 0; r < rows.length; ++r) {
            var row = parseObject(rows[r])
            var harmonics = positiveFrequencies(row ? row.harms : undefined)
            if (harmonics.length === 0)
                continue
            var name = row.name ? textOf(row.name) : "Ряд " + (r + 1)
            var sourceId = "row:" + r
            var visible = true
            var first = harmonics[0]
            var f0 = toNumber(first.freq)
            var orders = []
            var seenOrders = Object.create(null)
            var uniform = true
            var k
            for (k = 0; k < harmonics.length; ++k) {
                var ratio = toNumber(harmonics[k].freq) / f0
                var order = Math.round(ratio)
                if (order < 1 || order > 100 || Math.abs(ratio - order) > 1e-8 || seenOrders[order] === true ||
                        harmonics[k].color !== first.color || harmonics[k].weight !== first.weight)
                    uniform = false
                seenOrders[order] = true
                appendTo(orders, order)
            }
            var rowMarker = null
            if (uniform) {
                rowMarker = harmonicMarker(name, sourceId, f0, orders, first.color, first.weight, visible)
                appendTo(markers, rowMarker)
            }
            for (k = 0; k < harmonics.length; ++k) {
                var harmonic = harmonics[k]
                var carrier = toNumber(harmonic.freq)
                var target = rowMarker
                if (!uniform) {
                    target = harmonicMarker(name + " ×" + (k + 1), sourceId + ":harm:" + k, carrier, [1],
                                            harmonic.color, harmonic.weight, visible)
                    appendTo(markers, target)
                }
                var family = parseObject(harmonic.modulatings)
                var sidebands = positiveFrequencies(family ? family.harms : undefined)
                if (sidebands.length === 0)
                    continue
                var familyVisible = family.visible !== false
                var spacing = Infinity
                var j
                for (j = 0; j < sidebands.length; ++j) {
                    var distance = Math.abs(toNumber(sidebands[j].freq) - carrier)
                    if (distance !== 0 && distance < spacing)
                        spacing = distance
                }
                var symmetric = isFinite(spacing)
                var sideOrders = Object.create(null)
                var firstSideband = sidebands[0]
                for (j = 0; j < sidebands.length && symmetric; ++j) {
                    var sideRatio = (toNumber(sidebands[j].freq) - carrier) / spacing
                    var sideOrder = Math.round(sideRatio)
                    if (sideOrder === 0 || Math.abs(sideRatio - sideOrder) > 1e-8 || sideOrders[sideOrder] === true ||
                            sidebands[j].color !== firstSideband.color || sidebands[j].weight !== firstSideband.weight)
                        symmetric = false
                    sideOrders[sideOrder] = true
                }
                var count = sidebands.length / 2
                for (var o = 1; o <= count && symmetric; ++o) {
                    if (sideOrders[o] !== true || sideOrders[-o] !== true)
                        symmetric = false
                }
                if (symmetric && Number.isInteger(count)) {
                    target.modulations = target.modulations.concat([{
                        frequency: spacing,
                        count: count,
                        harmonicOrder: uniform ? orders[k] : 1,
                        colorValue: colorText(firstSideband.color, target.colorValue),
                        lineWidth: lineWidth(firstSideband.weight),
                        label: family.name ? textOf(family.name) : "М",
                        labelVisible: true,
                        markerVisible: familyVisible
                    }])
                    continue
                }
                for (j = 0; j < sidebands.length; ++j) {
                    var sideName = name + " · М" + (k + 1) + "." + (j + 1)
                    appendTo(markers, harmonicMarker(sideName, sourceId + ":mod:" + k + ":" + j,
                                                     toNumber(sidebands[j].freq), [1], sidebands[j].color,
                                                     sidebands[j].weight, visible && familyVisible))
                }
            }
        }
        return markers
    }

    // The truthy elements of a list whose freq is a finite number above 0.
    function positiveFrequencies(list) {
        if (!Array.isArray(list))
            return []
        return list.filter(function (element) {
            if (!element)
                return false
            var frequency = toNumber(element.freq)
            return isFinite(frequency) && frequency > 0
        })
    }

    function harmonicMarker(name, sourceId, frequency, orders, color, weight, visible) {
        return {
            calculatedSourceId: sourceId,
            markerName: name,
            markerNameCustomized: true,
            frequency: frequency,
            harmonicCount: orders.length,
            harmonicOrders: orders.map(function (order) {
                return { order: order }
            }),
            colorValue: colorText(color, String(Theme.defaultHarmonicColor)),
            lineWidth: lineWidth(weight),
            snapToMaximum: false,
            labelVisible: true,
            markerVisible: visible,
            modulations: []
        }
    }

    function lineWidth(weight) {
        return toNumber(weight) >= 2 ? 3 : 1
    }

    // A non-blank text trimmed; a finite number as "#RRGGBB" of its low 24 bits;
    // anything else (blank text, null, undefined, booleans, records) the fallback,
    // so that a stored empty colour does not draw black.
    function colorText(value, fallback) {
        if (typeof value === "string") {
            var trimmed = value.trim()
            return trimmed !== "" ? trimmed : fallback
        }
        if (typeof value !== "number" || !isFinite(value))
            return fallback
        var digits = ((Math.floor(value) | 0) & 0xffffff).toString(16).toUpperCase()
        while (digits.length < 6)
            digits = "0" + digits
        return "#" + digits
    }

    // ---- helpers

    function appendTo(list, value) {
        list.push(value)
    }

    function isObject(value) {
        return value !== null && typeof value === "object"
    }

    function toNumber(value) {
        try {
            return Number(value)
        } catch (error) {
            return NaN
        }
    }

    function textOf(value) {
        try {
            return String(value)
        } catch (error) {
            return ""
        }
    }

    function listLength(list) {
        var length = Array.isArray(list) ? list.length : Math.floor(toNumber(list.length))
        if (!(length > 0))
            return 0
        if (length > largeListLength && !Array.isArray(list))
            length = Math.min(length, ownNames(list).length)
        return length
    }

    function firstPresent(object, keys) {
        for (var i = 0; i < keys.length; ++i) {
            var value = object[keys[i]]
            if (value !== undefined && value !== null)
                return value
        }
        return undefined
    }

    function ownNames(object) {
        try {
            return Object.keys(object)
        } catch (error) {
            return []
        }
    }

    function ownMember(object, name) {
        try {
            return Object.getOwnPropertyDescriptor(object, name) !== undefined ? object[name] : undefined
        } catch (error) {
            return undefined
        }
    }

    // ---- the adapter's utilities

    function safeText(value, fallback) {
        return adapter.safeText(value, fallback)
    }

    function safeNumber(value, fallback) {
        try {
            return adapter.safeNumber(value, fallback)
        } catch (error) {
            return fallback
        }
    }

    function isArray(value) {
        return adapter.isArray(value)
    }

    function toArray(value) {
        return adapter.toArray(value)
    }

    function resultMap(row) {
        return adapter.resultMap(row)
    }

    function firstDefined(object, keys) {
        return adapter.firstDefined(object, keys)
    }

    function setWarning(message) {
        adapter.setWarning(message)
    }
}
