import QtQml
import Kvrd.Charts 1.0 // qmllint disable import

// The amplitude scales of a chart: whether a record is a phase spectrum or in
// decibels, its reference, and the conversion of values and series from
// their source form into the shown one (linear units or decibels above the
// chart's floor). Converted series are kept in the chart's conversion cache,
// keyed by the source list and replaced with the scale or the floor.
QtObject {
    id: scales

    // The chart (SpectrumChart): the shown scale, the floor and the cache.
    required property var chart

    // "rad" or "рад" (or "db", "дб") standing alone, not inside a word.
    function containsWord(text, word) {
        return new RegExp("(^|[^a-zа-я])" + word + "($|[^a-zа-я])").test(text)
    }

    function isPhaseSpectrum(record) {
        const r = record && typeof record === "object" ? record : ({})
        if (r.amplitudeScale === "phase")
            return true
        const text = [chart.textOf(r.measurementType), chart.textOf(r.plotTitle), chart.textOf(r.plotYAxis)].join(" ")
            .toLowerCase()
        const anywhere = ["phase", "фаз", "degree", "deg", "град"]
        for (let i = 0; i < anywhere.length; ++i) {
            if (text.indexOf(anywhere[i]) >= 0)
                return true
        }
        return containsWord(text, "rad") || containsWord(text, "рад")
    }

    function sourceUsesDecibels(record, sourcePoints) {
        const hasRecord = record !== undefined && record !== null
        if (!hasRecord && chart.seriesLength(sourcePoints) === 0)
            return false
        const r = hasRecord && typeof record === "object" ? record : ({})
        const units = [r.plotYAxis, r.amplitudeUnit, r.unit].map(chart.textOf).filter(text => text.length > 0)
        const unit = units.length > 0 ? units[0].toLowerCase() : ""
        const scale = chart.textOf(r.amplitudeScale).toLowerCase()
        if (scale === "decibel" || scale === "db" || scale === "1")
            return true
        if (["linear", "unit", "units", "rms", "phase", "0", "2"].indexOf(scale) >= 0)
            return false
        if (isPhaseSpectrum(r))
            return false
        if (containsWord(unit, "db") || containsWord(unit, "дб"))
            return true
        return chart.summaryOf(sourcePoints).negativeY
    }

    function referenceForRecord(record) {
        if (!record || typeof record !== "object")
            return 1
        const raw = record.rawResult && typeof record.rawResult === "object" ? record.rawResult.reference : undefined
        const candidates = [record.amplitudeReference, record.reference, record.measurementReference, raw]
        for (let i = 0; i < candidates.length; ++i) {
            const value = chart.numberOf(candidates[i])
            if (isFinite(value) && value > 0)
                return value
        }
        return 1
    }

    function sameForm(sourceIsDecibel) {
        return Boolean(sourceIsDecibel) === (chart.effectiveAmplitudeScale === "decibel")
    }

    // The conversion of one value from the given form into the shown one.
    function amplitudeConverter(sourceIsDecibel, reference) {
        if (sameForm(sourceIsDecibel))
            return value => value
        let r = chart.numberOf(reference)
        if (!(isFinite(r) && r > 0))
            r = NaN
        const floor = chart.decibelFloor
        if (chart.effectiveAmplitudeScale === "decibel")
            return value => value > 0 ? Math.max(floor, 20 * Math.log10(value / r)) : floor
        return value => r * Math.pow(10, value / 20)
    }

    function convertedAmplitude(value, sourceIsDecibel, reference) {
        const v = chart.numberOf(value)
        return isFinite(v) ? amplitudeConverter(sourceIsDecibel, reference)(v) : NaN
    }

    // The conversion cache of the shown scale and floor, replaced by an empty
    // one when either changed.
    function currentConversionCache() {
        const state = chart.conversionState
        const cache = state.cache
        if (cache && cache.scale === chart.effectiveAmplitudeScale && cache.floor === chart.decibelFloor)
            return cache
        state.cache = {
            scale: chart.effectiveAmplitudeScale,
            floor: chart.decibelFloor,
            entries: new Map(),
            seriesEntries: new Map(),
            pointCount: 0
        }
        return state.cache
    }

    function cacheConverted(cache, source, sourceIsDecibel, reference, converted) {
        const state = chart.conversionState
        const stale = cache.entries.get(source)
        if (stale !== undefined) {
            cache.pointCount -= stale.points.length
            chart.deleteEntry(cache.entries, source)
        }
        while (cache.entries.size > 0 && (cache.entries.size >= state.entryLimit
                                          || cache.pointCount + converted.length > state.pointLimit)) {
            const oldest = cache.entries.keys().next().value
            cache.pointCount -= cache.entries.get(oldest).points.length
            chart.deleteEntry(cache.entries, oldest)
        }
        cache.entries.set(source, { length: source.length, sourceIsDecibel: Boolean(sourceIsDecibel),
                                    reference: reference, points: converted })
        cache.pointCount += converted.length
    }

    function convertedPoints(source, sourceIsDecibel, reference) {
        if (chart.seriesLength(source) === 0)
            return chart.emptySeries
        if (sameForm(sourceIsDecibel))
            return source
        const cache = currentConversionCache()
        const entry = cache.entries.get(source)
        if (entry !== undefined && entry.length === source.length
                && entry.sourceIsDecibel === Boolean(sourceIsDecibel) && entry.reference === reference)
            return entry.points
        const converted = SeriesTools.isPacked(source) // qmllint disable unqualified
            ? SeriesTools.convertedPoints(source, chart.effectiveAmplitudeScale === "decibel", // qmllint disable unqualified
                                          chart.numberOf(reference), chart.decibelFloor)
            : convertedScriptPoints(source, amplitudeConverter(sourceIsDecibel, reference))
        if (converted.length <= chart.conversionState.pointLimit)
            cacheConverted(cache, source, sourceIsDecibel, reference, converted)
        return converted
    }

    function convertedScriptPoints(source, convert) {
        const converted = []
        for (let i = 0; i < source.length; ++i) {
            const point = source[i]
            if (point === undefined || point === null)
                continue
            const value = typeof point.y === "number" ? point.y : chart.numberOf(point.y)
            const x = typeof point.x === "number" ? point.x : chart.numberOf(point.x)
            const y = isFinite(value) ? convert(value) : NaN
            if (!isFinite(x) || !isFinite(y))
                continue
            const copy = Object.assign({}, point)
            copy.y = y
            converted.push(copy)
        }
        return converted
    }
}
