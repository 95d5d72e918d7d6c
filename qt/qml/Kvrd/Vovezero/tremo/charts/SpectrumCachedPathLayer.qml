import QtQuick
import Kvrd.Charts 1.0 // qmllint disable import
import "../utils/ProfilerStage.js" as ProfilerStage

// The cached path layer of a spectrum chart: the primary and comparison
// paths prepared over a window wider than the visible one (the overscan),
// normalised to that window and drawn in a layer whose transform follows the
// visible window; the counter-scaled items keep their pixel sizes. A pan
// or zoom inside the refresh margins prepares nothing: the transform moves
// the layer. Paths are prepared by the chart's path cache and kept in its
// memo per series list.
// qmllint disable type property unqualified import
Item {
    id: cachedPlotClip

    // The chart (SpectrumChart).
    required property var chart
    readonly property alias chartLayer: cachedChartLayer
    readonly property alias primaryPolyline: cachedPrimaryPolyline
    readonly property alias primaryExceedanceMarker: cachedPrimaryExceedanceMarker
    readonly property alias pathRepeater: comparisonPathRepeater

    objectName: "cachedPlotClip"
    x: chart.plotLeft
    y: chart.plotTop
    width: chart.plotWidth
    height: chart.plotHeight
    clip: true
    visible: !chart.cascadeVisible && !chart.multiAxisVisible && chart.cachedPathLayerActive
             && (chart.primarySpectrumVisible || chart.comparisonLineModel.count > 0)

    Item {
        id: cachedChartLayer

        objectName: "cachedChartLayer"
        x: chart.cachedOffsetX
        y: chart.cachedOffsetY
        width: cachedPlotClip.width
        height: cachedPlotClip.height
        transform: Scale {
            xScale: chart.cachedScaleX
            yScale: chart.cachedScaleY
        }

        Repeater {
            id: comparisonPathRepeater

            model: chart.comparisonLineModel
            delegate: SignalPolyline {
                required property var lineData
                width: cachedChartLayer.width * chart.cachedScaleX
                height: cachedChartLayer.height * chart.cachedScaleY
                transform: Scale {
                    xScale: 1 / chart.cachedScaleX
                    yScale: 1 / chart.cachedScaleY
                }
                visible: lineData.lineVisible === true
                preparedPath: lineData.prepared ? lineData.prepared.path : null
                lineColor: lineData.color
                lineWidth: chart.applicationStyle.chartPrimaryLineWidth
                onFramePrepared: chart.markRenderReady()
            }
        }

        SignalPolyline {
            id: cachedPrimaryPolyline

            objectName: "cachedPrimaryPolyline"
            width: cachedChartLayer.width * chart.cachedScaleX
            height: cachedChartLayer.height * chart.cachedScaleY
            transform: Scale {
                xScale: 1 / chart.cachedScaleX
                yScale: 1 / chart.cachedScaleY
            }
            visible: chart.primarySpectrumVisible
            preparedPath: chart.cachedPrimaryPath ? chart.cachedPrimaryPath.path : null
            lineColor: chart.lineColor
            lineWidth: chart.applicationStyle.chartPrimaryLineWidth
            onFramePrepared: chart.markRenderReady()
        }

        Repeater {
            model: chart.comparisonLineModel
            delegate: Rectangle {
                required property var lineData
                x: lineData.peakX * cachedChartLayer.width - width / (2 * chart.cachedScaleX)
                y: lineData.peakY * cachedChartLayer.height - height / (2 * chart.cachedScaleY)
                width: 10
                height: 10
                radius: width / 2
                transform: Scale {
                    xScale: 1 / chart.cachedScaleX
                    yScale: 1 / chart.cachedScaleY
                }
                visible: lineData.peakVisible === true
                color: lineData.peakColor
                border.width: chart.applicationStyle.chartMarkerBorderWidth
                border.color: chart.applicationStyle.inverseTextColor
            }
        }

        Rectangle {
            id: cachedPrimaryExceedanceMarker

            readonly property var peak: chart.cachedPrimaryPeakPoint

            objectName: "cachedPrimaryExceedanceMarker"
            x: peak ? peak.x * cachedChartLayer.width - width / (2 * chart.cachedScaleX) : 0
            y: peak ? peak.y * cachedChartLayer.height - height / (2 * chart.cachedScaleY) : 0
            width: 9
            height: 9
            radius: width / 2
            transform: Scale {
                xScale: 1 / chart.cachedScaleX
                yScale: 1 / chart.cachedScaleY
            }
            visible: chart.showExceedanceIndicators && chart.pointHasExceedance && peak !== null
            color: chart.spectrumExceedanceColor
            border.width: chart.applicationStyle.chartMarkerBorderWidth
            border.color: chart.applicationStyle.inverseTextColor
        }
    }

    function xAxisCoordinate(value) {
        return chart.spectrumViewport.xCoordinate(value)
    }

    function rebuildCachedPath() {
        if (!chart.visible || chart.layoutTransitionActive || chart.cascadeVisible)
            return
        ProfilerStage.measure(chart.profiler(), "chart.prepare_paths", computeCachedPaths) // qmllint disable type
    }

    function clearCachedPaths() {
        chart.cachedPrimaryPath = null
        chart.cachedViewportSpanX = 0
        chart.cachedViewportSpanY = 0
        chart.preparedPathCache = new Map()
        chart.pathCache.retainSources([])
        chart.comparisonLineModel.sync([]) // qmllint disable type
    }

    function computeCachedPaths() {
        if (!chart.cachedNavigationEnabled || chart.seriesLength(chart.chartPoints) < 2) {
            clearCachedPaths()
            return
        }
        const minC = xAxisCoordinate(chart.minimumX), maxC = xAxisCoordinate(chart.maximumX)
        const fullMinC = xAxisCoordinate(chart.fullMinimumX), fullMaxC = xAxisCoordinate(chart.fullMaximumX)
        const spanX = Math.max(1e-9, maxC - minC)
        const spanY = Math.max(1e-9, chart.maximumY - chart.minimumY)
        const overscan = Math.max(0, chart.cachedOverscanRatio)
        const cachedMinC = Math.max(fullMinC, minC - spanX * overscan)
        const cachedMaxC = Math.min(fullMaxC, maxC + spanX * overscan)
        const viewport = chart.spectrumViewport
        chart.cachedMinimumX = cachedMinC === fullMinC ? chart.fullMinimumX : viewport.frequencyFromCoordinate(cachedMinC)
        chart.cachedMaximumX = cachedMaxC === fullMaxC ? chart.fullMaximumX : viewport.frequencyFromCoordinate(cachedMaxC)
        chart.cachedMinimumY = Math.max(chart.fullMinimumY, chart.minimumY - spanY * overscan)
        chart.cachedMaximumY = Math.min(chart.fullMaximumY, chart.maximumY + spanY * overscan)
        const cachedSpanX = Math.max(1e-9, cachedMaxC - cachedMinC)
        const cachedSpanY = Math.max(1e-9, chart.cachedMaximumY - chart.cachedMinimumY)
        retainPreparedPathSources()
        const primary = prepareSpectrumPath(chart.chartPoints)
        if (primary !== chart.cachedPrimaryPath)
            chart.cachedPrimaryPath = primary
        rebuildCachedComparisonPaths(cachedSpanX, cachedSpanY)
        chart.cachedViewportSpanX = spanX
        chart.cachedViewportSpanY = spanY
        chart.cachedViewportLogarithmicX = chart.logarithmicXAxis
    }

    // Keeps the memo and the native cache to the primary and comparison series.
    function retainPreparedPathSources() {
        const kept = [chart.chartPoints]
        const spectra = chart.comparisonSpectra || []
        for (let i = 0; i < spectra.length; ++i) {
            const list = spectra[i] ? spectra[i].points : null
            if (chart.seriesLength(list) > 0 && kept.indexOf(list) < 0)
                kept.push(list)
        }
        const memo = chart.preparedPathCache
        const stale = []
        memo.forEach((entry, source) => {
            if (kept.indexOf(source) < 0)
                stale.push(source)
        })
        stale.forEach(source => chart.deleteEntry(memo, source))
        chart.pathCache.retainSources(kept)
    }

    // Two points per pixel column of the cached window as it is drawn: its
    // width over the view's in plot pixels, so that a window cut short by the
    // data's ends gets no denser path; at most maximumRenderedPoints.
    function cachedPathBudget() {
        const view = Math.max(1e-9, xAxisCoordinate(chart.maximumX) - xAxisCoordinate(chart.minimumX))
        const cached = Math.max(1e-9, xAxisCoordinate(chart.cachedMaximumX) - xAxisCoordinate(chart.cachedMinimumX))
        const widths = Math.min(cached / view, 1 + 2 * Math.max(0, chart.cachedOverscanRatio))
        return chart.clamp(Math.ceil(chart.plotWidth * chart.maximumPointsPerPixel * widths), 512,
                           chart.maximumRenderedPoints)
    }

    function prepareSpectrumPath(source) {
        const memo = chart.preparedPathCache
        const entry = memo.get(source)
        const budget = cachedPathBudget()
        const length = chart.seriesLength(source)
        if (entry !== undefined && entry.count === length && entry.minimumX === chart.cachedMinimumX
                && entry.maximumX === chart.cachedMaximumX && entry.minimumY === chart.cachedMinimumY
                && entry.maximumY === chart.cachedMaximumY && entry.budget === budget
                && entry.logarithmic === chart.logarithmicXAxis)
            return entry.result
        const result = chart.pathCache.prepare(source, Qt.rect(chart.cachedMinimumX, chart.cachedMinimumY,
                                                               chart.cachedMaximumX - chart.cachedMinimumX,
                                                               chart.cachedMaximumY - chart.cachedMinimumY),
                                               budget, chart.logarithmicXAxis)
        memo.set(source, { count: length, minimumX: chart.cachedMinimumX, maximumX: chart.cachedMaximumX,
                           minimumY: chart.cachedMinimumY, maximumY: chart.cachedMaximumY, budget: budget,
                           logarithmic: chart.logarithmicXAxis, result: result })
        return result
    }

    function rebuildCachedComparisonPaths(spanX, spanY) {
        const rows = []
        const spectra = chart.comparisonSpectra || []
        const style = chart.applicationStyle
        for (let i = 0; i < spectra.length; ++i) {
            const spectrum = spectra[i]
            if (!spectrum || chart.seriesLength(spectrum.points) < 2)
                continue
            const shown = spectrum.visible !== false
            let prepared = null
            if (shown) {
                prepared = prepareSpectrumPath(spectrum.points)
            } else {
                const last = chart.preparedPathCache.get(spectrum.points)
                prepared = last !== undefined ? last.result : null
            }
            const peak = chart.summaryOf(spectrum.points).maximumPoint
            const peakX = peak ? chart.numberOf(peak.x) : NaN, peakY = peak ? chart.numberOf(peak.y) : NaN
            const peakVisible = shown && chart.showExceedanceIndicators && spectrum.hasExceedance === true
                && isFinite(peakX) && isFinite(peakY) && peakX >= chart.cachedMinimumX && peakX <= chart.cachedMaximumX
                && peakY >= chart.cachedMinimumY && peakY <= chart.cachedMaximumY
            rows.push({
                key: spectrum.key !== undefined && spectrum.key !== null ? String(spectrum.key) : "index:" + i,
                lineVisible: shown && prepared !== null && Number(prepared.count) >= 2,
                prepared: prepared,
                color: String(spectrum.color ? spectrum.color : style.chartPrimaryColor),
                peakVisible: peakVisible,
                peakX: peakVisible ? (xAxisCoordinate(peakX) - xAxisCoordinate(chart.cachedMinimumX)) / spanX : 0,
                peakY: peakVisible ? 1 - (peakY - chart.cachedMinimumY) / spanY : 0,
                peakColor: String(spectrum.exceedanceColor ? spectrum.exceedanceColor : style.chartExceedanceColor)
            })
        }
        chart.comparisonLineModel.sync(rows) // qmllint disable type
    }

    function cachedPathNeedsRefresh() {
        const path = chart.cachedPrimaryPath
        if (!chart.cachedNavigationEnabled || !path || Number(path.count) < 2
                || chart.cachedViewportLogarithmicX !== chart.logarithmicXAxis)
            return true
        const minC = xAxisCoordinate(chart.minimumX), maxC = xAxisCoordinate(chart.maximumX)
        const spanX = Math.max(1e-9, maxC - minC), spanY = Math.max(1e-9, chart.maximumY - chart.minimumY)
        const margin = Math.max(0, chart.cachedRefreshMarginRatio)
        const marginX = spanX * margin, marginY = spanY * margin
        const epsX = 1e-9 * spanX, epsY = 1e-9 * spanY
        const cachedMinC = xAxisCoordinate(chart.cachedMinimumX), cachedMaxC = xAxisCoordinate(chart.cachedMaximumX)
        const left = cachedMinC > xAxisCoordinate(chart.fullMinimumX) + epsX && minC < cachedMinC + marginX
        const right = cachedMaxC < xAxisCoordinate(chart.fullMaximumX) - epsX && maxC > cachedMaxC - marginX
        const top = chart.cachedMaximumY < chart.fullMaximumY - epsY && chart.maximumY > chart.cachedMaximumY - marginY
        const bottom = chart.cachedMinimumY > chart.fullMinimumY + epsY
                       && chart.minimumY < chart.cachedMinimumY + marginY
        return left || right || top || bottom
    }

    function cachedResolutionMatchesViewport() {
        if (chart.cachedViewportLogarithmicX !== chart.logarithmicXAxis)
            return false
        const spanX = Math.max(1e-9, xAxisCoordinate(chart.maximumX) - xAxisCoordinate(chart.minimumX))
        const spanY = Math.max(1e-9, chart.maximumY - chart.minimumY)
        return Math.abs(spanX - chart.cachedViewportSpanX) <= 1e-9 * spanX
               && Math.abs(spanY - chart.cachedViewportSpanY) <= 1e-9 * spanY
    }
}
