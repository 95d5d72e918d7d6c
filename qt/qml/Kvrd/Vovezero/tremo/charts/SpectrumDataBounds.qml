import QtQml
import "../utils/ProfilerStage.js" as ProfilerStage

// The data window of a chart: the bounds of the shown series and of the
// visible comparison spectra, widened to the configured frequency range and
// padded on Y, the full bounds that navigation keeps within, and the scale
// switches that recompute them. A bounds update while the chart cannot be
// seen is noted and made when it shows again.
QtObject {
    id: bounds

    // The chart (SpectrumChart).
    required property var chart

    function hasConfiguredDataRange() {
        return isFinite(chart.configuredDataMinimumX) && isFinite(chart.configuredDataMaximumX)
               && chart.configuredDataMaximumX > chart.configuredDataMinimumX
    }

    function effectiveConfiguredMinimumX() {
        return hasConfiguredDataRange() ? chart.configuredDataMinimumX : chart.configuredMinimumX
    }

    function effectiveConfiguredMaximumX() {
        return hasConfiguredDataRange() ? chart.configuredDataMaximumX : chart.configuredMaximumX
    }

    function hasConfiguredFrequencyRange() {
        const lo = effectiveConfiguredMinimumX()
        const hi = effectiveConfiguredMaximumX()
        return isFinite(lo) && isFinite(hi) && hi > lo
    }

    function applyPaddedYBounds(dataMinimum, dataMaximum) {
        const lo = chart.numberOf(dataMinimum)
        const hi = chart.numberOf(dataMaximum)
        if (!isFinite(lo) || !isFinite(hi)) {
            chart.minimumY = 0
            chart.maximumY = 1
            return
        }
        let span = hi - lo
        if (!(span > 0))
            span = Math.max(1, Math.abs(hi) * 0.1)
        const padding = Math.max(1e-9, span * Math.max(0, chart.verticalPaddingRatio))
        chart.minimumY = lo - padding
        chart.maximumY = hi + padding
    }

    // Notes the update while the chart cannot be seen; otherwise computes the
    // bounds, timed as "chart.bounds" when profiling is on.
    function updateBounds() {
        if (!chart.visible || chart.layoutTransitionActive || chart.cascadeVisible) {
            chart.boundsUpdatePending = true
            return
        }
        chart.boundsUpdatePending = false
        ProfilerStage.measure(chart.profiler(), "chart.bounds", computeBounds) // qmllint disable type
    }

    function computeBounds() {
        const preserve = chart.preserveViewportOnPointsChanged && chart.viewportModified
        const saved = [chart.minimumX, chart.maximumX, chart.minimumY, chart.maximumY]
        if (chart.seriesLength(chart.chartPoints) === 0) {
            const configured = hasConfiguredFrequencyRange()
            chart.minimumX = configured ? effectiveConfiguredMinimumX() : 0
            chart.maximumX = configured ? effectiveConfiguredMaximumX() : 1
            chart.minimumY = 0
            chart.maximumY = 1
            commitFullBounds()
            return
        }
        setDataWindow()
        if (!preserve) {
            commitFullBounds()
            return
        }
        chart.fullMinimumX = chart.minimumX
        chart.fullMaximumX = chart.maximumX
        chart.minimumX = saved[0]
        chart.maximumX = saved[1]
        chart.minimumY = saved[2]
        chart.maximumY = saved[3]
        chart.navigationPreviewActive = false
        chart.cursorVisible = false
        chart.schedulePaint()
    }

    // The window of the data: primary and visible comparison extremes, the
    // configured frequency range, the logarithmic start and the Y padding.
    function setDataWindow() {
        const primary = chart.summaryOf(chart.chartPoints)
        let lowX = primary.minimumX, highX = primary.maximumX
        let lowY = primary.minimumY, highY = primary.maximumY
        chart.pointsSorted = primary.sorted
        const others = chart.visibleComparisonSpectra()
        for (let i = 0; i < others.length; ++i) {
            if (chart.seriesLength(others[i].points) === 0)
                continue
            const summary = chart.summaryOf(others[i].points)
            lowX = Math.min(lowX, summary.minimumX)
            highX = Math.max(highX, summary.maximumX)
            lowY = Math.min(lowY, summary.minimumY)
            highY = Math.max(highY, summary.maximumY)
        }
        if (!isFinite(lowX) || !isFinite(highX) || !isFinite(lowY) || !isFinite(highY)) {
            chart.minimumX = 0
            chart.maximumX = 1
            chart.minimumY = 0
            chart.maximumY = 1
            return
        }
        const configured = hasConfiguredFrequencyRange()
        let lo = configured ? Math.min(effectiveConfiguredMinimumX(), lowX) : lowX
        let hi = configured ? Math.max(effectiveConfiguredMaximumX(), highX) : (highX > lowX ? highX : lowX + 1)
        if (chart.logarithmicXAxis) {
            const first = firstPositiveFrequency()
            lo = isFinite(first) ? first : 1
            if (!(hi > lo))
                hi = 10 * lo
        }
        chart.minimumX = lo
        chart.maximumX = hi
        const linear = chart.effectiveAmplitudeScale === "linear"
        applyPaddedYBounds(isFinite(chart.configuredDataMinimumY) && linear ? chart.configuredDataMinimumY : lowY,
                           isFinite(chart.configuredDataMaximumY) && linear ? chart.configuredDataMaximumY : highY)
    }

    function commitFullBounds() {
        chart.navigationPreviewActive = false
        chart.fullMinimumX = chart.minimumX
        chart.fullMaximumX = chart.maximumX
        chart.fullMinimumY = chart.minimumY
        chart.fullMaximumY = chart.maximumY
        chart.viewportModified = false
        chart.cursorVisible = false
        chart.schedulePaint()
    }

    function firstPositiveFrequency() {
        let first = chart.summaryOf(chart.chartPoints).positiveX
        const others = chart.visibleComparisonSpectra()
        for (let i = 0; i < others.length; ++i)
            first = Math.min(first, chart.summaryOf(others[i].points).positiveX)
        return first
    }

    // ---- scale switches ----

    function scheduleScaleChange() {
        chart.viewportModified = false
        updateBounds()
        chart.schedulePaint()
        chart.scheduleOverlayPaint()
    }

    function setAmplitudeScale(value) {
        const scale = value === "decibel" ? "decibel" : "linear"
        if (chart.phaseSpectrum)
            return
        chart.amplitudeScale = scale
        scheduleScaleChange()
    }

    function setFrequencyScale(value) {
        let scale = value === "logarithmic" ? "logarithmic" : "linear"
        if (scale === "logarithmic" && !isFinite(firstPositiveFrequency()))
            scale = "linear"
        chart.frequencyScale = scale
        scheduleScaleChange()
    }

    // The spacing of the data on X: the analysis state's frequency resolution,
    // else the mean spacing of the points; NaN when neither is known.
    function dataResolution() {
        const controller = chart.analysisController
        const metadata = controller ? controller.spectrumMetadata : null
        const resolution = metadata ? Number(metadata.frequencyResolution) : NaN
        if (isFinite(resolution) && resolution > 0)
            return resolution
        const list = chart.points
        if (!list || list.length < 2)
            return NaN
        const first = list[0], last = list[list.length - 1]
        const spacing = first && last ? Math.abs(Number(last.x) - Number(first.x)) / Math.max(1, list.length - 1)
                                      : NaN
        return isFinite(spacing) && spacing > 0 ? spacing : NaN
    }
}
