import QtQml
import "../utils/ProfilerStage.js" as ProfilerStage

// The comparison spectra of a chart: their copies in the chart's amplitude
// scale, the statuses of those above their thresholds, and the comparison
// session's view state (display mode, cascade settings, legend) kept in the
// analysis state.
QtObject {
    id: comparisons

    // The chart (SpectrumChart).
    required property var chart

    // The comparison spectra of the analysis state other than the shown record.
    function sourceSpectra() {
        const controller = chart.analysisController
        if (!chart.comparisonSpectraEnabled || !controller || !controller.comparisonSpectra)
            return []
        const current = chart.textOf(controller.currentRecordKey)
        return Array.prototype.filter.call(controller.comparisonSpectra, // qmllint disable type
                                           entry => entry && chart.textOf(entry.key) !== current)
    }

    // The shown primary series and the comparison spectra that can be drawn.
    function drawableSeriesCount() {
        const controller = chart.analysisController
        let count = chart.primarySpectrumVisible && chart.seriesLength(chart.points) > 1 ? 1 : 0
        if (!controller || !controller.comparisonSpectra)
            return count
        const current = chart.textOf(controller.currentRecordKey)
        const spectra = controller.comparisonSpectra
        for (let i = 0; i < chart.seriesLength(spectra); ++i) {
            const entry = spectra[i]
            if (entry && entry.visible !== false && entry.detached !== true && chart.textOf(entry.key) !== current
                    && chart.seriesLength(entry.points) > 1)
                ++count
        }
        return count
    }

    // Copies in the chart's scale, reused while their source object stays
    // (at most 128 keys; the oldest goes first).
    function convertedComparisonSpectra(source) {
        if (chart.seriesLength(source) === 0)
            return []
        return ProfilerStage.measure(chart.profiler(), "chart.convert_comparisons", // qmllint disable type
                                     () => convertComparisons(source))
    }

    function convertComparisons(source) {
        const count = chart.seriesLength(source)
        if (count === 0)
            return []
        const series = chart.currentConversionCache().seriesEntries
        const result = []
        for (let i = 0; i < count; ++i) {
            const entry = source[i]
            if (entry === undefined || entry === null)
                continue
            const ownKey = chart.textOf(entry.key)
            const key = ownKey.length > 0 ? ownKey : String(i)
            const cached = series.get(key)
            if (cached !== undefined && cached.source === entry) {
                result.push(cached.converted)
                continue
            }
            const decibel = chart.sourceUsesDecibels(entry, entry.points)
            const reference = chart.referenceForRecord(entry)
            const copy = Object.assign({}, entry)
            copy.points = chart.isPhaseSpectrum(entry) ? entry.points
                                                       : chart.convertedPoints(entry.points, decibel, reference)
            copy.rmsValue = chart.convertedAmplitude(entry.rmsValue, decibel, reference)
            copy.exceedanceThreshold = chart.convertedAmplitude(entry.exceedanceThreshold, decibel, reference)
            if (cached === undefined && series.size >= 128)
                chart.deleteEntry(series, series.keys().next().value)
            series.set(key, { source: entry, converted: copy })
            result.push(copy)
        }
        return result
    }

    function comparisonExceedanceStatuses() {
        const list = chart.comparisonSpectra
        const statuses = []
        for (let i = 0; i < chart.seriesLength(list); ++i) {
            const entry = list[i]
            if (!entry || entry.visible === false || entry.hasExceedance !== true)
                continue
            const label = chart.textOf(entry.label)
            const colour = chart.textOf(entry.exceedanceColor)
            statuses.push({
                label: label.length > 0 ? label : "Спектр",
                rmsValue: Number(entry.rmsValue),
                threshold: Number(entry.exceedanceThreshold),
                color: colour.length > 0 ? colour : String(chart.applicationStyle.chartExceedanceColor),
                statePriority: Number(entry.statePriority)
            })
        }
        return statuses
    }

    function visibleComparisonSpectra() {
        const list = chart.comparisonSpectra || []
        return Array.prototype.filter.call(list, entry => entry && entry.visible !== false) // qmllint disable type
    }

    // ---- comparison sessions ----

    function comparisonSessionsApply() {
        return chart.comparisonSpectraEnabled && chart.previewKind === "spectrum"
    }

    function saveComparisonViewState() {
        const controller = chart.analysisController
        if (!controller || !comparisonSessionsApply())
            return
        const legend = chart.spectrumLegend
        controller.comparisonViewState = {
            mode: chart.comparisonMode,
            cascade: chart.cascadeMode,
            depth: chart.cascadeDepthFactor,
            dimOthers: chart.cascadeDimOthers,
            cursor: chart.cascadeCursorEnabled,
            viewport: chart.cascadeViewport,
            legendExpanded: !!(legend && legend.expanded === true)
        }
    }

    function restoreComparisonViewState() {
        const controller = chart.analysisController
        if (!controller || !comparisonSessionsApply())
            return
        const state = controller.comparisonViewState && typeof controller.comparisonViewState === "object"
                      ? controller.comparisonViewState : null
        chart.comparisonMode = state && state.mode !== undefined && state.mode !== null ? String(state.mode)
                             : state && state.cascade === true ? "isometry" : "overlay"
        chart.cascadeDepthFactor = state && isFinite(Number(state.depth)) && state.depth !== null ? Number(state.depth)
                                                                                                 : 1
        chart.cascadeDimOthers = state ? state.dimOthers === true : false
        const markers = controller.cascadeMarkersByRecord
        const key = chart.textOf(controller.currentRecordKey)
        const marker = markers && typeof markers === "object" && Object.prototype.hasOwnProperty.call(markers, key)
                       ? markers[key] : undefined
        chart.cascadeCursorEnabled = marker !== undefined && marker !== null ? marker.enabled === true
                                   : state ? state.cursor === true : false
        chart.cascadeViewport = state && state.viewport !== undefined ? state.viewport : null
        const legend = chart.spectrumLegend
        if (legend && legend.expanded !== undefined)
            legend.expanded = state ? state.legendExpanded === true : false
    }

    // A change of the shown display hides the cursor and ends a band placement.
    function comparisonDisplayChanged(boundsNow) {
        chart.cursorVisible = false
        chart.cancelBandPlacement()
        if (boundsNow)
            chart.updateBounds()
        chart.schedulePaint()
    }
}
